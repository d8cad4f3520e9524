// The title row and rule the full-screen dialogs share.
#include "ui/dialog.h"

#include <string>

#include "board/board.h"
#include "screen/console.h"
#include "session/session.h"

void drawTitleRow(bool withBoard) {
  moveTo(1, 1);
  setColor(7, 0);
  printText("TOLVEK        World: " + session.worldFileName);
  if (!withBoard) return;
  while (screen.row == 1 && screen.col < 40) printText(" ");
  moveTo(1, 40);
  printText("Board: ");
  printNumber(board.number);
}

void drawRule(int row) {
  moveTo(row, 1);
  setColor(14, 0);
  printText(std::string(80, static_cast<char>(196)));
  setColor(7, 0);
}
