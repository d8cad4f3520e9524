// Benchmark: find in the world over the largest shared world, as `f` runs
// it (the board on screen stored, then every board and program file of the
// session searched), against storing and loading every board once in the
// same run.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.h"
#include "benchutil.h"
#include "board/board.h"
#include "board/find.h"
#include "board/history.h"
#include "session/session.h"
#include "world/world.h"

namespace fs = std::filesystem;
using namespace benchutil;

namespace {

constexpr double Goal = 2.0;

// What `f` does once the text is typed.
double timeFind(const std::string &text, std::size_t &hits) {
  auto t0 = std::chrono::steady_clock::now();
  if (!storeBoard()) throw std::runtime_error("cannot store the board");
  hits = findInWorld(text).hits.size();
  return millisSince(t0);
}

// Every board stored and loaded once, as a walk through the world would;
// back on the board it started from.
double timeStoreAndLoadEveryBoard() {
  const int start = board.number;
  const int last = worldHeader.i16(WorldHeader::LastBoard);
  auto t0 = std::chrono::steady_clock::now();
  for (int b = 0; b <= last; ++b) {
    if (!storeBoard()) throw std::runtime_error("cannot store board " + std::to_string(board.number));
    board.number = static_cast<std::int16_t>(b);
    loadBoard();
  }
  const double ms = millisSince(t0);
  board.number = static_cast<std::int16_t>(start);
  loadBoard();
  return ms;
}

}  // namespace

// Arguments: the number of runs (21 unless given).
int main(int argc, char **argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  return guarded([&] {
    const fs::path world = fs::path(TOLVEK_WORLDS_DIR) / "weave" / "WEAVEDMO.ZZT";
    if (!fs::exists(world)) {
      std::printf("no %s\n", world.c_str());
      return 1;
    }
    ScratchDir scratch;
    writeWhole(scratch.path / "WEAVEDMO.ZZT", readWhole(world));
    resetState();
    startUp("WEAVEDMO");
    // Both sides read and write the session files alone.
    setHistoryEnabled(false);
    const int boards = worldHeader.i16(WorldHeader::LastBoard) + 1;

    // A common word, a word found nowhere, and a label.
    const char *const texts[] = {"the", "zqxjv", ":touch"};
    Verdicts verdicts;
    for (const char *text : texts) {
      std::size_t hits = 0;
      timeFind(text, hits);  // warm-up
      timeStoreAndLoadEveryBoard();
      std::vector<double> find, baseline;
      // Interleaved, so that a slow spell of the machine hits both alike.
      for (int r = 0; r < runs; ++r) {
        find.push_back(timeFind(text, hits));
        baseline.push_back(timeStoreAndLoadEveryBoard());
      }
      const double f = median(find), b = median(baseline), ratio = f / b;
      std::printf("find \"%s\" in WEAVEDMO.ZZT: %.2f ms, storing and loading every board %.2f ms, ratio %.2f "
                  "(%s)  [%d boards, %zu hits, median of %d]\n",
                  text, f, b, ratio, verdicts.judge(ratio, GoalKind::AtMost, Goal).c_str(), boards, hits, runs);
      std::fflush(stdout);
    }
    releaseSessionDirectory();
    verdicts.summary();
    return 0;
  });
}
