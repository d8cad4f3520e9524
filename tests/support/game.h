// Games for the engine's tests: a scene built cell by cell (boards, stats,
// the world's counters), started as the game starts play, run for a number
// of timer ticks with a key script; and the game's random generator
// written out again from its rule, to predict draws.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/game.h"
#include "records.h"

// The Turbo Pascal generator by its published rule, apart from the engine.
struct RuleRandom {
  std::uint32_t seed;
  int next(int n) {
    seed = seed * 134775813u + 1u;
    return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(n));
  }
};

// One board of a scene: every cell empty (colour 0) but the player.
struct SceneBoard {
  TileGrid grid;
  std::vector<StatRecord> stats;
  std::vector<std::string> programs;
  Bytes info = Bytes(86, 0);
  std::string name = "Scene";

  explicit SceneBoard(int px = 5, int py = 5) {
    info[0] = 255;  // shots
    grid.set(px, py, 4, 0x1F);
    StatRecord p = statAt(px, py);
    p.setCycle(1);
    stats.push_back(p);
    programs.emplace_back();
  }
  SceneBoard &tile(int x, int y, int kind, int colour = 0x0F) {
    grid.set(x, y, kind, colour);
    return *this;
  }
  // A stat on a new cell of `kind`; returns its index.  Fields are set on
  // the record returned by stat(i).
  int add(int x, int y, int kind, int colour = 0x0F, int cycle = 1, const std::string &program = "") {
    grid.set(x, y, kind, colour);
    StatRecord s = statAt(x, y, static_cast<int>(program.size()));
    s.setCycle(cycle);
    stats.push_back(s);
    programs.push_back(program);
    return static_cast<int>(stats.size()) - 1;
  }
  StatRecord &stat(int i) { return stats[static_cast<std::size_t>(i)]; }
  SceneBoard &step(int i, int dx, int dy) {
    stat(i).setI16(StatRecord::StepX, static_cast<std::int16_t>(dx));
    stat(i).setI16(StatRecord::StepY, static_cast<std::int16_t>(dy));
    return *this;
  }
  SceneBoard &params(int i, int p1, int p2 = 0, int p3 = 0) {
    stat(i).setU8(StatRecord::P1, p1);
    stat(i).setU8(StatRecord::P2, p2);
    stat(i).setU8(StatRecord::P3, p3);
    return *this;
  }
  SceneBoard &under(int i, int kind, int colour) {
    stat(i).setU8(StatRecord::UnderKind, kind);
    stat(i).setU8(StatRecord::UnderColour, colour);
    return *this;
  }
  SceneBoard &exits(int north, int south, int west, int east) {
    info[2] = static_cast<std::uint8_t>(north);
    info[3] = static_cast<std::uint8_t>(south);
    info[4] = static_cast<std::uint8_t>(west);
    info[5] = static_cast<std::uint8_t>(east);
    return *this;
  }
  BoardSpec spec() const {
    BoardSpec b;
    b.name = name;
    b.runs = grid.runs();
    b.info = info;
    b.statCount = static_cast<int>(stats.size()) - 1;
    b.stats = stats;
    b.programs = programs;
    return b;
  }
};

// The world around a scene's boards (board 0 is a title board); `header`
// may change the world's counters before play.
inline Bytes sceneWorld(const std::vector<SceneBoard> &boards, int start = 1,
                        const std::function<void(WorldHeader &)> &header = {}) {
  std::vector<BoardSpec> specs;
  specs.push_back(SceneBoard(30, 12).spec());
  for (const SceneBoard &b : boards) specs.push_back(b.spec());
  Bytes w = worldFile(specs, start);
  if (header) {
    WorldHeader h;
    std::copy(w.begin(), w.begin() + 512, h.bytes.begin());
    header(h);
    std::copy(h.bytes.begin(), h.bytes.end(), w.begin());
  }
  return w;
}

struct SceneOptions {
  std::uint32_t seed = 1;
  int speed = 1;              // a cycle every tick
  std::string keys;           // a key script
  bool startPaused = false;   // false: the first cycle starts without the pause's first move
  std::function<void(WorldHeader &)> header;
};

// Loads the scene and starts play on its first board.  Without the pause
// the game goes straight to its first cycle, the loop's counter being the
// first number drawn.
inline void startScene(GameState &g, const std::vector<SceneBoard> &boards, const SceneOptions &o = {}) {
  const std::string problem = loadGame(g, sceneWorld(boards, 1, o.header), "SCENE.ZZT");
  ASSERT_EQ(problem, "");
  ASSERT_EQ(parseKeyScript(o.keys, g.script), "");
  startPlay(g, -1, o.seed, o.speed);
  if (!o.startPaused) g.paused = false;
}

// Runs the loop until the clock reaches `ticks` (or play ends); true when
// play ended.
inline bool playTicks(GameState &g, std::int64_t ticks) {
  while (g.clock < ticks) {
    const GameWait w = runPass(g);
    if (w == GameWait::Exit) return true;
    if (w == GameWait::Clock) advanceClock(g);
  }
  return false;
}

// At speed 1 a cycle starts at every tick from tick 1: `cycles` of them.
inline bool playCycles(GameState &g, int cycles) { return playTicks(g, cycles + 1); }

inline const GameTile &cell(const GameState &g, int x, int y) { return g.board.tiles[x][y]; }
inline const GameStat &st(const GameState &g, int i) { return g.board.stats[static_cast<std::size_t>(i)]; }

inline void expectAt(const GameState &g, int i, int x, int y) {
  EXPECT_EQ(st(g, i).x, x) << "stat " << i;
  EXPECT_EQ(st(g, i).y, y) << "stat " << i;
}
// The cell's element, and its colour unless it is -1.
inline void expectCell(const GameState &g, int x, int y, int element, int colour = -1) {
  EXPECT_EQ(cell(g, x, y).element, element) << "(" << x << "," << y << ")";
  if (colour >= 0) {
    EXPECT_EQ(cell(g, x, y).colour, colour) << "(" << x << "," << y << ")";
  }
}
