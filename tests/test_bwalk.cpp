// The board walk driven by key scripts: boards visited, targets, exits and
// passages written to the session's board files.
#include "support.h"

#include "app/app.h"

namespace {

StatRecord passageStat(int x, int y, int toBoard) {
  StatRecord s = statAt(x, y);
  s.setU8(StatRecord::P3, toBoard);
  return s;
}

// Ten boards, the player at (30, 12) on each.  Board 0 has a passage of
// colour 14 at (20, 5) to board 5, and one without a stat at (22, 5).
// Board 5 has passages of colour 14 at (3, 3) and (40, 20), both to board
// 0, and one of colour 9 at (50, 24) to board 2.  Board 2's north exit is 7.
class BwalkTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::vector<BoardSpec> boards;
    for (int i = 0; i < 10; ++i) boards.push_back(playerBoard("Board " + std::to_string(i), 30, 12));
    addPassages(boards[0], {{20, 5, 14, 5}});
    setCell(boards[0], 22, 5, 11, 14);
    addPassages(boards[5], {{3, 3, 14, 0}, {40, 20, 14, 0}, {50, 24, 9, 2}});
    boards[2].info[BoardInfo::ExitNorth] = 7;
    writeBytes("WALK.ZZT", worldFile(boards));
    startUp("WALK");
  }
  struct Passage {
    int x, y, colour, to;
  };
  static void setCell(BoardSpec &b, int x, int y, int kind, int colour) {
    // Rebuilds the runs from a tile list: one run per tile is good enough.
    std::vector<std::pair<int, int>> tiles;
    for (std::size_t i = 0; i + 2 < b.runs.size(); i += 3)
      for (int n = 0; n < b.runs[i]; ++n) tiles.emplace_back(b.runs[i + 1], b.runs[i + 2]);
    tiles[(y - 1) * 60 + x - 1] = {kind, colour};
    b.runs.clear();
    for (auto [k, c] : tiles) b.runs.insert(b.runs.end(), {1, static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(c)});
  }
  static void addPassages(BoardSpec &b, std::initializer_list<Passage> passages) {
    for (const auto &p : passages) {
      setCell(b, p.x, p.y, 11, p.colour);
      b.stats.push_back(passageStat(p.x, p.y, p.to));
      ++b.statCount;
    }
  }
  // The exits of board n as its board file holds them.
  std::array<int, 4> storedExits(int n) {
    storeBoard();
    const int here = board.number;
    board.number = static_cast<std::int16_t>(n);
    loadBoard();
    std::array<int, 4> e{board.info.u8(BoardInfo::ExitNorth), board.info.u8(BoardInfo::ExitSouth),
                         board.info.u8(BoardInfo::ExitWest), board.info.u8(BoardInfo::ExitEast)};
    board.number = static_cast<std::int16_t>(here);
    loadBoard();
    return e;
  }
  static std::string modeField() { return screenRow(25, 66, 78); }
};

}  // namespace

TEST_F(BwalkTest, EnteringAndLeaving) {
  editor.aux = 33;
  runKeys("3w");
  EXPECT_EQ(editor.mode, 5);
  EXPECT_EQ(editor.aux, -1);  // no target yet
  EXPECT_EQ(editor.count, 3);  // the count carries over
  EXPECT_EQ(modeField(), "BWALK        ");
  for (const char *leave : {"<esc>", "<enter>"}) {
    editor.count = 0;
    runKeys(std::string("w5M2") + leave);
    EXPECT_EQ(editor.mode, 0) << leave;
    EXPECT_EQ(editor.count, 0) << leave;
    EXPECT_EQ(editor.aux, 5) << leave;  // the target stays in the aux value
    EXPECT_EQ(modeField(), "             ") << leave;
  }
}

TEST_F(BwalkTest, LinkingBoardsBothWays) {
  switchBoard(3);
  runKeys("wm]S");
  EXPECT_EQ(board.number, 4);
  EXPECT_EQ(board.info.u8(BoardInfo::ExitSouth), 3);
  switchBoard(3);
  runKeys("wm]SqN");
  EXPECT_EQ(board.number, 3);
  EXPECT_EQ(editor.aux, 4);
  EXPECT_EQ(board.info.u8(BoardInfo::ExitNorth), 4);
  EXPECT_EQ(modeField(), "BWALK   4    ");
  // Both links reached the board files.
  EXPECT_EQ(storedExits(4), (std::array<int, 4>{0, 3, 0, 0}));
  EXPECT_EQ(storedExits(3), (std::array<int, 4>{4, 0, 0, 0}));
}

TEST_F(BwalkTest, ExitKeysNeedATargetAboveZero) {
  struct Case {
    const char *keys;
    std::array<int, 4> exits;
  };
  const Case cases[] = {
      {"wN", {0, 0, 0, 0}},    // no target
      {"wMN", {0, 0, 0, 0}},   // target 0: board 0 is no exit
      {"w7MN", {7, 0, 0, 0}},  {"w7MS", {0, 7, 0, 0}}, {"w7MW", {0, 0, 7, 0}},
      {"w7ME", {0, 0, 0, 7}},  {"w9MNSWE", {9, 9, 9, 9}},
  };
  for (const auto &c : cases) {
    switchBoard(1);
    for (auto e : {BoardInfo::ExitNorth, BoardInfo::ExitSouth, BoardInfo::ExitWest, BoardInfo::ExitEast})
      board.info.setU8(e, 0);
    runKeys(c.keys);
    EXPECT_EQ(board.number, 1) << c.keys;
    EXPECT_EQ(storedExits(1), c.exits) << c.keys;
  }
  // Control keys clear one exit each.
  const std::pair<const char *, std::array<int, 4>> clears[] = {
      {"w<c-n>", {0, 9, 9, 9}}, {"w<c-s>", {9, 0, 9, 9}}, {"w<c-w>", {9, 9, 0, 9}}, {"w<c-e>", {9, 9, 9, 0}}};
  for (const auto &[keys, exits] : clears) {
    for (auto e : {BoardInfo::ExitNorth, BoardInfo::ExitSouth, BoardInfo::ExitWest, BoardInfo::ExitEast})
      board.info.setU8(e, 9);
    runKeys(keys);
    EXPECT_EQ(storedExits(1), exits) << keys;
    EXPECT_EQ(editor.mode, 5) << keys;
  }
}

TEST_F(BwalkTest, FollowingExits) {
  switchBoard(2);
  runKeys("wn");
  EXPECT_EQ(board.number, 7);
  EXPECT_EQ(editor.aux, 2);  // the board left is the target
  runKeys("<esc>2{ws");           // no south exit: nothing
  EXPECT_EQ(board.number, 2);
  EXPECT_EQ(editor.aux, -1);
  // A link written on the way is stored before the walk goes on.
  runKeys("<esc>2{w3MEn");
  EXPECT_EQ(board.number, 7);
  EXPECT_EQ(storedExits(2), (std::array<int, 4>{7, 0, 0, 3}));
}

TEST_F(BwalkTest, BoardSwitches) {
  struct Case {
    int from;
    const char *keys;
    int to;
  };
  const Case cases[] = {
      {4, "w300{", 0},  // no upper limit: loadBoard falls back to board 0
      {4, "w{", 0},     {0, "w6{", 6}, {5, "w[", 4}, {1, "w3[", 0}, {5, "w]", 6},
      {5, "w20]", 9},   {2, "w}", 9},  {6, "wq", 0},  // q without a target: board 0
  };
  for (const auto &c : cases) {
    switchBoard(c.from);
    editor.count = 0;
    runKeys(c.keys);
    EXPECT_EQ(board.number, c.to) << c.from << " " << c.keys;
    EXPECT_EQ(editor.count, 0) << c.keys;
    EXPECT_EQ(editor.mode, 5) << c.keys;
  }
  EXPECT_EQ(editor.aux, 6);  // q made the board left the target
  // b: the board picker; the count is not used.
  runKeys("<esc>3wb7<enter>");
  EXPECT_EQ(board.number, 7);
  EXPECT_EQ(editor.count, 3);
}

TEST_F(BwalkTest, TargetKeys) {
  struct Case {
    const char *keys;
    int target;
    const char *field;
  };
  const Case cases[] = {
      {"w5M", 5, "BWALK   5    "},   {"w260M", 4, "BWALK   4    "}, {"wM", 0, "BWALK   0    "},
      {"wm", 8, "BWALK   8    "},    {"w5Mu", -1, "BWALK        "},
  };
  for (const auto &c : cases) {
    switchBoard(8);
    runKeys(c.keys);
    EXPECT_EQ(editor.aux, c.target) << c.keys;
    EXPECT_EQ(board.number, 8) << c.keys;
    EXPECT_EQ(editor.count, 0) << c.keys;
    EXPECT_EQ(modeField(), c.field) << c.keys;
  }
}

TEST_F(BwalkTest, FollowingAPassageAndPlacingOneBack) {
  cursor(20, 5);
  runKeys("wg");
  EXPECT_EQ(board.number, 5);
  EXPECT_EQ(editor.aux, 0);
  EXPECT_EQ(tool.currentColour, 14);
  EXPECT_EQ(board.cursorX, 40);  // the last passage of colour 14
  EXPECT_EQ(board.cursorY, 20);
  // Again, then a passage back beside it, and q to the board left.
  switchBoard(0);
  cursor(20, 5);
  tool.currentColour = 12;
  runKeys("wglpq");
  EXPECT_EQ(board.number, 0);
  EXPECT_EQ(editor.aux, 5);
  switchBoard(5);
  EXPECT_EQ(board.kindAt(41, 20), 11);
  EXPECT_EQ(board.colourAt(41, 20), 14);
  int s = board.statIndexAt(41, 20);
  ASSERT_GT(s, 0);
  EXPECT_EQ(board.stats[s].u8(StatRecord::P3), 0);
  EXPECT_EQ(board.stats[s].x(), 41);
}

TEST_F(BwalkTest, PassageFollowingCornerCases) {
  // To board 2, which holds no passage of colour 9: the cursor stays.
  switchBoard(5);
  cursor(50, 24);
  runKeys("wg");
  EXPECT_EQ(board.number, 2);
  EXPECT_EQ(board.cursorX, 50);
  EXPECT_EQ(board.cursorY, 24);
  // A passage tile without a stat, and a plain cell, lead nowhere.
  switchBoard(0);
  for (auto [x, y] : {std::pair{22, 5}, std::pair{10, 10}}) {
    cursor(x, y);
    runKeys("wg");
    EXPECT_EQ(board.number, 0);
    EXPECT_EQ(editor.aux, -1);
  }
  // p on the player's cell and p without a target change nothing.
  cursor(30, 12);
  runKeys("w4Mp");
  EXPECT_EQ(board.kindAt(30, 12), 4);
  cursor(10, 10);
  runKeys("wp");
  EXPECT_EQ(board.kindAt(10, 10), 0);
  EXPECT_EQ(board.statIndexAt(10, 10), -1);
}

TEST_F(BwalkTest, PassageSearch) {
  switchBoard(5);
  struct Case {
    int x, y;
    const char *keys;
    int wantX, wantY;
  };
  const Case cases[] = {
      {1, 1, "w.", 3, 3},     {3, 3, "w.", 40, 20}, {40, 20, "w.", 50, 24}, {50, 24, "w.", 3, 3},
      {3, 3, "w,", 50, 24},   {45, 20, "w,", 40, 20}, {1, 1, "w..", 40, 20},
  };
  for (const auto &c : cases) {
    cursor(c.x, c.y);
    runKeys(c.keys);
    EXPECT_EQ(board.cursorX, c.wantX) << c.x << "," << c.y << " " << c.keys;
    EXPECT_EQ(board.cursorY, c.wantY) << c.x << "," << c.y << " " << c.keys;
  }
}

TEST_F(BwalkTest, ColourKey) {
  struct Case {
    const char *keys;
    int colour;
  };
  const Case cases[] = {
      {"w3c", 3 * 16 + 15}, {"w20c", (20 * 16 + 15) & 255}, {"wc1f<enter>", 31},
  };
  for (const auto &c : cases) {
    tool.currentColour = 12;
    runKeys(c.keys);
    EXPECT_EQ(tool.currentColour, c.colour) << c.keys;
    EXPECT_EQ(editor.count, 0) << c.keys;
    EXPECT_EQ(editor.mode, 5) << c.keys;
  }
}

TEST_F(BwalkTest, AddingATargetBoard) {
  switchBoard(4);
  board.kindAt(9, 9) = 22;  // an edit not yet stored
  runKeys("wANew<enter>");
  EXPECT_EQ(worldHeader.i16(WorldHeader::LastBoard), 10);
  EXPECT_EQ(board.number, 4);
  EXPECT_EQ(editor.aux, 10);
  EXPECT_EQ(board.kindAt(9, 9), 22);
  switchBoard(10);
  EXPECT_EQ(countedToText(board.header.at(BoardHeader::Name), 50), "New");
  // An empty name adds nothing: the current board becomes the target.
  switchBoard(6);
  runKeys("wA<enter>");
  EXPECT_EQ(worldHeader.i16(WorldHeader::LastBoard), 10);
  EXPECT_EQ(board.number, 6);
  EXPECT_EQ(editor.aux, 6);
  EXPECT_EQ(countedToText(board.header.at(BoardHeader::Name), 50), "Board 6");
  // A full world: neither board nor target changes, and no name is asked.
  worldHeader.setI16(WorldHeader::LastBoard, 250);
  runKeys("w8MA");
  EXPECT_EQ(board.number, 6);
  EXPECT_EQ(editor.aux, 8);
  EXPECT_EQ(worldHeader.i16(WorldHeader::LastBoard), 250);
}

TEST_F(BwalkTest, BoardInfoDialog) {
  cursor(1, 1);
  runKeys("w<c-b><esc>l");
  EXPECT_EQ(editor.mode, 5);
  EXPECT_EQ(board.cursorX, 2);
}
