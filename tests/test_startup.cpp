// Start-up: the argument, new sessions split from a world, restoring, and
// every fatal condition with what it leaves behind.
#include "support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "app/app.h"
#include "data/elements.h"
#include "macro/macro.h"
#include "view/view.h"
#include "ui/ui.h"
#include "world/world.h"

namespace {
class StartupTest : public TempDirTest {
 protected:
  // Runs start-up; returns the ProgramExit it ended with, or status -1.
  static ProgramExit start(const std::string &argument) {
    return exitOf([&] { startUp(normaliseArgument(argument)); });
  }
};
}  // namespace

TEST(Argument, UpperCasedAfterLeadingBlanks) {
  EXPECT_EQ(normaliseArgument("  town"), "TOWN");
  EXPECT_EQ(normaliseArgument("/keycodes"), "/KEYCODES");
  // Inner blanks are part of the name; a trailing one, as a leading one,
  // is not.
  EXPECT_EQ(normaliseArgument("my world "), "MY WORLD");
  EXPECT_EQ(normaliseArgument(" my  world  "), "MY  WORLD");
  EXPECT_EQ(normaliseArgument("   "), "");
  EXPECT_EQ(normaliseArgument("caf\xe9"), "CAF\xe9");
}

TEST_F(StartupTest, FatalConditions) {
  writeBytes("BAD.ZZT", Bytes(600, 0));
  writeBytes("EXISTS.ZZT", worldFile({playerBoard("T")}));
  struct Case {
    const char *argument;
    int status;
    const char *message;
    bool sessionDirAfter;
  };
  const Case cases[] = {
      {"", 2, "Usage: TOLVEK filename", false},
      {"   ", 2, "Usage: TOLVEK filename", false},
      {"missing", 1, "File not found: MISSING.ZZT", false},
      {"exists.zzt", 1, "File not found: EXISTS.ZZT.ZZT (name the world without .ZZT: tolvek EXISTS)", false},
      {"Exists.Zzt ", 1, "File not found: EXISTS.ZZT.ZZT (name the world without .ZZT: tolvek EXISTS)", false},
      {"missing.zzt", 1, "File not found: MISSING.ZZT.ZZT", false},
      {"sub/exists.zzt", 1, "File not found: SUB/EXISTS.ZZT.ZZT", false},
      {"missing ", 1, "File not found: MISSING.ZZT", false},
      {"+exists", 1, "File already exists", false},
      {"/r", 1, "Session not found", false},
      {"abcdefghijklmnopq", 1, "World file name too long (at most 20 characters): ABCDEFGHIJKLMNOPQ.ZZT", false},
      {"bad", 1, "Invalid ZZT world file", true},
  };
  for (const auto &c : cases) {
    ProgramExit e = start(c.argument);
    EXPECT_EQ(e.status, c.status) << c.argument;
    EXPECT_EQ(e.message, c.message) << c.argument;
    EXPECT_EQ(directoryExists("TOLVEK.DIR"), c.sessionDirAfter) << c.argument;
  }
  // The invalid world still took a new identifier.
  EXPECT_EQ(getI32(readBytes("TOLVEK.DIR/SESSION.ID").data()), FirstSessionId);
}

// A world, board, macro, data or text file that is a FIFO, a device or a
// folder is refused with its message instead of blocking or reading an
// endless line.
TEST_F(StartupTest, FilesThatAreNotRegularAreRefused) {
  // The screen row that tells of the refusal, or "" when none does.
  auto refusalShown = [] {
    for (int r = 1; r <= ScreenRows; ++r) {
      std::string text = screenRow(r);
      auto at = text.find("Not a regular file");
      if (at == std::string::npos) continue;
      std::string message = text.substr(at);
      message = message.substr(0, message.find('\0'));
      return message.substr(0, message.find_last_not_of(' ') + 1);
    }
    return std::string();
  };
  struct Place {
    const char *name;
    const char *path;                      // the file that is not regular
    std::function<std::string()> run;      // what the editor reported
    std::string want;
  };
  const Place places[] = {
      {"world", "F.ZZT", [this] { return start("f").message; }, "Not a regular file: F.ZZT"},
      {"element table", "TOLVEK.DAT",
       [this] {
         writeBytes("W.ZZT", worldFile({playerBoard("T")}));
         return start("w").message;
       },
       "TOLVEK.DAT: not a regular file"},
      {"board import", "X.BRD",
       [&] {
         makeSession();
         keys("x<enter>");
         untilKeysEnd(importBoard);
         return refusalShown();
       },
       "Not a regular file: x.BRD"},
      {"macro file named by &", "X.MAC",
       [&] {
         std::ofstream("TOLVEK.MAC") << "T1:)&X.MAC\nT1:)\n";
         keys("<esc>");
         editor.count = 0;
         runMacro("T1");
         return refusalShown() + (editor.count == 1 ? "" : " (the run went on)");
       },
       "Not a regular file: X.MAC"},
      {"world macro file", "W.MAC",
       [&] {
         std::ofstream("TOLVEK.MAC") << "T1:)\n";
         session.worldFileName = "W.ZZT";
         keys("<esc>");
         editor.count = 0;
         runMacro("T1");
         return refusalShown() + (editor.count == 0 ? "" : " (a macro ran)");
       },
       "Not a regular file: W.MAC"},
      {"help file", "TOLVEK.HLP",
       [&] {
         keys("<esc>");
         showHelp(0);
         return refusalShown() + screenRow(1).substr(0, 10);
       },
       std::string(10, ' ')},
      {"program import", "X.TXT",
       [&] {
         makeSession();
         keys("<c-l>x.txt<enter>");
         untilKeysEnd([] { editProgram(1); });
         return refusalShown();
       },
       "Not a regular file: x.txt"},
  };
  struct Kind {
    const char *name;
    void (*make)(const char *path);
  };
  const Kind kinds[] = {
      {"FIFO", [](const char *path) { ASSERT_EQ(mkfifo(path, 0600), 0); }},
      {"device", [](const char *path) { ASSERT_EQ(symlink("/dev/zero", path), 0); }},
      {"folder", [](const char *path) { ASSERT_TRUE(std::filesystem::create_directory(path)); }},
  };
  for (const Kind &k : kinds)
    for (const Place &p : places) {
      SCOPED_TRACE(std::string(k.name) + " as the " + p.name);
      for (const auto &e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
      resetState();
      session = Session{};
      screen = ScreenState{};
      memoryConsole().keys.clear();
      k.make(p.path);
      EXPECT_EQ(p.run(), p.want);
      EXPECT_FALSE(directoryExists("TOLVEK.DIR") && std::string(p.name) == "world");
    }
}

TEST_F(StartupTest, MalformedElementTableStopsBeforeTheSession) {
  writeBytes("W.ZZT", worldFile({playerBoard("T")}));
  std::ofstream("TOLVEK.DAT") << "DB0E3Thing\n";
  ProgramExit e = start("w");
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.message.rfind("TOLVEK.DAT", 0), 0u) << e.message;
  EXPECT_FALSE(directoryExists("TOLVEK.DIR"));
}

TEST_F(StartupTest, NewSessionSplitsAndShowsTheStartBoard) {
  BoardSpec b0 = playerBoard("Title", 2, 2);
  BoardSpec b1 = playerBoard("Second", 10, 5);
  b1.statCount = 1;
  b1.stats.push_back(statAt(11, 5, 3));
  b1.programs = {"", "#e\r"};
  b1.runs.clear();
  // Same layout as playerBoard but an object at (11, 5).
  BoardSpec layout = playerBoard("x", 10, 5);
  b1.runs = layout.runs;
  writeBytes("two.zzt", worldFile({b0, b1}, 1));
  ASSERT_EQ(start("TWO").status, -1);
  EXPECT_EQ(session.worldFileName, "TWO.ZZT");
  for (const char *f : {"TOLVEK.DIR/SESSION.ID", "TOLVEK.DIR/0.999", "TOLVEK.DIR/1.999", "TOLVEK.DIR/1.001", "TOLVEK.DIR/0.900"})
    EXPECT_TRUE(fileExists(f)) << f;
  EXPECT_EQ(board.number, 1);
  EXPECT_EQ(board.cursorX, 1);
  EXPECT_EQ(board.cursorY, 1);
  EXPECT_EQ(editor.defaultColours, -1);
  EXPECT_EQ(editor.statView, 0);
  EXPECT_EQ(tool.currentColour, 14);
  EXPECT_EQ(tool.clipStat.cycle(), -1);
  EXPECT_EQ(tool.patternCount, 1);
  EXPECT_EQ(screen.ch[4][9], 2);      // the player at (10, 5)
  EXPECT_EQ(screen.attr[4][9], 31);
  EXPECT_EQ(screenRow(1, 62, 67), "TOLVEK");
  EXPECT_EQ(screenRow(2, 63, 69), "TWO.ZZT");
}

TEST_F(StartupTest, ProgressLinesAndStartBoardOutOfRange) {
  std::vector<BoardSpec> boards;
  for (int i = 0; i < 3; ++i) boards.push_back(playerBoard("B" + std::to_string(i)));
  writeBytes("THREE.ZZT", worldFile(boards, 9));
  // Watch the progress lines before the board is drawn over them.
  ASSERT_EQ(start("three").status, -1);
  EXPECT_EQ(board.number, 0);  // start board 9 of a world of three
  // Split again, stopping before the screen is redrawn.
  resetState();
  session.worldFileName = "THREE.ZZT";
  session.worldFilePath = "THREE.ZZT";
  allocateSessionId();
  splitWorld();
  EXPECT_EQ(screenRow(1, 1, 6), " 0 ...");
  EXPECT_EQ(screenRow(2, 1, 6), " 1 ...");
  EXPECT_EQ(screenRow(3, 1, 6), " 2 ...");
  EXPECT_EQ(board.number, 3);  // one past the last board until the start board is loaded
}

TEST_F(StartupTest, DamagedBoardLeavesEarlierBoards) {
  BoardSpec bad = playerBoard("Bad");
  bad.sizeOverride = 5;
  writeBytes("DMG.ZZT", worldFile({playerBoard("Good"), bad}));
  ProgramExit e = start("dmg");
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(e.message.find("Board size does not match; terminating."), std::string::npos);
  EXPECT_TRUE(fileExists("TOLVEK.DIR/0.999"));
  EXPECT_FALSE(fileExists("TOLVEK.DIR/1.999"));
}

TEST_F(StartupTest, NewWorldFromPlus) {
  ASSERT_EQ(start("+fresh").status, -1);
  Bytes w = readBytes("FRESH.ZZT");
  RefWorld r = refDecode(w);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.boards.size(), 1u);
  EXPECT_EQ(getI16(w.data() + WorldHeader::Health), 100);
  EXPECT_EQ(countedToText(w.data() + WorldHeader::WorldName, 20), "FRESH");
  EXPECT_EQ(countedToText(r.boards[0].header.data() + 2, 50), "TITLE SCREEN");
  EXPECT_EQ(r.boards[0].tiles[0], std::make_pair(4, 31));
  EXPECT_EQ(r.boards[0].info[0], 255);  // max shots
  EXPECT_EQ(r.boards[0].stats.size(), 1u);
  EXPECT_EQ(r.boards[0].stats[0][0], 1);
  EXPECT_EQ(board.number, 0);
  EXPECT_EQ(session.worldFileName, "FRESH.ZZT");
}

TEST_F(StartupTest, RestoreResumesUntilANewSession) {
  writeBytes("A.ZZT", worldFile({playerBoard("A0"), playerBoard("A1")}, 1));
  ASSERT_EQ(start("a").status, -1);
  // Resumable from the end of start-up on, before any Ctrl-Q.
  resetState();
  ASSERT_EQ(start("/r").status, -1);
  EXPECT_EQ(board.number, 1) << "the start board";
  EXPECT_EQ(tool.currentColour, 14);
  board.cursorX = 20;
  board.cursorY = 7;
  tool.currentColour = 0x2A;
  EXPECT_THROW(saveSession(), ProgramExit);
  resetState();
  ASSERT_EQ(start("/R").status, -1);
  EXPECT_EQ(session.worldFileName, "A.ZZT");
  EXPECT_EQ(board.number, 1);
  EXPECT_EQ(board.cursorX, 20);
  EXPECT_EQ(board.cursorY, 7);
  EXPECT_EQ(tool.currentColour, 0x2A);
  EXPECT_EQ(screen.ch[0][0], 2);  // board 1's player at (1, 1) is drawn
  ASSERT_EQ(start("/restore").status, -1);  // the same state restores again

  resetState();
  ASSERT_EQ(start("a").status, -1);  // a new session: the old one is gone
  resetState();
  ASSERT_EQ(start("/restore").status, -1);
  EXPECT_EQ(board.cursorX, 1) << "the new session's cursor, not the old one's";
  EXPECT_EQ(tool.currentColour, 14);
  // A new session that ended before its start-up did leaves nothing to
  // resume, the old one least of all.
  writeBytes("BAD.ZZT", Bytes(600, 0));
  ASSERT_EQ(start("bad").message, "Invalid ZZT world file");
  ProgramExit e = start("/restore");
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.message, "Session mismatch; program terminated.");
}

// An editor killed after it moved programs but before it stored the board
// leaves stats claiming files that changed; a restore settles them, so the
// world still saves.  A clip stat owning a program is put right too.
TEST_F(StartupTest, RestoreSettlesProgramClaimsLeftByAKilledEditor) {
  BoardSpec b = playerBoard("P");
  b.statCount = 2;
  b.stats.push_back(statAt(5, 1, 4));
  b.stats.push_back(statAt(6, 1, 3));
  b.programs = {"", "@one", "@tw"};
  writeBytes("K.ZZT", worldFile({b}));
  ASSERT_EQ(start("k").status, -1);
  tool.clipStat = statAt(1, 1, 9);  // as a damaged state file could hold it
  EXPECT_THROW(saveSession(), ProgramExit);
  std::filesystem::remove(sessionFileName(0, 2));  // moved away, the board never stored
  resetState();
  ASSERT_EQ(start("/r").status, -1);
  EXPECT_EQ(board.stats[1].programLength(), 4);
  EXPECT_EQ(board.stats[2].programLength(), 0);
  EXPECT_EQ(tool.clipStat.programLength(), 0);
  saveWorld();  // reads every claimed program: none is missing
  RefWorld w = refDecode(readBytes("K.ZZT"));
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.boards[0].programs[1], Bytes({'@', 'o', 'n', 'e'}));
}

// A world named with its folder, relative to where the editor runs: it
// opens, saves to its own file with its own name alone in the header, and
// resumes with /r.
TEST_F(StartupTest, AWorldInAnotherFolder) {
  struct Case {
    const char *where;     // the folder the editor runs in, made here
    const char *argument;
    const char *file;      // the world file, from the test's folder
  };
  const Case cases[] = {
      {"run", "sub/w", "run/sub/w.zzt"},
      {"a/b", "../x/town", "a/x/town.zzt"},
      {"c", "./DEEP/er/W2", "c/deep/ER/w2.zzt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argument);
    std::filesystem::create_directories(c.where);
    std::filesystem::create_directories(std::filesystem::path(c.file).parent_path());
    writeBytes(c.file, worldFile({playerBoard("Only", 2, 2)}));
    const std::string home = std::filesystem::current_path();
    std::filesystem::current_path(c.where);
    resetEditor();
    ASSERT_EQ(start(c.argument), (ProgramExit{-1, ""}));
    cursor(5, 5);
    runKeys("<a-s>");
    saveWorld();
    RefWorld saved = refDecode(readBytes(home + "/" + c.file));
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.boards[0].tiles[4 * 60 + 4].first, 21) << "saved to its own file";
    const std::string name = std::filesystem::path(c.argument).filename().string();
    std::string upper = name;
    for (auto &ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(countedToText(readBytes(home + "/" + c.file).data() + WorldHeader::WorldName, 20), upper)
        << "the header holds the world's name alone";
    cursor(6, 5);
    runKeys("<a-n>");
    EXPECT_EQ(exitOf([this] { runKeys("<c-q>"); }).status, 0);
    resetEditor();
    ASSERT_EQ(start("/r"), (ProgramExit{-1, ""})) << "/r takes the name start-up took";
    EXPECT_EQ(board.kindAt(6, 5), 22);
    EXPECT_EQ(session.worldFileName, normaliseArgument(c.argument) + ".ZZT");
    std::filesystem::current_path(home);
    releaseSessionDirectory();
  }
  // A name with its folder still fits the state file or is refused.
  EXPECT_EQ(start("folder/abcdefghijklm"),
            (ProgramExit{1, "World file name too long (at most 20 characters): FOLDER/ABCDEFGHIJKLM.ZZT"}));
}

// A session folder that cannot be made says why, before anything else.
TEST_F(StartupTest, ASessionFolderThatCannotBeMadeNamesTheReason) {
  writeBytes("W.ZZT", worldFile({playerBoard("Only")}));
  writeBytes("TOLVEK.DIR", Bytes{1});  // a file where the folder would go
  EXPECT_EQ(start("w"), (ProgramExit{1, "Cannot make the session folder TOLVEK.DIR: File exists"}));
  if (geteuid() == 0) return;  // the system lets root write where others may not
  std::filesystem::remove("TOLVEK.DIR");
  ASSERT_EQ(chmod(".", 0555), 0);
  EXPECT_EQ(start("w"), (ProgramExit{1, "Cannot make the session folder TOLVEK.DIR: Permission denied"}));
  chmod(".", 0755);
}
