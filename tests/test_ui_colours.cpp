// The program editor's colours: the attribute each part of a line gets,
// what the game rejects in red with the check's message on the top row
// while the cursor is on its line, F2 and how long it holds, and that
// only attributes change: with colouring off every screen is as it was.
#include "support.h"

#include <sstream>

#include "app/app.h"
#include "console/glyphs.h"

namespace {

// The attributes of a line's bytes as letters: c command, a a command's
// word, m move, l label, z zapped label, t text (and blanks), w centred
// text, o choice, n name, g comment or what the game never reads, r what
// the game rejects.
char letterOf(int attr) {
  switch (attr) {
    case 14: return 'c';
    case 11: return 'a';
    case 10: return 'm';
    case 13: return 'l';
    case 5: return 'z';
    case 7: return 't';
    case 15: return 'w';
    case 9: return 'o';
    case 6: return 'n';
    case 8: return 'g';
    case 12: return 'r';
    default: return '?';
  }
}

// What a line shows: its colours, and the top row's message while the
// cursor is on it.
struct Coloured {
  std::string letters, message;
  bool operator==(const Coloured &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Coloured &c) {
  return out << "\"" << c.letters << "\", message \"" << c.message << "\"";
}

class ColourTest : public UiTest {
 protected:
  int stat = 0;
  void SetUp() override {
    UiTest::SetUp();
    stat = programEditorScene();
  }
  void TearDown() override {
    programColouring = true;
    UiTest::TearDown();
  }
  void view(const std::string &script) {
    runUntilKeysEnd(script, [this] { editProgram(stat); });
  }
  // The message on the top row: white on red, or none.
  static std::string message() { return attrAt(1, 1) == 0x4F ? trimmed(row(1)) : ""; }
  // Screen row r from column 2, for n bytes, as letters; a blank in the
  // text colour is a blank.
  static std::string letters(int r, std::size_t n) {
    std::string s;
    for (int c = 2; c < 2 + static_cast<int>(n); ++c) s += chAt(r, c) == ' ' && attrAt(r, c) == 7 ? ' ' : letterOf(attrAt(r, c));
    return s;
  }
};

// Every character cell and the cursor, for comparing two screens.
struct Screen {
  std::string chars;
  std::vector<std::uint8_t> attrs;
  int row = 0, col = 0;
  static Screen now() {
    Screen s;
    for (int r = 1; r <= ScreenRows; ++r) {
      s.chars += screenRow(r);
      s.attrs.insert(s.attrs.end(), screen.attr[r - 1], screen.attr[r - 1] + ScreenCols);
    }
    s.row = screen.row;
    s.col = screen.col;
    return s;
  }
};

// What /check says of line `line` of a program that an object holds on a
// one-board world: its words after "line N: ", "" for none.
std::string checkSays(const std::string &program, int line) {
  BoardSpec b;
  TileGrid grid;
  grid.set(1, 1, 4, 31);
  grid.set(5, 5, KindObject);
  b.runs = grid.runs();
  b.stats = {statAt(1, 1), statAt(5, 5, static_cast<int>(program.size()))};
  b.stats[0].setCycle(1);
  b.programs = {"", program};
  b.statCount = 1;
  writeBytes("W.ZZT", worldFile({b}));
  std::ostringstream out, errors;
  checkCommand(normaliseArgument("/check w"), out, errors);
  const std::string mark = "Object stat 1 at (5,5), line " + std::to_string(line) + ": ";
  std::istringstream lines(out.str());
  for (std::string l; std::getline(lines, l);)
    if (const std::size_t at = l.find(mark); at != std::string::npos) return l.substr(at + mark.size());
  return "";
}

// Screen bytes as the check prints them: code page 437 glyphs in UTF-8.
std::string asGlyphs(const std::string &bytes) {
  std::string s;
  for (unsigned char c : bytes) s += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : cp437Glyph(c);
  return s;
}

// The first n glyphs of a UTF-8 text, as a row of n cells shows it.
std::string firstGlyphs(const std::string &utf8, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t glyphs = 0; at < utf8.size(); ++at)
    if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80 && glyphs++ == n) break;
  return utf8.substr(0, at);
}

}  // namespace

TEST_F(ColourTest, TheTopRowSaysWhatTheCheckSays) {
  // Each program's line is checked on a world of its own, then shown in
  // the editor with the cursor on it; the top row holds as much of the
  // check's words as fits.
  struct Case {
    const char *what;
    std::string program;
    int line;
  };
  const Case cases[] = {
      {"a send", "@obj\r#send nowhere\r:here\r", 2},
      {"a zap", "@obj\r#zap gone\r", 2},
      {"a restore", "@obj\r#restore back\r", 2},
      {"a choice", "@obj\r!buy;Buy\r", 2},
      {"a bare word", "@obj\r#sned\r", 2},
      {"a bare word after #if", "@obj\r#if f away\r", 2},
      {"an event as a command", "@obj\r#shot\r", 2},
      {"a send to self:", "@obj\r#send self:away\r", 2},
      {"self: as a command does nothing", "@obj\r#self:x\r", 2},
      {"a word cut at 20", "@obj\r#send abcdefghijklmnopqrstu\r:abcdefghijklmnopqrstu\r", 2},
      {"self: and its label cut at 20", "@obj\r#zap self:abcdefghijklmnop\r:abcdefghijklmnop\r", 2},
      {"a bare word cut at 20", "@obj\r#averyveryverylonglabel\r:averyveryverylonglabel\r", 2},
      {"a choice cut at 20", "@obj\r!averyveryverylonglabel;x\r:averyveryverylonglabel\r", 2},
      {"a send to a label only on the first line", ":start\r#send start\r#start\r", 2},
      {"a bare word of a label only on the first line", ":start\r#send start\r#start\r", 3},
      {"the label on the first line", ":start\r#send start\r", 1},
      {"a choice's byte past ASCII", "@obj\r!caf\x82;Coffee\r", 2},
      {"an unknown direction", "@obj\r#go nrth\r", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string check = checkSays(c.program, c.line);
    EXPECT_NE(check, "") << "the check finds the line";
    writeProgram(stat, c.program);
    std::string keys;
    for (int i = 1; i < c.line; ++i) keys += "<down>";
    view(keys);
    EXPECT_EQ(asGlyphs(message()), trimmed(firstGlyphs(check, ScreenCols)));
  }
}

TEST_F(ColourTest, EachPartOfALineGetsTheColourOfWhatItIs) {
  // The line is the program's second, between a name and two labels.
  const KeyCase<AsLeft, Coloured> cases[] = {
      {"a command and its direction", {}, "#go n", {"ccc a", ""}},
      {"moves, and a command after them", {}, "/n?e#end", {"mmmmcccc", ""}},
      {"a label", {}, ":here", {"lllll", ""}},
      {"a zapped label", {}, "'gone", {"zzzzz", ""}},
      {"a comment", {}, "'a note", {"ggggggg", ""}},
      {"a text line", {}, "Hello there", {"ttttt ttttt", ""}},
      {"centred text", {}, "$Title", {"wwwwww", ""}},
      {"a choice: its label and its text", {}, "!here;Go on", {"olllloooooo", ""}},
      {"a name further down", {}, "@again", {"nnnnnn", ""}},
      {"a send to a label of the program", {}, "#send here", {"ccccc llll", ""}},
      {"a send to a zapped label", {}, "#send gone", {"ccccc llll", ""}},
      {"a send to another object is not checked", {}, "#send all:run", {"ccccc lllllll", ""}},
      {"a condition and the command it runs", {}, "#if blocked n #send here", {"ccc aaaaaaa a ccccc llll", ""}},
      {"a counter and its number", {}, "#give gems 5", {"ccccc aaaa a", ""}},
      {"an element with its colour", {}, "#put n red key", {"cccc a aaa aaa", ""}},
      {"the notes of #play", {}, "#play cdef", {"ccccc aaaa", ""}},
      {"what the game never reads", {}, "#end now", {"cccc ggg", ""}},
      {"a misspelt command", {}, "#sned", {"crrrr", "#sned is no command the game knows and no label of the program"}},
      {"a word after #if that is no command and no label", {}, "#if f away",
       {"ccc a rrrr", "\"away\" after #if is no command the game knows and no label of the program"}},
      {"a label sent to and missing", {}, "#send nowhere",
       {"ccccc rrrrrrr", "#send nowhere: the program has no label nowhere"}},
      {"self: is this program", {}, "#zap self:away", {"cccc rrrrrrrrr", "#zap self:away: the program has no label away"}},
      {"a choice of a label the program lacks", {}, "!nowhere;Go", {"orrrrrrrooo", "!nowhere: the program has no label nowhere"}},
      {"an unknown direction", {}, "#go nrth", {"ccc rrrr", "#go nrth: nrth is no direction the game knows (\"ERR: Bad direction\")"}},
      {"an unknown direction after a move", {}, "/n/up", {"mmmrr", "/up: up is no direction the game knows (\"ERR: Bad direction\")"}},
      {"an unknown element", {}, "#become red ky",
       {"ccccccc aaa rr", "#become red ky: ky is no element the game knows (\"ERR: Bad #BECOME\")"}},
      {"an unknown counter, its message cut at the row's end", {}, "#give lives 5",
       {"ccccc rrrrr g", "#give lives: lives is no counter the game knows; the game skips the rest of the"}},
      {"a fault without a word of its own", {}, "#put i boulder",
       {"rrrrrr ggggggg", "#put i: the game puts nothing on the object's own cell (\"ERR: Bad #PUT\")"}},
  };
  runKeyCases(
      cases, [](AsLeft) {},
      [this](const auto &c) {
        UiTest::writeProgram(stat, "@obj\r" + c.keys + "\r:here\r'gone\r");
        view("<down>");
      },
      [this](const auto &c) { return Coloured{letters(3, c.keys.size()), message()}; });
}

TEST_F(ColourTest, ALabelOnTheFirstLineIsNeverFound) {
  writeProgram(stat, ":start\r#send start\r#start\r");
  // The given is the line the cursor is on.
  const KeyCase<int, Coloured> cases[] = {
      {"the label itself", 1, "", {"lrrrrr", ":start: the game never finds a label on a program's first line"}},
      // The check's words, cut at the row's end.
      {"a send to it", 2, "<down>", {"ccccc rrrrr", "#send start: the program's label start is on its first line, where the game neve"}},
      {"a jump to it", 3, "<down><down>",
       {"crrrrr", "#start is no command the game knows, and the program's label start is on its fir"}},
  };
  int line = 0;
  runKeyCases(
      cases, [&](int given) { line = given; }, [this](const auto &c) { view(c.keys); },
      [&](const auto &c) { return Coloured{letters(line + 1, c.expected.letters.size()), message()}; });
}

TEST_F(ColourTest, TheMessageGoesWhenTheCursorLeavesItsLine) {
  writeProgram(stat, "#end\r#sned\r#end\r");
  view("");
  const Screen start = Screen::now();
  EXPECT_EQ(message(), "");
  view("<down>");
  EXPECT_EQ(message(), "#sned is no command the game knows and no label of the program");
  view("<down><end>x");
  EXPECT_EQ(message(), "#snedx is no command the game knows and no label of the program") << "typing keeps it";
  // Back up the text: the top row is as a full redraw leaves it.
  view("<down><up>");
  EXPECT_EQ(message(), "");
  const Screen back = Screen::now();
  EXPECT_EQ(back.chars.substr(0, ScreenCols), start.chars.substr(0, ScreenCols));
  EXPECT_EQ(std::vector<std::uint8_t>(back.attrs.begin(), back.attrs.begin() + ScreenCols),
            std::vector<std::uint8_t>(start.attrs.begin(), start.attrs.begin() + ScreenCols));
  // Fixing the line takes the message away at once.
  view("<down><c-t>#send");
  EXPECT_EQ(row(3, 2, 6), "#send");
  EXPECT_EQ(message(), "") << "#send alone sends nothing";
}

TEST_F(ColourTest, F2SwitchesColouringForTheRestOfTheRun) {
  writeProgram(stat, "#sned\r");
  view("");
  EXPECT_EQ(letters(2, 5), "crrrr");
  view("<f2>");
  EXPECT_EQ(letters(2, 5), "ttttt");
  EXPECT_EQ(message(), "");
  EXPECT_EQ(row(1, 1, 6), "TOLVEK");
  EXPECT_EQ(row(1, 43, 69), "        1        1        6") << "the status is back";
  runToEnd("<esc>", [this] { editProgram(stat); });
  EXPECT_FALSE(programColouring);
  view("");
  EXPECT_EQ(letters(2, 5), "ttttt") << "the next program opens without colours";
  view("<f2>");
  EXPECT_EQ(letters(2, 5), "crrrr");
  EXPECT_TRUE(programColouring);
}

TEST_F(ColourTest, OnlyAttributesChange) {
  const std::string program = "@obj\r#sned\r/n/up\r:a\r$Title\r!a;go\r'note\r" + std::string(70, 'x') + "#go\r";
  // The screens of each script, with colouring on and off.
  const char *const scripts[] = {"", "<down>", "<down><down><end>", "<c-u>", "<down>abc<tab>", "<c-z><c-z><pgdn>"};
  for (const char *script : scripts) {
    SCOPED_TRACE(script);
    writeProgram(stat, program);
    programColouring = true;
    view(script);
    const Screen on = Screen::now();
    programColouring = false;
    view(script);
    const Screen off = Screen::now();
    // The top row may hold a message; every other character is the same.
    EXPECT_EQ(on.chars.substr(ScreenCols), off.chars.substr(ScreenCols));
    EXPECT_EQ(on.row, off.row);
    EXPECT_EQ(on.col, off.col);
    // Off, the text is grey and the markers cyan, as they always were.
    for (int r = 2; r <= ScreenRows; ++r)
      for (int c = 1; c <= ScreenCols; ++c) {
        const int ch = chAt(r, c);
        if (ch == 31) continue;  // the triangle keeps what it covers
        EXPECT_EQ(attrAt(r, c), ch == 254 || ch == 20 ? 3 : 7) << "row " << r << " column " << c;
      }
    EXPECT_EQ(message(), "");
  }
  // The same keys write the same file.
  std::string saved[2];
  for (bool colours : {true, false}) {
    writeProgram(stat, program);
    programColouring = colours;
    runToEnd("<down>X<down><bs><c-y><esc>", [this] { editProgram(stat); });
    const Bytes file = readBytes(sessionFileName(0, stat));
    saved[colours] = std::string(file.begin() + 6, file.end());
  }
  EXPECT_EQ(saved[true], saved[false]);
  EXPECT_EQ(saved[true], "@obj\rX#sned\r:a\r$Title\r!a;go\r'note\r" + std::string(70, 'x') + "#go\r");
}
