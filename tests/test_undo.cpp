// Undo and redo as the user meets them: every family of commands undone
// and redone byte for byte (the board file and the program files of the
// board), one step per action, each board with its own history, kept across
// Ctrl-S, a board switch and /r, and none after a new session.
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "board/history.h"
#include "view/view.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

// Board 0: the player at (1, 1), an object at (10, 5) with a program, an
// object at (12, 5) bound to it, a passage to board 1 at (20, 5), and a
// row of solid walls; board 1 plain.
Bytes undoWorld() {
  BoardSpec b0 = playerBoard("Zero", 1, 1);
  TileGrid tiles;
  tiles.set(1, 1, KindPlayer, PlayerColour);
  tiles.set(10, 5, KindObject, 14);
  tiles.set(12, 5, KindObject, 13);
  tiles.set(20, 5, KindPassage, 15);
  for (int x = 5; x <= 15; ++x) tiles.set(x, 8, 21, 12);
  b0.runs = tiles.runs();
  b0.statCount = 3;
  b0.stats = {statAt(1, 1), statAt(10, 5, 10), statAt(12, 5, -1), statAt(20, 5)};
  b0.stats[3].setU8(StatRecord::P3, 1);
  b0.programs = {"", "@obj\r#end\r", "", ""};
  return worldFile({b0, playerBoard("One", 1, 1)});
}

class UndoTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    writeBytes("W.ZZT", undoWorld());
    std::ofstream("W.MAC") << "F1:^l^lP\n=a:P\n=b:^l\n";
  }
  void TearDown() override {
    setHistoryEnabled(false);
    resetHistory();
    TempDirTest::TearDown();
  }
  void start(const std::string &argument = "W") {
    resetState();
    startUp(argument);
  }
  BoardFiles files() { return boardFiles(); }
  int undoable() { return undoableSteps(board.number); }
};

struct Action {
  const char *what;
  int setupX, setupY;
  const char *setup;  // keys run before the board is taken as it was
  int x, y;
  const char *keys;   // the action
};

}  // namespace

TEST_F(UndoTest, EveryFamilyOfCommandsUndoesAndRedoesByteForByte) {
  // A board to import, with a program of its own.
  BoardSpec in = playerBoard("Imported", 4, 4);
  in.statCount = 1;
  in.stats.push_back(statAt(6, 6, 5));
  in.programs = {"", "@imp\r"};
  writeBytes("IN.BRD", boardRecord(in));

  const Action actions[] = {
      {"placement", 0, 0, "", 30, 10, "<a-s>"},
      {"plot a bound clip", 10, 5, "y", 30, 10, "p"},
      {"erase an object whose program is handed over", 0, 0, "", 10, 5, "d"},
      {"delete a stat by number", 0, 0, "", 1, 1, "1D"},
      {"a new stat", 0, 0, "", 30, 10, "S"},
      {"move the player", 0, 0, "", 30, 10, "Z"},
      {"MASS visit", 30, 10, "<a-s>l<a-s><left><space>l<space>", 1, 1, "md"},
      {"paste the block clipboard", 30, 10, "<a-s><space>ma", 40, 12, "M"},
      {"TEXT visit", 0, 0, "", 30, 10, "tHI<esc>"},
      {"BLOCK mirror over objects", 0, 0, "", 8, 4, "v5l3jH"},
      {"macro run", 5, 8, "y", 30, 10, "<f1>"},
      {"MACRO visit", 5, 8, "y", 30, 10, "=aba<esc>"},
      {"stat editor", 0, 0, "", 10, 5, "sn<esc>"},
      {"board information", 0, 0, "", 1, 1, "<c-b>d<esc>"},
      {"tile inspector", 0, 0, "", 6, 8, "e3<esc>"},
      {"program editor", 0, 0, "", 10, 5, "<c-p>XY<esc>"},
      {"find in the world, then the program editor", 0, 0, "", 1, 1, "f#end<enter><enter>XY<esc>"},
      {"a pen stroke", 5, 8, "y", 30, 10, "<tab>lljh<tab>"},
      {"import", 0, 0, "", 1, 1, "<c-l>IN<enter>"},
      {"board walk link", 0, 0, "", 1, 1, "w1MN<esc>"},
  };
  for (const Action &a : actions) {
    SCOPED_TRACE(a.what);
    fs::remove_all(sessionDirectory());
    start();
    if (*a.setup) {
      cursor(a.setupX, a.setupY);
      runKeys(a.setup);
    }
    cursor(a.x, a.y);
    const int before = undoable();
    const BoardFiles was = files();
    runKeys(a.keys);
    const BoardFiles after = files();
    ASSERT_NE(after, was) << "the action changed nothing";
    EXPECT_EQ(undoable(), before + 1) << "one action, one step";
    runKeys("U");
    EXPECT_EQ(files(), was) << "keys: " << a.keys;
    runKeys("<c-r>");
    EXPECT_EQ(files(), after) << "keys: " << a.keys;
  }
}

TEST_F(UndoTest, ACommandThatChangesNothingRecordsNothing) {
  start();
  cursor(30, 10);
  runKeys("<a-s>");
  runKeys("5l3jy/<c-v><c-v>12<esc>");  // moves, the clip, marks, a switch, a count
  EXPECT_EQ(undoable(), 1);
  runKeys("U");
  EXPECT_EQ(board.kindAt(30, 10), 0);
  EXPECT_EQ(board.cursorX, 30) << "the cursor goes to where the change was";
  EXPECT_EQ(board.cursorY, 10);
}

TEST_F(UndoTest, CountsUndoAndRedoThatManyAndANewChangeDropsTheRest) {
  start();
  cursor(30, 10);
  runKeys("<a-s>l<a-s>l<a-s>l<a-s>");
  runKeys("3U");
  EXPECT_EQ(board.kindAt(30, 10), 21);
  EXPECT_EQ(board.kindAt(31, 10), 0);
  runKeys("2<c-r>");
  EXPECT_EQ(board.kindAt(32, 10), 21);
  EXPECT_EQ(board.kindAt(33, 10), 0);
  cursor(40, 10);
  runKeys("<a-n>");  // a new change: the step that could be redone goes
  runKeys("<c-r>");
  EXPECT_EQ(board.kindAt(33, 10), 0);
  runKeys("9U");
  for (int x = 30; x <= 40; ++x) EXPECT_EQ(board.kindAt(x, 10), 0) << x;
}

TEST_F(UndoTest, EachBoardHasItsOwnHistoryAcrossSwitchesSavesAndRestores) {
  start();
  cursor(30, 10);
  const BoardFiles zero = files();
  runKeys("<a-s>");
  runKeys("]");
  const BoardFiles one = files();
  runKeys("<a-n>");
  runKeys("U");
  EXPECT_EQ(files(), one);
  runKeys("U");  // board 1 has nothing more; board 0's edit stays
  runKeys("[");
  EXPECT_EQ(board.kindAt(30, 10), 21);
  runKeys("<c-s>");  // a save keeps the history
  ASSERT_EQ(exitOf([&] { runKeys("<c-q>"); }), (ProgramExit{0, "Session kept in TOLVEK.DIR; tolvek /r resumes it."}));
  resetHistory();
  start("/R");
  EXPECT_EQ(undoable(), 1);
  runKeys("U");
  EXPECT_EQ(files(), zero);
  runKeys("]<c-r>");
  EXPECT_EQ(board.kindAt(30, 10), 22) << "board 1's undone step can still be redone after /r";
}

TEST_F(UndoTest, ABoardWalkVisitIsOneStepOnEachBoardItChanged) {
  start();
  const BoardFiles zero = files();
  runKeys("w1MNn1ME<esc>");  // link board 0 north to 1, walk there, link its east
  ASSERT_EQ(board.number, 1);
  EXPECT_EQ(board.info.u8(BoardInfo::ExitEast), 1);
  EXPECT_EQ(undoable(), 1);
  runKeys("U");
  EXPECT_EQ(board.info.u8(BoardInfo::ExitEast), 0);
  runKeys("{");
  EXPECT_EQ(board.info.u8(BoardInfo::ExitNorth), 1);
  EXPECT_EQ(undoable(), 1);
  runKeys("U");
  EXPECT_EQ(files(), zero);
}

TEST_F(UndoTest, ANewSessionStartsWithoutHistory) {
  start();
  cursor(30, 10);
  runKeys("<a-s>");
  ASSERT_FALSE(fs::is_empty(historyDirectory()));
  keys("n");  // the wall is a change the world file does not have: start anew
  start();
  EXPECT_EQ(undoable(), 0);
  EXPECT_TRUE(fs::is_empty(historyDirectory()));
  runKeys("U");
  EXPECT_EQ(board.kindAt(30, 10), 0);
}

TEST_F(UndoTest, TheHistoryLivesApartFromTheSessionFiles) {
  start();
  std::set<std::string> session;
  for (auto &e : fs::directory_iterator(sessionDirectory())) session.insert(e.path().filename().string());
  cursor(30, 10);
  runKeys("<a-s>]<a-n>");
  std::set<std::string> now;
  for (auto &e : fs::directory_iterator(sessionDirectory())) now.insert(e.path().filename().string());
  session.insert("HISTORY");
  EXPECT_EQ(now, session) << "the session's own files keep their names";
  for (auto &e : fs::directory_iterator(historyDirectory()))
    EXPECT_EQ(e.path().extension(), ".UND") << e.path();
}

TEST_F(UndoTest, ADamagedHistoryFileIsIgnoredAfterRestore) {
  start();
  cursor(30, 10);
  runKeys("<a-s>l<a-s>");
  ASSERT_EQ(exitOf([&] { runKeys("<c-q>"); }).status, 0);
  Bytes h = readBytes(historyFileName(0));
  ASSERT_GT(h.size(), 40u);
  h[24 + 12] ^= 0xFF;  // inside the first record, with one after it: damaged, not cut short
  writeBytes(historyFileName(0), h);
  start("/R");
  const BoardFiles was = files();
  runKeys("U");
  EXPECT_EQ(files(), was);
  EXPECT_EQ(board.kindAt(31, 10), 21);
  runKeys("l<a-n>U");  // a new step starts the file anew and undoes
  EXPECT_EQ(files(), was);
}

TEST_F(UndoTest, AnUndoThatCannotWriteEveryProgramChangesNothing) {
  // Three objects with programs of their own; the first two wiped in one
  // MASS visit hand slot 1 to the third's program and remove slot 2's: the
  // undo writes two program files back.
  BoardSpec b = playerBoard("Three", 1, 1);
  TileGrid tiles;
  tiles.set(1, 1, KindPlayer, PlayerColour);
  tiles.set(10, 5, KindObject, 14);
  tiles.set(12, 5, KindObject, 13);
  tiles.set(14, 5, KindObject, 12);
  b.runs = tiles.runs();
  b.statCount = 3;
  b.stats = {statAt(1, 1), statAt(10, 5, 10), statAt(12, 5, 11), statAt(14, 5, 12)};
  b.programs = {"", "@one\r#end\r", "@two\r#end\r\r", "@three\r#end\r"};
  writeBytes("THREE.ZZT", worldFile({b}));
  start("THREE");
  const BoardFiles was = files();
  cursor(10, 5);
  runKeys("<space>");
  cursor(12, 5);
  runKeys("<space>mz");
  const BoardFiles after = files();
  ASSERT_EQ(board.statCount(), 1);
  ASSERT_NE(after.programs.at(1), was.programs.at(1));
  ASSERT_EQ(after.programs.count(2), 0u);

  // The disk fills at every byte of the undo's writes: the undo either
  // goes through whole or leaves the board and every program file as the
  // wipe left them, never one program back without the other.
  bool refused = false;
  for (long cut = 0;; ++cut) {
    SCOPED_TRACE("disk full after " + std::to_string(cut) + " bytes");
    writeFault = WriteFault{cut, ENOSPC};
    runKeys("U");
    writeFault = WriteFault{};
    const BoardFiles now = files();
    if (now == was) break;  // the undo went through
    ASSERT_EQ(now, after);
    refused = true;
    ASSERT_LT(cut, 100) << "an undo of two small programs went through by now";
  }
  EXPECT_TRUE(refused) << "a full disk refused at least the first cut";
  runKeys("<c-r>");
  EXPECT_EQ(files(), after);
}

// An undo brings back a state the board had, whatever its size: on a board
// loaded at 32371 bytes, an object with a 29910-byte program erased and
// undone comes back with its program.
TEST_F(UndoTest, AnUndoOnABoardOverTheSizeLimitBringsTheObjectBack) {
  const std::string overflow = worldsDir() + "/edge/OVERFLOW.ZZT";
  if (!fs::exists(overflow)) GTEST_SKIP() << "no " << overflow;
  fs::copy_file(overflow, "OVERFLOW.ZZT");
  start("OVERFLOW");
  ASSERT_EQ(board.number, 0);
  ASSERT_GT(measureBoard(), 32000);
  int big = -1;
  for (int i = 0; i <= board.lastStat(); ++i)
    if (board.stats[static_cast<std::size_t>(i)].programLength() == 29910) big = i;
  ASSERT_GT(big, 0) << "the object with the 29910-byte program";
  cursor(board.stats[static_cast<std::size_t>(big)].x(), board.stats[static_cast<std::size_t>(big)].y());
  const BoardFiles was = files();
  runKeys("d");
  ASSERT_NE(files(), was);
  runKeys("U");
  EXPECT_EQ(files(), was) << "the object and its program came back";
  runKeys("<c-r>");
  runKeys("U");
  EXPECT_EQ(files(), was);
}

// An undo or redo that does nothing says why on the feedback line until
// the next key; one that changes the board says nothing.
TEST_F(UndoTest, NothingDoneSaysWhyInOneLineUntilTheNextKey) {
  struct Row {
    const char *what;
    std::function<void()> before;
    const char *keys;
    std::string line;  // "" when none is shown
  };
  auto wallThenPoke = [this](const char *keys) {
    return [this, keys] {
      cursor(30, 10);
      runKeys(keys);
      board.kindAt(30, 10) = 15;  // changed behind the history's back
    };
  };
  const Row rows[] = {
      {"nothing to undo", [] {}, "U", "Nothing to undo on this board."},
      {"nothing to redo", [] {}, "<c-r>", "Nothing to redo on this board."},
      {"an undo", [this] { runKeys("<a-s>"); }, "U", ""},
      {"a board not as the step left it", wallThenPoke("<a-s>"), "U",
       "Undo not done: the board is not as that step left it."},
      {"a board not as the undo left it", wallThenPoke("<a-s>U"), "<c-r>",
       "Redo not done: the board is not as the undo left it."},
      {"a program file that cannot be written", [this] {
         cursor(10, 5);
         runKeys("d");
         writeFault = WriteFault{0, ENOSPC};
       },
       "U", "Undo not done: Cannot write TOLVEK.DIR/0.001: No space left on device."},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove_all(sessionDirectory());
    start();
    cursor(30, 10);
    r.before();
    runKeys(r.keys);
    writeFault = WriteFault{};
    EXPECT_EQ(feedbackText(), r.line);
    if (r.line.empty()) continue;
    // Its first words on the screen, where the feedback line stands.
    const std::string first = r.line.substr(0, r.line.find(' ', 8));
    EXPECT_TRUE(screenHas(first)) << first << "\n" << screenDump();
    runKeys("l");
    EXPECT_EQ(feedbackText(), "") << "the next key takes it away";
    EXPECT_FALSE(screenHas(first)) << screenDump();
  }
}
