// The object-language interpreter: running an object's or a scroll's
// program, and sending labels between stats.  (Not written yet: programs
// do nothing and labels reach no one.)
#include "engine/game.h"

void runStatProgram(GameState &, int, const char *) {}

bool sendMessage(GameState &, int, std::string_view, bool) { return false; }
