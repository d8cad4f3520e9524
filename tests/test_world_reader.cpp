// Reading board records: tile runs, stats, program files and every
// condition that ends the program.
#include "support.h"

namespace {
// The tests build a record in memory, pass it through decode() and then look at the global board,
// the program files on disk or the fatal message. The board is shared state: what one decode
// leaves stays in place until the next decode or resetState() changes it. makeSession() comes
// first in each test, because program files go into the session directory and carry the session's
// id.
class ReaderTest : public TempDirTest {
 protected:
  // Decodes the record as board 3; returns the fatal message or "".
  std::string decode(const Bytes &record) {
    // The record goes through a real file, so end-of-file messages name REC.BRD. Board number 3
    // decides the program file names, such as 3.001.
    writeBytes("REC.BRD", record);
    BinaryFile f("REC.BRD", BinaryFile::Read);
    board.number = 3;
    return exitOf([&] { decodeBoard(f); }).message;
  }
};

// Each triple is count, kind, colour, one byte each. Nothing checks that the counts add up to 1500
// tiles, so a test can overshoot on purpose.
Bytes runsOf(std::initializer_list<std::array<int, 3>> runs) {
  Bytes b;
  for (auto &r : runs)
    b.insert(b.end(), {static_cast<std::uint8_t>(r[0]), static_cast<std::uint8_t>(r[1]), static_cast<std::uint8_t>(r[2])});
  return b;
}
}  // namespace

TEST_F(ReaderTest, TileRunsAndTheirLimits) {
  makeSession();
  struct Case {
    const char *what;
    Bytes runs;
    const char *error;
  };
  // A board has 60 * 25 = 1500 tiles. Five runs of 256 plus 220 make exactly 1500, six of 256 make
  // 1536, and five of 255 plus 226 make 1501.
  const Case cases[] = {
      {"count 0 is 256 tiles", runsOf({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {220, 1, 2}}), ""},
      {"a sixth run of 256 overshoots",
       runsOf({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}}), "Too long RLE found; terminating."},
      {"one tile too many", runsOf({{255, 1, 2}, {255, 1, 2}, {255, 1, 2}, {255, 1, 2}, {255, 1, 2}, {226, 1, 2}}),
       "Too long RLE found; terminating."},
      {"ends exactly on the last tile", fillRuns(5, 6), ""},
  };
  for (const auto &c : cases) {
    BoardSpec b;
    b.runs = c.runs;
    b.stats.push_back(statAt(1, 1));
    EXPECT_EQ(decode(boardRecord(b)), c.error) << c.what;
  }
}

TEST_F(ReaderTest, RunsCrossRowEnds) {
  makeSession();
  BoardSpec b;
  // 169 tiles take the first two rows and x = 1..49 of row 3; the next run
  // of 20 starts at x = 50 of row 3.
  b.runs = runsOf({{169, 0, 0}, {20, 22, 14}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {36, 0, 0}});
  b.stats.push_back(statAt(1, 1));
  ASSERT_EQ(decode(boardRecord(b)), "");
  EXPECT_EQ(board.kindAt(49, 3), 0);
  // The run of 20 fills x = 50..60 of row 3, which is 11 tiles, and its other 9 land on x = 1..9
  // of row 4.
  for (int x = 50; x <= 60; ++x) EXPECT_EQ(board.kindAt(x, 3), 22) << x;
  for (int x = 1; x <= 9; ++x) EXPECT_EQ(board.colourAt(x, 4), 14) << x;
  EXPECT_EQ(board.kindAt(10, 4), 0);
}

TEST_F(ReaderTest, StatCounts) {
  makeSession();
  {
    BoardSpec b;
    b.runs = fillRuns(0, 0);
    b.statCount = 255;
    // A count of 255 means 256 records, since index 0 is the player's and isn't counted. Every
    // record gets its own cell: index 255 lands on x = 1 + 15 = 16, y = 1 + 4 = 5.
    for (int i = 0; i <= 255; ++i) b.stats.push_back(statAt(1 + i % 60, 1 + i / 60));
    ASSERT_EQ(decode(boardRecord(b)), "");
    EXPECT_EQ(board.statCount(), 255);
    EXPECT_EQ(board.statIndexAt(16, 5), 255);
  }
  {
    BoardSpec b;
    b.runs = fillRuns(0, 0);
    b.statCount = 256;
    EXPECT_EQ(decode(boardRecord(b)), "Too many stats; terminating.");
  }
  {
    // A negative count reads no record at all, not even the player's.
    resetState();
    // The 42 is a marker: it survives only if the decoder leaves record 0 alone.
    board.stats[0].setU8(StatRecord::X, 42);
    BoardSpec b;
    b.runs = fillRuns(0, 0);
    b.statCount = -1;
    ASSERT_EQ(decode(boardRecord(b)), "");
    EXPECT_EQ(board.stats[0].x(), 42);
    EXPECT_EQ(board.statIndexAt(42, 0 + 1), -1);
  }
}

TEST_F(ReaderTest, StatsOffTheBoardAndSharedCells) {
  makeSession();
  BoardSpec b;
  b.runs = fillRuns(0, 0);
  b.statCount = 4;
  // Records 1 and 2 sit one column outside the board. They keep their coordinates, but must not
  // claim the nearest edge cells, (1, 3) and (60, 1).
  b.stats = {statAt(5, 5), statAt(0, 3), statAt(61, 1), statAt(7, 7), statAt(7, 7)};
  ASSERT_EQ(decode(boardRecord(b)), "");
  EXPECT_EQ(board.stats[1].x(), 0);
  EXPECT_EQ(board.stats[2].x(), 61);
  EXPECT_EQ(board.statIndexAt(1, 3), -1);
  EXPECT_EQ(board.statIndexAt(60, 1), -1);
  EXPECT_EQ(board.statIndexAt(7, 7), 4);  // the higher index wins
  EXPECT_EQ(board.statIndexAt(5, 5), 0);
}

TEST_F(ReaderTest, ProgramsGoToProgramFiles) {
  makeSession(1234);
  BoardSpec b;
  b.runs = fillRuns(0, 0);
  b.statCount = 3;
  // The third argument is the program length: 5 bytes of text, -1 for a stat bound to another's
  // program, 0 for none. Only the first of these has bytes in the record.
  b.stats = {statAt(1, 1), statAt(2, 1, 5), statAt(3, 1, -1), statAt(4, 1, 0)};
  b.programs = {"", "@abc\r", "", ""};
  ASSERT_EQ(decode(boardRecord(b)), "");
  Bytes p = readBytes("TOLVEK.DIR/3.001");
  // Session id 1234 is 0x04D2, stored low byte first in four bytes. The length 5 follows in two
  // bytes, then the text.
  Bytes want = {0xD2, 0x04, 0, 0, 5, 0, '@', 'a', 'b', 'c', '\r'};
  EXPECT_EQ(p, want);
  EXPECT_FALSE(fileExists("TOLVEK.DIR/3.002"));  // bound: no file, no bytes
  EXPECT_FALSE(fileExists("TOLVEK.DIR/3.003"));
  EXPECT_EQ(board.stats[3].x(), 4);  // the records after the text were read in step
}

TEST_F(ReaderTest, SizeFieldMustMatch) {
  makeSession();
  BoardSpec b = playerBoard("X");
  Bytes good = boardRecord(b);
  // The size field doesn't count its own two bytes.
  int actual = static_cast<int>(good.size()) - 2;
  b.sizeOverride = actual + 1;
  EXPECT_EQ(decode(boardRecord(b)), "Board size in header is: " + std::to_string(actual + 1) +
                                        " \nActual board size is: " + std::to_string(actual) +
                                        " \nBoard size does not match; terminating.");
  // 40000 - 65536 = -25536. The minus sign takes the place of the blank that stands before a
  // positive number in the message.
  b.sizeOverride = 40000;  // read as signed: negative, never equal
  EXPECT_NE(decode(boardRecord(b)).find("Board size in header is:-25536 "), std::string::npos);
}

TEST_F(ReaderTest, TruncatedRecordsEndCleanly) {
  makeSession();
  BoardSpec b;
  b.runs = fillRuns(0, 0);
  b.statCount = 1;
  b.stats = {statAt(1, 1), statAt(2, 2, 40)};
  b.programs = {"", std::string(40, 'x')};
  Bytes rec = boardRecord(b);
  // The cuts run from an empty file, through half a size field and the middle of the 53-byte
  // header, to a record that lacks only the last byte of its 40-byte program.
  for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(30), std::size_t(100), rec.size() - 141, rec.size() - 1}) {
    Bytes part(rec.begin(), rec.begin() + static_cast<long>(cut));
    EXPECT_EQ(decode(part), "Unexpected end of file: REC.BRD") << cut;
  }
}
