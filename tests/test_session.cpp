// Session store: file names, the identifier, board files, the board
// directory and the session state file.
#include "support.h"

#include "app/app.h"

// Checks how session data lands on disk and comes back. The tests write through the session calls,
// look at the raw bytes at fixed offsets, then wipe the global state and load again, so both the
// layout and the round trip are covered. The files of a session start with its 4-byte identifier,
// and a load compares that stamp with session.id before the contents count. The board calls work
// on whichever board board.number selects, so each test sets that number first.
TEST(SessionFileName, Names) {
  struct Case { int b, f; const char *name; };
  // File numbers are padded to three digits, so 7 gives ".007". Number 1000 ignores the board: (5,
  // 1000) gives 0.555, one file shared by all boards.
  const Case cases[] = {{0, 900, "TOLVEK.DIR/0.900"}, {12, 7, "TOLVEK.DIR/12.007"},
                        {250, 999, "TOLVEK.DIR/250.999"}, {5, 1000, "TOLVEK.DIR/0.555"},
                        {0, 800, "TOLVEK.DIR/0.800"}, {3, 255, "TOLVEK.DIR/3.255"}};
  for (const auto &c : cases) EXPECT_EQ(sessionFileName(c.b, c.f), c.name);
}

using SessionTest = TempDirTest;

TEST_F(SessionTest, IdentifierCountsUpPerNewSession) {
  allocateSessionId();
  EXPECT_EQ(session.id, FirstSessionId);
  Bytes id = readBytes("TOLVEK.DIR/SESSION.ID");
  // 4 bytes of identifier plus the 20 characters of the date and time stamp.
  ASSERT_EQ(id.size(), 24u);
  EXPECT_EQ(getI32(id.data()), FirstSessionId);
  std::string stamp(id.begin() + 4, id.end());
  // " MM-DD-YYYY HH:MM:SS"
  EXPECT_EQ(stamp[0], ' ');
  EXPECT_EQ(stamp[3], '-');
  EXPECT_EQ(stamp[6], '-');
  EXPECT_EQ(stamp[11], ' ');
  EXPECT_EQ(stamp[14], ':');
  EXPECT_EQ(stamp[17], ':');
  allocateSessionId();
  EXPECT_EQ(session.id, FirstSessionId + 1);
  // Cleared in memory so that the value can only come from the file; reading must not count it up.
  session.id = 0;
  readSessionId();
  EXPECT_EQ(session.id, FirstSessionId + 1);
  EXPECT_EQ(getI32(readBytes("TOLVEK.DIR/SESSION.ID").data()), FirstSessionId + 1);
}

TEST_F(SessionTest, BoardFilesAndDirectory) {
  makeSession(99);
  worldHeader.setI16(WorldHeader::LastBoard, 5);
  // The smallest and the largest stat count; the second pass overwrites the first one's file.
  for (int count : {0, 255}) {
    board.number = 3;
    board.info.setStatCount(count);
    textToCounted(board.header.at(BoardHeader::Name), 50, "Three");
    board.kindAt(60, 25) = 21;
    board.colourAt(60, 25) = 14;
    board.statIndexAt(60, 25) = static_cast<std::int16_t>(count);
    board.stats[count].setU8(StatRecord::X, 60);
    storeBoard();
    Bytes f = readBytes("TOLVEK.DIR/3.999");
    // 145 bytes before the cells, 60 x 25 cells of 6 bytes, then 33 bytes for each of count + 1
    // stats: 145 + 9000 + 33 = 9178, and 145 + 9000 + 256 x 33 = 17593.
    EXPECT_EQ(f.size(), count == 0 ? 9178u : 17593u);
    EXPECT_EQ(getI32(f.data()), 99);
    // The last cell: colour, kind, stat index.
    EXPECT_EQ(getI16(f.data() + 145 + 6 * 1499), 14);
    EXPECT_EQ(getI16(f.data() + 147 + 6 * 1499), 21);
    EXPECT_EQ(getI16(f.data() + 149 + 6 * 1499), count);
    Bytes d = readBytes("TOLVEK.DIR/0.900");
    EXPECT_EQ(getI32(d.data()), 99);
    EXPECT_EQ(getI16(d.data() + 4), 5);
    ASSERT_GE(d.size(), 165u + 53u);
    EXPECT_EQ(d[165 + 2], 5);  // the name's length byte, board 3's header at 6 + 53 x 3
    EXPECT_EQ(countedToText(d.data() + 167, 50), "Three");
  }
  // Loading gives back the same board; a number beyond the last loads board 0.
  BoardState stored = board;
  board = BoardState{};
  board.number = 3;
  loadBoard();
  EXPECT_EQ(board.header, stored.header);
  EXPECT_EQ(board.kindAt(60, 25), 21);
  EXPECT_EQ(board.statIndexAt(60, 25), 255);
  EXPECT_EQ(board.stats[255], stored.stats[255]);

  // Board 0 must be stored first, because asking for 7 when the last board is 5 falls back to its
  // file.
  board.number = 0;
  storeBoard();
  board.number = 7;
  loadBoard();
  EXPECT_EQ(board.number, 0);
}

TEST_F(SessionTest, StampAndMissingFiles) {
  makeSession(5);
  worldHeader.setI16(WorldHeader::LastBoard, 1);
  board.number = 1;
  storeBoard();
  session.id = 6;
  EXPECT_EQ(exitOf(loadBoard), (ProgramExit{1, "Session mismatch; program terminated."}))
      << "a foreign stamp must end the program";
  session.id = 5;
  board.number = 0;  // never stored
  EXPECT_EQ(exitMessage(loadBoard), "Session file missing: TOLVEK.DIR/0.999");
}

TEST_F(SessionTest, StateFileRoundTrip) {
  makeSession(41);
  worldHeader.setI16(WorldHeader::WorldType, -1);
  worldHeader.setI16(WorldHeader::LastBoard, 2);
  worldHeader.setI16(WorldHeader::Gems, 17);
  // The longest name start-up accepts.
  session.worldFileName = "ABCDEFGHIJKLMNOP.ZZT";  // 20 characters
  board.number = 2;
  board.cursorX = 33;
  board.cursorY = 12;
  tool.clipColour = 0x1E;
  tool.clipKind = 36;
  tool.clipStat = statAt(9, 9, -1000);
  tool.clipStat.setCycle(3);
  tool.currentColour = 0x4F;
  // Both editor values differ from those a new session sets, so a restore that skipped them would
  // show.
  editor.statView = -1;
  editor.defaultColours = 0;
  for (int i = 0; i < 19; ++i) {
    tool.patternColour[i] = static_cast<std::int16_t>(i + 100);
    tool.patternKind[i] = static_cast<std::int16_t>(i + 1);
  }
  tool.patternCount = 7;
  board.markAt(4, 4) = -1;
  ToolState tools = tool;
  // Saving the session ends the program, so the throw is the normal outcome and the file is
  // complete by then.
  EXPECT_THROW(saveSession(), ProgramExit);
  Bytes f = readBytes("TOLVEK.DIR/0.800");
  ASSERT_EQ(f.size(), 664u);
  EXPECT_EQ(f[4], 20);

  // session.id survives this reset, which is why the stamp still matches below.
  resetState();
  worldHeader = WorldHeader{};
  session.worldFileName.clear();
  restoreSession();
  EXPECT_EQ(session.worldFileName, "ABCDEFGHIJKLMNOP.ZZT");
  EXPECT_EQ(worldHeader.i16(WorldHeader::Gems), 17);
  EXPECT_EQ(board.number, 2);
  EXPECT_EQ(board.cursorX, 33);
  EXPECT_EQ(board.cursorY, 12);
  EXPECT_EQ(tool.clipStat, tools.clipStat);
  EXPECT_EQ(tool.clipKind, 36);
  EXPECT_EQ(tool.clipColour, 0x1E);
  EXPECT_EQ(tool.currentColour, 0x4F);
  EXPECT_EQ(tool.patternColour, tools.patternColour);
  EXPECT_EQ(tool.patternKind, tools.patternKind);
  EXPECT_EQ(tool.patternCount, 7);
  EXPECT_EQ(editor.statView, -1);
  EXPECT_EQ(editor.defaultColours, 0);
  EXPECT_EQ(board.markAt(4, 4), 0);  // marks are not kept

  session.id = 42;  // a newer session makes the state unrestorable
  EXPECT_EQ(exitMessage(restoreSession), "Session mismatch; program terminated.");
}
