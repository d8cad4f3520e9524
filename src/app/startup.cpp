// Program entry and start-up.
#include "app/app.h"

int runProgram(const std::string &) { return 2; }
