// Stat table operations: stats, cells, the clip and program files in step.
#include <cstring>
#include <functional>
#include <optional>

#include "board/board.h"
#include "data/elements.h"
#include "support.h"

namespace {

// Exercises the operations that create, delete, renumber, copy and plot stats, and checks that
// four things stay in step: the stat records, the index each cell holds, the program files on disk
// and the clip. A test builds a small board with addStat, runs one operation, compares the exact
// results and usually ends with expectConsistent. Records and files are linked only by numbers, so
// moving a stat to another slot means renaming its file and rewriting what refers to it. Some
// tests plant files with a foreign stamp or make writes fail, to show what is left behind.
constexpr int Board = 3;  // stat programs are named after the current board

// The sign of a stat's program length tells where its program lives. A positive length means the
// stat owns the file at its own index, 0 means no program, and -n means it runs the program of
// stat n. The clip follows the same scheme, with -ClipProgram for the clipboard file.
class StatOps : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    freshBoard();
  }

  // An empty session and board with the player at (1, 1); table-driven
  // tests call it again for each case.
  void freshBoard() {
    // Program files of the previous case would otherwise still lie at the indices the next case
    // uses.
    std::filesystem::remove_all(sessionDirectory());
    makeSession(4242);
    resetState();
    screen = ScreenState{};
    board.number = Board;
    board.kindAt(1, 1) = KindPlayer;
    board.colourAt(1, 1) = PlayerColour;
    // Cell and record must name each other, for the player's stat 0 as for the others.
    board.statIndexAt(1, 1) = 0;
    board.stats[0] = statAt(1, 1);
  }

  // A stat on (x, y) with the given kind; a positive length gets a program
  // file with that many bytes of text built from tag.
  int addStat(int x, int y, int length = 0, char tag = 'a') {
    // createStat returns 0 when it refuses, and 0 is also the player's index, so a refusal must
    // not go on as if a stat had been made. It also saves the tile it finds as the one underneath,
    // so the object's kind and colour are set afterwards.
    int n = createStat(x, y);
    EXPECT_GT(n, 0);
    board.kindAt(x, y) = KindObject;
    board.colourAt(x, y) = 15;
    board.stats[n].setProgramLength(length);
    if (length > 0) writeProgram(n, std::string(static_cast<std::size_t>(length), tag));
    return n;
  }

  // Writes the file only; the stat's length is left alone, which lets a test plant a file no stat
  // claims. A stamp other than 4242 makes it a file of another session.
  static void writeProgram(int number, const std::string &text, std::int32_t stamp = 4242) {
    writeBytes(sessionFileName(Board, number), programFileOf(stamp, text));
  }

  // The text of a program file, after checking its stamp and length field.
  static std::optional<std::string> program(int number) {
    // A missing file gives nullopt, while a file with an empty program gives "", so tests can tell
    // the two apart.
    const std::string path = sessionFileName(Board, number);
    if (!std::filesystem::exists(path)) return std::nullopt;
    Bytes b = readBytes(path);
    EXPECT_GE(b.size(), 6u) << path;
    if (b.size() < 6) return std::string();
    EXPECT_EQ(getI32(b.data()), 4242) << path;
    int len = getI16(b.data() + 4);
    EXPECT_LE(6u + len, b.size()) << path;
    // The text follows 4 bytes of stamp and 2 of length. The copy is cut to what the file holds: a
    // length field of 9 with 7 bytes after it yields 7, besides the failure already recorded.
    return std::string(b.begin() + 6, b.begin() + 6 + std::min<std::size_t>(len, b.size() - 6));
  }

  // The relations every operation must keep: cells and stats name each
  // other, owners have their files, bindings name stats in use.
  static void expectConsistent() {
    // statCount is the highest index in use, not the number of records: with a count of 4 the
    // table holds stats 0 to 4. The ASSERT lines leave only this helper, so the calling test runs
    // on after a failure here.
    const int count = board.statCount();
    ASSERT_GE(count, 0);
    ASSERT_LE(count, MaxStatIndex);
    for (int y = 1; y <= BoardHeight; ++y)
      for (int x = 1; x <= BoardWidth; ++x) {
        int s = board.statIndexAt(x, y);
        // A negative index marks a cell without a stat.
        if (s < 0) continue;
        ASSERT_LE(s, count) << "cell " << x << "," << y;
        EXPECT_EQ(board.stats[s].x(), x) << "stat " << s;
        EXPECT_EQ(board.stats[s].y(), y) << "stat " << s;
      }
    for (int i = 0; i <= count; ++i) {
      const StatRecord &s = board.stats[i];
      // Stats off the board have no cell that could name them, so they are exempt.
      if (s.onBoard()) {
        EXPECT_EQ(board.statIndexAt(s.x(), s.y()), i) << "stat " << i;
      }
      int len = s.programLength();
      if (len > 0) {
        EXPECT_TRUE(program(i).has_value()) << "stat " << i << " lost its file";
      }
      if (len < 0) {
        EXPECT_GE(-len, 1) << "stat " << i;
        EXPECT_LE(-len, count) << "stat " << i << " bound to a stat not in use";
      }
    }
    int clip = tool.clipStat.programLength();
    // The clip may also be bound to the clipboard file, whose number lies outside the stat table.
    if (clip < 0 && clip != -ClipProgram) {
      EXPECT_LE(-clip, count) << "clip bound to a stat not in use";
    }
  }

  // A negative length binds the clip. The coordinates are placeholders, since plotting sets them,
  // and P1 = 2 is a mark to find again in the plotted stat.
  static void giveClipStat(int length) {
    tool.clipKind = KindObject;
    tool.clipColour = 14;
    tool.clipStat = statAt(0, 0, length);
    tool.clipStat.setCycle(1);
    tool.clipStat.setU8(StatRecord::P1, 2);
  }
};

// ------------------------------------------------------------ createStat

TEST_F(StatOps, CreateStatFillsTheRecordAndKeepsTheTrailingBytes) {
  board.kindAt(7, 8) = 22;
  board.colourAt(7, 8) = 0x1E;
  // Fills all 33 bytes of the free slot, so the test can tell the bytes createStat sets (0 to 24)
  // from the last eight, which it must leave alone.
  for (int b = 0; b < 33; ++b) board.stats[1].setU8(b, 0xAB);
  int n = createStat(7, 8);
  ASSERT_EQ(n, 1);
  const StatRecord &s = board.stats[1];
  EXPECT_EQ(board.statCount(), 1);
  EXPECT_EQ(board.statIndexAt(7, 8), 1);
  EXPECT_EQ(s.x(), 7);
  EXPECT_EQ(s.y(), 8);
  EXPECT_EQ(s.stepX(), 0);
  EXPECT_EQ(s.stepY(), 0);
  EXPECT_EQ(s.cycle(), 0);
  EXPECT_EQ(s.u8(StatRecord::P1) | s.u8(StatRecord::P2) | s.u8(StatRecord::P3), 0);
  EXPECT_EQ(s.follower(), -1);
  EXPECT_EQ(s.leader(), -1);
  // The tile that was in the cell is kept in the record as the one underneath.
  EXPECT_EQ(s.u8(StatRecord::UnderKind), 22);
  EXPECT_EQ(s.u8(StatRecord::UnderColour), 0x1E);
  for (int b = 17; b < 21; ++b) EXPECT_EQ(s.u8(b), 0) << b;
  EXPECT_EQ(s.instructionPointer(), 0);
  EXPECT_EQ(s.programLength(), 0);
  for (int b = 25; b < 33; ++b) EXPECT_EQ(s.u8(b), 0xAB) << b;
  EXPECT_EQ(board.kindAt(7, 8), 22) << "the tile is the caller's";
}

TEST_F(StatOps, CreateStatRefusals) {
  for (int i = 0; i < 3; ++i) addStat(10 + i, 5);
  BoardState before = board;
  // Other occupied cells lose their stat to the new one, but stat 0 is never deleted to make room.
  EXPECT_EQ(createStat(1, 1), 0) << "player's cell";
  EXPECT_EQ(createStat(0, 5), 0) << "off the board";
  EXPECT_EQ(createStat(61, 5), 0) << "off the board";
  EXPECT_EQ(board.statCount(), before.statCount());
  EXPECT_EQ(std::memcmp(board.statAt, before.statAt, sizeof board.statAt), 0);

  // Raising the count alone fills the table as far as createStat is concerned.
  board.info.setStatCount(MaxStatIndex);
  EXPECT_EQ(createStat(30, 20), 0) << "table full";
  EXPECT_EQ(board.statIndexAt(30, 20), -1);
  EXPECT_EQ(board.statCount(), MaxStatIndex);
}

TEST_F(StatOps, CreateStatOnAStatDeletesItFirst) {
  for (int i = 0; i < 5; ++i) addStat(10 + i, 5);  // stats 1..5
  // Marks stat 5, so it can be recognised after it moves to slot 4.
  board.stats[5].setU8(StatRecord::P1, 55);
  int n = createStat(13, 5);  // stat 4's cell
  EXPECT_EQ(n, 5) << "stat 4 deleted (stat 5 moved to 4), then a new stat 5";
  EXPECT_EQ(board.statCount(), 5);
  EXPECT_EQ(board.statIndexAt(14, 5), 4);
  EXPECT_EQ(board.stats[4].u8(StatRecord::P1), 55);
  EXPECT_EQ(board.statIndexAt(13, 5), 5);
  expectConsistent();
}

// ------------------------------------------------------------ deleteStat

TEST_F(StatOps, DeleteMovesTheLastStatAndItsProgramIntoTheSlot) {
  for (int i = 1; i <= 4; ++i) addStat(10 + i, 5);
  // The last stat owns a program, so filling slot 2 must move its file from index 5 to index 2 as
  // well as the record.
  int five = addStat(20, 9, 6, 'p');
  board.stats[five].setU8(StatRecord::P2, 99);
  StatRecord moved = board.stats[five];
  deleteStat(2);
  EXPECT_EQ(board.statCount(), 4);
  EXPECT_EQ(board.statIndexAt(12, 5), -1);
  EXPECT_EQ(board.statIndexAt(20, 9), 2);
  EXPECT_EQ(board.stats[2], moved);
  EXPECT_EQ(program(2), "pppppp");
  expectConsistent();
}

TEST_F(StatOps, DeleteIgnoresIndicesOutsideTheTable) {
  addStat(10, 5);
  addStat(11, 5);
  // 0 is the player, 3 is one past the last stat, and the others lie far outside.
  for (int i : {0, -1, 3, 300}) {
    BoardState before = board;
    deleteStat(i);
    EXPECT_EQ(board.statCount(), 2) << i;
    EXPECT_EQ(board.stats[0], before.stats[0]) << i;
    EXPECT_EQ(board.statIndexAt(1, 1), 0) << i;
  }
}

TEST_F(StatOps, DeleteHandsTheProgramToTheLowestBoundStat) {
  for (int i = 1; i <= 9; ++i) addStat(i + 10, 5);
  board.stats[3].setProgramLength(5);
  writeProgram(3, "THREE");
  // Stats 6 and 9 and the clip all run stat 3's program. Stat 6 inherits it and becomes an owner
  // of 5 bytes, and the other two change from -3 to -6. This has to happen before the last stat
  // takes slot 3, or the bindings would point at the wrong stat.
  board.stats[6].setProgramLength(-3);
  board.stats[9].setProgramLength(-3);
  tool.clipStat.setProgramLength(-3);
  deleteStat(3);
  EXPECT_EQ(board.statCount(), 8);
  EXPECT_EQ(board.stats[6].programLength(), 5);
  EXPECT_EQ(program(6), "THREE");
  // Stat 9 was re-bound to 6, then moved into slot 3.
  EXPECT_EQ(board.statIndexAt(19, 5), 3);
  EXPECT_EQ(board.stats[3].programLength(), -6);
  EXPECT_EQ(tool.clipStat.programLength(), -6);
  EXPECT_FALSE(program(3).has_value()) << "slot 3 holds a bound stat now";
  expectConsistent();
}

TEST_F(StatOps, DeleteLastStatRemovesItsProgramFile) {
  addStat(10, 5);
  addStat(11, 5, 3);
  // Here the deleted stat is itself the last, so nothing moves into its slot and its file must
  // simply go.
  deleteStat(2);
  EXPECT_EQ(board.statCount(), 1);
  EXPECT_FALSE(program(2).has_value());
  expectConsistent();
}

TEST_F(StatOps, DeleteRenumbersReferencesToTheMovedStat) {
  for (int i = 1; i <= 4; ++i) addStat(i + 10, 5);
  board.stats[1].setI16(StatRecord::Follower, 4);
  board.stats[2].setI16(StatRecord::Leader, 4);
  board.stats[4].setProgramLength(2);
  writeProgram(4, "xy");
  // Stat 4 moves to slot 2, so this binding has to become -2; follower links, the clip's included,
  // change from 4 to 2 in the same way.
  board.stats[3].setProgramLength(-4);
  tool.clipStat.setI16(StatRecord::Follower, 4);
  deleteStat(2);
  EXPECT_EQ(board.stats[1].follower(), 2);
  EXPECT_EQ(board.stats[3].programLength(), -2);
  EXPECT_EQ(tool.clipStat.follower(), 2);
  EXPECT_EQ(program(2), "xy");
  expectConsistent();
}

// The clip bound to a deleted stat keeps the program in the clipboard
// file; the next plot makes an owner, the one after that a bound stat.
TEST_F(StatOps, ClipBoundToADeletedStatKeepsTheProgram) {
  int s = addStat(10, 5, 4, 'o');
  giveClipStat(-s);
  // No stat is left to inherit the program, so the deletion copies it to the clipboard file before
  // the stat's own file goes.
  deleteStat(s);
  EXPECT_EQ(board.statCount(), 0);
  EXPECT_EQ(tool.clipStat.programLength(), -ClipProgram);
  EXPECT_EQ(program(ClipProgram), "oooo");
  EXPECT_FALSE(program(s).has_value());

  // The new stat takes a copy as its own, with the length from the file, and the clip is then
  // bound to that stat. That is why the second plot yields -1 rather than another owner.
  plotClip(20, 10);
  ASSERT_EQ(board.statIndexAt(20, 10), 1);
  EXPECT_EQ(board.stats[1].programLength(), 4);
  EXPECT_EQ(program(1), "oooo");
  EXPECT_EQ(tool.clipStat.programLength(), -1);
  EXPECT_EQ(board.stats[1].u8(StatRecord::P1), 2);
  EXPECT_EQ(board.kindAt(20, 10), KindObject);

  plotClip(21, 10);
  ASSERT_EQ(board.statIndexAt(21, 10), 2);
  EXPECT_EQ(board.stats[2].programLength(), -1);
  expectConsistent();
}

TEST_F(StatOps, ClipBoundToTheLastStatFollowsItsMove) {
  addStat(10, 5, 2, 'a');
  addStat(11, 5);
  int last = addStat(12, 5, 3, 'c');
  giveClipStat(-last);
  // Stat 3 moves into slot 1 and the clip's binding follows from -3 to -1. The deleted stat's "aa"
  // has no one bound to it and is replaced by "ccc".
  deleteStat(1);
  EXPECT_EQ(tool.clipStat.programLength(), -1);
  EXPECT_EQ(program(1), "ccc");
  expectConsistent();
}

// A stat bound to itself has no program, whatever file lies at its index:
// one left by a stat deleted earlier in the session, or one of an earlier
// session with another stamp.  Nothing is copied or read, and no binding
// to the deleted slot survives.
TEST_F(StatOps, DeletingASelfBoundStat) {
  struct Case {
    const char *name;
    std::int32_t fileStamp;  // stamp of a file "SELF" at index 2; 0: none
    bool boundStat;          // stat 3 is bound to stat 2
    int clipAfter;           // the clip was bound to 2
  };
  const Case cases[] = {
      {"no file, heir", 0, true, -3},
      {"no file, clip only", 0, false, 0},
      {"file of this session, heir", 4242, true, -3},
      {"file of this session, clip only", 4242, false, 0},
      {"file of an earlier session, heir", 1, true, -3},
      {"file of an earlier session, clip only", 1, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    freshBoard();
    addStat(10, 5);
    addStat(11, 5);
    addStat(12, 5);
    addStat(13, 5);
    // Stat 2 is bound to itself. Deleting it moves plain stat 4 into slot 2, while stat 3, if
    // bound, is the heir: its length becomes 0 and the clip is bound to it as -3. Without an heir
    // the clip ends at 0.
    board.stats[2].setProgramLength(-2);
    if (c.fileStamp != 0) writeProgram(2, "SELF", c.fileStamp);
    board.stats[3].setProgramLength(c.boundStat ? -2 : 0);
    giveClipStat(-2);
    // Reading the file stamped 1 would end the program with a session mismatch, so no exit shows
    // that it was not opened as a program.
    EXPECT_EQ(exitMessage([] { deleteStat(2); }), "(no exit)");
    EXPECT_EQ(board.statCount(), 3);
    EXPECT_EQ(tool.clipStat.programLength(), c.clipAfter);
    EXPECT_EQ(board.stats[3].programLength(), 0);
    EXPECT_FALSE(program(3).has_value()) << "the heir of a stat without a program gets no file";
    EXPECT_FALSE(program(ClipProgram).has_value());
    EXPECT_FALSE(program(2).has_value()) << "slot 2 now holds a plain stat";
    EXPECT_EQ(board.stats[2].programLength(), 0);
    expectConsistent();
  }
}

TEST_F(StatOps, ASelfBoundLastStatMovesWithoutAProgram) {
  for (bool file : {true, false}) {
    SCOPED_TRACE(file ? "with file" : "without file");
    freshBoard();
    addStat(10, 5, 3, 'o');  // stat 1 owns "ooo"
    addStat(11, 5);
    // The binding names the stat's own index, so moving it from slot 2 to slot 1 must turn -2 into
    // -1. Left at -2 it would name a stat no longer in use.
    board.stats[2].setProgramLength(-2);
    if (file) writeProgram(2, "MINE");
    deleteStat(1);
    EXPECT_EQ(board.statIndexAt(11, 5), 1);
    EXPECT_EQ(board.stats[1].programLength(), -1) << "still bound to itself";
    EXPECT_FALSE(program(1).has_value())
        << "neither the deleted stat's program nor the file at index 2 goes to slot 1";
    expectConsistent();
  }
}

// Only an owner's program is handed to the clip: a file left in the slot
// (here from another session) is neither read nor given out.
TEST_F(StatOps, ClipBoundToAStatWithoutProgramIsLeftWithout) {
  int s = addStat(10, 5);
  // The stamp 1 acts as a tripwire: any attempt to read this file as a program of session 4242
  // would end the program.
  writeProgram(s, "STALE", 1);
  giveClipStat(-s);
  deleteStat(s);
  EXPECT_EQ(tool.clipStat.programLength(), 0);
  EXPECT_FALSE(std::filesystem::exists(sessionFileName(0, ClipProgram)));
  EXPECT_FALSE(std::filesystem::exists(sessionFileName(Board, s)));
}

// ------------------------------------------------------------ renumberStat

TEST_F(StatOps, RenumberReplacesEveryReferenceButThePlayers) {
  addStat(10, 5);
  addStat(11, 5);
  board.stats[0].setI16(StatRecord::Follower, 7);
  board.stats[1].setI16(StatRecord::Follower, 7);
  board.stats[1].setI16(StatRecord::Leader, 7);
  board.stats[2].setProgramLength(-7);
  board.stats[2].setI16(StatRecord::Leader, 6);
  tool.clipStat.setI16(StatRecord::Leader, 7);
  tool.clipStat.setProgramLength(-7);
  // Only references change; no stat moves and no file is touched. Numbers 7 and 3 need not be in
  // the table, and the leader of 6 shows that other numbers stay as they are.
  renumberStat(7, 3);
  EXPECT_EQ(board.stats[0].follower(), 7);
  EXPECT_EQ(board.stats[1].follower(), 3);
  EXPECT_EQ(board.stats[1].leader(), 3);
  EXPECT_EQ(board.stats[2].programLength(), -3);
  EXPECT_EQ(board.stats[2].leader(), 6);
  EXPECT_EQ(tool.clipStat.leader(), 3);
  EXPECT_EQ(tool.clipStat.programLength(), -3);
}

// ------------------------------------------------------------ copyProgram

TEST_F(StatOps, CopyProgramSetsTheLengthOfOwnersOnly) {
  struct Case { int before, after; };
  // Destination stat 2 with these lengths; the source holds 5 bytes.
  const Case cases[] = {{0, 5}, {9, 5}, {-2, 5}, {-1, -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.before);
    freshBoard();
    addStat(10, 5, 5, 'q');
    addStat(11, 5);
    board.stats[2].setProgramLength(c.before);
    copyProgram(1, 2);
    EXPECT_EQ(program(2), "qqqqq");
    EXPECT_EQ(board.stats[2].programLength(), c.after);
  }
}

TEST_F(StatOps, CopyProgramToAndFromTheClipboardFile) {
  addStat(10, 5, 3, 'z');
  copyProgram(1, ClipProgram);
  EXPECT_EQ(program(ClipProgram), "zzz");
  // The clipboard file belongs to no single board, so the board number is dropped from its name.
  EXPECT_EQ(sessionFileName(Board, ClipProgram), "TOLVEK.DIR/0.555");
  writeProgram(ClipProgram, "from clip");
  copyProgram(ClipProgram, 1);
  EXPECT_EQ(program(1), "from clip");
  // The length comes from the file copied: "from clip" has 9 bytes, where the stat had 3 before.
  EXPECT_EQ(board.stats[1].programLength(), 9);
}

TEST_F(StatOps, CopyProgramFailures) {
  addStat(10, 5);      // stat 1: no program, no file
  addStat(11, 5, 2);   // stat 2: owns a program
  copyProgram(1, 2);
  EXPECT_EQ(program(2), "aa") << "a missing source of a stat without a program copies nothing";

  // A file left at the index of a stat without a program is not its
  // program: it is neither read nor given to anyone.
  writeProgram(1, "other", 999);
  EXPECT_EQ(exitMessage([] { copyProgram(1, 2); }), "(no exit)");
  EXPECT_EQ(program(2), "aa");
  EXPECT_EQ(board.stats[2].programLength(), 2);

  // With a positive length the stat now claims the file at its index, so the same copy reads it
  // and the foreign stamp ends the program.
  board.stats[1].setProgramLength(5);
  EXPECT_EQ(exitMessage([] { copyProgram(1, 2); }), "Session mismatch; program terminated.");
  EXPECT_EQ(program(2), "aa") << "nothing written before the check";

  std::filesystem::remove(sessionFileName(Board, 2));
  EXPECT_NE(exitMessage([] { copyProgram(2, 1); }).find("Session file missing"), std::string::npos)
      << "a stat with a positive length must have its file";
}

// A deletion whose last stat's program cannot be moved into the freed slot
// keeps the stat, with every binding as it was.
TEST_F(StatOps, DeletionThatCannotMoveTheLastProgramKeepsTheStat) {
  addStat(10, 5, 3, 'a');  // stat 1 owns "aaa"
  int bound = addStat(11, 5);
  board.stats[bound].setProgramLength(-1);  // stat 2 runs stat 1's program
  addStat(12, 5, 2, 'c');  // stat 3, the last, owns "cc"
  giveClipStat(-3);
  const auto statsBefore = board.stats;
  // The fault lets 9 bytes through, which is 6 of header and the 3 of "aaa" for stat 2, the heir.
  // The next write, "cc" into slot 1, then fails.
  writeFault = WriteFault{6 + 3, ENOSPC};  // the heir's copy goes through, the slot's does not
  keys("<enter>");  // the failure waits for a key
  deleteStat(1);
  // An empty queue proves that the failure was reported and waited for the key.
  EXPECT_TRUE(memoryConsole().keys.empty());
  writeFault = WriteFault{};
  EXPECT_EQ(board.statCount(), 3);
  // Stat 2 had already been given its own copy, so its length must be put back to -1; comparing
  // whole tables catches any half-done change.
  EXPECT_TRUE(board.stats == statsBefore);
  EXPECT_EQ(tool.clipStat.programLength(), -3);
  EXPECT_EQ(board.statIndexAt(10, 5), 1);
  EXPECT_EQ(program(1), "aaa");
  EXPECT_EQ(program(3), "cc");
  expectConsistent();
}

// ------------------------------------------------------------ plotClip

// A plot whose copy of the clip's program cannot be written leaves the
// program in the clipboard file, still the clip's.
TEST_F(StatOps, PlotThatCannotCopyTheClipProgramKeepsItInTheClip) {
  writeProgram(ClipProgram, "@clip");
  giveClipStat(-ClipProgram);
  // Not one byte can be written, so the copy fails at once.
  writeFault = WriteFault{0, ENOSPC};
  keys("<enter>");  // the failure waits for a key
  plotClip(20, 3);
  writeFault = WriteFault{};
  EXPECT_TRUE(memoryConsole().keys.empty());
  EXPECT_EQ(tool.clipStat.programLength(), -ClipProgram);
  EXPECT_EQ(program(ClipProgram), "@clip");
  int s = board.statIndexAt(20, 3);
  ASSERT_GT(s, 0);
  // The stat is still made, but without a program: a positive length with no file behind it would
  // end the program at the next read.
  EXPECT_EQ(board.stats[s].programLength(), 0);
  expectConsistent();
  plotClip(21, 3);  // with room, the next plot gives it away as always
  s = board.statIndexAt(21, 3);
  EXPECT_EQ(board.stats[s].programLength(), 5);
  EXPECT_EQ(tool.clipStat.programLength(), -s);
}

TEST_F(StatOps, PlotClipOnThePlayerDoesNothing) {
  giveClipStat(0);
  BoardState before = board;
  plotClip(1, 1);
  EXPECT_EQ(board.kindAt(1, 1), KindPlayer);
  EXPECT_EQ(board.statCount(), before.statCount());
  EXPECT_EQ(screen.ch[0][0], 0) << "not even redrawn";
}

TEST_F(StatOps, PlotClipWithAFullTable) {
  giveClipStat(0);
  int s = addStat(10, 5);
  board.info.setStatCount(MaxStatIndex);
  // The filler stats lie off the board, so moving one into a freed slot changes no cell.
  for (int i = 2; i <= MaxStatIndex; ++i) board.stats[i] = statAt(0, 0);
  // Stat 1 is deleted first, the last stat fills its slot, and the new stat then takes index
  // MaxStatIndex.
  plotClip(10, 5);
  EXPECT_EQ(board.statIndexAt(10, 5), MaxStatIndex) << "its own stat made room";
  EXPECT_EQ(board.kindAt(10, 5), KindObject);
  (void)s;

  board.kindAt(30, 20) = 22;
  // This cell has no stat to give up, so the table stays full and the plot clears the tile instead
  // of leaving an object without a stat.
  plotClip(30, 20);
  EXPECT_EQ(board.kindAt(30, 20), 0) << "no room: the cell is left empty";
  EXPECT_EQ(board.colourAt(30, 20), 0);
  EXPECT_EQ(board.statIndexAt(30, 20), -1);
}

TEST_F(StatOps, PlotClipWithoutAStatRemovesTheCellsStat) {
  addStat(10, 5, 3);
  // giveClipStat is not called here, so the clip is a plain tile. Plotting it deletes the stat in
  // the cell, because a leftover stat would go on acting under the new tile.
  tool.clipKind = 22;
  tool.clipColour = 9;
  plotClip(10, 5);
  EXPECT_EQ(board.statCount(), 0);
  EXPECT_EQ(board.statIndexAt(10, 5), -1);
  EXPECT_EQ(board.kindAt(10, 5), 22);
  EXPECT_EQ(board.colourAt(10, 5), 9);
  // The screen arrays count from 0 with the row first, so (10, 5) is [4][9].
  EXPECT_EQ(screen.attr[4][9], 9) << "the cell is redrawn";
}

TEST_F(StatOps, PlotClipBoundToAStatMakesBoundStats) {
  int owner = addStat(10, 5, 3);
  giveClipStat(-owner);
  plotClip(12, 6);
  int n = board.statIndexAt(12, 6);
  ASSERT_GT(n, 0);
  // The plotted stat shares the owner's program through the binding, and no file is copied.
  EXPECT_EQ(board.stats[n].programLength(), -owner);
  EXPECT_EQ(board.stats[n].x(), 12);
  EXPECT_EQ(tool.clipStat.x(), 12) << "the clip keeps the coordinates";
  expectConsistent();
}

TEST_F(StatOps, PlotClipChecksTheClipboardFilesStamp) {
  // This binding claims the clipboard file, so its stamp is checked, unlike a file that merely
  // lies at the index of a stat without a program.
  giveClipStat(-ClipProgram);
  writeProgram(ClipProgram, "old", 1);
  EXPECT_EQ(exitMessage([] { plotClip(5, 5); }), "Session mismatch; program terminated.");
}

// ------------------------------------------------------------ placeElement

class PlaceElement : public StatOps {
 protected:
  static constexpr int Scan = 30;
  void SetUp() override {
    StatOps::SetUp();
    // Starts from a fresh table, so that only what assign sets up decides the result.
    elements = ElementTable{};
    board.cursorX = 20;
    board.cursorY = 10;
    tool.currentColour = 0x1C;
  }
  // Links the key Scan to a kind and gives that kind its default colour and cycle. A cycle of -1
  // means the kind is placed without a stat.
  void assign(int kind, int colour, int cycle) {
    elements.keyKind[Scan] = static_cast<std::int16_t>(kind);
    elements.defaultColor[kind] = static_cast<std::int16_t>(colour);
    elements.defaultCycle[kind] = static_cast<std::int16_t>(cycle);
  }
};

TEST_F(PlaceElement, ColourRules) {
  struct Case { int defaultColour; std::int16_t switchOn; int expected; };
  // 255 stands for the current colour. 254 turns its foreground into the background under white:
  // 0x1C & 7 is 4, and 4 x 16 + 15 is 79. Other values are used as they are. With the switch at 0
  // the current colour wins in each case.
  const Case cases[] = {
      {255, -1, 0x1C},
      {254, -1, (0x1C & 7) * 16 + 15},
      {12, -1, 12},
      {12, 0, 0x1C},
      {254, 0, 0x1C},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.defaultColour);
    assign(22, c.defaultColour, -1);
    editor.defaultColours = c.switchOn;
    placeElement(Scan, shiftHeld());
    EXPECT_EQ(board.kindAt(20, 10), 22);
    EXPECT_EQ(board.colourAt(20, 10), c.expected);
  }
}

TEST_F(PlaceElement, StatsFollowTheDefaultCycle) {
  addStat(20, 10, 3);
  assign(KindObject, 255, 3);
  // The old stat and its 3-byte program go first. The new stat gets index 1 again, so a file left
  // there would lie at the index of a stat that does not own it.
  placeElement(Scan, shiftHeld());
  ASSERT_EQ(board.statIndexAt(20, 10), 1) << "old stat deleted, new one made";
  EXPECT_EQ(board.stats[1].cycle(), 3);
  EXPECT_EQ(board.stats[1].programLength(), 0);
  EXPECT_FALSE(program(1).has_value());

  assign(22, 255, -1);
  placeElement(Scan, shiftHeld());
  EXPECT_EQ(board.statIndexAt(20, 10), -1);
  EXPECT_EQ(board.statCount(), 0);
  EXPECT_NE(screenRow(4, 62, 80).find("ST  0"), std::string::npos) << "clip panel redrawn";
}

TEST_F(PlaceElement, ShiftKeepsTheStat) {
  int s = addStat(20, 10, 3);
  assign(22, 12, -1);
  editor.defaultColours = -1;
  screen.shift = true;
  // Without Shift, the cycle of -1 would delete the stat and the default colour 12 would apply.
  // Shift changes only the tile, and the stat stays with it.
  placeElement(Scan, shiftHeld());
  EXPECT_EQ(board.statIndexAt(20, 10), s);
  EXPECT_EQ(board.kindAt(20, 10), 22);
  EXPECT_EQ(board.colourAt(20, 10), 0x1C) << "Shift always takes the current colour";
}

TEST_F(PlaceElement, ThePlayerStaysThePlayer) {
  board.cursorX = 1;
  board.cursorY = 1;
  // A wrong colour on purpose: placing on the player's cell puts the player's own colour back, and
  // the default cycle of 2 makes no second stat there.
  board.colourAt(1, 1) = 5;
  assign(22, 12, 2);
  placeElement(Scan, shiftHeld());
  EXPECT_EQ(board.kindAt(1, 1), KindPlayer);
  EXPECT_EQ(board.colourAt(1, 1), PlayerColour);
  EXPECT_EQ(board.statIndexAt(1, 1), 0);
  EXPECT_EQ(board.statCount(), 0);
}

TEST_F(PlaceElement, AFullTableLeavesTheTileWithoutAStat) {
  board.info.setStatCount(MaxStatIndex);
  assign(KindObject, 255, 3);
  placeElement(Scan, shiftHeld());
  // Unlike plotClip, which empties the cell when the table is full, placing keeps the tile.
  EXPECT_EQ(board.kindAt(20, 10), KindObject);
  EXPECT_EQ(board.statIndexAt(20, 10), -1);
}

}  // namespace
