// Board exchange: exporting and importing .BRD files and adding boards.
#include "support.h"

#include "app/app.h"

namespace {
// Each test starts with a world of three boards open and board 0 current, which has an object with
// a program and a second stat without one of its own.
class ExchangeTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::vector<BoardSpec> boards;
    for (int i = 0; i < 3; ++i) boards.push_back(playerBoard("Board " + std::to_string(i), 30, 12));
    // The reference is taken only after all boards are added, since a later push_back could move
    // them and leave it dangling.
    BoardSpec &b = boards[0];
    // The count leaves out the player's stat: 2 here goes with three stats and three program
    // entries.
    b.statCount = 2;
    b.stats.push_back(statAt(30, 13, 6));   // over the empty run below the player
    b.stats.push_back(statAt(31, 13, -1));
    b.stats[1].setCycle(3);
    b.stats[2].setCycle(3);
    b.programs = {"", "@obj\r#", ""};
    writeBytes("X.ZZT", worldFile(boards));
    startUp("X");
  }
  // The board is returned as a copy, so later edits or switches do not change what the caller
  // holds.
  BoardState boardAfterLoad(int n) {
    switchBoard(n);
    return board;
  }
};

void expectSameBoard(const BoardState &a, const BoardState &b) {
  // The first two header bytes are left out of the comparison, and so is the board number, so a
  // board can be compared with its copy under another number.
  EXPECT_TRUE(std::equal(a.header.bytes.begin() + 2, a.header.bytes.end(), b.header.bytes.begin() + 2));
  EXPECT_EQ(a.info, b.info);
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 60; ++x) {
      ASSERT_EQ(a.kind[y - 1][x - 1], b.kind[y - 1][x - 1]) << x << "," << y;
      ASSERT_EQ(a.colour[y - 1][x - 1], b.colour[y - 1][x - 1]) << x << "," << y;
      ASSERT_EQ(a.statAt[y - 1][x - 1], b.statAt[y - 1][x - 1]) << x << "," << y;
    }
  // The bound is inclusive because stat 0, the player's, is not part of the count.
  for (int i = 0; i <= a.statCount(); ++i) EXPECT_EQ(a.stats[i], b.stats[i]) << i;
}
}  // namespace

TEST_F(ExchangeTest, ExportThenImportUnderAnotherNumber) {
  // These edits are in memory only, so the export has to take the board from there and not from
  // its stored file.
  board.kindAt(5, 5) = 21;
  board.colourAt(5, 5) = 14;
  BoardState exported = board;
  runKeys("<c-n>saved<enter>");
  Bytes file = readBytes("saved.BRD");  // created with the name as typed
  RefWorld ref = refDecode(file, true);
  ASSERT_TRUE(ref.ok);
  EXPECT_EQ(ref.boards[0].programs[1], Bytes({'@', 'o', 'b', 'j', '\r', '#'}));
  // The record opens with its own length, which does not count the two bytes that hold it.
  EXPECT_EQ(static_cast<std::size_t>(getI16(file.data())), file.size() - 2);

  // Importing over a different board shows that the contents are replaced while the number stays
  // 2.
  switchBoard(2);
  runKeys("<c-l>saved<enter>");
  EXPECT_EQ(board.number, 2);
  expectSameBoard(board, exported);
  Bytes p = readBytes("TOLVEK.DIR/2.001");
  // A program file starts with six bytes that are not program text, so the comparison begins after
  // them.
  EXPECT_EQ(Bytes(p.begin() + 6, p.end()), Bytes({'@', 'o', 'b', 'j', '\r', '#'}));
  // The import reaches the board file once the board is stored.
  switchBoard(0);
  // The switch to board 0 has just stored board 2, so this compares what is read back from disk,
  // not what was in memory.
  expectSameBoard(boardAfterLoad(2), exported);
}

TEST_F(ExchangeTest, ExportReplacesAnExistingFile) {
  // The filler is no board record, so the decode below succeeds only if the export replaced it.
  // The name is typed in lower case and still has to find this file.
  writeBytes("OLD.BRD", Bytes(5000, 0xAA));
  runKeys("<c-n>old<enter>");
  RefWorld ref = refDecode(readBytes("OLD.BRD"), true);
  EXPECT_TRUE(ref.ok);
  runKeys("<c-n><enter>");  // an empty name does nothing
  EXPECT_TRUE(refDecode(readBytes("OLD.BRD"), true).ok);
}

TEST_F(ExchangeTest, RefusedExportLeavesNoFileAndKeepsTheOld) {
  board.stats[1].setProgramLength(32000);  // measured, never read
  // The first Enter ends the name and the second answers the refusal.
  runKeys("<c-n>big<enter><enter>");
  EXPECT_FALSE(fileExists("BIG.BRD"));
  // No key is queued for the refusal this time, so the export stops while its message is still on
  // the screen.
  keys("big<enter>");
  untilKeysEnd(exportBoard);  // once more, to read the screen while it waits
  EXPECT_EQ(screenRow(3, 1, 20), "Board size too long:");
  EXPECT_EQ(screenRow(4, 1, 19), "Board not exported.");
  writeBytes("KEEP.BRD", Bytes{1, 2, 3});
  runKeys("<c-n>keep<enter><enter>");
  EXPECT_EQ(readBytes("KEEP.BRD"), (Bytes{1, 2, 3}));
  for (auto &e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().find("tmp"), std::string::npos) << e.path();
}

TEST_F(ExchangeTest, ImportMissingOrDamagedChangesNothing) {
  BoardState before = board;
  // This is the program of stat 1 on the current board. The damaged file below also has a program
  // for stat 1, so an import that wrote programs before checking the whole record would overwrite
  // it.
  Bytes program = readBytes("TOLVEK.DIR/0.001");
  runKeys("<c-l>nothere<enter><space>");
  expectSameBoard(board, before);
  keys("nothere<enter>");
  untilKeysEnd(importBoard);
  EXPECT_EQ(screenRow(3, 1, 14), "File not found");
  BoardSpec bad = playerBoard("Bad");
  bad.statCount = 1;
  bad.stats.push_back(statAt(2, 2, 4));
  bad.programs = {"", "zzzz"};
  bad.sizeOverride = 7;
  writeBytes("BAD.BRD", boardRecord(bad));
  runKeys("<c-l>bad<enter><space>");
  expectSameBoard(board, before);
  EXPECT_EQ(readBytes("TOLVEK.DIR/0.001"), program);
  Bytes rec = boardRecord(playerBoard("Cut"));
  // Only the first 100 bytes are kept, so the record ends before the length it states.
  writeBytes("CUT.BRD", Bytes(rec.begin(), rec.begin() + 100));
  runKeys("<c-l>cut<enter><space>");
  expectSameBoard(board, before);
}

TEST_F(ExchangeTest, RealBoardFilesImport) {
  std::vector<std::string> files;
  std::error_code ec;
  // With an error code, a folder that is not there gives an empty list instead of an exception,
  // and the test is then skipped.
  for (auto &e : std::filesystem::directory_iterator(worldsDir() + "/boards", ec)) files.push_back(e.path().string());
  if (files.empty()) GTEST_SKIP() << "no board files";
  int imported = 0;
  for (const auto &path : files) {
    SCOPED_TRACE(path);
    RefWorld ref = refDecode(readBytes(path), true);
    // A link cannot be created over an existing name. Removing it leaves the board file it points
    // to untouched.
    std::filesystem::remove("IN.BRD");
    std::filesystem::create_symlink(path, "IN.BRD");
    // Taken anew for each file, because the board in memory is by then the last one imported.
    BoardState before = board;
    runKeys("<c-l>in<enter><space>");
    if (!ref.ok) {
      expectSameBoard(board, before);
      continue;
    }
    ++imported;
    const RefBoard &r = ref.boards[0];
    ASSERT_EQ(board.statCount() + 1, static_cast<int>(r.stats.size()));
    // The decoder lists tiles row by row, 60 to a row: tile 659 is row 10, column 59, counted from
    // 0.
    for (int t = 0; t < 1500; ++t) {
      ASSERT_EQ(board.kind[t / 60][t % 60], r.tiles[t].first);
      ASSERT_EQ(board.colour[t / 60][t % 60], r.tiles[t].second);
    }
    for (std::size_t i = 0; i < r.stats.size(); ++i) {
      EXPECT_TRUE(std::equal(r.stats[i].begin(), r.stats[i].end(), board.stats[i].bytes.begin()));
      if (!r.programs[i].empty()) {
        Bytes p = readBytes(sessionFileName(0, static_cast<int>(i)));
        EXPECT_EQ(Bytes(p.begin() + 6, p.end()), r.programs[i]);
      }
    }
  }
  EXPECT_EQ(imported, static_cast<int>(files.size()));  // every shared board file is valid
}

TEST_F(ExchangeTest, AddBoard) {
  runKeys("A<enter>");  // an empty name adds nothing
  EXPECT_EQ(worldHeader.i16(WorldHeader::LastBoard), 2);
  EXPECT_FALSE(fileExists("TOLVEK.DIR/3.999"));
  EXPECT_EQ(board.number, 0);
  EXPECT_EQ(countedToText(board.header.at(BoardHeader::Name), 50), "Board 0");

  // Both fields are set away from the values a new board might start with, to tell what is cleared
  // from what is carried over: the exit goes back to 0 and the shots stay 9.
  board.info.setU8(BoardInfo::ExitNorth, 2);
  board.info.setU8(BoardInfo::MaxShots, 9);
  runKeys("ANew one<enter>");
  EXPECT_EQ(worldHeader.i16(WorldHeader::LastBoard), 3);
  EXPECT_EQ(board.number, 3);
  EXPECT_EQ(countedToText(board.header.at(BoardHeader::Name), 50), "New one");
  EXPECT_EQ(board.header.i16(BoardHeader::Size), 1);
  EXPECT_EQ(board.statCount(), 0);
  EXPECT_EQ(board.info.u8(BoardInfo::ExitNorth), 0);
  EXPECT_EQ(board.info.u8(BoardInfo::MaxShots), 9);  // carried from the board before
  EXPECT_EQ(board.kindAt(30, 12), 4);
  EXPECT_EQ(board.statIndexAt(30, 12), 0);
  EXPECT_EQ(board.stats[0].cycle(), 1);
  EXPECT_EQ(board.kindAt(30, 13), 0);
  EXPECT_EQ(board.statIndexAt(30, 13), -1);
  EXPECT_TRUE(fileExists("TOLVEK.DIR/3.999"));
  Bytes d = readBytes("TOLVEK.DIR/0.900");
  // The directory file has to name the new last board as well, so the addition is on disk and not
  // just in the header in memory.
  EXPECT_EQ(getI16(d.data() + 4), 3);

  // Up to 251 boards: from 249 one more, from 250 none.
  worldHeader.setI16(WorldHeader::LastBoard, 249);
  // Numbers start at 0, so 250 is the last of 251. Only the header was raised to 249; the boards
  // in between were never made.
  runKeys("Aquarter<enter>");
  EXPECT_EQ(board.number, 250);
  EXPECT_EQ(worldHeader.i16(WorldHeader::LastBoard), 250);
  // No name or Enter follows, because at the limit the key has to be turned down before the prompt
  // opens.
  runKeys("A");
  EXPECT_EQ(worldHeader.i16(WorldHeader::LastBoard), 250);
  EXPECT_EQ(board.number, 250);
  EXPECT_EQ(screenRow(1, 62, 67), "TOLVEK") << "the name prompt must not open";
}
