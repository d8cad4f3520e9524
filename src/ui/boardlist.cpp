// The board list: every board of the world, 24 to a page, with a selection
// moved by keys, typed numbers or a search through the board names.
#include <algorithm>

#include "board/board.h"
#include "data/elements.h"
#include "console/console.h"
#include "session/session.h"
#include "ui/dialog.h"
#include "ui/ui.h"
#include "world/world.h"

namespace {
// Leaves row 25 for the selection field and the search prompt.
constexpr int PageRows = 24;
constexpr int RowEnd = 77;  // text and its trailing blanks stop here
constexpr std::size_t SelectionWidth = 7;  // "<", the largest board number, ">"

enum class ListCommand {
  Done, PageDown, PageUp, Current, First, Last, Next, Previous,
  Digit, DropDigit, SearchForward, SearchBackward, SearchAgain, SearchReverse, Help
};

// Letters are matched as typed, without folding case, because 'n' and 'N' are different commands.
const KeyRow<ListCommand> ListKeys[] = {
    {Esc, ListCommand::Done, "Choose the board"},
    {Enter, ListCommand::Done, "Choose the board", "Esc"},
    {key(' '), ListCommand::PageDown, "Next page"},
    {PgDn, ListCommand::PageDown, "Next page", "Spc"},
    {key('b'), ListCommand::PageUp, "Previous page"},
    {PgUp, ListCommand::PageUp, "Previous page", "b"},
    {key('c'), ListCommand::Current, "The current board"},
    {key('-'), ListCommand::First, "First board"},
    {key('^'), ListCommand::First, "First board", "-"},
    {key('{'), ListCommand::First, "First board", "-"},
    {Home, ListCommand::First, "First board", "-"},
    {key('$'), ListCommand::Last, "Last board"},
    {key('}'), ListCommand::Last, "Last board", "$"},
    {End, ListCommand::Last, "Last board", "$"},
    {key('j'), ListCommand::Next, "Next board"},
    {key(']'), ListCommand::Next, "Next board", "j"},
    {Down, ListCommand::Next, "Next board", "j"},
    {key('k'), ListCommand::Previous, "Previous board"},
    {key('['), ListCommand::Previous, "Previous board", "k"},
    {Up, ListCommand::Previous, "Previous board", "k"},
    {Backspace, ListCommand::DropDigit, "Drop the last digit"},
    {key('/'), ListCommand::SearchForward, "Search the names forward"},
    {key('?'), ListCommand::SearchBackward, "Search the names backward"},
    {key('n'), ListCommand::SearchAgain, "Search again"},
    {key('N'), ListCommand::SearchReverse, "Search again the other way"},
    {F(10), ListCommand::Help, "This page"},
};

// The digits type a board number.
bool lookUp(const Key &k, ListCommand &command) {
  // Digits have no rows in the table. The command says just that a digit came, and pickBoard takes
  // its value from the key's code.
  if (k.length == 1 && k.code >= '0' && k.code <= '9') {
    command = ListCommand::Digit;
    return true;
  }
  const KeyRow<ListCommand> *b = findKey(ListKeys, k);
  // An unknown key leaves command unset, so the caller may read it after a true result only.
  if (b) command = b->command;
  return b != nullptr;
}

// The state of one pickBoard call. The commands may push selection out of range, and drawPage
// brings it back before the next key is read.
struct BoardList {
  BinaryFile directory;
  int selection = 0;
  int mode = 0;               // 1: choosing a link, board 0 stands for none
  std::string searchText;
  int searchDirection = 0;    // 1 forward, -1 backward, 0 before any search

  int lastBoard() const { return worldHeader.i16(WorldHeader::LastBoard); }
  // The number just before the page's first board, so that row r shows board top() + r. Selection
  // 30 gives 30 / 24 * 24 - 1 = 23: row 1 shows board 24 and the selection stands on row 7. On the
  // first page it is -1.
  int top() const { return (selection / PageRows) * PageRows - 1; }

  std::string nameOf(int n) { return boardNameFromDirectory(directory, n); }

  void clampSelection() {
    if (selection < 0) selection = 0;
    if (selection > lastBoard()) selection = lastBoard();
  }

  void printRowText(const std::string &text, int fg, int bg) {
    setColor(fg, bg);
    // The board number takes columns 2 to 4, so 73 characters fill columns 5 to 77. Longer text is
    // cut, and the blanks cover what the previous page left there.
    std::string t = text.substr(0, RowEnd - 4);
    t.resize(RowEnd - 4, ' ');
    printText(t);
  }

  void drawPage() {
    // Must come before top() is taken, or a selection past the end would choose a page without it.
    clampSelection();
    int last = lastBoard();
    int t = top();
    for (int r = 1; r <= PageRows; ++r) {
      int i = t + r;
      bool past = i > last;
      moveTo(r, 2);
      if (past) setColor(0, 1);
      else if (i == board.number) setColor(15, 1);
      else setColor(11, 1);
      printUsing("###", {i});
      // The order matters: board 0 as a link target shows as "<Null>" instead of by its name, and
      // nameOf is reached just for boards up to the last one.
      if (mode == 1 && i == 0) printRowText("   <Null>", 3, 0);
      else if (past) printRowText("   <Undefined>", 8, 0);
      else printRowText("   " + nameOf(i), 7, 0);
      setColor(13, 1);
      printText(twoHex(i));
    }
    moveTo(25, 1);
    setColor(14, 0);
    // A macro may have set the last board past 999: the field then grows,
    // and blanks after a shorter number cover what a longer one left.
    std::string field = formatUsing("<###>", {selection});
    field.resize(std::max<std::size_t>(field.size(), SelectionWidth), ' ');
    printText(field);
    // Leaves the cursor on the selected board's row, which marks the selection.
    moveTo(selection - t, 6);
  }

  // Finds the text anywhere in the name, with case significant. An n below 0 is refused before the
  // directory is read.
  bool matches(int n) { return n >= 0 && nameOf(n).find(searchText) != std::string::npos; }

  // Every board but the selected one is tried first, in the search
  // direction with wrap-around; the selected board comes last.
  void search() {
    // An empty text is found in every name and would merely move the selection by one board.
    if (searchText.empty()) return;
    int last = lastBoard();
    int s = selection;
    // With last board 9 and selection 7, forward tries 8, 9, then 0 to 7; backward tries 6 to 0,
    // then 9, 8, 7. Without a match the selection stays.
    if (searchDirection > 0) {
      for (int n = s + 1; n <= last; ++n)
        if (matches(n)) { selection = n; return; }
      for (int n = 0; n <= s; ++n)
        if (matches(n)) { selection = n; return; }
    } else {
      for (int n = s - 1; n >= 0; --n)
        if (matches(n)) { selection = n; return; }
      for (int n = last; n >= s; --n)
        if (matches(n)) { selection = n; return; }
    }
  }

  void askSearchText(const char *prompt, int direction) {
    moveTo(25, 1);
    setColor(10, 0);
    printText(prompt);
    // Kept for the later "n" and "N", which repeat the search without asking.
    searchDirection = direction;
    // One byte more than the capacity for the length in front of the text; all zeros make an empty
    // line to edit. Leaving it empty also clears the earlier search text.
    std::uint8_t field[BoardHeader::NameCapacity + 1] = {};
    editLine(field, BoardHeader::NameCapacity);
    searchText = countedToText(field, BoardHeader::NameCapacity);
    search();
  }
};
}  // namespace

KeyTableHelp boardListKeyTable() { return {"board list", {10}, keyHelpOf(ListKeys), "0-9", ""}; }

// Returns the selected board for Esc as well as Enter, so a caller cannot tell a cancelled choice;
// it gets start back if the selection was not moved. A start out of range is clamped by the first
// drawPage.
int pickBoard(int start, int mode) {
  BoardList list;
  openSessionFile(list.directory, sessionFileName(0, BoardDirectoryNumber));
  list.selection = start;
  list.mode = mode;
  setColor(7, 0);
  clearScreen();
  list.drawPage();
  for (;;) {
    Key k = waitKey();
    ListCommand command;
    if (!lookUp(k, command)) continue;
    // A reference into the list, so each step below changes the selection that drawPage clamps.
    // Page up from board 10 gives -14 and ends at 0.
    int &s = list.selection;
    switch (command) {
      case ListCommand::Done:
        list.directory.close();
        return s;
      case ListCommand::PageDown: s += PageRows; break;
      case ListCommand::PageUp: s -= PageRows; break;
      case ListCommand::Current: s = board.number; break;
      case ListCommand::First: s = 0; break;
      case ListCommand::Last: s = list.lastBoard(); break;
      case ListCommand::Next: s += 1; break;
      case ListCommand::Previous: s -= 1; break;
      // Appends to the present selection, not to a fresh number: 12 and then "5" gives 125, or the
      // last board if that is lower. Typing a new number may need Backspace first, which turns 12
      // into 1 and 1 into 0.
      case ListCommand::Digit: s = wrap16(s * 10L + (k.code - '0')); break;
      case ListCommand::DropDigit: s /= 10; break;
      case ListCommand::SearchForward: list.askSearchText("/", 1); break;
      case ListCommand::SearchBackward: list.askSearchText("?", -1); break;
      case ListCommand::SearchAgain: list.search(); break;
      case ListCommand::SearchReverse:
        // The turned direction is kept, so a following "n" goes on the same way and another "N"
        // turns back.
        list.searchDirection = -list.searchDirection;
        list.search();
        break;
      case ListCommand::Help: showHelp(10); break;
    }
    list.drawPage();
  }
}
