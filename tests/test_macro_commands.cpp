// The macro commands that reach the editor: stored values read into the
// count and written from it, and the editing operations the commands run,
// on a board in memory and in a session.
#include "support.h"

#include <numeric>
#include <sstream>

#include "app/app.h"
#include "board/region.h"
#include "data/elements.h"
#include "macro/macro.h"
#include "view/view.h"

namespace {

// Runs one line of commands as the macro T1.
void run(const std::string &commands, int countBefore = 0, int auxBefore = 0) {
  TempDirTest::runLines({commands}, countBefore, auxBefore);
}

long colourSum() {
  long s = 0;
  for (auto &row : board.colour) s = std::accumulate(std::begin(row), std::end(row), s);
  return s;
}

// A board in memory: the player at (30, 12), a yellow wall (kind 22) at
// the cursor (3, 4), known values in every record the commands reach.
class MacroBoardTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    macroBreak = MacroBreak{};
    fresh();
  }
  static void fresh() {
    resetState();
    worldHeader = WorldHeader{};
    elements = ElementTable{};
    board.kindAt(30, 12) = KindPlayer;
    board.colourAt(30, 12) = PlayerColour;
    board.statIndexAt(30, 12) = 0;
    board.stats[0] = statAt(30, 12);
    board.stats[0].setCycle(1);
    board.kindAt(3, 4) = 22;
    board.colourAt(3, 4) = 14;
    board.cursorX = 3;
    board.cursorY = 4;
    editor.anchorX = 5;
    editor.anchorY = 6;
    editor.mode = 4;
    tool.currentColour = 11;
    tool.patternCount = 4;
    tool.patternColour[3] = 0x1F;
    tool.patternKind[2] = 15;
    tool.clipColour = 9;
    tool.clipKind = 21;
    tool.clipStat.setU8(StatRecord::X, 9);
    tool.clipStat.setU8(StatRecord::Y, 8);
    tool.clipStat.setU8(StatRecord::P2, 66);
    tool.clipStat.setProgramLength(10);
    tool.clipStat.setI16(StatRecord::InstructionPointer, 5);
    board.info.setU8(BoardInfo::ExitSouth, 7);
    worldHeader.setI16(WorldHeader::Gems, 12);
    worldHeader.setU8(WorldHeader::Keys + 2, 1);
    worldHeader.setI16(WorldHeader::StartBoard, 1);
    textToCounted(board.header.at(BoardHeader::Name), BoardHeader::NameCapacity, "TITLE SCREEN");
  }
  // Adds a stat of the given kind at (x, y); returns its index.
  static int addStat(int x, int y, int kind, int length = 0) {
    int i = board.statCount() + 1;
    board.info.setStatCount(i);
    board.stats[i] = statAt(x, y, length);
    board.kindAt(x, y) = static_cast<std::int16_t>(kind);
    board.statIndexAt(x, y) = static_cast<std::int16_t>(i);
    return i;
  }
  static void anchor(int x, int y) {
    editor.anchorX = static_cast<std::int16_t>(x);
    editor.anchorY = static_cast<std::int16_t>(y);
  }
};

// ---------------------------------------------------------------- stored values

TEST_F(MacroBoardTest, ValuesReadAndWritten) {
  struct Case {
    const char *commands;
    int count, aux;
    int (*value)();   // looked at after the run
    int want, wantCount;
  };
  auto cellColour = [] { return int{board.colourAt(3, 4)}; };
  auto cellKind = [] { return int{board.kindAt(3, 4)}; };
  auto cellStat = [] { return int{board.statIndexAt(3, 4)}; };
  const Case cases[] = {
      // The , family: editor state and the cursor cell.
      {",b", 0, 0, [] { return int{tool.patternCount}; }, 4, 4},
      {"7,B", 0, 0, [] { return int{tool.patternCount}; }, 7, 7},
      {"25,B", 0, 0, [] { return int{tool.patternCount}; }, 4, 25},
      {";,B", 5, 0, [] { return int{tool.patternCount}; }, 4, 0},
      {",c", 0, 0, cellColour, 14, 14},
      {"300,C", 0, 0, cellColour, 300, 300},
      {",k", 0, 0, cellKind, 22, 22},
      {"30,K", 0, 0, cellKind, 30, 30},
      {"54,K", 0, 0, cellKind, 22, 54},
      {"1-,K", 0, 0, cellKind, 22, -1},
      {",m", 5, 0, [] { return int{board.markAt(3, 4)}; }, 0, 0},
      {"^>,m", 0, 0, [] { return int{board.markAt(3, 4)}; }, -1, -1},
      {"^>;,M", 0, 0, [] { return int{board.markAt(3, 4)}; }, 0, 0},
      {",z", 0, 0, cellStat, -1, -1},
      {"5,Z", 0, 0, cellStat, 5, 5},
      {"256,Z", 0, 0, cellStat, -1, 256},
      {"2-,Z", 0, 0, cellStat, -1, -2},
      {"70,X", 0, 0, [] { return int{board.cursorX}; }, 70, 70},
      {"3-,Y", 0, 0, [] { return int{board.cursorY}; }, -3, -3},
      // A cursor off the board has no cell to read or write.
      {"70,X;7,c", 0, 0, [] { return int{board.cursorX}; }, 70, 7},
      {"70,X;9,C", 0, 0, [] { return int(colourSum()); }, 14 + PlayerColour, 9},
      {"0,Y;9,K", 0, 0, [] { return int{board.kindAt(3, 1)}; }, 0, 9},
      {",r", 0, 0, [] { return int{tool.currentColour}; }, 11, 11},
      {"5,R", 0, 0, [] { return int{tool.currentColour}; }, 5, 5},
      {",o", 0, 0, [] { return int{editor.mode}; }, 4, 4},
      {";,O", 0, 0, [] { return int{editor.mode}; }, 0, 0},
      {",p", 0, 3, [] { return int{tool.patternColour[3]}; }, 0x1F, 0x1F},
      {"12,P", 0, 3, [] { return int{tool.patternColour[3]}; }, 12, 12},
      {"12,P", 0, 19, [] { return int{tool.patternColour[18]}; }, 0, 12},
      {",p", 5, -1, [] { return int{tool.patternColour[0]}; }, 0, 5},
      {",q", 0, 2, [] { return int{tool.patternKind[2]}; }, 15, 15},
      {"20,Q", 0, 2, [] { return int{tool.patternKind[2]}; }, 20, 20},
      {"60,Q", 0, 2, [] { return int{tool.patternKind[2]}; }, 15, 60},
      {"255,J;,j", 0, 5, [] { return int{elements.defaultColor[5]}; }, 255, 255},
      {"65,I", 0, 54, [] { return int{elements.displayChar[53]}; }, 0, 65},
      {",i", 3, 54, [] { return int{elements.displayChar[53]}; }, 0, 3},
      {"3,H", 0, 0, [] { return int{elements.defaultCycle[0]}; }, 3, 3},
      {"2,I;,i", 0, 53, [] { return int{elements.displayChar[53]}; }, 2, 2},
      {"300,N", 0, 0, [] { return int{board.info.u8(BoardInfo::ExitNorth)}; }, 44, 300},
      {",s", 0, 0, [] { return int{board.info.u8(BoardInfo::ExitSouth)}; }, 7, 7},
      {"9,W", 0, 0, [] { return int{board.info.u8(BoardInfo::ExitWest)}; }, 9, 9},
      {"9,E;,e", 0, 0, [] { return int{board.info.u8(BoardInfo::ExitEast)}; }, 9, 9},
      {",t", 9, 0, [] { return board.statCount(); }, 0, 0},
      {"3,T", 0, 0, [] { return board.statCount(); }, 0, 3},   // slots 1 to 3 hold no stat of the board
      {"256,T", 0, 0, [] { return board.statCount(); }, 0, 256},
      {"1-,T", 0, 0, [] { return board.statCount(); }, 0, -1},
      {",u", 0, 0, [] { return int{worldHeader.i16(WorldHeader::StartBoard)}; }, 1, 1},
      {"2,U", 0, 0, [] { return int{worldHeader.i16(WorldHeader::StartBoard)}; }, 2, 2},
      {"1,V", 0, 0, [] { return int{worldHeader.i16(WorldHeader::LastBoard)}; }, 0, 1},  // no such board file
      // The ` family: world header and board information.
      {"50`A", 0, 0, [] { return int{worldHeader.i16(WorldHeader::Ammo)}; }, 50, 50},
      {"`g", 0, 0, [] { return int{worldHeader.i16(WorldHeader::Gems)}; }, 12, 12},
      {"1-`H", 0, 0, [] { return int{worldHeader.i16(WorldHeader::Health)}; }, -1, -1},
      {"5`T", 0, 0, [] { return int{worldHeader.i16(WorldHeader::Torches)}; }, 5, 5},
      {"6`L", 0, 0, [] { return int{worldHeader.i16(WorldHeader::TorchCycles)}; }, 6, 6},
      {"7`E", 0, 0, [] { return int{worldHeader.i16(WorldHeader::EnergizerCycles)}; }, 7, 7},
      {"8`S", 0, 0, [] { return int{worldHeader.i16(WorldHeader::Score)}; }, 8, 8},
      {"9`V", 0, 0, [] { return int{worldHeader.i16(WorldHeader::Time)}; }, 9, 9},
      {"1000`Q;`q", 0, 0, [] { return int{worldHeader.i16(WorldHeader::TimeTicks)}; }, 1000, 1000},
      {"`k", 5, 3, [] { return int{worldHeader.u8(WorldHeader::Keys + 2)}; }, 1, 1},
      {"1`K", 0, 7, [] { return int{worldHeader.u8(WorldHeader::Keys + 6)}; }, 1, 1},
      {"1`K", 0, 1, [] { return int{worldHeader.u8(WorldHeader::Keys)}; }, 1, 1},
      {"1`K", 0, 8, [] { return int{worldHeader.u8(WorldHeader::Keys + 7)}; }, 0, 1},   // Health's low byte
      {"`k", 5, 0, [] { return int{worldHeader.u8(WorldHeader::Keys - 1)}; }, 0, 5},
      {"300`O", 0, 0, [] { return int{board.info.u8(BoardInfo::MaxShots)}; }, 44, 300},
      {"1`D", 0, 0, [] { return int{board.info.u8(BoardInfo::Dark)}; }, 1, 1},
      {"1`Z", 0, 0, [] { return int{board.info.u8(BoardInfo::RestartOnZap)}; }, 1, 1},
      {"30`X", 0, 0, [] { return int{board.info.u8(BoardInfo::EnterX)}; }, 30, 30},
      {"20`Y;`y", 0, 0, [] { return int{board.info.u8(BoardInfo::EnterY)}; }, 20, 20},
      {"1-`U", 0, 0, [] { return int{board.info.i16(BoardInfo::TimeLimit)}; }, -1, -1},
      // The . family: the clip stat.
      {"3-.X", 0, 0, [] { return int{tool.clipStat.stepX()}; }, -3, -3},
      {"5.Y;.y", 0, 0, [] { return int{tool.clipStat.stepY()}; }, 5, 5},
      {"2.Q", 0, 0, [] { return int{tool.clipStat.cycle()}; }, 2, 2},
      {"300.U", 0, 0, [] { return int{tool.clipStat.u8(StatRecord::P1)}; }, 44, 300},
      {".v", 0, 0, [] { return int{tool.clipStat.u8(StatRecord::P2)}; }, 66, 66},
      {"9.W", 0, 0, [] { return int{tool.clipStat.u8(StatRecord::P3)}; }, 9, 9},
      {"4.F", 0, 0, [] { return int{tool.clipStat.follower()}; }, 4, 4},
      {"1-.L", 0, 0, [] { return int{tool.clipStat.leader()}; }, -1, -1},
      {"20.K", 0, 0, [] { return int{tool.clipStat.u8(StatRecord::UnderKind)}; }, 20, 20},
      {"60.K", 0, 0, [] { return int{tool.clipStat.u8(StatRecord::UnderKind)}; }, 0, 60},
      {"300.C", 0, 0, [] { return int{tool.clipStat.u8(StatRecord::UnderColour)}; }, 44, 300},
      {".p", 0, 0, [] { return int{tool.clipStat.programLength()}; }, 10, 10},
      {";.P", 0, 0, [] { return tool.clipStat.programLength() * 100 + tool.clipStat.instructionPointer(); }, 0, 0},
      {"7-.P", 0, 0, [] { return tool.clipStat.programLength() * 100 + tool.clipStat.instructionPointer(); }, -700, -7},
      // The clip owns no program file: a positive length is refused.
      {"7.P", 0, 0, [] { return tool.clipStat.programLength() * 100 + tool.clipStat.instructionPointer(); }, 1005, 7},
      {".5", 3, 0, [] { return int{tool.clipStat.programLength()}; }, 10, 3},   // no such letter
      // Plain and ^ commands.
      {"^x", 0, 0, [] { return tool.clipStat.x(); }, 9, 9},
      {"^y", 0, 0, [] { return tool.clipStat.y(); }, 8, 8},
      {"c", 0, 0, [] { return int{tool.clipColour}; }, 9, 9},
      {"5C", 0, 0, [] { return int{tool.clipColour}; }, 5, 5},
      {",rC", 0, 0, [] { return int{tool.clipColour}; }, 11, 11},
      {"k", 0, 0, [] { return int{tool.clipKind}; }, 21, 21},
      {"20K", 0, 0, [] { return int{tool.clipKind}; }, 20, 20},
      {"60K", 0, 0, [] { return int{tool.clipKind}; }, 21, 60},
      {"2.QU", 0, 0, [] { return int{tool.clipStat.cycle()}; }, -1, 2},
      {"x", 0, 0, [] { return int{editor.anchorX}; }, 5, 5},
      {"y", 0, 0, [] { return int{editor.anchorY}; }, 6, 6},
      {"70X", 0, 0, [] { return int{editor.anchorX}; }, 70, 70},
      {"8Y", 0, 0, [] { return int{editor.anchorY}; }, 8, 8},
      {"w", 0, 0, [] { return board.cursorX * 1000 + board.cursorY * 100 + editor.anchorX * 10 + editor.anchorY; }, 5634, 0},
      {"z", 0, 0, [] { return editor.anchorX * 10 + editor.anchorY; }, 65, 0},
      {"#", 7, 0, [] { return int{editor.mode}; }, 0, 7},
      {"^d", 0, 0, [] { return int{editor.defaultColours}; }, 0, 0},
      {"^?", 3, 0, [] { return int{editor.defaultColours}; }, -1, -1},
      {"5^d;^?", 0, 0, [] { return int{editor.defaultColours}; }, 5, 5},
      {"3^v", 0, 0, [] { return int{editor.statView}; }, 3, 3},
  };
  for (const auto &c : cases) {
    fresh();
    run(c.commands, c.count, c.aux);
    EXPECT_EQ(c.value(), c.want) << c.commands;
    EXPECT_EQ(editor.count, c.wantCount) << c.commands;
  }
}

TEST_F(MacroBoardTest, NamesAndFlagsFromTheTextRegister) {
  run("^a^#");
  EXPECT_EQ(editor.count, 12);  // "TITLE SCREEN"
  runLines({"^a\"!", "^A"});
  EXPECT_EQ(boardName(), "TITLE SCREEN!");
  runLines({"\"" + std::string(60, 'n'), "^A"});
  EXPECT_EQ(boardName(), std::string(50, 'n'));

  struct Case {
    int count;
    int flag;  // 0-based flag slot set, or -1 for none
  };
  const Case cases[] = {{0, 0}, {9, 9}, {10, -1}, {-1, -1}};
  for (const auto &c : cases) {
    worldHeader = WorldHeader{};
    runLines({"\"GOLD", "^f"}, c.count);
    for (int f = 0; f < 10; ++f)
      EXPECT_EQ(countedToText(worldHeader.flag(f), 20), f == c.flag ? "GOLD" : "") << c.count << " flag " << f;
  }
  worldHeader = WorldHeader{};
  runLines({"\"" + std::string(25, 'F'), ";^f"});
  EXPECT_EQ(countedToText(worldHeader.flag(0), 20), std::string(20, 'F'));
  EXPECT_EQ(worldHeader.u8(WorldHeader::Flags + WorldHeader::FlagSize), 0);  // flag 2 untouched
}

TEST_F(MacroBoardTest, CursorWritesWaitForARedraw) {
  drawCursorPanel();
  const std::string before = screenRow(5, 61, 80);
  run("40,X;9,Y;");
  EXPECT_EQ(screenRow(5, 61, 80), before);
  run("^;");
  EXPECT_NE(screenRow(5, 61, 80), before);
  EXPECT_EQ(board.cursorX, 40);
  EXPECT_EQ(board.cursorY, 9);
}

TEST_F(MacroBoardTest, ClipStatToAndFromTheTable) {
  const int owner = addStat(5, 5, KindObject, 4);   // a program of its own
  const int plain = addStat(6, 5, KindObject);
  board.stats[owner].setCycle(3);
  board.stats[owner].setU8(StatRecord::P1, 8);
  const StatRecord ownerBefore = board.stats[owner];

  // S then s with the same count leaves the stat as it was.
  run("1S1s");
  EXPECT_EQ(board.stats[owner], ownerBefore);
  // The clip does not claim the program file as its own: it is bound.
  run("1S");
  EXPECT_EQ(tool.clipStat.programLength(), -owner);
  EXPECT_EQ(tool.clipStat.u8(StatRecord::P1), 8);

  // s puts the clip stat at the stat's own place.
  run("2s");
  EXPECT_EQ(board.stats[plain].x(), 6);
  EXPECT_EQ(board.stats[plain].programLength(), -owner);
  EXPECT_EQ(board.stats[plain].cycle(), 3);
  EXPECT_EQ(tool.clipStat.x(), 6);

  // Counts outside the stat table change nothing.
  const StatRecord clip = tool.clipStat;
  run("3S");
  EXPECT_EQ(tool.clipStat, clip);
  run("1-S");
  EXPECT_EQ(tool.clipStat, clip);
  const auto stats = board.stats;
  run("3s");
  EXPECT_EQ(board.stats, stats);
}

// ---------------------------------------------------------------- editing

TEST_F(MacroBoardTest, CursorMoves) {
  struct Case {
    const char *commands;
    int count, x, y, ax, ay;
    int wantX, wantY, wantCount;
  };
  const Case cases[] = {
      {"^l", 5, 10, 10, 0, 0, 15, 10, 0},
      {"^l", 0, 10, 10, 0, 0, 11, 10, 0},
      {"^l", -2, 10, 10, 0, 0, 8, 10, 0},
      {"^l", 100, 10, 10, 0, 0, 60, 10, 0},
      {"^h", 0, 10, 10, 0, 0, 9, 10, 0},
      {"^k", 0, 10, 10, 0, 0, 10, 9, 0},
      {"^j", 3, 10, 10, 0, 0, 10, 13, 0},
      {"^;", 5, 70, -3, 0, 0, 60, 1, 0},
      {"^;", 0, 10, 10, 0, 0, 10, 10, 0},
      {"j", 0, 10, 10, 7, 8, 7, 8, 0},
      {"j", 4, 10, 10, 0, 99, 1, 25, 0},
  };
  for (const auto &c : cases) {
    cursor(c.x, c.y);
    anchor(c.ax, c.ay);
    run(c.commands, c.count);
    EXPECT_EQ(board.cursorX, c.wantX) << c.commands << " " << c.count;
    EXPECT_EQ(board.cursorY, c.wantY) << c.commands << " " << c.count;
    EXPECT_EQ(editor.count, c.wantCount) << c.commands << " " << c.count;
  }
}

TEST_F(MacroBoardTest, PassageSearchesAndNextMark) {
  tool.currentColour = 13;
  board.kindAt(20, 20) = KindPassage;
  board.colourAt(20, 20) = 13;
  cursor(1, 1);
  run("^c");
  EXPECT_EQ(board.cursorX, 20);
  EXPECT_EQ(board.cursorY, 20);

  addStat(10, 2, KindPassage);
  addStat(40, 2, KindPassage);
  cursor(20, 2);
  run("^p", 1);
  EXPECT_EQ(board.cursorX, 40);
  cursor(20, 2);
  run("^p", -1);
  EXPECT_EQ(board.cursorX, 10);

  board.markAt(7, 9) = -1;
  cursor(1, 1);
  run("N");
  EXPECT_EQ(editor.count, -1);
  EXPECT_EQ(board.cursorX, 7);
  run("N");  // wraps round to the same cell
  EXPECT_EQ(editor.count, 0);
  EXPECT_EQ(board.cursorY, 9);
}

TEST_F(MacroBoardTest, MarkCommands) {
  cursor(3, 4);
  anchor(5, 6);
  run("^>^]");
  EXPECT_EQ(board.markAt(3, 4), -1);
  EXPECT_EQ(board.markAt(5, 6), -1);
  EXPECT_EQ(markedCount(), 2);
  run("^<");
  EXPECT_EQ(board.markAt(3, 4), 0);
  run("^[");
  EXPECT_EQ(markedCount(), 0);
  anchor(0, 26);
  run("^]^[");  // an anchor off the board has no mark
  EXPECT_EQ(markedCount(), 0);

  run("i");
  EXPECT_EQ(markedCount(), 1500);
  run("u");
  EXPECT_EQ(markedCount(), 0);

  // m: mark = aux XOR (count AND mark) over the block, corners included.
  anchor(2, 3);
  cursor(4, 5);
  run("m", 0, -1);
  EXPECT_EQ(markedCount(), 9);
  EXPECT_EQ(board.markAt(2, 3), -1);
  EXPECT_EQ(board.markAt(4, 5), -1);
  board.markAt(1, 1) = -1;
  anchor(1, 1);
  cursor(2, 2);
  run("m", -1, -1);  // inverts (1,1)..(2,2): (1,1) off, three on
  EXPECT_EQ(board.markAt(1, 1), 0);
  EXPECT_EQ(markedCount(), 9 + 3);
  run("m", 0, 0);
  EXPECT_EQ(markedCount(), 9);
}

TEST_F(MacroBoardTest, MarkLikeAndFlood) {
  // Walls: (3,4) yellow; (10,10) yellow; (11,10) red joined to it.
  board.kindAt(10, 10) = 22;
  board.colourAt(10, 10) = 14;
  board.kindAt(11, 10) = 22;
  board.colourAt(11, 10) = 12;
  cursor(3, 4);
  run("M", 0);  // kind and colour
  EXPECT_EQ(markedCount(), 2);
  EXPECT_EQ(board.markAt(11, 10), 0);
  run("uM", 1);  // any colour
  EXPECT_EQ(markedCount(), 3);

  cursor(10, 10);
  run("uf", 0);  // connected, any colour
  EXPECT_EQ(markedCount(), 2);
  EXPECT_EQ(board.markAt(11, 10), -1);
  run("uf", 1);  // connected, its colour only
  EXPECT_EQ(markedCount(), 1);
}

TEST_F(MacroBoardTest, PlotAndStats) {
  cursor(7, 7);
  run("P");
  EXPECT_EQ(board.kindAt(7, 7), 21);
  EXPECT_EQ(board.colourAt(7, 7), 9);
  anchor(8, 7);
  run("p");
  EXPECT_EQ(board.kindAt(8, 7), 21);
  const long before = colourSum();
  anchor(0, 0);
  run("p");  // off the board: nothing
  EXPECT_EQ(colourSum(), before);

  // E on the player's cell creates nothing; elsewhere it gives the index.
  cursor(30, 12);
  run("E", 9);
  EXPECT_EQ(editor.count, 0);
  EXPECT_EQ(board.statCount(), 0);
  cursor(7, 7);
  run("E");
  EXPECT_EQ(editor.count, 1);
  EXPECT_EQ(board.statIndexAt(7, 7), 1);
  board.stats[1].setCycle(3);
  run("E");  // a stat already there is replaced by a new one
  EXPECT_EQ(editor.count, 1);
  EXPECT_EQ(board.statCount(), 1);
  EXPECT_EQ(board.stats[1].cycle(), 0);
  anchor(8, 7);
  run("e");
  EXPECT_EQ(editor.count, 2);
  EXPECT_EQ(board.stats[2].x(), 8);
  anchor(61, 7);
  run("e", 5);
  EXPECT_EQ(editor.count, 0);

  // l renumbers references; d deletes the stat named by the count.
  board.stats[2].setI16(StatRecord::Follower, 1);
  run("3\\1l");
  EXPECT_EQ(board.stats[2].follower(), 3);
  run("1d");
  EXPECT_EQ(board.statCount(), 1);
  EXPECT_EQ(board.statIndexAt(7, 7), -1);
  EXPECT_EQ(board.statIndexAt(8, 7), 1);
  run("0d");  // the player stays
  EXPECT_EQ(board.statIndexAt(30, 12), 0);
}

TEST_F(MacroBoardTest, PlacePassage) {
  cursor(7, 7);
  run("^=", 0, -1);
  EXPECT_EQ(board.kindAt(7, 7), 0);
  EXPECT_EQ(board.statCount(), 0);
  run("^=", 0, 3);
  EXPECT_EQ(board.kindAt(7, 7), KindPassage);
  EXPECT_EQ(board.colourAt(7, 7), 11);
  ASSERT_EQ(board.statIndexAt(7, 7), 1);
  EXPECT_EQ(board.stats[1].u8(StatRecord::P3), 3);
}

TEST_F(MacroBoardTest, PaintingMarkedCells) {
  struct Case {
    const char *commands;
    int count;
    int wantKind, wantColour;  // of the marked wall at (3, 4)
  };
  const Case cases[] = {
      {"^0", 0, 0, 0},
      {"^C", 12, 22, 12},
      {"^C", -1, 22, 14},     // -1 leaves the colour
      {"^C", 300, 22, 14},    // no colour
      {"^K", 20, 20, 14},
      {"^K", 54, 22, 14},     // no kind
      {"^M", 20, 20, 11},     // the current colour
  };
  for (const auto &c : cases) {
    fresh();
    board.markAt(3, 4) = -1;
    board.markAt(30, 12) = -1;
    run(c.commands, c.count);
    EXPECT_EQ(board.kindAt(3, 4), c.wantKind) << c.commands << " " << c.count;
    EXPECT_EQ(board.colourAt(3, 4), c.wantColour) << c.commands << " " << c.count;
    EXPECT_EQ(board.kindAt(30, 12), KindPlayer) << c.commands;
    EXPECT_EQ(board.colourAt(30, 12), PlayerColour) << c.commands;
  }
}

TEST_F(MacroBoardTest, OperationsOnMarkedCells) {
  // ^D: stats on marked cells go.
  addStat(7, 7, KindObject);
  board.markAt(7, 7) = -1;
  run("^D");
  EXPECT_EQ(board.statCount(), 0);
  EXPECT_EQ(board.statIndexAt(7, 7), -1);

  // ^F: an empty marked cell takes the clip.
  fresh();
  board.markAt(8, 8) = -1;
  run("^F");
  EXPECT_EQ(board.kindAt(8, 8), 21);
  // ^P: every marked cell gets the clip.
  fresh();
  board.markAt(3, 4) = -1;
  board.markAt(9, 9) = -1;
  run("^P");
  EXPECT_EQ(board.kindAt(3, 4), 21);
  EXPECT_EQ(board.kindAt(9, 9), 21);
  // ^S: two marked cells exchange.
  fresh();
  board.markAt(3, 4) = -1;
  board.markAt(9, 9) = -1;
  run("^S");
  EXPECT_EQ(board.kindAt(3, 4), 0);
  EXPECT_EQ(board.kindAt(9, 9), 22);

  // o: the marked cells move by the anchor's offset.
  fresh();
  board.markAt(3, 4) = -1;
  anchor(2, 1);
  run("o");
  EXPECT_EQ(board.kindAt(5, 5), 22);
  EXPECT_EQ(board.markAt(5, 5), -1);
  EXPECT_EQ(board.markAt(3, 4), 0);
}

TEST_F(MacroBoardTest, MirrorDirectionsFromCountAndAux) {
  struct Case {
    int count, aux;
    int wantX, wantY;  // where the wall from (1, 1) ends up
  };
  const Case cases[] = {{1, 0, 3, 1}, {0, 1, 1, 3}, {-1, -1, 3, 3}, {0, 0, 1, 1}};
  for (const auto &c : cases) {
    fresh();
    board.kindAt(3, 4) = 0;
    board.kindAt(1, 1) = 22;
    anchor(1, 1);
    cursor(3, 3);
    run("F", c.count, c.aux);
    EXPECT_EQ(board.kindAt(c.wantX, c.wantY), 22) << c.count << " " << c.aux;
    EXPECT_EQ(editor.count, c.count);
  }
}

TEST_F(MacroBoardTest, RotatePatterns) {
  tool.patternCount = 1;
  tool.patternColour[0] = 3;
  tool.patternKind[0] = 4;
  run("^b");
  EXPECT_EQ(tool.clipColour, 3);
  EXPECT_EQ(tool.clipKind, 4);
  EXPECT_EQ(tool.patternColour[0], 9);
  EXPECT_EQ(tool.patternKind[0], 21);
}

TEST_F(MacroBoardTest, PickersReturnInTheCount) {
  // The given is the macro's line and the count before; the keys answer
  // the picker it opens.
  struct Line {
    const char *commands;
    int count;
  };
  const KeyCase<Line, int> cases[] = {
      {"v opens the character picker on the count", {"v", 65}, "<enter>", 65},
      {"the character picked", {"v", 0}, "41<enter>", 0x41},
      {"V opens the colour picker on the count", {"V", 31}, "<enter>", 31},
      {"the colour picker takes the count's low byte", {"V", 300}, "<enter>", 44},
  };
  runKeyCases(
      cases, [](const Line &) {},
      [this](const auto &c) {
        memoryConsole().keys.clear();
        keys(c.keys);
        run(c.given.commands, c.given.count);
      },
      [](const auto &) {
        EXPECT_TRUE(memoryConsole().keys.empty());
        return int{editor.count};
      });
}

// The shipped macros, run on the board in memory.
TEST_F(MacroBoardTest, ShippedMacros) {
  ASSERT_NE(chooseMacroFile(), "TOLVEK.MAC");  // the project's data folder

  // F1 plots the clip on the marked cells and clears the marks.
  board.markAt(9, 9) = -1;
  runMacro("F1");
  EXPECT_EQ(board.kindAt(9, 9), 21);
  EXPECT_EQ(markedCount(), 0);

  // F2 fills the empty area around the cursor: everything but the wall,
  // the player and the cell just plotted.
  fresh();
  cursor(1, 1);
  runMacro("F2");
  EXPECT_EQ(board.kindAt(60, 25), 21);
  EXPECT_EQ(board.kindAt(3, 4), 22);
  EXPECT_EQ(board.kindAt(30, 12), KindPlayer);
  EXPECT_EQ(markedCount(), 0);

  // F3 frames the board.
  fresh();
  runMacro("F3");
  int ring = 0, inside = 0;
  for (int y = 1; y <= BoardHeight; ++y)
    for (int x = 1; x <= BoardWidth; ++x) {
      const bool edge = x == 1 || x == 60 || y == 1 || y == 25;
      (edge ? ring : inside) += board.kindAt(x, y) == 21;
    }
  EXPECT_EQ(ring, 2 * 60 + 2 * 23);
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(editor.count, 0);

  // F4 colours the marked cells from 9 to 15.
  fresh();
  for (int x = 1; x <= 20; ++x) board.markAt(x, 2) = -1;
  runMacro("F4");
  for (int x = 1; x <= 20; ++x) {
    EXPECT_GE(board.colourAt(x, 2), 9);
    EXPECT_LE(board.colourAt(x, 2), 15);
  }
  EXPECT_EQ(board.colourAt(21, 2), 0);
  EXPECT_EQ(markedCount(), 0);
  EXPECT_EQ(editor.aux, 0);

  // F5 replaces the cells like the cursor's.
  fresh();
  board.kindAt(50, 20) = 22;
  board.colourAt(50, 20) = 14;
  board.kindAt(51, 20) = 22;
  board.colourAt(51, 20) = 12;
  runMacro("F5");
  EXPECT_EQ(board.kindAt(3, 4), 21);
  EXPECT_EQ(board.kindAt(50, 20), 21);
  EXPECT_EQ(board.kindAt(51, 20), 22);

  // MACRO mode: l moves and plots, q leaves the mode.
  fresh();
  runMacro("=l");
  EXPECT_EQ(board.cursorX, 4);
  EXPECT_EQ(board.kindAt(4, 4), 21);
  runMacro("=q");
  EXPECT_EQ(editor.mode, 0);
}

// ---------------------------------------------------------------- in a session

// A world of three boards split into a session; board 0 has an object with
// a program (stat 1) and one without (stat 2).
class MacroSessionTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    macroBreak = MacroBreak{};
    std::vector<BoardSpec> boards = {playerBoard("Zero", 30, 12), playerBoard("One"), playerBoard("Two")};
    BoardSpec &b = boards[0];
    b.runs.clear();
    Bytes tiles;
    auto add = [&](int n, int kind, int colour) {
      while (n > 0) {
        int c = std::min(n, 255);
        tiles.insert(tiles.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(colour)});
        n -= c;
      }
    };
    // Row 5: objects at (5,5) and (6,5); the player at (30,12).
    add(4 * 60 + 4, 0, 0);
    add(2, KindObject, 10);
    add(60 - 6 + 6 * 60 + 29, 0, 0);
    add(1, KindPlayer, PlayerColour);
    add(1500 - (11 * 60 + 30), 0, 0);
    b.runs = tiles;
    b.statCount = 2;
    b.stats.push_back(statAt(5, 5, 4));
    b.stats.push_back(statAt(6, 5));
    b.stats[1].setCycle(3);
    b.stats[2].setCycle(3);
    b.programs = {"", "@one", ""};
    writeBytes("THREE.ZZT", worldFile(boards));
  }
  void start(const std::string &macros = "") {
    if (!macros.empty()) writeText("TOLVEK.MAC", macros);
    startUp("THREE");
  }
  static Bytes programFile(int boardNumber, int stat) { return readBytes(sessionFileName(boardNumber, stat)); }
  static std::string programText(int boardNumber, int stat) {
    Bytes f = programFile(boardNumber, stat);
    return f.size() < 6 ? "" : std::string(f.begin() + 6, f.end());
  }
};

TEST_F(MacroSessionTest, StoreAndLoadTheBoard) {
  start();
  board.kindAt(1, 1) = 22;
  run(">");
  board.kindAt(1, 1) = 0;
  board.kindAt(2, 1) = 22;
  run("<");  // the stored board comes back; later changes are dropped
  EXPECT_EQ(board.kindAt(1, 1), 22);
  EXPECT_EQ(board.kindAt(2, 1), 0);
  EXPECT_EQ(board.number, 0);
}

TEST_F(MacroSessionTest, NewSessionMacroAddressesTheBoardInMemory) {
  start("*N:\"RENAMED\n*N:^A>\n");
  EXPECT_FALSE(fileExists(sessionFileName(3, BoardFileNumber)));
  board.number = 2;
  loadBoard();
  EXPECT_EQ(boardName(), "RENAMED");
  board.number = 0;
  loadBoard();
  EXPECT_EQ(boardName(), "Zero");
}

TEST_F(MacroSessionTest, LastBoardOnlyNamesBoardsOfTheSession) {
  start();
  run("1,V");
  EXPECT_EQ(worldHeader.i16(WorldHeader::LastBoard), 1);
  run("2,V");  // its file is still there
  EXPECT_EQ(worldHeader.i16(WorldHeader::LastBoard), 2);
  run("3,V");
  EXPECT_EQ(worldHeader.i16(WorldHeader::LastBoard), 2);
  run("1-,V");
  EXPECT_EQ(worldHeader.i16(WorldHeader::LastBoard), 2);
}

TEST_F(MacroSessionTest, BoardPickerReturnsTheChoice) {
  start();
  keys("2<enter>");
  run("b");
  EXPECT_EQ(editor.count, 2);
  EXPECT_EQ(board.number, 0);
  keys("<enter>");
  run("B", 1);
  EXPECT_EQ(editor.count, 1);
  EXPECT_TRUE(memoryConsole().keys.empty());
}

TEST_F(MacroSessionTest, CopyProgram) {
  start();
  run("2\\1@");
  EXPECT_EQ(board.stats[2].programLength(), 4);
  EXPECT_EQ(programText(0, 2), "@one");
}

TEST_F(MacroSessionTest, AppendToTheClipProgram) {
  start();
  tool.clipStat.setCycle(-1);
  run("W");  // an empty register: a lone carriage return
  EXPECT_EQ(tool.clipStat.programLength(), -ClipProgram);
  EXPECT_EQ(programText(0, ClipProgram), "\r");
  runLines({"\"#end", "W^#"});
  EXPECT_EQ(programText(0, ClipProgram), "\r#end\r");
  EXPECT_EQ(editor.count, 0);  // the register was emptied

  // s gives the clip's waiting program to the stat, as plotting does.
  run("2s");
  EXPECT_EQ(board.stats[2].programLength(), 6);
  EXPECT_EQ(programText(0, 2), "\r#end\r");
  EXPECT_EQ(tool.clipStat.programLength(), -2);
  EXPECT_EQ(board.stats[2].x(), 6);
}

// Whatever a macro does to program lengths and the stat table, every stat
// that claims a program has it in its file, the clip claims the clipboard
// file only while it holds its program, and the world saves and reads back.
TEST_F(MacroSessionTest, NoMacroLeavesAStatClaimingAMissingProgram) {
  auto staleFile = [](int number, std::int32_t stamp) { writeBytes(sessionFileName(0, number), programFileOf(stamp, "stale")); };
  struct Case {
    const char *name;
    void (*setUp)();
    const char *commands;
    int (*value)();  // looked at after the run
    int want;
  };
  const Case cases[] = {
      {"s on the player with the clip's program in the clipboard file", [] {}, "W;s",
       [] { return board.stats[0].programLength() * 10000 + tool.clipStat.programLength(); }, 1 * 10000 - 1000},
      {".P with a positive length, then P", [] {}, "1S5.P;40,X;20,YP",
       [] { return board.statIndexAt(40, 20) > 0 ? board.stats[board.statIndexAt(40, 20)].programLength() : 99; }, -1},
      {".P with -1000 over an old clipboard file, then W", [] {}, "1S1000-.P\"x\nW",
       [] { return int{tool.clipStat.programLength()}; }, -ClipProgram},
      {",T raised over a record another board left in memory",
       [] { board.stats[3] = statAt(40, 20, 7); }, "3,T", [] { return board.statCount(); }, 2},
      {",T lowered and raised again over its own stat", [] {}, "1,T;2,T", [] { return board.statCount(); }, 2},
      {"l renumbering a binding to a negative number",
       [] { board.stats[2].setProgramLength(-1); }, "5-\\1l", [] { return int{board.stats[2].programLength()}; }, -1},
      {"l renumbering a binding past the stat table",
       [] { board.stats[2].setProgramLength(-1); }, "1000\\1l", [] { return int{board.stats[2].programLength()}; }, -1},
      {"S of a stat bound to 1000, then P over an old clipboard file",
       [] { board.stats[2].setProgramLength(-1000); }, "2S;40,X;20,YP",
       [] { return board.statIndexAt(40, 20) > 0 ? board.stats[board.statIndexAt(40, 20)].programLength() : 99; }, 0},
      {"< over a deletion that removed a program file", [] {}, "1d<",
       [] { return int{board.stats[1].programLength()}; }, 0},
      {"@ from a stat without a program over an old file at its index", [] {}, "1\\2@",
       [] { return int{board.stats[1].programLength()}; }, 4},
  };
  const Bytes world = readBytes("THREE.ZZT");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("TOLVEK.DIR");
    writeBytes("THREE.ZZT", world);
    resetState();
    start("");
    staleFile(ClipProgram, 1);
    staleFile(2, 1);
    c.setUp();
    const ProgramExit ending = exitOf([&] {
      std::vector<std::string> lines;
      std::stringstream in(c.commands);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      runLines(lines);
      EXPECT_EQ(c.value(), c.want);
      for (int i = 0; i <= board.statCount(); ++i) {
        const int length = board.stats[i].programLength();
        if (length > 0) {
          EXPECT_EQ(programFileLength(i), length) << "stat " << i;
        }
      }
      if (tool.clipStat.programLength() == -ClipProgram) {
        EXPECT_GE(programFileLength(ClipProgram), 0) << "the clip claims the clipboard file";
      }
      saveWorld();
    });
    EXPECT_EQ(ending, (ProgramExit{-1, ""}));
    EXPECT_EQ(decodeWorldBytes(readBytes("THREE.ZZT"), "THREE.ZZT"), "");
  }
}

TEST_F(MacroSessionTest, BlockClipboardThroughMacros) {
  start();
  board.kindAt(1, 1) = 22;
  board.colourAt(1, 1) = 14;
  board.markAt(1, 1) = -1;
  board.cursorX = 1;
  board.cursorY = 1;
  run("^W");
  run("u;10,X;10,Y;^w");
  EXPECT_EQ(board.kindAt(10, 10), 22);
  EXPECT_EQ(board.colourAt(10, 10), 14);
}

// "*W" runs before the session exists: commands on session files do
// nothing, and the new world keeps its one board.
TEST_F(MacroBoardTest, NewWorldMacroLeavesSessionFilesAlone) {
  session.worldFileName = "NEW.ZZT";
  session.worldFilePath = "NEW.ZZT";
  writeText("TOLVEK.MAC", "*W:\"Made here\n*W:^A<>b2\\1@W^W1,V;50`A\n");
  ASSERT_NO_THROW(newWorld());
  EXPECT_FALSE(directoryExists(sessionDirectory()));
  const RefWorld w = refDecode(readBytes("NEW.ZZT"));
  ASSERT_TRUE(w.ok);
  ASSERT_EQ(w.boards.size(), 1u);
  EXPECT_EQ(std::string(w.boards[0].header.begin() + 3, w.boards[0].header.begin() + 3 + w.boards[0].header[2]), "Made here");
  EXPECT_EQ(getI16(w.header.data() + WorldHeader::Ammo), 50);
}

}  // namespace
