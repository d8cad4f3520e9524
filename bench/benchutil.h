// Helpers the benchmarks share: a folder for the run that nothing outlives,
// scratch directories in it, whole-file reading and writing, timing, and
// the goal printed with each figure.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/files.h"

namespace benchutil {

using Bytes = std::vector<std::uint8_t>;

// The directory the benchmark started in, where it returns after a run.
inline std::string startDir;

// ---- The run's folder ---------------------------------------------------------
//
// Everything a benchmark writes goes under one folder of the temporary
// directory (TMPDIR, else /tmp), made as it starts.  A watcher process,
// in a session of its own so that Ctrl-C does not reach it, waits for the
// benchmark to be gone, however it ends (its own error, a signal, a
// crash): it then ends the processes it was told of that have not ended,
// and their tmux servers, and removes the folder.
inline std::filesystem::path runFolder;
inline int watcherSocket = -1;

namespace detail {
inline void tell(const std::string &line) {
  if (watcherSocket < 0) return;
  const std::string s = line + "\n";
  // Not a pipe: a watcher gone early must not end the benchmark by SIGPIPE.
  if (::send(watcherSocket, s.data(), s.size(), MSG_NOSIGNAL) < 0) {
  }
}

[[noreturn]] inline void watch(int from, const std::filesystem::path &folder) {
  ::setsid();
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
  }
  std::string said;
  char buf[512];
  for (ssize_t n; (n = ::read(from, buf, sizeof buf)) != 0;)
    if (n > 0) said.append(buf, static_cast<std::size_t>(n));
    else if (errno != EINTR) break;
  std::vector<long> pids;
  std::vector<std::string> servers;
  for (std::size_t at = 0; at < said.size();) {
    std::size_t end = said.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = said.substr(at, end - at);
    at = end + 1;
    if (line.rfind("pid ", 0) == 0) pids.push_back(std::atol(line.c_str() + 4));
    if (line.rfind("ended ", 0) == 0) std::erase(pids, std::atol(line.c_str() + 6));
    if (line.rfind("tmux ", 0) == 0) servers.push_back(line.substr(5));
    if (line.rfind("tmux-gone ", 0) == 0) std::erase(servers, line.substr(10));
  }
  // A process still running is asked to end and given a few seconds, so
  // that what it writes on the way out lands before the folder goes.
  for (long pid : pids)
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0)
      for (int i = 0; i < 100 && ::kill(static_cast<pid_t>(pid), 0) == 0; ++i) ::usleep(50000);
  for (const std::string &server : servers) {
    const pid_t p = ::fork();
    if (p == 0) {
      ::execlp("tmux", "tmux", "-S", server.c_str(), "kill-server", static_cast<char *>(nullptr));
      ::_exit(127);
    }
    if (p > 0) ::waitpid(p, nullptr, 0);
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  ::_exit(0);
}
}  // namespace detail

// Makes the run's folder and starts its watcher; guarded does it.
inline void startRun() {
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  std::string name = (tmp / "tolvek-bench-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a folder under " + tmp.string());
  runFolder = name;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("cannot make a socket pair");
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[1]);
    detail::watch(fds[0], runFolder);
  }
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    throw std::runtime_error("cannot start the watcher of " + runFolder.string());
  }
  watcherSocket = fds[1];
}

// A process the benchmark started, which the watcher ends if the benchmark
// is gone first; and that it has ended, so that its number is left alone.
inline void watchProcess(long pid) { detail::tell("pid " + std::to_string(pid)); }
inline void processEnded(long pid) { detail::tell("ended " + std::to_string(pid)); }
// A tmux server (the path of its socket, which should be in the run's
// folder: tmux leaves it behind) the watcher ends likewise.
inline void watchTmuxServer(const std::string &name) { detail::tell("tmux " + name); }
inline void tmuxServerEnded(const std::string &name) { detail::tell("tmux-gone " + name); }

// A new folder in the run's folder.
inline std::filesystem::path newFolder(const std::string &prefix) {
  std::string name = ((runFolder.empty() ? std::filesystem::temp_directory_path() : runFolder) / (prefix + "-XXXXXX")).string();
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a folder " + name);
  return name;
}

// Runs a benchmark's main body in a run folder of its own; what it throws
// ends it with one line and status 1, back in the directory it started in
// and with nothing left behind.
template <class Body>
int guarded(Body body) {
  int status = 1;
  try {
    startDir = std::filesystem::current_path().string();
    startRun();
    status = body();
  } catch (const std::exception &e) {
    std::printf("benchmark failed: %s\n", e.what());
  } catch (const ProgramExit &e) {
    std::printf("benchmark failed: %s\n", e.message.c_str());
  }
  std::fflush(stdout);
  std::error_code ec;
  std::filesystem::current_path(startDir, ec);
  if (!runFolder.empty()) std::filesystem::remove_all(runFolder, ec);
  return status;
}

// A fresh folder that is the current directory while the object lives,
// removed with everything in it afterwards.
struct ScratchDir {
  std::filesystem::path path;
  bool syncOnExit;
  explicit ScratchDir(bool syncAfter = false) : path(newFolder("scratch")), syncOnExit(syncAfter) {
    std::filesystem::current_path(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(startDir, ec);
    std::filesystem::remove_all(path, ec);
    if (syncOnExit) ::sync();  // the next run starts without this one's writeback pending
  }
};

// A folder for input files, removed at the end.
struct InputDir {
  std::filesystem::path path;
  InputDir() : path(newFolder("input")) {}
  ~InputDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline Bytes readWhole(const std::filesystem::path &path) {
  Bytes b;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  std::fseek(f, 0, SEEK_END);
  long n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  b.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  if (!b.empty() && std::fread(b.data(), 1, b.size(), f) != b.size()) b.clear();
  std::fclose(f);
  return b;
}

// A whole file with fopen, fwrite and fclose: plain stdio, as the
// baselines write.
inline void writeWhole(const std::filesystem::path &path, const Bytes &bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  bool ok = f && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

inline double millisSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A figure's goal and whether it is met, as every benchmark prints it:
// "goal <= 1.1: met", or "goal <= 1.1: not met, 12 % over" (or "3.4 times
// the goal") with how far the figure is from the goal.  A goal not met on
// this machine is said, not a failure: the benchmark still ends with
// status 0.
enum class GoalKind { AtMost, AtLeast, Under };
inline std::string goalText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
struct Verdicts {
  int goals = 0, missed = 0;
  std::string judge(double value, GoalKind kind, double goal, const std::string &unit = "") {
    ++goals;
    const bool ceiling = kind != GoalKind::AtLeast;
    const bool met = kind == GoalKind::AtMost ? value <= goal : kind == GoalKind::Under ? value < goal : value >= goal;
    std::string s = std::string("goal ") + (kind == GoalKind::AtMost ? "<= " : kind == GoalKind::Under ? "< " : ">= ") +
                    goalText(goal) + unit + ": ";
    if (met) return s + "met";
    ++missed;
    const double off = ceiling ? value / goal - 1 : 1 - value / goal;
    char buf[48];
    if (ceiling && off >= 1) std::snprintf(buf, sizeof buf, "not met, %.1f times the goal", value / goal);
    else std::snprintf(buf, sizeof buf, "not met, %.0f %% %s", std::max(1.0, std::ceil(off * 100)),
                    ceiling ? "over" : "under");
    return s + buf;
  }
  // The closing line.
  void summary() const {
    if (missed == 0) std::printf("all %d goals met\n", goals);
    else std::printf("%d of %d goals not met on this machine\n", missed, goals);
  }
};

inline std::string upper(std::string s) {
  for (auto &c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

}  // namespace benchutil
