// Benchmark of the game engine: 100,000 timer ticks of virtual time at
// speed 4 on the busiest shared board (the board of WEAVEDMO.ZZT with the
// most stats), the player walking about; the game time played divided by
// the wall time it took.  The player stands still, so that play stays on
// that board.
#include <cstdio>

#include "benchutil.h"
#include "engine/engine.h"
#include "world/world.h"

using namespace benchutil;

namespace {

constexpr std::int64_t Ticks = 100000;
constexpr double Goal = 1000;
constexpr double TickSeconds = 0.055;

// The board with the most stats, and how many it has.
std::pair<int, int> busiestBoard(const Bytes &world) {
  int best = 0, most = -1;
  const std::string error = decodeWorldBytes(world, "WEAVEDMO.ZZT", [&](const WorldHeader &, int n, BoardRecord &b, const ProgramTexts &) {
    if (b.statCount() > most) {
      most = b.statCount();
      best = n;
    }
  });
  if (!error.empty()) throw std::runtime_error(error);
  return {best, most + 1};
}

}  // namespace

// Arguments: the number of runs (5 unless given).
int main(int argc, char **argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  startDir = std::filesystem::current_path().string();
  return guarded([&] {
    const Bytes world = readWhole(std::string(TOLVEK_WORLDS_DIR) + "/weave/WEAVEDMO.ZZT");
    if (world.empty()) throw std::runtime_error("cannot read WEAVEDMO.ZZT");
    const auto [board, stats] = busiestBoard(world);
    std::vector<double> times;
    std::int64_t cycles = 0;
    for (int r = 0; r < runs; ++r) {
      GameState g;
      const std::string error = loadGame(g, world, "WEAVEDMO.ZZT");
      if (!error.empty()) throw std::runtime_error(error);
      startPlay(g, board, 12345, 4);
      // Straight into the first cycle, as the player's first move would go.
      g.paused = false;
      const auto t0 = std::chrono::steady_clock::now();
      const int start = g.currentTick;
      std::int64_t wraps = 0;
      int previous = start;
      while (g.clock < Ticks) {
        const GameWait w = runPass(g);
        if (w == GameWait::Exit) break;
        if (w == GameWait::Clock) advanceClock(g);
        if (g.currentTick < previous) ++wraps;
        previous = g.currentTick;
      }
      times.push_back(millisSince(t0));
      cycles = wraps * 420 + g.currentTick - start;
      if (g.world.currentBoard != board) throw std::runtime_error("play left the board");
    }
    const double ms = median(times), ratio = Ticks * TickSeconds * 1000 / ms;
    Verdicts verdicts;
    std::printf("engine WEAVEDMO.ZZT board %d (%d stats, %d in the game's table): %lld ticks (%.0f s of game time, %lld cycles) in %.1f ms, "
                "ratio %.0f (%s)  [median of %d]\n",
                board, stats, std::min(stats, GameStatSlots), static_cast<long long>(Ticks), Ticks * TickSeconds, static_cast<long long>(cycles), ms, ratio,
                verdicts.judge(ratio, GoalKind::AtLeast, Goal).c_str(), runs);
    verdicts.summary();
    return 0;
  });
}
