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
  // The target stays in the aux value.
  const KeyCase<AsLeft, EditorValues> leaving[] = {
      {"Esc goes back to normal mode", {}, "w5M2<esc>", {.count = 0, .aux = 5, .mode = 0}},
      {"Enter goes back to normal mode", {}, "w5M2<enter>", {.count = 0, .aux = 5, .mode = 0}},
  };
  runKeyCases(leaving, [](AsLeft) { editor.count = 0; }, inNormalMode(), [](const auto &row) {
    EXPECT_EQ(modeField(), "             ");
    return EditorValues::now(row.expected);
  });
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
  // The exits north, south, west and east of board 1 as its board file
  // holds them; they start at 0.
  const KeyCase<AsLeft, std::array<int, 4>> cases[] = {
      {"no target", {}, "wN", {0, 0, 0, 0}},
      {"target 0: board 0 is no exit", {}, "wMN", {0, 0, 0, 0}},
      {"N links the north exit", {}, "w7MN", {7, 0, 0, 0}},
      {"S links the south exit", {}, "w7MS", {0, 7, 0, 0}},
      {"W links the west exit", {}, "w7MW", {0, 0, 7, 0}},
      {"E links the east exit", {}, "w7ME", {0, 0, 0, 7}},
      {"all four", {}, "w9MNSWE", {9, 9, 9, 9}},
  };
  runKeyCases(
      cases,
      [](AsLeft) {
        switchBoard(1);
        for (auto e : {BoardInfo::ExitNorth, BoardInfo::ExitSouth, BoardInfo::ExitWest, BoardInfo::ExitEast})
          board.info.setU8(e, 0);
      },
      inNormalMode(),
      [this](const auto &) {
        EXPECT_EQ(board.number, 1);
        return storedExits(1);
      });
  // Control keys clear one exit each; the exits start at 9.
  const KeyCase<AsLeft, std::array<int, 4>> clears[] = {
      {"Ctrl-N clears the north exit", {}, "w<c-n>", {0, 9, 9, 9}},
      {"Ctrl-S clears the south exit", {}, "w<c-s>", {9, 0, 9, 9}},
      {"Ctrl-W clears the west exit", {}, "w<c-w>", {9, 9, 0, 9}},
      {"Ctrl-E clears the east exit", {}, "w<c-e>", {9, 9, 9, 0}},
  };
  runKeyCases(
      clears,
      [](AsLeft) {
        for (auto e : {BoardInfo::ExitNorth, BoardInfo::ExitSouth, BoardInfo::ExitWest, BoardInfo::ExitEast})
          board.info.setU8(e, 9);
      },
      inNormalMode(),
      [this](const auto &) {
        EXPECT_EQ(editor.mode, 5);
        return storedExits(1);
      });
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
  // The given is the board switched to first.
  const KeyCase<int, EditorValues> cases[] = {
      {"{ has no upper limit: past the last board is board 0", 4, "w300{", {.count = 0, .mode = 5, .board = 0}},
      {"{ without a count is board 0", 4, "w{", {.count = 0, .mode = 5, .board = 0}},
      {"{ with a count is that board", 0, "w6{", {.count = 0, .mode = 5, .board = 6}},
      {"[ is the previous board", 5, "w[", {.count = 0, .mode = 5, .board = 4}},
      {"[ with a count stops at board 0", 1, "w3[", {.count = 0, .mode = 5, .board = 0}},
      {"] is the next board", 5, "w]", {.count = 0, .mode = 5, .board = 6}},
      {"] with a count stops at the last board", 5, "w20]", {.count = 0, .mode = 5, .board = 9}},
      {"} is the last board", 2, "w}", {.count = 0, .mode = 5, .board = 9}},
      {"q without a target goes to board 0", 6, "wq", {.count = 0, .mode = 5, .board = 0}},
  };
  runKeyCases(
      cases,
      [](int from) {
        switchBoard(from);
        editor.count = 0;
      },
      inNormalMode(), editorValuesNow);
  EXPECT_EQ(editor.aux, 6);  // q made the board left the target
  // b: the board picker; the count is not used.
  runKeys("<esc>3wb7<enter>");
  EXPECT_EQ(board.number, 7);
  EXPECT_EQ(editor.count, 3);
}

TEST_F(BwalkTest, TargetKeys) {
  // On board 8; the target is the aux value, shown in the mode field.
  const KeyCase<AsLeft, std::pair<EditorValues, std::string>> cases[] = {
      {"M: board n", {}, "w5M", {{.count = 0, .aux = 5, .board = 8}, "BWALK   5    "}},
      {"M takes the count's low byte", {}, "w260M", {{.count = 0, .aux = 4, .board = 8}, "BWALK   4    "}},
      {"M without a count: board 0", {}, "wM", {{.count = 0, .aux = 0, .board = 8}, "BWALK   0    "}},
      {"m: this board", {}, "wm", {{.count = 0, .aux = 8, .board = 8}, "BWALK   8    "}},
      {"u: no target", {}, "w5Mu", {{.count = 0, .aux = -1, .board = 8}, "BWALK        "}},
  };
  runKeyCases(cases, [](AsLeft) { switchBoard(8); }, inNormalMode(),
              [](const auto &row) { return std::pair{EditorValues::now(row.expected.first), modeField()}; });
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
  switchBoard(0);
  const KeyCase<CursorAt, EditorValues> nowhere[] = {
      {"a passage tile without a stat leads nowhere", {22, 5}, "wg", {.aux = -1, .board = 0}},
      {"a plain cell leads nowhere", {10, 10}, "wg", {.aux = -1, .board = 0}},
  };
  runKeyCases(nowhere, [this](const CursorAt &at) { cursor(at.x, at.y); }, inNormalMode(), editorValuesNow);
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
  // Board 5's passages, in reading order: (3, 3), (40, 20), (50, 24).
  switchBoard(5);
  const KeyCase<CursorAt, EditorValues> cases[] = {
      {". finds the first passage after the cursor", {1, 1}, "w.", {.x = 3, .y = 3}},
      {". from a passage goes to the next", {3, 3}, "w.", {.x = 40, .y = 20}},
      {". onto the next row", {40, 20}, "w.", {.x = 50, .y = 24}},
      {". wraps round to the first", {50, 24}, "w.", {.x = 3, .y = 3}},
      {", wraps round to the last", {3, 3}, "w,", {.x = 50, .y = 24}},
      {", finds the passage before the cursor", {45, 20}, "w,", {.x = 40, .y = 20}},
      {". twice", {1, 1}, "w..", {.x = 40, .y = 20}},
  };
  runKeyCases(cases, [this](const CursorAt &at) { cursor(at.x, at.y); }, inNormalMode(), editorValuesNow);
}

TEST_F(BwalkTest, ColourKey) {
  const KeyCase<AsLeft, EditorValues> cases[] = {
      {"a count is the background, the foreground white", {}, "w3c", {.count = 0, .mode = 5, .colour = 3 * 16 + 15}},
      {"a larger count is held to a byte", {}, "w20c", {.count = 0, .mode = 5, .colour = (20 * 16 + 15) & 255}},
      {"without a count the colour is picked", {}, "wc1f<enter>", {.count = 0, .mode = 5, .colour = 31}},
  };
  runKeyCases(cases, [](AsLeft) { tool.currentColour = 12; }, inNormalMode(), editorValuesNow);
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
