// Faults while writing and reading back: every write that fails leaves the
// old file and no temporary file and lets editing go on; a save writes only
// bytes that read back; a damaged session state file is refused; a fatal
// error keeps the last edit; links, permission bits and read-only files.
#include "support.h"

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <map>

#include "app/app.h"
#include "board/history.h"
#include "board/region.h"
#include "view/view.h"

namespace fs = std::filesystem;

namespace {
// Every temporary file under the current folder.
std::vector<std::string> temporaryFiles() {
  std::vector<std::string> found;
  for (auto &e : fs::recursive_directory_iterator("."))
    if (e.path().filename().string().find(".tmp-tolvek") != std::string::npos) found.push_back(e.path().string());
  return found;
}

unsigned modeOf(const std::string &path) { return static_cast<unsigned>(fs::status(path).permissions()) & 0777; }

// A world of three boards: board 0 holds an object with a program and a
// stat bound to it.
Bytes threeBoards() {
  BoardSpec b0 = playerBoard("Zero", 3, 3);
  b0.statCount = 2;
  b0.stats.push_back(statAt(4, 3, 6));
  b0.stats.push_back(statAt(5, 3, -1));
  b0.stats[1].setCycle(3);
  b0.programs = {"", "@hello", ""};
  return worldFile({b0, playerBoard("One"), playerBoard("Two")});
}

// What a refused write shows and keeps: its two lines on the screen, and
// what else holds.  A failure shows the screen.
struct Refusal {
  std::string message, kept;
  Condition also;
  std::string screen = "";
  bool operator==(const Refusal &o) const { return message == o.message && kept == o.kept && also == o.also; }

  // What the screen and the state show now of what `want` names.
  static Refusal now(const Refusal &want) {
    Refusal got{TempDirTest::onScreen(want.message), TempDirTest::onScreen(want.kept), want.also.now()};
    if (!(got == want)) got.screen = TempDirTest::screenDump();
    return got;
  }
};
std::ostream &operator<<(std::ostream &out, const Refusal &r) {
  out << "shown: \"" << r.message << "\", \"" << r.kept << "\"; " << r.also;
  if (!r.screen.empty()) out << "\n" << r.screen;
  return out;
}

class FaultTest : public TempDirTest {
 protected:
  Bytes original;
  void SetUp() override {
    TempDirTest::SetUp();
    original = threeBoards();
    writeBytes("KEEP.ZZT", original);
    startUp("KEEP");
  }
  // An edit that is in memory only, until the board is stored.
  // An edit of the user's, recorded as one (a poke outside any action
  // would count as part of the next one).
  void editCell() {
    beginStep();
    board.kindAt(20, 10) = 21;
    board.colourAt(20, 10) = 14;
    endStep();
  }
  bool cellEdited() { return board.kindAt(20, 10) == 21 && board.colourAt(20, 10) == 14; }
  // What storing the current board writes: its board file and the directory.
  long storeBytes() {
    return static_cast<long>(readBytes(sessionFileName(board.number, 999)).size() +
                             readBytes(sessionFileName(0, 900)).size());
  }
};
}  // namespace

// ---- A board with a negative stat count saves a world that reads back ------

TEST_F(TempDirTest, NegativeStatCountsSaveTheBytesTheyHave) {
  for (int count : {-1, -2, -5, -300, -32768}) {
    SCOPED_TRACE(count);
    BoardSpec odd = playerBoard("Odd", 7, 7);
    odd.statCount = count;  // no stat record follows, not even the player's
    writeBytes("NEG.ZZT", worldFile({playerBoard("Zero"), odd}));
    resetState();
    ASSERT_NO_THROW(startUp("NEG"));
    switchBoard(1);
    board.kindAt(30, 12) = 22;
    board.colourAt(30, 12) = 9;
    const std::int32_t measured = measureBoard();
    keys("<enter>");  // a board without its player passes the game's limits: the save says so
    saveWorld();
    EXPECT_TRUE(memoryConsole().keys.empty());
    Bytes w = readBytes("NEG.ZZT");
    RefWorld r = refDecode(w);
    ASSERT_TRUE(r.ok) << screenDump();
    ASSERT_EQ(r.boards.size(), 2u);
    const RefBoard &b = r.boards[1];
    EXPECT_EQ(getI16(b.info.data() + 86), count);
    EXPECT_TRUE(b.stats.empty());
    EXPECT_EQ(getI16(b.record.data()), static_cast<int>(b.record.size()) - 2);
    EXPECT_EQ(measured, static_cast<std::int32_t>(b.record.size()) - 2);
    EXPECT_EQ(b.tiles[11 * 60 + 29], std::make_pair(22, 9));  // the edit was saved
    EXPECT_EQ(decodeWorldBytes(w, "NEG.ZZT"), "");
    fs::remove_all("TOLVEK.DIR");
  }
}

// ---- The bytes about to replace a file are read back first -----------------

TEST_F(FaultTest, BytesThatWouldNotReadBackReplaceNothing) {
  // Board 1's board file claims 300 stats (and holds 256 records): the
  // encoder writes what it holds, which the reader refuses.
  Bytes f = readBytes(sessionFileName(1, 999));
  f.resize(9145);
  putI16(f.data() + 4 + 53 + 86, 300);
  for (int i = 0; i < 256; ++i) {
    StatRecord s = statAt(60, 25);
    f.insert(f.end(), s.bytes.begin(), s.bytes.end());
  }
  writeBytes(sessionFileName(1, 999), f);
  editCell();
  writeBytes("OLD.BRD", Bytes{9, 9, 9});

  struct Case {
    const char *what;
    std::function<void()> action;
    const char *file;
    const char *kept;
  };
  const Case cases[] = {
      {"save", [] { saveWorld(); }, "KEEP.ZZT", "World not saved; the old file is kept."},
      {"export",
       [this] {
         switchBoard(1);
         keys("OLD<enter>");
         exportBoard();
       },
       "OLD.BRD", "Board not exported."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const int before = board.number;
    EXPECT_TRUE(untilKeysEnd(c.action)) << "the refusal waits for a key";
    EXPECT_TRUE(screenHas(std::string(c.file) + " would not read back:")) << screenDump();
    EXPECT_TRUE(screenHas("Too many stats; terminating.")) << screenDump();
    EXPECT_TRUE(screenHas(c.kept)) << screenDump();
    EXPECT_EQ(board.number, before == 0 && std::string(c.what) == "export" ? 1 : before);
    EXPECT_TRUE(temporaryFiles().empty());
  }
  EXPECT_EQ(readBytes("KEEP.ZZT"), original);
  EXPECT_EQ(readBytes("OLD.BRD"), (Bytes{9, 9, 9}));
  // The editor goes on: board 0 still holds its edit.
  switchBoard(0);
  EXPECT_TRUE(cellEdited());
}

// ---- A session state file that cannot be a saved state is refused ----------

TEST_F(FaultTest, DamagedStateFilesAreRefusedBeforeAnythingIsWritten) {
  ASSERT_TRUE(writeSessionState());
  const Bytes good = readBytes(sessionFileName(0, 800));
  fs::create_directory("SUB.ZZT");
  auto withName = [](Bytes &s, const std::string &name) {
    std::uint8_t counted[21];
    std::fill(counted, counted + 21, ' ');
    textToCounted(counted, 20, name);
    std::copy(counted, counted + 21, s.begin() + 4);
  };
  struct Case {
    const char *what;
    std::function<void(Bytes &)> patch;
    const char *reason;
  };
  const Case cases[] = {
      {"world type 0", [](Bytes &s) { putI16(s.data() + 25, 0); }, "its world header is not a ZZT world header"},
      {"world type 1", [](Bytes &s) { putI16(s.data() + 25, 1); }, "its world header is not a ZZT world header"},
      {"a folder", [&](Bytes &s) { withName(s, "SUB.ZZT"); }, "its world file name does not name a world file"},
      {"no .ZZT", [&](Bytes &s) { withName(s, "A/B"); }, "its world file name does not name a world file"},
      {"the parent", [&](Bytes &s) { withName(s, ".."); }, "its world file name does not name a world file"},
      {"no name", [&](Bytes &s) { withName(s, ""); }, "its world file name does not name a world file"},
      {"name length 30", [](Bytes &s) { s[4] = 30; }, "its world file name is longer than 20 characters"},
      {"no board", [](Bytes &s) { putI16(s.data() + 25 + 2, -1); }, "its world has no board"},
      {"more boards than the session", [](Bytes &s) { s[27] = 0xFF; },
       "its world header claims boards 0 to 255, the session holds boards 0 to 2"},
      {"board 3 of 0..2", [](Bytes &s) { putI16(s.data() + 537, 3); }, "its current board 3 is not a board of the world"},
      {"board -1", [](Bytes &s) { putI16(s.data() + 537, -1); }, "its current board -1 is not a board of the world"},
      {"patterns 0", [](Bytes &s) { putI16(s.data() + 662, 0); }, "its pattern count 0 is outside 1 to 19"},
      {"patterns 20", [](Bytes &s) { putI16(s.data() + 662, 20); }, "its pattern count 20 is outside 1 to 19"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes s = good;
    c.patch(s);
    writeBytes(sessionFileName(0, 800), s);
    const auto before = folderContents("TOLVEK.DIR");
    resetState();
    const ProgramExit e = exitOf([] { startUp("/R"); });
    EXPECT_EQ(e.status, 1) << "restored";
    EXPECT_EQ(e.message.rfind("Damaged session state file TOLVEK.DIR/0.800: ", 0), 0u) << e.message;
    EXPECT_NE(e.message.find(c.reason), std::string::npos) << e.message;
    EXPECT_EQ(folderContents("TOLVEK.DIR"), before);
    EXPECT_EQ(readBytes("KEEP.ZZT"), original);
  }
  // The good file still restores.
  writeBytes(sessionFileName(0, 800), good);
  resetState();
  EXPECT_NO_THROW(startUp("/R"));

  // Files shorter than their stamp end early, naming the file.
  struct Short {
    std::string file;
    const char *message;
  };
  const Short shorts[] = {{sessionFileName(0, 800), "Unexpected end of file: 0.800"},
                          {sessionFileName(0, 999), "Unexpected end of file: 0.999"}};
  for (const auto &c : shorts) {
    const Bytes kept = readBytes(c.file);
    writeBytes(c.file, Bytes{1, 2});
    resetState();
    EXPECT_EQ(exitMessage([] { startUp("/R"); }), c.message) << c.file;
    writeBytes(c.file, kept);
  }
}

// A world name that is a folder, given to a save in any way, is a write
// that fails, not the end of the program.
TEST_F(FaultTest, SavingOverAFolderSaysSo) {
  fs::create_directory("SUB.ZZT");
  session.worldFileName = "SUB.ZZT";
  session.worldFilePath = "SUB.ZZT";
  keys("<space>");
  EXPECT_NO_THROW(saveWorld());
  EXPECT_TRUE(fs::is_directory("SUB.ZZT"));
  EXPECT_TRUE(temporaryFiles().empty());
}

// ---- A failed write never ends the editor ---------------------------------

TEST_F(FaultTest, SaveOnAFullDiskKeepsTheOldWorldAndTheEdits) {
  editCell();
  const Bytes boardFile = readBytes(sessionFileName(0, 999));
  const long store = storeBytes() + 53 * 0;  // the board file and the directory come first
  const long boardBytes = static_cast<long>(boardFile.size());
  struct Case {
    long bytesLeft;
    int error;
    std::string message;
    bool boardStored;
  };
  const Case cases[] = {
      {0, ENOSPC, "Cannot write TOLVEK.DIR/0.999: No space left on device", false},
      {boardBytes, ENOSPC, "Cannot write TOLVEK.DIR/0.900: No space left on device", false},
      {store, ENOSPC, "Cannot write KEEP.ZZT: No space left on device", true},
      {store + 600, EFBIG, "Cannot write KEEP.ZZT: File too large", true},
      {store + 600, EIO, "Cannot write KEEP.ZZT: Input/output error", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    writeBytes(sessionFileName(0, 999), boardFile);
    writeFault = WriteFault{c.bytesLeft, c.error};
    EXPECT_TRUE(untilKeysEnd(saveWorld)) << "the message waits for a key";
    writeFault = WriteFault{};
    EXPECT_TRUE(screenHas(c.message)) << screenDump();
    EXPECT_TRUE(screenHas("World not saved; the old file is kept.")) << screenDump();
    EXPECT_EQ(readBytes("KEEP.ZZT"), original);
    EXPECT_TRUE(temporaryFiles().empty());
    EXPECT_EQ(readBytes(sessionFileName(0, 999)) == boardFile, !c.boardStored);
    EXPECT_EQ(board.number, 0);
    EXPECT_TRUE(cellEdited());
  }
  // With room again the same save goes through, and a temporary file left
  // by a save that was killed is gone afterwards.
  writeBytes("KEEP.ZZT.tmp-tolvek", Bytes(100, 7));
  saveWorld();
  RefWorld r = refDecode(readBytes("KEEP.ZZT"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.boards[0].tiles[9 * 60 + 19], std::make_pair(21, 14));
  EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(FaultTest, EveryWriterFailsSoundly) {
  // Files to keep an eye on, written once while there is room.
  runKeys("<c-n>OUT<enter>");
  const Bytes exported = readBytes("OUT.BRD");
  board.markAt(8, 8) = -1;
  ASSERT_TRUE(writeBlockClipboard());
  const Bytes block = readBytes(sessionFileName(0, 557));
  editCell();
  // Each row's keys run on a full disk; every row leaves no temporary
  // file, the session folder as it was and the edit in memory.
  const Condition nothingMore{"nothing more", [] { return true; }};
  const Condition sameBoard{"the board stays the current one", [] { return board.number == 0; }};
  const KeyCase<AsLeft, Refusal> cases[] = {
      {"export", {}, "<c-n>OUT<enter>",
       {"Cannot write OUT.BRD: No space left on device", "Board not exported.",
        {"OUT.BRD is as it was", [&] { return readBytes("OUT.BRD") == exported; }}}},
      {"export into a folder that is not there", {}, "<c-n>A/B<enter>",
       {"Cannot write A/B.BRD: No such file or directory", "Board not exported.", nothingMore}},
      {"block clipboard", {}, "ma",
       {"Cannot write TOLVEK.DIR/0.557: No space left on device", "The block clipboard is as it was.",
        {"the block clipboard file is as it was, the marks stay for another try",
         [&] { return readBytes(sessionFileName(0, 557)) == block && board.markAt(8, 8) != 0; }}}},
      {"import", {}, "<c-l>OUT<enter>",
       {"Cannot write TOLVEK.DIR/0.001: No space left on device", "Board not imported.",
        {"the edit stays", [this] { return cellEdited(); }}}},
      {"board switch", {}, "]",
       {"Cannot write TOLVEK.DIR/0.999: No space left on device", "Board not switched; it stays in memory.", sameBoard}},
      {"board by number", {}, "2{",
       {"Cannot write TOLVEK.DIR/0.999: No space left on device", "Board not switched; it stays in memory.", sameBoard}},
      {"board walk", {}, "w}",
       {"Cannot write TOLVEK.DIR/0.999: No space left on device", "Board not switched; it stays in memory.", sameBoard}},
      {"find in the world", {}, "fx<enter>",
       {"Cannot write TOLVEK.DIR/0.999: No space left on device", "Nothing was searched; the board stays in memory.",
        sameBoard}},
      {"Ctrl-K", {}, "<c-k>",
       {"Cannot write TOLVEK.DIR/0.999: No space left on device", "The board stays in memory; editing goes on.",
        nothingMore}},
      {"handing a program over", {}, "1D",
       {"Cannot write TOLVEK.DIR/0.002: No space left on device", "The program was not copied.",
        {"the stat and its program file stay", [] {
           return board.statCount() == 2 && board.statIndexAt(4, 3) == 1 && fileExists(sessionFileName(0, 1));
         }}}},
  };
  std::map<std::string, Bytes> session0;
  runKeyCases(
      cases, [&](AsLeft) { session0 = folderContents("TOLVEK.DIR"); },
      [this](const auto &c) {
        writeFault = WriteFault{0, ENOSPC};
        runKeys(c.keys);
        writeFault = WriteFault{};
      },
      [&](const auto &c) {
        EXPECT_TRUE(temporaryFiles().empty());
        EXPECT_EQ(folderContents("TOLVEK.DIR"), session0);
        EXPECT_TRUE(cellEdited());
        return Refusal::now(c.expected);
      });
  // A board that cannot be added: the board that was there comes back.
  writeFault = WriteFault{storeBytes(), ENOSPC};
  runKeys("ANEW<enter>");
  writeFault = WriteFault{};
  EXPECT_TRUE(screenHas("Board not added.")) << screenDump();
  EXPECT_EQ(worldHeader.i16(WorldHeader::LastBoard), 2);
  EXPECT_EQ(board.number, 0);
  EXPECT_TRUE(cellEdited());
  EXPECT_EQ(countedToText(board.header.at(BoardHeader::Name), 50), "Zero");
  EXPECT_FALSE(fileExists(sessionFileName(3, 999)));
}

TEST_F(TempDirTest, SessionIdentifierThatCannotBeWrittenEndsStartUp) {
  writeBytes("W.ZZT", worldFile({playerBoard("T")}));
  writeFault = WriteFault{0, ENOSPC};
  EXPECT_EQ(exitOf([] { startUp("W"); }), (ProgramExit{1, "Cannot write TOLVEK.DIR/SESSION.ID: No space left on device"}))
      << "started";
  EXPECT_TRUE(temporaryFiles().empty());
}

// ---- Ctrl-Q that cannot write the session stays in the editor ---------------

TEST_F(FaultTest, QuitThatCannotWriteTheSessionStays) {
  ASSERT_TRUE(writeSessionState());
  const Bytes oldState = readBytes(sessionFileName(0, 800));
  cursor(40, 20);
  // The given is the room left on the disk.  Every row leaves no
  // temporary file.
  const Condition stateKept{"the state file is as it was",
                            [&] { return readBytes(sessionFileName(0, 800)) == oldState; }};
  const KeyCase<long, Refusal> cases[] = {
      {"the board file first", 0, "<c-q>",
       {"Cannot write TOLVEK.DIR/0.999: No space left on device", "Session not saved; editing goes on.", stateKept}},
      {"the state file after the board", storeBytes(), "<c-q>",
       {"Cannot write TOLVEK.DIR/0.800: No space left on device", "Session not saved; editing goes on.", stateKept}},
      {"the state file cut short", storeBytes() + 100, "<c-q>",
       {"Cannot write TOLVEK.DIR/0.800: No space left on device", "Session not saved; editing goes on.", stateKept}},
  };
  runKeyCases(
      cases, [](long) {},
      [this](const auto &c) {
        writeFault = WriteFault{c.given, ENOSPC};
        EXPECT_NO_THROW(runKeys(c.keys));
        writeFault = WriteFault{};
      },
      [](const auto &c) {
        EXPECT_TRUE(temporaryFiles().empty());
        return Refusal::now(c.expected);
      });
  // After the key the editor is back; with room Ctrl-Q ends it.
  EXPECT_EQ(exitOf([this] { runKeys("<space>l<c-q>"); }).status, 0) << "Ctrl-Q returned";
  Bytes state = readBytes(sessionFileName(0, 800));
  ASSERT_EQ(state.size(), 664u);
  EXPECT_EQ(getI16(state.data() + 539), 41);
}

// ---- A fatal error once the session exists keeps the last edit -------------

TEST_F(FaultTest, AFatalErrorStoresTheLastEditFirst) {
  editCell();
  switchBoard(1);
  editCell();
  fs::remove(sessionFileName(2, 999));
  const ProgramExit e = exitOf([] { switchBoard(2); });
  ASSERT_NE(e.status, -1) << "a missing board file ends the program";
  EXPECT_EQ(e.message, "Session file missing: TOLVEK.DIR/2.999");
  keepSessionAfterFatal();
  Bytes state = readBytes(sessionFileName(0, 800));
  ASSERT_EQ(state.size(), 664u);
  EXPECT_EQ(getI16(state.data() + 537), 1);  // the board in memory, not the one that failed
  resetState();
  ASSERT_NO_THROW(startUp("/R"));
  EXPECT_EQ(board.number, 1);
  EXPECT_TRUE(cellEdited());
}

TEST_F(FaultTest, AFatalErrorLeavesAnotherEditorsSessionAlone) {
  editCell();
  const auto before = folderContents("TOLVEK.DIR");
  // Another editor started a session here meanwhile.
  Bytes id = readBytes(sessionIdFileName());
  putI32(id.data(), session.id + 1);
  writeBytes(sessionIdFileName(), id);
  auto expected = before;
  expected["SESSION.ID"] = id;
  keepSessionAfterFatal();
  EXPECT_EQ(folderContents("TOLVEK.DIR"), expected);
}

// ---- Links, permission bits and read-only files ------------------------------

TEST_F(TempDirTest, SavesWriteThroughLinksAndKeepPermissions) {
  fs::create_directory("real");
  fs::create_directory("real/deeper");
  writeBytes("real/deeper/TARGET.ZZT", threeBoards());
  fs::create_symlink("deeper/TARGET.ZZT", "real/HOP.ZZT");  // relative to its own folder
  fs::create_symlink("real/HOP.ZZT", "LINK.ZZT");
  ASSERT_NO_THROW(startUp("LINK"));
  board.kindAt(9, 9) = 22;
  saveWorld();
  EXPECT_TRUE(fs::is_symlink("LINK.ZZT"));
  EXPECT_TRUE(fs::is_symlink("real/HOP.ZZT"));
  RefWorld r = refDecode(readBytes("real/deeper/TARGET.ZZT"));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.boards[0].tiles[8 * 60 + 8].first, 22);
  EXPECT_TRUE(temporaryFiles().empty());

  struct ModeCase {
    unsigned mode;
    bool saved;
  };
  const ModeCase modes[] = {{0600, true}, {0640, true}, {0604, true}, {0664, true}, {0444, false}, {0400, false}};
  for (const auto &c : modes) {
    SCOPED_TRACE(c.mode);
    const Bytes before = readBytes("real/deeper/TARGET.ZZT");
    fs::permissions("real/deeper/TARGET.ZZT", static_cast<fs::perms>(c.mode));
    board.kindAt(10, 9) = static_cast<std::int16_t>(board.kindAt(10, 9) == 22 ? 21 : 22);
    keys("<space>");
    saveWorld();
    EXPECT_EQ(modeOf("real/deeper/TARGET.ZZT"), c.mode);
    EXPECT_TRUE(fs::is_symlink("LINK.ZZT"));
    EXPECT_EQ(readBytes("real/deeper/TARGET.ZZT") != before, c.saved);
    EXPECT_EQ(screenHas("World file is read-only: LINK.ZZT"), !c.saved) << screenDump();
    EXPECT_TRUE(temporaryFiles().empty());
    fs::permissions("real/deeper/TARGET.ZZT", static_cast<fs::perms>(0644));
  }

  // A .BRD export alike.
  writeBytes("real/T.BRD", Bytes{1});
  fs::create_symlink("real/T.BRD", "OUT.BRD");
  for (const auto &c : modes) {
    SCOPED_TRACE(c.mode);
    writeBytes("real/T.BRD", Bytes{1});
    fs::permissions("real/T.BRD", static_cast<fs::perms>(c.mode));
    runKeys("<c-n>OUT<enter>");
    EXPECT_TRUE(fs::is_symlink("OUT.BRD"));
    EXPECT_EQ(modeOf("real/T.BRD"), c.mode);
    EXPECT_EQ(refDecode(readBytes("real/T.BRD"), true).ok, c.saved);
    EXPECT_EQ(screenHas("Board file is read-only: OUT.BRD"), !c.saved) << screenDump();
    EXPECT_TRUE(temporaryFiles().empty());
    fs::permissions("real/T.BRD", static_cast<fs::perms>(0644));
  }
}

// ---- A session folder whose name differs only in case ----------------------

TEST_F(TempDirTest, ASessionFolderInAnotherCaseIsUsedUnderItsName) {
  writeBytes("W.ZZT", threeBoards());
  fs::create_directory("tolvek.dir");
  ASSERT_EQ(exitOf([] { startUp("W"); }), (ProgramExit{-1, ""})) << "start-up ended the program";
  EXPECT_EQ(sessionDirectory(), "tolvek.dir");
  EXPECT_FALSE(fs::exists("TOLVEK.DIR"));
  for (const char *f : {"SESSION.ID", "0.999", "1.999", "2.999", "0.001", "0.900"})
    EXPECT_TRUE(fs::exists(std::string("tolvek.dir/") + f)) << f;
  board.kindAt(9, 9) = 22;
  switchBoard(2);
  EXPECT_THROW(saveSession(), ProgramExit);
  resetState();
  ASSERT_EQ(exitOf([] { startUp("/R"); }), (ProgramExit{-1, ""})) << "the restore ended the program";
  EXPECT_EQ(board.number, 2);
  switchBoard(0);
  EXPECT_EQ(board.kindAt(9, 9), 22);
  std::vector<std::string> entries;
  for (auto &e : fs::directory_iterator(".")) entries.push_back(e.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"W.ZZT", "tolvek.dir"}));
}
