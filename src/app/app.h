// Program entry, start-up and the command loops of every mode.
#pragma once

#include <string>

// Runs the program with the command-line argument text; returns the exit
// status (fatal messages are printed by the caller of runProgram).
int runProgram(const std::string &argument);
// Start-up without the terminal: used by main and by tests.
void startUp(const std::string &argument);
std::string normaliseArgument(const std::string &text);

// The command loop (never returns; ends through ProgramExit).
[[noreturn]] void commandLoop();
// One cursor step: marker, poll, redraw.
struct Key;
Key cursorStep();
// Runs the command of one key in normal mode.
void normalKey(const Key &k);
void moveCursor(int dx, int dy);
void rotatePatterns();
void invertMarks();
void switchBoard(int number);
void countDigit(int digit);

// Modes.
void textMode();
void blockMode();
void massMode();
void macroMode();
void bwalkMode();
