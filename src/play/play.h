// Playing a world in the terminal: the game's board, sidebar and text
// windows drawn on the console, and the game's keys read from it.
#pragma once
