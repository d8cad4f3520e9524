// Find in the world: the text asked for on a screen of its own, and the
// hits listed 22 to a page, from which Enter picks one.
#include <algorithm>
#include <string>

#include "board/find.h"
#include "console/console.h"
#include "ui/dialog.h"
#include "ui/ui.h"
#include "world/records.h"

namespace {
constexpr int HelpTopic = 16;
constexpr std::size_t TextCapacity = 69;  // as the program editor's search
constexpr int FirstRow = 3;
constexpr int PageRows = 22;              // rows 3 to 24
constexpr int NameColumn = 5, NameWidth = 20;
constexpr int WhereColumn = 26;           // stat and line, or what the hit is
constexpr int TextColumn = 37;

// Plain rows and the selected one; the matched text stands out in each.
constexpr int PlainFg = 7, PlainBg = 0, MatchFg = 14;
constexpr int SelectedFg = 15, SelectedBg = 1;
constexpr int NumberFg = 11, WhereFg = 10, HeadingFg = 14;

enum class FindCommand { Leave, Go, PageDown, PageUp, First, Last, Next, Previous, Help };

const KeyRow<FindCommand> FindKeys[] = {
    {Esc, FindCommand::Leave, "Leave with nothing changed"},
    {Enter, FindCommand::Go, "Go to the hit"},
    {key(' '), FindCommand::PageDown, "Next page"},
    {PgDn, FindCommand::PageDown, "Next page", "Spc"},
    {key('b'), FindCommand::PageUp, "Previous page"},
    {PgUp, FindCommand::PageUp, "Previous page", "b"},
    {key('-'), FindCommand::First, "First hit"},
    {Home, FindCommand::First, "First hit", "-"},
    {key('$'), FindCommand::Last, "Last hit"},
    {End, FindCommand::Last, "Last hit", "$"},
    {key('j'), FindCommand::Next, "Next hit"},
    {Down, FindCommand::Next, "Next hit", "j"},
    {key('k'), FindCommand::Previous, "Previous hit"},
    {Up, FindCommand::Previous, "Previous hit", "k"},
    {F(10), FindCommand::Help, "This page"},
};

// Cells from column col on, cut at lastCol, in one attribute.
void putText(int row, int col, int lastCol, const std::string &text, int attr) {
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= lastCol; ++i)
    putCell(row, col + static_cast<int>(i), static_cast<unsigned char>(text[i]), attr);
}

void blankRow(int row, int attr) {
  for (int c = 1; c <= ScreenCols; ++c) putCell(row, c, ' ', attr);
}

struct FindList {
  const WorldFind &found;
  const std::string &text;
  int selection = 0;

  int count() const { return static_cast<int>(found.hits.size()); }
  int top() const { return (selection / PageRows) * PageRows; }

  void drawHeading() {
    setColor(PlainFg, PlainBg);
    clearScreen();
    drawTitleRow(false);
    printText("   Find: ");
    putText(1, screen.col, ScreenCols, text, (PlainBg << 4) | MatchFg);
    moveTo(2, 1);
    setColor(HeadingFg, PlainBg);
    printText("Brd Board               Stat  Line Text");
  }

  // A hit's row: board number and name, stat and line (or what else
  // holds the text), then the text, shifted left when the match would
  // stand past the row's end.
  void drawHit(int row, int i) {
    const WorldHit &h = found.hits[static_cast<std::size_t>(i)];
    const bool selected = i == selection;
    const int bg = selected ? SelectedBg : PlainBg;
    const int plain = (bg << 4) | (selected ? SelectedFg : PlainFg);
    blankRow(row, plain);
    putText(row, 1, 3, formatUsing("###", {h.board}), (bg << 4) | NumberFg);
    const std::string &name = static_cast<std::size_t>(h.board) < found.boardNames.size()
                                  ? found.boardNames[static_cast<std::size_t>(h.board)]
                                  : std::string();
    putText(row, NameColumn, NameColumn + NameWidth - 1, name, plain);
    std::string where = h.where == WorldHit::Program ? formatUsing("#### #####", {h.stat, h.line})
                        : h.where == WorldHit::BoardName ? "board name"
                                                         : "message";
    putText(row, WhereColumn, TextColumn - 2, where, (bg << 4) | WhereFg);
    const std::size_t room = static_cast<std::size_t>(ScreenCols - TextColumn + 1);
    const std::size_t end = h.at + text.size();
    const std::size_t shift = end > room ? end - room : 0;
    const std::string shown = h.text.substr(std::min(shift, h.text.size()));
    putText(row, TextColumn, ScreenCols, shown, plain);
    if (h.at >= shift)
      putText(row, TextColumn + static_cast<int>(h.at - shift), ScreenCols, shown.substr(h.at - shift, text.size()),
              (bg << 4) | MatchFg);
  }

  void drawPage() {
    selection = std::clamp(selection, 0, count() - 1);
    const int t = top();
    for (int r = 0; r < PageRows; ++r) {
      const int i = t + r;
      if (i < count()) drawHit(FirstRow + r, i);
      else blankRow(FirstRow + r, PlainBg);
    }
    moveTo(ScreenRows, 1);
    setColor(PlainFg, PlainBg);
    printText(formatUsing("Hit ##### of #####", {selection + 1, count()}));
    setColor(WhereFg, PlainBg);
    printText("   Enter: go there   Esc: leave   F10: keys");
    moveTo(FirstRow + selection - t, 1);
  }
};
}  // namespace

KeyTableHelp findListKeyTable() { return {"find list", {HelpTopic}, keyHelpOf(FindKeys), "", ""}; }

std::string askFindText() {
  setColor(PlainFg, PlainBg);
  clearScreen();
  drawTitleRow(false);
  drawRule();
  moveTo(4, 2);
  printText("Find a text in every program, board name and board message.");
  moveTo(5, 2);
  printText("Capitals and small letters are alike.  Enter with no text leaves.");
  moveTo(ScreenRows - 1, 1);
  setColor(10, 0);
  printText("Find:");
  moveTo(ScreenRows, 1);
  std::uint8_t field[TextCapacity + 1] = {};
  editLine(field, TextCapacity);
  return countedToText(field, TextCapacity);
}

void showNoMatch(const std::string &text) {
  moveTo(ScreenRows - 1, 1);
  setColor(PlainFg, PlainBg);
  printText(std::string(ScreenCols - 1, ' '));
  moveTo(ScreenRows - 1, 1);
  setColor(12, 0);
  printText("No match");
  setColor(PlainFg, PlainBg);
  printText(" for \"" + text.substr(0, 60) + "\"");
  waitKey();
}

int pickWorldHit(const WorldFind &found, const std::string &text) {
  if (found.hits.empty()) return -1;
  FindList list{found, text};
  list.drawHeading();
  list.drawPage();
  for (;;) {
    const KeyRow<FindCommand> *row = findKey(FindKeys, waitKey());
    if (!row) continue;
    int &s = list.selection;
    switch (row->command) {
      case FindCommand::Leave: return -1;
      case FindCommand::Go: return s;
      case FindCommand::PageDown: s += PageRows; break;
      case FindCommand::PageUp: s -= PageRows; break;
      case FindCommand::First: s = 0; break;
      case FindCommand::Last: s = list.count() - 1; break;
      case FindCommand::Next: s += 1; break;
      case FindCommand::Previous: s -= 1; break;
      case FindCommand::Help:
        showHelp(HelpTopic);
        list.drawHeading();
        break;
    }
    list.drawPage();
  }
}
