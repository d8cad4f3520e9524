// Drawing the main screen: board cells, the cursor marker and the status
// panel rows, from the board, tool and editor state.
#include "view/view.h"

#include <algorithm>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/region.h"
#include "data/elements.h"
#include "console/console.h"
#include "session/session.h"
#include "world/world.h"

namespace {

constexpr int PanelBg = 1;
constexpr int MarkedAttr = 49;          // blue on cyan
constexpr int HiddenSlotAttr = 17;      // blue on blue
constexpr int NameWidth = 16;           // columns 62 to 77, the colour code follows
constexpr int PanelTextCols = 80 - 62 + 1;
// The pen's row, one the panel has no other use for, in white on red like
// the mode field but steady.
constexpr int PenRow = 23;
constexpr int PenFg = 15;
constexpr int PenBg = 4;
// The feedback stands in panel rows no screen uses: below the pattern
// numbers (row 13) and a blank row, above the pen's row (23).
constexpr int FeedbackFirstRow = 15, FeedbackLastRow = 22;
constexpr int FeedbackFg = 15;

// What the last command said, until the next key; whether it is drawn.
std::string feedback;
bool feedbackShown = false;

// Line wall characters by 1 + W + 2E + 4N + 8S, less one.
constexpr int lineWallChar[16] = {249, 181, 198, 205, 208, 188, 200, 202,
                                  210, 187, 201, 203, 186, 185, 204, 206};

// The stat standing on a cell of b, or none.  The grid is trusted only as
// far as the table reaches.
const StatRecord *statOn(const BoardRecord &b, int x, int y) {
  int s = b.statAt[y - 1][x - 1];
  if (s < 0 || s > MaxStatIndex) return nullptr;
  return &b.stats[static_cast<std::size_t>(s)];
}

// A line wall joins its neighbour on a side when that side is off the
// board, a board edge or another line wall.
int joins(const BoardRecord &b, int x, int y) {
  if (!onBoard(x, y)) return 1;
  int k = b.kind[y - 1][x - 1];
  return (k == KindEdge || k == KindLineWall) ? 1 : 0;
}

int lineWallAt(const BoardRecord &b, int x, int y) {
  int index = joins(b, x - 1, y) + 2 * joins(b, x + 1, y) + 4 * joins(b, x, y - 1) + 8 * joins(b, x, y + 1);
  return lineWallChar[index];
}

CellLook normalLook(const BoardRecord &b, int k, int v, const StatRecord *st, int x, int y) {
  switch (k) {
    case KindEmpty:
      return {' ', 7};
    case KindTransporter:
      if (!st) return {'^', v};
      if (st->stepX() > 0) return {')', v};
      if (st->stepX() < 0) return {'(', v};
      return {st->stepY() > 0 ? 'v' : '^', v};
    case KindLineWall:
      return {lineWallAt(b, x, y), v};
    case KindObject:
      return {st ? st->u8(StatRecord::P1) : 255, v};
    case KindPusher:
      if (!st) return {31, v};
      if (st->stepX() > 0) return {16, v};
      if (st->stepX() < 0) return {17, v};
      return {st->stepY() < 0 ? 30 : 31, v};
    case KindTextLast:
      return {v, 15};
    default:
      if (k >= KindTextFirst && k < KindTextLast) return {v, (k - 46) * 16 + 15};
      return {displayCharOf(k), v};
  }
}

// The diagnostic colouring: the attribute tells whether the cell has a stat.
CellLook statViewLook(int k, int v, const StatRecord *st, int s) {
  auto pick = [st](int without, int with) { return st ? with : without; };
  switch (k) {
    case KindEmpty: return {250, pick(2, 4)};
    case KindPlayer: return {2, pick(7, s == 0 ? 31 : 12)};
    case KindWater: return {176, pick(3, 5)};
    case KindFakeWall: return {178, pick(2, 4)};
    case KindInvisibleWall: return {'I', pick(7, 12)};
    case KindLineWall: return {'L', pick(7, 12)};
    case KindObject: return {st ? st->u8(StatRecord::P1) : 1, pick(4, 94)};
    case KindSlime: return {15, pick(7, 12)};
    default:
      if (isTextKind(k)) return {v, pick(27, 28)};
      return {displayCharOf(k), pick(7, 12)};
  }
}

// A name in the 16 columns before a colour code: padded, and cut so that
// the code stays where it belongs.
std::string nameField(const std::string &name) {
  std::string s = name.substr(0, NameWidth);
  s.resize(NameWidth, ' ');
  return s;
}

void printAt(int row, int col, int fg, const std::string &text) {
  setColor(fg, PanelBg);
  moveTo(row, col);
  printText(text);
}

char directionMark(const StatRecord &st) {
  int dx = st.stepX(), dy = st.stepY();
  if (dx == 0 && dy == 0) return '.';
  if (dx == 1 && dy == 0) return 26;
  if (dx == -1 && dy == 0) return 27;
  if (dx == 0 && dy == 1) return 25;
  if (dx == 0 && dy == -1) return 24;
  return 'X';
}

void drawModeField() {
  static const char *const names[] = {"TEXT ", "MASS ", "BLOCK", "MACRO", "BWALK"};
  int mode = editor.mode;
  if (mode < modeNumber(ModeNormal) || mode > modeNumber(ModeBwalk)) return;
  if (mode == modeNumber(ModeNormal)) {
    printAt(25, 66, 7, std::string(13, ' '));
    return;
  }
  setColor(31, 4);
  moveTo(25, 66);
  printText(names[mode - 1]);
  // The field is 13 columns wide: whatever follows the name is blanked to
  // column 78 so that nothing of a longer earlier field (BWALK's target
  // board) is left behind when a macro switches modes directly.
  std::string rest;
  int fg = 7;
  if (mode == modeNumber(ModeBwalk)) {
    fg = 2;
    rest = editor.aux >= 0 ? formatUsing(" ###", {editor.aux}) : "";
  }
  rest.resize(8, ' ');
  printAt(25, 71, fg, rest);
}

void drawBoardRows() {
  const std::string name = session.worldFileName.substr(0, PanelTextCols - 1);  // from column 63
  printAt(1, 62, 15, "TOLVEK");
  printAt(2, 63, 14, name);

  setColor(11, PanelBg);
  moveTo(3, 63);
  printUsing("###/### ", {board.number, worldHeader.i16(WorldHeader::LastBoard)});

  const BoardInfo &info = board.info;
  const char arrows[4] = {24, 25, 27, 26};
  std::string exits;
  for (int i = 0; i < 4; ++i) exits += info.u8(BoardExits[i].field) ? arrows[i] : '-';
  printAt(3, 71, 3, exits);

  std::string flags;
  flags += info.u8(BoardInfo::Dark) ? 'd' : '-';
  flags += info.u8(BoardInfo::RestartOnZap) ? 'z' : '-';
  flags += info.i16(BoardInfo::TimeLimit) != 0 ? 't' : '-';
  int shots = info.u8(BoardInfo::MaxShots);
  flags += shots == 255 ? 'S' : shots > 0 ? 's' : '-';
  printAt(3, 75, 5, flags);
}

// The text in words on the feedback rows, a word longer than a row cut
// across rows; what does not fit is left out.
std::vector<std::string> feedbackRows(const std::string &text) {
  std::vector<std::string> rows;
  std::string row;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find(' ', i);
    std::string word = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? text.size() : end + 1;
    if (word.empty()) continue;
    while (word.size() > static_cast<std::size_t>(PanelTextCols)) {
      if (!row.empty()) rows.push_back(row);
      rows.push_back(word.substr(0, PanelTextCols));
      word = word.substr(PanelTextCols);
      row.clear();
    }
    if (row.empty()) row = word;
    else if (row.size() + 1 + word.size() <= static_cast<std::size_t>(PanelTextCols)) row += " " + word;
    else {
      rows.push_back(row);
      row = word;
    }
  }
  if (!row.empty()) rows.push_back(row);
  rows.resize(std::min<std::size_t>(rows.size(), FeedbackLastRow - FeedbackFirstRow + 1));
  return rows;
}

// Either the feedback or the blank panel, keeping the print position and
// colours where the command loop has them.
void drawFeedbackRows(const std::string &text) {
  const int row = screen.row, col = screen.col, fg = screen.fg, bg = screen.bg;
  const std::vector<std::string> rows = feedbackRows(text);
  for (int r = FeedbackFirstRow; r <= FeedbackLastRow; ++r) {
    const auto i = static_cast<std::size_t>(r - FeedbackFirstRow);
    std::string line = i < rows.size() ? rows[i] : "";
    line.resize(PanelTextCols, ' ');
    printAt(r, 62, i < rows.size() ? FeedbackFg : 8, line);
  }
  feedbackShown = !rows.empty();
  moveTo(row, col);
  setColor(fg, bg);
}

void drawSwitchRow() {
  std::string s;
  s += editor.statView ? 'V' : ' ';
  s += editor.defaultColours ? 'D' : ' ';
  printAt(24, 62, 7, s);
}

}  // namespace

CellLook cellLook(const BoardRecord &b, int x, int y, bool statView, bool marked) {
  int k = b.kind[y - 1][x - 1];
  int v = b.colour[y - 1][x - 1];
  const StatRecord *st = statOn(b, x, y);
  if (marked) return {displayCharOf(k), MarkedAttr};
  if (!statView) return normalLook(b, k, v, st, x, y);
  return statViewLook(k, v, st, b.statAt[y - 1][x - 1]);
}

void drawTile(int x, int y) {
  if (!onBoard(x, y)) return;
  CellLook look = cellLook(board, x, y, editor.statView != 0, board.markAt(x, y) != 0);
  putCell(y, x, look.ch, look.attr);
}

void highlightBlock() {
  const BlockRect b = currentBlock();
  for (int x = b.x1; x <= b.x2; ++x)
    for (int y = b.y1; y <= b.y2; ++y) putCell(y, x, screen.ch[y - 1][x - 1], 73);
}

void drawCursorMarker() {
  int x = board.cursorX, y = board.cursorY;
  if (!onBoard(x, y)) return;
  putCell(y, x, 177, (board.colourAt(x, y) ^ 127) & 0xFF);
}

void drawCursorPanel() {
  int x = board.cursorX, y = board.cursorY;
  bool on = onBoard(x, y);
  int kind = on ? board.kindAt(x, y) : int{KindEmpty};
  int colour = on ? board.colourAt(x, y) : 0;
  const StatRecord *st = on ? statOn(board, x, y) : nullptr;

  setColor(7, PanelBg);
  moveTo(5, 62);
  printUsing("(##_,##)", {x, y});
  if (on && board.markAt(x, y) != 0)
    printAt(5, 69, 13, "M");
  else
    printAt(5, 69, 7, " ");

  if (st) {
    std::string flags;
    flags += directionMark(*st);
    flags += st->follower() >= 0 ? 'f' : '.';
    flags += st->leader() >= 0 ? 'l' : '.';
    int length = st->programLength();
    flags += length > 0 ? 'p' : length < 0 ? 'P' : '.';
    flags += st->instructionPointer() != 0 ? 'i' : '.';
    flags += st->cycle() != 0 ? 'c' : '.';
    printAt(5, 70, 7, formatUsing("_#### ", {board.statIndexAt(x, y)}) + flags);
  } else {
    printAt(5, 70, 7, std::string(11, ' '));
  }

  printAt(6, 62, 7, nameField(elementNameOf(kind)) + twoHex(colour));

  if (st) {
    printAt(7, 63, 7,
            twoHex(st->u8(StatRecord::P1)) + ":" + twoHex(st->u8(StatRecord::P2)) + ":" +
                twoHex(st->u8(StatRecord::P3)) + "    u=");
    putCell(7, 77, displayCharOf(st->u8(StatRecord::UnderKind)), st->u8(StatRecord::UnderColour));
  } else {
    printAt(7, 63, 7, std::string(18, ' '));
  }

  setColor(12, PanelBg);
  moveTo(25, 62);
  if (editor.count != 0)
    printUsing("####", {editor.count});
  else
    printText("    ");
  drawModeField();
}

namespace {
// Row 4 from column 63: a count from a damaged file may not fit the picture,
// so the row is blanked to its end and a shorter count leaves nothing.
std::string statCountText() {
  std::string s = formatUsing("ST###", {board.statCount()});
  s.resize(PanelTextCols - 1, ' ');
  return s;
}
}  // namespace

void drawStatCount() { printAt(4, 63, 14, statCountText()); }

// Between commands the print position is where the visible cursor stands,
// on the board cursor; it stays there.
void refreshStatCount() {
  if (screenRow(4, 63, ScreenCols) == statCountText()) return;
  const int row = screen.row, col = screen.col, fg = screen.fg, bg = screen.bg;
  drawStatCount();
  moveTo(row, col);
  setColor(fg, bg);
}

void drawClipPanel() {
  drawStatCount();

  printAt(8, 62, 15, "Color: \xFE");
  putCell(8, 69, 254, tool.currentColour);

  bool clipHasStat = tool.clipStat.cycle() >= 0;
  printAt(9, 62, 15, "Clip:    ");
  if (clipHasStat)
    printAt(9, 71, 10, "s");
  else
    printAt(9, 71, 15, " ");
  int clipChar = tool.clipKind == KindObject ? tool.clipStat.u8(StatRecord::P1)
                                             : displayCharOf(tool.clipKind);
  putCell(9, 69, clipChar, tool.clipColour);

  printAt(10, 62, 7, nameField(elementNameOf(tool.clipKind)) + twoHex(tool.clipColour));
}

void drawPatternRow() {
  const int slots = static_cast<int>(tool.patternKind.size());
  const int count = std::clamp<int>(tool.patternCount, 0, slots);
  for (int i = 0; i < slots; ++i) {
    auto at = static_cast<std::size_t>(i);
    if (i < count)
      putCell(12, 62 + i, displayCharOf(tool.patternKind[at]), tool.patternColour[at]);
    else
      putAttr(12, 62 + i, HiddenSlotAttr);
  }
  std::string numbers = std::string("0123456789012345678").substr(0, static_cast<std::size_t>(count));
  numbers.resize(static_cast<std::size_t>(slots), ' ');
  printAt(13, 62, 7, numbers);
}

void drawPenRow() {
  if (editor.pen) {
    setColor(PenFg, PenBg);
    moveTo(PenRow, 62);
    printText("PEN");
  } else {
    printAt(PenRow, 62, 7, "   ");
  }
}

void redrawAll() {
  for (int y = 1; y <= BoardHeight; ++y)
    for (int x = 1; x <= BoardWidth; ++x) drawTile(x, y);

  std::string background(PanelTextCols + 1, ' ');
  background[0] = '\xDD';
  for (int row = 1; row <= ScreenRows; ++row) printAt(row, 61, 8, background);

  drawBoardRows();

  board.cursorY = static_cast<std::int16_t>(std::clamp<int>(board.cursorY, 1, BoardHeight));
  board.cursorX = static_cast<std::int16_t>(std::clamp<int>(board.cursorX, 1, BoardWidth));

  drawCursorPanel();
  drawClipPanel();
  drawPatternRow();
  drawSwitchRow();
  drawPenRow();
  if (!feedback.empty()) drawFeedbackRows(feedback);
  moveTo(board.cursorY, board.cursorX);
}

void showFeedback(const std::string &text) {
  feedback = text;
  drawFeedbackRows(feedback);
}

void dismissFeedback() {
  feedback.clear();
  if (feedbackShown) drawFeedbackRows(feedback);
}

const std::string &feedbackText() { return feedback; }
