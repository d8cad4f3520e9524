// The macro interpreter.  The language is not built yet: every call site
// already runs its macro through here, and a run does nothing.
#include "macro/macro.h"

void runMacro(const std::string &) {}
