// Benchmark: the undo history's cost.  On the busiest real board (the most
// stats among the shared worlds), keys through the command loop with the
// history recording against the same keys with it off, in one run; the
// same keys with the session kept crash-safe (the history flushed and the
// state written as the program entry has it) against the history alone;
// one undo step against one board switch (store and load); and /r after a
// kill that left 1000 steps to bring the board file up to date against
// /r after Ctrl-Q.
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

// The editor of a new process: nothing in memory from the last one.
void newProcess() {
  setHistoryEnabled(false);
  resetHistory();
  releaseSessionDirectory();
  resetState();
  worldHeader = WorldHeader{};
  session = Session{};
  keyboardRead = nullptr;
  memoryConsole().keys.clear();
}

// Every file under a folder, by path, to put back.
std::map<fs::path, Bytes> filesUnder(const fs::path &folder) {
  std::map<fs::path, Bytes> files;
  for (auto &e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[e.path()] = readWhole(e.path());
  return files;
}
void putFilesBack(const fs::path &folder, const std::map<fs::path, Bytes> &files) {
  fs::remove_all(folder);
  for (const auto &[path, bytes] : files) {
    fs::create_directories(path.parent_path());
    writeWhole(path, bytes);
  }
}

// Times /r on the session files given, `runs` times.
std::vector<double> timeResumes(const std::map<fs::path, Bytes> &files, int runs) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    newProcess();
    putFilesBack(sessionDirectory(), files);
    auto t0 = std::chrono::steady_clock::now();
    startUp("/R");
    times.push_back(millisSince(t0));
  }
  return times;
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
    Verdicts verdicts;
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
    std::printf("keys on %s board %d (%d stats): %.0f keys/s with the history, %.0f without, ratio %.2f (%s)"
                "  [%d keys a run, median of %d]\n",
                busy.world.filename().c_str(), busy.board, busy.stats, perSecondOn, perSecondOff,
                perSecondOn / perSecondOff, verdicts.judge(perSecondOn / perSecondOff, GoalKind::AtLeast, 0.5).c_str(),
                keys, runs);

    // The same keys with the session kept crash-safe as the program entry
    // keeps it while keys come: a flush at most once a second.  The script
    // runs round after round for two seconds, as a user would type that
    // long, the cursor going back where it started after each round and
    // the two walls changing places every other round, so that every round
    // changes the board.  The flush when the keys stop comes after them,
    // and is timed below.
    std::string swapped = script;
    for (std::size_t at = 0; (at = swapped.find("<a-", at)) != std::string::npos; at += 5)
      swapped[at + 3] = swapped[at + 3] == 's' ? 'n' : 's';
    const std::string back = "<lt>19l9j";
    const int roundKeys = keysIn(script + back);
    auto typeFor = [&](bool crashSafe, int rounds) {
      putBack(start);
      setHistoryEnabled(true);
      // The flush of the keys that come; the one when they stop is left
      // to the end.
      void (*whileTyping)(bool) = [](bool idle) {
        if (!idle) flushSession(false);
      };
      keyboardRead = crashSafe ? whileTyping : nullptr;
      double total = 0;
      int done = 0;
      for (; rounds > 0 ? done < rounds : total < 2000; ++done) total += timeKeys((done % 2 ? swapped : script) + back);
      keyboardRead = nullptr;
      return std::make_pair(total, done);
    };
    const auto [historyTotal, rounds] = typeFor(false, 0);
    const auto [safeTotal, safeRounds] = typeFor(true, rounds);
    const double perSecondSafe = roundKeys * safeRounds / (safeTotal / 1000);
    const double perSecondHistory = roundKeys * rounds / (historyTotal / 1000);
    std::printf("keys with crash-safe sessions: %.0f keys/s, %.0f with the flush off, ratio %.2f"
                " (%s)  [%d rounds of %d keys, %.1f s]\n",
                perSecondSafe, perSecondHistory, perSecondSafe / perSecondHistory,
                verdicts.judge(perSecondSafe / perSecondHistory, GoalKind::AtLeast, 0.5).c_str(), rounds, roundKeys,
                safeTotal / 1000);
    // What a flush costs when the user stops typing, after one key.
    std::vector<double> flush;
    for (int r = 0; r < runs; ++r) {
      putBack(start);
      keyboardRead = nullptr;
      timeKeys("<a-s>");
      auto t0 = std::chrono::steady_clock::now();
      flushSession(true);
      flush.push_back(millisSince(t0));
    }
    std::printf("one flush when the keys stop (history, board and state to disk): %.2f ms  [median of %d]\n",
                median(flush), runs);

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
    std::printf("one undo step %.3f ms, one board switch (store and load) %.3f ms, ratio %.2f (%s)"
                "  [median of %d]\n",
                median(undo), median(store), median(undo) / median(store),
                verdicts.judge(median(undo) / median(store), GoalKind::AtMost, 2).c_str(), runs * 4);

    // 1000 steps on the board, never stored: the files a kill leaves, and
    // those Ctrl-Q leaves.
    putBack(start);
    clearHistory();
    setHistoryEnabled(true);
    std::string steps;
    for (int i = 0; i < 1000; ++i) steps += std::string(i % 2 ? "<a-n>" : "<a-s>") + (i % 50 == 49 ? "j" : "l");
    timeKeys(steps);
    if (undoableSteps(board.number) < 1000) throw std::runtime_error("the 1000 steps were not recorded");
    const auto killed = filesUnder(sessionDirectory());
    if (!writeSessionState()) throw std::runtime_error("cannot write the session");
    const auto quit = filesUnder(sessionDirectory());
    const double afterKill = median(timeResumes(killed, runs));
    // The resumed board is the board the steps left.
    const fs::path boardFile = sessionFileName(board.number, BoardFileNumber);
    if (!storeBoard() || readWhole(boardFile) != quit.at(boardFile))
      throw std::runtime_error("/r did not bring the board up to date");
    const double afterQuit = median(timeResumes(quit, runs));
    std::printf("/r after a kill with 1000 steps to bring the board up to date %.2f ms, after Ctrl-Q %.2f ms, ratio %.2f"
                "  [median of %d]\n",
                afterKill, afterQuit, afterKill / afterQuit, runs);
    newProcess();
    verdicts.summary();
    return 0;
  });
}
