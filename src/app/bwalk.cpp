// The board walk: going from board to board by exits and passages, keeping
// a target board in the aux value and linking the current board to it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "app/app.h"
#include "app/mode.h"
#include "board/board.h"
#include "board/region.h"
#include "console/console.h"
#include "view/view.h"
#include "session/session.h"
#include "ui/ui.h"
#include "world/world.h"

namespace {

int lastBoard() { return worldHeader.i16(WorldHeader::LastBoard); }
std::int16_t &target() { return editor.aux; }

void leave() { takeCount(); }

// Stores the board before the walk leaves it; a board that cannot be
// stored is not left (said on the screen, which is then redrawn).
bool storeKept() {
  if (storeBoardOrReport("Board not switched; it stays in memory.")) return true;
  redrawAll();
  return false;
}

// Unlike normal mode, a count beyond the last board is not cut down:
// loadBoard falls back to board 0.
void boardToCount() {
  switchBoard(takeCount());
}
void boardPick() {
  if (!storeKept()) return;
  board.number = static_cast<std::int16_t>(pickBoard(board.number, 0));
  loadBoard();
  redrawAll();
}

void targetHere() {
  target() = board.number;
  drawCursorPanel();
}
void targetCount() {
  target() = static_cast<std::int16_t>(takeCount() & 255);
  drawCursorPanel();
}
void targetNone() {
  target() = -1;
  drawCursorPanel();
}

// Without a target (-1) this loads board 0, which loadBoard picks for any
// number out of range, and the board left becomes the target.
void exchangeWithTarget() {
  if (!storeKept()) return;
  std::swap(board.number, target());
  loadBoard();
  redrawAll();
}

template <int Direction> void walk() {
  if (!storeKept()) return;
  followExit(Direction);
}

// Board 0 cannot be an exit: an exit of 0 means none.
template <int Direction> void linkExit() {
  if (target() > 0) {
    board.info.setU8(BoardExits[Direction].field, target());
    redrawAll();
  }
}
template <int Direction> void unlinkExit() {
  board.info.setU8(BoardExits[Direction].field, 0);
  redrawAll();
}

template <int Direction> void seekPassage() {
  findPassage(Direction);
  drawCursorPanel();
}

// The stat index of a passage with a stat under the cursor, or 0.
int passageHere() {
  const int x = board.cursorX, y = board.cursorY;
  if (!onBoard(x, y) || board.kindAt(x, y) != KindPassage) return 0;
  const int s = board.statIndexAt(x, y);
  return s > 0 && s < board.statsInUse() ? s : 0;
}

void followPassage() {
  const int s = passageHere();
  if (s == 0) return;
  if (!storeKept()) return;
  target() = board.number;
  tool.currentColour = board.colourAt(board.cursorX, board.cursorY);
  board.number = board.stats[s].u8(StatRecord::P3);
  loadBoard();
  findColourPassage();
  redrawAll();
}

void putPassage() {
  const int x = board.cursorX, y = board.cursorY;
  if (onBoard(x, y) && board.statIndexAt(x, y) != 0) {
    placePassage();
    redrawAll();
  }
}

void chooseWalkColour() {
  if (const int n = takeCount(); n != 0) {
    tool.currentColour = static_cast<std::int16_t>((n * 16 + 15) & 255);
    drawClipPanel();
    drawCursorPanel();
  } else {
    tool.currentColour = static_cast<std::int16_t>(pickColor(tool.currentColour & 255));
    redrawAll();
  }
}

// Adds a board and keeps the editor where it was, the new board as the
// target.  An empty name adds nothing and leaves the current board as the
// target.
void addTarget() {
  if (!storeKept()) return;
  if (lastBoard() >= 250) return;
  target() = board.number;
  addBoard();
  std::swap(board.number, target());
  loadBoard();
  redrawAll();
}

// The cursor moves, the board switches [ ] } and Ctrl-B and F10 are the
// shared rows.
const ModeRow BwalkRows[] = {
    {Esc, {leave, ModeNormal}, "Back to normal mode"},
    {Enter, {leave, ModeNormal}, "Back to normal mode", "Esc"},
    {key('{'), boardToCount, "Board n"},
    {key('b'), boardPick, "Pick a board"},
    {key('m'), targetHere, "Target: this board"},
    {key('M'), targetCount, "Target: board n"},
    {key('u'), targetNone, "No target"},
    {key('q'), exchangeWithTarget, "Swap with the target board"},
    {key('n'), walk<0>, "Follow the north exit"},
    {key('s'), walk<1>, "Follow the south exit"},
    {key('w'), walk<2>, "Follow the west exit"},
    {key('e'), walk<3>, "Follow the east exit"},
    {key('N'), linkExit<0>, "North exit to the target"},
    {key('S'), linkExit<1>, "South exit to the target"},
    {key('W'), linkExit<2>, "West exit to the target"},
    {key('E'), linkExit<3>, "East exit to the target"},
    {ctrl('n'), unlinkExit<0>, "Clear the north exit"},
    {ctrl('s'), unlinkExit<1>, "Clear the south exit"},
    {ctrl('w'), unlinkExit<2>, "Clear the west exit"},
    {ctrl('e'), unlinkExit<3>, "Clear the east exit"},
    {key(','), seekPassage<-1>, "Previous passage"},
    {key('.'), seekPassage<1>, "Next passage"},
    {key('g'), followPassage, "Follow the passage here"},
    {key('p'), putPassage, "Passage to the target here"},
    {key('c'), chooseWalkColour, "Pick colour"},
    {key('A'), addTarget, "Add a board as the target"},
};

}  // namespace

void followExit(int direction) {
  if (direction < 0 || direction > 3) return;
  const int exit = board.info.u8(BoardExits[direction].field);
  if (exit == 0) return;
  target() = board.number;
  board.number = static_cast<std::int16_t>(exit);
  loadBoard();
  redrawAll();
}

void bwalkEntry() { target() = -1; }

constinit const Mode BwalkMode{
    .value = ModeBwalk,
    .keys = ModeTable(BwalkRows, &BoardRows),
    .fallback = countDigitKey,
    .helpTopic = 13,
    .name = "BWALK mode",
    .pageLabels = "0-9",
    // The page lists the cursor keys on the line of h.
    .sharedLines = "j=h k=h l=h",
};
