// The stat list: the current board's stat table, 24 stats to a page, from
// which a stat is opened in the stat editor or the cursor sent to it.
#include <algorithm>

#include "board/board.h"
#include "data/elements.h"
#include "console/console.h"
#include "ui/dialog.h"
#include "ui/ui.h"

namespace {
constexpr int PageRows = 24;

enum class ListCommand { Done, PageDown, PageUp, First, Last, Next, Previous, Digit, DropDigit, Edit, Go, Help };

const KeyRow<ListCommand> ListKeys[] = {
    {Esc, ListCommand::Done, "Leave"},
    {Enter, ListCommand::Done, "Leave", "Esc"},
    {key(' '), ListCommand::PageDown, "Next page"},
    {PgDn, ListCommand::PageDown, "Next page", "Spc"},
    {key('b'), ListCommand::PageUp, "Previous page"},
    {PgUp, ListCommand::PageUp, "Previous page", "b"},
    {key('-'), ListCommand::First, "First stat"},
    {key('^'), ListCommand::First, "First stat", "-"},
    {Home, ListCommand::First, "First stat", "-"},
    {key('$'), ListCommand::Last, "Last stat"},
    {End, ListCommand::Last, "Last stat", "$"},
    {key('j'), ListCommand::Next, "Next stat"},
    {Down, ListCommand::Next, "Next stat", "j"},
    {key('k'), ListCommand::Previous, "Previous stat"},
    {Up, ListCommand::Previous, "Previous stat", "k"},
    {Backspace, ListCommand::DropDigit, "Drop the last digit"},
    {key('s'), ListCommand::Edit, "Edit the stat"},
    {key('g'), ListCommand::Go, "Go to the stat's cell"},
    {F(10), ListCommand::Help, "This page"},
};

// The digits type a stat number.
bool lookUp(const Key &k, ListCommand &command) {
  if (k.length == 1 && k.code >= '0' && k.code <= '9') {
    command = ListCommand::Digit;
    return true;
  }
  const KeyRow<ListCommand> *b = findKey(ListKeys, k);
  if (b) command = b->command;
  return b != nullptr;
}

// -1 when the board has no stat at all (a stat count of -1, or below it in
// a damaged file): then every row is "<Nothing>" and nothing is selected.
int highestIndex() { return board.statsInUse() - 1; }
bool anyStat() { return highestIndex() >= 0; }
int topOf(int s) { return (s / PageRows) * PageRows - 1; }

// Without a stat the selection stays at 0, where it shows, but names none.
int clampSelection(int s) {
  if (s < 0) s = 0;
  if (s > highestIndex()) s = std::max(highestIndex(), 0);
  return s;
}

const char *directionCode(int dx, int dy) {
  if (dx == 0) {
    if (dy == 1) return "S ";
    if (dy == -1) return "N ";
    if (dy == 0) return "- ";
    return "? ";
  }
  if (dy != 0) return "? ";
  if (dx == 1) return "E ";
  if (dx == -1) return "W ";
  return "? ";
}

std::string flagLetters(const StatRecord &st) {
  std::string f;
  f += st.u8(StatRecord::UnderKind) != 0 ? 'u' : '-';
  f += st.follower() >= 0 ? 'f' : '-';
  f += st.leader() >= 0 ? 'l' : '-';
  f += st.programLength() > 0 ? 'p' : st.programLength() < 0 ? 'b' : '-';
  return f;
}

void printPadded(const std::string &text, int lastCol) {
  std::string t = text;
  int room = lastCol - screen.col + 1;
  if (room < 0) room = 0;
  t.resize(static_cast<std::size_t>(room), ' ');
  printText(t);
}

void drawEntry(int row, int i) {
  const StatRecord &st = board.stats[i];
  moveTo(row, 5);
  setColor(7, 0);
  // The position field owns columns 5 to 14; its picture is nine wide.
  printUsing(" (##_,##) ", {st.x(), st.y()});
  printText(" ");
  setColor(3, 0);
  // A stat off the board (ZZT keeps some at 0, 0) has no cell to name.
  printPadded(st.onBoard() ? elementNameOf(board.kindAt(st.x(), st.y())) : "(outside board)", 29);
  moveTo(row, 30);
  setColor(5, 0);
  printUsing(" ### ### ### ", {st.u8(StatRecord::P1), st.u8(StatRecord::P2), st.u8(StatRecord::P3)});
  setColor(2, 0);
  printUsing(" ######  ", {st.cycle()});
  setColor(5, 0);
  printText(directionCode(st.stepX(), st.stepY()));
  setColor(12, 0);
  printText(flagLetters(st));
  setColor(7, 0);
  printPadded("", 77);
  if (st.onBoard() && board.kindAt(st.x(), st.y()) == KindObject) putCell(row, 61, st.u8(StatRecord::P1), 31);
}

void drawPage(int s) {
  int top = topOf(s);
  for (int r = 1; r <= PageRows; ++r) {
    int i = top + r;
    bool past = i > highestIndex();
    moveTo(r, 2);
    setColor(past ? 0 : 14, 1);
    printUsing("###", {i});
    if (past) {
      setColor(8, 0);
      printPadded("   <Nothing>", 77);
    } else {
      drawEntry(r, i);
    }
  }
  moveTo(25, 1);
  setColor(14, 0);
  printUsing("<###>", {s});
  moveTo(s - top, 5);
}
}  // namespace

KeyTableHelp statListKeyTable() {
  // u f l p: the legend of the flags column.
  return {"stat list", {11}, keyHelpOf(ListKeys), "0-9 u f l p", ""};
}

void listStats() {
  int s = 0;
  if (onBoard(board.cursorX, board.cursorY)) s = std::max<int>(board.statIndexAt(board.cursorX, board.cursorY), 0);
  setColor(7, 0);
  clearScreen();
  s = clampSelection(s);
  drawPage(s);
  for (;;) {
    Key k = waitKey();
    ListCommand command;
    if (!lookUp(k, command)) continue;
    switch (command) {
      case ListCommand::Done: return;
      case ListCommand::PageDown: s += PageRows; break;
      case ListCommand::PageUp: s -= PageRows; break;
      case ListCommand::First: s = 0; break;
      case ListCommand::Last: s = MaxStatIndex; break;
      case ListCommand::Next: s += 1; break;
      case ListCommand::Previous: s -= 1; break;
      case ListCommand::Digit: s = s * 10 + (k.code - '0'); break;
      case ListCommand::DropDigit: s /= 10; break;
      case ListCommand::Edit:
        if (!anyStat()) break;
        editStat(s);
        setColor(7, 0);
        clearScreen();
        break;
      case ListCommand::Go:
        if (!anyStat()) break;
        board.cursorX = board.stats[s].x();
        board.cursorY = board.stats[s].y();
        moveCursor(0, 0);
        return;
      case ListCommand::Help: showHelp(11); break;
    }
    s = clampSelection(s);
    drawPage(s);
  }
}
