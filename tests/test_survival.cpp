// A session that survives every end of the editor.  The editor is ended
// as a kill would end it (after a number of commands, in the middle of
// the writes of a save, a board switch, an undo, a board walk, a board
// added or a macro run, inside a dialog) and the files it leaves are
// resumed with /r: the boards and program files are those the last
// command that completed left, and every board's history still undoes
// them back to the world.  The same through the real binary killed by its
// pid.  Then /r on a damaged current board, which writes nothing.
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "board/history.h"
#include "support.h"
#include "support/child.h"

namespace fs = std::filesystem;

namespace {

// Board 0: the player at (1, 1), an object with a program at (10, 5) and
// one bound to it at (12, 5), a solid wall at (3, 3); boards 1 and 2 with
// their players.
Bytes survivalWorld() {
  BoardSpec b0 = playerBoard("Zero", 1, 1);
  TileGrid tiles;
  tiles.set(1, 1, KindPlayer, PlayerColour);
  tiles.set(10, 5, KindObject, 14);
  tiles.set(12, 5, KindObject, 13);
  tiles.set(3, 3, 21, 12);
  b0.runs = tiles.runs();
  b0.statCount = 2;
  b0.stats = {statAt(1, 1), statAt(10, 5, 10), statAt(12, 5, -1)};
  b0.programs = {"", "@obj\r#end\r", ""};
  return worldFile({b0, playerBoard("One", 5, 5), playerBoard("Two", 7, 7)});
}

// F1 plots the clip along the row, storing the board twice on the way;
// F2 plots, stores and then asks for a character; F3 deletes stat 1 (the
// object hands its program to the one bound to it), stores the board and
// plots two cells on.
const char *const SurvivalMacros = "F1:P^lP>^lP^lP>\nF2:P>v\nF3:1d>^l^lP\n";

// What the boards of a session hold, as Ctrl-S would take them into the
// world: each board file (without its size field, which saving computes
// anew) and each program file, of boards 0 to the last.
using Content = std::map<std::string, Bytes>;

struct Place {
  int board, x, y;
  bool operator==(const Place &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Place &p) {
  return out << "board " << p.board << " at (" << p.x << ", " << p.y << ")";
}

// A content compared and printed by the files that differ.
std::string contentDiff(const Content &a, const Content &b) {
  std::string out;
  for (const auto &[name, bytes] : a)
    if (!b.count(name)) out += " " + name + " only in the first;";
    else if (b.at(name) != bytes) out += " " + name + " differs;";
  for (const auto &[name, bytes] : b)
    if (!a.count(name)) out += " " + name + " only in the second;";
  return out.empty() ? " (the same)" : out;
}

class SurvivalTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    writeBytes("W.ZZT", survivalWorld());
    writeText("W.MAC", SurvivalMacros);
  }
  void TearDown() override {
    keyboardRead = nullptr;
    setHistoryEnabled(false);
    resetHistory();
    TempDirTest::TearDown();
  }

  // A new process of the editor: nothing in memory from the last one, and
  // the session kept on disk as the program entry keeps it.
  static void newProcess() {
    setHistoryEnabled(false);
    resetHistory();
    resetEditor();
    keyboardRead = flushSession;
  }
  static void start(const std::string &argument) {
    newProcess();
    startUp(normaliseArgument(argument));
    setHistoryEnabled(true);
  }
  // A fresh session of W.ZZT after the commands, each run as typed.
  void freshSessionAfter(const std::vector<std::string> &commands) {
    fs::remove_all("TOLVEK.DIR");
    writeBytes("W.ZZT", survivalWorld());
    start("w");
    for (const auto &c : commands) runKeys(c);
  }

  static Content content() {
    Content c;
    // The names the board directory holds, before the board in memory
    // puts its own entry right.
    BinaryFile directory(sessionFileName(0, BoardDirectoryNumber), BinaryFile::Read);
    std::string names;
    for (int b = 0; b <= worldHeader.i16(WorldHeader::LastBoard); ++b) names += boardNameFromDirectory(directory, b) + "/";
    c["board names"] = Bytes(names.begin(), names.end());
    EXPECT_TRUE(storeBoard());
    for (int b = 0; b <= worldHeader.i16(WorldHeader::LastBoard); ++b) {
      const std::string boardFile = sessionFileName(b, BoardFileNumber);
      Bytes f = readBytes(boardFile);
      if (f.size() >= 6) f[4] = f[5] = 0;
      c[baseName(boardFile)] = f;
      for (int i = 0; i <= MaxStatIndex; ++i)
        if (fs::exists(sessionFileName(b, i))) c[baseName(sessionFileName(b, i))] = readBytes(sessionFileName(b, i));
    }
    return c;
  }
  static Place place() { return {board.number, board.cursorX, board.cursorY}; }

  // The files as a kill at this moment leaves them: the session folder and
  // the files beside it, the world among them.
  std::string picture() const { return dir + ".killed"; }
  void takePicture() const {
    fs::remove_all(picture());
    fs::create_directory(picture());
    for (auto &e : fs::directory_iterator("."))
      fs::copy(e.path(), fs::path(picture()) / e.path().filename(), fs::copy_options::recursive);
  }
  void putPictureBack() const {
    for (auto &e : fs::directory_iterator(".")) fs::remove_all(e.path());
    for (auto &e : fs::directory_iterator(picture())) fs::copy(e.path(), e.path().filename(), fs::copy_options::recursive);
  }
  // The next editor on what the kill left: /r.
  void resumeFromPicture() const {
    newProcess();
    putPictureBack();
    startUp("/R");
    setHistoryEnabled(true);
  }
  // Undoes every board back as far as its history goes.
  static void undoEverything() {
    for (int b = 0; b <= 2; ++b) {
      switchBoard(b);
      undoSteps(MinStepsKept * 2);
    }
  }
  // Boards 0 to 2 of a content: what undoing everything comes back to.
  static Content firstBoards(const Content &c) {
    Content out;
    for (const auto &[name, bytes] : c)
      if (name[0] >= '0' && name[0] <= '2' && name[1] == '.') out[name] = bytes;
    return out;
  }
  void TearDownKilled() const { fs::remove_all(picture()); }
};

struct Ending {
  const char *what;
  std::vector<std::string> before;  // commands that complete
  std::string last;                 // the command the editor ends in
  enum How { AfterThem, InItsWrites, WaitingInIt } how;
};

}  // namespace

TEST_F(SurvivalTest, EveryEndOfTheEditorResumesAtTheLastCommandThatCompleted) {
  const Ending ends[] = {
      {"after a placement", {"4l<a-s>"}, "", Ending::AfterThem},
      {"after commands on two boards", {"4l<a-s>", "l<a-n>", "]", "4j<a-s>", "[", "l"}, "", Ending::AfterThem},
      {"after undo and redo", {"4l<a-s>", "l<a-n>", "l<a-s>", "2U", "<c-r>"}, "", Ending::AfterThem},
      {"after an object with its program was erased", {"9l4j", "d"}, "", Ending::AfterThem},
      {"after a board was added", {"4l<a-s>", "ANEW<enter>", "<a-s>"}, "", Ending::AfterThem},
      {"after a board walk", {"4l<a-s>", "w1MNn1ME<esc>"}, "", Ending::AfterThem},
      {"in a pen stroke still under way", {"4l<a-s>", "y", "l<tab>", "l", "j", "l"}, "", Ending::AfterThem},
      {"during Ctrl-S", {"4l<a-s>", "]", "<a-n>"}, "<c-s>", Ending::InItsWrites},
      {"during a board switch", {"4l<a-s>", "l<a-n>"}, "]", Ending::InItsWrites},
      {"during an undo", {"4l<a-s>", "l<a-n>"}, "U", Ending::InItsWrites},
      {"during the undo of an erased object", {"9l4j", "d"}, "U", Ending::InItsWrites},
      {"while an erased object hands its program over", {"9l4j"}, "d", Ending::InItsWrites},
      {"while a macro moves a program and stores the board", {"9l4j"}, "<f3>", Ending::InItsWrites},
      {"during a board walk over two boards", {"4l<a-s>"}, "w1MNn1ME<esc>", Ending::InItsWrites},
      {"during a macro run that stores the board", {"2l2j", "y", "l"}, "<f1>", Ending::InItsWrites},
      {"during a board add", {"4l<a-s>"}, "ANEW<enter>", Ending::InItsWrites},
      {"inside the board information, a new name entered", {"4l<a-s>"}, "<c-b>aHALF<enter>", Ending::WaitingInIt},
      {"inside the program editor, text typed", {"9l4j"}, "<c-p>XY", Ending::WaitingInIt},
      {"inside a prompt of a macro run that stored the board", {"2l2j", "y", "l"}, "<f2>", Ending::WaitingInIt},
      {"inside the add-board prompt", {"4l<a-s>"}, "AHALF", Ending::WaitingInIt},
  };
  freshSessionAfter({});
  const Content world = content();
  for (const Ending &e : ends) {
    SCOPED_TRACE(e.what);
    freshSessionAfter(e.before);
    const Content before = content();
    const Place placeBefore = place();
    std::vector<std::string> all = e.before;
    all.push_back(e.last);
    freshSessionAfter(all);
    const Content after = content();
    if (e.how == Ending::AfterThem) {
      ASSERT_FALSE(after == world) << "the commands changed nothing";
    }

    // Where the editor ends: the moments a kill can come.
    std::vector<long> cuts;
    if (e.how == Ending::InItsWrites) {
      freshSessionAfter(e.before);
      constexpr long Plenty = 1L << 40;
      writeFault = WriteFault{Plenty, ENOSPC};
      runKeys(e.last);
      const long written = Plenty - writeFault.bytesLeft;
      writeFault = WriteFault{};
      ASSERT_GT(written, 0);
      for (long c : {0L, 1L, 30L, 70L, 150L, 300L, 600L}) cuts.push_back(c);
      for (int i = 1; i < 10; ++i) cuts.push_back(written * i / 10);
      for (long back : {300L, 150L, 70L, 30L, 1L}) cuts.push_back(written - back);
      std::sort(cuts.begin(), cuts.end());
      cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
      std::erase_if(cuts, [&](long c) { return c < 0 || c >= written; });
    } else {
      cuts.push_back(-1);
    }
    for (long cut : cuts) {
      SCOPED_TRACE(cut < 0 ? std::string("waiting") : "killed after " + std::to_string(cut) + " bytes");
      freshSessionAfter(e.before);
      bool killed = false;
      if (e.how == Ending::InItsWrites) {
        writeFault = WriteFault{cut, 0, [&] {
                                  takePicture();
                                  killed = true;
                                }};
        runKeys(e.last);
        writeFault = WriteFault{};
        ASSERT_TRUE(killed);
      } else {
        if (e.how == Ending::WaitingInIt) runKeys(e.last);
        takePicture();
      }
      resumeFromPicture();
      const Content resumed = content();
      if (e.how == Ending::InItsWrites) {
        EXPECT_TRUE(resumed == before || resumed == after)
            << "neither as before the command:" << contentDiff(resumed, before) << "\nnor as after it:"
            << contentDiff(resumed, after);
        // The world file is the old one or the new one, whole.
        EXPECT_EQ(decodeWorldBytes(readBytes("W.ZZT"), "W.ZZT"), "");
      } else {
        const Content &expected = e.how == Ending::WaitingInIt ? before : after;
        EXPECT_TRUE(resumed == expected) << contentDiff(resumed, expected);
        // The idle editor had written its state: the board and the cursor.
        if (e.how == Ending::WaitingInIt) {
          EXPECT_EQ(place(), placeBefore);
        }
      }
      undoEverything();
      const Content undone = firstBoards(content());
      EXPECT_TRUE(undone == firstBoards(world)) << "the history undoes every board back to the world:"
                                                << contentDiff(undone, firstBoards(world));
    }
    if (e.how == Ending::AfterThem) {
      // The place comes back too: the idle editor wrote its state.
      freshSessionAfter(e.before);
      const Place p = place();
      takePicture();
      resumeFromPicture();
      EXPECT_EQ(place(), p);
    }
  }
  TearDownKilled();
}

// A pen stroke that was still under way when the editor died: every key
// of it that completed comes back, and undo still takes them as one.
TEST_F(SurvivalTest, APenStrokeCutShortComesBackAndUndoesAsOne) {
  freshSessionAfter({"4l<a-s>", "y"});
  const Content before = content();
  const int stepsBefore = undoableSteps(0);
  runKeys("l<tab>");
  runKeys("l");
  runKeys("jl");
  const Content drawn = content();
  ASSERT_FALSE(drawn == before) << "the stroke plotted nothing";
  takePicture();
  resumeFromPicture();
  EXPECT_TRUE(content() == drawn) << contentDiff(content(), drawn);
  EXPECT_EQ(undoableSteps(0), stepsBefore + 1);
  EXPECT_EQ(undoSteps(1), 1);
  EXPECT_TRUE(content() == before) << contentDiff(content(), before);
  TearDownKilled();
}

// Thousands of steps and no store: the board file is far behind, and the
// history brings it all back, also past the point where old steps are
// dropped (the board is stored before they go).
TEST_F(SurvivalTest, ManyStepsWithoutAStoreComeBack) {
  freshSessionAfter({});
  // Rows 2 to 25 walked to and fro, a solid wall on every cell, then
  // normal walls over the first cells again: every step leaves its mark.
  std::string keys = "j";
  constexpr int Cells = BoardWidth * (BoardHeight - 1);
  for (int i = 0; i < 1700; ++i) {
    keys += i < Cells ? "<a-s>" : "<a-n>";
    const int next = (i + 1) % Cells, row = next / BoardWidth;
    if (next == 0) keys += "<lt>j";
    else if (next % BoardWidth == 0) keys += "j";
    else keys += row % 2 ? "h" : "l";
  }
  runKeys(keys);
  const Content edited = content();
  freshSessionAfter({});
  runKeys(keys);
  takePicture();
  resumeFromPicture();
  const Content resumed = content();
  EXPECT_TRUE(resumed == edited) << contentDiff(resumed, edited);
  EXPECT_GE(undoableSteps(0), MinStepsKept);
  TearDownKilled();
}

// ---- The real binary, killed by its pid ---------------------------------------

namespace {
// A command as the memory console takes it and as a terminal sends it.
struct Typed {
  std::string script, bytes;
};
const Typed FourRight{"4l", "4l"}, PlaceSolid{"<a-s>", "\x1bs"}, PlaceNormal{"<a-n>", "\x1bn"}, NextBoard{"]", "]"}, StepRight{"l", "l"},
    UndoIt{"U", "U"}, Yank{"y", "y"}, RenameBoard{"<c-b>aHALF<enter>", "\x02" "aHALF\r"}, LoopingMacro{"<f1>", "\x1bOP"};

struct Kill {
  const char *what;
  std::vector<Typed> completed;  // commands that complete before the kill
  std::optional<Typed> inside;   // the command the editor is in when killed
};
}  // namespace

TEST_F(SurvivalTest, TheRealEditorKilledByItsPidResumesAtTheLastCommandThatCompleted) {
  const Kill kills[] = {
      {"after two commands", {FourRight, PlaceSolid}, {}},
      {"after commands on two boards and an undo", {FourRight, PlaceSolid, StepRight, PlaceNormal, NextBoard, PlaceSolid, StepRight, PlaceNormal, UndoIt}, {}},
      {"inside the board information", {FourRight, PlaceSolid}, RenameBoard},
      {"inside a macro run that stores the board over and over", {StepRight, StepRight, PlaceSolid, Yank, StepRight}, LoopingMacro},
  };
  for (const Kill &k : kills) {
    SCOPED_TRACE(k.what);
    std::vector<std::string> scripts;
    for (const Typed &t : k.completed) scripts.push_back(t.script);
    freshSessionAfter(scripts);
    const Content expected = content();
    const Place where = place();

    releaseSessionDirectory();
    fs::remove_all("TOLVEK.DIR");
    writeText("W.MAC", "F1:P>$\n");
    PtyChild child;
    ASSERT_TRUE(child.start({TOLVEK_BINARY, "w"}));
    ASSERT_TRUE(child.waitFor("W.ZZT")) << child.out;
    child.settle();
    for (const Typed &t : k.completed) {
      child.send(t.bytes);
      child.settle(150);
    }
    if (k.inside) {
      child.send(k.inside->bytes);
      child.settle(400);
    }
    const int status = child.endWith(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    writeText("W.MAC", SurvivalMacros);

    newProcess();
    ASSERT_EQ(exitOf([] { startUp("/R"); }), (ProgramExit{-1, ""})) << "/r ended the program";
    setHistoryEnabled(true);
    const Content resumed = content();
    EXPECT_TRUE(resumed == expected) << contentDiff(resumed, expected);
    EXPECT_EQ(place(), where);
  }
}

// ---- /r on a damaged current board --------------------------------------------

TEST_F(SurvivalTest, AResumeThatEndsOnADamagedBoardChangesNoByte) {
  freshSessionAfter({"4l<a-s>", "2]", "<a-s>", "l<a-n>"});
  ASSERT_EQ(board.number, 2);
  takePicture();  // killed: board 2's file is behind its history
  const std::string current = sessionFileName(2, BoardFileNumber);
  struct Damage {
    const char *what;
    std::function<void()> apply;
    std::string message;
  };
  auto cutTo = [&](std::size_t n) {
    return [&, n] {
      Bytes f = readBytes(current);
      f.resize(n);
      writeBytes(current, f);
    };
  };
  auto statCount = [&](int n) {
    return [&, n] {
      Bytes f = readBytes(current);
      putI16(f.data() + 4 + 53 + 86, static_cast<std::int16_t>(n));
      writeBytes(current, f);
    };
  };
  const std::string cut = "Unexpected end of file: 2.999";
  const Damage damages[] = {
      {"removed", [&] { fs::remove(current); }, "Session file missing: " + current},
      {"cut to 0 bytes", cutTo(0), cut},
      {"cut to 57 bytes", cutTo(57), cut},
      {"cut to 145 bytes", cutTo(145), cut},
      {"cut to 5000 bytes", cutTo(5000), cut},
      {"cut to 9144 bytes", cutTo(9144), cut},
      {"a stat count of 150", statCount(150), cut},
      {"a stat count of 32000", statCount(32000), cut},
  };
  for (const Damage &d : damages) {
    SCOPED_TRACE(d.what);
    newProcess();
    putPictureBack();
    d.apply();
    const auto files = filesUnder(".");
    // As the program entry ends: a fatal exit keeps the session if there
    // is one to keep.
    ProgramExit e = exitOf([] { startUp("/R"); });
    if (e.status == 1) keepSessionAfterFatal();
    EXPECT_EQ(e, (ProgramExit{1, d.message}));
    EXPECT_EQ(filesUnder("."), files) << "a byte under TOLVEK.DIR changed";
  }
  TearDownKilled();
}
