// Board list and stat list: paging, selection keys, typed numbers, the
// board name search, and the rows drawn for each entry.
#include "support.h"

class BoardListTest : public UiTest {
 protected:
  // The result starts at -1, which is no board number, so a list that returned nothing cannot pass
  // for a choice of board 0.
  int pick(const std::string &script, int start, int mode = 0) {
    int got = -1;
    runToEnd(script, [&] { got = pickBoard(start, mode); });
    return got;
  }
};

// A digit makes the selection ten times itself plus the digit, clamped to the last board: from 2,
// a 1 gives 21; from 3 it gives 31 and so 30. Backspace divides by ten, 25 giving 2. A page is 24
// boards, so the next page from 5 is 29 and from 20 it stops at 30.
TEST_F(BoardListTest, SelectionKeys) {
  std::vector<std::string> names;
  for (int i = 0; i <= 30; ++i) names.push_back("Board " + std::to_string(i));
  makeSession(names);
  // No other row of the table expects 7, so only a key that really goes to the current board can
  // give it.
  board.number = 7;
  // Boards 0 to 30; the given is the selection the list opens with, the
  // expected the board chosen.
  const KeyCase<int, int> cases[] = {
      {"Enter chooses the selection", 3, "<enter>", 3},
      {"Esc chooses the selection too", 3, "<esc>", 3},
      {"a selection below 0 is clamped before the first drawing", -5, "<enter>", 0},
      {"and one past the last board", 99, "<esc>", 30},
      {"digits type a number", 0, "12<enter>", 12},
      {"a digit past the last board gives the last", 3, "1<enter>", 30},
      {"a digit shifts in", 2, "1<enter>", 21},
      {"Backspace takes the last digit", 25, "<bs><enter>", 2},
      {"Backspace on one digit gives 0", 5, "<bs><enter>", 0},
      {"Space is the next page", 5, "<space><enter>", 29},
      {"PgDn is the next page", 5, "<pgdn><enter>", 29},
      {"the next page stops at the last board", 20, "<space><enter>", 30},
      {"b is the page before", 29, "b<enter>", 5},
      {"PgUp is the page before", 29, "<pgup><enter>", 5},
      {"the page before stops at board 0", 5, "b<enter>", 0},
      {"c is the current board", 5, "c<enter>", 7},
      {"- is board 0", 5, "-<enter>", 0},
      {"^ is board 0", 5, "^<enter>", 0},
      {"{ is board 0", 5, "{<enter>", 0},
      {"Home is board 0", 5, "<home><enter>", 0},
      {"$ is the last board", 5, "$<enter>", 30},
      {"} is the last board", 5, "}<enter>", 30},
      {"End is the last board", 5, "<end><enter>", 30},
      {"j is the next board", 5, "j<enter>", 6},
      {"] is the next board", 5, "]<enter>", 6},
      {"Down is the next board", 5, "<down><enter>", 6},
      {"k is the board before", 5, "k<enter>", 4},
      {"[ is the board before", 5, "[<enter>", 4},
      {"Up is the board before", 5, "<up><enter>", 4},
      {"k stops at board 0", 0, "k<enter>", 0},
      {"j stops at the last board", 30, "j<enter>", 30},
      {"other keys change nothing", 5, "qB<tab><left><enter>", 5},
  };
  // runKeyCases runs the keys and reads the result in separate steps; got carries the chosen board
  // from one to the other.
  int got = -1;
  runKeyCases(
      cases, [](int) {}, [&](const auto &c) { got = pick(c.keys, c.given); }, [&](const auto &) { return got; });
}

TEST_F(BoardListTest, RowsShowNumbersNamesAndHex) {
  std::vector<std::string> names = {"Title screen"};
  for (int i = 1; i <= 10; ++i) names.push_back("Room " + std::to_string(i));
  makeSession(names);
  board.number = 2;

  // End selects board 10 and the list is left open, so its rows can be read.
  runUntilKeysEnd("<end>", [] { pickBoard(0, 0); });
  // The number ends in column 4, the name starts in column 8, and the number comes again in hex in
  // columns 78 and 79.
  EXPECT_EQ(row(1, 1, 20), "   0   Title screen ");
  EXPECT_EQ(row(1, 78, 79), "00");
  EXPECT_EQ(attrAt(1, 78), 0x1D);
  EXPECT_EQ(attrAt(1, 2), 0x1B);   // an ordinary board
  EXPECT_EQ(attrAt(3, 2), 0x1F);   // the current board, 2
  EXPECT_EQ(attrAt(1, 8), 0x07);
  EXPECT_EQ(attrAt(1, 77), 0x07);
  EXPECT_EQ(trimmed(row(11, 1, 77)), "  10   Room 10");
  EXPECT_EQ(row(11, 78, 79), "0A");
  // Boards 0 to 10 take rows 1 to 11. The rest of the 24 rows are filled in grey, with a blank
  // number field.
  for (int r = 12; r <= 24; ++r) {
    EXPECT_EQ(trimmed(row(r, 5, 77)), "   <Undefined>") << r;
    EXPECT_EQ(attrAt(r, 5), 0x08) << r;
    EXPECT_EQ(attrAt(r, 2), 0x10) << r;
  }
  EXPECT_EQ(row(25, 1, 5), "< 10>");
  EXPECT_EQ(attrAt(25, 1), 0x0E);
  // The cursor marks the selection: board 10 stands on row 11.
  EXPECT_EQ(screen.row, 11);
  EXPECT_EQ(screen.col, 6);

  // Mode 1 shows board 0 as no board at all, in a colour of its own, in place of its title.
  runUntilKeysEnd("", [] { pickBoard(0, 1); });
  EXPECT_EQ(trimmed(row(1, 5, 77)), "   <Null>");
  EXPECT_EQ(attrAt(1, 5), 0x03);
}

TEST_F(BoardListTest, SecondPage) {
  std::vector<std::string> names;
  for (int i = 0; i <= 30; ++i) names.push_back("B" + std::to_string(i));
  makeSession(names);
  // Pages start at multiples of 24. Board 26 is on the page that starts at 24, on row 26 - 24 + 1
  // = 3, and the last board, 30, is on row 7.
  runUntilKeysEnd("", [] { pickBoard(26, 0); });
  EXPECT_EQ(trimmed(row(1, 1, 77)), "  24   B24");
  EXPECT_EQ(trimmed(row(7, 1, 77)), "  30   B30");
  EXPECT_EQ(trimmed(row(8, 5, 77)), "   <Undefined>");
  EXPECT_EQ(screen.row, 3);
}

TEST_F(BoardListTest, SearchOrderAndDirection) {
  // "Cave" is in boards 1 and 3. A search starts beside the selection and goes round the ends:
  // from 2, / finds 3, and n then passes 4, 5 and 0 to reach 1. N turns the direction round for
  // later n as well. The selected board itself is tried last, which is why Shop is found from
  // Shop. In the scripts the first Enter ends the text and the last one chooses the board.
  makeSession({"Title", "Cave one", "Town", "Cave two", "Shop", "cave lower"});
  // The given is the selection the list opens with, the expected the
  // board chosen.
  const KeyCase<int, int> cases[] = {
      {"/ searches forward", 2, "/Cave<enter><enter>", 3},
      {"n searches again, past the last board", 2, "/Cave<enter>n<enter>", 1},
      {"? searches backward", 2, "?Cave<enter><enter>", 1},
      {"n after ? goes past board 0 to the end", 2, "?Cave<enter>n<enter>", 3},
      {"N searches the other way, backward from 3", 2, "/Cave<enter>N<enter>", 1},
      {"N stays reversed for n", 2, "/Cave<enter>Nn<enter>", 3},
      {"N twice", 2, "/Cave<enter>NN<enter>", 3},
      {"only the selected board matches: forward", 4, "/Shop<enter><enter>", 4},
      {"only the selected board matches: backward", 4, "?Shop<enter><enter>", 4},
      {"the search keeps to the case", 1, "/cave<enter><enter>", 5},
      {"a text no board has", 1, "/Nowhere<enter><enter>", 1},
      {"n before any search", 1, "n<enter>", 1},
      {"N before any search", 1, "N<enter>", 1},
      {"an empty text searches nothing", 1, "/<enter>n<enter>", 1},
      {"a text with a blank", 4, "/ o<enter><enter>", 1},
      {"a text across a blank", 0, "/e t<enter><enter>", 3},
  };
  int got = -1;
  runKeyCases(
      cases, [](int) {}, [&](const auto &c) { runToEnd(c.keys, [&] { got = pickBoard(c.given, 0); }); },
      [&](const auto &) { return got; });
}

TEST_F(BoardListTest, SearchPromptOnRow25) {
  makeSession({"Title", "Cave"});
  // The script stops inside the prompt, before Enter, so the typed text is still on row 25.
  runUntilKeysEnd("?Ca", [] { pickBoard(0, 0); });
  EXPECT_EQ(row(25, 1, 3), "?Ca");
  EXPECT_EQ(attrAt(25, 1), 0x0A);
  // Column 4 is the first place after the typed text; character 250 shows the unused part of the
  // field.
  EXPECT_EQ(chAt(25, 4), 250);
}

TEST_F(BoardListTest, ForeignBoardDirectoryEndsTheProgram) {
  makeSession({"Title"}, 77);
  // The directory was written under session 77. Changing the number afterwards makes it look like
  // the file of another session.
  session.id = 78;
  // The waiting Enter would close a list that opened in spite of the stamp, so the test would fail
  // instead of running out of keys.
  keys("<enter>");
  EXPECT_EQ(exitMessage([] { pickBoard(0, 0); }), "Session mismatch; program terminated.")
      << "the list opened a foreign board directory";
}

class StatListTest : public UiTest {};

TEST_F(StatListTest, OnlyThePlayer) {
  // The scene has the player's stat, index 0, at 1, 1 and no other.
  runUntilKeysEnd("", [] { listStats(); });
  EXPECT_EQ(row(1, 2, 4), "  0");
  EXPECT_EQ(attrAt(1, 2), 0x1E);
  EXPECT_EQ(row(1, 5, 13), " ( 1, 1) ");
  // The remaining rows of the page have no stat: their text is grey and their index field blank.
  for (int r = 2; r <= 24; ++r) {
    EXPECT_EQ(trimmed(row(r, 5, 77)), "   <Nothing>") << r;
    EXPECT_EQ(attrAt(r, 5), 0x08);
    EXPECT_EQ(attrAt(r, 2), 0x10);
  }
  EXPECT_EQ(row(25, 1, 5), "<  0>");
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(screen.col, 5);
}

TEST_F(StatListTest, EntryColumns) {
  // The new stat gets index 1, so it is drawn on row 2.
  int lion = addStat(5, 3, 41);
  StatRecord &s = board.stats[lion];
  // The values differ from one another, so two columns swapped by mistake would show.
  s.setU8(StatRecord::P1, 10);
  s.setU8(StatRecord::P2, 20);
  s.setU8(StatRecord::P3, 255);
  s.setCycle(3);
  s.setI16(StatRecord::StepX, 1);
  s.setU8(StatRecord::UnderKind, 5);
  s.setI16(StatRecord::Follower, 0);
  // A negative length gives the letter b, where a positive one gives p.
  s.setProgramLength(-2);
  runUntilKeysEnd("", [] { listStats(); });
  EXPECT_EQ(trimmed(row(2, 1, 77)), cells({{2, "  1"}, {5, " ( 5, 3) "}, {15, "Lion"},
                                           {30, "  10  20 255 "}, {43, "      3  "},
                                           {52, "E "}, {54, "uf-b"}}));
  // Columns 58 to 77 stay blank for a lion; an object has its character there, in column 61.
  EXPECT_EQ(row(2, 58, 77), std::string(20, ' '));
  EXPECT_EQ(attrAt(2, 2), 0x1E);
  EXPECT_EQ(attrAt(2, 6), 0x07);
  EXPECT_EQ(attrAt(2, 14), 0x07);  // the position field ends at column 14
  EXPECT_EQ(attrAt(2, 15), 0x03);
  EXPECT_EQ(attrAt(2, 29), 0x03);
  EXPECT_EQ(attrAt(2, 30), 0x05);
  EXPECT_EQ(attrAt(2, 43), 0x02);
  EXPECT_EQ(attrAt(2, 52), 0x05);
  EXPECT_EQ(attrAt(2, 54), 0x0C);
  EXPECT_EQ(attrAt(2, 61), 0x07);  // not an object: no character
}

TEST_F(StatListTest, DirectionsAndFlags) {
  struct Case {
    int dx, dy;
    const char *direction;
  };
  // Steps of exactly one square along one axis have a letter, and no step is a dash. Longer or
  // diagonal steps have no name and give a question mark.
  const Case cases[] = {{0, 1, "S "}, {0, -1, "N "}, {0, 0, "- "}, {0, 2, "? "},
                        {1, 0, "E "}, {-1, 0, "W "}, {3, 0, "? "}, {1, 1, "? "}};
  for (const auto &c : cases) {
    board.stats[0].setI16(StatRecord::StepX, static_cast<std::int16_t>(c.dx));
    board.stats[0].setI16(StatRecord::StepY, static_cast<std::int16_t>(c.dy));
    runUntilKeysEnd("", [] { listStats(); });
    EXPECT_EQ(row(1, 52, 53), c.direction) << c.dx << "," << c.dy;
  }
  struct Flags {
    int under, follower, leader, length;
    const char *letters;
  };
  // u stands for an element other than 0 under the stat. f and l appear for a follower or leader
  // other than -1, so index 0 counts as one. The last letter is p for a positive program length, b
  // for a negative one and a dash for 0.
  const Flags flags[] = {{0, -1, -1, 0, "----"}, {3, -1, -1, 0, "u---"}, {0, 0, -1, 0, "-f--"},
                         {0, -1, 7, 0, "--l-"},  {0, -1, -1, 9, "---p"}, {0, -1, -1, -1, "---b"},
                         {1, 2, 3, 4, "uflp"}};
  // Stat 0 is reused for all cases, so each sets all four fields and nothing is left over from the
  // case before.
  for (const auto &f : flags) {
    StatRecord &s = board.stats[0];
    s.setU8(StatRecord::UnderKind, f.under);
    s.setI16(StatRecord::Follower, static_cast<std::int16_t>(f.follower));
    s.setI16(StatRecord::Leader, static_cast<std::int16_t>(f.leader));
    s.setProgramLength(f.length);
    runUntilKeysEnd("", [] { listStats(); });
    EXPECT_EQ(row(1, 54, 57), f.letters);
  }
}

TEST_F(StatListTest, OffBoardStatsAndUnknownKinds) {
  // Index 1, at 0, 0: the list puts a remark where the element's name would be.
  addStat(0, 0, 0);
  int odd = addStat(9, 9, 0);
  // The kind is written straight to the board after addStat. It has no name in the list, which
  // falls back to a general word padded to the width of the name column.
  board.kindAt(9, 9) = 200;
  board.stats[odd].setU8(StatRecord::P1, 2);
  runUntilKeysEnd("", [] { listStats(); });
  EXPECT_EQ(row(2, 5, 29), " ( 0, 0)  (outside board)");
  EXPECT_EQ(row(3, 15, 29), "Unknown        ");
}

TEST_F(StatListTest, ObjectShowsItsCharacter) {
  int obj = addStat(4, 4, KindObject);
  // The object's first parameter is the code of its character. The code 2 must reach the screen
  // unchanged, although it is a control code.
  board.stats[obj].setU8(StatRecord::P1, 2);
  runUntilKeysEnd("", [] { listStats(); });
  EXPECT_EQ(chAt(2, 61), 2);
  EXPECT_EQ(attrAt(2, 61), 31);
}

TEST_F(StatListTest, SelectionAndPaging) {
  // With the player these are indices 0 to 29, more than one page of 24.
  for (int i = 1; i <= 29; ++i) addStat(1 + i, 2, 41);
  // Stat i stands at (1 + i, 2); the given is the editor's cursor, the
  // expected the screen row of the selection and the index on row 1.
  using Shown = std::pair<int, int>;
  // The selection n is on row n % 24 + 1, and row 1 shows n - n % 24. For 29 that is row 6 and
  // index 24; for 5, a page earlier, row 6 and index 0.
  const KeyCase<CursorAt, Shown> cases[] = {
      {"the stat under the cursor is selected", {10, 2}, "", {10, 0}},
      {"no stat under the cursor: stat 0", {30, 20}, "", {1, 0}},
      {"End: 29, the highest index", {1, 1}, "<end>", {6, 24}},
      {"$ as End", {1, 1}, "$", {6, 24}},
      {"Space is the next page: 24", {1, 1}, "<space>", {1, 24}},
      {"PgDn twice is clamped to 29", {1, 1}, "<pgdn><pgdn>", {6, 24}},
      {"b is the page before: 5", {1, 1}, "<end>b", {6, 0}},
      {"PgUp as b", {1, 1}, "<end><pgup>", {6, 0}},
      {"a digit: 3 then 31, clamped to 29", {4, 2}, "1", {6, 24}},
      {"a digit: 2 then 21", {3, 2}, "1", {22, 0}},
      {"- is stat 0 before the digit", {3, 2}, "-1", {2, 0}},
      {"^, Home, j, Down and k", {3, 2}, "^<home>j<down>k", {2, 0}},
      {"Up is the stat before", {3, 2}, "<up>", {2, 0}},
      {"k stops at stat 0", {1, 1}, "k", {1, 0}},
      {"Backspace on one digit gives 0", {3, 2}, "<bs>", {1, 0}},
      {"Backspace: 19 then 1", {20, 2}, "<bs>", {2, 0}},
  };
  // The cursor is placed before the list opens, because the list starts on the stat under it.
  runKeyCases(cases, [this](const CursorAt &at) { cursor(at.x, at.y); }, dialogUntilKeysEnd(listStats),
              [](const auto &) {
                EXPECT_EQ(screen.col, 5);
                return Shown{screen.row, std::stoi(row(1, 2, 4))};
              });
  board.cursorX = 1;
  board.cursorY = 1;
  runUntilKeysEnd("<end>", [] { listStats(); });
  // Stat 29 is on row 6 of the second page, so row 7 is the first without a stat.
  EXPECT_EQ(trimmed(row(7, 5, 77)), "   <Nothing>");
  EXPECT_EQ(row(25, 1, 5), "< 29>");
}

TEST_F(StatListTest, GoMovesTheEditorCursorAndReturns) {
  addStat(12, 7, 41);
  addStat(0, 0, 0);
  board.cursorX = 1;
  board.cursorY = 1;
  // The list opens on the player, under the cursor at 1, 1, and j moves to the stat at 12, 7.
  runToEnd("j<enter>", [] { listStats(); });
  EXPECT_EQ(board.cursorX, 1);  // Enter leaves the cursor alone
  // g closes the list by itself; the script has no other key to end it.
  runToEnd("jg", [] { listStats(); });
  EXPECT_EQ(board.cursorX, 12);
  EXPECT_EQ(board.cursorY, 7);
  // A count left over from earlier typing, to see that g clears it.
  editor.count = 5;
  // The cursor is now at 12, 7, so the list opens on stat 1. The digit makes that 12, which is
  // clamped to 2, the last stat.
  runToEnd("2g", [] { listStats(); });
  EXPECT_EQ(board.cursorX, 1);  // a stat at 0, 0 puts the cursor on 1, 1
  EXPECT_EQ(board.cursorY, 1);
  EXPECT_EQ(editor.count, 0);
}

TEST_F(StatListTest, EditOpensTheStatEditorAndComesBack) {
  addStat(12, 7, 41);
  runUntilKeysEnd("js", [] { listStats(); });
  EXPECT_EQ(row(1, 63, 76), "StatIndex:   1");
  // n gives the stat a step north, Esc returns from the stat editor to the list, and Enter closes
  // the list.
  runToEnd("jsn<esc><enter>", [] { listStats(); });
  EXPECT_EQ(board.stats[1].stepY(), -1);
  // After Esc the list must be drawn again over what the stat editor left on the screen.
  runUntilKeysEnd("js<esc>", [] { listStats(); });
  EXPECT_EQ(trimmed(row(2, 1, 20)), "   1 (12, 7)  Lion");
}

// A macro may set the last board to any number: the selection field then
// grows past its picture, and a shorter number afterwards leaves none of
// its digits behind.
TEST_F(BoardListTest, ShorterSelectionLeavesNoDigitBehind) {
  makeSession({"A", "B", "C"});
  // This is the largest value the 16-bit field can hold. The number is raised without adding
  // boards, so End goes far past the three in the directory.
  worldHeader.setI16(WorldHeader::LastBoard, 32767);
  runUntilKeysEnd("<end>", [] { pickBoard(0, 0); });
  EXPECT_EQ(row(25, 1, 8), "<32767> ");
  // Two Backspaces turn 32767 into 3276 and then 327. The closing bracket moves left by two, and
  // the columns it leaves must be blank.
  runUntilKeysEnd("<end><bs><bs>", [] { pickBoard(0, 0); });
  EXPECT_EQ(row(25, 1, 8), "<327>   ");
  runUntilKeysEnd("<end><home>", [] { pickBoard(0, 0); });
  EXPECT_EQ(row(25, 1, 8), "<  0>   ");
}

// A board whose stat count is -1 (or below, in a damaged file) has no stat,
// not even the player's: every row says so, and `s` and `g` do nothing.
TEST_F(StatListTest, BoardWithoutStats) {
  for (int count : {-1, -5}) {
    board.info.setStatCount(count);
    board.statIndexAt(1, 1) = -1;
    // The old record of stat 0 is given a position of its own. A list that used it in spite of the
    // count would move the cursor to 30, 12.
    board.stats[0].setU8(StatRecord::X, 30);
    board.stats[0].setU8(StatRecord::Y, 12);
    board.cursorX = 3;
    board.cursorY = 4;
    // Whatever the keys, every row says so and the selection is 0.
    const KeyCase<AsLeft, std::string> cases[] = {
        {"as the list opens", {}, "", "<  0>"},
        {"End", {}, "<end>", "<  0>"},
        {"j", {}, "j", "<  0>"},
        {"a digit", {}, "5", "<  0>"},
    };
    // The lambda captures count for the failure messages, and checks the rows before returning the
    // selection field to be compared with the table.
    runKeyCases(cases, [](AsLeft) {}, dialogUntilKeysEnd(listStats), [count](const auto &) {
      for (int r = 1; r <= 24; ++r) {
        EXPECT_EQ(trimmed(row(r, 5, 77)), "   <Nothing>") << count << " row " << r;
        EXPECT_EQ(attrAt(r, 2), 0x10) << r;
      }
      EXPECT_EQ(screen.row, 1);
      return row(25, 1, 5);
    });
    // `s` opens no stat editor; `g` leaves the list open and the cursor put.
    runUntilKeysEnd("s", [] { listStats(); });
    EXPECT_EQ(trimmed(row(1, 5, 77)), "   <Nothing>");
    runUntilKeysEnd("g", [] { listStats(); });
    EXPECT_EQ(trimmed(row(1, 5, 77)), "   <Nothing>");
    // Still at 3, 4: g found no stat to go to.
    EXPECT_EQ(board.cursorX, 3);
    EXPECT_EQ(board.cursorY, 4);
    // Neither g nor s ends the list here, so Esc is what lets this run finish.
    runToEnd("gs<esc>", [] { listStats(); });
  }
}
