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
// A text compared whole and printed by its length and its end, for texts
// too long to print.
struct LongText {
  std::string text;
  bool operator==(const LongText &) const = default;
};
std::ostream &operator<<(std::ostream &out, const LongText &t) {
  const std::string end = t.text.substr(t.text.size() > 12 ? t.text.size() - 12 : 0);
  return out << t.text.size() << " bytes ending in " << ::testing::PrintToString(end);
}

// Which redraw a key causes: a full one rewrites the title, a partial one
// only the status numbers and the text, a refused edit nothing.
enum Redraw { None, Partial, Full };
std::ostream &operator<<(std::ostream &out, Redraw r) {
  return out << (r == None ? "no redraw" : r == Partial ? "a partial redraw" : "a full redraw");
}

// What the screen shows after scrolling: the line on the top row, and
// where the cursor stands.
struct Scrolled {
  std::string topLine;
  int cursorRow, cursorCol;
  bool operator==(const Scrolled &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Scrolled &s) {
  return out << "top line " << ::testing::PrintToString(s.topLine) << ", cursor at row " << s.cursorRow << " column "
             << s.cursorCol;
}
}  // namespace

class ProgramEditorTest : public UiTest {
 protected:
  int stat = 0;
  void SetUp() override {
    UiTest::SetUp();
    stat = programEditorScene();
    // The editor as it was before it coloured programs: every screen here
    // holds with colouring off (the colour tests turn it on).
    programColouring = false;
  }

  // Runs the editor on stat `stat` with a script that ends in Esc.
  void edit(const std::string &script) {
    runToEnd(script, [this] { editProgram(stat); });
  }
  // Runs the editor until the script is used up, to look at its screen.
  void view(const std::string &script) {
    runUntilKeysEnd(script, [this] { editProgram(stat); });
  }
  // For key-case tables: the program text as the given, each row's keys
  // then Esc, and the text saved.
  auto programText() {
    return [this](const std::string &text) { writeProgram(stat, text); };
  }
  auto editThenEsc() {
    return [this](const auto &c) { edit(c.keys + "<esc>"); };
  }
  auto savedText() {
    return [this](const auto &) { return saved(); };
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
  const KeyCase<AsLeft, LongText> cases[] = {
      {"Esc saves it whole", {}, "<esc>", {full}},
      {"the cursor stops at the last byte", {}, "<c-end><right><esc>", {full}},
      {"typing is refused", {}, "axyz<esc>", {full}},
      {"Del takes the last byte, and a line end follows", {}, "<c-end><del><esc>", {full.substr(0, 32766) + CR}},
      {"Backspace takes the byte before", {}, "<c-end><bs><esc>", {full.substr(0, 32765) + "q" + CR}},
      {"Ctrl-T cuts to the line's end", {}, "<c-end><left><left><c-t><esc>", {full.substr(0, 32764) + CR}},
      {"Ctrl-Y cuts the last line", {}, "<c-end><c-y><esc>", {before}},
      {"no room to paste the cut line back", {}, "<c-end><home><c-y><c-v><esc>", {before}},
  };
  runKeyCases(
      cases, [&](AsLeft) { writeProgram(stat, full); }, [this](const auto &c) { edit(c.keys); },
      [this](const auto &) { return LongText{saved()}; });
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
  const KeyCase<std::string, std::string> cases[] = {
      {"Right", text, "<right><right>X", "abXcd\refgh\r\rijkl\r"},
      {"Ctrl-D as Right", text, "<c-d><c-d>X", "abXcd\refgh\r\rijkl\r"},
      {"Left", text, "<right><right><left>X", "aXbcd\refgh\r\rijkl\r"},
      {"Ctrl-S as Left", text, "<right><right><c-s>X", "aXbcd\refgh\r\rijkl\r"},
      {"not before the first character", text, "<left>X", "Xabcd\refgh\r\rijkl\r"},
      {"not past the last", text, "<c-end><right>X", "abcd\refgh\r\rijklX\r"},
      {"Ctrl-End goes to the text's end", text, "<c-end>X", "abcd\refgh\r\rijklX\r"},
      {"Ctrl-U as Ctrl-End", text, "<c-u>X", "abcd\refgh\r\rijklX\r"},
      {"Ctrl-Home goes to the text's start", text, "<c-end><c-home>X", "Xabcd\refgh\r\rijkl\r"},
      {"Ctrl-Q as Ctrl-Home", text, "<c-end><c-q>X", "Xabcd\refgh\r\rijkl\r"},
      {"Home goes to the line's start", text, "<down><right><right><home>X", "abcd\rXefgh\r\rijkl\r"},
      {"Ctrl-A as Home", text, "<down><right><right><c-a>X", "abcd\rXefgh\r\rijkl\r"},
      {"End goes to the line's end", text, "<right><end>X", "abcdX\refgh\r\rijkl\r"},
      {"Ctrl-F as End", text, "<right><c-f>X", "abcdX\refgh\r\rijkl\r"},
      {"Up goes to the line start above; the column is not kept", text, "<down><right><right><up>X",
       "Xabcd\refgh\r\rijkl\r"},
      {"Ctrl-E as Up", text, "<down><right><right><c-e>X", "Xabcd\refgh\r\rijkl\r"},
      {"Up on the first line goes to its start", text, "<right><right><up>X", "Xabcd\refgh\r\rijkl\r"},
      {"Down goes to the line start below", text, "<right><right><down>X", "abcd\rXefgh\r\rijkl\r"},
      {"Ctrl-X as Down", text, "<right><right><c-x>X", "abcd\rXefgh\r\rijkl\r"},
      {"Down onto an empty line", text, "<down><down>X", "abcd\refgh\rX\rijkl\r"},
      {"Down on the last line goes to its end", text, "<c-end><left><left><down>X", "abcd\refgh\r\rijklX\r"},
  };
  runKeyCases(cases, programText(), editThenEsc(), savedText());
}

TEST_F(ProgramEditorTest, DeletingNeverJoinsLines) {
  const std::string text = "abcd\refgh\r";
  const KeyCase<std::string, std::string> cases[] = {
      {"Backspace at the text's start", text, "<bs>", text},
      {"Backspace at a line start", text, "<down><bs>", text},
      {"Backspace takes the character before", text, "<right><right><bs>", "acd\refgh\r"},
      {"Del on a line end", text, "<end><del>", text},
      {"Ctrl-G on a line end", text, "<end><c-g>", text},
      {"Del takes the character under the cursor", text, "<right><del>", "acd\refgh\r"},
      {"Ctrl-G as Del", text, "<right><c-g>", "acd\refgh\r"},
      {"the final line end stays", text, "<c-end><del>", text},
  };
  runKeyCases(cases, programText(), editThenEsc(), savedText());
}

TEST_F(ProgramEditorTest, NewLinesCutsAndPastes) {
  const std::string text = "abcd\refgh\r";
  const KeyCase<std::string, std::string> cases[] = {
      {"Enter in the middle of a line does not split it", text, "<right><right><enter>X", "abcd\rX\refgh\r"},
      {"Ctrl-O opens a line above the cursor's", text, "<down><right><c-o>X", "abcd\rX\refgh\r"},
      {"Ctrl-T cuts to the line's end", text, "<right><c-t>X", "aX\refgh\r"},
      {"Ctrl-V pastes the cut text as a line", text, "<right><c-t><down><c-v>", "a\rbcd\refgh\r"},
      {"Ctrl-Y cuts the line", "abcd\refgh\rij\r", "<down><right><c-y>X", "abcd\rXij\r"},
      {"Ctrl-V pastes the cut line above the cursor's", "abcd\refgh\rij\r", "<c-y><down><c-v>", "efgh\rabcd\rij\r"},
      {"the last line cut: the cursor falls back onto the line above's end", text, "<down><c-y>X", "abcdX\r"},
      {"the only line cut leaves one empty line", "hello\r", "<c-y>", ""},
      {"pasting it brings it back above, the cursor on its first character", "hello\r", "<c-y><c-v>X",
       "Xhello\r\r"},
      {"the paste buffer starts empty", text, "<c-v>X", "Xabcd\refgh\r"},
  };
  runKeyCases(cases, programText(), editThenEsc(), savedText());
}

TEST_F(ProgramEditorTest, SearchAndSearchAgain) {
  const std::string text = "ab ab\rab\r";
  const KeyCase<std::string, std::string> cases[] = {
      {"Ctrl-B finds the text after the cursor", text, "<c-b>ab<enter>X", "ab Xab\rab\r"},
      {"Ctrl-J finds it again", text, "<c-b>ab<enter><c-j>X", "ab ab\rXab\r"},
      {"not found again: the cursor stays", text, "<c-b>ab<enter><c-j><c-j>X", "ab ab\rXab\r"},
      {"a text not there", text, "<c-b>zz<enter>X", "Xab ab\rab\r"},
      {"an empty text finds nothing", text, "<c-b><enter>X", "Xab ab\rab\r"},
      {"Ctrl-J before any search", text, "<c-j>X", "Xab ab\rab\r"},
      {"the search text is the paste buffer, no line break with it", text, "<c-b>b a<enter><down><c-v>",
       "ab ab\rb aab\r"},
  };
  runKeyCases(cases, programText(), editThenEsc(), savedText());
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
  const KeyCase<std::string, std::string> cases[] = {
      {"Ctrl-P types a picked character", "ab\r", "<c-p>41<enter>", "Aab\r"},
      {"any byte from 32 up", "ab\r", "<c-p>ff<enter>", "\xff" "ab\r"},
      {"0 is not typed", "ab\r", "<c-p><enter>", "ab\r"},
      {"a line feed is not typed", "ab\r", "<c-p>0a<enter>", "ab\r"},
      {"a carriage return is not typed", "ab\r", "<c-p>0d<enter>", "ab\r"},
      {"Ctrl-K writes a #CHAR line on an empty line", "\r", "<c-k>41<enter>X", "#CHAR 65X\r"},
      {"on an empty line among others", "ab\r\rcd\r", "<down><c-k>41<enter>", "ab\r#CHAR 65\rcd\r"},
      {"on a line with text no picker opens: the keys are typed", "ab\r", "<c-k>41", "41ab\r"},
      {"at the line's end too", "ab\r", "<right><right><c-k>41", "ab41\r"},
  };
  runKeyCases(cases, programText(), editThenEsc(), savedText());
}

// Typed and picked characters are refused when the line's end marker would
// pass column 67: cursor column plus characters to line end at most 66.
TEST_F(ProgramEditorTest, LineWidthTest) {
  std::string toCursor;
  for (int i = 0; i < 58; ++i) toCursor += "<right>";
  // The given is the length of the one line, the cursor at column 60.
  const auto refused = [](int length) { return std::string(static_cast<std::size_t>(length), 'q') + CR; };
  const auto accepted = [&](int length) { return refused(length).insert(58, "X"); };
  const KeyCase<int, std::string> cases[] = {
      {"column 60 and 6 to the end make 66: typed", 64, "X", accepted(64)},
      {"7 to the end: refused", 65, "X", refused(65)},
      {"a picked character: typed", 64, "<c-p>58<enter>", accepted(64)},
      {"a picked character: refused", 65, "<c-p>58<enter>", refused(65)},
  };
  runKeyCases(
      cases,
      [&](int length) {
        writeProgram(stat, refused(length));
        view(toCursor);
        EXPECT_EQ(screen.col, 60);
      },
      [&](const auto &c) { edit(toCursor + c.keys + "<esc>"); }, savedText());
}

// An edit that lengthens the text is refused when the text is already
// longer than its limit.
TEST_F(ProgramEditorTest, LengthLimits) {
  // The given is the text's length, and whether its first line is empty;
  // the expected how much the text grows.
  struct Text {
    std::size_t length;
    bool emptyFirstLine;
  };
  const KeyCase<Text, int> cases[] = {
      {"typing at the limit", {30000, false}, "x", 1},
      {"typing past it", {30001, false}, "x", 0},
      {"Enter at the limit", {30000, false}, "<enter>", 1},
      {"Enter past it", {30001, false}, "<enter>", 0},
      {"Ctrl-O at the limit", {30000, false}, "<c-o>", 1},
      {"Ctrl-O past it", {30001, false}, "<c-o>", 0},
      {"a picked character at the limit", {30000, false}, "<c-p>41<enter>", 1},
      {"a picked character past it", {30001, false}, "<c-p>41<enter>", 0},
      {"a #CHAR line that ends at the limit", {29985, true}, "<c-k>41<enter>", 8},
      {"a #CHAR line past it: no picker, the Esc that follows saves", {29986, true}, "<c-k>", 0},
      {"Tab padding up to the limit", {29950, false}, "<tab>", 33},
      {"Tab padding past it", {29951, false}, "<tab>", 0},
      {"pasting the five letters of the search text up to the limit", {29995, false}, "<c-b>bbbbb<enter><c-v>", 5},
      {"pasting them past it", {29996, false}, "<c-b>bbbbb<enter><c-v>", 0},
  };
  runKeyCases(
      cases,
      [this](const Text &t) {
        std::string text = t.emptyFirstLine ? CR + textOfLength(t.length - 1) : textOfLength(t.length);
        ASSERT_EQ(text.size(), t.length);
        writeProgram(stat, text);
      },
      editThenEsc(), [this](const auto &c) { return static_cast<int>(saved().size()) - static_cast<int>(c.given.length); });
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
  // Lines L1 to L60; the top line is read with its line end marker.
  const KeyCase<AsLeft, Scrolled> cases[] = {
      {"Down to the last screen row", {}, downs(23), {"L1", 25, 2}},
      {"one more scrolls one line up", {}, downs(24), {"L2", 25, 2}},
      {"and more", {}, downs(26), {"L4", 25, 2}},
      {"Up within the screen does not scroll", {}, downs(26) + "<up><up>", {"L4", 23, 2}},
      {"Ctrl-Home scrolls back to the top", {}, downs(26) + "<c-home>", {"L1", 2, 2}},
      {"Down after Ctrl-Home", {}, downs(26) + "<c-home><down>", {"L1", 3, 2}},
      {"PgDn goes to the start of line 25", {}, "<pgdn>", {"L2", 25, 2}},
      {"Ctrl-C pages down too", {}, "<c-c><c-c>", {"L26", 25, 2}},
      {"PgUp takes the top 24 lines back, the cursor on it", {}, "<pgdn><pgdn><pgup>", {"L2", 2, 2}},
      {"Ctrl-R pages up too", {}, "<pgdn><pgdn><c-r><c-r>", {"L1", 2, 2}},
      {"Ctrl-End: the line end of line 60", {}, "<c-end>", {"L37", 25, 5}},
      {"Ctrl-Z scrolls the text up a line", {}, "<c-end><c-z>", {"L38", 24, 5}},
      {"the cursor moves with the text", {}, downs(5) + "<c-z>", {"L2", 6, 2}},
      {"Ctrl-W scrolls it back down a line", {}, downs(5) + "<c-z><c-z><c-w>", {"L2", 6, 2}},
      {"no scroll that takes the cursor's line off the screen", {}, "<c-z>", {"L1", 2, 2}},
      {"likewise at the bottom", {}, downs(24) + "<c-w>", {"L2", 25, 2}},
  };
  runKeyCases(cases, [](AsLeft) {}, [this](const auto &c) { view(c.keys); }, [](const auto &c) {
    const std::string top = row(2, 2, 2 + static_cast<int>(c.expected.topLine.size()));
    return Scrolled{top == c.expected.topLine + "\x14" ? c.expected.topLine : top, screen.row, screen.col};
  });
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
  const KeyCase<std::string, std::string> cases[] = {
      {"Backspace at the end", "abcdef\r", "<end><bs>", "\xfe" "abcde\x14"},
      {"Del at the start", "abcdef\r", "<del>", "\xfe" "bcdef\x14"},
      {"Ctrl-T", "abcdef\r", "<right><c-t>", "\xfe" "a\x14"},
  };
  runKeyCases(cases, programText(), [this](const auto &c) { view(c.keys); }, [](const auto &) { return trimmed(row(2)); });
}

// Which redraw a key causes; the given is the program text.
TEST_F(ProgramEditorTest, RedrawKinds) {
  const std::string small = "abcd\refgh\r";
  const KeyCase<std::string, Redraw> cases[] = {
      {"Right", small, "<right>", Partial},
      {"Ctrl-D", small, "<c-d>", Partial},
      {"Left", small, "<left>", Partial},
      {"Home", small, "<home>", Partial},
      {"End", small, "<end>", Partial},
      {"Up", small, "<up>", Partial},
      {"Down", small, "<down>", Partial},
      {"a typed character", small, "x", Partial},
      {"Backspace", small, "<bs>", Partial},
      {"Del", small, "<del>", Partial},
      {"Ctrl-T", small, "<c-t>", Partial},
      {"Tab", small, "<tab>", Partial},
      {"Ctrl-J", small, "<c-j>", Partial},
      {"Ctrl-Home", small, "<c-home>", Full},
      {"Ctrl-End", small, "<c-end>", Full},
      {"Ctrl-Y", small, "<c-y>", Full},
      {"Ctrl-V", small, "<c-v>", Full},
      {"Ctrl-Ins", small, "<c-ins>", Full},
      {"Enter", small, "<enter>", Full},
      {"Ctrl-O", small, "<c-o>", Full},
      {"Ctrl-W", small, "<c-w>", Full},
      {"Ctrl-Z", small, "<c-z>", Full},
      {"PgDn", small, "<pgdn>", Full},
      {"PgUp", small, "<pgup>", Full},
      {"F1 does nothing", small, "<f1>", None},
      {"Ins does nothing", small, "<ins>", None},
      {"Ctrl-K on a line with text does nothing", small, "<c-k>", None},
      {"a refused edit: the line too wide", std::string(65, 'q') + CR, "x", None},
      {"a refused edit: typing past the length limit", textOfLength(30001), "x", None},
      {"a refused edit: Enter past the length limit", textOfLength(30001), "<enter>", None},
      {"a refused edit: Ctrl-O past the length limit", textOfLength(30001), "<c-o>", None},
      {"a refused edit: Tab past the length limit", textOfLength(29951), "<tab>", None},
      {"a refused edit: Ctrl-V past the length limit", textOfLength(30001), "<c-v>", None},
  };
  runKeyCases(
      cases, programText(),
      [this](const auto &c) {
        ProbeConsole probe;
        probe.type(c.keys);
        setConsole(&probe);
        EXPECT_TRUE(untilKeysEnd([this] { editProgram(stat); }));
        setConsole(nullptr);
      },
      [](const auto &) {
        const bool titleKept = chAt(1, 1) == 0xEE, statusKept = chAt(1, 43) == 0xEE;
        return !statusKept ? (titleKept ? Partial : Full) : (titleKept ? None : Full);
      });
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
