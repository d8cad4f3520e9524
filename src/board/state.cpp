// Globals of the board module and their start-up values.
#include "board/board.h"

BoardState board;
ToolState tool;
EditorState editor;

void clearTiles() {
  for (int y = 0; y < BoardHeight; ++y)
    for (int x = 0; x < BoardWidth; ++x) {
      board.kind[y][x] = 0;
      board.colour[y][x] = 0;
      board.statAt[y][x] = -1;
    }
}

void resetState() {
  board = BoardState{};
  for (auto &row : board.statAt)
    for (auto &s : row) s = -1;
  tool = ToolState{};
  tool.clipStat.setCycle(-1);
  editor = EditorState{};
}
