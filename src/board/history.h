// Undo and redo: each board's history of changes, kept in the session
// folder (TOLVEK.DIR/HISTORY) so that it outlives the editor process.
//
// A step is what one user action changed on one board: the byte ranges of
// the board's record (header, information, cells, stats) that differ, with
// their old and new bytes, and the program files of its stats that changed.
// Program texts are stored once per board file, by content; a step names
// them by hash.  The command loop opens a step before an action and closes
// it afterwards; the session layer reports board loads and stores and
// program files about to change, so that an action that goes from board to
// board records one step on each board it changed.
#pragma once

#include <cstdint>
#include <string>

// The folder and the file of one board's history.
std::string historyDirectory();            // TOLVEK.DIR/HISTORY
std::string historyFileName(int board);    // TOLVEK.DIR/HISTORY/B12.UND

// A new session starts with no history: removes every history file.
void clearHistory();
// Forgets everything held in memory (files stay); for a restored session
// and for tests.
void resetHistory();
// History is recorded only while enabled (the command loop turns it on).
void setHistoryEnabled(bool on);
bool historyEnabled();

// Step boundaries.  Steps do not nest: a begin inside an open step is
// ignored, and so is its end.
void beginStep();
void endStep();
// Drops the open step without recording it: undo and redo run inside the
// boundaries of a normal-mode key, and are no change of their own.
void cancelStep();
bool stepOpen();

// Reports from the session layer.
void historyBoardLoaded();    // after loadBoard filled the current board
void historyBoardStoring();   // before storeBoard writes the current board
void historyProgramChanging(int board, int index);  // before a program file is written or removed

// Undoes or redoes up to n steps of the current board; returns how many
// were done.  A step that does not match the board as it stands (a damaged
// history file, a board changed behind the history's back) stops it and
// leaves the board as it is.  The cursor moves to where the step was made.
int undoSteps(int n);
int redoSteps(int n);
// Steps that can be undone and redone on board b.
int undoableSteps(int b);
int redoableSteps(int b);

// Limits: at most this many bytes of history files in the session; a
// board keeps at least MinStepsKept steps as long as that fits.
constexpr long HistoryByteLimit = 64L * 1024 * 1024;
constexpr int MinStepsKept = 1000;
// For tests: a smaller byte limit (0 restores the default).
void setHistoryByteLimit(long bytes);
long historyBytes();
