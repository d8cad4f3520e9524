// Macro files and the macro interpreter.
#pragma once

#include <string>

void runMacro(const std::string &name);
