// Globals of the board module and their start-up values.
#include "board/board.h"

BoardState board;
ToolState tool;
EditorState editor;

void resetState() {
  board = BoardState{};
  for (auto &row : board.statAt)
    for (auto &s : row) s = -1;
  tool = ToolState{};
  tool.clipStat.setCycle(-1);
  editor = EditorState{};
}
