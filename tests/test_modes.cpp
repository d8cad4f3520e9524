// The TEXT, BLOCK, MASS and MACRO modes driven by key scripts from the
// normal-mode loop: keys in, cells, marks, cursor and mode value out.
#include "support.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "board/region.h"
#include "data/elements.h"
#include "screen/view.h"

namespace {

// A world of two boards; board 0 holds the player at (30, 12), a wall at
// (10, 3), an object with a program at (5, 5) (stat 1) and one bound to it
// at (6, 5) (stat 2).
class ModeTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::vector<BoardSpec> boards{playerBoard("Zero", 30, 12), playerBoard("One", 30, 12)};
    BoardSpec &b = boards[0];
    TileGrid tiles;
    tiles.set(30, 12, 4, 31);
    tiles.set(10, 3, 22, 14);
    tiles.set(5, 5, 36, 10);
    tiles.set(6, 5, 36, 10);
    b.runs = tiles.runs();
    b.statCount = 2;
    b.stats.push_back(statAt(5, 5, 4));
    b.stats.push_back(statAt(6, 5, -1));
    b.stats[1].setCycle(3);
    b.stats[2].setCycle(3);
    b.programs = {"", "@one", ""};
    writeBytes("TWO.ZZT", worldFile(boards));
    writeMacros();
    startUp("TWO");
    tool.currentColour = 12;
  }
  // The world's own macro file, so that no other macro file takes part.
  // Each macro of MACRO mode leaves a mode value (,O) and marks its run in
  // the count or aux value.
  static void writeMacros() {
    std::ofstream("TWO.MAC") << "Macros of the mode tests.\n"
                                "=n:;,O\n"
                                "=t:8A;1,O;3\n"
                                "=m:2,O;\n"
                                "=b:5X;7Y;3,O;\n"
                                "=w:5,O;\n"
                                "=z:77,O;\n"
                                "=c:42A;\n"
                                "=e:E;\n"
                                "^A:9A;\n"
                                "^M:13A;\n"
                                "==:61A;\n";
  }
  // Runs keys in a mode entered the way MACRO mode enters it: with the
  // count, aux value and anchor as they stand.
  void runIn(void (*mode)(), const std::string &script) {
    keys(script);
    untilKeysEnd(mode);
  }
  // Board 0 as it was, without marks: the edits of a case are only in
  // memory until a board switch stores them.
  void restore() {
    board.number = 0;
    loadBoard();
    std::memset(board.mark, 0, sizeof board.mark);
    editor = EditorState{};
    tool.currentColour = 12;
  }
  void mark(std::initializer_list<std::pair<int, int>> cells) {
    for (auto [x, y] : cells) board.markAt(x, y) = -1;
  }
  static std::string modeField() { return screenRow(25, 66, 70); }
};

// ---- TEXT -------------------------------------------------------------------

TEST_F(ModeTest, TextEntryTakesColourAndMargin) {
  struct Case {
    const char *keys;
    int currentColour, wantColour;
  };
  const Case cases[] = {
      {"t", 12, 4},    // current colour AND 7
      {"t", 8, 7},     // 0 after AND 7: white
      {"3t", 14, 3},   // the count
      {"9t", 14, 1},   // count AND 7
      {"8t", 14, 6},   // count AND 7 is 0: the current colour
      {"16t", 0, 7},
  };
  for (const auto &c : cases) {
    cursor(17, 4);
    editor.count = 0;  // a run ending in TEXT mode leaves its colour behind
    tool.currentColour = static_cast<std::int16_t>(c.currentColour);
    runKeys(c.keys);
    EXPECT_EQ(editor.mode, 1) << c.keys;
    EXPECT_EQ(editor.count, c.wantColour) << c.keys;
    EXPECT_EQ(editor.aux, 17) << c.keys;
  }
  EXPECT_EQ(modeField(), "TEXT ");
}

TEST_F(ModeTest, TextColourCyclesWithCtrlC) {
  runKeys("t<c-c><c-c><c-c>");
  EXPECT_EQ(editor.count, 7);
  EXPECT_EQ(screenRow(25, 62, 65), "   7");
  cursor(20, 20);
  editor.count = 0;
  runKeys("t<c-c><c-c><c-c><c-c>a");
  EXPECT_EQ(editor.count, 1);
  EXPECT_EQ(board.kindAt(20, 20), 47);  // blue text
}

TEST_F(ModeTest, TypingWritesTextCells) {
  cursor(20, 10);
  runKeys("tHi");
  EXPECT_EQ(board.kindAt(20, 10), 50);  // red text from current colour 12
  EXPECT_EQ(board.colourAt(20, 10), 'H');
  EXPECT_EQ(board.kindAt(21, 10), 50);
  EXPECT_EQ(board.colourAt(21, 10), 'i');
  EXPECT_EQ(board.cursorX, 22);
  EXPECT_EQ(screen.ch[9][19], 'H');
  // Bytes above 127 are characters too.
  memoryConsole().push(Key::byte(219));
  memoryConsole().push(Key::byte(27));
  untilKeysEnd(enterTextMode);
  EXPECT_EQ(board.colourAt(22, 10), 219);
  EXPECT_EQ(editor.mode, 0);
}

TEST_F(ModeTest, TypingAtTheRightEdgeOverwritesTheLastCell) {
  cursor(59, 2);
  runKeys("tab");
  EXPECT_EQ(board.colourAt(59, 2), 'a');
  EXPECT_EQ(board.colourAt(60, 2), 'b');
  EXPECT_EQ(board.cursorX, 60);
  runKeys("tc");
  EXPECT_EQ(board.colourAt(60, 2), 'c');
  EXPECT_EQ(board.cursorX, 60);
}

TEST_F(ModeTest, TypingOverAStatDeletesItButSparesThePlayer) {
  cursor(5, 5);
  runKeys("tQ");
  EXPECT_EQ(board.kindAt(5, 5), 50);
  EXPECT_EQ(board.statIndexAt(5, 5), -1);
  EXPECT_EQ(board.statCount(), 1);
  // The bound stat inherited the program and moved into slot 1.
  EXPECT_EQ(board.statIndexAt(6, 5), 1);
  EXPECT_GT(board.stats[1].programLength(), 0);
  cursor(29, 12);
  runKeys("tXYZ");  // Y falls on the player's cell: not written, the cursor moves on
  EXPECT_EQ(board.colourAt(29, 12), 'X');
  EXPECT_EQ(board.kindAt(30, 12), 4);
  EXPECT_EQ(board.statIndexAt(30, 12), 0);
  EXPECT_EQ(board.colourAt(30, 12), 31);
  EXPECT_EQ(board.colourAt(31, 12), 'Z');
}

TEST_F(ModeTest, EnterReturnsToTheLeftMargin) {
  struct Case {
    int x, y;
    const char *keys;
    int wantX, wantY;
  };
  const Case cases[] = {
      {10, 5, "tabc<enter>", 10, 6},
      {10, 25, "tabc<enter>", 10, 25},           // the last row stays
      {15, 3, "t<right><right><c-x>ab<enter>", 17, 4},
      {15, 3, "t<tab><tab><left><up><enter>", 15, 3},
      {3, 1, "t<up><left><left><left>", 1, 1},
      {58, 25, "t<down><right><right><right>", 60, 25},
      {10, 10, "t<right><right>", 12, 10},       // the count (colour) is no repeat
  };
  for (const auto &c : cases) {
    cursor(c.x, c.y);
    runKeys(c.keys);
    EXPECT_EQ(board.cursorX, c.wantX) << c.keys;
    EXPECT_EQ(board.cursorY, c.wantY) << c.keys;
    EXPECT_EQ(editor.mode, 1) << c.keys;
  }
}

TEST_F(ModeTest, Backspace) {
  board.kindAt(1, 7) = 22;
  cursor(1, 7);
  runKeys("t<bs>");  // at x = 1 the cell under the cursor goes
  EXPECT_EQ(board.kindAt(1, 7), 0);
  EXPECT_EQ(board.cursorX, 1);
  cursor(40, 7);
  runKeys("tab<bs>");
  EXPECT_EQ(board.kindAt(41, 7), 0);
  EXPECT_EQ(board.colourAt(41, 7), 0);
  EXPECT_EQ(board.colourAt(40, 7), 'a');
  EXPECT_EQ(board.cursorX, 41);
  cursor(6, 5);
  runKeys("t<bs>");  // over the object at (5, 5): its stat goes too
  EXPECT_EQ(board.kindAt(5, 5), 0);
  EXPECT_EQ(board.statIndexAt(5, 5), -1);
  EXPECT_EQ(board.statCount(), 1);
  cursor(31, 12);
  runKeys("t<bs>");  // the player stays
  EXPECT_EQ(board.cursorX, 30);
  EXPECT_EQ(board.kindAt(30, 12), 4);
  EXPECT_EQ(board.statIndexAt(30, 12), 0);
}

TEST_F(ModeTest, CtrlPTypesAPickedCharacter) {
  cursor(12, 12);
  runKeys("2t<c-p>41<enter>z");  // the picker: hex 4, 1 gives 65
  EXPECT_EQ(board.kindAt(12, 12), 48);
  EXPECT_EQ(board.colourAt(12, 12), 65);
  EXPECT_EQ(board.colourAt(13, 12), 'z');
  cursor(30, 12);
  runKeys("t<c-p>q");  // no picker on the player's cell; q is typed next
  EXPECT_EQ(board.kindAt(30, 12), 4);
  EXPECT_EQ(board.colourAt(31, 12), 'q');
}

TEST_F(ModeTest, EscLeavesTextMode) {
  cursor(20, 20);
  runKeys("3t<esc>l");
  EXPECT_EQ(editor.mode, 0);
  EXPECT_EQ(editor.count, 0);
  EXPECT_EQ(board.cursorX, 21);
  EXPECT_EQ(modeField(), "     ");
  EXPECT_EQ(editor.aux, 20);  // the margin stays in the aux value
}

TEST_F(ModeTest, TextModeEnteredWithAnyCountAndMargin) {
  // As MACRO mode enters it: the count and aux value a macro left.
  struct Case {
    int count, aux;
    int wantKind, wantMarginX;
  };
  const Case cases[] = {
      {9999, 500, 46 + 7, 60},  // 9999 AND 7 = 7; the margin is held on the board
      {0, -3, 46 + 7, 1},
      {-1, 0, 46 + 7, 1},
      {12, 30, 46 + 4, 30},
      {5, 8, 46 + 5, 8},
  };
  for (const auto &c : cases) {
    cursor(20, 20);
    editor.count = static_cast<std::int16_t>(c.count);
    editor.aux = static_cast<std::int16_t>(c.aux);
    runIn(textMode, "W<enter>");
    EXPECT_EQ(board.kindAt(20, 20), c.wantKind) << c.count;
    EXPECT_EQ(board.cursorX, c.wantMarginX) << c.aux;
    EXPECT_EQ(board.cursorY, 21);
  }
  // A cursor a macro put off the board writes nothing.
  cursor(0, 40);
  runIn(textMode, "a<bs><c-p><enter>");
  EXPECT_EQ(board.cursorY, 40);
}

TEST_F(ModeTest, HelpPagesOfEachMode) {
  struct Case {
    const char *keys;
    const char *text;
    int mode;
  };
  const Case cases[] = {
      {"t<f10>", "Any character is typed onto", 1},
      {"m<f10>", "Marks into the block clipboard", 2},
      {"m<f9>", "Shark", 2},
      {"v<f10>", "Count before a move", 3},
      {"=<f10>", "Run macro ^A", 4},
      {"w<f10>", "Back to normal mode (Enter)", 5},
  };
  for (const auto &c : cases) {
    runKeys(c.keys);
    EXPECT_TRUE(screenHas(c.text)) << c.keys;
    EXPECT_EQ(editor.mode, c.mode) << c.keys;
  }
  // After the page the mode goes on.
  cursor(20, 20);
  runKeys("t<f10><esc>Z");
  EXPECT_EQ(board.colourAt(20, 20), 'Z');
  EXPECT_EQ(screen.ch[19][19], 'Z');
}

// ---- BLOCK ------------------------------------------------------------------

TEST_F(ModeTest, BlockMarkingKeys) {
  // The block (20, 10)-(23, 12); (21, 11) is marked inside it beforehand and
  // (40, 20) outside, which no block key touches.
  struct Case {
    const char *finish;
    int inside, markedInside;  // mark wanted at (21, 11) and elsewhere in the block
  };
  const Case cases[] = {
      {"i", 0, -1}, {"c", 0, 0}, {"s", -1, -1}, {"<enter>", -1, -1},
  };
  for (const auto &c : cases) {
    std::memset(board.mark, 0, sizeof board.mark);
    mark({{21, 11}, {40, 20}});
    cursor(20, 10);
    runKeys(std::string("v3l2j") + c.finish);
    EXPECT_EQ(editor.mode, 0) << c.finish;
    EXPECT_EQ(board.markAt(21, 11), c.inside) << c.finish;
    EXPECT_EQ(board.markAt(20, 10), c.markedInside) << c.finish;
    EXPECT_EQ(board.markAt(23, 12), c.markedInside) << c.finish;
    EXPECT_EQ(board.markAt(24, 12), 0) << c.finish;
    EXPECT_EQ(board.markAt(40, 20), -1) << c.finish;
    EXPECT_EQ(board.cursorX, 23);
    EXPECT_EQ(board.cursorY, 12);
  }
  runKeys("v5ju");  // every mark of the board goes
  EXPECT_EQ(markedCount(), 0);
  EXPECT_EQ(editor.mode, 0);
  runKeys("v9<esc>");
  EXPECT_EQ(editor.mode, 0);
  EXPECT_EQ(editor.count, 0);
  EXPECT_EQ(markedCount(), 0);
}

TEST_F(ModeTest, SemicolonSwapsCornersSoTheOtherOneMoves) {
  cursor(10, 10);
  runKeys("v2l2j;");
  EXPECT_EQ(board.cursorX, 10);
  EXPECT_EQ(board.cursorY, 10);
  EXPECT_EQ(editor.anchorX, 12);
  EXPECT_EQ(editor.anchorY, 12);
  runKeys("v2l2j;hks");  // anchor (12, 12), cursor now (9, 9)
  EXPECT_EQ(board.markAt(9, 9), -1);
  EXPECT_EQ(board.markAt(12, 12), -1);
  EXPECT_EQ(board.markAt(13, 12), 0);
  EXPECT_EQ(markedCount(), 16);
  // An anchor a macro left off the board: the cursor lands on the board.
  runKeys("u");
  cursor(5, 5);
  editor.anchorX = 200;
  editor.anchorY = -4;
  runIn(blockMode, ";s");
  EXPECT_EQ(board.cursorX, 60);
  EXPECT_EQ(board.cursorY, 1);
  EXPECT_EQ(board.markAt(60, 1), -1);
  EXPECT_EQ(board.markAt(5, 5), -1);
}

TEST_F(ModeTest, BlockCursorKeys) {
  struct Case {
    const char *keys;
    int wantX, wantY;
  };
  const Case cases[] = {
      {"v3l", 13, 10}, {"v<right><down>", 11, 11}, {"v2<left>k", 8, 9},
      {"v<lt>", 1, 1}, {"v<gt>", 60, 25},           {"v5<c-z>", 30, 12},
  };
  for (const auto &c : cases) {
    cursor(10, 10);
    runKeys(c.keys);
    EXPECT_EQ(board.cursorX, c.wantX) << c.keys;
    EXPECT_EQ(board.cursorY, c.wantY) << c.keys;
    EXPECT_EQ(editor.anchorX, 10) << c.keys;
    EXPECT_EQ(editor.mode, 3) << c.keys;
    EXPECT_EQ(editor.count, 0) << c.keys;
  }
}

TEST_F(ModeTest, BlockHighlightFollowsKeysAndGoesWithTheMode) {
  cursor(10, 10);
  runKeys("v");
  EXPECT_NE(screen.attr[9][10], 73);  // nothing shown before the first key
  runKeys("v2l1j");
  // The cursor cell shows the cursor marker; the rest of the block is lit.
  EXPECT_EQ(screen.attr[9][9], 73);   // (10, 10)
  EXPECT_EQ(screen.attr[10][10], 73);  // (11, 11)
  EXPECT_NE(screen.attr[9][12], 73);  // (13, 10) is outside
  EXPECT_EQ(modeField(), "BLOCK");
  cursor(10, 10);
  runKeys("v2l1j<esc>");
  EXPECT_NE(screen.attr[9][9], 73);
  EXPECT_NE(screen.attr[10][10], 73);
  EXPECT_EQ(markedCount(), 0);
  // Shrinking the block takes the light off the cells it leaves.
  cursor(10, 10);
  runKeys("v2l1jh");
  EXPECT_NE(screen.attr[10][11], 73);  // (12, 11)
  EXPECT_EQ(screen.attr[9][10], 73);
}

TEST_F(ModeTest, BlockMirrors) {
  cursor(10, 3);  // the wall at the left end of a block four wide
  runKeys("v3lHl");  // l: the cursor marker leaves (13, 3)
  EXPECT_EQ(editor.mode, 0);
  EXPECT_EQ(board.kindAt(13, 3), 22);
  EXPECT_EQ(board.kindAt(10, 3), 0);
  EXPECT_EQ(markedCount(), 0);
  EXPECT_EQ(screen.ch[2][12], displayCharOf(22));
  cursor(13, 3);
  runKeys("v4jV");
  EXPECT_EQ(editor.mode, 0);
  EXPECT_EQ(board.kindAt(13, 7), 22);
  EXPECT_EQ(board.kindAt(13, 3), 0);
  // Marks in the block stay as they were.
  mark({{13, 7}});
  cursor(13, 7);
  runKeys("vlH");
  EXPECT_EQ(board.kindAt(14, 7), 22);
  EXPECT_EQ(board.markAt(13, 7), -1);
  EXPECT_EQ(board.markAt(14, 7), 0);
}

TEST_F(ModeTest, BlockIntoMassKeepsTheCount) {
  struct Case {
    const char *keys;
  };
  // The count typed in MASS mode, or carried from BLOCK mode.
  const Case cases[] = {{"vlm3l"}, {"vl3ml"}};
  for (const auto &c : cases) {
    restore();
    cursor(10, 3);
    board.kindAt(11, 3) = 23;
    board.colourAt(11, 3) = 9;
    runKeys(c.keys);
    EXPECT_EQ(editor.mode, 2) << c.keys;
    EXPECT_EQ(editor.count, 0) << c.keys;
    EXPECT_EQ(board.kindAt(13, 3), 22) << c.keys;
    EXPECT_EQ(board.kindAt(14, 3), 23) << c.keys;
    EXPECT_EQ(board.colourAt(14, 3), 9) << c.keys;
    EXPECT_EQ(board.kindAt(10, 3), 22) << c.keys;  // the copy leaves the original
    EXPECT_EQ(board.markAt(13, 3), -1) << c.keys;
    EXPECT_EQ(board.markAt(14, 3), -1) << c.keys;
    EXPECT_EQ(board.markAt(10, 3), 0) << c.keys;
    EXPECT_EQ(markedCount(), 2) << c.keys;
    EXPECT_EQ(board.cursorX, 14) << c.keys;
    EXPECT_EQ(modeField(), "MASS ");
  }
}

TEST_F(ModeTest, BlockIntoMacroMarksTheBlock) {
  cursor(2, 2);
  runKeys("vjl=");
  EXPECT_EQ(editor.mode, 4);
  EXPECT_EQ(markedCount(), 4);
  EXPECT_EQ(modeField(), "MACRO");
  runKeys("vjl=<esc>");
  EXPECT_EQ(editor.mode, 0);
}

// ---- MASS -------------------------------------------------------------------

TEST_F(ModeTest, MassOneShotsLowerClearsUpperKeeps) {
  struct Case {
    char key;
    bool (*effect)();
  };
  // Marked: the wall (10, 3), the object (5, 5) with stat 1 and the empty
  // (20, 20); clip kind 21 colour 15, pattern slot 0 kind 23 colour 9.
  const Case cases[] = {
      {'c', [] { return board.colourAt(20, 20) == 12 && board.colourAt(10, 3) == 12 && board.kindAt(10, 3) == 22; }},
      {'d', [] { return board.kindAt(10, 3) == 0 && board.kindAt(5, 5) == 0 && board.statIndexAt(5, 5) == 1; }},
      {'f', [] { return board.kindAt(20, 20) == 21 && board.colourAt(20, 20) == 15 && board.kindAt(10, 3) == 22; }},
      {'p', [] { return board.kindAt(20, 20) == 21 && board.kindAt(10, 3) == 21 && board.statIndexAt(5, 5) == -1; }},
      {'r', [] { return board.kindAt(20, 20) == 23 && board.colourAt(10, 3) == 9; }},
      {'s', [] { return board.kindAt(10, 3) != 22 && (board.kindAt(5, 5) == 22 || board.kindAt(20, 20) == 22); }},
      {'x', [] { return board.statIndexAt(5, 5) == -1 && board.kindAt(5, 5) == 36 && board.statCount() == 1; }},
      {'z', [] { return board.statIndexAt(5, 5) == -1 && board.kindAt(5, 5) == 0 && board.kindAt(10, 3) == 0; }},
      {'a', [] { return std::filesystem::file_size(sessionFileName(0, 557)) > 0; }},
  };
  for (const auto &c : cases)
    for (bool upper : {false, true}) {
      restore();
      tool.clipKind = 21;
      tool.clipColour = 15;
      tool.patternKind[0] = 23;
      tool.patternColour[0] = 9;
      mark({{10, 3}, {5, 5}, {20, 20}});
      char key = upper ? static_cast<char>(c.key - 32) : c.key;
      runKeys(std::string("m") + key);
      EXPECT_TRUE(c.effect()) << key;
      EXPECT_EQ(editor.mode, 0) << key;
      EXPECT_EQ(markedCount(), upper ? 3 : 0) << key;
      EXPECT_EQ(modeField(), "     ") << key;
    }
}

TEST_F(ModeTest, MassColourWithACount) {
  mark({{10, 3}});
  runKeys("m3c");
  EXPECT_EQ(board.colourAt(10, 3), 11);  // (3 AND 7) + 8
  EXPECT_EQ(editor.count, 0);
  mark({{10, 3}});
  tool.currentColour = 300;  // a macro's value: only its low byte is a colour
  runKeys("mC");
  EXPECT_EQ(board.colourAt(10, 3), 300 & 255);
  EXPECT_EQ(board.markAt(10, 3), -1);
  runKeys("mc");  // marks gone, the colour stays
  EXPECT_EQ(markedCount(), 0);
}

TEST_F(ModeTest, MassNeverWritesThePlayer) {
  mark({{30, 12}, {10, 3}});
  runKeys("md");
  EXPECT_EQ(board.kindAt(30, 12), 4);
  EXPECT_EQ(board.kindAt(10, 3), 0);
  mark({{30, 12}});
  runKeys("mz");
  EXPECT_EQ(board.kindAt(30, 12), 4);
  EXPECT_EQ(board.statIndexAt(30, 12), 0);
}

TEST_F(ModeTest, MassPlacementKeys) {
  const int kind = keyKindOf(30);  // Alt-A
  ASSERT_NE(kind, 22);
  mark({{10, 3}, {30, 12}});
  runKeys("m<a-a>");
  EXPECT_EQ(board.kindAt(10, 3), kind);
  EXPECT_EQ(board.colourAt(10, 3), 14);  // the colour stays
  EXPECT_EQ(board.kindAt(30, 12), 4);
  EXPECT_EQ(markedCount(), 0);
  EXPECT_EQ(editor.mode, 0);
  mark({{20, 20}});
  const int other = keyKindOf(17);  // Alt-W
  runKeys("m<s-a-w>");  // Shift keeps the marks
  EXPECT_EQ(board.kindAt(20, 20), other);
  EXPECT_EQ(board.markAt(20, 20), -1);
  EXPECT_EQ(editor.mode, 0);
}

TEST_F(ModeTest, MassShiftsWithCounts) {
  struct Case {
    const char *keys;
    int wantX, wantY;
  };
  const Case cases[] = {
      {"ml", 21, 10},     {"m3l", 23, 10},       {"m2h", 18, 10},      {"m2j", 20, 12},
      {"mk", 20, 9},      {"m<right>", 21, 10},  {"m4<left>", 16, 10}, {"m<down><down>", 20, 12},
      {"m2<up>", 20, 8},  {"m2l3j", 22, 13},
  };
  for (const auto &c : cases) {
    std::memset(board.mark, 0, sizeof board.mark);
    for (int x = 1; x <= BoardWidth; ++x)
      for (int y = 5; y <= 15; ++y) board.kindAt(x, y) = 0;
    board.kindAt(20, 10) = 22;
    mark({{20, 10}});
    cursor(20, 10);
    runKeys(c.keys);
    EXPECT_EQ(editor.mode, 2) << c.keys;
    EXPECT_EQ(editor.count, 0) << c.keys;
    EXPECT_EQ(board.cursorX, c.wantX) << c.keys;
    EXPECT_EQ(board.cursorY, c.wantY) << c.keys;
    EXPECT_EQ(board.kindAt(c.wantX, c.wantY), 22) << c.keys;
    EXPECT_EQ(board.markAt(c.wantX, c.wantY), -1) << c.keys;
    EXPECT_EQ(markedCount(), 1) << c.keys;
  }
  // Beyond the right edge the copy is dropped with its mark.
  std::memset(board.mark, 0, sizeof board.mark);
  mark({{20, 10}});
  cursor(20, 10);
  runKeys("m99l");
  EXPECT_EQ(board.cursorX, 60);
  EXPECT_EQ(markedCount(), 0);
}

TEST_F(ModeTest, MassOtherKeys) {
  cursor(7, 7);
  runKeys("m.");
  EXPECT_EQ(board.markAt(7, 7), -1);
  EXPECT_EQ(editor.mode, 2);
  runKeys("m5q");  // no command: the mode and the count go on
  EXPECT_EQ(editor.mode, 2);
  EXPECT_EQ(editor.count, 5);
  EXPECT_EQ(screenRow(25, 62, 65), "   5");
  runKeys("<esc>m12<esc>");
  EXPECT_EQ(editor.mode, 0);
  EXPECT_EQ(editor.count, 0);
  EXPECT_EQ(board.markAt(7, 7), -1);  // leaving keeps the marks
  runKeys("4m");  // the count carries into MASS mode
  EXPECT_EQ(editor.count, 4);
}

// ---- MACRO ------------------------------------------------------------------

TEST_F(ModeTest, MacroModeEntryAndEsc) {
  runKeys("=");
  EXPECT_EQ(editor.mode, 4);
  EXPECT_EQ(modeField(), "MACRO");
  runKeys("7=<esc>");
  EXPECT_EQ(editor.mode, 0);
  EXPECT_EQ(editor.count, 0);
  EXPECT_EQ(modeField(), "     ");
}

TEST_F(ModeTest, MacroModeRunsTheKeysMacros) {
  struct Case {
    const char *keys;
    int aux;
  };
  const Case cases[] = {{"=c", 42}, {"=<c-a>", 9}, {"=<enter>", 13}, {"==", 61}, {"=c=<c-a>", 9}};
  for (const auto &c : cases) {
    editor.aux = 0;
    runKeys(c.keys);
    EXPECT_EQ(editor.aux, c.aux) << c.keys;
    EXPECT_EQ(editor.mode, 4) << c.keys;
  }
  runKeys("=5q");  // keys without a macro run nothing
  EXPECT_EQ(editor.mode, 4);
  EXPECT_EQ(editor.count, 0);
}

// The mode value a macro leaves decides what MACRO mode does next.
TEST_F(ModeTest, MacroModeFollowsTheModeValue) {
  struct Case {
    const char *keys;
    int wantMode;
    bool (*check)();
  };
  const Case cases[] = {
      // Normal mode again: l moves the cursor.
      {"=nl", 0, [] { return board.cursorX == 21 && board.markAt(20, 10) == 0; }},
      // TEXT with the colour (3) and margin (8) the macro left.
      {"=tx<enter>", 1,
       [] { return board.kindAt(20, 10) == 49 && board.colourAt(20, 10) == 'x' && board.cursorX == 8 && board.cursorY == 11; }},
      // TEXT's Esc goes to normal mode, not back to MACRO mode.
      {"=t<esc>", 0, [] { return editor.count == 0; }},
      {"=m.", 2, [] { return board.markAt(20, 10) == -1; }},
      // BLOCK with the anchor the macro set.
      {"=bs", 0,
       [] { return board.markAt(5, 7) == -1 && board.markAt(20, 10) == -1 && board.markAt(4, 7) == 0 && board.markAt(21, 10) == 0; }},
      // Any other value: still MACRO mode, c runs =c.
      {"=wc", 5, [] { return editor.aux == 42; }},
      {"=zc", 77, [] { return editor.aux == 42; }},
      {"=b=c", 4, [] { return editor.aux == 42 && board.markAt(5, 7) == -1; }},
  };
  for (const auto &c : cases) {
    restore();
    cursor(20, 10);
    runKeys(c.keys);
    EXPECT_EQ(editor.mode, c.wantMode) << c.keys;
    EXPECT_TRUE(c.check()) << c.keys;
  }
}

// Panel row 4 shows the stat count as it is before the next key is read,
// whatever changed it: typing over stats, MASS operations, the way back to
// normal mode, a macro.
TEST_F(ModeTest, PanelStatCountFollowsEveryChange) {
  struct Case {
    int x, y;
    const char *keys;
    int mode;  // where the script leaves the editor
  };
  const Case cases[] = {
      {5, 5, "tx", 1},             // the object's stat goes; its heir keeps the program
      {6, 5, "tx<esc>", 0},
      {7, 5, "t<bs>", 1},          // Backspace onto the bound object
      {20, 20, "mP", 0},           // the clip's stat plotted on each mark, nothing redrawn
      {20, 20, "m2P", 0},
      {20, 20, "=e", 4},           // a macro makes a stat at the cursor
  };
  for (const auto &c : cases) {
    restore();
    tool.clipKind = 41;
    tool.clipColour = 12;
    tool.clipStat = StatRecord{};
    tool.clipStat.setCycle(2);
    mark({{20, 20}, {22, 20}});
    redrawAll();
    const int before = board.statCount();
    ASSERT_EQ(screenRow(4, 63, 80), formatUsing("ST###", {before}) + std::string(13, ' '));
    cursor(c.x, c.y);
    runKeys(c.keys);
    EXPECT_EQ(editor.mode, c.mode) << c.keys;
    EXPECT_NE(board.statCount(), before) << c.keys;
    EXPECT_EQ(screenRow(4, 63, 67), formatUsing("ST###", {board.statCount()})) << c.keys;
    // The visible cursor stays on the board cursor.
    EXPECT_EQ(screen.row, board.cursorY) << c.keys;
    EXPECT_EQ(screen.col, board.cursorX) << c.keys;
  }
  // A count that does not fit the picture (a damaged file) is blanked to
  // the row's end when it becomes short again.
  restore();
  board.info.setStatCount(-32768);
  drawClipPanel();
  EXPECT_EQ(screenRow(4, 63, 80), "ST-32768" + std::string(10, ' '));
  board.info.setStatCount(2);
  cursor(1, 1);
  runKeys("");
  EXPECT_EQ(screenRow(4, 63, 80), "ST  2" + std::string(13, ' '));
}

}  // namespace
