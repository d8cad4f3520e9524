// The full-screen forms: board information, world information, the stat
// editor and the tile inspector, each driven by its key table.
#include "support.h"

// ---- Board information ------------------------------------------------------

class BoardInfoTest : public UiTest {
 protected:
  // The base set-up must run first. The scene then makes board 2, Lake, current, with Field as
  // board 1, Cave as board 3, and 77 as the session number in the directory file.
  void SetUp() override {
    UiTest::SetUp();
    boardInfoScene();
  }
  // The file has a head of 6 bytes and then 53 bytes per board: a 2-byte size, a length byte and
  // 50 characters. The name of board 2 thus starts at 8 + 106 = 114.
  std::string directoryName(int n) {
    auto d = readBytes(sessionFileName(0, BoardDirectoryNumber));
    return countedToText(d.data() + 8 + 53 * n, 50);
  }
};

// North and east get exits, while south and west stay 0, so both ways of drawing an exit row are
// covered.
TEST_F(BoardInfoTest, FormRows) {
  BoardInfo &info = board.info;
  info.setU8(BoardInfo::MaxShots, 7);
  info.setU8(BoardInfo::ExitNorth, 3);
  info.setU8(BoardInfo::ExitEast, 1);
  info.setU8(BoardInfo::Dark, 1);
  info.setU8(BoardInfo::EnterX, 30);
  info.setU8(BoardInfo::EnterY, 12);
  info.setI16(BoardInfo::TimeLimit, 500);
  // With no keys given, the run stops at the form's first wait for a key, and the screen keeps the
  // first drawing.
  runUntilKeysEnd("", [] { editBoardInfo(); });
  EXPECT_EQ(trimmed(row(1)), cells({{1, "TOLVEK        World: TEST.ZZT"}, {40, "Board:  2"}}));
  EXPECT_EQ(chAt(2, 1), 196);
  EXPECT_EQ(attrAt(2, 80), 0x0E);
  // The measured size appears twice, once in the padded field and once in the sentence. The 1234
  // in brackets is the size that the board directory holds for board 2.
  std::string size = formatUsing("Board size: #######  [######]", {measureBoard(), 1234}) + "  " +
                     std::to_string(measureBoard()) + " of 20000 bytes the game plays";
  // Compared untrimmed, with blanks up to column 80, so leftovers of a longer line would fail
  // here.
  EXPECT_EQ(row(3), size + std::string(80 - size.size(), ' '));
  EXPECT_EQ(trimmed(row(4)), "Name: Lake");
  // The hot key is the second letter of Name, which is why the key a edits the name, and column 1
  // keeps the plain colour.
  EXPECT_EQ(attrAt(4, 2), 0x0F);   // hot key
  EXPECT_EQ(attrAt(4, 1), 0x07);
  EXPECT_EQ(attrAt(4, 7), 0x1B);   // the name
  // Lake fills columns 7 to 10. Column 11 shows that the colour of the name ends with its text.
  EXPECT_EQ(attrAt(4, 11), 0x07);
  EXPECT_EQ(trimmed(row(5)), "Shots:   7");
  EXPECT_EQ(attrAt(5, 3), 0x0F);
  EXPECT_EQ(trimmed(row(6)), cells({{1, "North:   3"}, {18, "Cave"}}));
  EXPECT_EQ(attrAt(6, 18), 0x02);
  EXPECT_EQ(attrAt(6, 1), 0x0F);
  EXPECT_EQ(trimmed(row(7)), "South:   0");  // no exit: no name
  EXPECT_EQ(trimmed(row(8)), "West:    0");
  EXPECT_EQ(trimmed(row(9)), cells({{1, "East:    1"}, {18, "Field"}}));
  EXPECT_EQ(row(10, 1, 8), "Dark: Ye");
  EXPECT_EQ(row(11, 1, 21), "Restart if zapped: No");
  // Column 12 is the z of "zapped", the key that toggles this flag.
  EXPECT_EQ(attrAt(11, 12), 0x0F);
  EXPECT_EQ(trimmed(row(12)), "Enter X:  30");
  EXPECT_EQ(attrAt(12, 7), 0x0F);
  EXPECT_EQ(trimmed(row(13)), "Enter Y:  12");
  EXPECT_EQ(trimmed(row(14)), "Time limit:    500");
}

TEST_F(BoardInfoTest, NumberFieldsAndToggles) {
  // The given is the field and its value before; the expected its value
  // after.
  struct Field {
    std::size_t at;
    int start;
  };
  // The first Enter closes the number field and the next key leaves the form. A space clears the
  // old number first, so with two places 300 ends as 30: the third digit finds no room.
  const KeyCase<Field, int> cases[] = {
      {"o edits the shots", {BoardInfo::MaxShots, 0}, "o<space>12<enter><enter>", 12},
      {"the shots field holds two digits", {BoardInfo::MaxShots, 0}, "O<space>999<enter><enter>", 99},
      {"the enter X field holds two digits", {BoardInfo::EnterX, 5}, "x<space>300<enter><esc>", 30},
      {"Backspace takes the last digit", {BoardInfo::EnterX, 45}, "X<bs><enter><esc>", 4},
      {"enter Y is not held to the board", {BoardInfo::EnterY, 5}, "y<space>61<enter><esc>", 61},
      {"d makes the board dark", {BoardInfo::Dark, 0}, "d<enter>", 1},
      {"d toggles any value: 5, then 0, then 1", {BoardInfo::Dark, 5}, "dd<enter>", 1},
      {"D toggles as d does", {BoardInfo::Dark, 5}, "D<enter>", 0},
      {"z restarts on zap", {BoardInfo::RestartOnZap, 0}, "z<enter>", 1},
      {"Z and z toggle it twice", {BoardInfo::RestartOnZap, 1}, "Zz<enter>", 1},
  };
  // The field is set directly in the board before each run and read back as a byte after it, so a
  // case does not depend on the one before.
  runKeyCases(cases, [](const Field &f) { board.info.setU8(f.at, f.start); }, dialogToEnd(editBoardInfo),
              [](const auto &c) { return int{board.info.u8(c.given.at)}; });
  board.info.setI16(BoardInfo::TimeLimit, 0);
  // The fifth 9 is not taken, since 99999 does not fit a signed 16-bit number, and 9999 stays. The
  // next run shows that five digits are fine when the value fits: 32767 is stored whole.
  runToEnd("t99999<enter><enter>", [] { editBoardInfo(); });
  EXPECT_EQ(board.info.i16(BoardInfo::TimeLimit), 9999);
  runToEnd("t<space>32767<enter><enter>", [] { editBoardInfo(); });
  EXPECT_EQ(board.info.i16(BoardInfo::TimeLimit), 32767);

  // The keys run out while the prompt is still open, so row 25 still shows its label.
  runUntilKeysEnd("o", [] { editBoardInfo(); });
  EXPECT_EQ(row(25, 1, 7), " Shots:");
  runUntilKeysEnd("t", [] { editBoardInfo(); });
  EXPECT_EQ(row(25, 1, 12), " Time limit:");
  runUntilKeysEnd("x", [] { editBoardInfo(); });
  EXPECT_EQ(row(25, 1, 9), " Enter X:");
  board.info.setU8(BoardInfo::Dark, 0);
  // The form is not left here. The new word on row 10 shows that the toggle redraws the form at
  // once.
  runUntilKeysEnd("d", [] { editBoardInfo(); });
  EXPECT_EQ(row(10, 1, 9), "Dark: Yes");
}

TEST_F(BoardInfoTest, ExitsArePickedFromTheBoardList) {
  // The list opens in the mode where board 0 is no exit.
  const KeyCase<AsLeft, std::string> lists[] = {
      {"n picks the north exit", {}, "n", "   <Null>"}, {"s picks the south exit", {}, "s", "   <Null>"},
      {"w picks the west exit", {}, "w", "   <Null>"},  {"e picks the east exit", {}, "e", "   <Null>"},
      {"N picks the north exit", {}, "N", "   <Null>"}, {"E picks the east exit", {}, "E", "   <Null>"},
  };
  // The text is read from column 5 on, because the columns before it hold the board number.
  runKeyCases(lists, [](AsLeft) {}, dialogUntilKeysEnd(editBoardInfo), [](const auto &) { return trimmed(row(1, 5, 77)); });
  // A digit selects the board of that number and End goes to the last one, board 3. The list for
  // east is closed without moving and leaves 0, no exit.
  runToEnd("n3<enter>s1<enter>w<end><enter>e<enter><esc>", [] { editBoardInfo(); });
  EXPECT_EQ(board.info.u8(BoardInfo::ExitNorth), 3);
  EXPECT_EQ(board.info.u8(BoardInfo::ExitSouth), 1);
  EXPECT_EQ(board.info.u8(BoardInfo::ExitWest), 3);
  EXPECT_EQ(board.info.u8(BoardInfo::ExitEast), 0);

  // The run above left 1 here. Back at 0, the row can show 2 and Lake only if this pick was stored
  // and drawn.
  board.info.setU8(BoardInfo::ExitSouth, 0);
  runUntilKeysEnd("s2<enter>", [] { editBoardInfo(); });
  EXPECT_EQ(trimmed(row(7)), cells({{1, "South:   2"}, {18, "Lake"}}));
}

TEST_F(BoardInfoTest, RenameReachesTheBoardDirectoryAtOnce) {
  // Escape inside the name field empties it and does not leave it, so Harbour replaces Lake. The
  // closing n opens the board list and leaves it on the screen.
  runUntilKeysEnd("a<esc>Harbour<enter>n", [] { editBoardInfo(); });
  EXPECT_EQ(countedToText(board.header.at(BoardHeader::Name), 50), "Harbour");
  // The form has not been left at this point, so the file must have been written when the name was
  // entered.
  EXPECT_EQ(directoryName(2), "Harbour");
  EXPECT_EQ(directoryName(1), "Field");
  auto d = readBytes(sessionFileName(0, BoardDirectoryNumber));
  // 6 + 53 * 2 = 112 is the start of entry 2, two bytes before its name. Rewriting the entry must
  // not lose the stored size.
  EXPECT_EQ(getI16(d.data() + 6 + 53 * 2), 1234);  // the size field goes with the name
  EXPECT_EQ(getI32(d.data()), 77);
  // The board list opened from the form already shows the new name.
  EXPECT_EQ(trimmed(row(3, 1, 77)), "   2   Harbour");

  // An emptied name is accepted. It becomes a string of length 0 in the board header and in the
  // directory, and the old name does not come back.
  runToEnd("A<esc><enter><enter>", [] { editBoardInfo(); });
  EXPECT_EQ(board.header.u8(BoardHeader::Name), 0);
  EXPECT_EQ(directoryName(2), "");
}

// The directory file carries session number 77 while the session now says 5, so opening the form
// must throw. The queued Escape would end the form if it opened after all.
TEST_F(BoardInfoTest, ForeignBoardDirectoryEndsTheProgram) {
  session.id = 5;
  keys("<esc>");
  EXPECT_THROW(editBoardInfo(), ProgramExit);
}

// ---- World information ------------------------------------------------------

class WorldInfoTest : public UiTest {
 protected:
  // The scene gives a world whose highest board is 2 and whose health is 100. Several tests below
  // rely on these two values.
  void SetUp() override {
    UiTest::SetUp();
    worldInfoScene();
  }
  // Flags are counted strings: a length byte, then 20 places. The index counts from 0, so flag 0
  // is the one labelled 1.
  std::string flagText(int i) { return countedToText(worldHeader.flag(i), 20); }
};

TEST_F(WorldInfoTest, FormRows) {
  WorldHeader &h = worldHeader;
  h.setI16(WorldHeader::StartBoard, 1);
  h.setI16(WorldHeader::Ammo, 25);
  h.setI16(WorldHeader::TorchCycles, 200);
  h.setI16(WorldHeader::TimeTicks, -3);
  // The keys are seven bytes in a row, counted from 0, so this is key 3.
  h.setU8(WorldHeader::Keys + 2, 1);
  // Any value but 0 counts as yes. A 9 shows that the form does not test for 1.
  h.setU8(WorldHeader::SavedGame, 9);
  textToCounted(h.flag(0), 20, "SECRET");
  textToCounted(h.flag(9), 20, "LAST");
  runUntilKeysEnd("", [] { editWorldInfo(); });
  EXPECT_EQ(trimmed(row(1)), "TOLVEK        World: TEST.ZZT");
  EXPECT_EQ(chAt(2, 40), 196);
  EXPECT_EQ(row(3, 1, 21), "Max board:          2");
  EXPECT_EQ(row(4, 1, 21), "Start board:" + std::string(8, ' ') + "1");
  EXPECT_EQ(attrAt(4, 7), 0x0F);
  // The last member is the column of the highlighted letter, which is also the key that edits the
  // row: m in Time and k in Ticks, as t is taken by Torches.
  struct Line { int row; const char *text; int hot; };
  const Line lines[] = {
      {5, "Health:      100", 1}, {6, "Ammo:         25", 1}, {7, "Gems:          0", 1},
      {8, "Torches:       0", 1}, {9, "Score:         0", 1}, {10, "Light:       200", 1},
      {11, "Energy:        0", 1}, {12, "Time:          0", 3}, {13, "Ticks:        -3", 4},
  };
  for (const auto &l : lines) {
    EXPECT_EQ(row(l.row, 1, 16), l.text) << l.row;
    EXPECT_EQ(attrAt(l.row, l.hot), 0x0F) << l.row;
    // The column after the hot letter must be plain again, so exactly that one letter stands out.
    EXPECT_EQ(attrAt(l.row, l.hot + 1), 0x07) << l.row;
  }
  EXPECT_EQ(row(14, 1, 5), "Keys:");
  // Key i stands in column 13 + i in colour i. A held key adds 8, the bright bit, so key 3 is
  // drawn in column 16 with attribute 11 and the others stay dim.
  for (int i = 1; i <= 7; ++i) {
    bool held = i == 3;
    EXPECT_EQ(chAt(14, 13 + i), held ? 12 : 250) << i;
    EXPECT_EQ(attrAt(14, 13 + i), held ? 8 + i : i) << i;
  }
  EXPECT_EQ(row(15, 1, 17), "Saved game:   Yes");
  EXPECT_EQ(attrAt(15, 3), 0x0F);
  EXPECT_EQ(trimmed(row(3, 40, 80)), " <1>   SECRET");
  // The flag text starts in column 47, after the label and its blanks. Flag i is on row 3 + i, so
  // the tenth, labelled 0, is on row 12.
  EXPECT_EQ(attrAt(3, 47), 0x1B);
  EXPECT_EQ(attrAt(3, 41), 0x07);
  EXPECT_EQ(trimmed(row(12, 40, 80)), " <0>   LAST");
  EXPECT_EQ(trimmed(row(4, 40, 80)), " <2>");
  // The cursor rests on the first row below the form.
  EXPECT_EQ(screen.row, 16);
  EXPECT_EQ(screen.col, 1);
}

// Each case runs its dialog twice: once with the first key alone to catch the prompt, and once
// with the full keys to store a value.
TEST_F(WorldInfoTest, CountersUseTheirPromptAndLimit) {
  // The given is the counter's field; the first key alone shows the
  // prompt, and the keys type 99999 over the cleared field.
  const KeyCase<std::size_t, std::pair<std::string, int>> cases[] = {
      {"a: ammo", WorldHeader::Ammo, "a<space>99999<enter><esc>", {" Ammo:", 9999}},
      {"g: gems", WorldHeader::Gems, "g<space>99999<enter><esc>", {" Gems:", 9999}},
      {"t: torches", WorldHeader::Torches, "t<space>99999<enter><esc>", {" Torches:", 9999}},
      {"s: score", WorldHeader::Score, "s<space>99999<enter><esc>", {" Score:", 9999}},
      {"l: torch light, two digits", WorldHeader::TorchCycles, "l<space>99999<enter><esc>", {" Light:", 99}},
      {"e: energizer", WorldHeader::EnergizerCycles, "e<space>99999<enter><esc>", {" Energy:", 9999}},
      {"m: time", WorldHeader::Time, "m<space>99999<enter><esc>", {" Time:", 9999}},
      {"k: time ticks", WorldHeader::TimeTicks, "k<space>99999<enter><esc>", {" Ticks:", 9999}},
      {"h: health", WorldHeader::Health, "h<space>99999<enter><esc>", {" Health:", 9999}},
      {"A as a", WorldHeader::Ammo, "A<space>99999<enter><esc>", {" Ammo:", 9999}},
      {"L as l", WorldHeader::TorchCycles, "L<space>99999<enter><esc>", {" Light:", 99}},
  };
  // The prompt has to be saved between the two runs, because the second one draws over row 25.
  std::string prompt;
  runKeyCases(
      cases, [](std::size_t) {},
      [&](const auto &c) {
        runUntilKeysEnd(c.keys.substr(0, 1), editWorldInfo);
        // As many columns are read as the expected prompt is long, which leaves out the number
        // field behind it.
        prompt = row(25, 1, static_cast<int>(c.expected.first.size()));
        runToEnd(c.keys, editWorldInfo);
      },
      [&](const auto &c) { return std::pair{prompt, int{worldHeader.i16(c.given)}}; });
  // The limit for the light is the value 200, not a number of digits: 200 is accepted, but the
  // last digit of 201 would pass it and is dropped, leaving 20. In the same way 99999 stops at 99
  // in the table above.
  runToEnd("l<space>200<enter><enter>", [] { editWorldInfo(); });
  EXPECT_EQ(worldHeader.i16(WorldHeader::TorchCycles), 200);
  runToEnd("l<space>201<enter><enter>", [] { editWorldInfo(); });
  EXPECT_EQ(worldHeader.i16(WorldHeader::TorchCycles), 20);
}

TEST_F(WorldInfoTest, HealthOfZeroBecomes100) {
  // The scene already has 100, so another value is needed to show that the emptied field really
  // turned into 100.
  worldHeader.setI16(WorldHeader::Health, 40);
  runUntilKeysEnd("h<space><enter>", [] { editWorldInfo(); });
  EXPECT_EQ(worldHeader.i16(WorldHeader::Health), 100);
  EXPECT_EQ(row(5, 1, 16), "Health:      100");
}

TEST_F(WorldInfoTest, KeysSavedGameAndStartBoard) {
  worldHeader.setU8(WorldHeader::Keys + 4, 7);
  // Key 5 starts at 7 and is pressed twice, keys 1 and 3 once. The v turns the saved game flag on.
  runToEnd("1355v<enter>", [] { editWorldInfo(); });
  const int expected[] = {1, 0, 1, 0, 1, 0, 0};  // key 5: 7 becomes 0, then 1
  for (int i = 0; i < 7; ++i) EXPECT_EQ(worldHeader.u8(WorldHeader::Keys + i), expected[i]) << i + 1;
  EXPECT_EQ(worldHeader.u8(WorldHeader::SavedGame), 1);
  // Upper-case V toggles the same flag back to 0.
  runToEnd("V8<esc>", [] { editWorldInfo(); });
  EXPECT_EQ(worldHeader.u8(WorldHeader::SavedGame), 0);
  // Health follows the seven key bytes directly, so a write for an eighth key would change this
  // number.
  EXPECT_EQ(worldHeader.i16(WorldHeader::Health), 100);  // 8 is no key: the byte after stays

  runToEnd("b2<enter><esc>", [] { editWorldInfo(); });
  EXPECT_EQ(worldHeader.i16(WorldHeader::StartBoard), 2);
  runUntilKeysEnd("B", [] { editWorldInfo(); });
  EXPECT_EQ(trimmed(row(1, 5, 77)), "   Title");  // mode 0: board 0 is a board
}

TEST_F(WorldInfoTest, FlagsAreEditedInUpperCaseOrEmptied) {
  // Alt with a digit edits the flag of that label: 1 is the first flag, 0 the tenth.
  runToEnd("<a-1>secret<enter><a-0>z9<enter><enter>", [] { editWorldInfo(); });
  EXPECT_EQ(flagText(0), "SECRET");
  EXPECT_EQ(flagText(9), "Z9");

  // Bytes beyond the length are turned to upper case too.
  std::uint8_t *f = worldHeader.flag(2);
  textToCounted(f, 20, "abcdef");
  // The string is now just "ab", while the bytes of "cdef" still stand behind it in the buffer.
  f[0] = 2;
  runToEnd("<a-3><enter><esc>", [] { editWorldInfo(); });
  EXPECT_EQ(std::string(reinterpret_cast<char *>(f + 1), 6), "ABCDEF");
  // Changing the case of the hidden bytes must not bring them back into the string, so the length
  // stays 2.
  EXPECT_EQ(f[0], 2);

  textToCounted(worldHeader.flag(4), 20, "KEEPME");
  // Shift with Alt and a digit empties the flag without opening a field: the length becomes 0 and
  // the 20 places are filled with blanks.
  runToEnd("<s-a-5><esc>", [] { editWorldInfo(); });
  EXPECT_EQ(worldHeader.flag(4)[0], 0);
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(worldHeader.flag(4)[i], ' ');

  runUntilKeysEnd("<a-2>ab", [] { editWorldInfo(); });
  EXPECT_EQ(row(25, 2, 3), "ab");
  // The field covers columns 2 to 21 and its unused places show character 250. Column 22 is the
  // first one outside it.
  EXPECT_EQ(chAt(25, 21), 250);  // a field of 20 places
  EXPECT_NE(chAt(25, 22), 250);
}

TEST_F(WorldInfoTest, MaxBoardIsShownOnly) {
  // None of these keys may touch the highest board, which the form shows but offers no field for.
  runToEnd("qwrz<a-w><esc>", editWorldInfo);
  EXPECT_EQ(worldHeader.i16(WorldHeader::LastBoard), 2);
}

// ---- Stat editor --------------------------------------------------------------

class StatEditorTest : public UiTest {
 protected:
  int lion = 0;
  // The scene makes board 1 current, with a lion at (10, 5) whose stat has index 1. Index 0 is the
  // only other stat.
  void SetUp() override {
    UiTest::SetUp();
    lion = statEditorScene();
  }
  // Looks the record up on every call, so no test has to keep a reference across a change to the
  // stat table.
  StatRecord &stat() { return board.stats[lion]; }
};

// The values are chosen so that each row differs from its empty look: a negative step, a set under
// kind and colour, a leader, and a bound program.
TEST_F(StatEditorTest, FormRows) {
  StatRecord &s = stat();
  s.setI16(StatRecord::StepX, -1);
  s.setU8(StatRecord::UnderKind, 5);
  s.setU8(StatRecord::UnderColour, 0x1E);
  s.setCycle(3);
  s.setU8(StatRecord::P1, 2);
  s.setU8(StatRecord::P2, 200);
  s.setU8(StatRecord::P3, 3);
  s.setI16(StatRecord::Leader, 4);
  s.setI16(StatRecord::InstructionPointer, 17);
  // The length has three meanings by its sign: above 0 it is the size of the stat's own program,
  // below 0 the negated index of the stat it is bound to, and 0 means no program.
  s.setProgramLength(-3);
  runUntilKeysEnd("", [this] { editStat(lion); });
  EXPECT_EQ(trimmed(row(1)), cells({{1, "TOLVEK        World: TEST.ZZT"}, {40, "Board:  1"}, {63, "StatIndex:   1"}}));
  EXPECT_EQ(chAt(2, 1), 196);
  EXPECT_EQ(attrAt(2, 1), 0x0E);
  EXPECT_EQ(trimmed(row(3)), "X/Y:  (10, 5)");
  EXPECT_EQ(trimmed(row(4)), "Kind:   Lion");
  EXPECT_EQ(trimmed(row(5)), cells({{1, "Dir:"}, {13, "-1"}, {22, "+0"}, {28, "WEST"}}));
  EXPECT_EQ(attrAt(5, 13), 0x0F);
  EXPECT_EQ(attrAt(5, 28), 0x0B);
  EXPECT_EQ(trimmed(row(6)), "Under Kind:   Ammo");
  EXPECT_EQ(attrAt(6, 15), 0x0F);
  EXPECT_EQ(trimmed(row(7)), "Under Color:  1E");
  EXPECT_EQ(trimmed(row(8)), "Cycle:    3");
  EXPECT_EQ(row(9, 1, 9), "P1:    2 ");
  // P1 is shown as a number and again as a character in column 31, so 2 appears there as character
  // 2.
  EXPECT_EQ(chAt(9, 31), 2);
  EXPECT_EQ(attrAt(9, 31), 30);
  EXPECT_EQ(trimmed(row(10)), "P2:    200");
  EXPECT_EQ(trimmed(row(11)), "P3:    3");
  EXPECT_EQ(trimmed(row(12)), "Follower:   NIL");
  EXPECT_EQ(attrAt(12, 13), 0x04);
  EXPECT_EQ(trimmed(row(13)), "Leader:    4");
  EXPECT_EQ(attrAt(13, 12), 0x0B);
  EXPECT_EQ(trimmed(row(14)), "Program:  Bound to 3");
  EXPECT_EQ(attrAt(14, 11), 0x0E);
  EXPECT_EQ(trimmed(row(15)), "Instruction pointer:   17");

  // The other two signs of the program length follow, each with its own wording and colour.
  s.setProgramLength(120);
  runUntilKeysEnd("", [this] { editStat(lion); });
  EXPECT_EQ(trimmed(row(14)), "Program:   120 bytes");
  EXPECT_EQ(attrAt(14, 12), 0x0A);
  s.setProgramLength(0);
  runUntilKeysEnd("", [this] { editStat(lion); });
  EXPECT_EQ(trimmed(row(14)), "Program:  NIL");
  EXPECT_EQ(attrAt(14, 11), 0x04);
}

// Just the four steps of length 1 along one axis and (0, 0) have names. A diagonal or a longer
// step is ABNORMAL, even straight along an axis such as (2, 0).
TEST_F(StatEditorTest, DirectionNames) {
  struct Case {
    int dx, dy;
    const char *name;
  };
  const Case cases[] = {{0, 0, "IDLE"},     {0, 1, "SOUTH"},    {0, -1, "NORTH"},   {1, 0, "EAST"},
                        {-1, 0, "WEST"},    {2, 0, "ABNORMAL"}, {1, 1, "ABNORMAL"}, {0, -2, "ABNORMAL"},
                        {-3, 0, "ABNORMAL"}};
  for (const auto &c : cases) {
    stat().setI16(StatRecord::StepX, static_cast<std::int16_t>(c.dx));
    stat().setI16(StatRecord::StepY, static_cast<std::int16_t>(c.dy));
    runUntilKeysEnd("", [this] { editStat(lion); });
    EXPECT_EQ(trimmed(row(5, 28, 80)), c.name) << c.dx << "," << c.dy;
  }
}

TEST_F(StatEditorTest, StepKeys) {
  // The given and the expected are the step (x, y).
  using Step = std::pair<int, int>;
  // h, j, k and l change the step by 1, so kkh from (0, 0) gives (-1, -2). The letters i, n, s, e
  // and w replace both parts, which is why those cases start at (5, 5).
  const KeyCase<Step, Step> cases[] = {
      {"h, j, k and l add to the step", {0, 0}, "kkh<enter>", {-1, -2}},
      {"the arrows as h, j, k and l", {0, 0}, "<up><up><left><esc>", {-1, -2}},
      {"j and l", {0, 0}, "jl<enter>", {1, 1}},
      {"Down and Right", {0, 0}, "<down><right><enter>", {1, 1}},
      {"i: idle", {5, 5}, "i<enter>", {0, 0}},
      {"n: north", {5, 5}, "n<enter>", {0, -1}},
      {"s: south", {5, 5}, "s<enter>", {0, 1}},
      {"e: east", {5, 5}, "e<enter>", {1, 0}},
      {"w: west", {5, 5}, "w<enter>", {-1, 0}},
      {"no limits: it wraps", {32767, 0}, "l<enter>", {-32768, 0}},
      {"upper case does other things or nothing", {2, 3}, "KHJLNSEW<enter>", {2, 3}},
  };
  runKeyCases(
      cases,
      [this](const Step &s) {
        stat().setI16(StatRecord::StepX, static_cast<std::int16_t>(s.first));
        stat().setI16(StatRecord::StepY, static_cast<std::int16_t>(s.second));
      },
      dialogToEnd([this] { editStat(lion); }), [this](const auto &) { return Step{stat().stepX(), stat().stepY()}; });
  // The last case left the step at (2, 3). From (0, 0) a single l must show as +1 and +0.
  stat().setI16(StatRecord::StepX, 0);
  stat().setI16(StatRecord::StepY, 0);
  runUntilKeysEnd("l", [this] { editStat(lion); });
  // Read untrimmed, so the signs and the blanks around both numbers count: +1 starts in column 13
  // and +0 in column 22.
  EXPECT_EQ(row(5, 9, 27), "    +1       +0    ");
}

// P1 to P3 are bytes, so 255 is taken whole while 300 loses the digit that would pass it and
// becomes 30.
TEST_F(StatEditorTest, NumberFields) {
  // The given is the field; the first key alone shows the prompt.
  const KeyCase<std::size_t, std::pair<std::string, int>> cases[] = {
      {"1 edits P1", StatRecord::P1, "1<space>65<enter><enter>", {" P1", 65}},
      {"2 edits P2, of three digits", StatRecord::P2, "2<space>300<enter><enter>", {" P2", 30}},
      {"3 edits P3", StatRecord::P3, "3<space>255<enter><enter>", {" P3", 255}},
  };
  std::string prompt;
  runKeyCases(
      cases, [](std::size_t) {},
      [&](const auto &c) {
        runUntilKeysEnd(c.keys.substr(0, 1), [this] { editStat(lion); });
        // The prompt is trimmed here, because the number field does not start before column 30.
        prompt = trimmed(row(25, 1, 29));
        runToEnd(c.keys, [this] { editStat(lion); });
      },
      [&](const auto &c) { return std::pair{prompt, int{stat().u8(c.given)}}; });
  // The cycle stands apart from the table, as it is read through its own accessor. It holds two
  // digits, so 999 ends as 99.
  runUntilKeysEnd("y", [this] { editStat(lion); });
  EXPECT_EQ(trimmed(row(25, 1, 29)), " Cycle");
  runToEnd("y<space>999<enter><enter>", [this] { editStat(lion); });
  EXPECT_EQ(stat().cycle(), 99);
}

TEST_F(StatEditorTest, PickersAndPlacementKeys) {
  // Right in the colour picker goes to the next value, here from 0x0F to 0x10 and so over the end
  // of a row of sixteen.
  stat().setU8(StatRecord::UnderColour, 0x0F);
  runToEnd("c<right><enter><enter>", [this] { editStat(lion); });
  EXPECT_EQ(stat().u8(StatRecord::UnderColour), 0x10);
  runUntilKeysEnd("c", [this] { editStat(lion); });
  EXPECT_EQ(trimmed(row(1)), "Select Color:");

  stat().setU8(StatRecord::P1, 'A');
  // After Tab the typed Q is taken as the character itself, so the picker does not have to be
  // walked from A to Q.
  runToEnd("v<tab>Q<enter><enter>", [this] { editStat(lion); });
  EXPECT_EQ(stat().u8(StatRecord::P1), 'Q');

  stat().setU8(StatRecord::P3, 1);
  // Here P3 is used as a board number: the list opens on board 1 and Down goes to board 2.
  runToEnd("b<down><enter><enter>", [this] { editStat(lion); });
  EXPECT_EQ(stat().u8(StatRecord::P3), 2);
  runUntilKeysEnd("b", [this] { editStat(lion); });
  EXPECT_EQ(trimmed(row(1, 5, 77)), "   Title");  // mode 0

  // In this form the placement keys set the kind under the stat. They leave the board's own cell
  // alone.
  runToEnd("<a-a><enter>", [this] { editStat(lion); });
  EXPECT_EQ(stat().u8(StatRecord::UnderKind), 5);
  runUntilKeysEnd("<a-q>", [this] { editStat(lion); });
  EXPECT_EQ(trimmed(row(6)), "Under Kind:   Lion");
  runToEnd("<a-z><enter>", [this] { editStat(lion); });  // a placement key left unassigned
  EXPECT_EQ(stat().u8(StatRecord::UnderKind), 0);
}

TEST_F(StatEditorTest, BindingLimitAndOwnPrograms) {
  // With these two stats the lion, at index 1, can be bound to 2 or 3, and 9 is out of range.
  addStat(20, 5, 41);
  addStat(21, 5, 41);  // the highest index is 3
  writeProgram(lion, "@lion\r");
  stat().setProgramLength(6);
  stat().setI16(StatRecord::InstructionPointer, 4);
  // As no prompt opens, the 5 goes to the form, which ignores it too, and Enter leaves.
  runToEnd("p5<enter>", [this] { editStat(lion); });  // an own program ignores p
  EXPECT_EQ(stat().programLength(), 6);

  // Ctrl-D removes the stat's own program in both places: the length becomes 0 and the program
  // file is deleted. After that p is free to bind.
  runToEnd("<c-d><enter>", [this] { editStat(lion); });
  EXPECT_EQ(stat().programLength(), 0);
  EXPECT_FALSE(fileExists(sessionFileName(1, lion)));

  runUntilKeysEnd("p", [this] { editStat(lion); });
  // The prompt is padded to 29 columns, and the five places of the number follow in columns 30 to
  // 34.
  EXPECT_EQ(row(25, 1, 34), " Bind to:" + std::string(20, ' ') + "    0");

  runToEnd("p9<enter><enter>", [this] { editStat(lion); });  // 9 is past the highest index
  EXPECT_EQ(stat().programLength(), 0);
  EXPECT_EQ(stat().instructionPointer(), 0);
  // Set to 4 again so that the reset by a successful binding can be seen. An old position would
  // make no sense in another program.
  stat().setI16(StatRecord::InstructionPointer, 4);
  runUntilKeysEnd("p3<enter>", [this] { editStat(lion); });
  EXPECT_EQ(stat().programLength(), -3);
  EXPECT_EQ(stat().instructionPointer(), 0);
  EXPECT_EQ(trimmed(row(14)), "Program:  Bound to 3");

  // The field starts with the present binding, 3. Backspace removes it before the 2 is typed,
  // otherwise the number would be 32.
  runToEnd("p<bs>2<enter><enter>", [this] { editStat(lion); });  // rebinding a bound stat
  EXPECT_EQ(stat().programLength(), -2);
}

// The star turns a binding into the stat's own copy: the length becomes the real one and a program
// file for the lion is written.
TEST_F(StatEditorTest, StarCopiesTheBoundProgram) {
  int owner = addStat(20, 5, KindObject);
  // 119 letters and the closing carriage return make the 120 bytes that are set as the length
  // below.
  std::string text(119, 'x');
  text += '\r';
  writeProgram(owner, text);
  board.stats[owner].setProgramLength(120);
  stat().setProgramLength(-owner);
  runUntilKeysEnd("*", [this] { editStat(lion); });
  EXPECT_EQ(stat().programLength(), 120);
  EXPECT_EQ(trimmed(row(14)), "Program:   120 bytes");
  auto copy = readBytes(sessionFileName(1, lion));
  // 126 is a head of 6 bytes and 120 bytes of text. The head is the session number, 77, and then
  // the length.
  ASSERT_EQ(copy.size(), 126u);
  EXPECT_EQ(getI32(copy.data()), 77);
  EXPECT_EQ(getI16(copy.data() + 4), 120);
  EXPECT_EQ(std::string(copy.begin() + 6, copy.end()), text);

  // Bound to a stat that is bound in turn: the same binding, nothing copied.
  int middle = addStat(30, 5, KindObject);
  // This builds a chain: last points to middle, and middle points to owner.
  board.stats[middle].setProgramLength(-owner);
  int last = addStat(31, 5, KindObject);
  board.stats[last].setProgramLength(-middle);
  runToEnd("*<enter>", [last] { editStat(last); });
  // The star goes one step along the chain. It takes over what middle holds, the negated index of
  // owner, and no file is made as there was no text to copy.
  EXPECT_EQ(board.stats[last].programLength(), -owner);
  EXPECT_FALSE(fileExists(sessionFileName(1, last)));

  // A stat without a binding ignores the key.
  runToEnd("*<enter>", [this] { editStat(lion); });
  EXPECT_EQ(stat().programLength(), 120);
}

TEST_F(StatEditorTest, LinksAndInstructionPointer) {
  stat().setI16(StatRecord::Follower, 3);
  stat().setI16(StatRecord::Leader, 4);
  stat().setI16(StatRecord::InstructionPointer, 9);
  runToEnd("FLI<enter>", [this] { editStat(lion); });
  EXPECT_EQ(stat().follower(), -1);
  EXPECT_EQ(stat().leader(), -1);
  EXPECT_EQ(stat().instructionPointer(), 0);

  runUntilKeysEnd("<c-f>", [this] { editStat(lion); });
  // A link of -1 opens the field with 0, not with -1.
  EXPECT_EQ(row(25, 1, 34), " Follower:" + std::string(19, ' ') + "    0");
  // The board has just two stats here, yet 7 and 30 are stored: unlike a binding, a link is not
  // checked against the highest index. 300 loses its last digit.
  runToEnd("<c-f>7<enter><c-l>300<enter><enter>", [this] { editStat(lion); });
  EXPECT_EQ(stat().follower(), 7);
  EXPECT_EQ(stat().leader(), 30);
  runUntilKeysEnd("<c-l>", [this] { editStat(lion); });
  EXPECT_EQ(row(25, 1, 8), " Leader:");
  // Lower-case f is no key of this form, so the link set above is still shown.
  runUntilKeysEnd("f", [this] { editStat(lion); });
  EXPECT_EQ(trimmed(row(12)), "Follower:    7");
}

TEST_F(StatEditorTest, KindRowsForCellsAndKindsOutsideTheTables) {
  // Position (0, 0) is outside the board, whose cells start at (1, 1), so there is no cell to take
  // a kind from.
  int far = addStat(0, 0, 0);
  board.stats[far].setU8(StatRecord::UnderKind, 99);
  runUntilKeysEnd("", [far] { editStat(far); });
  EXPECT_EQ(trimmed(row(3)), "X/Y:  ( 0, 0)");
  EXPECT_EQ(trimmed(row(4)), "Kind:   (outside board)");
  EXPECT_EQ(trimmed(row(6)), "Under Kind:   Unknown");
  // Cell kinds are wider than a byte. 300 shows that the name lookup checks its range and does not
  // cut the number down.
  board.kindAt(10, 5) = 300;
  runUntilKeysEnd("", [this] { editStat(lion); });
  EXPECT_EQ(trimmed(row(4)), "Kind:   Unknown");
}

TEST_F(StatEditorTest, IndexOutsideTheTableOpensNothing) {
  // An editor that opened would take this key. It must still be waiting after the three calls,
  // which cover an index past the last stat, a negative one and a far larger one.
  keys("<enter>");
  editStat(5);
  editStat(-1);
  editStat(300);
  EXPECT_EQ(memoryConsole().keys.size(), 1u);
}

// ---- Tile inspector -------------------------------------------------------------

class InspectorTest : public UiTest {
 protected:
  // The scene puts the cursor at (5, 3) on board 3, and the inspector works on the cell under the
  // cursor.
  void SetUp() override {
    UiTest::SetUp();
    inspectorScene();
  }
};

TEST_F(InspectorTest, FormRows) {
  board.kindAt(5, 3) = 41;
  board.colourAt(5, 3) = 0x0E;
  runUntilKeysEnd("", [] { inspectTile(); });
  EXPECT_EQ(trimmed(row(1)), cells({{1, "TOLVEK        World: TEST.ZZT"}, {40, "Board:  3"}, {66, "( 5, 3)"}}));
  EXPECT_EQ(attrAt(2, 30), 0x0E);
  EXPECT_EQ(trimmed(row(3)), "Kind:   Lion");
  EXPECT_EQ(attrAt(3, 9), 0x0F);
  EXPECT_EQ(trimmed(row(4)), "Color:  0E");
  EXPECT_EQ(attrAt(4, 9), 0x0F);
  EXPECT_EQ(trimmed(row(5)), "Stat:   NIL");
  EXPECT_EQ(attrAt(5, 9), 0x04);

  int s = addStat(5, 3, 41);
  // The stat row is found by position, so it still shows the index when the cell's kind is one
  // that has no name.
  board.kindAt(5, 3) = 250;
  runUntilKeysEnd("", [] { inspectTile(); });
  EXPECT_EQ(trimmed(row(5)), "Stat:     " + std::to_string(s));
  EXPECT_EQ(attrAt(5, 11), 0x0A);
  EXPECT_EQ(trimmed(row(3)), "Kind:   Unknown");
}

TEST_F(InspectorTest, CursorKeysAreClampedToTheBoard) {
  // Each key is one step, held within 1 to 60 across and 1 to 25 down. In the last case jjl takes
  // (5, 3) to (6, 5).
  const KeyCase<CursorAt, EditorValues> cases[] = {
      {"h, Left, k and Up stop at the top left; e leaves", {1, 1}, "h<left>k<up>e", {.x = 1, .y = 1}},
      {"l, Right, j and Down stop at the bottom right; Esc leaves", {60, 25}, "l<right>j<down><esc>", {.x = 60, .y = 25}},
      {"h and k move; Enter leaves", {5, 3}, "hk<enter>", {.x = 4, .y = 2}},
      {"Right and Down move", {5, 3}, "<right><down><enter>", {.x = 6, .y = 4}},
      {"j and l move", {5, 3}, "jjl<esc>", {.x = 6, .y = 5}},
  };
  runKeyCases(cases, [this](const CursorAt &at) { cursor(at.x, at.y); }, dialogToEnd(inspectTile), editorValuesNow);
  // The last case left the cursor at (6, 5), so one l must show (7, 5) in the title.
  runUntilKeysEnd("l", [] { inspectTile(); });
  EXPECT_EQ(row(1, 66, 72), "( 7, 5)");

  // Ctrl-Z jumps to the position of stat 0.
  board.stats[0].setU8(StatRecord::X, 33);
  board.stats[0].setU8(StatRecord::Y, 12);
  runToEnd("<c-z>e", [] { inspectTile(); });
  EXPECT_EQ(board.cursorX, 33);
  EXPECT_EQ(board.cursorY, 12);
  // A stat 0 outside the board must not take the cursor with it: (0, 0) is pulled to (1, 1), the
  // nearest cell.
  board.stats[0].setU8(StatRecord::X, 0);
  board.stats[0].setU8(StatRecord::Y, 0);
  runToEnd("<c-z>e", [] { inspectTile(); });
  EXPECT_EQ(board.cursorX, 1);
  EXPECT_EQ(board.cursorY, 1);
}

// A kind key replaces the kind alone. The colour stays, and so does the stat, even though it was
// made for a lion and the cell now holds ammo.
TEST_F(InspectorTest, KindKeysLeaveColourAndStat) {
  int s = addStat(5, 3, 41);
  board.colourAt(5, 3) = 0x1C;
  runUntilKeysEnd("<a-a>", [] { inspectTile(); });
  EXPECT_EQ(board.kindAt(5, 3), 5);
  EXPECT_EQ(board.colourAt(5, 3), 0x1C);
  EXPECT_EQ(board.statIndexAt(5, 3), s);
  EXPECT_EQ(trimmed(row(3)), "Kind:   Ammo");
  EXPECT_EQ(trimmed(row(5)), "Stat:     " + std::to_string(s));

  // The digit n gives kind 46 + n, so 1 is 47 and 7 is 53.
  const KeyCase<AsLeft, int> textKinds[] = {
      {"1: blue text", {}, "1e", 47},   {"2: green text", {}, "2e", 48}, {"3: cyan text", {}, "3e", 49},
      {"4: red text", {}, "4e", 50},    {"5: purple text", {}, "5e", 51}, {"6: brown text", {}, "6e", 52},
      {"7: white text", {}, "7e", 53},
  };
  runKeyCases(textKinds, [](AsLeft) {}, dialogToEnd(inspectTile), [](const auto &) { return int{board.kindAt(5, 3)}; });
  // 8 is past the last text kind and does nothing. Alt-Q then puts kind 41, the lion, in the cell.
  runToEnd("8<a-q><enter>", [] { inspectTile(); });
  EXPECT_EQ(board.kindAt(5, 3), 41);
}

TEST_F(InspectorTest, ColourKeyPicksACharacterForTextKinds) {
  board.kindAt(5, 3) = 0;
  // The 3 makes the cell a text kind first. In those the colour byte holds the character, so c
  // opens the character picker and not the colour picker.
  runUntilKeysEnd("3c", [] { inspectTile(); });
  EXPECT_EQ(board.kindAt(5, 3), 49);
  EXPECT_EQ(trimmed(row(1)), "Select Character:");
  board.colourAt(5, 3) = 'A';
  runToEnd("c<right><enter>e", [] { inspectTile(); });
  EXPECT_EQ(board.colourAt(5, 3), 'B');

  // 46 lies directly below the first text kind, 47, so this checks the edge of the range. The
  // space bar does the same as c.
  board.kindAt(5, 3) = 46;
  runUntilKeysEnd("<space>", [] { inspectTile(); });
  EXPECT_EQ(trimmed(row(1)), "Select Color:");
  board.colourAt(5, 3) = 0x1F;
  // Down adds 16 to the colour, from 0x1F to 0x2F: the background changes and the text colour
  // stays.
  runToEnd("<space><down><enter><esc>", [] { inspectTile(); });
  EXPECT_EQ(board.colourAt(5, 3), 0x2F);
}

// ---- Title rows ---------------------------------------------------------------

// The dialogs that name the world and the board on row 1: "Board:" stands
// at column 40, or one blank after a world name that reaches that far.
TEST_F(StatEditorTest, TitleRowsKeepLongWorldNamesWhole) {
  struct Case {
    const char *name;
    int boardColumn;
  };
  // The text before the name is 21 characters long, so 18 more end in column 39 and "Board:" still
  // fits at 40. With 19 the name ends in column 40, a blank follows, and "Board:" moves to 42.
  const Case names[] = {
      {"SHORT.ZZT", 40},
      {"ABCDEFGHIJKLMN.ZZT", 40},    // 18 characters: ends in column 39
      {"ABCDEFGHIJKLMNO.ZZT", 42},   // 19: ends in column 40
      {"ABCDEFGHIJKLMNOP.ZZT", 43},  // 20: ends in column 41
  };
  struct Dialog {
    const char *what;
    std::function<void()> open;
    // Column 0 means that nothing follows. The other tails keep their fixed column even when
    // "Board:" moves to the right.
    std::pair<int, std::string> tail;  // what follows the board number
  };
  // The tile inspector prints the cursor position, so it has to be known for the expected (10, 5).
  board.cursorX = 10;
  board.cursorY = 5;
  const Dialog dialogs[] = {
      {"board information", [] { editBoardInfo(); }, {0, ""}},
      {"stat editor", [this] { editStat(lion); }, {63, "StatIndex:   1"}},
      {"tile inspector", [] { inspectTile(); }, {66, "(10, 5)"}},
  };
  for (const auto &n : names) {
    session.worldFileName = n.name;
    for (const auto &d : dialogs) {
      runUntilKeysEnd("", d.open);
      std::string title = "TOLVEK        World: " + std::string(n.name);
      std::string want = d.tail.first ? cells({{1, title}, {n.boardColumn, "Board:  1"}, d.tail})
                                      : cells({{1, title}, {n.boardColumn, "Board:  1"}});
      EXPECT_EQ(trimmed(row(1)), want) << d.what << ", " << n.name;
    }
    // World information names no board, so its row ends with the world name, whatever the length.
    runUntilKeysEnd("", [] { editWorldInfo(); });
    EXPECT_EQ(trimmed(row(1)), "TOLVEK        World: " + std::string(n.name)) << n.name;
  }
}
