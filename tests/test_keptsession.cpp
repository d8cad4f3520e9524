// What a new start does with the session TOLVEK.DIR holds: it asks nothing
// when the session has no change its world file lacks, and otherwise shows
// one screen that names the session and waits for R (resume), N (start
// anew), Q or Esc (quit with nothing changed), or a hang-up or a signal,
// which change nothing either.
#include <string.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "board/history.h"
#include "support.h"
#include "support/child.h"

namespace fs = std::filesystem;

namespace {

Bytes threeBoardWorld() { return worldFile({playerBoard("Zero"), playerBoard("One"), playerBoard("Two")}); }

class KeptSessionTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    writeBytes("W.ZZT", threeBoardWorld());
  }
  void TearDown() override {
    keyboardRead = nullptr;
    setHistoryEnabled(false);
    resetHistory();
    TempDirTest::TearDown();
  }
  // A new process of the editor, started with the argument, the keys it
  // is to be given typed first.
  void start(const std::string &argument, const std::string &keysFirst = "") {
    setHistoryEnabled(false);
    resetHistory();
    resetEditor();
    keyboardRead = flushSession;
    keys(keysFirst);
    startUp(normaliseArgument(argument));
    setHistoryEnabled(true);
  }
  // A session of W.ZZT left after the keys: killed, or ended with Ctrl-Q.
  void leaveSession(const std::string &script, bool quit) {
    fs::remove_all("TOLVEK.DIR");
    writeBytes("W.ZZT", threeBoardWorld());
    start("w");
    runKeys(script);
    if (quit) {
      EXPECT_EQ(exitOf([this] { runKeys("<c-q>"); }).status, 0);
    }
  }
  static bool asked() { return screenHas("holds a session with changes its world file does not have."); }
  static std::int32_t sessionIdOnDisk() { return getI32(readBytes("TOLVEK.DIR/SESSION.ID").data()); }
};

struct LeftBehind {
  const char *what;
  std::string keys;
  bool quit;
  std::optional<std::string> boardsChanged;  // what the question shows; none: no question
  bool information = false;                  // "World information changed" shown
};

}  // namespace

TEST_F(KeptSessionTest, ItAsksExactlyWhenTheSessionHasChangesItsWorldFileLacks) {
  const LeftBehind cases[] = {
      {"cursor, clip and a switch only", "5l3jy<c-v>", true, {}},
      {"a wall, then undone", "4l<a-s>U", true, {}},
      {"a wall, saved with Ctrl-S", "4l<a-s><c-s>", true, {}},
      {"a wall, and Ctrl-Q", "4l<a-s>", true, "1 of 3 (0)"},
      {"a wall, and killed: only the history has it", "4l<a-s>", false, "1 of 3 (0)"},
      {"walls on two boards, killed", "4l<a-s>]<a-s>", false, "2 of 3 (0, 1)"},
      {"a board added", "ANEW<enter>", true, "1 of 4 (3)"},
      {"a board renamed", "<c-b>aNEW<enter><esc>", false, "1 of 3 (0)"},
      {"the world information only", "<c-w>1<esc>", false, "0 of 3", true},
  };
  for (const LeftBehind &c : cases) {
    SCOPED_TRACE(c.what);
    leaveSession(c.keys, c.quit);
    const auto files = filesUnder(".");
    ProgramExit e{-2, "(waits)"};
    // With no key to answer, a question waits until the script runs out.
    const bool waited = untilKeysEnd([&] { e = exitOf([this] { start("w"); }); });
    if (!c.boardsChanged) {
      EXPECT_FALSE(waited);
      EXPECT_EQ(e, (ProgramExit{-1, ""})) << "a new session starts at once";
      EXPECT_FALSE(asked()) << screenDump();
      continue;
    }
    EXPECT_TRUE(waited);
    EXPECT_TRUE(asked()) << screenDump();
    EXPECT_TRUE(screenHas("Boards changed  " + *c.boardsChanged)) << screenDump();
    EXPECT_EQ(screenHas("World information changed"), c.information) << screenDump();
    EXPECT_EQ(filesUnder("."), files) << "asking wrote something";
  }
}

TEST_F(KeptSessionTest, EachAnswer) {
  struct Answer {
    const char *keys;
    std::function<void(const ProgramExit &)> check;
  };
  const ProgramExit kept{0, "Session kept in TOLVEK.DIR; tolvek /r resumes it."};
  std::map<std::string, Bytes> files;
  std::int32_t id = 0;
  auto resumed = [&](const ProgramExit &e) {
    EXPECT_EQ(e, (ProgramExit{-1, ""}));
    EXPECT_EQ(board.kindAt(5, 1), 21) << "the session's wall";
    EXPECT_EQ(sessionIdOnDisk(), id) << "resumed, not started anew";
    EXPECT_EQ(undoableSteps(0), 1);
  };
  auto startedAnew = [&](const ProgramExit &e) {
    EXPECT_EQ(e, (ProgramExit{-1, ""}));
    EXPECT_EQ(board.kindAt(5, 1), 0);
    EXPECT_EQ(sessionIdOnDisk(), id + 1);
    EXPECT_EQ(undoableSteps(0), 0);
  };
  auto quit = [&](const ProgramExit &e) {
    EXPECT_EQ(e, kept);
    EXPECT_EQ(filesUnder("."), files) << "quitting changed something";
  };
  const Answer answers[] = {
      {"r", resumed}, {"R", resumed}, {"n", startedAnew}, {"N", startedAnew},
      {"q", quit},    {"Q", quit},    {"<esc>", quit},    {"x<space><enter>5q", quit},
  };
  for (const Answer &a : answers) {
    SCOPED_TRACE(a.keys);
    leaveSession("4l<a-s>", false);
    files = filesUnder(".");
    id = sessionIdOnDisk();
    const ProgramExit e = exitOf([&] { start("w", a.keys); });
    EXPECT_TRUE(memoryConsole().keys.empty()) << "keys left over";
    a.check(e);
  }
}

TEST_F(KeptSessionTest, TheScreenNamesTheSessionAndTheNewWorld) {
  // A session of another world, whose file is gone since.
  writeBytes("V.ZZT", threeBoardWorld());
  fs::remove_all("TOLVEK.DIR");
  start("v");
  runKeys("4l<a-s>");
  fs::remove("V.ZZT");
  EXPECT_TRUE(untilKeysEnd([this] { start("w"); }));
  for (const char *line : {"TOLVEK.DIR holds a session with changes its world file does not have.",
                           "World           V.ZZT", "Boards changed  3 of 3 (0, 1, 2)",
                           "(the world file: it cannot be read)", "Last changed    ",
                           "A new session of W.ZZT would drop it.", "R   Resume it (as tolvek /r)",
                           "N   Start a new session of W.ZZT and drop it", "Q   Quit with nothing changed (also Esc)"})
    EXPECT_TRUE(screenHas(line)) << line << "\n" << screenDump();
  // A world to create asks before it is created: quitting leaves none.
  EXPECT_EQ(exitOf([this] { start("+fresh", "q"); }).status, 0);
  EXPECT_FALSE(fs::exists("FRESH.ZZT"));
  // A start that fails on its own asks nothing.
  EXPECT_EQ(exitOf([this] { start("missing"); }), (ProgramExit{1, "File not found: MISSING.ZZT"}));
}

TEST_F(KeptSessionTest, AHangUpOrASignalWhileItAsksChangesNothing) {
  for (int signal : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    leaveSession("4l<a-s>", false);
    releaseSessionDirectory();
    const auto files = filesUnder(".");
    PtyChild child;
    ASSERT_TRUE(child.start({TOLVEK_BINARY, "w"}));
    ASSERT_TRUE(child.waitFor("holds a session")) << child.out;
    const int status = child.endWith(signal);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(filesUnder("."), files);
  }
}
