// The real binary as a child on a pseudo terminal: a second editor in a
// folder whose session is locked, and a save under a file size limit.
#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <map>

namespace fs = std::filesystem;

namespace {
// A child process on a pseudo terminal of 80 x 25, with everything it
// writes collected.
struct PtyChild {
  pid_t pid = -1;
  int fd = -1;
  std::string out;

  // fileSizeLimit: RLIMIT_FSIZE in bytes for the child, or -1 for none.
  bool start(const std::vector<std::string> &args, long fileSizeLimit = -1) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid = forkpty(&fd, nullptr, nullptr, &ws);
    if (pid == 0) {
      if (fileSizeLimit >= 0) {
        rlimit r{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &r);
      }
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
  ~PtyChild() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// A board with an object whose program has n bytes.
BoardSpec boardWithProgram(const std::string &name, int n) {
  BoardSpec b = playerBoard(name, 1, 1);
  b.statCount = 1;
  b.stats.push_back(statAt(2, 1, n));
  b.programs = {"", std::string(static_cast<std::size_t>(n), 'x')};
  return b;
}
}  // namespace

using ChildTest = TempDirTest;

TEST_F(ChildTest, ASecondEditorEndsBeforeWritingAnything) {
  writeBytes("KEEP.ZZT", worldFile({playerBoard("Zero")}));
  fs::create_directory("TOLVEK.DIR");
  writeBytes("TOLVEK.DIR/SESSION.ID", Bytes(24, 5));
  writeBytes("TOLVEK.DIR/0.800", Bytes(664, 6));
  // The running editor, as far as the lock goes, is this test.
  int lock = open("TOLVEK.DIR/TOLVEK.LCK", O_RDWR | O_CREAT, 0666);
  ASSERT_GE(lock, 0);
  struct flock lk{};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(lock, F_SETLK, &lk), 0);
  const auto before = folderContents("TOLVEK.DIR");
  const std::string message = "TOLVEK.DIR is in use by another TOLVEK (process " + std::to_string(getpid()) + ").";
  for (const char *argument : {"keep", "+fresh", "/r"}) {
    SCOPED_TRACE(argument);
    PtyChild child;
    ASSERT_TRUE(child.start({TOLVEK_BINARY, argument}));
    int status = child.finish();
    ASSERT_TRUE(WIFEXITED(status)) << child.out;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(child.out.find(message), std::string::npos) << child.out;
    EXPECT_EQ(folderContents("TOLVEK.DIR"), before);
    EXPECT_FALSE(fs::exists("FRESH.ZZT"));
  }
  close(lock);
  // An editor that was killed leaves no lock behind.
  PtyChild first;
  ASSERT_TRUE(first.start({TOLVEK_BINARY, "keep"}));
  ASSERT_TRUE(first.waitFor("KEEP.ZZT")) << first.out;
  kill(first.pid, SIGKILL);
  first.finish();
  PtyChild second;
  ASSERT_TRUE(second.start({TOLVEK_BINARY, "keep"}));
  ASSERT_TRUE(second.waitFor("KEEP.ZZT")) << second.out;
  second.send("\x11");  // Ctrl-Q
  int status = second.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(second.out.find("in use"), std::string::npos);
}

TEST_F(ChildTest, ASaveOverTheFileSizeLimitIsAWriteError) {
  // Every session file fits under the limit; the world does not.
  const long limit = 10000;
  const Bytes world = worldFile({boardWithProgram("Zero", 5000), boardWithProgram("One", 5000)});
  ASSERT_GT(static_cast<long>(world.size()), limit);
  writeBytes("KEEP.ZZT", world);
  PtyChild child;
  ASSERT_TRUE(child.start({TOLVEK_BINARY, "keep"}, limit));
  ASSERT_TRUE(child.waitFor("KEEP.ZZT")) << child.out;
  child.send("\x13");  // Ctrl-S
  EXPECT_TRUE(child.waitFor("Cannot write KEEP.ZZT: File too large")) << child.out;
  EXPECT_TRUE(child.waitFor("World not saved; the old file is kept."));
  EXPECT_EQ(readBytes("KEEP.ZZT"), world);
  EXPECT_FALSE(fs::exists("KEEP.ZZT.tmp-tolvek"));
  // The editor goes on: a key back to the board (drawn anew), a step, and
  // Ctrl-Q, which stores the step.
  const std::size_t shown = child.out.size();
  child.send(" ");
  EXPECT_TRUE(child.waitFor("KEEP.ZZT", 10000, shown));
  child.send("l");
  child.send("\x11");
  int status = child.finish();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The terminal was given back: normal screen last.
  EXPECT_NE(child.out.rfind("\x1b[?1049l"), std::string::npos);
  Bytes state = readBytes("TOLVEK.DIR/0.800");
  ASSERT_EQ(state.size(), 664u);
  EXPECT_EQ(getI16(state.data() + 539), 2);
  EXPECT_EQ(readBytes("KEEP.ZZT"), world);
}
