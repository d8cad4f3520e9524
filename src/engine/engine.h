// The game engine: a world held in memory, advanced one game cycle at a
// time by the game's own rules, with virtual time and the game's random
// generator.  It needs no terminal and no session.
#pragma once
