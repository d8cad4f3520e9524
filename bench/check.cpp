// Benchmark: /check of a world, against reading the same file into memory
// and decoding its boards once (the same work without the checks) in the
// same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "base/files.h"
#include "benchutil.h"
#include "bigworld.h"
#include "world/check.h"
#include "world/world.h"

namespace fs = std::filesystem;
using namespace benchutil;

namespace {

// Output that is counted and dropped, so that neither the terminal's speed
// nor a growing buffer is measured.
class LineCounter : public std::streambuf {
 public:
  std::size_t lines = 0;

 protected:
  std::streamsize xsputn(const char *s, std::streamsize n) override {
    lines += static_cast<std::size_t>(std::count(s, s + n, '\n'));
    return n;
  }
  int_type overflow(int_type c) override {
    if (c == '\n') ++lines;
    return traits_type::not_eof(c);
  }
};

// The command as a user runs it in the world's folder.
double timeCheck(const std::string &stem, std::size_t *lines = nullptr, int *status = nullptr, CheckRun *run = nullptr) {
  LineCounter counter;
  std::ostream out(&counter);
  auto t0 = std::chrono::steady_clock::now();
  int s = checkCommand(normaliseArgument("/check " + stem), out, -1, run);
  double ms = millisSince(t0);
  if (lines) *lines = counter.lines;
  if (status) *status = s;
  return ms;
}

double timeReadAndDecode(const std::string &file) {
  auto t0 = std::chrono::steady_clock::now();
  Bytes bytes = readWhole(file);
  std::string error = decodeWorldBytes(bytes, file);
  double ms = millisSince(t0);
  if (!error.empty()) throw std::runtime_error(file + ": " + error);
  return ms;
}

constexpr double Goal = 2;

// The goal is judged on a world checked on one thread, as a world of the
// shared ones' size is; a world large enough for threads is timed beside
// it, its figure depending on the processors free.
void bench(const std::string &label, const fs::path &world, int runs, Verdicts &verdicts) {
  fs::current_path(world.parent_path());
  const std::string file = world.filename().string();
  const std::string stem = world.stem().string();
  std::size_t lines = 0;
  int status = 0;
  CheckRun run;
  timeCheck(stem, &lines, &status, &run);  // what it finds
  // Both warmed up for a fifth of a second first: a check of a small world
  // takes a millisecond, and the first of a run would time the processor's
  // climb to its speed as much as the check.
  for (double spent = 0; spent < 200;) spent += timeCheck(stem) + timeReadAndDecode(file);
  std::vector<double> check, baseline;
  // Interleaved so that a slow spell of the machine hits both alike.
  for (int i = 0; i < runs; ++i) {
    check.push_back(timeCheck(stem));
    baseline.push_back(timeReadAndDecode(file));
  }
  fs::current_path(startDir);
  double c = median(check), b = median(baseline);
  const std::string verdict = run.threads == 1 ? verdicts.judge(c / b, GoalKind::AtMost, Goal)
                                               : "not judged: goal <= " + goalText(Goal) + " on one thread";
  std::printf("check %s: /check %.2f ms, read and decode baseline %.2f ms, ratio %.2f (%s)"
              "  [%ju bytes, %zu lines out, status %d, %d %s of %u processors, median of %d]\n",
              label.c_str(), c, b, c / b, verdict.c_str(), static_cast<std::uintmax_t>(fs::file_size(world)), lines, status,
              run.threads, run.threads == 1 ? "thread" : "threads", std::thread::hardware_concurrency(), runs);
  std::fflush(stdout);
}

// A world the baseline can decode: every board record whole.
bool readable(const fs::path &world) { return decodeWorldBytes(readWhole(world), world.filename().string()).empty(); }
}  // namespace

// Arguments: the number of runs (21 unless given) and optionally one world
// file to time instead of the largest shared world and the generated one.
int main(int argc, char **argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  return guarded([&] {
    Verdicts verdicts;
    if (argc > 2) {
      fs::path world = fs::absolute(argv[2]);
      bench(world.filename().string(), world, runs, verdicts);
      verdicts.summary();
      return 0;
    }
    fs::path largest;
    for (const auto &w : bigworld::worldsBySize(TOLVEK_WORLDS_DIR))
      if (readable(w)) {
        largest = w;
        break;
      } else {
        std::printf("(%s does not read)\n", w.filename().c_str());
      }
    if (largest.empty()) {
      std::printf("no world under %s reads\n", TOLVEK_WORLDS_DIR);
      return 1;
    }
    bench(largest.filename().string(), largest, runs, verdicts);

    InputDir input;
    fs::path big = input.path / "BIGWORLD.ZZT";
    writeWhole(big, bigworld::makeWorld());
    bench("BIGWORLD.ZZT (generated)", big, runs, verdicts);
    verdicts.summary();
    return 0;
  });
}
