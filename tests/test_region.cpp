// Region, mark and passage operations on the current board.
#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "board/board.h"
#include "board/region.h"
#include "view/view.h"
#include "support.h"

namespace {

// Drives the region, mark and passage operations against the global board, editor, tool and screen
// state, then reads that same state back. A test places tiles, stats and marks, sets the cursor
// and, for block operations, the anchor, calls one operation and compares cells, stats, marks and
// screen attributes. Table-driven tests rebuild the state before each row, so rows do not
// influence each other; the block-mark steps instead build on one another deliberately. Board
// coordinates start at 1 and screen arrays at 0, so cell (50, 2) is screen.attr[1][49]. The player
// stands on (40, 20) as stat 0, and test cells avoid that spot unless the player is the subject.
constexpr int PlayerX = 40, PlayerY = 20;
// Wall kinds that the tests place with tile() alone, since these cells need no stat.
constexpr int Solid = 21, Normal = 22, Breakable = 23;

// Fixture that gives a test an otherwise empty board with the player on it, plus helpers to place
// content and to read marks back as text.
class Region : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fresh();
  }
  // Can be called repeatedly within one test: the session directory of the previous call is
  // removed before a new session is made. Without this reset, marks, stats and cursor positions
  // from one table row would leak into the next.
  void fresh() {
    std::filesystem::remove_all(sessionDirectory());
    makeSession(99);
    resetState();
    // A blank screen has attribute 0, which lets a test tell a cell that was never drawn from one
    // drawn with 7 or 49.
    screen = ScreenState{};
    board.kindAt(PlayerX, PlayerY) = KindPlayer;
    board.colourAt(PlayerX, PlayerY) = PlayerColour;
    board.statIndexAt(PlayerX, PlayerY) = 0;
    // The player's stat is written straight into slot 0 rather than created, so statCount() is 0
    // on a fresh board and the first object() gets stat 1.
    board.stats[0] = statAt(PlayerX, PlayerY);
  }

  // Writes kind and colour but not the stat index, so a stat already on the cell stays attached.
  // Tests rely on this to turn an object into a passage that has a stat.
  static void tile(int x, int y, int kind, int colour) {
    board.kindAt(x, y) = static_cast<std::int16_t>(kind);
    board.colourAt(x, y) = static_cast<std::int16_t>(colour);
  }
  // Creates the stat first and writes the tile afterwards. Returns the new stat's index, which
  // must be above 0 because 0 belongs to the player.
  static int object(int x, int y, int colour = 15) {
    int n = createStat(x, y);
    EXPECT_GT(n, 0);
    tile(x, y, KindObject, colour);
    return n;
  }
  // A settled mark is stored as -1, with all bits set; 0 means unmarked.
  static void markCells(std::initializer_list<std::pair<int, int>> cells) {
    for (auto [x, y] : cells) board.markAt(x, y) = -1;
  }
  // The marks of a rectangle as rows of "M" (marked) and "." (not).
  static std::vector<std::string> marksOf(int x0, int y0, int w, int h) {
    std::vector<std::string> rows;
    for (int y = y0; y < y0 + h; ++y) {
      std::string r;
      // Any nonzero value shows as M, so a pending mark of 1 would look the same as a finished -1.
      // FloodMark therefore checks for leftover 1s separately.
      for (int x = x0; x < x0 + w; ++x) r += board.markAt(x, y) ? 'M' : '.';
      rows.push_back(r);
    }
    return rows;
  }
  // Every stat on a cell names that cell.
  static void expectStatsOnTheirCells() {
    // Walks from cells to stats, so it catches a stat whose tile was moved without its
    // coordinates, or the reverse. Cells with a negative index have no stat and are passed over.
    for (int y = 1; y <= BoardHeight; ++y)
      for (int x = 1; x <= BoardWidth; ++x)
        if (int s = board.statIndexAt(x, y); s >= 0) {
          EXPECT_EQ(board.stats[s].x(), x) << "stat " << s;
          EXPECT_EQ(board.stats[s].y(), y) << "stat " << s;
        }
  }
};

// ------------------------------------------------------------ marking

TEST_F(Region, MarkLikeTiles) {
  // Four tiles separate the two rules: (50, 2) matches in kind and colour, (6, 5) only in kind,
  // (7, 5) only in colour. Honouring colour gives 2 marks, ignoring it gives 3, and a different
  // kind is never marked.
  for (bool ignoreColour : {false, true}) {
    SCOPED_TRACE(ignoreColour);
    fresh();
    tile(5, 5, Normal, 9);
    tile(50, 2, Normal, 9);
    tile(6, 5, Normal, 10);
    tile(7, 5, Solid, 9);
    board.cursorX = 5;
    board.cursorY = 5;
    markLikeTiles(ignoreColour);
    EXPECT_NE(board.markAt(5, 5), 0);
    EXPECT_EQ(board.markAt(50, 2), -1);
    EXPECT_EQ(board.markAt(6, 5) != 0, ignoreColour);
    EXPECT_EQ(board.markAt(7, 5), 0);
    EXPECT_EQ(markedCount(), ignoreColour ? 3 : 2);
    EXPECT_EQ(screen.attr[1][49], 49) << "marked cells are redrawn";
  }
}

TEST_F(Region, FloodMark) {
  // A = solid colour 14, b = solid colour 12, '.' empty; cursor on (10, 10).
  const std::vector<std::string> map = {
      "AAA.A.",
      "..A.A.",
      "AbAAA.",
      "......",
  };
  struct Case {
    const char *name;
    bool matchColour;
    bool wall;  // (13, 12) marked beforehand
    std::vector<std::string> marks;
  };
  // From (10, 10) the fill runs right, down column 12 and along row 12. Matching colour, the b at
  // (11, 12) stops it, so the A at (10, 12) stays unmarked. With (13, 12) already marked, the way
  // to column 14 is cut; that cell still shows as M because of its earlier mark.
  const std::vector<Case> cases = {
      {"any colour", false, false, {"MMM.M.", "..M.M.", "MMMMM.", "......"}},
      {"same colour", true, false, {"MMM.M.", "..M.M.", "..MMM.", "......"}},
      {"marked cell is a wall", false, true, {"MMM...", "..M...", "MMMM..", "......"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 6; ++col) {
        char ch = map[r][col];
        if (ch != '.') tile(10 + col, 10 + r, Solid, ch == 'A' ? 14 : 12);
      }
    if (c.wall) board.markAt(13, 12) = -1;
    board.cursorX = 10;
    board.cursorY = 10;
    floodMark(c.matchColour);
    EXPECT_EQ(marksOf(10, 10, 6, 4), c.marks);
    // Comparing the whole board's count with the M's in the picture, 11, 9 and 8 for the three
    // cases, catches marks set outside the 6 by 4 window.
    long expected = 0;
    for (auto &r : c.marks) expected += std::count(r.begin(), r.end(), 'M');
    EXPECT_EQ(markedCount(), expected) << "nothing outside the area";
    // The fill uses 1 for cells still to be handled and must turn them all into -1 before it
    // returns. The scan covers the entire mark array, not just the window.
    for (auto &row : board.mark)
      for (auto m : row) EXPECT_NE(m, 1) << "no pending mark is left";
  }
}

TEST_F(Region, FloodMarkOnAMarkedOrIsolatedCell) {
  tile(10, 10, Solid, 14);
  // Same colour but another kind: even with matchColour false the fill must not cross into it.
  tile(11, 10, Normal, 14);
  board.cursorX = 10;
  board.cursorY = 10;
  board.markAt(10, 10) = -1;
  board.markAt(20, 20) = -1;
  floodMark(false);
  EXPECT_EQ(markedCount(), 2) << "a marked cursor cell does nothing";

  // With the cursor cell unmarked again the fill may start. The count returns to 2: this cell plus
  // the unrelated mark at (20, 20).
  board.markAt(10, 10) = 0;
  floodMark(false);
  EXPECT_EQ(board.markAt(10, 10), -1);
  EXPECT_EQ(markedCount(), 2) << "an isolated cell marks only itself";
}

TEST_F(Region, SetBlockMarksUses) {
  // Anchor and cursor are the lower left and upper right corners, so setBlockMarks has to sort the
  // coordinates itself instead of assuming that the anchor comes first.
  editor.anchorX = 3;
  editor.anchorY = 4;
  board.cursorX = 5;
  board.cursorY = 2;
  board.markAt(4, 3) = -1;  // inside the block
  board.markAt(6, 3) = -1;  // outside
  struct Step { int keep, flip; std::vector<std::string> marks; };
  // The block is x 3..5, y 2..4; shown with a column either side.
  const Step steps[] = {
      {-1, 0, {".....", "..M.M", "....."}},
      {-1, -1, {".MMM.", ".M.MM", ".MMM."}},
      {0, -1, {".MMM.", ".MMMM", ".MMM."}},
      {-1, -1, {".....", "....M", "....."}},
      {0, -1, {".MMM.", ".MMMM", ".MMM."}},
      {0, 0, {".....", "....M", "....."}},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(std::to_string(s.keep) + "," + std::to_string(s.flip));
    // Only the screen is cleared between steps, not the marks, so a nonzero attribute proves that
    // this very call drew the cell.
    screen = ScreenState{};
    setBlockMarks(s.keep, s.flip);
    EXPECT_EQ(marksOf(2, 2, 5, 3), s.marks);
    EXPECT_EQ(screen.attr[2][3], board.markAt(4, 3) ? 49 : 7) << "block cells are redrawn";
    EXPECT_EQ(screen.attr[2][5], 0) << "cells outside are not";
  }
}

TEST_F(Region, HighlightBlockColoursTheBlockOnly) {
  // The block is the 2 by 2 corner at the board's far end, given with the anchor after the cursor.
  // The 3 by 3 area filled with x adds a border row and column that must keep attribute 7.
  editor.anchorX = 60;
  editor.anchorY = 25;
  board.cursorX = 59;
  board.cursorY = 24;
  for (int r = 22; r <= 24; ++r)
    for (int c = 57; c <= 59; ++c) putCell(r + 1, c + 1, 'x', 7);
  highlightBlock();
  for (int r = 22; r <= 24; ++r)
    for (int c = 57; c <= 59; ++c) {
      bool inside = r >= 23 && c >= 58;
      EXPECT_EQ(screen.attr[r][c], inside ? 73 : 7) << r << "," << c;
      EXPECT_EQ(screen.ch[r][c], 'x');
    }
  EXPECT_EQ(markedCount(), 0);
}

TEST_F(Region, NextMarkedCell) {
  struct Case {
    const char *name;
    int cx, cy;
    std::vector<std::pair<int, int>> marks;
    int result, x, y;
  };
  // A result of -1 means a marked cell was found after the cursor in row order. A result of 0
  // means the search ran past the end: the cursor then goes to the first marked cell, or to (1, 1)
  // if there is none. A scan that must include (1, 1) as a regular hit starts from row 0, as one
  // case shows.
  const std::vector<Case> cases = {
      {"nothing marked", 10, 10, {}, 0, 1, 1},
      {"after the cursor", 10, 10, {{20, 10}, {5, 3}}, -1, 20, 10},
      {"only before the cursor", 10, 10, {{5, 3}}, 0, 5, 3},
      {"only the cursor cell", 10, 10, {{10, 10}}, 0, 10, 10},
      {"next row", 60, 1, {{1, 2}}, -1, 1, 2},
      {"row 0 starts before (1, 1)", 0, 0, {{1, 1}}, -1, 1, 1},
      {"from the last cell", 60, 25, {{1, 1}}, 0, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    for (auto [x, y] : c.marks) board.markAt(x, y) = -1;
    board.cursorX = static_cast<std::int16_t>(c.cx);
    board.cursorY = static_cast<std::int16_t>(c.cy);
    EXPECT_EQ(nextMarkedCell(), c.result);
    EXPECT_EQ(board.cursorX, c.x);
    EXPECT_EQ(board.cursorY, c.y);
  }
}

// ------------------------------------------------------------ changing marked cells

TEST_F(Region, PaintMarked) {
  int s = object(10, 10, 0x1F);
  tile(11, 10, Solid, 14);
  markCells({{10, 10}, {11, 10}, {PlayerX, PlayerY}});
  // The first argument is the colour and the second the kind; -1 leaves that property as it is,
  // while 0 is a real value to write. The player's cell is marked too but must not change.
  paintMarked(-1, Normal);
  EXPECT_EQ(board.kindAt(11, 10), Normal);
  EXPECT_EQ(board.colourAt(11, 10), 14);
  paintMarked(12, -1);
  EXPECT_EQ(board.kindAt(11, 10), Normal);
  EXPECT_EQ(board.colourAt(11, 10), 12);
  paintMarked(0, 0);
  EXPECT_EQ(board.kindAt(10, 10), 0);
  EXPECT_EQ(board.colourAt(10, 10), 0);
  EXPECT_EQ(board.statIndexAt(10, 10), s) << "the stat stays";
  EXPECT_EQ(board.kindAt(PlayerX, PlayerY), KindPlayer);
  EXPECT_EQ(board.colourAt(PlayerX, PlayerY), PlayerColour);
}

TEST_F(Region, DeleteMarkedStatsDeletesEveryMarkedStatInOnePass) {
  // The objects become stats 1 to 4 at x = 10 to 13. Deleting stat 1 moves stat 4 into its slot,
  // so a loop that simply went on to slot 2 would miss the marked cell (13, 10). The marks on the
  // player and on a cell without a stat must have no effect.
  for (int i = 0; i < 4; ++i) object(10 + i, 10);
  markCells({{10, 10}, {13, 10}, {PlayerX, PlayerY}, {30, 3}});
  deleteMarkedStats();
  EXPECT_EQ(board.statCount(), 2);
  EXPECT_EQ(board.statIndexAt(10, 10), -1);
  EXPECT_EQ(board.statIndexAt(13, 10), -1) << "stat 4 moved into slot 1, still deleted";
  EXPECT_EQ(board.kindAt(13, 10), KindObject) << "tiles stay";
  EXPECT_EQ(board.statIndexAt(PlayerX, PlayerY), 0);
  expectStatsOnTheirCells();
}

TEST_F(Region, PlotMarkedSkipsThePlayer) {
  tool.clipKind = Breakable;
  tool.clipColour = 5;
  markCells({{1, 1}, {60, 25}, {PlayerX, PlayerY}});
  plotMarked();
  EXPECT_EQ(board.kindAt(1, 1), Breakable);
  EXPECT_EQ(board.kindAt(60, 25), Breakable);
  EXPECT_EQ(screen.attr[24][59], 49) << "plotted cells are drawn";
  EXPECT_EQ(board.kindAt(PlayerX, PlayerY), KindPlayer);
}

TEST_F(Region, FloorMarked) {
  struct Case {
    const char *name;
    int kind, colour, clipColour;
    int expectKind, expectColour;
  };
  // Colour is 16 * background + foreground. Clip 0x17 has background 1, so a wall of colour 14
  // becomes 16 + 14 = 30, whereas 0x2E already has background 2 and is kept. Both ends of the text
  // range are tested because text tiles are excluded as a range of kinds.
  const Case cases[] = {
      {"empty takes the clip", 0, 0, 0x17, Normal, 0x17},
      {"wall gains the background", Solid, 14, 16 * 1 + 7, Solid, 30},
      {"own background kept", Solid, 0x2E, 0x17, Solid, 0x2E},
      {"clip without background", Solid, 14, 7, Solid, 14},
      {"text unchanged", KindTextFirst, 65, 0x17, KindTextFirst, 65},
      {"last text unchanged", KindTextLast, 65, 0x17, KindTextLast, 65},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    tile(10, 10, c.kind, c.colour);
    board.markAt(10, 10) = -1;
    tool.clipKind = Normal;
    tool.clipColour = static_cast<std::int16_t>(c.clipColour);
    floorMarked();
    EXPECT_EQ(board.kindAt(10, 10), c.expectKind);
    EXPECT_EQ(board.colourAt(10, 10), c.expectColour);
  }
}

TEST_F(Region, FloorMarkedFillsTheTileUnderStats) {
  int a = object(10, 10), b = object(11, 10);
  // Stat b gets a non-empty tile underneath, which must stay as it is. Its colour 3 has no
  // background, yet it gains none: under a stat the clip only fills empty ground. Stat a and the
  // player keep what they were set up with and do receive the clip.
  board.stats[b].setU8(StatRecord::UnderKind, Solid);
  board.stats[b].setU8(StatRecord::UnderColour, 3);
  markCells({{10, 10}, {11, 10}, {PlayerX, PlayerY}});
  tool.clipKind = Normal;
  tool.clipColour = 0x17;
  floorMarked();
  for (int s : {a, 0}) {
    EXPECT_EQ(board.stats[s].u8(StatRecord::UnderKind), Normal) << s;
    EXPECT_EQ(board.stats[s].u8(StatRecord::UnderColour), 0x17) << s;
  }
  EXPECT_EQ(board.stats[b].u8(StatRecord::UnderKind), Solid);
  EXPECT_EQ(board.stats[b].u8(StatRecord::UnderColour), 3);
}

TEST_F(Region, ScatterPatternsUsesOnlyTheSlotsInUse) {
  // A fourth slot is filled in below but lies beyond the count, so picking it would show up as
  // colour 4. Each slot's colour is its index plus 1, which lets the check recover the slot from
  // the cell.
  tool.patternCount = 3;
  const int kinds[] = {Solid, Normal, Breakable, KindWater};
  for (int i = 0; i < 4; ++i) {
    tool.patternKind[i] = static_cast<std::int16_t>(kinds[i]);
    tool.patternColour[i] = static_cast<std::int16_t>(i + 1);
  }
  // Puts a stat inside the scattered area: its tile is overwritten but the stat must stay attached
  // to the cell.
  int s = object(1, 1);
  for (int x = 1; x <= 60; ++x)
    for (int y = 1; y <= 3; ++y) board.markAt(x, y) = -1;
  board.markAt(PlayerX, PlayerY) = -1;
  tile(5, 5, Solid, 77);
  scatterPatterns();
  std::set<int> seen;
  for (int x = 1; x <= 60; ++x)
    for (int y = 1; y <= 3; ++y) {
      int slot = board.colourAt(x, y) - 1;
      ASSERT_TRUE(slot >= 0 && slot < 3) << x << "," << y;
      EXPECT_EQ(board.kindAt(x, y), kinds[slot]);
      seen.insert(slot);
    }
  EXPECT_EQ(seen.size(), 3u) << "180 cells draw from every slot";
  EXPECT_EQ(board.statIndexAt(1, 1), s);
  EXPECT_EQ(board.kindAt(PlayerX, PlayerY), KindPlayer);
  EXPECT_EQ(board.colourAt(5, 5), 77) << "unmarked cells stay";
}

TEST_F(Region, ShuffleMovesEveryMarkedCellsContent) {
  for (int size : {1, 2, 3, 12}) {
    // The shuffle is random, so each size is repeated to give a rare bad arrangement a chance to
    // appear.
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(std::to_string(size) + " cells, round " + std::to_string(round));
      fresh();
      std::vector<std::pair<int, int>> cells;
      for (int i = 0; i < size; ++i) {
        int x = 5 + i * 4, y = 3 + i;
        if (i == 1) {
          x = PlayerX;  // the player takes part
          y = PlayerY;
        } else if (i % 3 == 2) {
          object(x, y);
        }
        // The colour 100 + i identifies the content that started in cell i. It is set after
        // object(), which writes its own colour.
        board.colourAt(x, y) = static_cast<std::int16_t>(100 + i);
        board.markAt(x, y) = -1;
        cells.emplace_back(x, y);
      }
      shuffleMarked();
      std::multiset<int> after;
      for (int i = 0; i < size; ++i) {
        auto [x, y] = cells[static_cast<std::size_t>(i)];
        // Each cell must receive content from another cell; for two cells that means a plain swap.
        // A single cell has nothing to exchange with, so it is exempt.
        if (size > 1) {
          EXPECT_NE(board.colourAt(x, y), 100 + i) << "cell " << i << " kept its content";
        }
        after.insert(board.colourAt(x, y));
      }
      // Equal multisets show that content was only rearranged, with nothing lost or duplicated.
      std::multiset<int> before;
      for (int i = 0; i < size; ++i) before.insert(100 + i);
      EXPECT_EQ(after, before);
      expectStatsOnTheirCells();
    }
  }
}

// ------------------------------------------------------------ shiftMarked

TEST_F(Region, ShiftMarkedCopiesTilesAndMovesMarks) {
  struct Case {
    const char *name;
    int dx, dy;
    std::string colours, marks;  // row 5, x = 8 .. 15; '0' = empty
  };
  // A line of colours 1, 2, 3 at x = 10..12.
  const Case cases[] = {
      {"right", 1, 0, "00112300", "...MMM.."},
      {"left", -1, 0, "01233000", ".MMM...."},
      {"two right", 2, 0, "00121230", "....MMM."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    for (int i = 0; i < 3; ++i) {
      tile(10 + i, 5, Solid, 1 + i);
      board.markAt(10 + i, 5) = -1;
    }
    shiftMarked(c.dx, c.dy);
    std::string colours, marks;
    for (int x = 8; x <= 15; ++x) {
      colours += static_cast<char>('0' + board.colourAt(x, 5));
      marks += board.markAt(x, 5) ? 'M' : '.';
    }
    EXPECT_EQ(colours, c.colours);
    EXPECT_EQ(marks, c.marks);
  }
}

TEST_F(Region, ShiftMarkedVerticallyAndAtTheEdges) {
  tile(5, 1, Solid, 1);
  tile(5, 2, Solid, 2);
  // Both (5, 1) and (5, 2) are marked, so the upward shift writes onto a cell that is itself
  // marked, while (60, 10) shows the ordinary case of a mark moving to an unmarked cell.
  markCells({{5, 1}, {5, 2}, {60, 10}});
  shiftMarked(0, -1);
  EXPECT_EQ(board.markAt(5, 1), -1) << "row 1 is not visited with a negative offset";
  EXPECT_EQ(board.colourAt(5, 1), 2);
  EXPECT_EQ(board.markAt(5, 2), -1) << "the source takes the target's former mark";
  EXPECT_EQ(board.markAt(60, 9), -1);
  EXPECT_EQ(board.markAt(60, 10), 0);

  shiftMarked(1, 0);
  EXPECT_EQ(board.markAt(60, 9), 0) << "pushed off the right edge: the mark is lost";
  EXPECT_EQ(board.markAt(6, 1), -1);
  EXPECT_EQ(board.colourAt(6, 1), 2);
}

TEST_F(Region, ShiftMarkedLeavesThePlayerAlone) {
  tile(PlayerX - 1, PlayerY, Solid, 1);
  // The first mark would push a wall onto the player. The tile copy is refused, and both the
  // source and the player's cell end up unmarked.
  markCells({{PlayerX - 1, PlayerY}, {PlayerX, PlayerY + 1}});
  shiftMarked(1, 0);
  EXPECT_EQ(board.kindAt(PlayerX, PlayerY), KindPlayer);
  EXPECT_EQ(board.colourAt(PlayerX, PlayerY), PlayerColour);
  EXPECT_EQ(board.markAt(PlayerX - 1, PlayerY), 0);
  EXPECT_EQ(board.markAt(PlayerX, PlayerY), 0);

  board.markAt(PlayerX, PlayerY) = -1;
  shiftMarked(0, -1);
  EXPECT_EQ(board.kindAt(PlayerX, PlayerY - 1), 0) << "the player is never a source";
  EXPECT_EQ(board.statIndexAt(PlayerX, PlayerY), 0);
  EXPECT_EQ(board.stats[0].x(), PlayerX);
  EXPECT_EQ(board.markAt(PlayerX, PlayerY), 0);
}

TEST_F(Region, ShiftMarkedWithStats) {
  struct Case {
    const char *name;
    int sourceLength;   // -2: bound to stat 2; 99: no stat on the source
    bool targetStat;
    int expectLength;   // of the target's new stat; 99: none
  };
  // The source object is stat 3, after the two created elsewhere. Copying a stat that owns a
  // program of length 5 yields length -3, a binding to stat 3, so the program keeps one owner. A
  // length of -2 is copied as it is, still naming stat 2. When the source has no stat, the
  // target's old stat must go.
  const Case cases[] = {
      {"owner becomes a binding", 5, false, -3},
      {"bound stays bound", -2, false, -2},
      {"plain stat", 0, true, 0},
      {"no stat on the source", 99, true, 99},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    object(30, 3);  // stats 1 and 2 elsewhere
    object(31, 3);
    int src = 0;
    if (c.sourceLength != 99) {
      src = object(10, 5);
      board.stats[src].setProgramLength(c.sourceLength);
      board.stats[src].setI16(StatRecord::StepX, 1);
      board.stats[src].setU8(StatRecord::P1, 65);
    } else {
      tile(10, 5, Solid, 1);
    }
    if (c.targetStat) object(11, 5);
    board.markAt(10, 5) = -1;
    shiftMarked(1, 0);
    EXPECT_EQ(board.kindAt(11, 5), board.kindAt(10, 5));
    if (src) {
      EXPECT_EQ(board.statIndexAt(10, 5), src) << "the source keeps its stat";
    }
    int t = board.statIndexAt(11, 5);
    if (c.expectLength == 99) {
      EXPECT_EQ(t, -1);
    } else {
      ASSERT_GT(t, 0);
      EXPECT_EQ(board.stats[t].programLength(), c.expectLength);
      EXPECT_EQ(board.stats[t].stepX(), 1);
      EXPECT_EQ(board.stats[t].u8(StatRecord::P1), 65);
    }
    // The two distant stats always remain; the source and the target each add one if they have a
    // stat. A plain stat replacing the target's gives 4, and a tile without a stat leaves only 2.
    EXPECT_EQ(board.statCount(), 2 + (src ? 1 : 0) + (c.expectLength == 99 ? 0 : 1));
    expectStatsOnTheirCells();
  }
}

TEST_F(Region, ShiftMarkedStatWithAFullTableLeavesNoStatlessCopy) {
  int s = object(10, 5);
  // Raising the count to its maximum makes the table full without creating the stats. It must come
  // after object(), which needs a free slot. The shift must then leave the target empty.
  board.info.setStatCount(MaxStatIndex);
  board.markAt(10, 5) = -1;
  shiftMarked(1, 0);
  EXPECT_EQ(board.kindAt(11, 5), 0);
  EXPECT_EQ(board.statIndexAt(11, 5), -1);
  EXPECT_EQ(board.statIndexAt(10, 5), s);
}

// ------------------------------------------------------------ mirrorBlock

TEST_F(Region, MirrorBlockHorizontally) {
  struct Case { int width; std::string colours; };
  const Case cases[] = {{4, "4321"}, {5, "54321"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    fresh();
    for (int i = 0; i < c.width; ++i) tile(11 + i, 5, Solid, 1 + i);
    // Stats on the first and the middle column.
    int first = object(11, 5, 1);
    // For width 5 this is the true centre, x = 13, which mirrors onto itself and must still have
    // its step negated exactly once. For width 4 the same formula gives the third column, an
    // ordinary one that changes places. The colour matches the tile already there, so the expected
    // string is unaffected.
    int middle = object(11 + c.width / 2, 5, 1 + c.width / 2);
    for (int s : {first, middle}) {
      board.stats[s].setI16(StatRecord::StepX, 1);
      board.stats[s].setI16(StatRecord::StepY, 1);
    }
    editor.anchorX = 11;
    editor.anchorY = 5;
    board.cursorX = static_cast<std::int16_t>(10 + c.width);
    board.cursorY = 5;
    mirrorBlock(true, false);
    std::string colours;
    for (int i = 0; i < c.width; ++i) colours += static_cast<char>('0' + board.colourAt(11 + i, 5));
    EXPECT_EQ(colours, c.colours);
    // The stat from the first column must arrive in the last one, keeping its index.
    EXPECT_EQ(board.statIndexAt(10 + c.width, 5), first);
    for (int s : {first, middle}) {
      EXPECT_EQ(board.stats[s].stepX(), -1) << "negated once, the middle column too";
      EXPECT_EQ(board.stats[s].stepY(), 1);
    }
    expectStatsOnTheirCells();
  }
}

TEST_F(Region, MirrorBlockVerticallyMovesThePlayerStat) {
  // Both stats get a vertical step so the two rules can be told apart: the object's -1 becomes 1
  // on mirroring, while the player's 1 is kept even though its cell moves.
  board.stats[0].setI16(StatRecord::StepY, 1);
  int s = object(PlayerX, PlayerY + 1);
  board.stats[s].setI16(StatRecord::StepY, -1);
  editor.anchorX = PlayerX;
  editor.anchorY = PlayerY;
  board.cursorX = PlayerX;
  board.cursorY = PlayerY + 1;
  mirrorBlock(false, true);
  EXPECT_EQ(board.statIndexAt(PlayerX, PlayerY + 1), 0);
  EXPECT_EQ(board.kindAt(PlayerX, PlayerY + 1), KindPlayer);
  EXPECT_EQ(board.stats[0].y(), PlayerY + 1) << "the player stat names the player's cell";
  EXPECT_EQ(board.stats[0].stepY(), 1) << "its steps are left alone";
  EXPECT_EQ(board.statIndexAt(PlayerX, PlayerY), s);
  EXPECT_EQ(board.kindAt(PlayerX, PlayerY), KindObject);
  EXPECT_EQ(board.stats[s].stepY(), 1);
  expectStatsOnTheirCells();
}

TEST_F(Region, MirrorBlockBothWays) {
  // [a b; c d] becomes [b c; d a]: the left column is exchanged left-right,
  // then the upper cell of the right column top-bottom.
  tile(10, 10, Solid, 'a');
  tile(11, 10, Solid, 'b');
  tile(10, 11, Solid, 'c');
  tile(11, 11, Solid, 'd');
  int s = object(10, 10, 'a');
  board.stats[s].setI16(StatRecord::StepX, 1);
  board.stats[s].setI16(StatRecord::StepY, 1);
  editor.anchorX = 10;
  editor.anchorY = 10;
  board.cursorX = 11;
  board.cursorY = 11;
  mirrorBlock(true, true);
  // Starting from ab over cd, the left-right exchange gives ba over dc; swapping the right column
  // then gives bc over da. The stat on a travels from (10, 10) by way of (11, 10) to (11, 11).
  std::string got = {static_cast<char>(board.colourAt(10, 10)), static_cast<char>(board.colourAt(11, 10)),
                     static_cast<char>(board.colourAt(10, 11)), static_cast<char>(board.colourAt(11, 11))};
  EXPECT_EQ(got, "bcda");
  EXPECT_EQ(board.statIndexAt(11, 11), s);
  // Exchanged twice, each time both steps negated.
  EXPECT_EQ(board.stats[s].stepX(), 1);
  EXPECT_EQ(board.stats[s].stepY(), 1);
  expectStatsOnTheirCells();
}

// ------------------------------------------------------------ passages

TEST_F(Region, FindPassage) {
  struct Case {
    const char *name;
    int direction, cx, cy;
    std::vector<std::tuple<int, int, bool>> passages;  // x, y, with a stat
    int x, y;
  };
  // The search starts at the neighbour of the cursor cell and wraps at either end of the board. It
  // never accepts the cursor cell itself, although the cursor also stays there when nothing is
  // found.
  const std::vector<Case> cases = {
      {"wraps to (1, 1)", 1, 60, 25, {{1, 1, true}}, 1, 1},
      {"skips a passage without a stat", 1, 10, 10, {{11, 10, false}, {5, 12, true}}, 5, 12},
      {"next row", 1, 60, 10, {{2, 11, true}, {3, 11, true}}, 2, 11},
      {"backwards wraps to (60, 25)", -1, 1, 1, {{60, 25, true}}, 60, 25},
      {"backwards takes the nearest", -1, 10, 10, {{3, 3, true}, {5, 10, true}}, 5, 10},
      {"none: stays", 1, 10, 10, {}, 10, 10},
      {"the cursor cell is not tested", 1, 10, 10, {{10, 10, true}}, 10, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    for (auto [x, y, withStat] : c.passages) {
      // The object is placed first for its stat, then the tile below changes the kind to a
      // passage. In the other order the cell would end up as an object.
      if (withStat) object(x, y);
      tile(x, y, KindPassage, 15);
    }
    board.cursorX = static_cast<std::int16_t>(c.cx);
    board.cursorY = static_cast<std::int16_t>(c.cy);
    findPassage(c.direction);
    EXPECT_EQ(board.cursorX, c.x);
    EXPECT_EQ(board.cursorY, c.y);
  }
}

TEST_F(Region, FindColourPassageTakesTheLastMatch) {
  tool.currentColour = 0x1B;
  // These passages have no stats, yet they count here, unlike in findPassage. Of the two with the
  // current colour the later one, (50, 7), wins; the third differs only in colour and must be
  // ignored.
  tile(5, 3, KindPassage, 0x1B);
  tile(50, 7, KindPassage, 0x1B);
  tile(2, 9, KindPassage, 0x1C);
  board.cursorX = 1;
  board.cursorY = 1;
  findColourPassage();
  EXPECT_EQ(board.cursorX, 50);
  EXPECT_EQ(board.cursorY, 7);
  tool.currentColour = 0x1D;
  findColourPassage();
  EXPECT_EQ(board.cursorX, 50) << "no match: the cursor stays";
}

TEST_F(Region, PlacePassage) {
  tool.currentColour = 0x1E;
  board.cursorX = 10;
  board.cursorY = 10;
  // A value of -1 in aux means there is no destination, so neither a tile nor a stat may be
  // created.
  editor.aux = -1;
  placePassage();
  EXPECT_EQ(board.kindAt(10, 10), 0);
  EXPECT_EQ(board.statCount(), 0);

  // Larger than one byte on purpose: 0x107 is 263, and 263 - 256 leaves 7 in P3.
  editor.aux = 0x107;
  placePassage();
  ASSERT_EQ(board.statIndexAt(10, 10), 1);
  EXPECT_EQ(board.kindAt(10, 10), KindPassage);
  EXPECT_EQ(board.colourAt(10, 10), 0x1E);
  EXPECT_EQ(board.stats[1].u8(StatRecord::P3), 7) << "the low byte";

  // A stat already there is reused, with its other fields.
  board.cursorX = 12;
  int s = object(12, 10);
  // Nonzero values show which fields placing a passage resets and which it leaves: P1 and the
  // cycle go to 0 and P3 takes aux, but the step stays 1.
  board.stats[s].setU8(StatRecord::P1, 9);
  board.stats[s].setCycle(4);
  board.stats[s].setI16(StatRecord::StepX, 1);
  editor.aux = 3;
  placePassage();
  EXPECT_EQ(board.statIndexAt(12, 10), s);
  EXPECT_EQ(board.stats[s].u8(StatRecord::P1), 0);
  EXPECT_EQ(board.stats[s].u8(StatRecord::P3), 3);
  EXPECT_EQ(board.stats[s].cycle(), 0);
  EXPECT_EQ(board.stats[s].stepX(), 1);

  board.cursorX = PlayerX;
  board.cursorY = PlayerY;
  placePassage();
  EXPECT_EQ(board.kindAt(PlayerX, PlayerY), KindPlayer);

  board.cursorX = 20;
  board.info.setStatCount(MaxStatIndex);
  placePassage();
  EXPECT_EQ(board.kindAt(20, 10), 0) << "no room for a stat: nothing";
}

}  // namespace
