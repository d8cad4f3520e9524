// Benchmark: splitting a world into TOLVEK.DIR, against writing the same
// files with plain stdio in the same run.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchutil.h"
#include "bigworld.h"
#include "app/app.h"
#include "base/files.h"
#include "board/board.h"
#include "console/console.h"
#include "session/session.h"
#include "world/world.h"

namespace fs = std::filesystem;
using namespace benchutil;

namespace {

struct SessionFile {
  std::string name;  // relative to the scratch directory
  Bytes bytes;
};

// Session files in the order the split writes them: the identifier, then
// board by board the program files before the board file, the board
// directory last.
long fileOrder(const std::string &name) {
  if (name == "SESSION.ID") return -1;
  std::size_t dot = name.find('.');
  long b = std::atol(name.substr(0, dot).c_str()), n = std::atol(name.substr(dot + 1).c_str());
  if (n == BoardDirectoryNumber) return 1L << 40;
  return b * 10000 + n;
}

std::vector<SessionFile> captureSession() {
  std::vector<SessionFile> files;
  for (const auto &e : fs::directory_iterator(sessionDirectory()))
    files.push_back({sessionDirectory() + "/" + e.path().filename().string(), readWhole(e.path().string())});
  std::sort(files.begin(), files.end(), [](const SessionFile &a, const SessionFile &b) {
    return fileOrder(fs::path(a.name).filename().string()) < fileOrder(fs::path(b.name).filename().string());
  });
  return files;
}

// The editor's start of a new session, as start-up runs it.
double timeEditorSplit(const fs::path &world, std::vector<SessionFile> *capture = nullptr) {
  ScratchDir scratch(true);
  session = Session{};
  session.worldFileName = upper(world.filename().string());
  session.worldFilePath = world.string();
  auto t0 = std::chrono::steady_clock::now();
  try {
    allocateSessionId();
    splitWorld();
  } catch (...) {
    releaseSessionDirectory();
    throw;
  }
  double ms = millisSince(t0);
  if (capture) *capture = captureSession();
  releaseSessionDirectory();
  return ms;
}

// The same files written with fopen/fwrite/fclose, after one fread of the
// whole world file.
double timeStdioSplit(const fs::path &world, const std::vector<SessionFile> &files) {
  ScratchDir scratch(true);
  auto t0 = std::chrono::steady_clock::now();
  std::FILE *in = std::fopen(world.c_str(), "rb");
  if (!in) throw std::runtime_error("cannot read " + world.string());
  static Bytes input(1 << 20);
  std::size_t got, total = 0;
  while ((got = std::fread(input.data(), 1, input.size(), in)) > 0) total += got;
  std::fclose(in);
  if (total == 0) throw std::runtime_error("empty world file");
  ::mkdir(sessionDirectory().c_str(), 0777);
  for (const auto &f : files) writeWhole(f.name, f.bytes);
  return millisSince(t0);
}

constexpr double Goal = 1.1;

void bench(const std::string &label, const fs::path &world, const std::vector<SessionFile> &files, int runs,
           Verdicts &verdicts) {
  std::vector<double> editor, stdio;
  // Interleaved so that a slow spell of the machine hits both alike.
  for (int i = 0; i < runs; ++i) {
    editor.push_back(timeEditorSplit(world));
    stdio.push_back(timeStdioSplit(world, files));
  }
  double e = median(editor), s = median(stdio);
  std::size_t bytes = 0;
  for (const auto &f : files) bytes += f.bytes.size();
  std::printf("split %s: editor %.1f ms, stdio baseline %.1f ms, ratio %.2f (%s)"
              "  [%zu files, %.1f MB, median of %d]\n",
              label.c_str(), e, s, e / s, verdicts.judge(e / s, GoalKind::AtMost, Goal).c_str(), files.size(),
              bytes / 1e6, runs);
  std::fflush(stdout);
}

// Splits once untimed, as a warm-up and to learn the files; false when the
// editor refuses the world.
bool probe(const fs::path &world, std::vector<SessionFile> &files) {
  try {
    timeEditorSplit(world, &files);
    return true;
  } catch (const ProgramExit &e) {
    std::printf("(%s does not open: %s)\n", world.filename().c_str(), e.message.c_str());
    return false;
  }
}
}  // namespace

// Arguments: the number of runs (7 unless given) and optionally one world
// file to time instead of the largest shared world and the generated one.
int main(int argc, char **argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  return guarded([&] {
    Verdicts verdicts;
    std::vector<SessionFile> files;
    if (argc > 2) {
      fs::path world = fs::absolute(argv[2]);
      if (!probe(world, files)) return 1;
      bench(world.filename().string(), world, files, runs, verdicts);
      verdicts.summary();
      return 0;
    }
    fs::path largest;
    for (const auto &w : bigworld::worldsBySize(TOLVEK_WORLDS_DIR))
      if (probe(w, files)) {
        largest = w;
        break;
      }
    if (largest.empty()) {
      std::printf("no world under %s opens\n", TOLVEK_WORLDS_DIR);
      return 1;
    }
    bench(largest.filename().string(), largest, files, runs, verdicts);

    // The generated world lives in a directory of its own for the whole run.
    InputDir input;
    fs::path big = input.path / "BIGWORLD.ZZT";
    writeWhole(big, bigworld::makeWorld());
    if (!probe(big, files)) return 1;
    bench("BIGWORLD.ZZT (generated)", big, files, runs, verdicts);
    verdicts.summary();
    return 0;
  });
}
