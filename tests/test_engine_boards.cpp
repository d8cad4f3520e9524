// Boards in the engine: crossing edges and taking passages, the board left
// behind, the zap that sends the player back, packing and unpacking as the
// game does (the shared worlds come back byte for byte), the saved game,
// and what damaged boards get instead of the game's memory faults.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/game.h"

namespace {

// The boards of the game as its save would write them, decoded by the
// editor's reader.
struct SavedBoards {
  std::vector<BoardRecord> boards;
  std::vector<ProgramTexts> programs;
  WorldHeader header;
};
SavedBoards saved(GameState &g) {
  SavedBoards s;
  const std::vector<std::uint8_t> bytes = savedGameBytes(g);
  EXPECT_EQ(decodeWorldBytes(bytes, "S.SAV",
                             [&](const WorldHeader &h, int, BoardRecord &b, const ProgramTexts &p) {
                               s.header = h;
                               s.boards.push_back(b);
                               s.programs.push_back(p);
                             }),
            "");
  return s;
}

struct EdgeCase {
  const char *name;
  int px, py;        // the player on board 1
  std::string key;
  int entryX, entryY;  // where the player enters board 2
};

TEST(EngineBoards, EdgesLeadToTheNeighbours) {
  const std::vector<EdgeCase> cases = {
      {"east", 60, 5, "right", 1, 5},
      {"west", 1, 7, "left", 60, 7},
      {"north", 8, 1, "up", 8, 25},
      {"south", 9, 25, "down", 9, 1},
  };
  for (const EdgeCase &c : cases) {
    SCOPED_TRACE(c.name);
    SceneBoard one(c.px, c.py), two(30, 12);
    one.exits(2, 2, 2, 2);
    // A lion on board 2, in the entry's row: the cycle goes on there.
    two.params(two.add(c.entryX == 60 ? 50 : c.entryX + 5, c.entryY, 41, 0x0C), 10);
    GameState g;
    SceneOptions o;
    o.keys = "1:" + c.key;
    startScene(g, {one, two}, o);
    playCycles(g, 1);
    EXPECT_EQ(g.world.currentBoard, 2);
    EXPECT_EQ(st(g, 0).x, c.entryX);
    EXPECT_EQ(st(g, 0).y, c.entryY);
    EXPECT_EQ(g.board.tiles[c.entryX][c.entryY].element, 4);
    EXPECT_EQ(g.board.tiles[30][12], (GameTile{0, 0}));  // where its stat stood on board 2
    EXPECT_EQ(g.board.info.startPlayerX, c.entryX);
    EXPECT_EQ(g.board.info.startPlayerY, c.entryY);
    EXPECT_FALSE(g.paused);
    EXPECT_EQ(st(g, 1).x, c.entryX == 60 ? 51 : c.entryX + 4);
    // Board 1 keeps the player where it left.
    const SavedBoards s = saved(g);
    EXPECT_EQ(s.boards[1].stats[0].x(), c.px);
    EXPECT_EQ(s.boards[1].kind[c.py - 1][c.px - 1], 4);
  }
}

TEST(EngineBoards, EdgeEntriesBlockedTouchedOrMissing) {
  struct Case {
    const char *name;
    std::function<void(SceneBoard &one, SceneBoard &two)> build;
    int board, x;
    std::function<void(const GameState &)> expect;
  };
  const std::vector<Case> cases = {
      {"a wall at the entry sends it back", [](SceneBoard &, SceneBoard &two) { two.tile(1, 5, 22, 0x0E); }, 1, 60,
       nullptr},
      {"no neighbour", [](SceneBoard &one, SceneBoard &) { one.exits(0, 0, 0, 0); }, 1, 60, nullptr},
      {"a gem at the entry is taken on arrival", [](SceneBoard &, SceneBoard &two) { two.tile(1, 5, 7, 0x0B); }, 2, 1,
       [](const GameState &g) { EXPECT_EQ(g.world.gems, 1); }},
      {"a boulder there is pushed on", [](SceneBoard &, SceneBoard &two) { two.tile(1, 5, 24, 0x07); }, 2, 1,
       [](const GameState &g) { EXPECT_EQ(g.board.tiles[2][5].element, 24); }},
      {"water there: the message stays on board 2",
       [](SceneBoard &, SceneBoard &two) { two.tile(1, 5, 19, 0x1F); }, 1, 60,
       [](const GameState &g) { EXPECT_EQ(g.board.statCount, 0); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SceneBoard one(60, 5), two(30, 12);
    one.exits(0, 0, 0, 2);
    c.build(one, two);
    GameState g;
    SceneOptions o;
    o.keys = "1:right";
    startScene(g, {one, two}, o);
    playCycles(g, 1);
    EXPECT_EQ(g.world.currentBoard, c.board);
    EXPECT_EQ(st(g, 0).x, c.x);
    EXPECT_EQ(st(g, 0).y, 5);
    if (c.expect) c.expect(g);
  }
  // Water's message was shown on board 2 and left there with its timer.
  SceneBoard one(60, 5), two(30, 12);
  one.exits(0, 0, 0, 2);
  two.tile(1, 5, 19, 0x1F);
  GameState g;
  SceneOptions o;
  o.keys = "1:right";
  startScene(g, {one, two}, o);
  playCycles(g, 1);
  const SavedBoards s = saved(g);
  EXPECT_EQ(s.boards[2].statCount(), 1);
  EXPECT_EQ(countedText(s.boards[2].info.at(BoardInfo::Message), 58), "Your way is blocked by water.");
}

TEST(EngineBoards, PassagesLeadToTheLastPassageOfTheirColour) {
  SceneBoard one, two(40, 15);
  one.params(one.add(6, 5, 11, 0x1F, 0), 0, 0, 2);
  two.add(10, 10, 11, 0x1F, 0);
  two.add(20, 3, 11, 0x1F, 0);
  two.add(30, 20, 11, 0x2F, 0);
  GameState g;
  SceneOptions o;
  o.keys = "1:right,3:down";
  startScene(g, {one, two}, o);
  playCycles(g, 1);
  EXPECT_EQ(g.world.currentBoard, 2);
  EXPECT_EQ(st(g, 0).x, 20);
  EXPECT_EQ(st(g, 0).y, 3);
  EXPECT_EQ(g.board.tiles[20][3].element, 11);  // the player stands on the passage
  EXPECT_EQ(g.board.tiles[40][15], (GameTile{0, 0}));
  EXPECT_TRUE(g.paused);
  // The first move off it places a player tile and leaves the passage.
  playTicks(g, 4);
  EXPECT_FALSE(g.paused);
  EXPECT_EQ(st(g, 0).y, 4);
  EXPECT_EQ(g.board.tiles[20][4], (GameTile{4, 0x1F}));
  EXPECT_EQ(g.board.tiles[20][3].element, 11);
  EXPECT_EQ(st(g, 0).under, (GameTile{0, 0}));  // stale: not the passage
}

TEST(EngineBoards, PassagesWithoutAMatchOrAStat) {
  {
    SceneBoard one, two(40, 15);
    one.params(one.add(6, 5, 11, 0x1F, 0), 0, 0, 2);
    GameState g;
    SceneOptions o;
    o.keys = "1:right";
    startScene(g, {one, two}, o);
    playCycles(g, 1);
    EXPECT_EQ(g.world.currentBoard, 2);
    EXPECT_EQ(st(g, 0).x, 40);
    EXPECT_EQ(g.board.tiles[40][15], (GameTile{0, 0}));  // no player tile at all
  }
  {
    // A passage without a stat leads to the title board.
    SceneBoard one;
    one.tile(6, 5, 11, 0x1F);
    GameState g;
    SceneOptions o;
    o.keys = "1:right";
    startScene(g, {one, SceneBoard()}, o);
    playCycles(g, 1);
    EXPECT_EQ(g.world.currentBoard, 0);
    EXPECT_TRUE(g.paused);
  }
}

TEST(EngineBoards, AZapOnAReentryBoardSendsThePlayerBackAndItStepsFromThere) {
  SceneBoard b;
  b.info[6] = 1;  // re-enter when zapped
  b.add(7, 5, 41, 0x0C, 0);
  GameState g;
  SceneOptions o;
  o.keys = "1:right,2:right";
  startScene(g, {b}, o);
  playCycles(g, 2);
  EXPECT_EQ(g.world.health, 90);
  EXPECT_TRUE(g.paused);
  // Sent to the start (5, 5), then the step of the same tick from there.
  EXPECT_EQ(st(g, 0).x, 6);
  EXPECT_EQ(st(g, 0).y, 5);
  for (int x = 1; x <= 60; ++x)
    for (int y = 1; y <= 25; ++y) EXPECT_NE(g.board.tiles[x][y].element, 4) << x << "," << y;
}

TEST(EngineBoards, AClonePullsThePlayerBesideIt) {
  SceneBoard b;
  b.add(20, 20, 4, 0x1F);
  GameState g;
  SceneOptions o;
  o.keys = "1:right";
  startScene(g, {b}, o);
  playCycles(g, 1);
  EXPECT_EQ(st(g, 0).x, 21);
  EXPECT_EQ(st(g, 0).y, 20);
  EXPECT_EQ(g.board.tiles[6][5].element, 0);  // the step it had made is undone by the jump
}

TEST(EngineBoards, TheSavedGame) {
  SceneBoard one, two;
  one.add(20, 20, 10, 0x0F, 0, "@note\rHello\r");
  GameState g;
  SceneOptions o;
  o.keys = "0:right";
  o.startPaused = true;
  o.header = [](WorldHeader &h) {
    h.setI16(WorldHeader::Ammo, 7);
    textToCounted(h.at(WorldHeader::WorldName), 20, "SCENE");
    h.setU8(WorldHeader::Reserved + 5, 0x55);  // padding of the world information: kept
    h.setU8(WorldHeader::Reserved + 20, 0x66);  // past it: not written
  };
  const Bytes world = sceneWorld({one, two}, 1, o.header);
  startScene(g, {one, two}, o);
  playTicks(g, 2);
  const std::vector<std::uint8_t> bytes = savedGameBytes(g);
  ASSERT_GE(bytes.size(), 512u);
  EXPECT_EQ(getI16(bytes.data()), -1);
  EXPECT_EQ(getI16(bytes.data() + 2), 2);
  EXPECT_EQ(getI16(bytes.data() + WorldHeader::Ammo), 7);
  EXPECT_EQ(getI16(bytes.data() + WorldHeader::StartBoard), 1);
  EXPECT_EQ(bytes[WorldHeader::SavedGame], 1);  // the first move set it
  EXPECT_EQ(countedText(bytes.data() + WorldHeader::WorldName, 20), "SCENE");
  EXPECT_EQ(bytes[WorldHeader::Reserved + 5], 0x55);
  EXPECT_EQ(bytes[WorldHeader::Reserved + 20], 0);
  // Board 2 was never played: its record as the world file has it.
  const RefWorld before = refDecode(world), after = refDecode(Bytes(bytes.begin(), bytes.end()));
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(after.boards[2].record, before.boards[2].record);
  EXPECT_EQ(after.boards[1].stats[0][StatRecord::X], 6);
  EXPECT_EQ(after.boards[1].programs[1], Bytes({'@', 'n', 'o', 't', 'e', '\r', 'H', 'e', 'l', 'l', 'o', '\r'}));
  // Saving again gives the same bytes, and play goes on unchanged.
  EXPECT_EQ(savedGameBytes(g), bytes);
}

TEST(EngineBoards, SharedProgramsArePackedAsTheGamePacksThem) {
  // Stats 2 and 3 run stat 1's program; stat 4 runs the player's (an
  // editor's odd world): the game names the last earlier stat that shares
  // it, never the player.
  SceneBoard b;
  b.stat(0).setProgramLength(3);
  b.programs[0] = "#x\r";
  b.add(20, 20, 36, 0x0F, 0, "#end\r");
  b.stat(b.add(21, 20, 36, 0x0F, 0)).setProgramLength(-1);
  b.stat(b.add(22, 20, 36, 0x0F, 0)).setProgramLength(-1);
  b.stat(b.add(23, 20, 36, 0x0F, 0)).setProgramLength(0);
  GameState g;
  startScene(g, {b});
  EXPECT_EQ(st(g, 2).program, st(g, 1).program);
  EXPECT_EQ(st(g, 3).program, st(g, 1).program);
  g.board.stats[4].program = g.board.stats[0].program;
  g.board.stats[4].dataLen = g.board.stats[0].dataLen;
  const SavedBoards s = saved(g);
  EXPECT_EQ(s.boards[1].stats[1].programLength(), 5);
  EXPECT_EQ(s.boards[1].stats[2].programLength(), -1);
  EXPECT_EQ(s.boards[1].stats[3].programLength(), -2);
  EXPECT_EQ(s.boards[1].stats[4].programLength(), 3);
}

TEST(EngineBoards, TheSharedWorldsUnpackAndPackByteForByte) {
  namespace fs = std::filesystem;
  int boards = 0;
  for (const char *folder : {"original", "original-3.0"})
    for (const auto &entry : fs::directory_iterator(worldsDir() + "/" + folder)) {
      const Bytes bytes = readBytes(entry.path().string());
      GameState g;
      ASSERT_EQ(loadGame(g, bytes, entry.path().filename().string()), "") << entry.path();
      const RefWorld ref = refDecode(bytes);
      ASSERT_TRUE(ref.ok);
      for (int b = 0; b <= lastBoard(g); ++b) {
        unpackBoard(g, b);
        packBoard(g);
        const Bytes &record = ref.boards[static_cast<std::size_t>(b)].record;
        EXPECT_EQ(g.boards[static_cast<std::size_t>(b)], Bytes(record.begin() + 2, record.end()))
            << entry.path().filename() << " board " << b;
        ++boards;
      }
    }
  EXPECT_GT(boards, 100);
}

// ---- Damaged boards ----------------------------------------------------------------

// Plays a damaged scene for a while with keys in every direction; the
// sanitizers and the time limit of the test catch what goes wrong.
void playThrough(GameState &g, int ticks) {
  ASSERT_EQ(parseKeyScript("3:right,5:up,7:left,9:down,11:space,13:shift-up,15:t,17:right,19:right", g.script), "");
  playTicks(g, ticks);
}

TEST(EngineBoards, DamagedBoardsPlaySafely) {
  struct Case {
    const char *name;
    std::function<void(SceneBoard &)> build;
    std::function<void(GameState &)> expect;
  };
  const std::vector<Case> cases = {
      {"a kind past the table beside the player", [](SceneBoard &b) { b.tile(6, 5, 200, 0x0C); },
       [](GameState &g) {
         EXPECT_EQ(g.board.tiles[6][5], (GameTile{200, 0x0C}));
         EXPECT_EQ(cellLook(g, 6, 5).character, '?');
       }},
      {"no stat at all", [](SceneBoard &b) { b.stats.clear(); },
       [](GameState &g) { EXPECT_GE(g.board.statCount, -1); }},
      {"the player's stat off the board",
       [](SceneBoard &b) { b.stat(0).setU8(StatRecord::X, 200); },
       [](GameState &g) { EXPECT_EQ(st(g, 0).x, 200); }},
      {"the player's stat on the edge",
       [](SceneBoard &b) {
         b.stat(0).setU8(StatRecord::X, 0);
         b.stat(0).setU8(StatRecord::Y, 0);
       },
       nullptr},
      {"a stat bound to itself and one bound to a later stat",
       [](SceneBoard &b) {
         b.stat(b.add(20, 20, 36, 0x0F, 1)).setProgramLength(-1);
         b.stat(b.add(21, 20, 36, 0x0F, 1)).setProgramLength(-3);
         b.add(22, 20, 36, 0x0F, 1, "#end\r");
       },
       [](GameState &g) {
         EXPECT_FALSE(st(g, 1).program);
         EXPECT_FALSE(st(g, 2).program);
         const SavedBoards s = saved(g);
         EXPECT_EQ(s.boards[1].stats[1].programLength(), -1);
         EXPECT_EQ(s.boards[1].stats[2].programLength(), -3);
       }},
      {"a centipede whose links all point to the player",
       [](SceneBoard &b) {
         for (int i = 0; i < 4; ++i) {
           const int k = b.add(20 + i, 20, i == 0 ? 44 : 45, 0x0E, 1);
           b.stat(k).setI16(StatRecord::Follower, 0);
           b.stat(k).setI16(StatRecord::Leader, 0);
         }
         b.stat(0).setI16(StatRecord::Follower, 0);
         b.stat(0).setI16(StatRecord::Leader, 0);
       },
       nullptr},
      {"a duplicator hands a standing player a transporter of cycle 0 without a step",
       [](SceneBoard &b) {
         b.add(5, 7, 30, 0x0F, 0);
         b.step(b.add(5, 6, 12, 0x0F, 1), 0, 1).params(2, 5, 8);
       },
       [](GameState &g) {
         const int c = cellLook(g, 5, 7).character;
         EXPECT_TRUE(c == '^' || c == '-' || c == 'v' || c == '_') << c;
       }},
      {"and a boulder to push without a step",
       [](SceneBoard &b) {
         b.tile(5, 7, 24, 0x07);
         b.step(b.add(5, 6, 12, 0x0F, 1), 0, 1).params(1, 5, 8);
       },
       [](GameState &g) { EXPECT_EQ(g.board.tiles[5][7].element, 24); }},
      {"a bomb without a stat", [](SceneBoard &b) { b.tile(6, 5, 13, 0x0F); },
       [](GameState &g) { EXPECT_EQ(g.noStat.p1, 9); }},
      {"a scroll without a stat", [](SceneBoard &b) { b.tile(6, 5, 10, 0x0F); },
       [](GameState &g) { EXPECT_EQ(g.board.tiles[6][5].element, 10); }},
      {"more stats than the game's table holds",
       [](SceneBoard &b) {
         for (int i = 0; i < 160; ++i) b.add(1 + i % 60, 10 + i / 60, 22, 0x0E, 0);
       },
       [](GameState &g) {
         EXPECT_EQ(g.board.statCount, 151);
         EXPECT_EQ(saved(g).boards[1].statCount(), 151);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SceneBoard b;
    c.build(b);
    GameState g;
    startScene(g, {b});
    playThrough(g, 200);
    if (c.expect) c.expect(g);
  }
}

TEST(EngineBoards, AMessageOnAFullBoardWritesTheLastStat) {
  SceneBoard b;
  for (int i = 0; i < 150; ++i) b.add(1 + i % 60, 10 + i / 60, 22, 0x0E, 0);
  GameState g;
  startScene(g, {b});
  ASSERT_EQ(g.board.statCount, 150);
  showMessage(g, 200, "Full");
  EXPECT_EQ(g.board.statCount, 150);
  EXPECT_EQ(st(g, 150).p2, 200 / 3);
  EXPECT_EQ(boardMessage(g), "Full");
  EXPECT_NE(g.board.tiles[0][0].element, 2);
}

}  // namespace

namespace {

TEST(EngineBoards, AWorldHeldApartPlaysAsItsFileDoes) {
  const Bytes bytes = readBytes(worldsDir() + "/original/TOWN.ZZT");
  const RefWorld ref = refDecode(bytes);
  ASSERT_TRUE(ref.ok);
  std::vector<std::vector<std::uint8_t>> records;
  for (const RefBoard &b : ref.boards) records.emplace_back(b.record.begin() + 2, b.record.end());
  GameState fromFile, apart;
  ASSERT_EQ(loadGame(fromFile, bytes, "TOWN.ZZT"), "");
  loadGameBoards(apart, ref.header.data(), records);
  for (GameState *g : {&fromFile, &apart}) {
    ASSERT_EQ(parseKeyScript("0:right,3:up,6:up,9:left", g->script), "");
    startPlay(*g, 2, 99, 4);
    playTicks(*g, 400);
  }
  EXPECT_EQ(savedGameBytes(apart), savedGameBytes(fromFile));
}

}  // namespace
