// Saving the world: the encoder's runs and sizes, and saves that must
// leave the old file exactly as it was.
#include "support.h"

#include "app/app.h"

namespace {
class SaveTest : public TempDirTest {
 protected:
  Bytes original;
  void SetUp() override {
    TempDirTest::SetUp();
    BoardSpec b0 = playerBoard("Zero", 3, 3);
    b0.statCount = 1;
    b0.stats.push_back(statAt(4, 3, 5));
    b0.programs = {"", "hello"};
    original = worldFile({b0, playerBoard("One")});
    writeBytes("KEEP.ZZT", original);
    startUp("KEEP");
  }
  bool noTempFiles() {
    for (auto &e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string() != "KEEP.ZZT" && e.path().filename().string() != "TOLVEK.DIR") return false;
    return true;
  }
};
}  // namespace

TEST_F(SaveTest, RunsAndMeasure) {
  // Every cell alike: five runs of 255 and one of 225.
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 60; ++x) {
      board.kindAt(x, y) = 22;
      board.colourAt(x, y) = 14;
    }
  board.info.setStatCount(2);
  board.stats[1].setProgramLength(100);
  board.stats[2].setProgramLength(-1);
  EXPECT_EQ(measureBoard(), 139 + 99 + 100 + 3 * 6);
  // Rows 1 to 4 are one run across the row ends, row 5 another, and the
  // 1200 cells after it five (255 four times, then 180).
  for (int x = 1; x <= 60; ++x) board.kindAt(x, 5) = 21;
  board.info.setStatCount(0);
  EXPECT_EQ(measureBoard(), 139 + 33 + 3 * 7);
}

TEST_F(SaveTest, SavedHeaderAndBanner) {
  saveWorld();
  Bytes w = readBytes("KEEP.ZZT");
  for (int i = 265; i < 496; ++i) ASSERT_EQ(w[i], ' ') << i;
  const Bytes banner = {0xB0, 0xB1, 0xB2, 0xDB, 0x20, 'T', 'O', 'L', 'V', 'E', 'K', 0x20, 0xDB, 0xB2, 0xB1, 0xB0};
  EXPECT_EQ(Bytes(w.begin() + 496, w.begin() + 512), banner);
  EXPECT_EQ(countedToText(w.data() + 29, 20), "KEEP");
  RefWorld r = refDecode(w);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.boards[0].programs[1], Bytes({'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(screenRow(1, 1, 16), "Saving KEEP.ZZT ");
  EXPECT_EQ(board.number, 0);
}

TEST_F(SaveTest, TooLargeBoardIsRefused) {
  switchBoard(1);
  board.info.setStatCount(1);
  board.stats[1] = statAt(9, 9, 32000);  // measured, never read
  board.statIndexAt(9, 9) = 1;
  keys("<space>");
  std::string expected = "Board size too long:" + numberText(measureBoard());
  saveWorld();
  EXPECT_EQ(readBytes("KEEP.ZZT"), original);
  EXPECT_TRUE(noTempFiles());
  EXPECT_TRUE(screenHas(expected)) << screenDump();
  EXPECT_EQ(board.number, 1);  // back on the board it was on
}

TEST_F(SaveTest, ForeignProgramFileMidSaveKeepsTheOldFile) {
  Bytes p = readBytes("TOLVEK.DIR/0.001");
  putI32(p.data(), session.id + 1);
  writeBytes("TOLVEK.DIR/0.001", p);
  switchBoard(1);  // board 0's program is read while saving
  EXPECT_EQ(exitMessage(saveWorld), "Session mismatch; program terminated.") << "a foreign stamp ends the program";
  EXPECT_EQ(readBytes("KEEP.ZZT"), original);
  EXPECT_TRUE(noTempFiles());
}

TEST_F(SaveTest, MissingProgramFileMidSaveKeepsTheOldFile) {
  std::filesystem::remove("TOLVEK.DIR/0.001");
  EXPECT_THROW(saveWorld(), ProgramExit);
  EXPECT_EQ(readBytes("KEEP.ZZT"), original);
  EXPECT_TRUE(noTempFiles());
}
