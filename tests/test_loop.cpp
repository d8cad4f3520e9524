// The normal-mode command loop driven by key scripts: keys in, board,
// tool state and panel out.
#include "support.h"

#include "app/app.h"
#include "board/region.h"
#include "data/elements.h"
#include "macro/macro.h"

namespace {
class LoopTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::vector<BoardSpec> boards;
    for (int i = 0; i < 10; ++i) boards.push_back(playerBoard("Board " + std::to_string(i), 30, 12));
    // Board 0: a wall at (10, 3), an object with a program at (5, 5) and
    // one bound to it at (6, 5), a text cell at (8, 8).
    BoardSpec &b = boards[0];
    TileGrid tiles;
    tiles.set(30, 12, 4, 31);
    tiles.set(10, 3, 22, 14);
    tiles.set(5, 5, 36, 10);
    tiles.set(6, 5, 36, 10);
    tiles.set(8, 8, 50, 'A');
    b.runs = tiles.runs();
    b.statCount = 2;
    b.stats.push_back(statAt(5, 5, 4));
    b.stats.push_back(statAt(6, 5, -1));
    b.stats[1].setCycle(3);
    b.stats[2].setCycle(3);
    b.programs = {"", "@one", ""};
    writeBytes("TEN.ZZT", worldFile(boards));
    startUp("TEN");
  }
};
}  // namespace

TEST_F(LoopTest, CountPrefixAndCursorKeys) {
  const KeyCase<CursorAt, EditorValues> cases[] = {
      {"the fifth digit is ignored", {1, 1}, "12345", {.x = 1, .y = 1, .count = 1234}},
      {"a count moves that many cells, up to the edge", {58, 1}, "5l", {.x = 60, .y = 1, .count = 0}},
      {"< goes to the top left corner", {10, 10}, "5<", {.x = 1, .y = 1, .count = 0}},
      {"> goes to the bottom right", {10, 10}, "3<gt>", {.x = 60, .y = 25, .count = 0}},
      {"h, j, k and l move one cell each", {10, 10}, "hjkl", {.x = 10, .y = 10, .count = 0}},
      {"the arrows move as h, j, k and l", {10, 10}, "<left><down><down><up><right><right>", {.x = 11, .y = 11, .count = 0}},
      {"each count goes with its move", {10, 10}, "4j2h", {.x = 8, .y = 14, .count = 0}},
      {"Ctrl-Z goes to the player, the count dropped", {10, 10}, "7<c-z>", {.x = 30, .y = 12, .count = 0}},
      {"Esc clears the count", {10, 10}, "99<esc>", {.x = 10, .y = 10, .count = 0}},
      {"a move stops at the top row", {10, 10}, "30k", {.x = 10, .y = 1, .count = 0}},
  };
  runKeyCases(
      cases,
      [this](const CursorAt &at) {
        cursor(at.x, at.y);
        editor.count = 0;
      },
      inNormalMode(), editorValuesNow);
  runKeys("9999");
  EXPECT_EQ(screenRow(25, 62, 65), "9999");
  runKeys("<esc>");
  EXPECT_EQ(screenRow(25, 62, 65), "    ");
}

TEST_F(LoopTest, BoardSwitches) {
  // The given is the board switched to first.
  const KeyCase<int, EditorValues> cases[] = {
      {"{ without a count is board 0", 5, "{", {.count = 0, .board = 0}},
      {"{ past the last board stops at the last", 0, "300{", {.count = 0, .board = 9}},
      {"b with a count past the last board loads board 0", 0, "300b", {.count = 0, .board = 0}},
      {"[ with a count stops at board 0", 1, "3[", {.count = 0, .board = 0}},
      {"[ is the previous board", 4, "[", {.count = 0, .board = 3}},
      {"] is the next board", 4, "]", {.count = 0, .board = 5}},
      {"] with a count stops at the last board", 4, "20]", {.count = 0, .board = 9}},
      {"} is the last board", 2, "}", {.count = 0, .board = 9}},
      {"b with a count is that board", 0, "7b", {.count = 0, .board = 7}},
      {"{ with a count is that board", 3, "4{", {.count = 0, .board = 4}},
  };
  runKeyCases(cases, [](int from) { switchBoard(from); }, inNormalMode(), editorValuesNow);
  // The board shown and the panel follow, and marks stay with the cells.
  switchBoard(0);
  cursor(2, 2);
  runKeys(" ]");
  EXPECT_EQ(board.number, 1);
  EXPECT_NE(board.markAt(2, 2), 0);
  EXPECT_EQ(screenRow(3, 63, 70), "  1/  9 ");
}

TEST_F(LoopTest, EditsSurviveBoardSwitches) {
  cursor(20, 20);
  tool.clipKind = 22;
  tool.clipColour = 12;
  runKeys("p]["); // plot, leave and come back
  EXPECT_EQ(board.kindAt(20, 20), 22);
  EXPECT_EQ(board.colourAt(20, 20), 12);
  runKeys("<c-k>");
  board.kindAt(20, 20) = 0;
  loadBoard();
  EXPECT_EQ(board.kindAt(20, 20), 22);
}

TEST_F(LoopTest, YankPlotEraseAndClip) {
  cursor(5, 5);
  runKeys("y");  // stat 1 owns a program: the clip is bound to it
  EXPECT_EQ(tool.clipKind, 36);
  EXPECT_EQ(tool.clipColour, 10);
  EXPECT_EQ(tool.clipStat.programLength(), -1);
  EXPECT_GE(tool.clipStat.cycle(), 0);
  EXPECT_EQ(screen.ch[8][70], 's');  // the clip holds a stat
  cursor(40, 20);
  runKeys("p");
  int n = board.statIndexAt(40, 20);
  ASSERT_GT(n, 0);
  EXPECT_EQ(board.stats[n].programLength(), -1);
  EXPECT_EQ(board.kindAt(40, 20), 36);
  runKeys("r");
  EXPECT_EQ(tool.clipStat.cycle(), -1);
  EXPECT_EQ(screen.ch[8][70], ' ');
  cursor(10, 3);
  runKeys("yg");
  EXPECT_EQ(tool.clipKind, 22);
  EXPECT_EQ(tool.currentColour, 14);
  runKeys("d");
  EXPECT_EQ(board.kindAt(10, 3), 0);
  EXPECT_EQ(board.colourAt(10, 3), 0);
  cursor(30, 12);
  runKeys("dp");  // the player's cell is never erased or plotted over
  EXPECT_EQ(board.kindAt(30, 12), 4);
  EXPECT_EQ(board.statIndexAt(30, 12), 0);
}

TEST_F(LoopTest, ColourKeysWithCounts) {
  runKeys("3c");
  EXPECT_EQ(tool.currentColour, 11);
  EXPECT_EQ(screen.attr[7][68], 11);  // the colour sample on row 8
  cursor(10, 3);
  runKeys("12C");
  EXPECT_EQ(board.colourAt(10, 3), 12);  // (12 AND 7) + 8
  cursor(8, 8);
  runKeys("66C");
  EXPECT_EQ(board.colourAt(8, 8), 66);  // a text cell takes the character code
  runKeys("300C");
  EXPECT_EQ(board.colourAt(8, 8), 300 & 255);
  EXPECT_EQ(editor.count, 0);
}

TEST_F(LoopTest, StatsCreateDeleteAim) {
  int before = board.statCount();
  cursor(50, 20);
  runKeys("S");
  EXPECT_EQ(editor.aux, before + 1);
  EXPECT_EQ(board.statIndexAt(50, 20), before + 1);
  EXPECT_EQ(board.stats[before + 1].u8(StatRecord::UnderKind), 0);
  runKeys("S");  // a cell with a stat gets no second one
  EXPECT_EQ(board.statCount(), before + 1);
  cursor(52, 18);
  runKeys("3X");
  EXPECT_EQ(board.stats[3].stepX(), 2);
  EXPECT_EQ(board.stats[3].stepY(), -2);
  runKeys("9X");  // beyond the stat count: nothing, the count stays
  EXPECT_EQ(editor.count, 9);
  runKeys("<esc>3D");
  EXPECT_EQ(board.statCount(), before);
  EXPECT_EQ(board.statIndexAt(50, 20), -1);
  cursor(6, 5);
  runKeys("D");  // the stat goes, the tile stays
  EXPECT_EQ(board.statIndexAt(6, 5), -1);
  EXPECT_EQ(board.kindAt(6, 5), 36);
}

TEST_F(LoopTest, MovePlayer) {
  board.stats[0].setU8(StatRecord::UnderKind, 19);
  board.stats[0].setU8(StatRecord::UnderColour, 9);
  cursor(10, 3);  // the wall
  runKeys("Z");
  EXPECT_EQ(board.kindAt(30, 12), 19);
  EXPECT_EQ(board.colourAt(30, 12), 9);
  EXPECT_EQ(board.statIndexAt(30, 12), -1);
  EXPECT_EQ(board.kindAt(10, 3), 4);
  EXPECT_EQ(board.colourAt(10, 3), 31);
  EXPECT_EQ(board.statIndexAt(10, 3), 0);
  EXPECT_EQ(board.stats[0].x(), 10);
  EXPECT_EQ(board.stats[0].u8(StatRecord::UnderKind), 22);
  EXPECT_EQ(board.stats[0].u8(StatRecord::UnderColour), 14);
  EXPECT_EQ(board.info.u8(BoardInfo::EnterX), 10);
  EXPECT_EQ(board.info.u8(BoardInfo::EnterY), 3);
  cursor(5, 5);  // a cell with a stat: nothing
  runKeys("Z");
  EXPECT_EQ(board.stats[0].x(), 10);
  // A player outside the board: nothing to restore, the rest happens.
  board.stats[0].setU8(StatRecord::X, 0);
  board.statIndexAt(10, 3) = -1;
  cursor(20, 20);
  runKeys("Z");
  EXPECT_EQ(board.stats[0].x(), 20);
  EXPECT_EQ(board.statIndexAt(20, 20), 0);
}

TEST_F(LoopTest, PatternSlots) {
  cursor(10, 3);
  runKeys("Y");
  EXPECT_EQ(tool.patternKind[0], 22);
  EXPECT_EQ(tool.patternColour[0], 14);
  runKeys("19Y");
  EXPECT_EQ(editor.count, 0);
  EXPECT_EQ(tool.patternKind, (std::array<std::int16_t, 19>{22}));
  runKeys("<c-g>");
  EXPECT_EQ(tool.patternCount, 1);
  runKeys("25<c-g>");
  EXPECT_EQ(tool.patternCount, 19);
  runKeys("3<c-g>");
  cursor(8, 8);
  runKeys("2Y");
  tool.clipKind = 7;
  tool.clipColour = 9;
  runKeys("1Q");
  EXPECT_EQ(tool.patternKind[1], 7);
  // Rotation: the clip takes slot 0, each slot the next, the last the clip.
  runKeys("x");
  EXPECT_EQ(tool.clipKind, 22);
  EXPECT_EQ(tool.patternKind[0], 7);
  EXPECT_EQ(tool.patternKind[1], 50);
  EXPECT_EQ(tool.patternKind[2], 7);
  EXPECT_EQ(screenRow(13, 62, 65), "012 ");
  tool.clipStat.setCycle(2);
  runKeys("2q");
  EXPECT_EQ(tool.clipKind, 7);
  EXPECT_EQ(tool.clipStat.cycle(), -1);
}

TEST_F(LoopTest, MarksAndSwitches) {
  cursor(3, 3);
  runKeys(" ");
  EXPECT_EQ(board.markAt(3, 3), -1);
  EXPECT_EQ(screen.ch[4][68], 'M');
  runKeys("i");
  EXPECT_EQ(board.markAt(3, 3), 0);
  EXPECT_EQ(board.markAt(4, 4), -1);
  runKeys("u");
  EXPECT_EQ(board.markAt(4, 4), 0);
  board.markAt(20, 9) = -1;
  cursor(1, 1);
  runKeys("n");
  EXPECT_EQ(board.cursorX, 20);
  EXPECT_EQ(board.cursorY, 9);
  EXPECT_EQ(editor.aux, -1);
  runKeys("<c-v>");
  EXPECT_EQ(editor.statView, -1);
  EXPECT_EQ(screen.ch[23][61], 'V');
  runKeys("<c-d>");
  EXPECT_EQ(editor.defaultColours, 0);
  EXPECT_EQ(screen.ch[23][62], ' ');
}

TEST_F(LoopTest, PlacementKeys) {
  cursor(15, 15);
  int kind = keyKindOf(30);  // Alt-A
  runKeys("<a-a>");
  EXPECT_EQ(board.kindAt(15, 15), kind);
  cursor(5, 5);
  runKeys("<s-a-a>");  // with Shift the object's stat stays
  EXPECT_EQ(board.kindAt(5, 5), kind);
  EXPECT_EQ(board.statIndexAt(5, 5), 1);
}

TEST_F(LoopTest, SaveAndQuit) {
  cursor(20, 20);
  tool.clipKind = 21;
  tool.clipColour = 15;
  runKeys("p<c-s>");
  RefWorld w = refDecode(readBytes("TEN.ZZT"));
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.boards[0].tiles[19 * 60 + 19], std::make_pair(21, 15));
  EXPECT_EQ(board.number, 0);
  keys("<c-q>");
  EXPECT_EQ(exitOf(commandLoop).status, 0);
  EXPECT_EQ(readBytes("TOLVEK.DIR/0.800").size(), 664u);
}

TEST_F(LoopTest, RegionKeys) {
  // Two walls of the same kind in different colours.
  board.kindAt(12, 3) = 22;
  board.colourAt(12, 3) = 9;
  board.kindAt(11, 3) = 22;
  board.colourAt(11, 3) = 14;
  cursor(10, 3);
  runKeys("/");  // kind and colour
  EXPECT_NE(board.markAt(10, 3), 0);
  EXPECT_NE(board.markAt(11, 3), 0);
  EXPECT_EQ(board.markAt(12, 3), 0);
  runKeys("u?");  // the kind alone
  EXPECT_NE(board.markAt(12, 3), 0);
  runKeys("u<c-f>");  // flood: kind and colour, so (12, 3) stops it
  EXPECT_NE(board.markAt(11, 3), 0);
  EXPECT_EQ(board.markAt(12, 3), 0);
  runKeys("uF");
  EXPECT_NE(board.markAt(12, 3), 0);
  // The block clipboard: the three marked walls, pasted five rows down.
  writeBlockClipboard();
  runKeys("u5jM");
  EXPECT_EQ(board.kindAt(10, 8), 22);
  EXPECT_EQ(board.kindAt(12, 8), 22);
  EXPECT_EQ(board.colourAt(12, 8), 9);
}

TEST_F(LoopTest, ProgramKeyEditsTheOwnersProgram) {
  // Stat 2 is bound to stat 1: Ctrl-P on it edits stat 1's program.
  cursor(6, 5);
  runKeys("<c-p>X<esc>");
  Bytes p = readBytes("TOLVEK.DIR/0.001");
  ASSERT_GE(p.size(), 6u);
  EXPECT_EQ(std::string(p.begin() + 6, p.end()), "X@one\r");
  EXPECT_EQ(board.stats[1].programLength(), 6);
  EXPECT_EQ(board.stats[2].programLength(), -1);
  // With a count beyond the stat count nothing opens, and the count is dropped.
  runKeys("9<c-p>");
  EXPECT_EQ(editor.count, 0);
  EXPECT_EQ(screenRow(1, 62, 67), "TOLVEK");
}

// A new stat in a slot whose file an earlier stat left behind has no
// program: the editor opens empty, and Esc does not hand it the old one.
TEST_F(LoopTest, ProgramKeyOnANewStatIgnoresAnOldFileAtItsIndex) {
  cursor(6, 5);
  runKeys("1D");  // stat 2 inherits "@one" and moves to slot 1; file 2 stays
  ASSERT_EQ(board.statCount(), 1);
  ASSERT_TRUE(fileExists("TOLVEK.DIR/0.002"));
  cursor(20, 20);
  runKeys("S");
  ASSERT_EQ(board.statIndexAt(20, 20), 2);
  runKeys("<c-p>");
  EXPECT_EQ(screen.ch[1][0], 254);
  EXPECT_EQ(screen.ch[1][1], 20) << "one empty line, not the old program";
  runKeys("<c-p>X<esc>");
  Bytes p = readBytes("TOLVEK.DIR/0.002");
  ASSERT_GE(p.size(), 6u);
  EXPECT_EQ(getI16(p.data() + 4), 2);
  EXPECT_EQ(std::string(p.begin() + 6, p.begin() + 8), "X\r");
  EXPECT_EQ(board.stats[2].programLength(), 2);
  EXPECT_EQ(board.stats[1].programLength(), 4) << "the heir keeps its own program";
}

// Keys typed while a macro runs are kept, in order, for after the run; the
// break check takes only the break keys.
TEST_F(LoopTest, KeysTypedDuringAMacroRunAreKeptForAfterIt) {
  std::ofstream("TOLVEK.MAC") << "F1:;5000\\\nF1:)L\nF1:;\n";
  macroBreak = {10, 0};  // the keys typed are read all through the run
  cursor(10, 10);
  runKeys("<f1>lljl");
  macroBreak = MacroBreak{};
  EXPECT_EQ(editor.aux, 0) << "the run went on to its end";
  EXPECT_EQ(board.cursorX, 13);
  EXPECT_EQ(board.cursorY, 11);
  EXPECT_GT(memoryConsole().polls, 0);
}

// Every run can be stopped from the keyboard: Esc or Ctrl-C between
// commands, and Ctrl-C from inside a dialog the run keeps reopening.  The
// key after the break reaches normal mode.
TEST_F(LoopTest, EveryMacroRunCanBeStopped) {
  // The given is the macro file; after the break, l moves the cursor from
  // (10, 10).
  const KeyCase<const char *, EditorValues> cases[] = {
      {"Esc between commands", "F1:$", "<f1><esc>l", {.x = 11, .count = 0}},
      {"Ctrl-C between commands", "F1:)$", "<f1><c-c>l", {.x = 11, .count = 0}},
      {"Ctrl-C in the character picker", "F1:v$", "<f1><esc><esc><c-c>l", {.x = 11, .count = 0}},
      {"Ctrl-C in the colour picker", "F1:V$", "<f1><enter><c-c>l", {.x = 11, .count = 0}},
      {"Ctrl-C in the board list's help", "F1:b$", "<f1><enter><f10><c-c>l", {.x = 11, .count = 0}},
      {"Ctrl-C in the board list's search field", "F1:b$", "<f1>/<c-c>l", {.x = 11, .count = 0}},
      {"Ctrl-C in a text prompt", "F1:9^e$", "<f1>ab<enter><c-c>l", {.x = 11, .count = 0}},
  };
  macroBreak = {10, 0};
  runKeyCases(
      cases,
      [this](const char *macro) {
        std::ofstream("TOLVEK.MAC") << macro << "\n";
        cursor(10, 10);
        editor.count = 0;
      },
      inNormalMode(),
      [](const auto &row) {
        EXPECT_EQ(screenRow(1, 62, 67), "TOLVEK") << "the board is back on screen";
        EXPECT_EQ(keysHeld(), 0u);
        return EditorValues::now(row.expected);
      });
  macroBreak = MacroBreak{};
}
