// Benchmark of the idle editor: the CPU time the real program uses in its
// command loop on a terminal (a private tmux server), measured over
// periods of ten seconds.  The editor is ended as a user ends it (Ctrl-Q)
// and its folder removed only once it is gone.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "benchutil.h"

namespace fs = std::filesystem;
using namespace benchutil;

namespace {

constexpr double GoalPercent = 1.0;
constexpr int PeriodSeconds = 10;

std::string run(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string shellQuoted(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// utime + stime of a process in clock ticks, or -1 once it is gone.
long cpuTicks(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return -1;
  // Fields after the command name, which is in parentheses and may hold blanks.
  auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  long utime = 0;
  for (int i = 3; fields >> f; ++i) {
    if (i == 14) utime = std::atol(f.c_str());
    if (i == 15) return utime + std::atol(f.c_str());
  }
  return -1;
}

// The editor in a tmux server of this run's own, whose socket is in the
// run's folder; on every way out it is ended with Ctrl-Q (or, failing
// that, SIGTERM to its own pid) and the server with it, before the folder
// it ran in is removed.
struct Editor {
  std::string tmux, server;
  long pid = 0;
  Editor(const fs::path &dir, const std::string &world) {
    server = (runFolder / "tmux").string();
    tmux = "tmux -S " + shellQuoted(server) + " -f /dev/null";
    watchTmuxServer(server);
    const std::string command = "exec " + shellQuoted(TOLVEK_BINARY) + " " + world;
    run(tmux + " new-session -d -x 80 -y 25 -c " + shellQuoted(dir.string()) + " " + shellQuoted(command));
    pid = std::atol(run(tmux + " display-message -p '#{pane_pid}' 2>/dev/null").c_str());
    if (pid > 0) watchProcess(pid);
  }
  ~Editor() {
    if (pid > 0) {
      run(tmux + " send-keys C-q 2>/dev/null");
      for (int i = 0; i < 100 && cpuTicks(pid) >= 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (cpuTicks(pid) >= 0) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        for (int i = 0; i < 100 && cpuTicks(pid) >= 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (cpuTicks(pid) < 0) processEnded(pid);
    }
    run(tmux + " kill-server 2>/dev/null");
    tmuxServerEnded(server);
  }
  std::string screen() { return run(tmux + " capture-pane -p 2>/dev/null"); }
};

}  // namespace

// Arguments: the number of ten-second periods (3 unless given).
int main(int argc, char **argv) {
  const int periods = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  return guarded([&] {
    const fs::path dir = newFolder("idle");
    const Bytes town = readWhole(fs::path(TOLVEK_WORLDS_DIR) / "original" / "TOWN.ZZT");
    if (town.empty()) throw std::runtime_error("cannot read TOWN.ZZT under " TOLVEK_WORLDS_DIR);
    writeWhole(dir / "TOWN.ZZT", town);
    Editor editor(dir, "TOWN");
    if (editor.pid <= 0) throw std::runtime_error("the editor did not start in tmux");

    // In the command loop once the status panel shows the world's name and
    // the screen has stopped changing.
    std::string last;
    bool ready = false;
    for (int i = 0, stable = 0; i < 200 && !ready; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (cpuTicks(editor.pid) < 0) break;
      std::string pane = editor.screen();
      stable = pane == last ? stable + 1 : 0;
      last = pane;
      ready = pane.find("TOWN.ZZT") != std::string::npos && stable >= 5;
    }
    if (!ready) throw std::runtime_error("the editor did not reach its command loop; screen:\n" + last);

    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::vector<double> percents;
    for (int p = 0; p < periods; ++p) {
      const long before = cpuTicks(editor.pid);
      const auto t0 = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(PeriodSeconds));
      const long after = cpuTicks(editor.pid);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (before < 0 || after < 0) throw std::runtime_error("the editor ended during the measurement");
      percents.push_back(100.0 * double(after - before) / ticksPerSecond / seconds);
    }
    Verdicts verdicts;
    const double percent = median(percents);
    std::printf("idle TOWN.ZZT: %.2f %% of one core (%s)  [median of %d periods of %d s]\n", percent,
                verdicts.judge(percent, GoalKind::Under, GoalPercent, " %").c_str(), periods, PeriodSeconds);
    verdicts.summary();
    return 0;
  });
}
