// Board view and status panel: how cells are drawn, the cursor marker and
// every panel row, read back from the in-memory screen.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "board/board.h"
#include "data/elements.h"
#include "console/console.h"
#include "view/view.h"
#include "session/session.h"
#include "world/world.h"

namespace {

// Row comes before column here, both counted from 1 as on the board and in moveTo, while the
// screen arrays count from 0. Board helpers such as put take x first, so a board cell (x, y) is
// read back as chAt(y, x).
int chAt(int row, int col) { return screen.ch[row - 1][col - 1]; }
int attrAt(int row, int col) { return screen.attr[row - 1][col - 1]; }
// The panel has background 1, so foreground 14 gives 0x1E. A foreground of 16 or more keeps its
// low four bits and sets the blink bit: 20 gives 0x94.
int panelAttr(int fg) { return (fg & 15) | 0x10 | (fg >= 16 ? 0x80 : 0); }

// Fills the screen with a pattern no drawing produces, to see what a call
// leaves alone.
void fillSentinel() {
  for (int r = 0; r < ScreenRows; ++r)
    for (int c = 0; c < ScreenCols; ++c) {
      // Both values are written straight into the arrays, so the print position and colours set
      // before the fill stay as they were.
      screen.ch[r][c] = 0xAA;
      screen.attr[r][c] = 0x55;
    }
}

// Rows that differ from the sentinel fill.
std::vector<int> touchedRows() {
  // Rows come back counted from 1, in ascending order and each at most once, so a test can compare
  // the result with a literal list. A cell counts as touched when either its character or its
  // attribute changed.
  std::vector<int> rows;
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenCols; ++c)
      if (chAt(r, c) != 0xAA || attrAt(r, c) != 0x55) {
        rows.push_back(r);
        // One differing cell is enough; going on would list the same row again for each further
        // cell.
        break;
      }
  return rows;
}

// Fixture that gives every test the same global state and a made-up element table, so the expected
// glyphs and names can be worked out from the kind number alone.
class View : public ::testing::Test {
 protected:
  void SetUp() override {
    resetState();
    elements = ElementTable{};
    for (int k = 0; k < ElementKinds; ++k) {
      // Kind k is drawn as character 100 + k, so an expected 121 means kind 21 taken from the
      // table, and 136 means kind 36 shown by its table glyph and not by its P1.
      elements.displayChar[k] = static_cast<std::int16_t>(100 + k);
      elements.elementName[k] = "Kind" + std::to_string(k);
    }
    worldHeader = WorldHeader{};
    session.worldFileName = "TOWN.ZZT";
    board.cursorX = 1;
    board.cursorY = 1;
    setColor(7, 0);
    clearScreen();
  }
  // The element table is global, so the made-up glyphs and names would otherwise stay in place for
  // tests that run later in the same process.
  void TearDown() override { elements = ElementTable{}; }

  // Writes only the kind and colour of the cell; a stat has to be added with stat(). For the text
  // kinds 47 to 53 the colour argument is the character to show.
  static void put(int x, int y, int kind, int colour = 0x0E) {
    board.kindAt(x, y) = static_cast<std::int16_t>(kind);
    board.colourAt(x, y) = static_cast<std::int16_t>(colour);
  }
  // Stat i on (x, y) with the given step and P1.
  static StatRecord &stat(int i, int x, int y, int dx = 0, int dy = 0, int p1 = 0) {
    StatRecord &s = board.stats[i];
    // Clears whatever an earlier use of slot i left, so only the fields set below differ from a
    // fresh record. The returned reference is the slot itself: changing it later changes what the
    // next draw shows.
    s = StatRecord{};
    s.setU8(StatRecord::X, x);
    s.setU8(StatRecord::Y, y);
    s.setI16(StatRecord::StepX, static_cast<std::int16_t>(dx));
    s.setI16(StatRecord::StepY, static_cast<std::int16_t>(dy));
    s.setU8(StatRecord::P1, p1);
    // -1 stands for no link. A 0 left in Follower would name stat 0 and show as the letter f in
    // the cursor panel.
    s.setI16(StatRecord::Follower, -1);
    s.setI16(StatRecord::Leader, -1);
    board.statIndexAt(x, y) = static_cast<std::int16_t>(i);
    // The count is only ever raised. Placing stat 3 on its own makes the count 3 without filling
    // slots 1 and 2, and placing stat 0 leaves the count alone.
    if (board.statCount() < i) board.info.setStatCount(i);
    return s;
  }
};

// One cell to draw: setup prepares the board, x and y name the cell, and ch and attr are what the
// screen must hold there afterwards.
struct TileCase {
  const char *what;
  std::function<void()> setup;
  int x, y;
  int ch, attr;
};

void checkTiles(const std::vector<TileCase> &cases, const std::function<void()> &reset) {
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Reset has to come before setup, or walls, stats and marks of the previous case would change
    // how this one is drawn. The glyphs expected from the table rely on the reset leaving the
    // element table of SetUp in place.
    reset();
    c.setup();
    drawTile(c.x, c.y);
    EXPECT_EQ(chAt(c.y, c.x), c.ch);
    EXPECT_EQ(attrAt(c.y, c.x), c.attr);
  }
}

// For transporters a sideways step decides before a vertical one: step (-1, 1) gives '('. Pushers
// go by the sign, so -3 points west like -1. Text kinds 47 to 52 are white on background kind -
// 46, so 50 gives 0x4F, while 53 is white on black. Any nonzero mark, 1 or -1, replaces all this
// with the table glyph in attribute 49.
TEST_F(View, TilesInNormalView) {
  // A line wall joins to kind 31, to kind 1 and to the outside of the board, but not to other
  // walls. Alone at (1, 1) it joins north and west and gives 188; at (60, 25) it joins south and
  // east and gives 201; at (10, 1) with a wall to the east it joins north and east and gives 200.
  // With no join it is the dot 249.
  const std::vector<TileCase> cases = {
      {"empty is a grey blank whatever its colour", [] { put(5, 5, 0, 0x4C); }, 5, 5, ' ', 7},
      {"other kinds use the table", [] { put(5, 5, 21, 0x0E); }, 5, 5, 121, 0x0E},
      {"a kind beyond the table", [] { put(5, 5, 200, 0x1A); }, 5, 5, '?', 0x1A},
      {"line wall alone at the corner", [] { put(1, 1, 31, 0x0F); }, 1, 1, 188, 0x0F},
      {"line wall alone in the middle", [] { put(30, 12, 31, 0x0F); }, 30, 12, 249, 0x0F},
      {"line wall at the opposite corner", [] { put(60, 25, 31); }, 60, 25, 201, 0x0E},
      {"line wall with walls west and east",
       [] { put(30, 12, 31); put(29, 12, 31); put(31, 12, 31); }, 30, 12, 205, 0x0E},
      {"line wall with edge north and wall south",
       [] { put(30, 12, 31); put(30, 11, 1); put(30, 13, 31); }, 30, 12, 186, 0x0E},
      {"line wall joined on all sides",
       [] { put(30, 12, 31); put(29, 12, 31); put(31, 12, 1); put(30, 11, 31); put(30, 13, 31); },
       30, 12, 206, 0x0E},
      {"line wall ignores other walls", [] { put(30, 12, 31); put(29, 12, 21); }, 30, 12, 249, 0x0E},
      {"line wall on the top row, wall east",
       [] { put(10, 1, 31); put(11, 1, 31); }, 10, 1, 200, 0x0E},
      {"transporter without stat", [] { put(5, 5, 30); }, 5, 5, '^', 0x0E},
      {"transporter east", [] { put(5, 5, 30); stat(1, 5, 5, 1, 0); }, 5, 5, ')', 0x0E},
      {"transporter west", [] { put(5, 5, 30); stat(1, 5, 5, -1, 1); }, 5, 5, '(', 0x0E},
      {"transporter south", [] { put(5, 5, 30); stat(1, 5, 5, 0, 1); }, 5, 5, 'v', 0x0E},
      {"transporter north", [] { put(5, 5, 30); stat(1, 5, 5, 0, -1); }, 5, 5, '^', 0x0E},
      {"transporter standing", [] { put(5, 5, 30); stat(1, 5, 5); }, 5, 5, '^', 0x0E},
      {"pusher without stat", [] { put(5, 5, 40, 0x0B); }, 5, 5, 31, 0x0B},
      {"pusher east", [] { put(5, 5, 40); stat(2, 5, 5, 1, 0); }, 5, 5, 16, 0x0E},
      {"pusher west", [] { put(5, 5, 40); stat(2, 5, 5, -3, 0); }, 5, 5, 17, 0x0E},
      {"pusher north", [] { put(5, 5, 40); stat(2, 5, 5, 0, -1); }, 5, 5, 30, 0x0E},
      {"pusher south", [] { put(5, 5, 40); stat(2, 5, 5, 0, 1); }, 5, 5, 31, 0x0E},
      {"object without stat", [] { put(5, 5, 36); }, 5, 5, 255, 0x0E},
      {"object shows its P1", [] { put(5, 5, 36); stat(3, 5, 5, 0, 0, 'A'); }, 5, 5, 'A', 0x0E},
      {"blue text", [] { put(5, 5, 47, 'H'); }, 5, 5, 'H', 0x1F},
      {"green text", [] { put(5, 5, 48, 'i'); }, 5, 5, 'i', 0x2F},
      {"cyan text", [] { put(5, 5, 49, 1); }, 5, 5, 1, 0x3F},
      {"red text", [] { put(5, 5, 50, 200); }, 5, 5, 200, 0x4F},
      {"purple text", [] { put(5, 5, 51, '!'); }, 5, 5, '!', 0x5F},
      {"brown text", [] { put(5, 5, 52, 'x'); }, 5, 5, 'x', 0x6F},
      {"white text", [] { put(5, 5, 53, 'W'); }, 5, 5, 'W', 0x0F},
      {"marked text shows its kind", [] { put(5, 5, 49, 'Q'); board.markAt(5, 5) = -1; },
       5, 5, 149, 49},
      {"marked empty", [] { put(5, 5, 0, 0); board.markAt(5, 5) = 1; }, 5, 5, 100, 49},
      {"marked object with stat", [] { put(5, 5, 36); stat(1, 5, 5, 0, 0, 'A'); board.markAt(5, 5) = -1; },
       5, 5, 136, 49},
      {"marked unknown kind", [] { put(5, 5, 99); board.markAt(5, 5) = -1; }, 5, 5, '?', 49},
  };
  checkTiles(cases, [] { resetState(); });
}

TEST_F(View, TilesInStatView) {
  // The switch is set after resetState, since the reset would undo it. These cases then differ
  // from the normal view only by statView.
  auto on = [] { resetState(); editor.statView = -1; };
  // Here the attribute tells whether a stat is present and the cell's own colour is not used: most
  // kinds go from 7 to 12, text from 27 to 28. The player has three states, as stat 0 gives 31 and
  // another stat 12. Line walls and transporters show a fixed glyph whatever their neighbours or
  // step.
  const std::vector<TileCase> cases = {
      {"empty without stat", [] { put(5, 5, 0); }, 5, 5, 250, 2},
      {"empty with stat", [] { put(5, 5, 0); stat(1, 5, 5); }, 5, 5, 250, 4},
      {"player without stat", [] { put(5, 5, 4); }, 5, 5, 2, 7},
      {"the player's own stat", [] { put(5, 5, 4); stat(0, 5, 5); }, 5, 5, 2, 31},
      {"a player clone", [] { put(5, 5, 4); stat(3, 5, 5); }, 5, 5, 2, 12},
      {"water", [] { put(5, 5, 19); }, 5, 5, 176, 3},
      {"water with stat", [] { put(5, 5, 19); stat(1, 5, 5); }, 5, 5, 176, 5},
      {"fake wall", [] { put(5, 5, 27); }, 5, 5, 178, 2},
      {"fake wall with stat", [] { put(5, 5, 27); stat(1, 5, 5); }, 5, 5, 178, 4},
      {"invisible wall", [] { put(5, 5, 28); }, 5, 5, 'I', 7},
      {"invisible wall with stat", [] { put(5, 5, 28); stat(1, 5, 5); }, 5, 5, 'I', 12},
      {"line wall", [] { put(5, 5, 31); put(6, 5, 31); }, 5, 5, 'L', 7},
      {"line wall with stat", [] { put(5, 5, 31); stat(1, 5, 5); }, 5, 5, 'L', 12},
      {"object without stat", [] { put(5, 5, 36); }, 5, 5, 1, 4},
      {"object with stat", [] { put(5, 5, 36); stat(1, 5, 5, 0, 0, 'B'); }, 5, 5, 'B', 94},
      {"slime", [] { put(5, 5, 37); }, 5, 5, 15, 7},
      {"slime with stat", [] { put(5, 5, 37); stat(1, 5, 5); }, 5, 5, 15, 12},
      {"text", [] { put(5, 5, 50, 'x'); }, 5, 5, 'x', 27},
      {"text with stat", [] { put(5, 5, 47, 'y'); stat(1, 5, 5); }, 5, 5, 'y', 28},
      {"other kind", [] { put(5, 5, 21, 0x4E); }, 5, 5, 121, 7},
      {"other kind with stat", [] { put(5, 5, 30, 0x4E); stat(1, 5, 5, 1, 0); }, 5, 5, 130, 12},
      {"unknown kind", [] { put(5, 5, 54); }, 5, 5, '?', 7},
      {"a mark wins", [] { put(5, 5, 36); stat(1, 5, 5); board.markAt(5, 5) = -1; }, 5, 5, 136, 49},
  };
  checkTiles(cases, on);
}

TEST_F(View, DrawTileWritesOneCellAndKeepsPrintState) {
  put(10, 7, 21, 0x2E);
  setColor(11, 3);
  // Position and colours are set to values drawTile would not leave by chance, so the checks at
  // the end show that it restores or never touches them.
  moveTo(4, 44);
  fillSentinel();
  drawTile(10, 7);
  // This and the next two cells lie just outside the 60 by 25 board, at the left, right and
  // bottom. They must draw nothing; (61, 1) would otherwise overwrite the panel's border.
  drawTile(0, 7);
  drawTile(61, 1);
  drawTile(1, 26);
  EXPECT_EQ(touchedRows(), std::vector<int>{7});
  EXPECT_EQ(chAt(7, 9), 0xAA);
  EXPECT_EQ(chAt(7, 11), 0xAA);
  EXPECT_EQ(chAt(7, 10), 121);
  EXPECT_EQ(screen.row, 4);
  EXPECT_EQ(screen.col, 44);
  EXPECT_EQ(screen.fg, 11);
  EXPECT_EQ(screen.bg, 3);
}

TEST_F(View, StatIndexOutsideTheTableIsNoStat) {
  put(5, 5, 36);
  // The index points past the stat table, so it must not be used to read a record. The object is
  // then drawn with 255, as one without a stat.
  board.statIndexAt(5, 5) = 300;
  drawTile(5, 5);
  EXPECT_EQ(chAt(5, 5), 255);
}

TEST_F(View, CursorMarker) {
  // The marker's attribute is the cell's colour with the low seven bits flipped: 0x1F ^ 0x7F =
  // 0x60. Bit 7 is kept, so 0xCE becomes 0xB1 and still has its top bit set.
  const std::pair<int, int> cases[] = {{0x1F, 0x60}, {0xCE, 0xB1}, {0, 127}, {'A', 'A' ^ 127}};
  for (auto &[colour, attr] : cases) {
    put(12, 9, 21, colour);
    board.cursorX = 12;
    board.cursorY = 9;
    fillSentinel();
    drawCursorMarker();
    EXPECT_EQ(chAt(9, 12), 177);
    EXPECT_EQ(attrAt(9, 12), attr);
    EXPECT_EQ(touchedRows(), std::vector<int>{9});
  }
}

TEST_F(View, RedrawAllDrawsBoardAndPanelFrame) {
  put(1, 1, 21, 0x0C);
  put(60, 25, 22, 0x0D);
  put(60, 1, 47, 'Z');
  session.worldFileName = "TOWN.ZZT";
  board.number = 3;
  worldHeader.setI16(WorldHeader::LastBoard, 12);
  board.info.setU8(BoardInfo::ExitNorth, 5);
  board.info.setU8(BoardInfo::ExitWest, 2);
  board.info.setU8(BoardInfo::Dark, 1);
  board.info.setI16(BoardInfo::TimeLimit, 100);
  board.info.setU8(BoardInfo::MaxShots, 255);
  editor.statView = 0;
  editor.defaultColours = -1;
  // Both coordinates start off the board, one below the range and one above it, to show that
  // redrawAll clamps to 1 and 25 before it draws the cursor panel.
  board.cursorX = 0;
  board.cursorY = 99;
  fillSentinel();
  redrawAll();

  EXPECT_EQ(chAt(1, 1), 121);
  EXPECT_EQ(attrAt(1, 1), 0x0C);
  EXPECT_EQ(chAt(25, 60), 122);
  EXPECT_EQ(chAt(1, 60), 'Z');
  EXPECT_EQ(attrAt(1, 60), 0x1F);
  EXPECT_EQ(chAt(13, 30), ' ');
  EXPECT_EQ(attrAt(13, 30), 7);
  for (int r = 1; r <= 25; ++r) {
    SCOPED_TRACE(r);
    // Column 61 is the panel's left border, character 221 on all 25 rows. The same character leads
    // the title row below as \xDD.
    EXPECT_EQ(chAt(r, 61), 221);
    EXPECT_EQ(attrAt(r, 61), 0x18);
    EXPECT_EQ(chAt(r, 80), ' ');
  }
  EXPECT_EQ(screenRow(1, 61), "\xDDTOLVEK" + std::string(13, ' '));
  EXPECT_EQ(attrAt(1, 62), panelAttr(15));
  EXPECT_EQ(screenRow(2, 63, 70), "TOWN.ZZT");
  EXPECT_EQ(attrAt(2, 63), panelAttr(14));
  // After board number and last board come the exits in the order north, south, west, east, each
  // an arrow or a dash. Then follow dark, restart on zap, time limit and shots; a shot limit of
  // 255 gives a capital S, a smaller nonzero one a small s.
  EXPECT_EQ(screenRow(3, 63, 80), "  3/ 12 \x18-\x1B-d-tS  ");
  EXPECT_EQ(attrAt(3, 63), panelAttr(11));
  EXPECT_EQ(attrAt(3, 71), panelAttr(3));
  EXPECT_EQ(attrAt(3, 75), panelAttr(5));
  EXPECT_EQ(screenRow(24, 62, 63), " D");
  EXPECT_EQ(attrAt(24, 63), panelAttr(7));
  // The cursor was clamped onto the board and the visible cursor stands on it.
  EXPECT_EQ(board.cursorX, 1);
  EXPECT_EQ(board.cursorY, 25);
  EXPECT_EQ(screenRow(5, 62, 68), "( 1,25)");
  EXPECT_EQ(screen.row, 25);
  EXPECT_EQ(screen.col, 1);
}

TEST_F(View, BoardFlagsAndSwitches) {
  // The first six numbers go into the board information and the last two into the editor switches.
  // A nonzero statView shows V in column 62 and nonzero defaults show D in column 63. Even a time
  // limit of -5 counts as set.
  struct Case { int south, east, dark, zap, time, shots; int statView, defaults; const char *row3, *row24; };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, "----", "  "},
      {1, 9, 0, 1, 0, 10, -1, 0, "-\x19-\x1A", "V "},
      {0, 0, 1, 1, -5, 1, -1, -1, "----", "VD"},
  };
  // Matched to the cases by position through i, so a new case needs its entry here at the same
  // place.
  const char *flags[] = {"----", "-z-s", "dzts"};
  int i = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(i);
    resetState();
    board.info.setU8(BoardInfo::ExitSouth, c.south);
    board.info.setU8(BoardInfo::ExitEast, c.east);
    board.info.setU8(BoardInfo::Dark, c.dark);
    board.info.setU8(BoardInfo::RestartOnZap, c.zap);
    board.info.setI16(BoardInfo::TimeLimit, static_cast<std::int16_t>(c.time));
    board.info.setU8(BoardInfo::MaxShots, c.shots);
    editor.statView = static_cast<std::int16_t>(c.statView);
    editor.defaultColours = static_cast<std::int16_t>(c.defaults);
    redrawAll();
    EXPECT_EQ(screenRow(3, 71, 74), c.row3);
    EXPECT_EQ(screenRow(3, 75, 78), flags[i]);
    EXPECT_EQ(screenRow(24, 62, 63), c.row24);
    ++i;
  }
}

TEST_F(View, LongWorldNameStaysInThePanel) {
  session.worldFileName = "ABCDEFGHIJKLMNOP.ZZT";
  // The name has 20 characters and the panel 18 columns from 63 on. If the rest ran on past column
  // 80 it would land at the start of row 3, so a tile is put there to show the damage.
  put(1, 3, 21);
  redrawAll();
  EXPECT_EQ(screenRow(2, 63, 80), "ABCDEFGHIJKLMNOP.Z");
  EXPECT_EQ(chAt(3, 1), 121);
}

TEST_F(View, CursorPanelTouchesOnlyItsRows) {
  board.cursorX = 7;
  board.cursorY = 3;
  put(7, 3, 36);
  // A stat, a count and a mode are all set so that the optional fields are drawn too; with them
  // empty, a write to a wrong row could go unseen.
  stat(2, 7, 3);
  editor.count = 12;
  editor.mode = 5;
  fillSentinel();
  drawCursorPanel();
  EXPECT_EQ(touchedRows(), (std::vector<int>{5, 6, 7, 25}));
  // The border column still holds the fill: the cursor panel starts at column 62 and leaves the
  // border to redrawAll.
  for (int r : {5, 6, 7, 25}) EXPECT_EQ(chAt(r, 61), 0xAA) << r;
}

TEST_F(View, CursorPanelCellAndStat) {
  board.cursorX = 7;
  board.cursorY = 3;
  put(7, 3, 36, 0x1E);
  board.markAt(7, 3) = -1;
  StatRecord &s = stat(12, 7, 3, 1, 0, 0x41);
  s.setU8(StatRecord::P2, 0x02);
  s.setU8(StatRecord::P3, 0xFF);
  s.setI16(StatRecord::Leader, 4);
  // The sign of the length picks the letter: a negative one shows P, a positive one such as 30
  // shows p.
  s.setProgramLength(-2);
  s.setI16(StatRecord::InstructionPointer, 5);
  s.setCycle(0);
  s.setU8(StatRecord::UnderKind, 200);
  s.setU8(StatRecord::UnderColour, 0x2B);
  drawCursorPanel();

  // Column 69 holds the mark, 70 to 73 the stat number, 75 the step and 76 to 80 the flags for
  // follower, leader, program, instruction pointer and cycle, with a dot for each one not set.
  // Cycle 0 gives the dot and -1 gives c.
  EXPECT_EQ(screenRow(5, 62, 80), "( 7, 3)M# 12 \x1A.lPi.");
  EXPECT_EQ(attrAt(5, 62), panelAttr(7));
  EXPECT_EQ(attrAt(5, 69), panelAttr(13));
  EXPECT_EQ(attrAt(5, 70), panelAttr(7));
  EXPECT_EQ(screenRow(6, 62, 79), "Kind36          1E");
  EXPECT_EQ(attrAt(6, 78), panelAttr(7));
  EXPECT_EQ(screenRow(7, 63, 76), "41:02:FF    u=");
  // Under kind 200 is beyond the table, so it shows as a question mark, still in the under colour.
  EXPECT_EQ(chAt(7, 77), '?');
  EXPECT_EQ(attrAt(7, 77), 0x2B);

  // The other flag letters, and an under kind the table knows.
  s.setI16(StatRecord::Follower, 0);
  s.setI16(StatRecord::Leader, -1);
  s.setProgramLength(30);
  s.setI16(StatRecord::InstructionPointer, 0);
  s.setCycle(-1);
  s.setU8(StatRecord::UnderKind, 19);
  board.markAt(7, 3) = 0;
  drawCursorPanel();
  // The literal is split because f is a hex digit: written in one piece, the escape would run on
  // and take the f in.
  EXPECT_EQ(screenRow(5, 69, 80), " # 12 \x1A" "f.p.c");
  EXPECT_EQ(chAt(7, 77), 119);

  // Leaving the stat blanks both stretches.
  board.cursorX = 8;
  // Cell (8, 3) has neither mark nor stat, so the panel must overwrite the old text with blanks:
  // 12 columns on row 5 and all 18 on row 7.
  drawCursorPanel();
  EXPECT_EQ(screenRow(5, 62, 80), "( 8, 3)" + std::string(12, ' '));
  EXPECT_EQ(screenRow(7, 63, 80), std::string(18, ' '));
  EXPECT_EQ(screenRow(6, 62, 79), "Kind0           00");
}

TEST_F(View, StatDirections) {
  // Only steps of exactly one cell along one axis get an arrow; longer and diagonal steps show X.
  // This is stricter than drawing a pusher on the board, where only the sign counts.
  const std::pair<std::pair<int, int>, int> cases[] = {
      {{0, 0}, '.'}, {{1, 0}, 26}, {{-1, 0}, 27}, {{0, 1}, 25},
      {{0, -1}, 24}, {{2, 0}, 'X'}, {{1, 1}, 'X'}, {{0, -2}, 'X'},
  };
  board.cursorX = 20;
  board.cursorY = 20;
  for (auto &[step, ch] : cases) {
    stat(1, 20, 20, step.first, step.second);
    drawCursorPanel();
    EXPECT_EQ(chAt(5, 75), ch) << step.first << "," << step.second;
  }
}

TEST_F(View, LongNamesKeepTheColourCode) {
  // The name is cut to 16 characters, which fills columns 62 to 77 and leaves 78 and 79 for the
  // two hex digits of the colour.
  elements.elementName[21] = "A name much longer than sixteen";
  put(2, 2, 21, 0xAB);
  board.cursorX = 2;
  board.cursorY = 2;
  tool.clipKind = 21;
  tool.clipColour = 0x3C;
  drawCursorPanel();
  drawClipPanel();
  EXPECT_EQ(screenRow(6, 62, 79), "A name much long" "AB");
  EXPECT_EQ(screenRow(10, 62, 79), "A name much long" "3C");
  // An unknown kind is named.
  put(2, 2, 99, 0x10);
  drawCursorPanel();
  EXPECT_EQ(screenRow(6, 62, 79), "Unknown         10");
}

TEST_F(View, CountPrefixField) {
  // The count is right-aligned in four columns and 0 shows as blanks. The widest value comes
  // before the short ones, so digits left over from 9999 would show in the case of 7.
  const std::pair<int, const char *> cases[] = {{0, "    "}, {9999, "9999"}, {7, "   7"}, {12, "  12"}};
  for (auto &[count, text] : cases) {
    editor.count = static_cast<std::int16_t>(count);
    drawCursorPanel();
    EXPECT_EQ(screenRow(25, 62, 65), text) << count;
    EXPECT_EQ(attrAt(25, 62), panelAttr(12));
  }
}

TEST_F(View, ModeField) {
  struct Case { int mode, aux; const char *field; int nameAttr, restAttr; };
  // Equals 0xCF: blinking white on red, used for the mode name only.
  const int blinkRed = 0x80 | 0x40 | 15;
  // The field is 13 columns wide, from 66 to 78. Only mode 5 shows aux, right-aligned after the
  // name and in colour 2; 0 is a valid number there, while -1 leaves the place blank.
  const Case cases[] = {
      {0, 0, "             ", panelAttr(7), panelAttr(7)},
      {1, 0, "TEXT         ", blinkRed, panelAttr(7)},
      {2, 0, "MASS         ", blinkRed, panelAttr(7)},
      {3, 0, "BLOCK        ", blinkRed, panelAttr(7)},
      {4, 0, "MACRO        ", blinkRed, panelAttr(7)},
      {5, 12, "BWALK  12    ", blinkRed, panelAttr(2)},
      {5, 0, "BWALK   0    ", blinkRed, panelAttr(2)},
      {5, 250, "BWALK 250    ", blinkRed, panelAttr(2)},
      {5, -1, "BWALK        ", blinkRed, panelAttr(2)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.field);
    // Start from the widest field there is, so leftovers would show.
    editor.mode = 5;
    editor.aux = 32000;
    drawCursorPanel();
    editor.mode = static_cast<std::int16_t>(c.mode);
    editor.aux = static_cast<std::int16_t>(c.aux);
    drawCursorPanel();
    EXPECT_EQ(screenRow(25, 66, 78), c.field);
    EXPECT_EQ(attrAt(25, 66), c.nameAttr);
    EXPECT_EQ(attrAt(25, 71), c.restAttr);
    EXPECT_EQ(attrAt(25, 78), c.restAttr);
  }
}

TEST_F(View, TextModeAfterMacroLeavesNoLetterBehind) {
  editor.mode = 4;
  drawCursorPanel();
  ASSERT_EQ(screenRow(25, 66, 70), "MACRO");
  // TEXT is one letter shorter than MACRO, so without padding the O would stay and the field would
  // read TEXTO.
  editor.mode = 1;
  drawCursorPanel();
  EXPECT_EQ(screenRow(25, 66, 78), "TEXT         ");
}

TEST_F(View, ModeOutsideTheKnownOnesLeavesTheField) {
  // A known mode is drawn first so there is something to leave alone. Modes without a name keep
  // the old field, unlike mode 0, which blanks it.
  editor.mode = 3;
  drawCursorPanel();
  for (int mode : {6, -1, 99}) {
    editor.mode = static_cast<std::int16_t>(mode);
    drawCursorPanel();
    EXPECT_EQ(screenRow(25, 66, 78), "BLOCK        ") << mode;
  }
}

TEST_F(View, ClipPanel) {
  board.info.setStatCount(5);
  tool.currentColour = 0x4E;
  tool.clipKind = 21;
  tool.clipColour = 0x0C;
  // A cycle of -1 marks a clip without a stat, so column 71 stays blank; the 0 set further down
  // makes the s appear.
  tool.clipStat.setCycle(-1);
  fillSentinel();
  drawClipPanel();
  EXPECT_EQ(touchedRows(), (std::vector<int>{4, 8, 9, 10}));
  EXPECT_EQ(screenRow(4, 63, 67), "ST  5");
  EXPECT_EQ(attrAt(4, 63), panelAttr(14));
  EXPECT_EQ(screenRow(8, 62, 69), "Color: \xFE");
  EXPECT_EQ(attrAt(8, 62), panelAttr(15));
  EXPECT_EQ(attrAt(8, 69), 0x4E);
  EXPECT_EQ(screenRow(9, 62, 68), "Clip:  ");
  EXPECT_EQ(chAt(9, 69), 121);
  EXPECT_EQ(attrAt(9, 69), 0x0C);
  EXPECT_EQ(chAt(9, 71), ' ');
  EXPECT_EQ(screenRow(10, 62, 79), "Kind21          0C");
  EXPECT_EQ(attrAt(10, 62), panelAttr(7));

  // An object in the clip shows its P1, and a clip stat shows "s".
  tool.clipKind = 36;
  tool.clipColour = 0x1F;
  tool.clipStat.setCycle(0);
  tool.clipStat.setU8(StatRecord::P1, 2);
  drawClipPanel();
  EXPECT_EQ(chAt(9, 69), 2);
  EXPECT_EQ(attrAt(9, 69), 0x1F);
  EXPECT_EQ(chAt(9, 71), 's');
  EXPECT_EQ(attrAt(9, 71), panelAttr(10));
  EXPECT_EQ(screenRow(10, 62, 79), "Kind36          1F");

  // A clip kind beyond the table.
  tool.clipKind = 77;
  drawClipPanel();
  EXPECT_EQ(chAt(9, 69), '?');
  EXPECT_EQ(screenRow(10, 62, 69), "Unknown ");
}

TEST_F(View, PatternRows) {
  tool.patternCount = 3;
  tool.patternKind[0] = 21;
  tool.patternColour[0] = 0x0E;
  tool.patternKind[1] = 0;
  tool.patternColour[1] = 0x70;
  tool.patternKind[2] = 120;
  tool.patternColour[2] = 0x2A;
  // This slot lies past the count of 3 and must stay hidden although it holds a kind.
  tool.patternKind[3] = 22;
  fillSentinel();
  drawPatternRow();
  EXPECT_EQ(touchedRows(), (std::vector<int>{12, 13}));
  EXPECT_EQ(chAt(12, 62), 121);
  EXPECT_EQ(attrAt(12, 62), 0x0E);
  // An empty slot kind shows its table glyph in the slot's own colour, not the grey blank that
  // drawTile gives an empty cell.
  EXPECT_EQ(chAt(12, 63), 100);
  EXPECT_EQ(attrAt(12, 63), 0x70);
  EXPECT_EQ(chAt(12, 64), '?');
  EXPECT_EQ(attrAt(12, 64), 0x2A);
  for (int col = 65; col <= 80; ++col) {
    // 17 is blue on blue, which hides whatever character stands in the unused slot.
    EXPECT_EQ(attrAt(12, col), 17) << col;
    EXPECT_EQ(chAt(12, col), 0xAA) << col;  // only the attribute changes
  }
  EXPECT_EQ(chAt(12, 61), 0xAA);
  EXPECT_EQ(screenRow(13, 62, 80), "012                ");
  EXPECT_EQ(attrAt(13, 62), panelAttr(7));

  tool.patternCount = 19;
  drawPatternRow();
  // All 19 slots are in use, from column 62 to 80. The labels show only the last digit, so slot 10
  // is 0 again and slot 18 is 8.
  EXPECT_EQ(screenRow(13, 62, 80), "0123456789012345678");
  EXPECT_NE(attrAt(12, 80), 17);

  // A count out of range (only a macro can set one) stays within the slots.
  tool.patternCount = 40;
  drawPatternRow();
  EXPECT_EQ(screenRow(13, 62, 80), "0123456789012345678");
  // A negative count acts as 0: the labels go blank and even the first slot is hidden again.
  tool.patternCount = -2;
  drawPatternRow();
  EXPECT_EQ(screenRow(13, 62, 80), std::string(19, ' '));
  EXPECT_EQ(attrAt(12, 62), 17);
}

}  // namespace
