// Find in the world: what the search finds in programs, board names and
// board messages, and the list on key scripts: going to a hit, no match,
// Esc, scrolling, the board on screen stored first.
#include "board/find.h"
#include "support.h"

namespace {

// Board 0 "Title screen": an object at (10, 5) with a program, one at
// (12, 5) bound to it, a scroll at (14, 5); board 1 "Red Room", whose
// message names the red key, an object at (30, 12); board 2 "Empty".
Bytes findWorld() {
  BoardSpec b0 = playerBoard("Title screen", 1, 1);
  TileGrid tiles;
  tiles.set(1, 1, KindPlayer, PlayerColour);
  tiles.set(10, 5, KindObject, 14);
  tiles.set(12, 5, KindObject, 13);
  tiles.set(14, 5, KindScroll, 15);
  b0.runs = tiles.runs();
  b0.statCount = 3;
  b0.programs = {"", "@door\r:touch\r#send opendoor\r#end\r", "", "The RED key opens the door, the door.\r"};
  b0.stats = {statAt(1, 1), statAt(10, 5, static_cast<int>(b0.programs[1].size())), statAt(12, 5, -1),
              statAt(14, 5, static_cast<int>(b0.programs[3].size()))};

  BoardSpec b1 = playerBoard("Red Room", 1, 1);
  TileGrid room;
  room.set(1, 1, KindPlayer, PlayerColour);
  room.set(30, 12, KindObject, 12);
  b1.runs = room.runs();
  textToCounted(b1.info.data() + BoardInfo::Message, 58, "Find the red key");
  b1.statCount = 1;
  b1.programs = {"", "@guard\r'waits\r:opendoor\r#become red key"};  // the last line has no line end
  b1.stats = {statAt(1, 1), statAt(30, 12, static_cast<int>(b1.programs[1].size()))};
  return worldFile({b0, b1, playerBoard("Empty", 1, 1)});
}

// A hit as one line: board, where, and the text.
std::string hitLine(const WorldHit &h) {
  std::string where = h.where == WorldHit::Program       ? "stat " + std::to_string(h.stat) + " line " + std::to_string(h.line)
                      : h.where == WorldHit::BoardName ? "name"
                                                       : "message";
  return std::to_string(h.board) + " " + where + ": " + h.text + " @" + std::to_string(h.at);
}

class FindTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    writeBytes("W.ZZT", findWorld());
    startUp("W");
    cursor(30, 10);
  }
  static std::vector<std::string> hits(const std::string &text) {
    std::vector<std::string> out;
    for (const WorldHit &h : findInWorld(text).hits) out.push_back(hitLine(h));
    return out;
  }
  // What the program editor's top row shows: board, stat, cursor position
  // and top.
  static std::string editorAt() {
    auto n = [](int from, int to) { return std::to_string(std::stoi(screenRow(1, from, to))); };
    return "board " + n(30, 32) + " stat " + n(40, 42) + " at " + n(47, 51) + " top " + n(56, 60);
  }
  // A script is run whole each time: a dialog left open when the keys run
  // out is gone.
  void find(const std::string &text, const std::string &then = "") { runKeys("f" + text + "<enter>" + then); }
};

}  // namespace

TEST_F(FindTest, EveryProgramNameAndMessageIsSearchedOnceInBoardOrder) {
  const KeyCase<AsLeft, std::vector<std::string>> cases[] = {
      {"a bound program is searched once, under the stat that owns it", {}, "opendoor",
       {"0 stat 1 line 3: #send opendoor @6", "1 stat 1 line 3: :opendoor @1"}},
      {"capitals and small letters are alike; names and messages come before programs", {}, "rEd",
       {"0 stat 3 line 1: The RED key opens the door, the door. @4", "1 name: Red Room @0",
        "1 message: Find the red key @9", "1 stat 1 line 4: #become red key @8"}},
      {"a line with the text twice is one hit, at the first", {}, "the door",
       {"0 stat 3 line 1: The RED key opens the door, the door. @18"}},
      {"a text across a line end is found nowhere", {}, "touch#send", {}},
      {"no match", {}, "zzz", {}},
      {"an empty text finds nothing", {}, "", {}},
  };
  runKeyCases(cases, [](AsLeft) {}, [](const auto &) {}, [](const auto &row) { return hits(row.keys); });
}

TEST_F(FindTest, EnterOnAHitInABoundProgramOpensItsOwnerOnTheLine) {
  cursor(12, 5);
  find("opendoor");
  EXPECT_EQ(row(1, 1, 43), "TOLVEK        World: W.ZZT   Find: opendoor");
  EXPECT_EQ(trimmed(row(3)), cells({{1, "  0"}, {5, "Title screen"}, {26, "   1     3"}, {37, "#send opendoor"}}));
  EXPECT_EQ(trimmed(row(4)), cells({{1, "  1"}, {5, "Red Room"}, {26, "   1     3"}, {37, ":opendoor"}}));
  EXPECT_TRUE(screenHas("Hit     1 of     2")) << screenDump();
  EXPECT_EQ(attrAt(3, 43), 0x1E) << "the match stands out on the selected row";
  EXPECT_EQ(attrAt(4, 38), 0x0E) << "and on the others";
  find("opendoor", "<enter>");
  // The owner's program, on line 3, whose label the program lacks.
  EXPECT_EQ(row(1, 1, 49), "#send opendoor: the program has no label opendoor");
  EXPECT_EQ(screen.row, 4);
  EXPECT_EQ(screen.col, 2);
  EXPECT_EQ(board.cursorX, 10) << "the cursor goes to the owner";
  EXPECT_EQ(board.cursorY, 5);
  find("opendoor", "<enter><esc>");
  EXPECT_EQ(board.number, 0);
  EXPECT_EQ(row(1, 62, 67), "TOLVEK") << "back on the board";
}

TEST_F(FindTest, EnterOnAHitOnAnotherBoardGoesThereAndOpensTheLine) {
  find("opendoor", "j<enter>");
  EXPECT_EQ(board.number, 1);
  EXPECT_EQ(editorAt(), "board 1 stat 1 at 15 top 1");
  EXPECT_EQ(row(4, 2, 11), ":opendoor\x14") << "line 3 on the third text row";
  find("opendoor", "j<enter>X<esc>");
  EXPECT_EQ(board.number, 1);
  EXPECT_EQ(board.cursorX, 30);
  EXPECT_EQ(board.cursorY, 12);
  std::vector<std::uint8_t> text;
  readProgramText(1, 1, text);
  EXPECT_EQ(std::string(text.begin(), text.end()), "@guard\r'waits\rX:opendoor\r#become red key\r");
  // A board name goes to the board alone.
  runKeys("{");
  find("red room", "<enter>");
  EXPECT_EQ(board.number, 1);
  EXPECT_EQ(row(3, 63, 65), "  1") << "the board's screen, not an editor";
}

TEST_F(FindTest, NoMatchAndEscLeaveEverythingAsItWas) {
  struct Case {
    const char *what;
    const char *keys;   // up to the screen shown
    const char *shown;
    const char *leave;  // the key that leaves it
  };
  const Case cases[] = {
      {"no match says so until a key", "fzzz<enter>", "No match for \"zzz\"", "<enter>"},
      {"Esc leaves the list", "fred<enter>jj", "Hit     3 of     4", "<esc>"},
      {"Enter with no text leaves at once", "fab<esc>", "Find:", "<enter>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    runKeys("2]");
    cursor(20, 7);
    const BoardFiles was = boardFiles();
    runKeys(c.keys);
    EXPECT_TRUE(screenHas(c.shown)) << screenDump();
    runKeys(std::string("12") + c.keys + c.leave);
    EXPECT_EQ(board.number, 2);
    EXPECT_EQ(board.cursorX, 20);
    EXPECT_EQ(editor.count, 12) << "the count is no find's";
    EXPECT_EQ(boardFiles(), was);
    EXPECT_EQ(row(3, 63, 65), "  2") << "back on the board's screen";
  }
}

TEST_F(FindTest, TheBoardOnScreenIsSearchedAsStoredFirst) {
  textToCounted(board.header.at(BoardHeader::Name), BoardHeader::NameCapacity, "Renamed in memory");
  EXPECT_EQ(hits("in memory"), std::vector<std::string>{}) << "the search reads the board files";
  find("in memory");
  EXPECT_EQ(trimmed(row(3)), cells({{1, "  0"}, {5, "Renamed in memory"}, {26, "board name"}, {37, "Renamed in memory"}}));
}

TEST_F(FindTest, TheListScrollsThroughTenThousandHits) {
  // Ten thousand lines in one program, each a hit; nothing else holds an x.
  std::string many;
  for (int i = 1; i <= 10000; ++i) many += "x\r";
  writeBytes(sessionFileName(0, 3), programFileOf(session.id, many));
  board.stats[3].setProgramLength(static_cast<int>(many.size()));
  const KeyCase<AsLeft, std::string> cases[] = {
      {"22 hits to a page", {}, "", "Hit     1 of 10000, row 3, page ends with line 22"},
      {"the next page", {}, "<space>", "Hit    23 of 10000, row 3, page ends with line 44"},
      {"the last page holds the rest", {}, "$", "Hit 10000 of 10000, row 14, page ends with line 10000"},
      {"a line and pages back", {}, "$k<pgup>b", "Hit  9955 of 10000, row 13, page ends with line 9966"},
      {"the list stops at its top", {}, "jj-k", "Hit     1 of 10000, row 3, page ends with line 22"},
      {"and at its end", {}, "<end>j<pgdn>", "Hit 10000 of 10000, row 14, page ends with line 10000"},
  };
  runKeyCases(
      cases, [](AsLeft) {}, [this](const auto &c) { find("x", c.keys); },
      [this](const auto &) {
        int last = 24;
        while (last > 3 && trimmed(row(last)).empty()) --last;
        return trimmed(row(25, 1, 18)) + ", row " + std::to_string(screen.row) + ", page ends with line " +
               std::to_string(std::stoi(row(last, 31, 35)));
      });
  find("x", "<end><enter>");
  EXPECT_EQ(editorAt(), "board 0 stat 3 at 19999 top 19975") << "line 10000 of stat 3, with the twelve lines before it";
}

TEST_F(FindTest, AMatchPastTheRowsEndIsShiftedIntoView) {
  const std::string longLine = std::string(70, '.') + "needle";
  writeBytes(sessionFileName(0, 3), programFileOf(session.id, longLine + "\r"));
  board.stats[3].setProgramLength(static_cast<int>(longLine.size()) + 1);
  find("needle");
  EXPECT_EQ(row(3, 37, 80), std::string(38, '.') + "needle");
}
