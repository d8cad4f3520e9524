// Benchmark: saving a split world (Ctrl-S), against reading the same
// session files and writing the same world bytes with plain stdio in the
// same run, through a temporary file flushed to disk, renamed into place
// and its folder flushed, as the save writes.  The save's own reading
// back of the bytes as a world stays in its time: it is what makes it
// safe.
#include <fcntl.h>
#include <stdlib.h>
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

// The files a save reads: every board file and every program file (stat
// numbers 0..255), in the order the save reads them.
std::vector<std::string> filesSaveReads() {
  std::vector<std::pair<long, std::string>> found;
  for (const auto &e : fs::directory_iterator(sessionDirectory())) {
    std::string name = e.path().filename().string();
    std::size_t dot = name.find('.');
    if (dot == std::string::npos || name[0] < '0' || name[0] > '9') continue;
    long b = std::atol(name.substr(0, dot).c_str()), n = std::atol(name.substr(dot + 1).c_str());
    if (n == BoardFileNumber) found.emplace_back(b * 1000 - 1, sessionDirectory() + "/" + name);
    else if (n >= 0 && n <= MaxStatIndex) found.emplace_back(b * 1000 + n, sessionDirectory() + "/" + name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto &f : found) names.push_back(f.second);
  return names;
}

double timeEditorSave() {
  auto t0 = std::chrono::steady_clock::now();
  try {
    saveWorld();
  } catch (const ScriptEnded &) {
    throw std::runtime_error("the save waited for a key (a board too large?)");
  }
  return millisSince(t0);
}

// Reads the session files whole, then writes the saved world to a
// temporary file, flushes it to disk, renames it into place and flushes
// the folder.
double timeStdioSave(const std::vector<std::string> &inputs, const Bytes &world) {
  static Bytes buffer(1 << 16);
  ::sync();
  auto t0 = std::chrono::steady_clock::now();
  for (const auto &name : inputs) {
    std::FILE *f = std::fopen(name.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot read " + name);
    while (std::fread(buffer.data(), 1, buffer.size(), f) == buffer.size()) {
    }
    std::fclose(f);
  }
  std::FILE *out = std::fopen("BASELINE.ZZT.tmp", "wb");
  bool written = out && std::fwrite(world.data(), 1, world.size(), out) == world.size() && std::fflush(out) == 0 &&
                 ::fsync(::fileno(out)) == 0;
  if (out && std::fclose(out) != 0) written = false;
  if (!written || std::rename("BASELINE.ZZT.tmp", "BASELINE.ZZT") != 0)
    throw std::runtime_error("cannot write BASELINE.ZZT");
  const int folder = ::open(".", O_RDONLY | O_DIRECTORY);
  const bool flushed = folder >= 0 && ::fsync(folder) == 0;
  if (folder >= 0) ::close(folder);
  if (!flushed) throw std::runtime_error("cannot flush the folder of BASELINE.ZZT");
  return millisSince(t0);
}

// Splits a copy of the world in a scratch directory, loads the start board
// and times saves of it; false when the editor refuses the world.
constexpr double Goal = 1.5;

bool bench(const std::string &label, const fs::path &world, int runs, Verdicts &verdicts) {
  ScratchDir scratch;
  Bytes input = readWhole(world);
  std::string name = upper(world.filename().string());
  writeWhole(scratch.path / name, input);
  session = Session{};
  session.worldFileName = name;
  session.worldFilePath = (scratch.path / name).string();
  try {
    allocateSessionId();
    splitWorld();
  } catch (const ProgramExit &e) {
    releaseSessionDirectory();
    std::printf("(%s does not open: %s)\n", world.filename().c_str(), e.message.c_str());
    return false;
  }
  // The lock goes with the scratch directory, however the run ends.
  struct Release {
    ~Release() { releaseSessionDirectory(); }
  } release;
  board.number = worldHeader.i16(WorldHeader::StartBoard);
  loadBoard();

  // One save untimed: a warm-up that also yields the bytes of the saved world.
  timeEditorSave();
  Bytes saved = readWhole(session.worldFilePath);
  std::vector<std::string> inputs = filesSaveReads();
  if (saved.size() != input.size())
    std::printf("(note: the saved %s has %zu bytes, the original %zu)\n", name.c_str(), saved.size(), input.size());

  std::vector<double> editor, stdio;
  for (int i = 0; i < runs; ++i) {
    ::sync();
    editor.push_back(timeEditorSave());
    stdio.push_back(timeStdioSave(inputs, saved));
  }
  if (readWhole(session.worldFilePath) != saved) throw std::runtime_error("a later save wrote other bytes");
  double e = median(editor), s = median(stdio);
  std::printf("save %s: editor %.1f ms, stdio baseline %.1f ms, ratio %.2f (%s)"
              "  [reads %zu files, writes %.2f MB; both flush the file and its folder; median of %d]\n",
              label.c_str(), e, s, e / s, verdicts.judge(e / s, GoalKind::AtMost, Goal).c_str(), inputs.size(),
              saved.size() / 1e6, runs);
  std::fflush(stdout);
  return true;
}

}  // namespace

// Arguments: the number of runs (7 unless given) and optionally one world
// file to time instead of the largest shared world and the generated one.
int main(int argc, char **argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  return guarded([&] {
    Verdicts verdicts;
    if (argc > 2) {
      if (!bench(fs::path(argv[2]).filename().string(), fs::absolute(argv[2]), runs, verdicts)) return 1;
      verdicts.summary();
      return 0;
    }
    bool any = false;
    for (const auto &w : bigworld::worldsBySize(TOLVEK_WORLDS_DIR))
      if ((any = bench(w.filename().string(), w, runs, verdicts))) break;
    if (!any) {
      std::printf("no world under %s opens\n", TOLVEK_WORLDS_DIR);
      return 1;
    }
    InputDir input;
    fs::path big = input.path / "BIGWORLD.ZZT";
    writeWhole(big, bigworld::makeWorld());
    if (!bench("BIGWORLD.ZZT (generated)", big, runs, verdicts)) return 1;
    verdicts.summary();
    return 0;
  });
}
