// The macro interpreter: the arithmetic, control flow and text register
// of the language, the choice of macro file, chaining and reopening, the
// break key, and macro files with odd bytes.
#include "support.h"

#include <unistd.h>

#include <chrono>
#include <set>

#include "board/region.h"
#include "data/elements.h"
#include "macro/macro.h"

namespace {

class MacroTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    macroBreak = MacroBreak{};
    textToCounted(board.header.at(BoardHeader::Name), BoardHeader::NameCapacity, "old");
    board.cursorX = 1;
    board.cursorY = 1;
  }
  void TearDown() override {
    macroBreak = MacroBreak{};
    TempDirTest::TearDown();
  }
  // TOLVEK.MAC in the working directory: found before the shipped one.
  static void macroFile(const std::string &text) { writeText("TOLVEK.MAC", text); }
};

// ---------------------------------------------------------------- count and aux

TEST_F(MacroTest, ArithmeticOnCountAndAux) {
  struct Case {
    const char *commands;
    int count, aux, wantCount, wantAux;
  };
  const Case cases[] = {
      {"5\\3%", 0, 0, 2, 5},
      {"5\\3/", 0, 0, 1, 5},
      {"7-\\2%", 0, 0, -1, -7},       // the remainder takes the sign of aux
      {"17\\5%", 0, 0, 2, 17},
      {")L", 0, 2, 3, 0},
      {";?5", 9, 0, 0, 0},
      {"1!5", 0, 0, 1, 0},
      {"_5_)L", 0, 1, 16, 0},
      {"12", 5, 0, 512, 0},
      {"99999", 0, 0, -31073, 0},     // 99999 wraps at 16 bits
      {" 1 2", 0, 0, 12, 0},          // blanks are no commands
      {"-", 7, 0, -7, 0},
      {"-", -32768, 0, -32768, 0},
      {"+", 5, -7, -2, -7},
      {"*", 300, 300, 24464, 300},    // 90000 wraps
      {"(", 0, 0, -1, 0},
      {")", 32767, 0, -32768, 0},
      {"D", 20000, 0, -25536, 0},
      {"H", -7, 0, -3, 0},
      {"H", 7, 0, 3, 0},
      {"G", -9, 0, -1, 0},
      {"G", 0, 0, 0, 0},
      {"G", 5, 0, 1, 0},
      {"~", 0, 0, -1, 0},
      {"~", -1, 0, 0, 0},
      {"=", 4, 4, -1, 4},
      {"=", 5, 4, 0, 4},
      {";", 9, 0, 0, 0},
      {"[", 9, 0, -1, 0},
      {"]", 9, 0, 1, 0},
      {"{", 0, 5, 0, -1},
      {"}", 0, 5, 0, 1},
      {"'", 0, 5, 0, 0},
      {"\\", 6, 1, 0, 6},
      {"|", 1, 2, 2, 1},
      {"a", 1, 7, 7, 7},
      {"A", 7, 1, 7, 7},
      {"^&", 10, 12, 8, 12},
      {"^|", 10, 12, 14, 12},
      // Division by zero leaves the count; -32768 / -1 wraps back.
      {"%", 0, 7, 0, 7},
      {"/", 0, 7, 0, 7},
      {"/", -1, -32768, -32768, -32768},
      {"%", -1, -32768, 0, -32768},
      // A prefix takes the next character with it, a digit too.
      {"^5", 3, 0, 3, 0},
      {",5", 3, 0, 3, 0},
      {"`5.5", 3, 0, 3, 0},
      {"4^", 0, 0, 4, 0},             // a prefix at the line's end
  };
  for (const auto &c : cases) {
    runLines({c.commands}, c.count, c.aux);
    EXPECT_EQ(editor.count, c.wantCount) << c.commands;
    EXPECT_EQ(editor.aux, c.wantAux) << c.commands;
  }
}

TEST_F(MacroTest, RandomCountStaysBelowTheCount) {
  std::set<int> seen;
  for (int i = 0; i < 60; ++i) {
    runLines({"R"}, 10);
    EXPECT_GE(editor.count, 0);
    EXPECT_LE(editor.count, 9);
    seen.insert(editor.count);
    runLines({"R"}, -3);
    EXPECT_GE(editor.count, -3);
    EXPECT_LE(editor.count, 0);
  }
  EXPECT_GT(seen.size(), 3u);
  runLines({"^R1R"}, 0);
  EXPECT_EQ(editor.count, 0);
}

// ---------------------------------------------------------------- control flow

TEST_F(MacroTest, NameChangesTakeEffectFromTheNextLine) {
  macroFile("F1:1:XY2\nF1:3\nXY:4\n");
  editor.count = 0;
  runMacro("F1");
  EXPECT_EQ(editor.count, 124);
}

TEST_F(MacroTest, OnlyLinesOfTheNameRun) {
  // No colon, a name in another case, an empty macro line, a short line.
  macroFile("T1\nT1;5\nt1:6\nT1:\nT\n\nxT1:7\nT1:8\n");
  editor.count = 0;
  runMacro("T1");
  EXPECT_EQ(editor.count, 8);
  runMacro("t1");
  EXPECT_EQ(editor.count, 86);
  runMacro("T");  // a name of one character matches no line
  EXPECT_EQ(editor.count, 86);
}

TEST_F(MacroTest, GAndHBuildNamesFromTheCount) {
  const std::string lines = " 7:;1\n42:;2\n23:;3\n-5:;4\n 0:;5\n07:;6\n0A:;7\n";
  struct Case {
    const char *command;
    int count, want;
  };
  const Case cases[] = {
      {"g", 7, 1}, {"g", 42, 2}, {"g", 123, 3}, {"g", -5, 4}, {"g", 0, 5},
      {"h", 7, 6}, {"h", 10, 7},
  };
  for (const auto &c : cases) {
    macroFile(std::string("T1:") + c.command + "\n" + lines);
    editor.count = static_cast<std::int16_t>(c.count);
    runMacro("T1");
    EXPECT_EQ(editor.count, c.want) << c.command << " " << c.count;
  }
}

TEST_F(MacroTest, ColonAtTheLineEndMatchesNothing) {
  runLines({"1:X", "2"});
  EXPECT_EQ(editor.count, 1);
}

TEST_F(MacroTest, RestartsAndEnds) {
  struct Case {
    std::vector<std::string> lines;
    int count, aux, wantCount, wantAux;
  };
  const Case cases[] = {
      {{"(?$"}, 5, 0, 0, 0},               // $ loops until ? ends the line
      {{")L", ")"}, 0, 3, 5, 0},            // four passes, then the next line
      {{")L"}, 0, -2, 1, -2},               // L with a negative aux
      {{"Z5", ")"}, 0, 0, 0, 0},            // Z with count 0 ends the run
      {{"Z5", ")"}, 1, 0, 16, 0},
      {{"?5", "7"}, 0, 0, 7, 0},            // ? ends only the line
  };
  for (const auto &c : cases) {
    runLines(c.lines, c.count, c.aux);
    EXPECT_EQ(editor.count, c.wantCount) << c.lines[0];
    EXPECT_EQ(editor.aux, c.wantAux) << c.lines[0];
  }
}

TEST_F(MacroTest, UnderscoresSkipOnTheFirstPassOnly) {
  struct Case {
    const char *commands;
    int count, aux, wantCount;
  };
  const Case cases[] = {
      {"_5_)L", 0, 1, 16},
      {"_)_)L", 0, 2, 5},      // 1 + 2 + 2
      {"_;_", 9, 0, 9},
      // A lone _ skips the rest of the line.
      {"))_)", 0, 0, 2},
      {")_)L", 0, 2, 1},
      {")L_)", 0, 2, 3},       // met on the last pass only
  };
  for (const auto &c : cases) {
    runLines({c.commands}, c.count, c.aux);
    EXPECT_EQ(editor.count, c.wantCount) << c.commands;
  }
  // Read from the file again, the line is unchanged.
  runLines({"_5_)", "_5_)"}, 0, 0);
  EXPECT_EQ(editor.count, 2);
}

TEST_F(MacroTest, QWalksTheCursorInReadingOrder) {
  struct Case {
    int x, y, wantCount;
  };
  const Case cases[] = {
      {60, 25, 1},     // no restart at the last cell
      {58, 25, 3},
      {1, 1, 1500},
      {59, 24, 62},
      {61, 25, 1},     // right of the board: the end of the row
  };
  for (const auto &c : cases) {
    board.cursorX = static_cast<std::int16_t>(c.x);
    board.cursorY = static_cast<std::int16_t>(c.y);
    runLines({")q"});
    EXPECT_EQ(editor.count, c.wantCount) << c.x << "," << c.y;
    EXPECT_EQ(board.cursorX, 1);
    EXPECT_EQ(board.cursorY, 1);
  }
  // The commands after q run once the walk is over.
  board.cursorX = 60;
  board.cursorY = 25;
  runLines({"q7"});
  EXPECT_EQ(editor.count, 7);
}

TEST_F(MacroTest, NVisitsMarkedCells) {
  board.markAt(5, 1) = -1;
  board.markAt(7, 3) = -1;
  runLines({")n"});
  EXPECT_EQ(editor.count, 3);
  EXPECT_EQ(board.cursorX, 5);
  EXPECT_EQ(board.cursorY, 1);

  board.markAt(5, 1) = 0;
  board.markAt(7, 3) = 0;
  board.cursorX = 30;
  runLines({")n)"});
  EXPECT_EQ(editor.count, 2);
  EXPECT_EQ(board.cursorX, 1);
  EXPECT_EQ(board.cursorY, 1);
}

// ---------------------------------------------------------------- text register

TEST_F(MacroTest, TextRegisterCommands) {
  struct Case {
    std::vector<std::string> lines;
    int count;
    const char *wantName;  // the register, put into the board name by ^A
    int wantCount;
  };
  const Case cases[] = {
      {{"\"hello", "^A"}, 0, "hello", 0},
      {{"\"ab", "\"", "^A"}, 0, "ab", 0},          // " at the line's end adds nothing
      {{"\"ab5", "^A"}, 0, "ab5", 0},              // " ends the line: 5 is text
      {{"\"a b ", "^A"}, 0, "a b ", 0},
      {{"5-I^A"}, 0, "-5", -5},
      {{"I^A"}, 42, "42", 42},
      {{"65J;66J^A"}, 0, "AB", 66},
      {{"300J^A"}, 0, "", 300},
      {{"\"abc", "t^A"}, 0, "", 0},
      {{"\"abcd", "^#"}, 0, "old", 4},
      {{"\"Abc", "^$"}, 0, "old", 65},
      {{"^$"}, 9, "old", 9},
      {{"\"abcb", "98^i"}, 0, "old", 2},
      {{"\"abc", "120^i"}, 0, "old", 0},
      {{"\"abc", "300^i"}, 0, "old", 0},
      {{"\"abcdef", "3^m^A"}, 0, "cdef", 3},
      {{"\"abcdef", "1^m^A"}, 0, "abcdef", 1},
      {{"\"abcdef", "^m^A"}, 0, "abcdef", 0},
      {{"\"abcdef", "7^m^A"}, 0, "", 7},
      {{"\"abcdef", "99^m^A"}, 0, "", 99},
      {{"\"abcdef", "2^n^A"}, 0, "ab", 2},
      {{"\"abcdef", "^n^A"}, 0, "", 0},
      {{"\"abcdef", "10^n^A"}, 0, "abcdef", 10},
      {{"\"abcdef", "3-^n^A"}, 0, "", -3},
      {{"^g^A"}, 0, "", 0},                         // ^g on an empty register
      {{"\"3)", "^^", "^#)"}, 0, "old", 1},         // executed, then emptied
      {{"\"3)", "^^9"}, 0, "old", 4},               // the rest of the old line is gone
      {{"^^5"}, 0, "old", 0},                       // an empty register runs nothing
      {{"\"))))))))))", "^^"}, 0, "old", 10},       // the whole register runs
  };
  for (const auto &c : cases) {
    textToCounted(board.header.at(BoardHeader::Name), BoardHeader::NameCapacity, "old");
    runLines(c.lines, c.count);
    EXPECT_EQ(boardName(), c.wantName) << c.lines.back();
    EXPECT_EQ(editor.count, c.wantCount) << c.lines.back();
  }
}

TEST_F(MacroTest, TextRegisterStartsEmptyInEveryRun) {
  runLines({"\"abc"});
  runLines({"^#"}, 7);
  EXPECT_EQ(editor.count, 0);
}

TEST_F(MacroTest, TextRegisterStopsAtWhatACountMeasures) {
  runLines({";12345IL", "^#"}, 0, 10000);
  EXPECT_EQ(editor.count, 32767);
}

TEST_F(MacroTest, PromptForTextWithEditLine) {
  // The given is the macro's line, the keys answer its prompt; ^A puts
  // the text register into the board name, which is "old" before.
  const KeyCase<const char *, std::pair<std::string, int>> cases[] = {
      {"^e asks for as many characters as the count", "5^e^g^A", "ab<enter>", {"ab", 5}},
      {"the field holds two", "2^e^g^A", "abc<enter>", {"ab", 2}},
      {"the text is a counted string: its length byte first", "5^e^#", "xyz<enter>", {"old", 6}},
      {"the length byte", "5^e^$", "xyz<enter>", {"old", 3}},
      {"an empty answer", "^e^g^A", "<enter>", {"", 0}},
  };
  runKeyCases(
      cases, [](const char *) { textToCounted(board.header.at(BoardHeader::Name), BoardHeader::NameCapacity, "old"); },
      [this](const auto &c) {
        memoryConsole().keys.clear();
        keys(c.keys);
        runLines({c.given});
      },
      [](const auto &) {
        EXPECT_TRUE(memoryConsole().keys.empty());
        return std::pair{boardName(), int{editor.count}};
      });
  // A capacity a counted string cannot have asks for nothing.
  memoryConsole().keys.clear();
  keys("a<enter>");
  runLines({"\"keep", "300^e^A"});
  EXPECT_EQ(boardName(), "keep");
  EXPECT_EQ(memoryConsole().keys.size(), 2u);
  runLines({"\"keep", "1-^e^A"});
  EXPECT_EQ(boardName(), "keep");
}

// ---------------------------------------------------------------- files

TEST_F(MacroTest, WorldMacroFileComesBeforeTolvekMac) {
  session.worldFileName = "TOWN.ZZT";
  macroFile("T1:2\n");
  writeText("town.mac", "T1:1\n");
  editor.count = 0;
  runMacro("T1");
  EXPECT_EQ(editor.count, 1);
  EXPECT_EQ(baseName(chooseMacroFile()), "town.mac");

  std::filesystem::remove("town.mac");
  editor.count = 0;
  runMacro("T1");
  EXPECT_EQ(editor.count, 2);
  EXPECT_EQ(chooseMacroFile(), "TOLVEK.MAC");
}

TEST_F(MacroTest, TheShippedFileIsFoundWithoutOneHere) {
  const std::string path = chooseMacroFile();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(baseName(path), "TOLVEK.MAC");
  EXPECT_TRUE(fileExists(path));
}

TEST_F(MacroTest, AmpersandChainsToAnotherFile) {
  writeText("other.mac", "T1:2\nX1:9\nT1:3\n");
  struct Case {
    const char *file;
    int want;
  };
  const Case cases[] = {
      {"T1:1&OTHER.MAC  \nT1:9\n", 123},   // case-blind name, trailing blanks
      {"T1:1&   \nT1:9\n", 1},             // only blanks: the run ends
      {"T1:1&\nT1:9\n", 1},
      {"T1:1&NOPE.MAC\nT1:9\n", 1},        // a missing file ends the run
      {"T1:1:X1&other.mac\n", 19},         // the new name is looked for there
  };
  for (const auto &c : cases) {
    macroFile(c.file);
    editor.count = 0;
    runMacro("T1");
    EXPECT_EQ(editor.count, c.want) << c.file;
  }
}

TEST_F(MacroTest, RReopensTheFileFromItsFirstLine) {
  macroFile("T1:)\nT1:A;3=!ar\nT1:)\n");
  editor.count = 0;
  runMacro("T1");
  EXPECT_EQ(editor.count, 0);  // -1 from the last =, then the third line
  EXPECT_EQ(editor.aux, 3);
}

TEST_F(MacroTest, RChoosesTheWorldMacroFileAgainAfterAmpersand) {
  session.worldFileName = "TOWN.ZZT";
  writeText("TOWN.MAC", "T1:)\nT1:A;2=!&OTHER.MAC\n");
  writeText("OTHER.MAC", "T1:ar\n");
  editor.count = 0;
  runMacro("T1");
  EXPECT_EQ(editor.count, -1);
  EXPECT_EQ(editor.aux, 2);
}

TEST_F(MacroTest, OddBytesStayInsideTheLine) {
  std::string file = "T1\nT\n\n";
  file += std::string("T1:\0\xff\x80)", 7) + "\r\n";   // no commands but the )
  file += "T1:)\r)\n";                                   // a CR inside a line is no command
  file += "T1:,\nT1:^\nT1:`\nT1:.\nT1:\"\n";               // prefixes and " at the end
  file += "T1:)_\n";                                     // a lone _
  file += "T1:^\xff,\xff`\xff.\xff\n";                     // prefixes with high bytes
  file += std::string(5000, 'T') + "\n";
  file += "T1:" + std::string(3000, ')') + "_" + std::string(50, '_') + "\n";
  file += "T1:)";                                        // the last line has no line break
  macroFile(file);
  editor.count = 0;
  runMacro("T1");
  EXPECT_EQ(editor.count, 3000 + 5);
}

// A macro line keeps at most 32767 characters, name and ':' included; the
// rest of a longer line is passed over, and the next line is read as usual.
TEST_F(MacroTest, LongLinesAreCut) {
  struct Case {
    std::size_t commands;  // ')' after "T1:"
    int count;             // after the line and one more ')'
  };
  const Case cases[] = {
      {MaxMacroLine - 3, 32765},
      {MaxMacroLine - 2, 32765},
      {200000, 32765},
      {10, 11},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.commands);
    macroFile("T1:" + std::string(c.commands, ')') + "\r\nT1:)\n");
    editor.count = 0;
    runMacro("T1");
    EXPECT_EQ(editor.count, c.count);
  }
}

// A huge macro file of one line (a sparse 2 GB file of zero bytes) is
// passed over in steps, and Esc stops the run in the middle of it.
TEST_F(MacroTest, EscStopsARunInTheMiddleOfAHugeLine) {
  {
    std::ofstream("BIG.MAC");
  }
  ASSERT_EQ(truncate("BIG.MAC", 2L << 30), 0);
  macroFile("T1:)&BIG.MAC\n");
  macroBreak = {1, 0};
  keys("<none><none><esc>");  // no key after ) nor after &, then Esc
  const auto started = std::chrono::steady_clock::now();
  editor.count = 0;
  runMacro("T1");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(editor.count, 0) << "the break clears the count";
  EXPECT_TRUE(memoryConsole().keys.empty());
}

TEST_F(MacroTest, MissingMacroNameRunsNothing) {
  macroFile("T1:5\n");
  editor.count = 3;
  runMacro("Q9");
  EXPECT_EQ(editor.count, 3);
}

// ---------------------------------------------------------------- break key

TEST_F(MacroTest, EscEndsAMacroThatNeverEnds) {
  macroBreak = {100, 0};
  keys("x<esc>y");
  const long pollsBefore = memoryConsole().polls;
  runLines({")A$"});
  // The keys typed so far are read every 100 commands: x is kept for
  // later, and Esc ends the run after the 100th command, the ) of the 34th
  // pass, and clears the count.
  EXPECT_EQ(memoryConsole().polls - pollsBefore, 2);
  EXPECT_EQ(editor.aux, 33);
  EXPECT_EQ(editor.count, 0);
  // After the run the keys come in the order they were typed.
  EXPECT_TRUE(pollKey().is('x'));
  EXPECT_TRUE(pollKey().is('y'));
  EXPECT_TRUE(memoryConsole().keys.empty());

  keys("<none><none><none><esc>");  // three polls find no key
  runLines({")A$"});
  EXPECT_EQ(editor.aux, 133);  // the 400th command is the ) of pass 134
}

TEST_F(MacroTest, AMacroThatEndsReadsNoKey) {
  keys("a");
  const long pollsBefore = memoryConsole().polls;
  runLines({")L"}, 0, 20000);
  EXPECT_EQ(editor.count, 20001);
  EXPECT_EQ(memoryConsole().polls, pollsBefore);
  EXPECT_EQ(memoryConsole().keys.size(), 1u);
}

}  // namespace
