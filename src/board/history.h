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
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct BoardRecord;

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
// A group of steps (a pen stroke over many keys): each key's step is
// recorded as it ends, so that an editor that dies part-way keeps every
// key it finished, but undo and redo take the steps of one group on a
// board together, as one.  Groups do not nest.
void beginStepGroup();
void endStepGroup();
// Drops the open step without recording it: undo and redo run inside the
// boundaries of a normal-mode key, and are no change of their own.
void cancelStep();
bool stepOpen();

// Reports from the session layer.
void historyBoardLoaded();    // after loadBoard filled the current board
void historyBoardStoring();   // before storeBoard writes the current board
void historyProgramChanging(int board, int index);  // before a program file is written or removed

// What an undo or redo did: the steps done, and why it stopped short
// (empty when it ran out of steps or did all it was asked).
struct HistoryOutcome {
  enum What { Done, NothingToUndo, NothingToRedo, Refused };
  What what = Done;
  int steps = 0;
  std::string reason;  // "Undo not done: the board is not as that step left it."
};
// Undoes or redoes up to n steps of the current board.  A step that does
// not match the board as it stands (a damaged history file, a board
// changed behind the history's back) or whose program files cannot be
// written stops it and leaves the board as it is.  The cursor moves to
// where the step was made.
HistoryOutcome undoChanges(int n);
HistoryOutcome redoChanges(int n);
// The same, telling only how many steps were done.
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

// ---- After an editor that ended without storing its board ------------------
//
// Steps reach a board's history when the action ends; the board file only
// when the board is stored.  An editor that was killed, or lost its power,
// leaves board files behind their histories, and may leave an action half
// done.  The history is then the log that brings them up to date.

// What a board's history says of its files as they stand.
struct BoardRepair {
  bool boardChanged = false;  // the board given has been brought to where its history stands
  // Program files that hold something else than the history says: (stat,
  // the bytes after the stamp), none when there should be no file.
  std::vector<std::pair<int, std::optional<std::vector<std::uint8_t>>>> programs;
};
// Brings board b, as read from its board file into `into`, to where its
// history stands: the steps its file does not hold are applied (an undo
// it does not hold taken back), and what an action that never ended
// stored of it is taken back.  A board that matches no point of its
// history is left as it is.  Reads files and writes none.
BoardRepair repairFromHistory(int b, BoardRecord &into);

// History files are appended to without waiting for the disk; these flush
// what was written since the last flush.
bool historyUnflushed();
bool flushHistory();
