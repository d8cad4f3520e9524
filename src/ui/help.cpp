// The help viewer: one topic of the help file shown as two columns of keys
// and descriptions.
#include <fstream>

#include "base/files.h"
#include "console/console.h"
#include "ui/dialog.h"
#include "ui/ui.h"

namespace {
constexpr int LeftColumn = 2;
constexpr int RightColumn = 40;
constexpr int DescriptionOffset = 5;

std::string trimTrailingBlanks(std::string line) {
  // The file may come with DOS line ends; the carriage return is no text.
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n'))
    line.pop_back();
  return line;
}

// Text printed from column col stops at lastCol rather than wrapping onto
// the next row.
void printClipped(const std::string &text, int col, int lastCol) {
  if (col > lastCol) return;
  std::size_t room = static_cast<std::size_t>(lastCol - col + 1);
  printText(text.size() > room ? text.substr(0, room) : text);
}

enum class HelpCommand { Close };

const KeyRow<HelpCommand> HelpKeys[] = {
    {Esc, HelpCommand::Close, "Close the page"},
    {Enter, HelpCommand::Close, "Close the page"},
    {key(' '), HelpCommand::Close, "Close the page"},
    {F(7), HelpCommand::Close, "Close the page"},
    {F(8), HelpCommand::Close, "Close the page"},
    {F(9), HelpCommand::Close, "Close the page"},
    {F(10), HelpCommand::Close, "Close the page"},
};
}  // namespace

void showHelpFrom(const std::string &path, int topic) {
  setColor(7, 0);
  clearScreen();
  int row = 1, col = LeftColumn;

  // A help file that is no regular file shows as a missing one: an empty
  // page.
  std::ifstream in;
  if (isRegularFile(path)) in.open(resolvePath(path), std::ios::binary);
  const std::string marker = "~" + std::to_string(topic);
  std::string line;
  bool found = false;
  while (!found && std::getline(in, line)) found = trimTrailingBlanks(line) == marker;
  while (found && std::getline(in, line)) {
    line = trimTrailingBlanks(line);
    if (!line.empty() && line[0] == '~') break;
    if (line.size() < 2 || line[0] != ' ') continue;
    std::size_t split = line.find(' ', 1);
    if (split == std::string::npos) continue;
    // Each half ends where the next begins; the right half at the screen edge.
    int lastCol = col == LeftColumn ? RightColumn - 1 : ScreenCols;
    moveTo(row, col);
    setColor(10, 0);
    printClipped(line.substr(1, split - 1), col, lastCol);
    moveTo(row, col + DescriptionOffset);
    setColor(7, 0);
    printClipped(line.substr(split + 1), col + DescriptionOffset, lastCol);
    if (++row == ScreenRows + 1) {
      row = 1;
      col = RightColumn;
    }
  }
  in.close();
  moveTo(1, 1);

  while (!findKey(HelpKeys, waitKey())) {
  }
  setColor(7, 0);
  clearScreen();
}

KeyTableHelp helpKeyTable() {
  return {"help viewer", {}, keyHelpOf(HelpKeys), "", "it shows the pages; none of them is about the viewer itself"};
}

void showHelp(int topic) { showHelpFrom(dataFilePath("TOLVEK.HLP"), topic); }
