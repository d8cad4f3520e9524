// Modes as records: a mode is its mode value, its key table, the shared
// tables it inherits and the keys it reads outside them; one loop,
// runMode, drives every mode from its record, and every command of every
// mode runs through runCommand.
#pragma once

#include <cstddef>

#include "app/app.h"
#include "board/board.h"
#include "console/keys.h"

// Where a command leaves the editor: in the mode it ran in (Stays), or in
// another mode, which the hand-over enters next.
constexpr ModeValue Stays = static_cast<ModeValue>(-1);

struct ModeCommand {
  void (*run)();
  ModeValue next;
  // A function or a lambda, and the mode it leads to.
  template <typename Run>
  constexpr ModeCommand(Run r, ModeValue then = Stays) : run(r), next(then) {}
};
using ModeRow = KeyRow<ModeCommand>;

// A mode's rows, and the table of shared rows behind them: a key is looked
// up in the rows, then in the parent's rows, and so on.
struct ModeTable {
  const ModeRow *rows;
  std::size_t size;
  const ModeTable *parent;
  template <std::size_t N>
  constexpr ModeTable(const ModeRow (&r)[N], const ModeTable *p) : rows(r), size(N), parent(p) {}
};

// The shared tables, each behind the next: every mode's F10, the cursor
// moves of normal, BLOCK and BWALK mode, the board switches of normal and
// BWALK mode.
extern const ModeTable HelpRows;    // F10
extern const ModeTable CursorRows;  // h j k l and the arrows, < >; then HelpRows
extern const ModeTable BoardRows;   // [ ] } Ctrl-B; then CursorRows

struct Mode {
  ModeValue value;  // the mode value while it runs
  ModeTable keys;   // its own rows, then the shared ones
  // A key no row has (digits, placement keys, typed text, macro names),
  // run by runCommand like a row; returns where the editor goes on.
  ModeValue (*fallback)(const Key &);
  int helpTopic;  // the page F10 shows
  // BLOCK takes the block's highlight off before the command of a key and
  // puts it back after one that stays in the mode.
  void (*beforeCommand)() = nullptr;
  void (*afterCommand)() = nullptr;
  // MACRO: after every pass, the mode a macro has chosen, or Stays.
  ModeValue (*afterPass)() = nullptr;
  // For the test that holds the tables against the help file: the name,
  // another page that lists keys of the mode (-1 for none), the labels of
  // the keys the fallback takes and of page lines that name no key of the
  // mode (see KeyTableHelp::pageLabels), and the shared rows the mode's
  // page lists under another row's label ("j=h": j is on h's line).
  const char *name = "";
  int otherTopic = -1;
  const char *pageLabels = "";
  const char *sharedLines = "";
};

extern const Mode NormalMode, TextMode, MassMode, BlockMode, MacroMode, BwalkMode;

// The one dispatch point: runs the command of key k in a mode, the row of
// the mode's tables or else its fallback, and returns where the editor goes
// on.  Every command of every mode runs here.
ModeValue runCommand(const Mode &mode, const Key &k);
// The mode runCommand is running a command of (for the shared F10).
const Mode &runningMode();
// Cursor steps and their commands until a command leads to another mode,
// which it returns; normal mode's never returns.
ModeValue runMode(const Mode &mode);
// The hand-over: runs the mode of the value first, then each mode the last
// one leads to, until one leads back to normal mode; then the mode value
// is 0 and the panel shows it.  A mode names its successor instead of
// calling it, so that going round BLOCK and MACRO mode does not nest.
void runModes(ModeValue first);

// A cursor move as a command: the move, then the pen follows the cursor.
// The pen can only be on in normal mode (every mode change turns it off),
// so the rows other modes share with it never plot.
template <void (*Move)()> void cursorMove() {
  const int x = board.cursorX, y = board.cursorY;
  Move();
  penFollowsCursor(x, y);
}

// The fallback of a mode whose only keys outside its rows are the digits
// of the count.
ModeValue countDigitKey(const Key &k);

// What `t`, `v` and `w` set before their mode: the text colour and left
// margin, the block anchor, no target board.
void textEntry();
void blockEntry();
void bwalkEntry();
