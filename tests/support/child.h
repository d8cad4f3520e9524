// The real binary as a child process on a pseudo terminal of 80 x 25: what
// it writes is collected, keys are sent as the terminal sends them, and
// the test ends it only by the pid it started.
#pragma once

#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

// A child process on a pseudo terminal of 80 x 25, with everything it
// writes collected.
struct PtyChild {
  pid_t pid = -1;
  int fd = -1;
  std::string out;

  // fileSizeLimit: RLIMIT_FSIZE in bytes for the child, or -1 for none;
  // user: the user (and group) the child runs as, or -1 for this one's.
  bool start(const std::vector<std::string> &args, long fileSizeLimit = -1, long user = -1) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid = forkpty(&fd, nullptr, nullptr, &ws);
    if (pid == 0) {
      if (fileSizeLimit >= 0) {
        rlimit r{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &r);
      }
      if (user >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(user)) != 0 ||
                        setuid(static_cast<uid_t>(user)) != 0))
        _exit(126);
      std::vector<char *> argv;
      for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid > 0;
  }
  // Reads what arrives within ms; false once the child closed its side.
  bool pump(int ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    out.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  // Waits until the text arrives at or after offset `from` of the output.
  bool waitFor(const std::string &text, int ms = 10000, std::size_t from = 0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !pump(50)) return out.find(text, from) != std::string::npos;
    }
    return true;
  }
  void send(const std::string &bytes) {
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ADD_FAILURE() << "send";
  }
  // Collects the rest of the output and the exit status (-1 if it did not
  // end within ms).
  int finish(int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = -1;
    for (;;) {
      bool open = pump(50);
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        status = -1;
        break;
      }
      // The terminal closed: the child is on its way out.
      if (!open && waitpid(pid, &status, 0) == pid) break;
    }
    while (pump(20)) {
    }
    close(fd);
    pid = -1;
    return status;
  }
  // The bytes sent that the child has not read yet (0 when that cannot be
  // told).  The terminal's side is opened only for the question: held
  // open, it would keep the child's end of the terminal from being seen.
  int unread() const {
    const char *name = ptsname(fd);
    if (!name) return 0;
    const int side = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (side < 0) return 0;
    int n = 0;
    if (ioctl(side, FIONREAD, &n) != 0) n = 0;
    ::close(side);
    return n;
  }
  // Waits until the child has read what it was sent and then written
  // nothing for quietMs: it has caught up and waits for a key, however
  // long a loaded machine kept it from reading.
  void settle(int quietMs = 300, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::size_t seen = out.size();
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      if (!pump(20)) return;
      if (out.size() != seen || unread() > 0) {
        seen = out.size();
        quietSince = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(quietMs)) {
        return;
      }
    }
  }
  // Sends the signal to the child (by the pid it was started with) and
  // collects its end.
  int endWith(int signal, int ms = 10000) {
    if (pid > 0) kill(pid, signal);
    return finish(ms);
  }
  ~PtyChild() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

