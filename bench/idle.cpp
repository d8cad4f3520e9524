// Benchmark of the idle editor: the CPU time the real program uses over
// ten seconds in its command loop on a terminal (a private tmux server).
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr double GoalPercent = 2.0;
constexpr int MeasureSeconds = 10;
const std::string Tmux = "tmux -L benchidle -f /dev/null";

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

std::string quoted(const std::string &s) {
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
  long utime = 0, stime = 0;
  for (int i = 3; fields >> f; ++i) {
    if (i == 14) utime = std::atol(f.c_str());
    if (i == 15) {
      stime = std::atol(f.c_str());
      return utime + stime;
    }
  }
  return -1;
}

void copyFile(const std::string &from, const std::string &to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

void removeTree(const std::string &dir) { run("rm -rf " + quoted(dir)); }

}  // namespace

int main() {
  char templ[] = "/tmp/tolvek-idle-XXXXXX";
  if (!mkdtemp(templ)) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string dir = templ;
  copyFile(std::string(TOLVEK_WORLDS_DIR) + "/original/TOWN.ZZT", dir + "/TOWN.ZZT");

  run(Tmux + " kill-server 2>/dev/null");
  std::string command = "exec " + quoted(TOLVEK_BINARY) + " TOWN";
  run(Tmux + " new-session -d -x 80 -y 25 -c " + quoted(dir) + " " + quoted(command));
  long pid = std::atol(run(Tmux + " display-message -p '#{pane_pid}'").c_str());
  if (pid <= 0) {
    std::printf("idle: the editor did not start in tmux\n");
    removeTree(dir);
    return 1;
  }

  // In the command loop once the status panel shows the world's name and
  // the screen has stopped changing.
  std::string last;
  int stable = 0;
  bool ready = false;
  for (int i = 0; i < 200 && !ready; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (cpuTicks(pid) < 0) break;
    std::string pane = run(Tmux + " capture-pane -p");
    stable = pane == last ? stable + 1 : 0;
    last = pane;
    ready = pane.find("TOWN.ZZT") != std::string::npos && stable >= 5;
  }
  if (!ready) {
    std::printf("idle: the editor did not reach its command loop; screen:\n%s\n", last.c_str());
    run(Tmux + " kill-server 2>/dev/null");
    removeTree(dir);
    return 1;
  }

  long ticksPerSecond = sysconf(_SC_CLK_TCK);
  long before = cpuTicks(pid);
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(MeasureSeconds));
  long after = cpuTicks(pid);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  run(Tmux + " kill-server 2>/dev/null");
  removeTree(dir);
  if (before < 0 || after < 0) {
    std::printf("idle: the editor ended during the measurement\n");
    return 1;
  }
  double percent = 100.0 * double(after - before) / double(ticksPerSecond) / seconds;
  std::printf("idle CPU: %.2f %% of one core over %.0f s (%.2f of goal %.0f %%)\n", percent, seconds,
              percent / GoalPercent, GoalPercent);
  return 0;
}
