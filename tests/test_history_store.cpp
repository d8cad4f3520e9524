// The undo history's store: steps recorded from board images and program
// files, undone and redone byte for byte, read back from their files, and
// refused when the file is damaged or another session's.
#include <cerrno>
#include <filesystem>
#include <optional>

#include "board/history.h"
#include "support.h"

namespace {

// Runs the undo history against real files in a temporary directory. SetUp() writes a world file
// of two boards, makes board 1 current with the player as its stat 0, and turns recording on.
// Tests change the board inside step() and compare saved() snapshots, which hold the board file
// and program files as bytes, before and after undoSteps() and redoSteps(). Calling resetHistory()
// midway makes the counts that follow come from the history file instead of memory.
class HistoryStore : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    makeSession(5150);
    writeBytes("H.ZZT", worldFile({playerBoard("one", 3, 3), playerBoard("two")}));
    resetHistory();
    setHistoryEnabled(true);
    board.number = 1;
    worldHeader.setI16(WorldHeader::LastBoard, 1);
    board.kindAt(3, 3) = KindPlayer;
    board.statIndexAt(3, 3) = 0;
    board.stats[0] = statAt(3, 3);
    board.info.setStatCount(0);
    // The board goes to disk before the history hears of it, so the board file and the board in
    // memory agree when recording starts.
    storeBoard();
    historyBoardLoaded();
  }
  void TearDown() override {
    setHistoryEnabled(false);
    // The limit outlives the fixture: the 8000 bytes one test sets would otherwise carry over to
    // the next.
    setHistoryByteLimit(0);
    resetHistory();
    TempDirTest::TearDown();
  }

  // What belongs to the board on disk: its board file and its program files.
  struct Saved {
    Bytes boardFile;
    std::vector<std::optional<Bytes>> programs;
    bool operator==(const Saved &) const = default;
  };
  // Writes the board file as a side effect, so edits still in memory are part of the snapshot. A
  // program file that does not exist becomes nullopt, which differs from an empty file. Indexes 0
  // to 7 are enough for the few stats these tests create.
  Saved saved() {
    storeBoard();
    Saved s{readBytes(sessionFileName(board.number, 999)), {}};
    for (int i = 0; i < 8; ++i) {
      std::string p = sessionFileName(board.number, i);
      s.programs.push_back(std::filesystem::exists(p) ? std::optional<Bytes>(readBytes(p)) : std::nullopt);
    }
    return s;
  }

  // An object at (x, y) with its own program.
  int object(int x, int y, const std::string &text) {
    int n = createStat(x, y);
    board.kindAt(x, y) = KindObject;
    board.colourAt(x, y) = 15;
    board.stats[n].setProgramLength(static_cast<int>(text.size()));
    // Announced before the write, while the program file is still as it was, so the history can
    // keep the old state.
    historyProgramChanging(board.number, n);
    writeBytes(sessionFileName(board.number, n), programFileOf(session.id, text));
    return n;
  }

  // Whatever the action does becomes a single step: the rename below edits a kind, a colour and
  // the board's name, and counts once.
  void step(const std::function<void()> &action) {
    beginStep();
    action();
    endStep();
  }
};

TEST_F(HistoryStore, UndoAndRedoGiveBackTheBoardAndItsProgramsByteForByte) {
  const Saved start = saved();
  cursor(10, 5);
  step([&] { object(10, 5, "@guard\r#end\r"); });
  const Saved withObject = saved();
  step([&] {
    board.kindAt(20, 7) = 22;
    board.colourAt(20, 7) = 14;
    textToCounted(board.header.at(BoardHeader::Name), 50, "renamed");
  });
  const Saved renamed = saved();
  step([&] {
    historyProgramChanging(board.number, 1);
    deleteStat(1);
    board.kindAt(10, 5) = 0;
  });
  const Saved deleted = saved();
  // If the deletion changed nothing, the undo checks below would prove nothing.
  ASSERT_NE(deleted, renamed);
  EXPECT_EQ(undoableSteps(1), 3);

  // Moves away from (10, 5), so the cursor check below cannot pass by accident.
  cursor(1, 1);
  EXPECT_EQ(undoSteps(1), 1);
  EXPECT_EQ(saved(), renamed) << "the deleted object's program came back";
  EXPECT_EQ(undoSteps(5), 2) << "only what was recorded is undone";
  EXPECT_EQ(saved(), start);
  EXPECT_EQ(board.cursorX, 10) << "the cursor goes to where the change was made";
  EXPECT_EQ(undoSteps(1), 0);
  // Two of the three undone steps come back, leaving 2 to undo and 1 to redo for the check of the
  // files.
  EXPECT_EQ(redoSteps(2), 2);
  EXPECT_EQ(saved(), renamed);

  // Read back from the files alone, as after /r.
  resetHistory();
  EXPECT_EQ(undoableSteps(1), 2);
  EXPECT_EQ(redoableSteps(1), 1);
  EXPECT_EQ(redoSteps(1), 1);
  EXPECT_EQ(saved(), deleted);
}

TEST_F(HistoryStore, NothingChangedRecordsNothingAndANewChangeDropsTheRedoSteps) {
  step([&] { cursor(4, 4); });
  step([&] { board.header.setI16(BoardHeader::Size, 1234); });  // recomputed on every write
  EXPECT_EQ(undoableSteps(1), 0);
  step([&] { board.kindAt(5, 5) = 21; });
  step([&] { board.kindAt(6, 5) = 21; });
  EXPECT_EQ(undoSteps(1), 1);
  // One of two steps was undone, so this change makes 1 + 1 = 2 undoable steps and must discard
  // the one waiting for redo.
  step([&] { board.kindAt(7, 5) = 21; });
  EXPECT_EQ(redoableSteps(1), 0);
  EXPECT_EQ(undoableSteps(1), 2);
  resetHistory();
  EXPECT_EQ(redoableSteps(1), 0) << "the file agrees";
  EXPECT_EQ(undoableSteps(1), 2);
}

TEST_F(HistoryStore, ADamagedOrForeignFileIsNoHistory) {
  step([&] { board.kindAt(5, 5) = 21; });
  step([&] { board.kindAt(6, 5) = 21; });
  const Bytes good = readBytes(historyFileName(1));
  struct Case {
    const char *what;
    std::function<Bytes(Bytes)> damage;
  };
  const Case cases[] = {
      {"one byte flipped", [](Bytes b) { b[b.size() / 2] ^= 0x40; return b; }},
      {"another session", [](Bytes b) { b[12] ^= 1; return b; }},
      {"another board", [](Bytes b) { b[10] = 7; return b; }},
      {"empty", [](Bytes) { return Bytes{}; }},
  };
  for (const auto &c : cases) {
    writeBytes(historyFileName(1), c.damage(good));
    resetHistory();
    const Saved before = saved();
    EXPECT_EQ(undoSteps(5), 0) << c.what;
    EXPECT_EQ(saved(), before) << c.what;
  }
  // A step recorded afterwards starts the file anew.
  step([&] { board.kindAt(8, 5) = 21; });
  resetHistory();
  EXPECT_EQ(undoableSteps(1), 1);
}

// An editor that ended while it wrote a step leaves the file cut short, or
// its last record unreadable: that step is never applied, the ones before
// it stand, and the next step starts the file anew without the half one.
TEST_F(HistoryStore, AStepHalfWrittenIsIgnoredAndTheRestStands) {
  const Saved start = saved();
  step([&] { board.kindAt(5, 5) = 21; });
  const Bytes one = readBytes(historyFileName(1));
  const Saved first = saved();
  step([&] { board.kindAt(6, 5) = 21; });
  const Bytes two = readBytes(historyFileName(1));
  ASSERT_GT(two.size(), one.size() + 9);
  struct Case {
    const char *what;
    Bytes file;
  };
  Bytes garbled = two;
  garbled[two.size() - 5] ^= 0x10;
  const Case cases[] = {
      {"cut inside the record", Bytes(two.begin(), two.begin() + static_cast<long>(two.size() - 3))},
      {"cut inside its length", Bytes(two.begin(), two.begin() + static_cast<long>(one.size() + 3))},
      {"its last bytes garbled", garbled},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(historyFileName(1), c.file);
    resetHistory();
    board.kindAt(6, 5) = 0;  // the board as the complete step left it
    ASSERT_EQ(saved(), first);
    EXPECT_EQ(undoableSteps(1), 1);
    EXPECT_EQ(redoSteps(1), 0) << "the half step is nothing to redo";
    EXPECT_EQ(undoSteps(5), 1);
    EXPECT_EQ(saved(), start);
    EXPECT_EQ(redoSteps(1), 1);
    EXPECT_EQ(saved(), first);
  }
  // The file was started anew from what stood: it reads back whole.
  step([&] { board.kindAt(7, 5) = 21; });
  resetHistory();
  EXPECT_EQ(undoableSteps(1), 2);
  EXPECT_EQ(undoSteps(2), 2);
  EXPECT_EQ(saved(), start);
}

TEST_F(HistoryStore, AStepThatNoLongerFitsTheBoardIsNotApplied) {
  step([&] { board.kindAt(5, 5) = 21; });
  board.kindAt(5, 5) = 22;  // changed behind the history's back
  const Saved before = saved();
  EXPECT_EQ(undoSteps(1), 0);
  EXPECT_EQ(saved(), before);
}

TEST_F(HistoryStore, TheSessionStaysUnderItsByteLimitOldestFirst) {
  setHistoryByteLimit(8000);
  for (int i = 0; i < 60; ++i)
    step([&] {
      // Rows 10 to 19 take turns. When a row comes round again its colours are 10 higher (1 to 60,
      // then 11 to 70), so the step is a real change and gets recorded.
      for (int x = 1; x <= 60; ++x) board.colourAt(x, 10 + i % 10) = static_cast<std::int16_t>(i + x);
    });
  EXPECT_LE(historyBytes(), 8000);
  int kept = undoableSteps(1);
  EXPECT_GT(kept, 10);
  EXPECT_LT(kept, 60);
  EXPECT_EQ(undoSteps(100), kept) << "every step kept can be undone";
}

}  // namespace

namespace {
TEST_F(HistoryStore, AtLeastTheLastThousandStepsOfABoardAreKept) {
  // The steps walk over 60 * 20 = 1200 cells, then start again. Step 1200 is back at (1, 2) with
  // colour 1200 % 255 + 1 = 181 where step 0 put 1, so a second visit still changes the cell.
  for (int i = 0; i < 1700; ++i)
    step([&] { board.colourAt(1 + i % 60, 2 + (i / 60) % 20) = static_cast<std::int16_t>(i % 255 + 1); });
  const int kept = undoableSteps(1);
  EXPECT_GE(kept, MinStepsKept);
  EXPECT_LT(kept, 1700) << "the oldest go first";
  resetHistory();
  EXPECT_EQ(undoableSteps(1), kept) << "the file holds what memory held";
  EXPECT_EQ(undoSteps(kept), kept);
}
}  // namespace

namespace {
// The history's own writes go through the seam every file of the editor
// goes through: a full disk at any byte of an append leaves the file as it
// was, never with half a record, the step kept in memory; the next write
// with room puts the whole history on disk again.  A full disk while a
// file is written anew keeps the old file and leaves no temporary file.
TEST_F(HistoryStore, AFullDiskAtAnyByteOfItsWritesLeavesAFileThatReadsBack) {
  const Saved start = saved();
  step([&] { board.kindAt(5, 5) = 21; });
  step([&] { board.kindAt(6, 5) = 21; });
  const Bytes two = readBytes(historyFileName(1));
  auto backToTwoSteps = [&] {
    writeBytes(historyFileName(1), two);
    resetHistory();
    board.kindAt(5, 5) = 21;
    board.kindAt(6, 5) = 21;
    board.kindAt(7, 5) = 0;
    board.kindAt(8, 5) = 0;
    historyBoardLoaded();
  };
  backToTwoSteps();
  constexpr long Plenty = 1L << 40;
  writeFault = WriteFault{Plenty, ENOSPC};
  step([&] { board.kindAt(7, 5) = 21; });
  const long appended = Plenty - writeFault.bytesLeft;
  writeFault = WriteFault{};
  ASSERT_GT(appended, 9);
  for (long cut = 0; cut < appended; ++cut) {
    SCOPED_TRACE("disk full after " + std::to_string(cut) + " bytes");
    backToTwoSteps();
    writeFault = WriteFault{cut, ENOSPC};
    step([&] { board.kindAt(7, 5) = 21; });
    writeFault = WriteFault{};
    ASSERT_EQ(readBytes(historyFileName(1)), two) << "the failed append was cut back off";
    EXPECT_EQ(undoableSteps(1), 3) << "memory keeps the step";
    step([&] { board.kindAt(8, 5) = 21; });
    resetHistory();
    ASSERT_EQ(undoableSteps(1), 4) << "the next write put every step on disk";
    EXPECT_EQ(undoSteps(4), 4);
    EXPECT_EQ(saved(), start);
  }

  // A file written anew: a damaged one takes the next step in a file of
  // its own; a full disk at any byte of it keeps the damaged file.
  const Bytes damaged(two.begin(), two.begin() + 30);
  writeBytes(historyFileName(1), damaged);
  resetHistory();
  writeFault = WriteFault{Plenty, ENOSPC};
  step([&] { board.kindAt(9, 5) = 21; });
  const long rewritten = Plenty - writeFault.bytesLeft;
  writeFault = WriteFault{};
  for (long cut : {0L, 1L, rewritten / 2, rewritten - 1}) {
    SCOPED_TRACE("disk full after " + std::to_string(cut) + " bytes of the new file");
    writeBytes(historyFileName(1), damaged);
    resetHistory();
    board.kindAt(9, 5) = 0;
    historyBoardLoaded();
    writeFault = WriteFault{cut, ENOSPC};
    step([&] { board.kindAt(9, 5) = 21; });
    writeFault = WriteFault{};
    EXPECT_EQ(readBytes(historyFileName(1)), damaged);
    for (auto &e : std::filesystem::directory_iterator(historyDirectory()))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

// A history file written by the version before, whose steps had no group:
// it still reads, and a step recorded after it does not make it
// unreadable (the file is written anew in the current form).
TEST_F(HistoryStore, AFileOfTheVersionBeforeReadsAndTakesNewSteps) {
  step([&] { board.kindAt(20, 7) = 22; });
  step([&] { board.kindAt(21, 7) = 22; });
  // The same file as the version before wrote it: version 2 in the header,
  // each step without the four bytes of its group at its end.
  const std::string path = historyFileName(board.number);
  const Bytes now = readBytes(path);
  auto crc = [](const Bytes &b) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t v : b) {
      c ^= v;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
  };
  Bytes old(now.begin(), now.begin() + 24);
  putI16(old.data() + 8, 2);
  for (std::size_t at = 24; at < now.size();) {
    const char type = static_cast<char>(now[at]);
    const std::uint32_t length = static_cast<std::uint32_t>(getI32(now.data() + at + 1));
    Bytes rec(now.begin() + static_cast<long>(at), now.begin() + static_cast<long>(at + 5 + length));
    if (type == 'S' || type == 'W') {
      rec.resize(rec.size() - 4);
      putI32(rec.data() + 1, static_cast<std::int32_t>(length - 4));
    }
    const std::uint32_t c = crc(rec);
    for (int k = 0; k < 4; ++k) rec.push_back(static_cast<std::uint8_t>(c >> (8 * k)));
    old.insert(old.end(), rec.begin(), rec.end());
    at += 9 + length;
  }
  ASSERT_LT(old.size(), now.size());
  writeBytes(path, old);

  resetHistory();
  historyBoardLoaded();
  EXPECT_EQ(undoableSteps(board.number), 2);
  step([&] { board.kindAt(22, 7) = 22; });
  resetHistory();
  historyBoardLoaded();
  EXPECT_EQ(undoableSteps(board.number), 3) << "the file reads back whole";
  EXPECT_EQ(undoSteps(3), 3);
  EXPECT_EQ(board.kindAt(20, 7), 0);
}
}  // namespace
