// Small text helpers every layer may use.
#pragma once

#include <string>

// A number as the screen prints it: a sign or a blank, the digits, a blank.
std::string numberText(long n);
