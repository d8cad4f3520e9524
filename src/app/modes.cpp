// The TEXT, BLOCK, MASS and MACRO modes: their commands and records.
#include <algorithm>
#include <cstdint>
#include <string>

#include "app/app.h"
#include "app/mode.h"
#include "board/board.h"
#include "board/region.h"
#include "data/elements.h"
#include "macro/macro.h"
#include "console/console.h"
#include "view/view.h"
#include "ui/ui.h"

namespace {

int cx() { return board.cursorX; }
int cy() { return board.cursorY; }
bool cursorOnBoard() { return onBoard(cx(), cy()); }

// The digit of a one-byte key "0" to "9", or -1.
int digitOf(const Key &k) { return k.length == 1 && k.code >= '0' && k.code <= '9' ? k.code - '0' : -1; }

void clearAllMarks() {
  for (auto &row : board.mark) std::fill(std::begin(row), std::end(row), 0);
}

// Leaving a mode with Esc drops the count.
void leaveMode() { takeCount(); }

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

void textUp() {
  if (board.cursorY > 1) --board.cursorY;
  drawCursorPanel();
}
void textLeft() {
  if (board.cursorX > 1) --board.cursorX;
  drawCursorPanel();
}
void textRight() {
  stepRight();
  drawCursorPanel();
}
void textDown() {
  if (board.cursorY < BoardHeight) ++board.cursorY;
  drawCursorPanel();
}

void textNextColour() {
  int t = textColour() + 1;
  editor.count = static_cast<std::int16_t>(t == 8 ? 1 : t);
  drawCursorPanel();
}

void textBackspace() {
  if (board.cursorX > 1) --board.cursorX;
  if (cursorOnBoard() && board.statIndexAt(cx(), cy()) != 0) {
    deleteStat(board.statIndexAt(cx(), cy()));
    board.kindAt(cx(), cy()) = 0;
    board.colourAt(cx(), cy()) = 0;
    drawTile(cx(), cy());
  }
  drawCursorPanel();
}

void textNewLine() {
  board.cursorX = static_cast<std::int16_t>(leftMargin());
  if (board.cursorY < BoardHeight) ++board.cursorY;
  drawCursorPanel();
}

void textPickCharacter() {
  if (writeTextCell([] { return pickCharacter(0); })) redrawAll();
  stepRight();
  drawCursorPanel();
}

void textSetMargin() { editor.aux = board.cursorX; }

const ModeRow TextRows[] = {
    {Esc, {leaveMode, ModeNormal}, "Back to normal mode"},
    {Up, textUp, "Cursor up"},
    {Down, textDown, "Cursor down"},
    {Left, textLeft, "Cursor left"},
    {Right, textRight, "Cursor right"},
    {Tab, textRight, "Cursor right"},
    {Backspace, textBackspace, "Erase the cell to the left"},
    {Enter, textNewLine, "Next row, at the left margin"},
    {ctrl('x'), textSetMargin, "Left margin at the cursor"},
    {ctrl('c'), textNextColour, "Next text colour"},
    {ctrl('p'), textPickCharacter, "Type a picked character"},
};

// Any other character is typed onto the board.
ModeValue typeCharacter(const Key &k) {
  if (k.length != 1 || k.code < 32) return Stays;
  const int code = k.code;
  writeTextCell([code] { return code; });
  drawTile(cx(), cy());
  stepRight();
  drawCursorPanel();
  return Stays;
}

// ---- BLOCK -----------------------------------------------------------------

void blockSwapCorners() {
  std::swap(board.cursorX, editor.anchorX);
  std::swap(board.cursorY, editor.anchorY);
  // A macro may have left the anchor off the board; the cursor that takes
  // its place is brought back onto it.
  board.cursorX = static_cast<std::int16_t>(std::clamp<int>(board.cursorX, 1, BoardWidth));
  board.cursorY = static_cast<std::int16_t>(std::clamp<int>(board.cursorY, 1, BoardHeight));
  drawCursorPanel();
}

void blockInvert() { setBlockMarks(-1, -1); }
void blockUnmark() { setBlockMarks(0, 0); }
void blockMark() { setBlockMarks(0, -1); }
void blockClearBoardMarks() {
  clearAllMarks();
  redrawAll();
}
template <bool Horizontal> void blockMirror() {
  mirrorBlock(Horizontal, !Horizontal);
  setBlockMarks(-1, 0);
}

const ModeRow BlockRows[] = {
    {Esc, {leaveMode, ModeNormal}, "Back to normal mode"},
    {key(';'), blockSwapCorners, "Swap the cursor and the corner"},
    {ctrl('z'), jumpToPlayer, "Cursor to the player"},
    {key('i'), {blockInvert, ModeNormal}, "Invert the block's marks"},
    {key('c'), {blockUnmark, ModeNormal}, "Unmark the block"},
    {key('s'), {blockMark, ModeNormal}, "Mark the block"},
    {Enter, {blockMark, ModeNormal}, "Mark the block"},
    {key('m'), {blockMark, ModeMass}, "Mark the block, go to MASS"},
    {key('='), {blockMark, ModeMacro}, "Mark the block, go to MACRO"},
    {key('u'), {blockClearBoardMarks, ModeNormal}, "Unmark the whole board"},
    {key('H'), {blockMirror<true>, ModeNormal}, "Mirror the block left-right"},
    {key('V'), {blockMirror<false>, ModeNormal}, "Mirror the block top-bottom"},
};

// Redrawing the block with its marks unchanged takes the highlight off
// before the command can move a corner.
void blockHighlightOff() {
  setBlockMarks(-1, 0);
  drawTile(board.cursorX, board.cursorY);
}

// ---- MASS ------------------------------------------------------------------

void massPaintColour() {
  int colour = tool.currentColour & 255;  // a cell's colour value is one byte
  if (const int n = takeCount(); n != 0) colour = (n & 7) + 8;
  paintMarked(colour, -1);
}
void massErase() { paintMarked(0, 0); }
void massWipe() {
  paintMarked(0, 0);
  deleteMarkedStats();
}

// A one-shot command; the lower-case key of a pair clears the marks after it.
template <void (*Operation)(), bool ClearMarks> void oneShot() {
  Operation();
  if (ClearMarks) clearAllMarks();
  redrawAll();
}

// A copy that could not be written keeps the marks, so it can be tried
// again.
template <bool ClearMarks> void massCopy() {
  long cells = 0;
  for (const auto &row : board.mark) cells += std::count_if(std::begin(row), std::end(row), [](std::int16_t m) { return m != 0; });
  const bool written = writeBlockClipboard();
  if (written && ClearMarks) clearAllMarks();
  redrawAll();
  if (written)
    showFeedback(std::to_string(cells) + (cells == 1 ? " cell" : " cells") + " copied to the block clipboard.");
}

void massPlotClearing() {
  plotMarked();
  clearAllMarks();
  redrawAll();
}
void massPlotKeeping() {
  // plotClip has drawn every cell it wrote.
  plotMarked();
}

// Drags a copy of the marked cells n cells along, the cursor with them.
template <int Dx, int Dy> void massShift() {
  int n = editor.count != 0 ? editor.count : 1;
  editor.count = static_cast<std::int16_t>(n);
  shiftMarked(Dx * n, Dy * n);
  moveCursor(Dx, Dy);
  redrawAll();
}

void massMarkCursor() {
  if (cursorOnBoard()) board.markAt(cx(), cy()) = -1;
  redrawAll();
}

void placementHelp() {
  showHelp(4);
  redrawAll();
}

// Each one-shot command leads back to normal mode; the capitals share the
// help line that says they keep the marks.
const ModeRow MassRows[] = {
    {Esc, {leaveMode, ModeNormal}, "Back to normal mode"},
    {key('a'), {massCopy<true>, ModeNormal}, "Marks into the block clipboard"},
    {key('A'), {massCopy<false>, ModeNormal}, "Marks into the block clipboard, kept", "Caps"},
    {key('c'), {oneShot<massPaintColour, true>, ModeNormal}, "Paint marks"},
    {key('C'), {oneShot<massPaintColour, false>, ModeNormal}, "Paint marks, kept", "Caps"},
    {key('d'), {oneShot<massErase, true>, ModeNormal}, "Erase the marked cells"},
    {key('D'), {oneShot<massErase, false>, ModeNormal}, "Erase the marked cells, kept", "Caps"},
    {key('f'), {oneShot<floorMarked, true>, ModeNormal}, "The clip becomes their floor"},
    {key('F'), {oneShot<floorMarked, false>, ModeNormal}, "The clip becomes their floor, kept", "Caps"},
    {key('p'), {massPlotClearing, ModeNormal}, "Plot the clip on every mark"},
    {key('P'), {massPlotKeeping, ModeNormal}, "Plot the clip on every mark, kept", "Caps"},
    {key('r'), {oneShot<scatterPatterns, true>, ModeNormal}, "Scatter the pattern slots"},
    {key('R'), {oneShot<scatterPatterns, false>, ModeNormal}, "Scatter the pattern slots, kept", "Caps"},
    {key('s'), {oneShot<shuffleMarked, true>, ModeNormal}, "Shuffle the marked cells"},
    {key('S'), {oneShot<shuffleMarked, false>, ModeNormal}, "Shuffle the marked cells, kept", "Caps"},
    {key('x'), {oneShot<deleteMarkedStats, true>, ModeNormal}, "Delete the marked stats"},
    {key('X'), {oneShot<deleteMarkedStats, false>, ModeNormal}, "Delete the marked stats, kept", "Caps"},
    {key('z'), {oneShot<massWipe, true>, ModeNormal}, "Erase marked cells and stats"},
    {key('Z'), {oneShot<massWipe, false>, ModeNormal}, "Erase marked cells and stats, kept", "Caps"},
    {key('h'), massShift<-1, 0>, "Shift the marks left"},
    {Left, massShift<-1, 0>, "Shift the marks left", "h"},
    {key('j'), massShift<0, 1>, "Shift the marks down"},
    {Down, massShift<0, 1>, "Shift the marks down", "j"},
    {key('k'), massShift<0, -1>, "Shift the marks up"},
    {Up, massShift<0, -1>, "Shift the marks up", "k"},
    {key('l'), massShift<1, 0>, "Shift the marks right"},
    {Right, massShift<1, 0>, "Shift the marks right", "l"},
    {key('.'), massMarkCursor, "Mark the cursor cell"},
    {F(9), placementHelp, "The placement keys"},
};

// The digits; a placement key gives every marked cell its element, keeping
// the cell's colour, and Shift keeps the marks for the next command.
ModeValue massFallback(const Key &k) {
  if (int d = digitOf(k); d >= 0) {
    countDigit(d);
    return Stays;
  }
  if (k.length != 2 || !isPlacementScan(k.code)) return Stays;
  paintMarked(-1, keyKindOf(k.code));
  if (!shiftHeld()) clearAllMarks();
  redrawAll();
  return ModeNormal;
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

ModeValue runKeyMacro(const Key &k) {
  if (std::string name = macroNameFor(k); !name.empty()) {
    runMacro(name);
    redrawAll();
  }
  return Stays;
}

// The macro may have chosen the next mode.  Values that name no mode
// reachable from here (4, BWALK's 5, anything else) keep MACRO mode going
// and stay in the mode value as the macro left them.
ModeValue modeValueLeft() {
  switch (editor.mode) {
    case ModeNormal: return ModeNormal;
    case ModeText: return ModeText;
    case ModeMass: return ModeMass;
    case ModeBlock: return ModeBlock;
    default: return Stays;
  }
}

const ModeRow MacroRows[] = {
    {Esc, {leaveMode, ModeNormal}, "Back to normal mode"},
};

}  // namespace

void textEntry() {
  int t = editor.count & 7;
  if (t == 0) t = tool.currentColour & 7;
  if (t == 0) t = 7;
  editor.count = static_cast<std::int16_t>(t);
  editor.aux = board.cursorX;
}

void blockEntry() {
  editor.anchorX = board.cursorX;
  editor.anchorY = board.cursorY;
}

// The cursor keys of TEXT mode move one cell and ignore the count, which
// here is the text colour; h, j, k and l are typed.
constinit const Mode TextMode{
    .value = ModeText,
    .keys = ModeTable(TextRows, &HelpRows),
    .fallback = typeCharacter,
    .helpTopic = 1,
    .name = "TEXT mode",
    .pageLabels = "Chr",
};

constinit const Mode BlockMode{
    .value = ModeBlock,
    .keys = ModeTable(BlockRows, &CursorRows),
    .fallback = countDigitKey,
    .helpTopic = 3,
    .beforeCommand = blockHighlightOff,
    .afterCommand = highlightBlock,
    .name = "BLOCK mode",
    .pageLabels = "0-9",
};

constinit const Mode MassMode{
    .value = ModeMass,
    .keys = ModeTable(MassRows, &HelpRows),
    .fallback = massFallback,
    .helpTopic = 2,
    .name = "MASS mode",
    .pageLabels = "0-9 Alt",
};

// Each key runs its macro; the macro may choose the mode that follows.
constinit const Mode MacroMode{
    .value = ModeMacro,
    .keys = ModeTable(MacroRows, &HelpRows),
    .fallback = runKeyMacro,
    .helpTopic = 12,
    .afterPass = modeValueLeft,
    .name = "MACRO mode",
    // ^A and a: the macros of the control and the typed keys; ^C: the key
    // that stops a running macro.
    .pageLabels = "^A a ^C",
};
