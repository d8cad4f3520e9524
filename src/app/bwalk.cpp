// The board walk: going from board to board by exits and passages, keeping
// a target board in the aux value and linking the current board to it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "app/app.h"
#include "board/board.h"
#include "board/region.h"
#include "screen/console.h"
#include "screen/view.h"
#include "session/session.h"
#include "ui/ui.h"
#include "world/world.h"

namespace {

constexpr int BwalkMode = 5;

struct Command {
  Key key;
  bool (*run)();  // false: back to normal mode
};

int lastBoard() { return worldHeader.i16(WorldHeader::LastBoard); }
std::int16_t &target() { return editor.aux; }

bool leave() {
  editor.count = 0;
  return false;
}

template <int Dx, int Dy> bool move() {
  moveCursor(Dx, Dy);
  return true;
}
// Stores the board before the walk leaves it; a board that cannot be
// stored is not left (said on the screen, which is then redrawn).
bool storeKept() {
  if (storeBoardOrReport("Board not switched; it stays in memory.")) return true;
  redrawAll();
  return false;
}

// A command shared with normal mode; BWALK goes on after it.
template <void (*Command)()> bool shared() {
  Command();
  return true;
}

// Unlike normal mode, a count beyond the last board is not cut down:
// loadBoard falls back to board 0.
bool boardToCount() {
  int n = editor.count;
  editor.count = 0;
  switchBoard(n);
  return true;
}
bool boardPick() {
  if (!storeKept()) return true;
  board.number = static_cast<std::int16_t>(pickBoard(board.number, 0));
  loadBoard();
  redrawAll();
  return true;
}
bool boardInfo() {
  editBoardInfo();
  redrawAll();
  return true;
}

bool targetHere() {
  target() = board.number;
  drawCursorPanel();
  return true;
}
bool targetCount() {
  target() = static_cast<std::int16_t>(editor.count & 255);
  editor.count = 0;
  drawCursorPanel();
  return true;
}
bool targetNone() {
  target() = -1;
  drawCursorPanel();
  return true;
}

// Without a target (-1) this loads board 0, which loadBoard picks for any
// number out of range, and the board left becomes the target.
bool exchangeWithTarget() {
  if (!storeKept()) return true;
  std::swap(board.number, target());
  loadBoard();
  redrawAll();
  return true;
}

template <int Direction> bool walk() {
  if (!storeKept()) return true;
  followExit(Direction);
  return true;
}

// Board 0 cannot be an exit: an exit of 0 means none.
template <int Direction> bool linkExit() {
  if (target() > 0) {
    board.info.setU8(BoardExits[Direction].field, target());
    redrawAll();
  }
  return true;
}
template <int Direction> bool unlinkExit() {
  board.info.setU8(BoardExits[Direction].field, 0);
  redrawAll();
  return true;
}

template <int Direction> bool seekPassage() {
  findPassage(Direction);
  drawCursorPanel();
  return true;
}

// The stat index of a passage with a stat under the cursor, or 0.
int passageHere() {
  const int x = board.cursorX, y = board.cursorY;
  if (!onBoard(x, y) || board.kindAt(x, y) != KindPassage) return 0;
  const int s = board.statIndexAt(x, y);
  return s > 0 && s < board.statsInUse() ? s : 0;
}

bool followPassage() {
  const int s = passageHere();
  if (s == 0) return true;
  if (!storeKept()) return true;
  target() = board.number;
  tool.currentColour = board.colourAt(board.cursorX, board.cursorY);
  board.number = board.stats[s].u8(StatRecord::P3);
  loadBoard();
  findColourPassage();
  redrawAll();
  return true;
}

bool putPassage() {
  const int x = board.cursorX, y = board.cursorY;
  if (onBoard(x, y) && board.statIndexAt(x, y) != 0) {
    placePassage();
    redrawAll();
  }
  return true;
}

bool chooseColour() {
  if (editor.count != 0) {
    tool.currentColour = static_cast<std::int16_t>((editor.count * 16 + 15) & 255);
    editor.count = 0;
    drawClipPanel();
    drawCursorPanel();
  } else {
    tool.currentColour = static_cast<std::int16_t>(pickColor(tool.currentColour & 255));
    redrawAll();
  }
  return true;
}

// Adds a board and keeps the editor where it was, the new board as the
// target.  An empty name adds nothing and leaves the current board as the
// target.
bool addTarget() {
  if (!storeKept()) return true;
  if (lastBoard() >= 250) return true;
  target() = board.number;
  addBoard();
  std::swap(board.number, target());
  loadBoard();
  redrawAll();
  return true;
}

bool help() {
  showHelp(13);
  redrawAll();
  return true;
}

const Command bwalkCommands[] = {
    {Key::byte(27), leave},
    {Key::byte(13), leave},
    {Key::byte('h'), move<-1, 0>},
    {Key::ext(75), move<-1, 0>},
    {Key::byte('j'), move<0, 1>},
    {Key::ext(80), move<0, 1>},
    {Key::byte('k'), move<0, -1>},
    {Key::ext(72), move<0, -1>},
    {Key::byte('l'), move<1, 0>},
    {Key::ext(77), move<1, 0>},
    {Key::byte('<'), shared<jumpHome>},
    {Key::byte('>'), shared<jumpEnd>},
    {Key::byte('['), shared<boardBack>},
    {Key::byte(']'), shared<boardForward>},
    {Key::byte('}'), shared<boardLast>},
    {Key::byte('{'), boardToCount},
    {Key::byte('b'), boardPick},
    {Key::byte(2), boardInfo},
    {Key::byte('m'), targetHere},
    {Key::byte('M'), targetCount},
    {Key::byte('u'), targetNone},
    {Key::byte('q'), exchangeWithTarget},
    {Key::byte('n'), walk<0>},
    {Key::byte('s'), walk<1>},
    {Key::byte('w'), walk<2>},
    {Key::byte('e'), walk<3>},
    {Key::byte('N'), linkExit<0>},
    {Key::byte('S'), linkExit<1>},
    {Key::byte('W'), linkExit<2>},
    {Key::byte('E'), linkExit<3>},
    {Key::byte(14), unlinkExit<0>},
    {Key::byte(19), unlinkExit<1>},
    {Key::byte(23), unlinkExit<2>},
    {Key::byte(5), unlinkExit<3>},
    {Key::byte(','), seekPassage<-1>},
    {Key::byte('.'), seekPassage<1>},
    {Key::byte('g'), followPassage},
    {Key::byte('p'), putPassage},
    {Key::byte('c'), chooseColour},
    {Key::byte('A'), addTarget},
    {Key::ext(68), help},
};

bool bwalkKey(const Key &k) {
  if (k.length == 1 && k.code >= '0' && k.code <= '9') {
    countDigit(k.code - '0');
    return true;
  }
  if (const Command *c = findKey(bwalkCommands, k)) return c->run();
  return true;
}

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

void bwalkMode() {
  editor.mode = BwalkMode;
  target() = -1;
  drawCursorPanel();
  for (;;) {
    Key k = cursorStep();
    bool stay = k.empty() || bwalkKey(k);
    moveTo(board.cursorY, board.cursorX);
    if (!stay) break;
  }
  editor.mode = 0;
  drawCursorPanel();
}
