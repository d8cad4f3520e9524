// The pen: what a walk with it on plots, which keys turn it off, its row
// in the panel, and a stroke as one undo step from pen on to pen off.
#include <filesystem>

#include "board/history.h"
#include "support.h"
#include "view/view.h"

namespace fs = std::filesystem;

namespace {

constexpr int Wall = 22;  // the clip every test draws with: a normal wall

// Board 0: the player at (1, 1) and an object at (20, 20) with a program;
// board 1 plain.
Bytes penWorld() {
  BoardSpec b0 = playerBoard("Zero", 1, 1);
  TileGrid tiles;
  tiles.set(1, 1, KindPlayer, PlayerColour);
  tiles.set(20, 20, KindObject, 14);
  b0.runs = tiles.runs();
  b0.statCount = 1;
  b0.stats = {statAt(1, 1), statAt(20, 20, 10)};
  b0.programs = {"", "@obj\r#end\r"};
  return worldFile({b0, playerBoard("One", 1, 1)});
}

// What a walk leaves: the cells that hold the clip, in reading order, and
// whether the pen is still on.
struct Walk {
  std::string plotted;
  bool penOn = false;
  bool operator==(const Walk &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Walk &w) {
  return out << "plotted \"" << w.plotted << "\", pen " << (w.penOn ? "on" : "off");
}

class PenTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    writeBytes("W.ZZT", penWorld());
  }
  void TearDown() override {
    setHistoryEnabled(false);
    resetHistory();
    TempDirTest::TearDown();
  }
  // A new session of W with the clip a wall and the cursor at (x, y).
  void start(int x = 30, int y = 10, const std::string &argument = "W") {
    fs::remove_all(sessionDirectory());
    resetState();
    startUp(argument);
    tool.clipKind = Wall;
    tool.clipColour = 14;
    cursor(x, y);
  }
  static Walk walkNow() {
    std::string cells;
    for (int y = 1; y <= BoardHeight; ++y)
      for (int x = 1; x <= BoardWidth; ++x)
        if (board.kindAt(x, y) == Wall)
          cells += (cells.empty() ? "(" : " (") + std::to_string(x) + "," + std::to_string(y) + ")";
    return {cells, editor.pen};
  }
  int undoable() { return undoableSteps(board.number); }
};

}  // namespace

TEST_F(PenTest, EveryCursorMovePlotsTheClipWhereTheCursorArrives) {
  const KeyCase<CursorAt, Walk> cases[] = {
      {"Tab turns the pen on and plots the cursor cell", {30, 10}, "<tab>", {"(30,10)", true}},
      {"a second Tab turns it off", {30, 10}, "<tab><tab>", {"(30,10)", false}},
      {"each move plots the cell it arrives at", {30, 10}, "<tab>ljjh<tab>", {"(30,10) (31,10) (31,11) (30,12) (31,12)", false}},
      {"the arrows, < and > plot alike", {30, 10}, "<tab><down><left><gt><tab>", {"(30,10) (29,11) (30,11) (60,25)", false}},
      {"a count plots the cell arrived at, not those passed", {30, 10}, "<tab>3l<tab>", {"(30,10) (33,10)", false}},
      {"n plots on the marked cell it finds", {30, 10}, "<space>5l<tab>n<tab>", {"(30,10) (35,10)", false}},
      {"Ctrl-Z arrives on the player, which the clip never covers", {30, 10}, "<tab><c-z><tab>", {"(30,10)", false}},
      {"other keys work as in normal mode: d erases under the pen", {30, 10}, "<tab>ldl<tab>", {"(30,10) (32,10)", false}},
      {"moves before the pen and after it plot nothing", {30, 10}, "l<tab>l<tab>l", {"(31,10) (32,10)", false}},
      {"Esc turns the pen off", {30, 10}, "<tab>l<esc>l", {"(30,10) (31,10)", false}},
      {"Esc also clears the count", {30, 10}, "<tab>3<esc>l", {"(30,10)", false}},
      {"TEXT mode turns the pen off", {30, 10}, "<tab>lt<esc>l", {"(30,10) (31,10)", false}},
      {"MASS mode turns the pen off", {30, 10}, "<tab>lm<esc>l", {"(30,10) (31,10)", false}},
      {"BLOCK mode turns the pen off, and its moves plot nothing", {30, 10}, "<tab>lvjj<esc>l", {"(30,10) (31,10)", false}},
      {"MACRO mode turns the pen off", {30, 10}, "<tab>l=<esc>l", {"(30,10) (31,10)", false}},
      {"BWALK mode turns the pen off", {30, 10}, "<tab>lw<esc>l", {"(30,10) (31,10)", false}},
      {"the pen goes on across a board switch", {30, 10}, "<tab>]l", {"(31,10)", true}},
  };
  runKeyCases(cases, [this](const CursorAt &at) { start(at.x, at.y); }, inNormalMode(), [](const auto &) { return walkNow(); });
  // The board switched from kept its part of the stroke.
  runKeys("<tab>[");
  EXPECT_EQ(walkNow(), (Walk{"(30,10)", false}));
}

TEST_F(PenTest, ThePanelShowsThePenInRow23) {
  start();
  runKeys("");
  redrawAll();
  const std::string off = screenRow(23, 61);
  EXPECT_EQ(screenRow(23, 62, 64), "   ");
  runKeys("<tab>");
  EXPECT_EQ(screenRow(23, 62, 64), "PEN");
  EXPECT_EQ(screen.attr[22][61], 0x4F) << "white on red";
  redrawAll();
  EXPECT_EQ(screenRow(23, 62, 64), "PEN") << "a full redraw keeps it";
  runKeys("v<esc>");
  EXPECT_EQ(screenRow(23, 61), off) << "a mode change takes it off";
  runKeys("<tab><esc>");
  EXPECT_EQ(screenRow(23, 61), off) << "Esc takes it off";
  EXPECT_EQ(screen.attr[22][61], 0x17);
}

TEST_F(PenTest, AStrokeIsOneUndoStepFromPenOnToPenOff) {
  start();
  const int before = undoable();
  const BoardFiles was = boardFiles();
  runKeys("<tab>lll");
  runKeys("jj");
  cursor(45, 20);  // a jump of the cursor's own is no move of the pen
  runKeys("l<tab>");
  EXPECT_EQ(walkNow().plotted, "(30,10) (31,10) (32,10) (33,10) (33,11) (33,12) (46,20)");
  EXPECT_EQ(undoable(), before + 1) << "one stroke, one step";
  const BoardFiles stroke = boardFiles();
  runKeys("U");
  EXPECT_EQ(boardFiles(), was);
  EXPECT_EQ(board.cursorX, 30) << "the cursor goes to where the stroke began";
  EXPECT_EQ(board.cursorY, 10);
  runKeys("<c-r>");
  EXPECT_EQ(boardFiles(), stroke);
}

TEST_F(PenTest, KeysThatEndAStrokeKeepItAsOneStep) {
  struct Case {
    const char *what;
    const char *keys;   // ending with the pen off
    int steps;          // recorded by the keys
    const char *left;   // plotted after one U
  };
  const Case cases[] = {
      {"U in the middle of a stroke undoes all of it", "<tab>ll", 1, ""},
      {"a mode visit after a stroke is a step of its own", "<tab>lltXY<esc>", 2, "(30,10) (31,10) (32,10)"},
      {"a placement key inside a stroke is part of it", "<tab>l<a-s>l<tab>", 1, ""},
      {"a dialog inside a stroke is part of it", "<tab>l<c-b>d<esc>l<tab>", 1, ""},
      {"a stroke after a stroke is a second step", "<tab>l<tab>jj<tab>l<tab>", 2, "(30,10) (31,10)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    start();
    const int before = undoable();
    runKeys(c.keys);
    if (!editor.pen) {
      EXPECT_EQ(undoable(), before + c.steps);
    }
    runKeys("U");
    EXPECT_FALSE(editor.pen);
    EXPECT_EQ(walkNow().plotted, c.left);
    EXPECT_EQ(board.info.u8(BoardInfo::Dark), 0) << "the dialog's change went with the stroke";
  }
}

TEST_F(PenTest, CtrlQKeepsTheStrokeInTheHistory) {
  start();
  const BoardFiles was = boardFiles();
  runKeys("<tab>ll");
  ASSERT_EQ(exitOf([&] { runKeys("<c-q>"); }), (ProgramExit{0, "Session kept in TOLVEK.DIR; tolvek /r resumes it."}));
  resetHistory();
  resetState();
  startUp("/R");
  EXPECT_FALSE(editor.pen);
  EXPECT_EQ(walkNow().plotted, "(30,10) (31,10) (32,10)");
  EXPECT_EQ(undoable(), 1);
  runKeys("U");
  EXPECT_EQ(boardFiles(), was);
}
