// Program editor: loading and saving the program file, the keys on their
// lines, the length and width limits, the drawing of lines with scrolling,
// the redraw each key causes, and import and export of text files.
#include "support.h"

namespace {
const std::string CR = "\r";

// A text of exactly n characters (n >= 1): lines of nine letters, the last
// one shorter, every line ended by a carriage return.
std::string textOfLength(std::size_t n) {
  std::string s;
  while (s.size() + 10 <= n) s += "bbbbbbbbb\r";
  if (s.size() < n) s += std::string(n - s.size() - 1, 'b') + CR;
  return s;
}

// Lines "L1" to "Ln".
std::string numberedLines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "L" + std::to_string(i) + CR;
  return s;
}

// Runs a hook just before the script's last key is read.  By default it
// puts a sentinel on the title and on the status numbers, so a test can
// tell which redraw that key did.
struct ProbeConsole : MemoryConsole {
  std::function<void()> beforeLastKey = [] {
    putCell(1, 1, 0xEE, 0x4F);
    putCell(1, 43, 0xEE, 0x4F);
  };
  std::size_t keysLeft = 1;  // the hook runs when this many keys are left
  void runHook() {
    if (beforeLastKey && keys.size() == keysLeft) {
      auto hook = std::move(beforeLastKey);
      beforeLastKey = nullptr;
      hook();
    }
  }
  Key poll() override {
    runHook();
    return MemoryConsole::poll();
  }
  Key wait() override {
    runHook();
    return MemoryConsole::wait();
  }
};
}  // namespace

class ProgramEditorTest : public UiTest {
 protected:
  int stat = 0;
  void SetUp() override {
    UiTest::SetUp();
    stat = programEditorScene();
  }

  // Runs the editor on stat `stat` with a script that ends in Esc.
  void edit(const std::string &script) {
    runToEnd(script, [this] { editProgram(stat); });
  }
  // Runs the editor until the script is used up, to look at its screen.
  void view(const std::string &script) {
    runUntilKeysEnd(script, [this] { editProgram(stat); });
  }

  // The text in the program file, after checking its stamp and that the
  // stat's program length agrees with the length written.
  std::string saved() {
    auto f = readBytes(sessionFileName(board.number, stat));
    EXPECT_GE(f.size(), 6u);
    if (f.size() < 6) return "<no file>";
    EXPECT_EQ(getI32(f.data()), session.id);
    int len = getI16(f.data() + 4);
    EXPECT_EQ(board.stats[stat].programLength(), len);
    EXPECT_LE(6u + static_cast<std::size_t>(len), f.size());
    return std::string(f.begin() + 6, f.begin() + 6 + len);
  }

  // The three status numbers: p, top and the text's length.
  static int status(int which) { return std::stoi(row(1, 43 + 9 * which, 51 + 9 * which)); }
};

// ---- Loading and saving -------------------------------------------------------

TEST_F(ProgramEditorTest, WithoutAProgramFileItOpensAsOneEmptyLineAndSavesLengthZero) {
  board.stats[stat].setProgramLength(12);  // whatever the stat said before
  view("");
  EXPECT_EQ(chAt(2, 1), 254);
  EXPECT_EQ(chAt(2, 2), 20);
  EXPECT_EQ(status(2), 1);

  edit("<esc>");
  auto f = readBytes(sessionFileName(0, stat));
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(getI32(f.data()), 77);
  EXPECT_EQ(getI16(f.data() + 4), 0);
  EXPECT_EQ(board.stats[stat].programLength(), 0);
}

TEST_F(ProgramEditorTest, ProgramIsReadAndWrittenBackWithItsFinalCarriageReturn) {
  struct Case { std::string before, after; };
  const Case cases[] = {
      {"@guard\r#end\r", "@guard\r#end\r"},
      {"#end", "#end\r"},     // a missing final line end is added
      {"", ""},
  };
  for (const auto &c : cases) {
    writeProgram(stat, c.before);
    edit("<esc>");
    EXPECT_EQ(saved(), c.after) << c.before;
  }
}

TEST_F(ProgramEditorTest, TheFileOfTheStatOnTheCurrentBoardIsEdited) {
  board.number = 3;
  stat = 2;
  writeProgram(2, "#cycle 1\r");
  writeProgram(1, "other\r");
  edit("X<esc>");
  EXPECT_EQ(saved(), "X#cycle 1\r");
  EXPECT_EQ(readBytes(sessionFileName(3, 1)).size(), 6u + 6u);
  EXPECT_FALSE(fileExists(sessionFileName(0, 2)));
}

TEST_F(ProgramEditorTest, AProgramFileOfAnotherSessionEndsTheProgram) {
  writeProgram(stat, "#end\r");
  board.stats[stat].setProgramLength(5);
  session.id = 78;
  keys("X<esc>");
  EXPECT_EQ(exitMessage([this] { editProgram(stat); }), "Session mismatch; program terminated.")
      << "the foreign stamp was accepted";
  EXPECT_EQ(board.stats[stat].programLength(), 5);
}

TEST_F(ProgramEditorTest, AStatIndexOutsideTheTableDoesNothing) {
  for (int index : {-1, 256, 1000}) {
    memoryConsole().keys.clear();
    keys("X<esc>");
    editProgram(index);
    EXPECT_EQ(memoryConsole().keys.size(), 2u) << index;
  }
  EXPECT_FALSE(fileExists(sessionFileName(0, 0)));
}

// A program of the largest length the file can count, without a final line
// end, keeps every byte: no line end is added where there is no room for
// one.  An edit that makes room gives the last line its line end again.
TEST_F(ProgramEditorTest, AFullLengthProgramWithoutLineEndKeepsAllItsBytes) {
  std::string full;
  while (full.size() + 60 < 32767) full += std::string(59, 'a') + CR;
  const std::string lastLine = "xyz" + std::string(32767 - full.size() - 3, 'q');
  full += lastLine;
  ASSERT_EQ(full.size(), 32767u);
  const std::string before = full.substr(0, full.size() - lastLine.size());
  struct Case {
    const char *script;
    std::string text;
  };
  const Case cases[] = {
      {"<esc>", full},
      {"<c-end><right><esc>", full},
      {"axyz<esc>", full},                                          // typing is refused
      {"<c-end><del><esc>", full.substr(0, 32766) + CR},           // the last byte, then a line end
      {"<c-end><bs><esc>", full.substr(0, 32765) + "q" + CR},
      {"<c-end><left><left><c-t><esc>", full.substr(0, 32764) + CR},
      {"<c-end><c-y><esc>", before},
      {"<c-end><home><c-y><c-v><esc>", before},                  // no room to paste it back
  };
  for (const auto &c : cases) {
    writeProgram(stat, full);
    edit(c.script);
    std::string text = saved();
    EXPECT_EQ(text.size(), c.text.size()) << c.script;
    EXPECT_TRUE(text == c.text) << c.script;
  }
  // On screen the last character is the cursor's last place, with no
  // line end marker after it.
  writeProgram(stat, full);
  view("<c-end>");
  EXPECT_EQ(status(0), 32767);
  EXPECT_EQ(status(2), 32767);
  EXPECT_EQ(chAt(screen.row, screen.col), 'q');
  EXPECT_NE(chAt(screen.row, screen.col + 1), 20);
}

// ---- Keys -----------------------------------------------------------------------

// The text: "abcd", "efgh", an empty line, "ijkl".  Each case moves the
// cursor and types X to show where it went.
TEST_F(ProgramEditorTest, CursorKeysAndTheirControlTwins) {
  const std::string text = "abcd\refgh\r\rijkl\r";
  struct Case { const char *script; std::string after; };
  const Case cases[] = {
      {"<right><right>X", "abXcd\refgh\r\rijkl\r"},
      {"<c-d><c-d>X", "abXcd\refgh\r\rijkl\r"},
      {"<right><right><left>X", "aXbcd\refgh\r\rijkl\r"},
      {"<right><right><c-s>X", "aXbcd\refgh\r\rijkl\r"},
      {"<left>X", "Xabcd\refgh\r\rijkl\r"},             // not before the first
      {"<c-end><right>X", "abcd\refgh\r\rijklX\r"},     // not past the last
      {"<c-end>X", "abcd\refgh\r\rijklX\r"},
      {"<c-u>X", "abcd\refgh\r\rijklX\r"},
      {"<c-end><c-home>X", "Xabcd\refgh\r\rijkl\r"},
      {"<c-end><c-q>X", "Xabcd\refgh\r\rijkl\r"},
      {"<down><right><right><home>X", "abcd\rXefgh\r\rijkl\r"},
      {"<down><right><right><c-a>X", "abcd\rXefgh\r\rijkl\r"},
      {"<right><end>X", "abcdX\refgh\r\rijkl\r"},
      {"<right><c-f>X", "abcdX\refgh\r\rijkl\r"},
      // Up and Down go to line starts; the column is not kept.
      {"<down><right><right><up>X", "Xabcd\refgh\r\rijkl\r"},
      {"<down><right><right><c-e>X", "Xabcd\refgh\r\rijkl\r"},
      {"<right><right><up>X", "Xabcd\refgh\r\rijkl\r"},
      {"<right><right><down>X", "abcd\rXefgh\r\rijkl\r"},
      {"<right><right><c-x>X", "abcd\rXefgh\r\rijkl\r"},
      {"<down><down>X", "abcd\refgh\rX\rijkl\r"},
      {"<c-end><left><left><down>X", "abcd\refgh\r\rijklX\r"},  // the last line: to the end
  };
  for (const auto &c : cases) {
    writeProgram(stat, text);
    edit(std::string(c.script) + "<esc>");
    EXPECT_EQ(saved(), c.after) << c.script;
  }
}

TEST_F(ProgramEditorTest, DeletingNeverJoinsLines) {
  const std::string text = "abcd\refgh\r";
  struct Case { const char *script; std::string after; };
  const Case cases[] = {
      {"<bs>", text},
      {"<down><bs>", text},                  // at a line start
      {"<right><right><bs>", "acd\refgh\r"},
      {"<end><del>", text},                  // on a line end
      {"<end><c-g>", text},
      {"<right><del>", "acd\refgh\r"},
      {"<right><c-g>", "acd\refgh\r"},
      {"<c-end><del>", text},                // the final line end stays
  };
  for (const auto &c : cases) {
    writeProgram(stat, text);
    edit(std::string(c.script) + "<esc>");
    EXPECT_EQ(saved(), c.after) << c.script;
  }
}

TEST_F(ProgramEditorTest, NewLinesCutsAndPastes) {
  const std::string text = "abcd\refgh\r";
  struct Case { const char *script; std::string before, after; };
  const Case cases[] = {
      // Enter in the middle of a line does not split it.
      {"<right><right><enter>X", text, "abcd\rX\refgh\r"},
      {"<down><right><c-o>X", text, "abcd\rX\refgh\r"},
      {"<right><c-t>X", text, "aX\refgh\r"},
      {"<right><c-t><down><c-v>", text, "a\rbcd\refgh\r"},
      {"<down><right><c-y>X", "abcd\refgh\rij\r", "abcd\rXij\r"},
      {"<c-y><down><c-v>", "abcd\refgh\rij\r", "efgh\rabcd\rij\r"},
      // The last line cut: the cursor falls back onto the line above's end.
      {"<down><c-y>X", text, "abcdX\r"},
      // The only line cut leaves one empty line; pasting brings it back
      // above the cursor's line, the cursor on its first character.
      {"<c-y>", "hello\r", ""},
      {"<c-y><c-v>X", "hello\r", "Xhello\r\r"},
      {"<c-v>X", text, "Xabcd\refgh\r"},     // the buffer starts empty
  };
  for (const auto &c : cases) {
    writeProgram(stat, c.before);
    edit(std::string(c.script) + "<esc>");
    EXPECT_EQ(saved(), c.after) << c.script;
  }
}

TEST_F(ProgramEditorTest, SearchAndSearchAgain) {
  const std::string text = "ab ab\rab\r";
  struct Case { const char *script; std::string after; };
  const Case cases[] = {
      {"<c-b>ab<enter>X", "ab Xab\rab\r"},
      {"<c-b>ab<enter><c-j>X", "ab ab\rXab\r"},
      {"<c-b>ab<enter><c-j><c-j>X", "ab ab\rXab\r"},   // not found: stays
      {"<c-b>zz<enter>X", "Xab ab\rab\r"},
      {"<c-b><enter>X", "Xab ab\rab\r"},               // an empty text finds nothing
      {"<c-j>X", "Xab ab\rab\r"},
      // The search text is the paste buffer: no line break comes with it.
      {"<c-b>b a<enter><down><c-v>", "ab ab\rb aab\r"},
  };
  for (const auto &c : cases) {
    writeProgram(stat, text);
    edit(std::string(c.script) + "<esc>");
    EXPECT_EQ(saved(), c.after) << c.script;
  }
}

TEST_F(ProgramEditorTest, TabPadsTheLineTo42Characters) {
  const std::string ten = "0123456789";
  const std::string long42(42, 'w');
  struct Case { std::string before, after; };
  const Case cases[] = {
      {ten + CR, ten + "X" + std::string(32, ' ') + CR},
      {long42 + CR, long42 + "X" + CR},
      {long42 + "ww" + CR, long42 + "wwX" + CR},
  };
  for (const auto &c : cases) {
    writeProgram(stat, c.before);
    edit("<right><right><tab>X<esc>");
    EXPECT_EQ(saved(), c.after) << c.before.size();
  }
}

TEST_F(ProgramEditorTest, PickedCharactersAndCharLines) {
  struct Case { const char *script; std::string before, after; };
  const Case cases[] = {
      {"<c-p>41<enter>", "ab\r", "Aab\r"},
      {"<c-p>ff<enter>", "ab\r", "\xff" "ab\r"},
      {"<c-p><enter>", "ab\r", "ab\r"},           // 0
      {"<c-p>0a<enter>", "ab\r", "ab\r"},         // line feed
      {"<c-p>0d<enter>", "ab\r", "ab\r"},         // carriage return
      {"<c-k>41<enter>X", "\r", "#CHAR 65X\r"},
      {"<down><c-k>41<enter>", "ab\r\rcd\r", "ab\r#CHAR 65\rcd\r"},
      // On a line with text no picker opens: the keys are typed instead.
      {"<c-k>41", "ab\r", "41ab\r"},
      {"<right><right><c-k>41", "ab\r", "ab41\r"},
  };
  for (const auto &c : cases) {
    writeProgram(stat, c.before);
    edit(std::string(c.script) + "<esc>");
    EXPECT_EQ(saved(), c.after) << c.script;
  }
}

// Typed and picked characters are refused when the line's end marker would
// pass column 67: cursor column plus characters to line end at most 66.
TEST_F(ProgramEditorTest, LineWidthTest) {
  std::string toCursor;
  for (int i = 0; i < 58; ++i) toCursor += "<right>";
  struct Case { int lineLength; const char *key; bool accepted; };
  const Case cases[] = {
      {64, "X", true},              // column 60, 6 to the end: 66
      {65, "X", false},             // 7 to the end
      {64, "<c-p>58<enter>", true},
      {65, "<c-p>58<enter>", false},
  };
  for (const auto &c : cases) {
    const std::string line(static_cast<std::size_t>(c.lineLength), 'q');
    writeProgram(stat, line + CR);
    view(toCursor);
    EXPECT_EQ(screen.col, 60);
    edit(toCursor + c.key + "<esc>");
    std::string expected = c.accepted ? line.substr(0, 58) + "X" + line.substr(58) : line;
    EXPECT_EQ(saved(), expected + CR) << c.lineLength << " " << c.key;
  }
}

// An edit that lengthens the text is refused when the text is already
// longer than its limit.
TEST_F(ProgramEditorTest, LengthLimits) {
  struct Case { std::size_t length; bool emptyFirstLine; const char *script; int growth; };
  const Case cases[] = {
      {30000, false, "x", 1},
      {30001, false, "x", 0},
      {30000, false, "<enter>", 1},
      {30001, false, "<enter>", 0},
      {30000, false, "<c-o>", 1},
      {30001, false, "<c-o>", 0},
      {30000, false, "<c-p>41<enter>", 1},
      {30001, false, "<c-p>41<enter>", 0},
      {29985, true, "<c-k>41<enter>", 8},
      {29986, true, "<c-k>", 0},               // no picker: the Esc that follows saves
      {29950, false, "<tab>", 33},
      {29951, false, "<tab>", 0},
      // Pasting the five letters of the search text.
      {29995, false, "<c-b>bbbbb<enter><c-v>", 5},
      {29996, false, "<c-b>bbbbb<enter><c-v>", 0},
  };
  for (const auto &c : cases) {
    std::string text = c.emptyFirstLine ? CR + textOfLength(c.length - 1) : textOfLength(c.length);
    ASSERT_EQ(text.size(), c.length);
    writeProgram(stat, text);
    edit(std::string(c.script) + "<esc>");
    EXPECT_EQ(static_cast<int>(saved().size()), static_cast<int>(c.length) + c.growth)
        << c.length << " " << c.script;
  }
}

// ---- Drawing -------------------------------------------------------------------

TEST_F(ProgramEditorTest, TopRow) {
  board.number = 3;
  writeProgram(stat, "abcd\refgh\r");
  view("<down><right>");
  EXPECT_EQ(trimmed(row(1)),
            cells({{1, "TOLVEK"}, {10, "TEST.ZZT"}, {30, "  3"}, {40, "  1"},
                   {43, "        7        1       10"}}));
  struct Span { int from, to, attr; };
  const Span spans[] = {{1, 9, 0x1F}, {10, 29, 0x1E}, {30, 32, 0x1B}, {40, 42, 0x1A}, {43, 80, 0x17}};
  for (const auto &s : spans)
    for (int col = s.from; col <= s.to; ++col) EXPECT_EQ(attrAt(1, col), s.attr) << col;
}

TEST_F(ProgramEditorTest, LinesShowWithSquareTextAndPilcrow) {
  writeProgram(stat, "#end\r\rhi\r");
  view("<down><down><right>");
  const int lineRows[][4] = {
      // row, square column, first text column, pilcrow column
      {2, 1, 2, 6}, {3, 1, 0, 2}, {4, 1, 2, 4}};
  for (const auto &r : lineRows) {
    EXPECT_EQ(chAt(r[0], r[1]), 254) << r[0];
    EXPECT_EQ(attrAt(r[0], r[1]), 3) << r[0];
    EXPECT_EQ(chAt(r[0], r[3]), 20) << r[0];
    EXPECT_EQ(attrAt(r[0], r[3]), 3) << r[0];
    if (r[2] != 0) {
      EXPECT_EQ(attrAt(r[0], r[2]), 7) << r[0];
    }
  }
  EXPECT_EQ(row(2, 2, 5), "#end");
  EXPECT_EQ(row(4, 2, 3), "hi");
  EXPECT_EQ(trimmed(row(5)), "");
  EXPECT_EQ(chAt(25, 1), ' ');  // nothing below the screen
  EXPECT_EQ(screen.row, 4);
  EXPECT_EQ(screen.col, 3);
}

TEST_F(ProgramEditorTest, LongLinesWrapPastColumn80) {
  // 85 characters: 79 on the first row, 6 on the next from column 1.
  const std::string wide(79, 'a');
  writeProgram(stat, wide + "bbbbbb\rnext\r");
  view("<end>");
  EXPECT_EQ(row(2, 2, 80), wide);
  EXPECT_EQ(row(3, 1, 6), "bbbbbb");
  EXPECT_EQ(chAt(3, 7), 20);
  EXPECT_EQ(chAt(4, 1), 254);
  EXPECT_EQ(row(4, 2, 5), "next");
  EXPECT_EQ(screen.row, 3);
  EXPECT_EQ(screen.col, 7);

  // 79 characters: the line end falls into column 1 of the next row, where
  // the next line's square covers it; the last line's stays visible.
  writeProgram(stat, wide + CR + wide + CR);
  view("<end>");
  EXPECT_EQ(chAt(3, 1), 254);
  EXPECT_EQ(row(3, 2, 80), wide);
  EXPECT_EQ(chAt(4, 1), 20);
  EXPECT_EQ(screen.row, 3);
  EXPECT_EQ(screen.col, 1);
}

TEST_F(ProgramEditorTest, DownTriangleWhenTextGoesOnBelowTheScreen) {
  // The triangle takes the place of a square and keeps its colour.
  struct Case { std::string text; int ch, attr; };
  const Case cases[] = {
      {numberedLines(23), ' ', 0x07},
      {numberedLines(24), 254, 3},
      {numberedLines(24) + CR, 31, 3},   // only the final empty line is below
      {numberedLines(40), 31, 3},
  };
  for (const auto &c : cases) {
    writeProgram(stat, c.text);
    view("");
    EXPECT_EQ(chAt(25, 1), c.ch) << c.text.size();
    EXPECT_EQ(attrAt(25, 1), c.attr) << c.text.size();
  }
}

TEST_F(ProgramEditorTest, ScrollingKeepsTheCursorOnScreen) {
  writeProgram(stat, numberedLines(60));
  auto downs = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<down>";
    return s;
  };
  struct Case { std::string script; std::string topLine; int cursorRow, cursorCol; };
  const Case cases[] = {
      {downs(23), "L1", 25, 2},
      {downs(24), "L2", 25, 2},                    // one line up
      {downs(26), "L4", 25, 2},
      {downs(26) + "<up><up>", "L4", 23, 2},
      {downs(26) + "<c-home>", "L1", 2, 2},
      {downs(26) + "<c-home><down>", "L1", 3, 2},
      {"<pgdn>", "L2", 25, 2},                     // the start of line 25
      {"<c-c><c-c>", "L26", 25, 2},
      {"<pgdn><pgdn><pgup>", "L2", 2, 2},          // top 24 lines back, cursor on it
      {"<pgdn><pgdn><c-r><c-r>", "L1", 2, 2},
      {"<c-end>", "L37", 25, 5},                   // the line end of line 60
      {"<c-end><c-z>", "L38", 24, 5},
      {downs(5) + "<c-z>", "L2", 6, 2},
      {downs(5) + "<c-z><c-z><c-w>", "L2", 6, 2},
      {"<c-z>", "L1", 2, 2},                       // the cursor's line would leave the screen
      {downs(24) + "<c-w>", "L2", 25, 2},          // likewise at the bottom
  };
  for (const auto &c : cases) {
    view(c.script);
    EXPECT_EQ(row(2, 2, 2 + static_cast<int>(c.topLine.size())), c.topLine + "\x14") << c.script;
    EXPECT_EQ(screen.row, c.cursorRow) << c.script;
    EXPECT_EQ(screen.col, c.cursorCol) << c.script;
  }
}

TEST_F(ProgramEditorTest, CtrlZStopsBeforeTheTextsEnd) {
  writeProgram(stat, "a\r\r");
  view("<down><c-z>");
  EXPECT_EQ(status(1), 1);
}

// A single line longer than the screen: the cursor past what the screen
// shows cannot be brought into view, and the editor neither loops nor
// loses its place.
TEST_F(ProgramEditorTest, CursorBeyondAnOverlongLine) {
  writeProgram(stat, std::string(3000, 'z') + "\rnext\r");
  view("<end>");
  EXPECT_EQ(status(0), 3001);
  EXPECT_EQ(status(1), 1);
  EXPECT_EQ(chAt(25, 1), 31);
  edit("<end><down>X<esc>");
  EXPECT_EQ(saved(), std::string(3000, 'z') + "\rXnext\r");
}

TEST_F(ProgramEditorTest, ShorterLinesLeaveNothingBehind) {
  struct Case { const char *script; std::string shown; };
  const Case cases[] = {
      {"<end><bs>", "\xfe" "abcde\x14"},
      {"<del>", "\xfe" "bcdef\x14"},
      {"<right><c-t>", "\xfe" "a\x14"},
  };
  for (const auto &c : cases) {
    writeProgram(stat, "abcdef\r");
    view(c.script);
    EXPECT_EQ(trimmed(row(2)), c.shown) << c.script;
  }
}

// Which redraw a key causes: a full one rewrites the title, a partial one
// only the status numbers and the text, a refused edit nothing.
TEST_F(ProgramEditorTest, RedrawKinds) {
  enum Kind { None, Partial, Full };
  struct Case { std::string text; std::string script; Kind kind; };
  const std::string small = "abcd\refgh\r";
  const Case cases[] = {
      {small, "<right>", Partial}, {small, "<c-d>", Partial}, {small, "<left>", Partial},
      {small, "<home>", Partial},  {small, "<end>", Partial},  {small, "<up>", Partial},
      {small, "<down>", Partial},  {small, "x", Partial},      {small, "<bs>", Partial},
      {small, "<del>", Partial},   {small, "<c-t>", Partial},  {small, "<tab>", Partial},
      {small, "<c-j>", Partial},   {small, "<c-home>", Full},  {small, "<c-end>", Full},
      {small, "<c-y>", Full},      {small, "<c-v>", Full},     {small, "<c-ins>", Full},
      {small, "<enter>", Full},    {small, "<c-o>", Full},     {small, "<c-w>", Full},
      {small, "<c-z>", Full},      {small, "<pgdn>", Full},    {small, "<pgup>", Full},
      {small, "<f1>", None},       {small, "<ins>", None},     {small, "<c-k>", None},
      // Refused edits.
      {std::string(65, 'q') + CR, "x", None},
      {textOfLength(30001), "x", None},
      {textOfLength(30001), "<enter>", None},
      {textOfLength(30001), "<c-o>", None},
      {textOfLength(29951), "<tab>", None},
      {textOfLength(30001), "<c-v>", None},
  };
  for (const auto &c : cases) {
    writeProgram(stat, c.text);
    ProbeConsole probe;
    probe.type(c.script);
    setConsole(&probe);
    EXPECT_TRUE(untilKeysEnd([this] { editProgram(stat); })) << c.script;
    setConsole(nullptr);
    const bool titleKept = chAt(1, 1) == 0xEE, statusKept = chAt(1, 43) == 0xEE;
    const Kind seen = !statusKept ? (titleKept ? Partial : Full) : (titleKept ? None : Full);
    EXPECT_EQ(seen, c.kind) << c.script << " on " << c.text.size() << " characters";
  }
}

TEST_F(ProgramEditorTest, MovingOffTheScreenRedrawsFully) {
  writeProgram(stat, numberedLines(30));
  std::string script;
  for (int i = 0; i < 24; ++i) script += "<down>";
  ProbeConsole probe;
  probe.type(script);
  setConsole(&probe);
  EXPECT_TRUE(untilKeysEnd([this] { editProgram(stat); }));
  setConsole(nullptr);
  EXPECT_NE(chAt(1, 1), 0xEE);
  EXPECT_EQ(row(1, 1, 6), "TOLVEK");
}

TEST_F(ProgramEditorTest, HelpShowsTopicFiveAndComesBack) {
  writeBytes("TOLVEK.HLP", std::vector<std::uint8_t>{'~', '4', '\n', ' ', 'K', '4', ' ', 'f', 'o', 'u', 'r', '\n',
                                                    '~', '5', '\n', ' ', 'K', '5', ' ', 'f', 'i', 'v', 'e', '\n',
                                                    '~', '\n'});
  writeProgram(stat, "ab\r");
  view("<f10>");
  EXPECT_EQ(trimmed(row(1)), " K5   five");
  view("<f10><esc>");
  EXPECT_EQ(row(1, 1, 6), "TOLVEK");
  EXPECT_EQ(row(2, 2, 3), "ab");
}

// ---- Import and export -------------------------------------------------------------

TEST_F(ProgramEditorTest, ImportReplacesTheTextAndExportWritesCrLf) {
  writeBytes("prog.txt", {'@', 'b', 'o', 'b', '\r', '\n', '#', 'e', 'n', 'd', '\r', '\n'});
  writeProgram(stat, "old\r");
  // The name is found whatever its case; the cursor starts at the top.
  edit("<down><c-l>PROG.TXT<enter>X<esc>");
  EXPECT_EQ(saved(), "X@bob\r#end\r");

  edit("<c-n>OUT.TXT<enter><esc>");
  auto out = readBytes("OUT.TXT");
  EXPECT_EQ(std::string(out.begin(), out.end()), "X@bob\r\n#end\r\n");
  EXPECT_EQ(saved(), "X@bob\r#end\r");  // exporting leaves the text
}

TEST_F(ProgramEditorTest, ImportedBytes) {
  struct Case { std::string file, text; };
  const Case cases[] = {
      {"one\ntwo\n", "onetwo\r"},           // line feeds alone: the breaks are lost
      {"one\rtwo", "one\rtwo\r"},           // a final line end is added
      {"", ""},
      {std::string(9999, 'x'), std::string(9999, 'x') + CR},
      {std::string(5000, '\n') + std::string(9999, 'x'), std::string(9999, 'x') + CR},
  };
  for (const auto &c : cases) {
    writeBytes("IN.TXT", std::vector<std::uint8_t>(c.file.begin(), c.file.end()));
    writeProgram(stat, "old\r");
    edit("<c-l>IN.TXT<enter><esc>");
    EXPECT_EQ(saved(), c.text) << c.file.size();
  }
}

TEST_F(ProgramEditorTest, ImportStopsAt10000WithTooBig) {
  std::string file;
  for (int i = 0; i < 1200; ++i) file += "12345678\r\n";  // 10800 without line feeds
  writeBytes("BIG.TXT", std::vector<std::uint8_t>(file.begin(), file.end()));
  view("<c-l>BIG.TXT<enter>");
  EXPECT_EQ(trimmed(row(1)), "Import text");
  EXPECT_EQ(trimmed(row(25)), "Too big");
  edit("<c-l>BIG.TXT<enter><space><esc>");
  std::string text = saved();
  ASSERT_EQ(text.size(), 10001u);
  // The last whole line, the one character kept of the next, the added end.
  EXPECT_EQ(text.substr(9990), "12345678\r1\r");
}

TEST_F(ProgramEditorTest, ImportOfAMissingFileOrAnEmptyNameKeepsTheText) {
  writeProgram(stat, "keep\r");
  view("<c-l>NONE.TXT<enter>");
  EXPECT_EQ(trimmed(row(25)), "File not found");
  edit("<right><c-l>NONE.TXT<enter><space>X<esc>");
  EXPECT_EQ(saved(), "kXeep\r");
  edit("<right><c-l><enter>X<esc>");
  EXPECT_EQ(saved(), "kXXeep\r");
  edit("<c-n><enter><esc>");
  int files = 0;
  for (const auto &e : std::filesystem::directory_iterator(".")) files += e.path().filename() != "TOLVEK.DIR";
  EXPECT_EQ(files, 0);
}

TEST_F(ProgramEditorTest, ExportOfAnEmptyProgram) {
  edit("<c-n>E.TXT<enter><esc>");
  EXPECT_EQ(readBytes("E.TXT"), (std::vector<std::uint8_t>{'\r', '\n'}));
  EXPECT_EQ(saved(), "");
}

TEST_F(ProgramEditorTest, ExportOverwritesAnExistingFileOfAnyCase) {
  writeBytes("old.txt", std::vector<std::uint8_t>(100, 'z'));
  writeProgram(stat, "new\r");
  edit("<c-n>OLD.TXT<enter><esc>");
  auto out = readBytes("old.txt");
  EXPECT_EQ(std::string(out.begin(), out.end()), "new\r\n");
}

TEST_F(ProgramEditorTest, ExportToAFileThatCannotBeWrittenSaysSo) {
  std::filesystem::create_directory("OUT.TXT");
  writeProgram(stat, "keep\r");
  view("<c-n>OUT.TXT<enter>");
  EXPECT_EQ(trimmed(row(25)), "Cannot write OUT.TXT: Is a directory");
  edit("<c-n>OUT.TXT<enter><space><esc>");
  EXPECT_EQ(saved(), "keep\r");
}

// A program file that cannot be written at Esc says why and keeps the
// editor open with the text; the next Esc that can write it does.
TEST_F(ProgramEditorTest, AProgramFileThatCannotBeWrittenKeepsTheEditorOpen) {
  writeProgram(stat, "old\r");
  const Bytes before = readBytes(sessionFileName(0, stat));
  std::string message;
  Bytes during;
  ProbeConsole probe;
  probe.keysLeft = 2;  // while the message waits
  probe.beforeLastKey = [&] {
    message = trimmed(row(25));
    during = readBytes(sessionFileName(0, stat));
    writeFault = WriteFault{};
  };
  writeFault = WriteFault{0, ENOSPC};
  probe.type("abc<esc><space><esc>");
  setConsole(&probe);
  editProgram(stat);
  setConsole(nullptr);
  EXPECT_EQ(during, before);
  EXPECT_NE(message.find("Cannot write " + sessionFileName(0, stat) + ": No space left on device"), std::string::npos)
      << message;
  EXPECT_EQ(saved(), "abcold\r");
  for (auto &e : std::filesystem::directory_iterator(sessionDirectory()))
    EXPECT_EQ(e.path().string().find("tmp-tolvek"), std::string::npos) << e.path();
}
