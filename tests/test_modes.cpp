// The TEXT, BLOCK, MASS and MACRO modes driven by key scripts from the
// normal-mode loop: keys in, cells, marks, cursor and mode value out.
#include "support.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "board/region.h"
#include "data/elements.h"
#include "view/view.h"

namespace {

// A help page's text on the screen, and the mode the editor is in.
struct PageShown {
  std::string text;
  int mode;
  bool operator==(const PageShown &) const = default;
};
std::ostream &operator<<(std::ostream &out, const PageShown &p) {
  return out << "\"" << p.text << "\" on the screen, mode " << p.mode;
}

// The marks BLOCK mode leaves on the block (20, 10)-(23, 12): at (21, 11),
// marked before the block was drawn round it, and at two corners.
struct BlockMarks {
  int markedBefore, topLeft, bottomRight;
  bool operator==(const BlockMarks &) const = default;
};
std::ostream &operator<<(std::ostream &out, const BlockMarks &m) {
  return out << "marks " << m.markedBefore << " at (21, 11), " << m.topLeft << " at (20, 10), " << m.bottomRight
             << " at (23, 12)";
}

// What a MASS one-shot did to the marked cells, and how many marks are
// left.
struct OneShot {
  Condition effect;
  int marked;
  bool operator==(const OneShot &) const = default;
};
std::ostream &operator<<(std::ostream &out, const OneShot &o) {
  return out << o.effect << "; " << o.marked << " cells marked";
}

// The mode a MACRO mode run ends in, and what the run did.
struct MacroRun {
  int mode;
  Condition effect;
  bool operator==(const MacroRun &) const = default;
};
std::ostream &operator<<(std::ostream &out, const MacroRun &r) {
  return out << "mode " << r.mode << "; " << r.effect;
}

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
  // The given is the current colour; the text colour is the count, the
  // margin the aux value.
  const KeyCase<int, EditorValues> cases[] = {
      {"the current colour AND 7", 12, "t", {.count = 4, .aux = 17, .mode = 1}},
      {"0 after AND 7 is white", 8, "t", {.count = 7, .aux = 17, .mode = 1}},
      {"the count", 14, "3t", {.count = 3, .aux = 17, .mode = 1}},
      {"the count AND 7", 14, "9t", {.count = 1, .aux = 17, .mode = 1}},
      {"a count AND 7 of 0 takes the current colour", 14, "8t", {.count = 6, .aux = 17, .mode = 1}},
      {"both 0 after AND 7: white", 0, "16t", {.count = 7, .aux = 17, .mode = 1}},
  };
  runKeyCases(
      cases,
      [this](int currentColour) {
        cursor(17, 4);
        editor.count = 0;  // a run ending in TEXT mode leaves its colour behind
        tool.currentColour = static_cast<std::int16_t>(currentColour);
      },
      inNormalMode(), editorValuesNow);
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
  const KeyCase<CursorAt, EditorValues> cases[] = {
      {"Enter goes to the margin on the next row", {10, 5}, "tabc<enter>", {.x = 10, .y = 6, .mode = 1}},
      {"on the last row the row stays", {10, 25}, "tabc<enter>", {.x = 10, .y = 25, .mode = 1}},
      {"Ctrl-X puts the margin at the cursor", {15, 3}, "t<right><right><c-x>ab<enter>", {.x = 17, .y = 4, .mode = 1}},
      {"Tab and the arrows move the cursor", {15, 3}, "t<tab><tab><left><up><enter>", {.x = 15, .y = 3, .mode = 1}},
      {"the arrows stop at the top left", {3, 1}, "t<up><left><left><left>", {.x = 1, .y = 1, .mode = 1}},
      {"and at the bottom right", {58, 25}, "t<down><right><right><right>", {.x = 60, .y = 25, .mode = 1}},
      {"the count (the colour) repeats no move", {10, 10}, "t<right><right>", {.x = 12, .y = 10, .mode = 1}},
  };
  runKeyCases(cases, [this](const CursorAt &at) { cursor(at.x, at.y); }, inNormalMode(), editorValuesNow);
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
  // The given is the count and the aux value; the text written at
  // (20, 20) has the kind of its colour, Enter goes to the margin.
  struct CountAndAux {
    int count, aux;
  };
  const KeyCase<CountAndAux, std::pair<CellValues, EditorValues>> cases[] = {
      {"9999 AND 7 is 7; the margin is held on the board", {9999, 500}, "W<enter>",
       {{.x = 20, .y = 20, .kind = 46 + 7}, {.x = 60, .y = 21}}},
      {"colour 0 is white; a margin left of the board is 1", {0, -3}, "W<enter>",
       {{.x = 20, .y = 20, .kind = 46 + 7}, {.x = 1, .y = 21}}},
      {"-1 AND 7 is 7; margin 0 is 1", {-1, 0}, "W<enter>", {{.x = 20, .y = 20, .kind = 46 + 7}, {.x = 1, .y = 21}}},
      {"12 AND 7 is 4", {12, 30}, "W<enter>", {{.x = 20, .y = 20, .kind = 46 + 4}, {.x = 30, .y = 21}}},
      {"count 5, margin 8", {5, 8}, "W<enter>", {{.x = 20, .y = 20, .kind = 46 + 5}, {.x = 8, .y = 21}}},
  };
  runKeyCases(
      cases,
      [this](const CountAndAux &g) {
        cursor(20, 20);
        editor.count = static_cast<std::int16_t>(g.count);
        editor.aux = static_cast<std::int16_t>(g.aux);
      },
      [this](const auto &row) { runIn(textMode, row.keys); },
      [](const auto &row) { return std::pair{CellValues::now(row.expected.first), EditorValues::now(row.expected.second)}; });
  // A cursor a macro put off the board writes nothing.
  cursor(0, 40);
  runIn(textMode, "a<bs><c-p><enter>");
  EXPECT_EQ(board.cursorY, 40);
}

TEST_F(ModeTest, HelpPagesOfEachMode) {
  const KeyCase<AsLeft, PageShown> cases[] = {
      {"TEXT mode's page", {}, "t<f10>", {"Any character is typed onto", 1}},
      {"MASS mode's page", {}, "m<f10>", {"Marks into the block clipboard", 2}},
      {"MASS mode's placement page", {}, "m<f9>", {"Shark", 2}},
      {"BLOCK mode's page", {}, "v<f10>", {"Count before a move", 3}},
      {"MACRO mode's page", {}, "=<f10>", {"Run macro ^A", 4}},
      {"BWALK mode's page", {}, "w<f10>", {"Back to normal mode (Enter)", 5}},
  };
  runKeyCases(cases, [](AsLeft) {}, inNormalMode(), [](const auto &row) {
    return PageShown{onScreen(row.expected.text), editor.mode};
  });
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
  const KeyCase<AsLeft, BlockMarks> cases[] = {
      {"i inverts the block's marks", {}, "v3l2ji", {0, -1, -1}},
      {"c unmarks the block", {}, "v3l2jc", {0, 0, 0}},
      {"s marks the block", {}, "v3l2js", {-1, -1, -1}},
      {"Enter marks the block", {}, "v3l2j<enter>", {-1, -1, -1}},
  };
  runKeyCases(
      cases,
      [this](AsLeft) {
        std::memset(board.mark, 0, sizeof board.mark);
        mark({{21, 11}, {40, 20}});
        cursor(20, 10);
      },
      inNormalMode(),
      [](const auto &) {
        EXPECT_EQ(editor.mode, 0);
        EXPECT_EQ(board.markAt(24, 12), 0);
        EXPECT_EQ(board.markAt(40, 20), -1);
        EXPECT_EQ(board.cursorX, 23);
        EXPECT_EQ(board.cursorY, 12);
        return BlockMarks{board.markAt(21, 11), board.markAt(20, 10), board.markAt(23, 12)};
      });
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
  // From (10, 10), the block's anchor.
  const KeyCase<AsLeft, EditorValues> cases[] = {
      {"l with a count", {}, "v3l", {.x = 13, .y = 10, .count = 0, .mode = 3}},
      {"the arrows", {}, "v<right><down>", {.x = 11, .y = 11, .count = 0, .mode = 3}},
      {"a count before an arrow, then k", {}, "v2<left>k", {.x = 8, .y = 9, .count = 0, .mode = 3}},
      {"< to the top left", {}, "v<lt>", {.x = 1, .y = 1, .count = 0, .mode = 3}},
      {"> to the bottom right", {}, "v<gt>", {.x = 60, .y = 25, .count = 0, .mode = 3}},
      {"Ctrl-Z to the player, the count dropped", {}, "v5<c-z>", {.x = 30, .y = 12, .count = 0, .mode = 3}},
  };
  runKeyCases(cases, [this](AsLeft) { cursor(10, 10); }, inNormalMode(), [](const auto &row) {
    EXPECT_EQ(editor.anchorX, 10);
    return EditorValues::now(row.expected);
  });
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
  // The wall at (10, 3) and a breakable wall beside it, marked in BLOCK
  // mode and shifted three cells right in MASS mode; the shift copies.
  const KeyCase<AsLeft, EditorValues> cases[] = {
      {"the count typed in MASS mode", {}, "vlm3l", {.x = 14, .count = 0, .mode = 2, .marked = 2}},
      {"the count carried from BLOCK mode", {}, "vl3ml", {.x = 14, .count = 0, .mode = 2, .marked = 2}},
  };
  runKeyCases(
      cases,
      [this](AsLeft) {
        restore();
        cursor(10, 3);
        board.kindAt(11, 3) = 23;
        board.colourAt(11, 3) = 9;
      },
      inNormalMode(),
      [](const auto &row) {
        EXPECT_EQ(board.kindAt(13, 3), 22);
        EXPECT_EQ(board.kindAt(14, 3), 23);
        EXPECT_EQ(board.colourAt(14, 3), 9);
        EXPECT_EQ(board.kindAt(10, 3), 22);  // the copy leaves the original
        EXPECT_EQ(board.markAt(13, 3), -1);
        EXPECT_EQ(board.markAt(14, 3), -1);
        EXPECT_EQ(board.markAt(10, 3), 0);
        EXPECT_EQ(modeField(), "MASS ");
        return EditorValues::now(row.expected);
      });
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
  // Marked: the wall (10, 3), the object (5, 5) with stat 1 and the empty
  // (20, 20); clip kind 21 colour 15, pattern slot 0 kind 23 colour 9.
  const Condition painted{"the marked cells take the current colour, their kinds stay",
                          [] { return board.colourAt(20, 20) == 12 && board.colourAt(10, 3) == 12 && board.kindAt(10, 3) == 22; }};
  const Condition erased{"the marked cells are erased, their stats stay",
                         [] { return board.kindAt(10, 3) == 0 && board.kindAt(5, 5) == 0 && board.statIndexAt(5, 5) == 1; }};
  const Condition floored{"the empty marked cell takes the clip, the wall stays",
                          [] { return board.kindAt(20, 20) == 21 && board.colourAt(20, 20) == 15 && board.kindAt(10, 3) == 22; }};
  const Condition plotted{"the clip is on every marked cell, the object's stat gone",
                          [] { return board.kindAt(20, 20) == 21 && board.kindAt(10, 3) == 21 && board.statIndexAt(5, 5) == -1; }};
  const Condition scattered{"the pattern slot is on the marked cells",
                            [] { return board.kindAt(20, 20) == 23 && board.colourAt(10, 3) == 9; }};
  const Condition shuffled{"the wall went to another marked cell",
                           [] { return board.kindAt(10, 3) != 22 && (board.kindAt(5, 5) == 22 || board.kindAt(20, 20) == 22); }};
  const Condition statsDeleted{"the object's stat is gone, its tile stays",
                               [] { return board.statIndexAt(5, 5) == -1 && board.kindAt(5, 5) == 36 && board.statCount() == 1; }};
  const Condition wiped{"the marked cells and their stats are erased",
                        [] { return board.statIndexAt(5, 5) == -1 && board.kindAt(5, 5) == 0 && board.kindAt(10, 3) == 0; }};
  const Condition copied{"the block clipboard file holds the marks",
                         [] { return std::filesystem::file_size(sessionFileName(0, 557)) > 0; }};
  const KeyCase<AsLeft, OneShot> cases[] = {
      {"c paints", {}, "mc", {painted, 0}},           {"C paints and keeps the marks", {}, "mC", {painted, 3}},
      {"d erases", {}, "md", {erased, 0}},            {"D erases and keeps the marks", {}, "mD", {erased, 3}},
      {"f floors", {}, "mf", {floored, 0}},           {"F floors and keeps the marks", {}, "mF", {floored, 3}},
      {"p plots", {}, "mp", {plotted, 0}},            {"P plots and keeps the marks", {}, "mP", {plotted, 3}},
      {"r scatters", {}, "mr", {scattered, 0}},       {"R scatters and keeps the marks", {}, "mR", {scattered, 3}},
      {"s shuffles", {}, "ms", {shuffled, 0}},        {"S shuffles and keeps the marks", {}, "mS", {shuffled, 3}},
      {"x deletes stats", {}, "mx", {statsDeleted, 0}}, {"X deletes stats and keeps the marks", {}, "mX", {statsDeleted, 3}},
      {"z wipes", {}, "mz", {wiped, 0}},              {"Z wipes and keeps the marks", {}, "mZ", {wiped, 3}},
      {"a copies", {}, "ma", {copied, 0}},            {"A copies and keeps the marks", {}, "mA", {copied, 3}},
  };
  runKeyCases(
      cases,
      [this](AsLeft) {
        restore();
        tool.clipKind = 21;
        tool.clipColour = 15;
        tool.patternKind[0] = 23;
        tool.patternColour[0] = 9;
        mark({{10, 3}, {5, 5}, {20, 20}});
      },
      inNormalMode(),
      [](const auto &row) {
        EXPECT_EQ(editor.mode, 0);
        EXPECT_EQ(modeField(), "     ");
        return OneShot{row.expected.effect.now(), markedCount()};
      });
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
  // A marked wall at (20, 10), the cursor on it: the wall and its mark go
  // with the cursor.
  const KeyCase<AsLeft, EditorValues> cases[] = {
      {"l", {}, "ml", {.x = 21, .y = 10, .count = 0, .mode = 2, .marked = 1}},
      {"l with a count", {}, "m3l", {.x = 23, .y = 10, .count = 0, .mode = 2, .marked = 1}},
      {"h with a count", {}, "m2h", {.x = 18, .y = 10, .count = 0, .mode = 2, .marked = 1}},
      {"j with a count", {}, "m2j", {.x = 20, .y = 12, .count = 0, .mode = 2, .marked = 1}},
      {"k", {}, "mk", {.x = 20, .y = 9, .count = 0, .mode = 2, .marked = 1}},
      {"Right", {}, "m<right>", {.x = 21, .y = 10, .count = 0, .mode = 2, .marked = 1}},
      {"Left with a count", {}, "m4<left>", {.x = 16, .y = 10, .count = 0, .mode = 2, .marked = 1}},
      {"Down twice", {}, "m<down><down>", {.x = 20, .y = 12, .count = 0, .mode = 2, .marked = 1}},
      {"Up with a count", {}, "m2<up>", {.x = 20, .y = 8, .count = 0, .mode = 2, .marked = 1}},
      {"each count with its shift", {}, "m2l3j", {.x = 22, .y = 13, .count = 0, .mode = 2, .marked = 1}},
  };
  runKeyCases(
      cases,
      [this](AsLeft) {
        std::memset(board.mark, 0, sizeof board.mark);
        for (int x = 1; x <= BoardWidth; ++x)
          for (int y = 5; y <= 15; ++y) board.kindAt(x, y) = 0;
        board.kindAt(20, 10) = 22;
        mark({{20, 10}});
        cursor(20, 10);
      },
      inNormalMode(),
      [](const auto &row) {
        EXPECT_EQ(board.kindAt(*row.expected.x, *row.expected.y), 22);
        EXPECT_EQ(board.markAt(*row.expected.x, *row.expected.y), -1);
        return EditorValues::now(row.expected);
      });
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
  // Each macro of the world's macro file leaves its own aux value.
  const KeyCase<AsLeft, EditorValues> cases[] = {
      {"a letter runs its macro", {}, "=c", {.aux = 42, .mode = 4}},
      {"a control key runs its macro", {}, "=<c-a>", {.aux = 9, .mode = 4}},
      {"Enter runs ^M", {}, "=<enter>", {.aux = 13, .mode = 4}},
      {"= runs its macro, not MACRO mode again", {}, "==", {.aux = 61, .mode = 4}},
      {"one macro after another", {}, "=c=<c-a>", {.aux = 9, .mode = 4}},
  };
  runKeyCases(cases, [](AsLeft) { editor.aux = 0; }, inNormalMode(), editorValuesNow);
  runKeys("=5q");  // keys without a macro run nothing
  EXPECT_EQ(editor.mode, 4);
  EXPECT_EQ(editor.count, 0);
}

// The mode value a macro leaves decides what MACRO mode does next.
TEST_F(ModeTest, MacroModeFollowsTheModeValue) {
  // From (20, 10).
  const KeyCase<AsLeft, MacroRun> cases[] = {
      {"mode 0 is normal mode again", {}, "=nl",
       {0, {"l moved the cursor and marked nothing", [] { return board.cursorX == 21 && board.markAt(20, 10) == 0; }}}},
      {"mode 1 is TEXT with the colour and margin the macro left", {}, "=tx<enter>",
       {1, {"x is written in cyan, Enter went to the margin 8",
            [] { return board.kindAt(20, 10) == 49 && board.colourAt(20, 10) == 'x' && board.cursorX == 8 && board.cursorY == 11; }}}},
      {"TEXT's Esc goes to normal mode, not back to MACRO mode", {}, "=t<esc>",
       {0, {"the count is cleared", [] { return editor.count == 0; }}}},
      {"mode 2 is MASS", {}, "=m.", {2, {". marked the cursor cell", [] { return board.markAt(20, 10) == -1; }}}},
      {"mode 3 is BLOCK with the anchor the macro set", {}, "=bs",
       {0, {"s marked the block from (5, 7) to the cursor", [] {
          return board.markAt(5, 7) == -1 && board.markAt(20, 10) == -1 && board.markAt(4, 7) == 0 && board.markAt(21, 10) == 0;
        }}}},
      {"any other mode value (5) keeps MACRO mode", {}, "=wc", {5, {"c ran =c", [] { return editor.aux == 42; }}}},
      {"any other mode value (77) keeps MACRO mode", {}, "=zc", {77, {"c ran =c", [] { return editor.aux == 42; }}}},
      {"= in BLOCK mode marks the block and goes to MACRO mode", {}, "=b=c",
       {4, {"c ran =c, the block is marked", [] { return editor.aux == 42 && board.markAt(5, 7) == -1; }}}},
  };
  runKeyCases(
      cases,
      [this](AsLeft) {
        restore();
        cursor(20, 10);
      },
      inNormalMode(), [](const auto &row) { return MacroRun{editor.mode, row.expected.effect.now()}; });
}

// Panel row 4 shows the stat count as it is before the next key is read,
// whatever changed it: typing over stats, MASS operations, the way back to
// normal mode, a macro.
TEST_F(ModeTest, PanelStatCountFollowsEveryChange) {
  // The expected mode is where the script leaves the editor.
  const KeyCase<CursorAt, EditorValues> cases[] = {
      {"typing over an object: its stat goes, its heir keeps the program", {5, 5}, "tx", {.mode = 1}},
      {"typing over the heir, then Esc", {6, 5}, "tx<esc>", {.mode = 0}},
      {"Backspace onto the bound object", {7, 5}, "t<bs>", {.mode = 1}},
      {"the clip's stat plotted on each mark, nothing redrawn", {20, 20}, "mP", {.mode = 0}},
      {"the same with a count", {20, 20}, "m2P", {.mode = 0}},
      {"a macro makes a stat at the cursor", {20, 20}, "=e", {.mode = 4}},
  };
  int before = 0;
  runKeyCases(
      cases,
      [&](const CursorAt &at) {
        restore();
        tool.clipKind = 41;
        tool.clipColour = 12;
        tool.clipStat = StatRecord{};
        tool.clipStat.setCycle(2);
        mark({{20, 20}, {22, 20}});
        redrawAll();
        before = board.statCount();
        ASSERT_EQ(screenRow(4, 63, 80), formatUsing("ST###", {before}) + std::string(13, ' '));
        cursor(at.x, at.y);
      },
      inNormalMode(),
      [&](const auto &row) {
        EXPECT_NE(board.statCount(), before);
        EXPECT_EQ(screenRow(4, 63, 67), formatUsing("ST###", {board.statCount()}));
        // The visible cursor stays on the board cursor.
        EXPECT_EQ(screen.row, board.cursorY);
        EXPECT_EQ(screen.col, board.cursorX);
        return EditorValues::now(row.expected);
      });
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
