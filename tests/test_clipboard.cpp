// The block clipboard file and the clipboard program file.
#include <functional>

#include "board/board.h"
#include "board/region.h"
#include "support.h"

namespace {

// The session id. The foreign file further down is built with Id + 1, so it belongs to some other
// session.
constexpr std::int32_t Id = 321;
// Far from the low cells the tests work on, so the player is reached on purpose: from a cursor at
// (10, 5) it takes the offsets 30 and 15.
constexpr int PlayerX = 40, PlayerY = 20;
const std::string BlockFile = "TOLVEK.DIR/0.557";
const std::string ClipFile = "TOLVEK.DIR/0.555";

class Clipboard : public TempDirTest {
 protected:
  // The player has to agree in three places: the tile, the stat index of its cell, and the
  // position held in stats[0].
  void SetUp() override {
    TempDirTest::SetUp();
    makeSession(Id);
    board.number = 2;
    board.kindAt(PlayerX, PlayerY) = KindPlayer;
    board.colourAt(PlayerX, PlayerY) = PlayerColour;
    board.statIndexAt(PlayerX, PlayerY) = 0;
    board.stats[0] = statAt(PlayerX, PlayerY);
  }
  // Places an object together with its stat and returns the index. Index 0 is the player's, so a
  // usable result is above 0.
  static int object(int x, int y, int colour, int p1) {
    int n = createStat(x, y);
    EXPECT_GT(n, 0);
    board.kindAt(x, y) = KindObject;
    board.colourAt(x, y) = static_cast<std::int16_t>(colour);
    board.stats[n].setU8(StatRecord::P1, p1);
    return n;
  }
  // One clipboard entry: four 16-bit words, then the raw stat record if there is one. The helper
  // does not adjust the colour, so callers that pass a record subtract 256 themselves: 0x1F
  // becomes -225, whose low byte is still 0x1F.
  static void entry(Bytes &b, int dx, int dy, int colourWord, int kind, const StatRecord *s = nullptr) {
    appendI16(b, dx);
    appendI16(b, dy);
    appendI16(b, colourWord);
    appendI16(b, kind);
    if (s) b.insert(b.end(), s->bytes.begin(), s->bytes.end());
  }
  // The end is a pair of offsets alone, four bytes with no colour or kind after them.
  static void terminator(Bytes &b) {
    appendI16(b, 256);
    appendI16(b, 256);
  }
  // The record says (1, 1), which is not where it gets pasted, so a test can tell that the
  // position was set anew. The cycle of 3 shows that other fields come through.
  static StatRecord recordWith(int p1, int length) {
    StatRecord s = statAt(1, 1, length);
    s.setU8(StatRecord::P1, p1);
    s.setCycle(3);
    return s;
  }
};

// ------------------------------------------------------------ writing

TEST_F(Clipboard, WriteGoesColumnByColumnRelativeToTheCursor) {
  board.cursorX = PlayerX - 1;
  board.cursorY = PlayerY - 1;
  // A mark is -1. The block is 3 columns by 2 rows with the cursor on its top left cell, so the
  // offsets start at 0.
  for (int x = PlayerX - 1; x <= PlayerX + 1; ++x)
    for (int y = PlayerY - 1; y <= PlayerY; ++y) board.markAt(x, y) = -1;
  board.kindAt(PlayerX - 1, PlayerY - 1) = 21;
  board.colourAt(PlayerX - 1, PlayerY - 1) = 14;
  int s = object(PlayerX + 1, PlayerY, 0x1F, 2);
  board.stats[s].setProgramLength(12);
  writeBlockClipboard();

  Bytes want;
  entry(want, 0, 0, 14, 21);
  entry(want, 0, 1, 0, 0);
  entry(want, 1, 0, 0, 0);
  entry(want, 1, 1, PlayerColour, KindPlayer);  // the player as a plain tile
  entry(want, 2, 0, 0, 0);
  // The record is compared as it stands on the board after the write, program length included.
  entry(want, 2, 1, 0x1F - 256, KindObject, &board.stats[s]);
  terminator(want);
  EXPECT_EQ(readBytes(BlockFile), want);
  EXPECT_EQ(board.markAt(PlayerX, PlayerY), -1) << "marks are the caller's";
}

// ------------------------------------------------------------ pasting

TEST_F(Clipboard, PasteAtTheBoardsEdgeSkipsTheRecordsOfLostEntries) {
  Bytes f;
  // Different P1 values and a nonzero program length show which record ended up on the board and
  // which of its fields was cleared.
  StatRecord lost = recordWith(9, 0), kept = recordWith(65, 77);
  entry(f, 0, 0, 0x0C, 21);
  // The entry is dropped but its record still has to be consumed, or the entries after it would be
  // read from the middle of a stat.
  entry(f, 1, 0, 0x0F - 256, KindObject, &lost);  // x = 61
  entry(f, 0, 1, 0x0D, 22);                       // y = 26
  entry(f, 30000, -30000, 0x0A, 22);
  entry(f, -1, 0, 0x1E - 256, KindObject, &kept);
  terminator(f);
  entry(f, -2, 0, 0x0B, 21);  // after the terminator: never read
  writeBytes(BlockFile, f);
  // The last column and the last row, so an offset of 1 either way leaves the board.
  board.cursorX = 60;
  board.cursorY = 25;
  pasteBlockClipboard();

  EXPECT_EQ(board.kindAt(60, 25), 21);
  EXPECT_EQ(board.colourAt(60, 25), 0x0C);
  ASSERT_EQ(board.statCount(), 1);
  int n = board.statIndexAt(59, 25);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(board.kindAt(59, 25), KindObject);
  EXPECT_EQ(board.colourAt(59, 25), 0x1E);
  const StatRecord &s = board.stats[1];
  EXPECT_EQ(s.x(), 59);
  EXPECT_EQ(s.y(), 25);
  EXPECT_EQ(s.u8(StatRecord::P1), 65);
  EXPECT_EQ(s.cycle(), 3);
  EXPECT_EQ(s.programLength(), 0) << "pasted stats carry no program";
  EXPECT_EQ(board.kindAt(58, 25), 0);
}

TEST_F(Clipboard, PasteRespectsMarksAndThePlayer) {
  int victim = object(11, 5, 0x0F, 1);
  Bytes f;
  StatRecord r = recordWith(7, 0);
  entry(f, 0, 0, 0x0C, 21);                                  // onto a marked cell
  // 10 + 30 and 5 + 15 give (40, 20). The player stays, and the record that follows must not
  // become a stat.
  entry(f, PlayerX - 10, PlayerY - 5, 0x0E - 256, 36, &r);   // onto the player
  entry(f, 1, 0, 0x09, 22);                                  // a plain tile onto a stat
  // The colour word is positive, so no record follows. The low bytes are what arrives: kind 0xFF
  // and colour 0x34.
  entry(f, 2, 0, 0x1234, 0x1FF);                             // bytes of a damaged file
  terminator(f);
  writeBytes(BlockFile, f);
  board.markAt(10, 5) = -1;
  board.cursorX = 10;
  board.cursorY = 5;
  pasteBlockClipboard();
  EXPECT_EQ(board.kindAt(10, 5), 0) << "marked cells are never overwritten";
  EXPECT_EQ(board.kindAt(PlayerX, PlayerY), KindPlayer);
  EXPECT_EQ(board.statIndexAt(PlayerX, PlayerY), 0);
  EXPECT_EQ(board.stats[0].x(), PlayerX);
  EXPECT_EQ(board.kindAt(11, 5), 22);
  EXPECT_EQ(board.statIndexAt(11, 5), -1) << "the plain tile removed stat " << victim;
  EXPECT_EQ(board.statCount(), 0);
  EXPECT_EQ(board.kindAt(12, 5), 0xFF);
  EXPECT_EQ(board.colourAt(12, 5), 0x34);
}

TEST_F(Clipboard, PasteWithAFullTableKeepsReadingInStep) {
  Bytes f;
  StatRecord r = recordWith(7, 0);
  entry(f, 0, 0, 0x0E - 256, KindObject, &r);
  entry(f, 1, 0, 0x0C, 21);
  terminator(f);
  writeBytes(BlockFile, f);
  // Raising the count alone makes the table look full; no records have to be filled in.
  board.info.setStatCount(MaxStatIndex);
  board.cursorX = 10;
  board.cursorY = 5;
  pasteBlockClipboard();
  EXPECT_EQ(board.kindAt(10, 5), KindObject) << "the tile without a stat";
  EXPECT_EQ(board.statIndexAt(10, 5), -1);
  EXPECT_EQ(board.kindAt(11, 5), 21);
  EXPECT_EQ(board.colourAt(11, 5), 0x0C);
}

TEST_F(Clipboard, AFileWithoutTerminatorIsReadToItsEnd) {
  StatRecord r = recordWith(7, 0);
  Bytes full;
  entry(full, 0, 0, 0x0C, 21);
  entry(full, 1, 0, 0x0D, 22);
  entry(full, 2, 0, 0x0E - 256, KindObject, &r);
  struct Case { const char *name; std::size_t cut; int applied; };
  // A plain entry is 8 bytes: 16 ends right after the second, and 11 ends halfway through the
  // second entry's dy. A cut inside the record drops that entry's tile as well, though its four
  // words are complete.
  const Case cases[] = {
      {"ends after an entry", 16, 2},
      {"ends inside a stat record", full.size() - 5, 2},
      {"ends inside a field", 11, 1},
      {"ends after the stat record", full.size(), 3},
      {"empty", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The count below takes any nonzero kind as an applied entry, so tiles left by the case before
    // would spoil it.
    resetState();
    writeBytes(BlockFile, Bytes(full.begin(), full.begin() + static_cast<long>(c.cut)));
    board.cursorX = 10;
    board.cursorY = 5;
    pasteBlockClipboard();
    int applied = 0;
    for (int x = 10; x <= 12; ++x) applied += board.kindAt(x, 5) != 0;
    EXPECT_EQ(applied, c.applied);
    EXPECT_EQ(board.statCount(), c.applied == 3 ? 1 : 0);
  }
}

TEST_F(Clipboard, PasteWithoutAFileDoesNothing) {
  board.cursorX = 10;
  board.cursorY = 5;
  pasteBlockClipboard();
  EXPECT_EQ(board.kindAt(10, 5), 0);
  EXPECT_FALSE(std::filesystem::exists(BlockFile));
}

TEST_F(Clipboard, WriteThenPasteCopiesAPatternWithoutPrograms) {
  int s = object(5, 5, 0x1F, 2);
  // A negative length refers to a program kept elsewhere. The copy must not share it, hence the 0
  // expected below.
  board.stats[s].setProgramLength(-s);
  board.kindAt(5, 6) = 21;
  board.colourAt(5, 6) = 9;
  board.markAt(5, 5) = board.markAt(5, 6) = -1;
  board.cursorX = 5;
  board.cursorY = 5;
  writeBlockClipboard();
  // Writing leaves the marks set and pasting skips marked cells, so they are cleared in between.
  for (auto &row : board.mark)
    for (auto &m : row) m = 0;
  board.cursorX = 20;
  board.cursorY = 10;
  pasteBlockClipboard();
  EXPECT_EQ(board.kindAt(20, 11), 21);
  EXPECT_EQ(board.colourAt(20, 11), 9);
  int n = board.statIndexAt(20, 10);
  ASSERT_GT(n, 0);
  EXPECT_NE(n, s);
  EXPECT_EQ(board.stats[n].u8(StatRecord::P1), 2);
  EXPECT_EQ(board.stats[n].programLength(), 0);
  EXPECT_EQ(board.stats[n].x(), 20);
}

// ------------------------------------------------------------ clip program

TEST_F(Clipboard, AppendingTwoLinesToAClipWithoutAProgram) {
  appendClipProgram("A\r");
  appendClipProgram("B\r");
  EXPECT_EQ(readBytes(ClipFile), programFileOf(Id, "A\rB\r"));
  // The negative length ties the clip to the program in the clipboard file, so the second append
  // went on from the first.
  EXPECT_EQ(tool.clipStat.programLength(), -ClipProgram);
  EXPECT_EQ(tool.clipStat.cycle(), 3) << "the clip was given a stat";
}

TEST_F(Clipboard, AppendingDropsABindingAndStartsAnew) {
  // Bound to another program, so the text already in the clipboard file is not the clip's and must
  // not be kept.
  tool.clipStat = statAt(0, 0, -4);
  tool.clipStat.setCycle(1);
  writeBytes(ClipFile, programFileOf(Id, "old"));
  appendClipProgram("new\r");
  Bytes b = readBytes(ClipFile);
  ASSERT_GE(b.size(), 6u);
  // The length word is at offset 4 and the text starts at 6. Four characters means that "old" is
  // gone.
  EXPECT_EQ(getI16(b.data() + 4), 4);
  EXPECT_EQ(std::string(b.begin() + 6, b.end()), "new\r");
  EXPECT_EQ(tool.clipStat.programLength(), -ClipProgram);
  // A clip that already has a stat keeps its cycle; the 3 of the test before is for a clip without
  // one.
  EXPECT_EQ(tool.clipStat.cycle(), 1);
}

TEST_F(Clipboard, AppendingToAForeignClipboardFileEndsTheProgram) {
  // With this length the append continues the existing file, and so comes upon the other session's
  // id.
  tool.clipStat = statAt(0, 0, -ClipProgram);
  tool.clipStat.setCycle(1);
  const Bytes foreign = programFileOf(Id + 1, "");
  writeBytes(ClipFile, foreign);
  EXPECT_EQ(exitMessage([] { appendClipProgram("x\r"); }), "Session mismatch; program terminated.");
  EXPECT_EQ(readBytes(ClipFile), foreign);
}

TEST_F(Clipboard, AppendingPastTheLengthLimitAppendsNothing) {
  const std::string line(300, 'x');
  std::string expected;
  for (int i = 0; i < 120; ++i) {
    appendClipProgram(line);
    // The same rule as the code under test: a line goes in whole or not at all. 109 lines make
    // 32700 bytes; the 110th would make 33000, so it and the ten after it are refused.
    if (expected.size() + line.size() <= 32767) expected += line;
  }
  Bytes b = readBytes(ClipFile);
  ASSERT_GE(b.size(), 6u);
  EXPECT_EQ(getI16(b.data() + 4), static_cast<int>(expected.size()));
  EXPECT_EQ(expected.size(), 32700u);
  // 32700 + 67 = 32767, the largest value the signed 16-bit length word can hold.
  appendClipProgram(std::string(67, 'y'));
  b = readBytes(ClipFile);
  EXPECT_EQ(getI16(b.data() + 4), 32767) << "filling up to the limit exactly is allowed";
  appendClipProgram("z");
  b = readBytes(ClipFile);
  EXPECT_EQ(getI16(b.data() + 4), 32767);
  EXPECT_EQ(b.size(), 6u + 32767u);
}

}  // namespace
