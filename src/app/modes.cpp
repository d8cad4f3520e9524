// The TEXT, BLOCK, MASS and MACRO mode loops and the hand-over between them.
#include <algorithm>
#include <cstdint>
#include <string>

#include "app/app.h"
#include "board/board.h"
#include "board/region.h"
#include "data/elements.h"
#include "macro/macro.h"
#include "screen/console.h"
#include "screen/view.h"
#include "ui/ui.h"

namespace {

// Mode values, as macros read and set them.
enum Mode : int { Normal = 0, Text = 1, Mass = 2, Block = 3, Macro = 4 };

// A mode's command: runs, then names the mode that comes next (its own to
// stay).
struct Command {
  Key key;
  int (*run)();
};

int cx() { return board.cursorX; }
int cy() { return board.cursorY; }
bool cursorOnBoard() { return onBoard(cx(), cy()); }

// The digit of a one-byte key "0" to "9", or -1.
int digitOf(const Key &k) { return k.length == 1 && k.code >= '0' && k.code <= '9' ? k.code - '0' : -1; }

void clearAllMarks() {
  for (auto &row : board.mark) std::fill(std::begin(row), std::end(row), 0);
}

// ---- TEXT ------------------------------------------------------------------

// The count prefix is the text colour.  Only `t` guarantees 1 to 7; a macro
// may hand over any count, which is read the way `t` reads one so that a
// typed cell is always one of the seven text kinds.
int textColour() {
  int t = editor.count;
  if (t >= 1 && t <= 7) return t;
  t &= 7;
  return t != 0 ? t : 7;
}

// The left margin is the aux value, which a macro may have set to anything.
int leftMargin() { return std::clamp<int>(editor.aux, 1, BoardWidth); }

void stepRight() {
  if (board.cursorX < BoardWidth) ++board.cursorX;
}

// Writes a text cell at the cursor unless the player stands there.
template <typename CharacterOf>
bool writeTextCell(CharacterOf characterOf) {
  if (!cursorOnBoard() || board.statIndexAt(cx(), cy()) == 0) return false;
  // The character first: a picker that waits for a key leaves the cell as
  // it was until one is picked, also for a hang-up meanwhile.
  const int character = characterOf();
  deleteStat(board.statIndexAt(cx(), cy()));
  board.kindAt(cx(), cy()) = static_cast<std::int16_t>(46 + textColour());
  board.colourAt(cx(), cy()) = static_cast<std::int16_t>(character);
  return true;
}

int textLeave() {
  editor.count = 0;
  return Normal;
}

int textUp() {
  if (board.cursorY > 1) --board.cursorY;
  drawCursorPanel();
  return Text;
}
int textLeft() {
  if (board.cursorX > 1) --board.cursorX;
  drawCursorPanel();
  return Text;
}
int textRight() {
  stepRight();
  drawCursorPanel();
  return Text;
}
int textDown() {
  if (board.cursorY < BoardHeight) ++board.cursorY;
  drawCursorPanel();
  return Text;
}

int textNextColour() {
  int t = textColour() + 1;
  editor.count = static_cast<std::int16_t>(t == 8 ? 1 : t);
  drawCursorPanel();
  return Text;
}

int textBackspace() {
  if (board.cursorX > 1) --board.cursorX;
  if (cursorOnBoard() && board.statIndexAt(cx(), cy()) != 0) {
    deleteStat(board.statIndexAt(cx(), cy()));
    board.kindAt(cx(), cy()) = 0;
    board.colourAt(cx(), cy()) = 0;
    drawTile(cx(), cy());
  }
  drawCursorPanel();
  return Text;
}

int textNewLine() {
  board.cursorX = static_cast<std::int16_t>(leftMargin());
  if (board.cursorY < BoardHeight) ++board.cursorY;
  drawCursorPanel();
  return Text;
}

int textPickCharacter() {
  if (writeTextCell([] { return pickCharacter(0); })) redrawAll();
  stepRight();
  drawCursorPanel();
  return Text;
}

int textSetMargin() {
  editor.aux = board.cursorX;
  return Text;
}

int textHelp() {
  showHelp(1);
  redrawAll();
  return Text;
}

const Command textCommands[] = {
    {Key::byte(27), textLeave},
    {Key::ext(72), textUp},
    {Key::ext(75), textLeft},
    {Key::ext(77), textRight},
    {Key::byte(9), textRight},
    {Key::ext(80), textDown},
    {Key::byte(3), textNextColour},
    {Key::byte(8), textBackspace},
    {Key::byte(13), textNewLine},
    {Key::byte(16), textPickCharacter},
    {Key::byte(24), textSetMargin},
    {Key::ext(68), textHelp},
};

int typeCharacter(int code) {
  writeTextCell([code] { return code; });
  drawTile(cx(), cy());
  stepRight();
  drawCursorPanel();
  return Text;
}

int textKey(const Key &k) {
  if (const Command *c = findKey(textCommands, k)) return c->run();
  if (k.length == 1 && k.code >= 32) return typeCharacter(k.code);
  return Text;
}

int textLoop() {
  for (;;) {
    Key k = cursorStep();
    int next = k.empty() ? Text : textKey(k);
    moveTo(board.cursorY, board.cursorX);
    if (next != Text) return next;
  }
}

// ---- BLOCK -----------------------------------------------------------------

int blockLeave() {
  editor.count = 0;
  return Normal;
}

int blockSwapCorners() {
  std::swap(board.cursorX, editor.anchorX);
  std::swap(board.cursorY, editor.anchorY);
  // A macro may have left the anchor off the board; the cursor that takes
  // its place is brought back onto it.
  board.cursorX = static_cast<std::int16_t>(std::clamp<int>(board.cursorX, 1, BoardWidth));
  board.cursorY = static_cast<std::int16_t>(std::clamp<int>(board.cursorY, 1, BoardHeight));
  drawCursorPanel();
  return Block;
}

template <int Dx, int Dy> int blockMove() {
  moveCursor(Dx, Dy);
  return Block;
}
int blockHome() {
  jumpHome();
  return Block;
}
int blockEnd() {
  jumpEnd();
  return Block;
}
int blockToPlayer() {
  jumpToPlayer();
  return Block;
}

int blockInvert() {
  setBlockMarks(-1, -1);
  return Normal;
}
int blockUnmark() {
  setBlockMarks(0, 0);
  return Normal;
}
int blockMark() {
  setBlockMarks(0, -1);
  return Normal;
}
int blockMarkThenMass() {
  setBlockMarks(0, -1);
  return Mass;
}
int blockMarkThenMacro() {
  setBlockMarks(0, -1);
  return Macro;
}
int blockClearBoardMarks() {
  clearAllMarks();
  redrawAll();
  return Normal;
}
template <bool Horizontal> int blockMirror() {
  mirrorBlock(Horizontal, !Horizontal);
  setBlockMarks(-1, 0);
  return Normal;
}
int blockHelp() {
  showHelp(3);
  redrawAll();
  return Block;
}

const Command blockCommands[] = {
    {Key::byte(27), blockLeave},
    {Key::byte(';'), blockSwapCorners},
    {Key::byte('h'), blockMove<-1, 0>},
    {Key::ext(75), blockMove<-1, 0>},
    {Key::byte('j'), blockMove<0, 1>},
    {Key::ext(80), blockMove<0, 1>},
    {Key::byte('k'), blockMove<0, -1>},
    {Key::ext(72), blockMove<0, -1>},
    {Key::byte('l'), blockMove<1, 0>},
    {Key::ext(77), blockMove<1, 0>},
    {Key::byte(26), blockToPlayer},
    {Key::byte('<'), blockHome},
    {Key::byte('>'), blockEnd},
    {Key::byte('i'), blockInvert},
    {Key::byte('c'), blockUnmark},
    {Key::byte('s'), blockMark},
    {Key::byte(13), blockMark},
    {Key::byte('m'), blockMarkThenMass},
    {Key::byte('='), blockMarkThenMacro},
    {Key::byte('u'), blockClearBoardMarks},
    {Key::byte('H'), blockMirror<true>},
    {Key::byte('V'), blockMirror<false>},
    {Key::ext(68), blockHelp},
};

int blockKey(const Key &k) {
  if (int d = digitOf(k); d >= 0) {
    countDigit(d);
    return Block;
  }
  if (const Command *c = findKey(blockCommands, k)) return c->run();
  return Block;
}

int blockLoop() {
  for (;;) {
    Key k = cursorStep();
    int next = Block;
    if (!k.empty()) {
      // Redrawing the block with its marks unchanged takes the highlight
      // off before the command can move a corner.
      setBlockMarks(-1, 0);
      drawTile(board.cursorX, board.cursorY);
      next = blockKey(k);
      if (next == Block) highlightBlock();
    }
    moveTo(board.cursorY, board.cursorX);
    if (next != Block) return next;
  }
}

// ---- MASS ------------------------------------------------------------------

int massLeave() {
  editor.count = 0;
  return Normal;
}

void massPaintColour() {
  int colour = tool.currentColour & 255;  // a cell's colour value is one byte
  if (editor.count != 0) {
    colour = (editor.count & 7) + 8;
    editor.count = 0;
  }
  paintMarked(colour, -1);
}
void massErase() { paintMarked(0, 0); }
void massWipe() {
  paintMarked(0, 0);
  deleteMarkedStats();
}

// A one-shot command; the lower-case key of a pair clears the marks after it.
template <void (*Operation)(), bool ClearMarks> int oneShot() {
  Operation();
  if (ClearMarks) clearAllMarks();
  redrawAll();
  return Normal;
}

// A copy that could not be written keeps the marks, so it can be tried
// again.
template <bool ClearMarks> int massCopy() {
  if (writeBlockClipboard() && ClearMarks) clearAllMarks();
  redrawAll();
  return Normal;
}

int massPlotClearing() {
  plotMarked();
  clearAllMarks();
  redrawAll();
  return Normal;
}
int massPlotKeeping() {
  // plotClip has drawn every cell it wrote.
  plotMarked();
  return Normal;
}

// Drags a copy of the marked cells n cells along, the cursor with them.
template <int Dx, int Dy> int massShift() {
  int n = editor.count != 0 ? editor.count : 1;
  editor.count = static_cast<std::int16_t>(n);
  shiftMarked(Dx * n, Dy * n);
  moveCursor(Dx, Dy);
  redrawAll();
  return Mass;
}

int massMarkCursor() {
  if (cursorOnBoard()) board.markAt(cx(), cy()) = -1;
  redrawAll();
  return Mass;
}

template <int Topic> int massHelp() {
  showHelp(Topic);
  redrawAll();
  return Mass;
}

const Command massCommands[] = {
    {Key::byte(27), massLeave},
    {Key::byte('a'), massCopy<true>},
    {Key::byte('A'), massCopy<false>},
    {Key::byte('c'), oneShot<massPaintColour, true>},
    {Key::byte('C'), oneShot<massPaintColour, false>},
    {Key::byte('d'), oneShot<massErase, true>},
    {Key::byte('D'), oneShot<massErase, false>},
    {Key::byte('f'), oneShot<floorMarked, true>},
    {Key::byte('F'), oneShot<floorMarked, false>},
    {Key::byte('p'), massPlotClearing},
    {Key::byte('P'), massPlotKeeping},
    {Key::byte('r'), oneShot<scatterPatterns, true>},
    {Key::byte('R'), oneShot<scatterPatterns, false>},
    {Key::byte('s'), oneShot<shuffleMarked, true>},
    {Key::byte('S'), oneShot<shuffleMarked, false>},
    {Key::byte('x'), oneShot<deleteMarkedStats, true>},
    {Key::byte('X'), oneShot<deleteMarkedStats, false>},
    {Key::byte('z'), oneShot<massWipe, true>},
    {Key::byte('Z'), oneShot<massWipe, false>},
    {Key::byte('h'), massShift<-1, 0>},
    {Key::ext(75), massShift<-1, 0>},
    {Key::byte('j'), massShift<0, 1>},
    {Key::ext(80), massShift<0, 1>},
    {Key::byte('k'), massShift<0, -1>},
    {Key::ext(72), massShift<0, -1>},
    {Key::byte('l'), massShift<1, 0>},
    {Key::ext(77), massShift<1, 0>},
    {Key::byte('.'), massMarkCursor},
    {Key::ext(67), massHelp<4>},
    {Key::ext(68), massHelp<2>},
};

// Every marked cell takes the element of a placement key, keeping its
// colour; Shift keeps the marks for the next command.
int massPlace(int scan) {
  paintMarked(-1, keyKindOf(scan));
  if (!shiftHeld()) clearAllMarks();
  redrawAll();
  return Normal;
}

int massKey(const Key &k) {
  if (int d = digitOf(k); d >= 0) {
    countDigit(d);
    return Mass;
  }
  if (k.length == 2 && isPlacementScan(k.code)) return massPlace(k.code);
  if (const Command *c = findKey(massCommands, k)) return c->run();
  return Mass;
}

int massLoop() {
  for (;;) {
    Key k = cursorStep();
    int next = k.empty() ? Mass : massKey(k);
    moveTo(board.cursorY, board.cursorX);
    if (next != Mass) return next;
  }
}

// ---- MACRO -----------------------------------------------------------------

// The macro a key runs in MACRO mode: "^" and a letter for the control
// codes 1 to 26, "=" and the character for 32 to 126; "" for none.
std::string macroNameFor(const Key &k) {
  if (k.length != 1) return "";
  if (k.code >= 1 && k.code <= 26) return std::string{'^', static_cast<char>(k.code + 64)};
  if (k.code >= 32 && k.code <= 126) return std::string{'=', static_cast<char>(k.code)};
  return "";
}

int macroLoop() {
  for (;;) {
    Key k = cursorStep();
    if (k.is(27)) {
      editor.count = 0;
      return Normal;
    }
    if (std::string name = macroNameFor(k); !name.empty()) {
      runMacro(name);
      redrawAll();
    } else if (k.isExt(68)) {
      showHelp(12);
      redrawAll();
    }
    moveTo(board.cursorY, board.cursorX);
    // The macro may have chosen the next mode.  Values that name no mode
    // reachable from here (4, BWALK's 5, anything else) keep this loop
    // going and stay in the mode value as the macro left them.
    switch (editor.mode) {
      case Normal: return Normal;
      case Text: return Text;
      case Mass: return Mass;
      case Block: return Block;
      default: break;
    }
  }
}

// ---- Hand-over -------------------------------------------------------------

// Runs mode loops until one returns to normal mode.  A loop names its
// successor instead of calling it, so that going round BLOCK and MACRO any
// number of times does not nest.
void runModes(int first) {
  for (int mode = first; mode != Normal;) {
    editor.mode = static_cast<std::int16_t>(mode);
    drawCursorPanel();
    switch (mode) {
      case Text: mode = textLoop(); break;
      case Mass: mode = massLoop(); break;
      case Block: mode = blockLoop(); break;
      case Macro: mode = macroLoop(); break;
      default: mode = Normal; break;
    }
  }
  editor.mode = Normal;
  drawCursorPanel();
}

}  // namespace

void enterTextMode() {
  int t = editor.count & 7;
  if (t == 0) t = tool.currentColour & 7;
  if (t == 0) t = 7;
  editor.count = static_cast<std::int16_t>(t);
  editor.aux = board.cursorX;
  textMode();
}

void enterBlockMode() {
  editor.anchorX = board.cursorX;
  editor.anchorY = board.cursorY;
  blockMode();
}

void textMode() { runModes(Text); }
void blockMode() { runModes(Block); }
void massMode() { runModes(Mass); }
void macroMode() { runModes(Macro); }
