// The object language (ZZT-OOP) as the game reads it: what each line of an
// object's or scroll's program is, its words and the targets it sends to.
// The world check, the program editor's colouring and the game engine's
// interpreter read programs through it.
#pragma once
