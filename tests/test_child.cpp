// The real binary as a child on a pseudo terminal: a second editor in a
// folder whose session is locked, and a save under a file size limit.
#include "support.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <map>

#include "support/child.h"

namespace fs = std::filesystem;

namespace {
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
  // The running editor, as far as the lock goes, is this test: one of
  // this build (on the folder itself) or of an earlier one (on TOLVEK.LCK).
  struct Holder {
    const char *what;
    std::function<int()> take;  // the descriptor holding the lock
  };
  const Holder holders[] = {
      {"this build", [] {
         int fd = open("TOLVEK.DIR", O_RDONLY | O_DIRECTORY);
         EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
         return fd;
       }},
      {"an earlier build", [] {
         int fd = open("TOLVEK.DIR/TOLVEK.LCK", O_RDWR | O_CREAT, 0666);
         struct flock lk{};
         lk.l_type = F_WRLCK;
         lk.l_whence = SEEK_SET;
         EXPECT_EQ(fcntl(fd, F_SETLK, &lk), 0);
         return fd;
       }},
  };
  const std::string message = "TOLVEK.DIR is in use by another TOLVEK (process " + std::to_string(getpid()) + ").";
  for (const Holder &h : holders) {
    SCOPED_TRACE(h.what);
    const int lock = h.take();
    ASSERT_GE(lock, 0);
    const auto before = folderContents("TOLVEK.DIR");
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
  }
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

// The lock goes with the folder, not with a file in it: a lock file left
// by one user that a second user may not open for writing, in a folder
// both may write, neither lets the second editor in beside the first nor
// keeps it out once the first has ended.
TEST_F(ChildTest, TheLockHoldsForAUserWhoCannotWriteTheLockFile) {
  if (geteuid() != 0) GTEST_SKIP() << "runs a second editor as another user, which only root can do";
  const passwd *nobody = getpwnam("nobody");
  const long other = nobody ? static_cast<long>(nobody->pw_uid) : 65534;
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  writeBytes("KEEP.ZZT", worldFile({playerBoard("Zero")}));
  ASSERT_EQ(chmod("KEEP.ZZT", 0666), 0);

  PtyChild first;
  ASSERT_TRUE(first.start({TOLVEK_BINARY, "keep"}));
  ASSERT_TRUE(first.waitFor("KEEP.ZZT")) << first.out;
  ASSERT_EQ(chmod("TOLVEK.DIR", 0777), 0);
  writeBytes("TOLVEK.DIR/TOLVEK.LCK", {});
  ASSERT_EQ(chmod("TOLVEK.DIR/TOLVEK.LCK", 0644), 0);
  const auto before = folderContents("TOLVEK.DIR");
  // The build tree may lie in a folder the other user cannot enter (a
  // checkout under /root): that user runs a copy of the program from here,
  // with the data files beside the world, where the program looks first.
  fs::create_directory("bin");
  fs::copy_file(TOLVEK_BINARY, "bin/tolvek");
  ASSERT_EQ(chmod("bin", 0755), 0);
  ASSERT_EQ(chmod("bin/tolvek", 0755), 0);
  for (const char *name : {"TOLVEK.DAT", "TOLVEK.HLP", "TOLVEK.MAC"}) {
    fs::copy_file(fs::path(TOLVEK_DATA_DIR) / name, name);
    ASSERT_EQ(chmod(name, 0644), 0);
  }
  const std::string binary = dir + "/bin/tolvek";

  PtyChild second;
  ASSERT_TRUE(second.start({binary, "/r"}, -1, other));
  int status = second.finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << second.out;
  EXPECT_NE(second.out.find("TOLVEK.DIR is in use by another TOLVEK (process " + std::to_string(first.pid) + ")."),
            std::string::npos)
      << second.out;
  EXPECT_EQ(folderContents("TOLVEK.DIR"), before);

  first.send("\x11");  // Ctrl-Q
  status = first.finish();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  PtyChild third;
  ASSERT_TRUE(third.start({binary, "/r"}, -1, other));
  ASSERT_TRUE(third.waitFor("KEEP.ZZT")) << third.out;
  third.send("\x11");
  status = third.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << third.out;
  EXPECT_NE(third.out.find("Session kept in TOLVEK.DIR; tolvek /r resumes it."), std::string::npos) << third.out;
}

// Ctrl-Q, and a signal that stores the session, say where the work is
// once the terminal is given back.
TEST_F(ChildTest, QuittingSaysWhereTheSessionIsKept) {
  writeBytes("KEEP.ZZT", worldFile({playerBoard("Zero")}));
  struct Ending {
    const char *what;
    std::function<int(PtyChild &)> end;
  };
  const Ending endings[] = {
      {"Ctrl-Q", [](PtyChild &c) {
         c.send("\x11");
         return c.finish();
       }},
      {"SIGTERM", [](PtyChild &c) { return c.endWith(SIGTERM); }},
  };
  for (const Ending &e : endings) {
    SCOPED_TRACE(e.what);
    PtyChild child;
    ASSERT_TRUE(child.start({TOLVEK_BINARY, "keep"}));
    ASSERT_TRUE(child.waitFor("KEEP.ZZT")) << child.out;
    const int status = e.end(child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::size_t givenBack = child.out.rfind("\x1b[?1049l");
    ASSERT_NE(givenBack, std::string::npos);
    EXPECT_NE(child.out.find("Session kept in TOLVEK.DIR; tolvek /r resumes it.", givenBack), std::string::npos)
        << child.out.substr(givenBack);
  }
}
