// Globals of the board module, their start-up values, the display hooks,
// and the cursor, mark and pattern operations on the globals.
#include "board/board.h"

#include <algorithm>
#include <utility>

// The board module's shared state lives in these globals, which the functions below reset or
// change in place. Display goes through the hooks in boardDisplay; an unset hook is skipped, so
// the operations also run without a screen.
BoardState board;
ToolState tool;
EditorState editor;
BoardDisplay boardDisplay;

void showCell(int x, int y) {
  if (boardDisplay.cell) boardDisplay.cell(x, y);
}
void showCursorPanel() {
  if (boardDisplay.cursorPanel) boardDisplay.cursorPanel();
}
void showClipPanel() {
  if (boardDisplay.clipPanel) boardDisplay.clipPanel();
}
void showWriteFailure(const std::string &error, const std::string &consequence) {
  if (boardDisplay.writeFailure) boardDisplay.writeFailure(error, consequence);
}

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
  // Zero is a real stat index, so an empty cell needs -1.
  for (auto &row : board.statAt)
    for (auto &s : row) s = -1;
  tool = ToolState{};
  tool.clipStat.setCycle(-1);
  editor = EditorState{};
}

std::int16_t takeCount() { return std::exchange(editor.count, std::int16_t{0}); }

void moveCursor(int dx, int dy) {
  if (const int n = takeCount(); n != 0) {
    dx *= n;
    dy *= n;
  }
  board.cursorX = static_cast<std::int16_t>(std::clamp(board.cursorX + dx, 1, BoardWidth));
  board.cursorY = static_cast<std::int16_t>(std::clamp(board.cursorY + dy, 1, BoardHeight));
  showCursorPanel();
}

void invertMarks() {
  for (auto &row : board.mark)
    for (auto &m : row) m = static_cast<std::int16_t>(~m);
}

void rotatePatterns() {
  // With clip A and patterns B, C, D, this swap gives clip B and A, C, D; the loop then carries A
  // to the end: C, D, A.
  std::swap(tool.clipColour, tool.patternColour[0]);
  std::swap(tool.clipKind, tool.patternKind[0]);
  int count = std::clamp<int>(tool.patternCount, 1, PatternSlots);
  for (int i = 1; i < count; ++i) {
    std::swap(tool.patternColour[i - 1], tool.patternColour[i]);
    std::swap(tool.patternKind[i - 1], tool.patternKind[i]);
  }
}
