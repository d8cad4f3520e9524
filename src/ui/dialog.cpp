// The title row and rule the full-screen dialogs share, and the list of
// every dialog's key tables.
#include "ui/dialog.h"

#include <string>
#include <vector>

#include "board/board.h"
#include "console/console.h"
#include "session/session.h"
#include "ui/ui.h"

namespace {
constexpr int BoardColumn = 40;
}  // namespace

void drawTitleRow(bool withBoard) {
  moveTo(1, 1);
  setColor(7, 0);
  printText("TOLVEK        World: " + session.worldFileName);
  if (!withBoard) return;
  // A name of 19 or 20 characters reaches column 40 or beyond; "Board:"
  // then follows it after a blank rather than covering its end.
  if (screen.col <= BoardColumn) {
    while (screen.col < BoardColumn) printText(" ");
  } else {
    printText(" ");
  }
  printText("Board: ");
  printNumber(board.number);
}

void drawRule(int row) {
  moveTo(row, 1);
  setColor(14, 0);
  printText(std::string(80, static_cast<char>(196)));
  setColor(7, 0);
}

std::vector<KeyTableHelp> dialogKeyTables() {
  std::vector<KeyTableHelp> tables = fieldKeyTables();
  for (const KeyTableHelp &t : {boardInfoKeyTable(), worldInfoKeyTable(), statEditorKeyTable(), inspectorKeyTable(),
                                statListKeyTable(), boardListKeyTable(), findListKeyTable(), programEditorKeyTable(),
                                pickerKeyTable(), helpKeyTable()})
    tables.push_back(t);
  return tables;
}
