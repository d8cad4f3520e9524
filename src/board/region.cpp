// Operations on the block and on the marked cells of the current board,
// and the passage searches of the board walk.
#include "board/region.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/random.h"
#include "board/board.h"

namespace {

// ---------------------------------------------------------------- cells

struct Cell {
  // Board coordinates, 1-based: x runs from 1 to BoardWidth and y from 1 to BoardHeight.
  int x, y;
};

// Any nonzero mark counts, so the -1 of a finished mark and the temporary Pending value of
// floodMark both read as marked.
bool marked(int x, int y) { return board.markAt(x, y) != 0; }

// The stat index of a cell when it names a stat in use, else -1.  A board
// file may hold indices above the stat count; such a cell has no stat.
int statOn(int x, int y) {
  int s = board.statIndexAt(x, y);
  return s >= 0 && s < board.statsInUse() ? s : -1;
}

std::vector<Cell> markedCells() {
  std::vector<Cell> cells;
  for (int y = 1; y <= BoardHeight; ++y)
    for (int x = 1; x <= BoardWidth; ++x)
      if (marked(x, y)) cells.push_back({x, y});
  return cells;
}

// Exchanges the tiles and stat indices of two cells.
void exchangeCells(Cell a, Cell b) {
  std::swap(board.kindAt(a.x, a.y), board.kindAt(b.x, b.y));
  std::swap(board.colourAt(a.x, a.y), board.colourAt(b.x, b.y));
  std::swap(board.statIndexAt(a.x, a.y), board.statIndexAt(b.x, b.y));
}

// Writes only the stat's own record. The stat index on the board is moved separately, by
// exchangeCells or createStat, and the two must agree afterwards.
void placeStat(int s, Cell c) {
  board.stats[s].setU8(StatRecord::X, c.x);
  board.stats[s].setU8(StatRecord::Y, c.y);
}

void negateStep(StatRecord &s, std::size_t field) { s.setI16(field, wrap16(-long{s.i16(field)})); }

// The test is > 0, not >= 0, so a passage tile carrying index 0, the player's stat, does not
// qualify, nor does one without a usable stat.
bool isPassageWithStat(int x, int y) { return board.kindAt(x, y) == KindPassage && statOn(x, y) > 0; }

}  // namespace

// Anchor and cursor may lie in either order: anchorX 10 and cursorX 4 give x1 = 4, x2 = 10. Both
// ends are clamped to the board, so callers can index cells without further checks and the block
// holds at least one cell.
BlockRect currentBlock() {
  auto span = [](int a, int b, int hi) {
    return std::pair{std::clamp(std::min(a, b), 1, hi), std::clamp(std::max(a, b), 1, hi)};
  };
  auto [x1, x2] = span(editor.anchorX, board.cursorX, BoardWidth);
  auto [y1, y2] = span(editor.anchorY, board.cursorY, BoardHeight);
  return {x1, x2, y1, y2};
}

// ---------------------------------------------------------------- marking

void markLikeTiles(bool ignoreColour) {
  const int cx = board.cursorX, cy = board.cursorY;
  if (!onBoard(cx, cy)) return;
  const int kind = board.kindAt(cx, cy), colour = board.colourAt(cx, cy);
  // Adds to the marks already set; nothing is unmarked here.
  for (int y = 1; y <= BoardHeight; ++y)
    for (int x = 1; x <= BoardWidth; ++x)
      if (board.kindAt(x, y) == kind && (ignoreColour || board.colourAt(x, y) == colour)) {
        board.markAt(x, y) = -1;
        showCell(x, y);
      }
}

// Spreads from the cursor through matching neighbours in the four directions. Cells marked
// beforehand stop the spread like a wall, and a marked cursor cell ends the call at once.
void floodMark(bool matchColour) {
  const int cx = board.cursorX, cy = board.cursorY;
  if (!onBoard(cx, cy) || marked(cx, cy)) return;
  const int kind = board.kindAt(cx, cy), colour = board.colourAt(cx, cy);
  auto matches = [&](int x, int y) {
    return board.kindAt(x, y) == kind && (!matchColour || board.colourAt(x, y) == colour);
  };
  // Pending means marked but not yet walked from; -1 means finished. The difference lets the board
  // itself serve as the work list.
  constexpr std::int16_t Pending = 1;
  // Marks cells from (x, y) in one direction until a cell does not match
  // or is marked already.
  auto walk = [&](int x, int y, int dx, int dy) {
    for (x += dx, y += dy; onBoard(x, y) && !marked(x, y) && matches(x, y); x += dx, y += dy) {
      board.markAt(x, y) = Pending;
      showCell(x, y);
    }
  };
  Cell seed{cx, cy};
  for (;;) {
    board.markAt(seed.x, seed.y) = -1;
    showCell(seed.x, seed.y);
    walk(seed.x, seed.y, -1, 0);
    walk(seed.x, seed.y, 1, 0);
    walk(seed.x, seed.y, 0, -1);
    walk(seed.x, seed.y, 0, 1);
    bool found = false;
    // Takes the first pending cell in row order as the next seed. The loop ends because each seed
    // turns to -1 and walk enters only unmarked cells, so no cell becomes pending twice.
    for (int p = 0; p < BoardWidth * BoardHeight && !found; ++p) {
      int x = p % BoardWidth + 1, y = p / BoardWidth + 1;
      if (board.markAt(x, y) == Pending) {
        seed = {x, y};
        found = true;
      }
    }
    if (!found) return;
  }
}

// Each mark in the block becomes (mark & keep) ^ flip. With keep 0, flip -1 marks all and flip 0
// clears all; keep -1 with flip -1 inverts, turning 0 into -1 and -1 into 0.
void setBlockMarks(int keep, int flip) {
  const BlockRect b = currentBlock();
  for (int x = b.x1; x <= b.x2; ++x)
    for (int y = b.y1; y <= b.y2; ++y) {
      board.markAt(x, y) = wrap16((board.markAt(x, y) & keep) ^ flip);
      showCell(x, y);
    }
}

// Searches in row order from the cell after the cursor. Returns -1 for a hit before the end of the
// board and 0 once the search has wrapped. With no marks at all it also returns 0 and leaves the
// cursor at 1, 1.
int nextMarkedCell() {
  int x = std::clamp<int>(board.cursorX, 0, BoardWidth);
  int y = board.cursorY < 1 ? 1 : board.cursorY;
  bool wrapped = false;
  for (;;) {
    if (x >= BoardWidth) {
      x = 1;
      ++y;
    } else {
      ++x;
    }
    if (y > BoardHeight) {
      if (wrapped) {
        board.cursorX = 1;
        board.cursorY = 1;
        return 0;
      }
      wrapped = true;
      // Column 0 makes the next pass step to column 1. The second pass covers the whole board, so
      // a lone marked cell under the cursor is found again, with result 0.
      x = 0;
      y = 1;
      continue;
    }
    if (marked(x, y)) {
      board.cursorX = static_cast<std::int16_t>(x);
      board.cursorY = static_cast<std::int16_t>(y);
      return wrapped ? 0 : -1;
    }
  }
}

// ---------------------------------------------------------------- changes

void paintMarked(int colour, int kind) {
  for (int y = 1; y <= BoardHeight; ++y)
    for (int x = 1; x <= BoardWidth; ++x) {
      // Index 0 is the player's cell, which keeps its tile. A colour or kind of -1 leaves that
      // half of the tile unchanged.
      if (!marked(x, y) || board.statIndexAt(x, y) == 0) continue;
      if (colour != -1) board.colourAt(x, y) = wrap16(colour);
      if (kind != -1) board.kindAt(x, y) = wrap16(kind);
    }
}

// The index is read afresh at each cell, since deleteStat may move the last stat into the freed
// slot and a list gathered beforehand would go stale. The player, index 0, is left alone.
void deleteMarkedStats() {
  for (int y = 1; y <= BoardHeight; ++y)
    for (int x = 1; x <= BoardWidth; ++x)
      if (marked(x, y) && board.statIndexAt(x, y) > 0) deleteStat(board.statIndexAt(x, y));
}

void plotMarked() {
  for (int y = 1; y <= BoardHeight; ++y)
    for (int x = 1; x <= BoardWidth; ++x)
      if (marked(x, y)) plotClip(x, y);
}

void floorMarked() {
  // 112 masks bits 4 to 6, the background part of a colour.
  const int background = tool.clipColour & 112;
  for (int y = 1; y <= BoardHeight; ++y)
    for (int x = 1; x <= BoardWidth; ++x) {
      if (!marked(x, y)) continue;
      std::int16_t &kind = board.kindAt(x, y), &colour = board.colourAt(x, y);
      if (kind == KindEmpty) {
        kind = tool.clipKind;
        colour = tool.clipColour;
      } else if ((colour & 112) == 0 && background != 0 && kind < KindTextFirst) {
        // The background bits are known to be zero here, so adding sets them without a carry:
        // colour 14 with background 16 becomes 30. Text kinds are left out, as their colour is not
        // changed.
        colour = wrap16(colour + background);
      }
      int s = statOn(x, y);
      // A stat standing on empty gets the clip's tile beneath it, the player's included.
      if (s >= 0 && board.stats[s].u8(StatRecord::UnderKind) == 0) {
        board.stats[s].setU8(StatRecord::UnderKind, tool.clipKind);
        board.stats[s].setU8(StatRecord::UnderColour, tool.clipColour);
      }
    }
}

void scatterPatterns() {
  reseedRandom();
  const int slots = std::clamp<int>(tool.patternCount, 1, static_cast<int>(tool.patternKind.size()));
  for (int y = 1; y <= BoardHeight; ++y)
    for (int x = 1; x <= BoardWidth; ++x) {
      if (!marked(x, y) || board.statIndexAt(x, y) == 0) continue;
      // With 4 slots, a random value of 0.6 gives slot 2. The min keeps the index in range should
      // the product reach the slot count.
      int r = std::min(static_cast<int>(randomUnit() * slots), slots - 1);
      board.colourAt(x, y) = tool.patternColour[r];
      board.kindAt(x, y) = tool.patternKind[r];
    }
}

void shuffleMarked() {
  reseedRandom();
  std::vector<Cell> cells = markedCells();
  // Each cell exchanges with one of the cells after it: a random cyclic
  // permutation, so no content stays where it was.
  for (std::size_t a = 0; a + 1 < cells.size(); ++a) {
    // The loop condition guarantees at least one later cell, so remaining - 1 cannot underflow.
    const std::size_t remaining = cells.size() - a - 1;
    std::size_t pick = std::min(static_cast<std::size_t>(randomUnit() * remaining), remaining - 1);
    Cell A = cells[a], B = cells[a + 1 + pick];
    exchangeCells(A, B);
    // exchangeCells moves only the board's indices; without these two steps the records would
    // still hold the old positions. The player moves like any other stat.
    if (int s = statOn(A.x, A.y); s >= 0) placeStat(s, A);
    if (int s = statOn(B.x, B.y); s >= 0) placeStat(s, B);
  }
}

// Copies each marked tile by dx, dy and moves its mark along; the source tile and its stat stay
// where they are unless another copy lands there.
void shiftMarked(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  // Walking away from the direction of travel copies every cell before its
  // own source position is overwritten.
  const int yFirst = dy < 0 ? 1 - dy : BoardHeight, yLast = dy < 0 ? BoardHeight : 1;
  const int xFirst = dx < 0 ? 1 - dx : BoardWidth, xLast = dx < 0 ? BoardWidth : 1;
  const int yStep = dy < 0 ? 1 : -1, xStep = dx < 0 ? 1 : -1;
  for (int y = yFirst; yStep > 0 ? y <= yLast : y >= yLast; y += yStep)
    for (int x = xFirst; xStep > 0 ? x <= xLast : x >= xLast; x += xStep) {
      const int tx = x + dx, ty = y + dy;
      if (!marked(x, y) || board.statIndexAt(x, y) == 0 || !onBoard(tx, ty) ||
          board.statIndexAt(tx, ty) == 0) {
        // A marked cell that holds the player, or whose target is the player or off the board, is
        // not copied and loses its mark.
        board.markAt(x, y) = 0;
        continue;
      }
      board.kindAt(tx, ty) = board.kindAt(x, y);
      board.colourAt(tx, ty) = board.colourAt(x, y);
      // The target's stat goes first; deleting it may move the last stat
      // into its slot, so the source's index is read afterwards.
      deleteStat(board.statIndexAt(tx, ty));
      const int source = statOn(x, y);
      if (source > 0) {
        int n = createStat(tx, ty);
        if (n > 0) {
          board.stats[n] = board.stats[source];
          placeStat(n, {tx, ty});
          // The copy does not own a second program: the negative length refers to the source
          // stat's program. A length of zero or below is taken over as it is.
          if (board.stats[n].programLength() > 0) board.stats[n].setProgramLength(-source);
        } else {
          // No room for the stat: as plotClip does, no statless copy of
          // a stat's tile is left behind.
          board.kindAt(tx, ty) = 0;
          board.colourAt(tx, ty) = 0;
        }
      }
      // With dx = 1 and cells 5 and 6 marked, 6 passes its mark to 7 first, then 5 passes its mark
      // to 6, leaving 6 and 7 marked.
      std::swap(board.markAt(x, y), board.markAt(tx, ty));
    }
}

void mirrorBlock(bool horizontal, bool vertical) {
  const BlockRect b = currentBlock();
  // Only the cells up to the middle start an exchange; going further would swap the pairs back.
  // For columns 3 to 7, mx is 5: 3 pairs with 7, 4 with 6, and 5 with itself.
  const int mx = (b.x1 + b.x2) / 2, my = (b.y1 + b.y2) / 2;
  // Puts a stat that stands on c after an exchange onto c.  The player's
  // stat follows its tile too, but keeps its steps.
  auto follow = [&](Cell c) {
    int s = statOn(c.x, c.y);
    if (s < 0) return;
    placeStat(s, c);
    if (s == 0) return;
    if (horizontal) negateStep(board.stats[s], StatRecord::StepX);
    if (vertical) negateStep(board.stats[s], StatRecord::StepY);
  };
  for (int i = b.x1; i <= b.x2; ++i)
    for (int j = b.y1; j <= b.y2; ++j) {
      Cell here{i, j}, partner;
      if (horizontal && i <= mx)
        partner = {b.x1 + b.x2 - i, j};
      else if (vertical && j <= my)
        partner = {i, b.y1 + b.y2 - j};
      else
        continue;
      exchangeCells(here, partner);
      follow(here);
      // A cell on the middle line is its own partner; following it twice would negate its step
      // twice and so undo the reversal.
      if (partner.x != here.x || partner.y != here.y) follow(partner);
    }
}

// ---------------------------------------------------------------- passages

void findPassage(int direction) {
  const int cx = board.cursorX, cy = board.cursorY;
  if (direction == 0 || !onBoard(cx, cy)) return;
  constexpr int Cells = BoardWidth * BoardHeight;
  // Cells - 1 is one step back modulo Cells, which avoids a negative remainder: from p = 0 it
  // leads to the last cell.
  const int step = direction > 0 ? 1 : Cells - 1;
  const int start = (cy - 1) * BoardWidth + (cx - 1);
  // The walk wraps round the board and ends on returning to the start, so the cursor stays put
  // when no other passage qualifies.
  for (int p = (start + step) % Cells; p != start; p = (p + step) % Cells) {
    int x = p % BoardWidth + 1, y = p / BoardWidth + 1;
    if (isPassageWithStat(x, y)) {
      board.cursorX = static_cast<std::int16_t>(x);
      board.cursorY = static_cast<std::int16_t>(y);
      return;
    }
  }
}

// Scans backwards from the bottom right corner, so the last match in row order wins wherever the
// cursor is. Unlike findPassage, it accepts a passage without a stat.
void findColourPassage() {
  for (int y = BoardHeight; y >= 1; --y)
    for (int x = BoardWidth; x >= 1; --x)
      if (board.kindAt(x, y) == KindPassage && board.colourAt(x, y) == tool.currentColour) {
        board.cursorX = static_cast<std::int16_t>(x);
        board.cursorY = static_cast<std::int16_t>(y);
        return;
      }
}

void placePassage() {
  const int x = board.cursorX, y = board.cursorY;
  if (editor.aux < 0 || !onBoard(x, y)) return;
  int s = board.statIndexAt(x, y);
  if (s == -1) s = createStat(x, y);
  // Rejects the player's cell, a failed createStat and an index above the stat count, before any
  // tile is changed.
  if (s < 1 || statOn(x, y) != s) return;
  board.kindAt(x, y) = KindPassage;
  board.colourAt(x, y) = tool.currentColour;
  // A stat already on the cell is reused: only the fields below are set, and its others keep their
  // values.
  StatRecord &st = board.stats[s];
  st.setU8(StatRecord::P1, 0);
  st.setU8(StatRecord::P2, 0);
  st.setU8(StatRecord::P3, editor.aux);
  st.setCycle(0);
}
