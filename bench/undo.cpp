// Benchmark: the undo history's cost.  On the busiest real board (the most
// stats among the shared worlds), keys through the command loop with the
// history recording against the same keys with it off, in one run; and one
// undo step against one board switch (store and load) in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/files.h"
#include "benchutil.h"
#include "bigworld.h"
#include "board/board.h"
#include "board/history.h"
#include "console/console.h"
#include "session/session.h"
#include "world/world.h"

namespace fs = std::filesystem;
using namespace benchutil;

namespace {

struct Busiest {
  fs::path world;
  int board = -1;
  int stats = -1;
};

Busiest busiestBoard() {
  Busiest best;
  for (const auto &w : bigworld::worldsBySize(TOLVEK_WORLDS_DIR)) {
    Bytes bytes = readWhole(w);
    decodeWorldBytes(bytes, w.filename().string(),
                     [&](const WorldHeader &, int number, BoardRecord &b, const ProgramTexts &) {
                       if (b.statsInUse() > best.stats) best = {w, number, b.statsInUse()};
                     });
  }
  return best;
}

// An editing session's keys: mostly cursor moves, with placements, erasing,
// plotting and marks among them.
std::string editingKeys() {
  std::string keys;
  const char *moves[] = {"l", "l", "j", "h", "k", "l", "j", "j", "h", "l"};
  for (int i = 0; i < 40; ++i) {
    keys += moves[i % 10];
    keys += moves[(i + 3) % 10];
    keys += moves[(i + 7) % 10];
    switch (i % 5) {
      case 0: keys += "<a-s>"; break;
      case 1: keys += "<a-n>"; break;
      case 2: keys += "y"; break;
      case 3: keys += "<space>"; break;
      case 4: keys += "d"; break;
    }
  }
  return keys;
}

int keysIn(const std::string &script) {
  MemoryConsole probe;
  probe.type(script);
  return static_cast<int>(probe.keys.size());
}

// The board and its program files as they were, put back before each run.
struct Snapshot {
  BoardState board;
  std::map<fs::path, Bytes> files;
};
Snapshot take() {
  Snapshot s{board, {}};
  for (auto &e : fs::directory_iterator(sessionDirectory()))
    if (e.is_regular_file()) s.files[e.path()] = readWhole(e.path());
  return s;
}
// The history goes on from run to run (its file is made once per board in
// a session, not per key); the board put back is taken as loaded, so that
// the history does not count the putting back as a change.
void putBack(const Snapshot &s) {
  for (auto &e : fs::directory_iterator(sessionDirectory()))
    if (e.is_regular_file() && !s.files.count(e.path())) fs::remove(e.path());
  for (const auto &[path, bytes] : s.files) writeWhole(path, bytes);
  board = s.board;
  historyBoardLoaded();
}

double timeKeys(const std::string &script) {
  memoryConsole().keys.clear();
  memoryConsole().type(script);
  memoryConsole().emptyPolls = 0;
  auto t0 = std::chrono::steady_clock::now();
  try {
    commandLoop();
  } catch (const ScriptEnded &) {
  }
  return millisSince(t0);
}

}  // namespace

int main(int argc, char **argv) {
  int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  startDir = fs::current_path().string();
  return guarded([&] {
    Busiest busy = busiestBoard();
    if (busy.board < 0) {
      std::printf("no world under %s opens\n", TOLVEK_WORLDS_DIR);
      return 1;
    }
    ScratchDir scratch;
    std::string name = upper(busy.world.filename().string());
    if (name.size() > 4) name = name.substr(0, name.size() - 4) + ".ZZT";
    writeWhole(scratch.path / name, readWhole(busy.world));
    resetState();
    startUp(normaliseArgument(name.substr(0, name.size() - 4)));
    switchBoard(busy.board);
    board.cursorX = 20;
    board.cursorY = 10;
    const Snapshot start = take();

    const std::string script = editingKeys();
    const int keys = keysIn(script);
    std::vector<double> on, off;
    for (int r = 0; r < runs; ++r) {
      putBack(start);
      setHistoryEnabled(true);
      on.push_back(timeKeys(script));
      putBack(start);
      setHistoryEnabled(false);
      off.push_back(timeKeys(script));
    }
    const double perSecondOn = keys / (median(on) / 1000), perSecondOff = keys / (median(off) / 1000);
    std::printf("keys on %s board %d (%d stats): %.0f keys/s with the history, %.0f without, ratio %.2f (goal >= 0.5)"
                "  [%d keys a run, median of %d]\n",
                busy.world.filename().c_str(), busy.board, busy.stats, perSecondOn, perSecondOff,
                perSecondOn / perSecondOff, keys, runs);

    // One undo step and one board switch, alternately, in the same run.
    putBack(start);
    setHistoryEnabled(true);
    memoryConsole().keys.clear();
    beginStep();
    for (int x = 1; x <= BoardWidth; ++x) board.kindAt(x, 12) = 21;  // a row of walls: one step
    endStep();
    std::vector<double> undo, store;
    for (int r = 0; r < runs * 4; ++r) {
      auto t0 = std::chrono::steady_clock::now();
      if (undoSteps(1) != 1) throw std::runtime_error("nothing to undo");
      undo.push_back(millisSince(t0));
      redoSteps(1);
      t0 = std::chrono::steady_clock::now();
      if (!storeBoard()) throw std::runtime_error("cannot store the board");
      loadBoard();
      store.push_back(millisSince(t0));
    }
    std::printf("one undo step %.3f ms, one board switch (store and load) %.3f ms, ratio %.2f (goal <= 2)"
                "  [median of %d]\n",
                median(undo), median(store), median(undo) / median(store), runs * 4);
    setHistoryEnabled(false);
    return 0;
  });
}
