// Checking worlds against what the game plays: /check's lines, summary and
// exit status for one small world per finding, the object program checks,
// the shared worlds, damaged input, and what the editor shows and says.
#include "support.h"

#include <sys/wait.h>

#include <atomic>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "../bench/bigworld.h"
#include "app/app.h"
#include "data/elements.h"
#include "world/check.h"

namespace {

// A board with the player at (1, 1) and the given stats after it; each
// stat stands on the kind given with it (0: leave the cell as it is).
struct StatSpec {
  StatRecord stat;
  int kind;
  std::string program;
};
BoardSpec boardWith(const std::vector<StatSpec> &more, TileGrid grid = {}, const std::string &name = "B") {
  BoardSpec b;
  b.name = name;
  grid.set(1, 1, 4, 31);
  b.stats.push_back(statAt(1, 1));
  b.programs.push_back("");
  for (const auto &m : more) {
    if (m.kind != 0 && m.stat.onBoard()) grid.set(m.stat.x(), m.stat.y(), m.kind);
    StatRecord s = m.stat;
    if (!m.program.empty()) s.setProgramLength(static_cast<int>(m.program.size()));
    b.stats.push_back(s);
    b.programs.push_back(m.program);
  }
  b.statCount = static_cast<int>(b.stats.size()) - 1;
  b.runs = grid.runs();
  return b;
}

StatSpec object(int x, int y, const std::string &program = "") { return {statAt(x, y), 36, program}; }

class CheckTest : public TempDirTest {
 protected:
  struct Run {
    int status;
    std::string output;
  };
  Run check(const std::string &argument, int workers = -1, CheckRun *run = nullptr) {
    std::ostringstream out;
    int status = checkCommand(normaliseArgument(argument), out, workers, run);
    return {status, out.str()};
  }
  Run checkWorld(const std::vector<BoardSpec> &boards) {
    writeBytes("W.ZZT", worldFile(boards));
    return check("/check w");
  }
};

std::string programText(std::initializer_list<const char *> lines) {
  std::string s;
  for (const char *l : lines) s += std::string(l) + "\r";
  return s;
}

// One line per finding of checkProgram.
std::vector<std::string> programFindings(const std::string &text) {
  std::vector<std::string> out;
  checkProgram(reinterpret_cast<const std::uint8_t *>(text.data()), text.size(), out);
  return out;
}
}  // namespace

// ---- The command: a world per finding ---------------------------------------------

TEST_F(CheckTest, OneWorldPerFinding) {
  StatRecord bound = statAt(5, 5);
  bound.setProgramLength(-5);
  StatRecord passage = statAt(9, 9);
  passage.setU8(StatRecord::P3, 3);
  StatRecord passageHome = statAt(10, 9);
  passageHome.setU8(StatRecord::P3, 0);
  BoardSpec exits = boardWith({});
  exits.info[BoardInfo::ExitNorth] = 7;
  exits.info[BoardInfo::ExitEast] = 1;  // the world's last board
  TileGrid objects;
  objects.set(20, 3, 36);
  objects.set(40, 7, 36);
  objects.set(41, 7, 36);
  TileGrid scroll;
  scroll.set(2, 2, 10);
  BoardSpec noPlayer = boardWith({});
  noPlayer.statCount = -1;
  BoardSpec player0OnSolid = boardWith({});
  player0OnSolid.stats[0] = statAt(3, 3);
  TileGrid solid;
  solid.set(3, 3, 21);
  player0OnSolid.runs = [&] { TileGrid g = solid; g.set(1, 1, 4, 31); return g.runs(); }();
  BoardSpec player0Off = boardWith({});
  player0Off.stats[0] = statAt(0, 0);

  struct Case {
    const char *what;
    std::vector<BoardSpec> boards;
    std::string line;  // the finding, "" for none
    int status;
    const char *summary;
  };
  const Case cases[] = {
      {"a clean world", {boardWith({}), boardWith({})}, "", 0, "0 limits passed, 0 notes on 2 boards"},
      {"no stat 0", {noPlayer}, "W.ZZT: board 0 \"B\": no stat 0; the game needs one on the player", 1,
       "1 limit passed, 0 notes on 1 board"},
      {"stat 0 on another kind", {player0OnSolid},
       "W.ZZT: board 0 \"B\": stat 0 at (3,3) is on Solid; the game needs it on the player", 1,
       "1 limit passed, 0 notes on 1 board"},
      {"stat 0 off the board", {player0Off},
       "W.ZZT: board 0 \"B\": stat 0 at (0,0) is off the board; the game needs it on the player", 1,
       "1 limit passed, 0 notes on 1 board"},
      {"an exit to a board the world lacks", {exits, boardWith({})},
       "W.ZZT: board 0 \"B\": note: exit north leads to board 7, which the world does not have", 0,
       "0 limits passed, 1 note on 2 boards"},
      {"a passage to a board the world lacks", {boardWith({{passage, 11, ""}, {passageHome, 11, ""}}), boardWith({})},
       "W.ZZT: board 0 \"B\": note: Passage stat 1 at (9,9) leads to board 3, which the world does not have", 0,
       "0 limits passed, 1 note on 2 boards"},
      {"a bind to a stat the board lacks", {boardWith({{bound, 36, ""}, object(6, 5, "#end\r"), object(7, 5), object(8, 5)})},
       "W.ZZT: board 0 \"B\": note: Object stat 1 at (5,5) runs the program of stat 5, which the board does not have", 0,
       "0 limits passed, 1 note on 1 board"},
      {"two stats on one cell", {boardWith({object(5, 5), object(5, 5)})},
       "W.ZZT: board 0 \"B\": note: stats 1 and 2 are both at (5,5)", 0, "0 limits passed, 1 note on 1 board"},
      {"three stats on one cell", {boardWith({object(5, 5), object(6, 6), object(5, 5), object(5, 5)})},
       "W.ZZT: board 0 \"B\": note: stats 1, 3 and 4 are all at (5,5)", 0, "0 limits passed, 1 note on 1 board"},
      {"a stack of many stats", {boardWith({object(5, 5), object(5, 5), object(5, 5), object(5, 5), object(5, 5)})},
       "W.ZZT: board 0 \"B\": note: stats 1, 2, 3 and 2 more are all at (5,5)", 0, "0 limits passed, 1 note on 1 board"},
      {"four stats on one cell", {boardWith({object(5, 5), object(5, 5), object(5, 5), object(5, 5)})},
       "W.ZZT: board 0 \"B\": note: stats 1, 2, 3 and 4 are all at (5,5)", 0, "0 limits passed, 1 note on 1 board"},
      {"a stat on a kind without one", {boardWith({{statAt(3, 3), 21, ""}})},
       "W.ZZT: board 0 \"B\": note: stat 1 at (3,3) is on Solid, which has no stat in the game", 0,
       "0 limits passed, 1 note on 1 board"},
      {"a scroll without a stat", {boardWith({}, scroll)},
       "W.ZZT: board 0 \"B\": note: Scroll at (2,2) has no stat; the game needs one there", 0,
       "0 limits passed, 1 note on 1 board"},
      {"objects without a stat", {boardWith({}, objects)},
       "W.ZZT: board 0 \"B\": note: 3 cells of Object have no stat, the first at (20,3); the game needs one on each", 0,
       "0 limits passed, 1 note on 1 board"},
      {"a stat off the board", {boardWith({{statAt(0, 0), 0, ""}})},
       "W.ZZT: board 0 \"B\": note: stat 1 at (0,0) is off the board", 0, "0 limits passed, 1 note on 1 board"},
      {"an unknown command", {boardWith({object(4, 2, "@Guard\r#chnage red key empty\r")})},
       "W.ZZT: board 0 \"B\": note: Object stat 1 at (4,2), line 2: #chnage is no command the game knows and no label "
       "of the program",
       0, "0 limits passed, 1 note on 1 board"},
      {"a label sent to that the program lacks", {boardWith({object(4, 2, "#send opne\r:open\r")})},
       "W.ZZT: board 0 \"B\": note: Object stat 1 at (4,2), line 1: #send opne: the program has no label opne", 0,
       "0 limits passed, 1 note on 1 board"},
      {"a scroll's program", {boardWith({{statAt(4, 2), 10, "#zap gone\r"}})},
       "W.ZZT: board 0 \"B\": note: Scroll stat 1 at (4,2), line 1: #zap gone: the program has no label gone", 0,
       "0 limits passed, 1 note on 1 board"},
  };
  for (const auto &c : cases) {
    Run r = checkWorld(c.boards);
    EXPECT_EQ(r.output, (c.line.empty() ? "" : c.line + "\n") + c.summary + "\n") << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
  }
}

TEST_F(CheckTest, LimitsAtTheirEdges) {
  // The board record: exactly 20000 bytes is played, one more is not.
  BoardSpec sized = boardWith({object(2, 1)});
  int base = static_cast<int>(boardRecord(sized).size()) - 2;
  for (int size : {20000, 20001}) {
    BoardSpec b = boardWith({object(2, 1, std::string(static_cast<std::size_t>(size - base - 1), 'x') + "\r")});
    ASSERT_EQ(static_cast<int>(boardRecord(b).size()) - 2, size);
    Run r = checkWorld({b});
    if (size == 20000) {
      EXPECT_EQ(r.output, "0 limits passed, 0 notes on 1 board\n");
      EXPECT_EQ(r.status, 0);
    } else {
      EXPECT_EQ(r.output, "W.ZZT: board 0 \"B\": 20001 bytes; the game plays at most 20000\n1 limit passed, 0 notes on 1 board\n");
      EXPECT_EQ(r.status, 1);
    }
  }
  // Measured as saving writes it: a file whose runs are one cell each is
  // over the limit as it stands, and under it once saved.
  TileGrid plain;
  plain.set(1, 1, 4, 31);
  plain.set(2, 1, 36);
  BoardSpec split = boardWith({object(2, 1, std::string(15999, 'x') + "\r")});
  split.runs.clear();
  for (const auto &[kind, colour] : plain.cells)
    split.runs.insert(split.runs.end(), {1, static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(colour)});
  ASSERT_GT(boardRecord(split).size(), 20002u);
  Run r = checkWorld({split});
  EXPECT_EQ(r.output, "0 limits passed, 0 notes on 1 board\n");

  // Stats: 150 besides the player are played, 151 are not.
  for (int count : {150, 151}) {
    std::vector<StatSpec> stats;
    for (int i = 1; i <= count; ++i) stats.push_back(object(1 + i % 60, 2 + i / 60));
    Run s = checkWorld({boardWith(stats)});
    if (count == 150) {
      EXPECT_EQ(s.status, 0) << s.output;
    } else {
      EXPECT_EQ(s.output, "W.ZZT: board 0 \"B\": 151 stats; the game plays at most 150 besides the player\n"
                          "1 limit passed, 0 notes on 1 board\n");
      EXPECT_EQ(s.status, 1);
    }
  }

  // Boards: 101 are played, 102 are not; each passes alone, named once.
  std::vector<BoardSpec> boards(101, boardWith({}));
  EXPECT_EQ(checkWorld(boards).status, 0);
  boards.push_back(boardWith({}));
  Run w = checkWorld(boards);
  EXPECT_EQ(w.output, "W.ZZT: 102 boards; the game plays at most 101 (0 to 100)\n1 limit passed, 0 notes on 102 boards\n");
  EXPECT_EQ(w.status, 1);
}

TEST_F(CheckTest, FindingsInBoardOrderWithTheirBoardNames) {
  BoardSpec first = boardWith({object(5, 5), object(5, 5)}, {}, "Caf\x82 \"Two\"");
  first.info[BoardInfo::ExitSouth] = 9;
  BoardSpec second = boardWith({{statAt(0, 7), 0, ""}}, {}, "");
  second.statCount = 151;
  for (int i = 2; i <= 151; ++i) second.stats.push_back(statAt(2 + i % 50, 2 + i / 50));
  TileGrid g;
  for (int i = 2; i <= 151; ++i) g.set(2 + i % 50, 2 + i / 50, 36);
  g.set(1, 1, 4, 31);
  second.runs = g.runs();
  Run r = checkWorld({first, second});
  EXPECT_EQ(r.output,
            "W.ZZT: board 0 \"Café \"Two\"\": note: exit south leads to board 9, which the world does not have\n"
            "W.ZZT: board 0 \"Café \"Two\"\": note: stats 1 and 2 are both at (5,5)\n"
            "W.ZZT: board 1 \"\": 151 stats; the game plays at most 150 besides the player\n"
            "W.ZZT: board 1 \"\": note: stat 1 at (0,7) is off the board\n"
            "1 limit passed, 3 notes on 2 boards\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(CheckTest, ArgumentsAndUnreadableWorlds) {
  writeBytes("good.zzt", worldFile({boardWith({})}));
  BoardSpec bad = boardWith({});
  bad.sizeOverride = 7;
  writeBytes("BAD.ZZT", worldFile({boardWith({}), bad}));
  Bytes shortWorld = worldFile({boardWith({})});
  shortWorld.resize(700);
  writeBytes("SHORT.ZZT", shortWorld);
  writeBytes("NOTZZT.ZZT", Bytes(600, 0));
  std::filesystem::create_directory("DIR.ZZT");
  struct Case {
    const char *argument;
    int status;
    std::string output;
  };
  int actual = static_cast<int>(boardRecord(bad).size()) - 2;
  const Case cases[] = {
      {"/check", 2, "Usage: TOLVEK /check filename\n"},
      {"/CHECK   ", 2, "Usage: TOLVEK /check filename\n"},
      {"/check good", 0, "0 limits passed, 0 notes on 1 board\n"},
      {"/Check GOOD", 0, "0 limits passed, 0 notes on 1 board\n"},
      {"/check missing", 1, "File not found: MISSING.ZZT\n"},
      {"/check good.zzt", 1, "File not found: GOOD.ZZT.ZZT (name the world without .ZZT: tolvek /check GOOD)\n"},
      {"/check missing.zzt", 1, "File not found: MISSING.ZZT.ZZT\n"},
      {"/check dir.zzt", 1, "File not found: DIR.ZZT.ZZT\n"},
      {"/check bad", 1, "Board size in header is: 7 \nActual board size is: " + std::to_string(actual) +
                            " \nBoard size does not match; terminating.\n"},
      {"/check short", 1, "Unexpected end of file: SHORT.ZZT\n"},
      {"/check notzzt", 1, "Invalid ZZT world file\n"},
      {"/check dir", 1, "Unexpected end of file: DIR.ZZT\n"},
  };
  for (const auto &c : cases) {
    Run r = check(c.argument);
    EXPECT_EQ(r.output, c.output) << c.argument;
    EXPECT_EQ(r.status, c.status) << c.argument;
  }
  EXPECT_TRUE(isCheckArgument("/CHECK"));
  EXPECT_TRUE(isCheckArgument("/CHECK TOWN"));
  EXPECT_FALSE(isCheckArgument("/CHECKS"));
  EXPECT_FALSE(isCheckArgument("CHECK"));
  EXPECT_FALSE(directoryExists("TOLVEK.DIR"));
}

// The real program, without a terminal: its exit status, its standard
// output, and a session folder that stays exactly as it was.
TEST_F(CheckTest, TheProgramRunsWithoutATerminalOrTheSession) {
  writeBytes("TOWN.ZZT", worldFile({boardWith({}), boardWith({object(5, 5), object(5, 5)}, {}, "Armory")}));
  std::vector<BoardSpec> many(102, boardWith({}));
  writeBytes("BIG.ZZT", worldFile(many));
  makeDirectory("TOLVEK.DIR");
  writeBytes("TOLVEK.DIR/SESSION.ID", Bytes{1, 2, 3, 4});
  auto run = [](const std::string &args) {
    std::string cmd = std::string(TOLVEK_BINARY) + " " + args + " > out.txt 2> err.txt < /dev/null";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  auto text = [](const char *file) {
    Bytes b = readBytes(file);
    return std::string(b.begin(), b.end());
  };
  EXPECT_EQ(run("/check town"), 0);
  EXPECT_EQ(text("out.txt"), "TOWN.ZZT: board 1 \"Armory\": note: stats 1 and 2 are both at (5,5)\n"
                             "0 limits passed, 1 note on 2 boards\n");
  EXPECT_EQ(text("err.txt"), "");
  EXPECT_EQ(run("/CHECK big"), 1);
  EXPECT_EQ(text("out.txt"), "BIG.ZZT: 102 boards; the game plays at most 101 (0 to 100)\n1 limit passed, 0 notes on 102 boards\n");
  EXPECT_EQ(run("/check"), 2);
  EXPECT_EQ(run("/check nothing"), 1);
  EXPECT_EQ(text("out.txt"), "File not found: NOTHING.ZZT\n");
  std::vector<std::string> left;
  for (auto &e : std::filesystem::directory_iterator("TOLVEK.DIR")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"SESSION.ID"});
  EXPECT_EQ(readBytes("TOLVEK.DIR/SESSION.ID"), (Bytes{1, 2, 3, 4}));
}

// Only the kinds' names come from the element table: it is read once a
// finding names a kind, and a world without such a finding is checked
// without it.
TEST_F(CheckTest, TheElementTableIsReadOnlyForTheNamesOfKinds) {
  loadElementTable();  // a table from before stays as it is after the damaged one
  writeBytes("TOLVEK.DAT", Bytes{'x', '\r', '\n'});
  const std::string damaged = "TOLVEK.DAT line 1: element line is shorter than five characters\n";
  StatRecord offBoard = statAt(0, 0);
  struct Case {
    const char *what;
    std::vector<BoardSpec> boards;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {"no finding", {boardWith({})}, 0, "0 limits passed, 0 notes on 1 board\n"},
      {"findings that name no kind", {boardWith({}), boardWith({object(5, 5), object(5, 5), {offBoard, 0, ""}})}, 0,
       "W.ZZT: board 1 \"B\": note: stat 3 at (0,0) is off the board\n"
       "W.ZZT: board 1 \"B\": note: stats 1 and 2 are both at (5,5)\n"
       "0 limits passed, 2 notes on 2 boards\n"},
      {"an object's finding", {boardWith({object(5, 5, "#send nowhere\r")})}, 1, damaged},
      {"a kind without its stat", {[] { TileGrid g; g.set(9, 9, 36); return boardWith({}, g); }()}, 1, damaged},
  };
  for (const auto &c : cases) {
    Run r = checkWorld(c.boards);
    EXPECT_EQ(r.output, c.output) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
  }
  EXPECT_EQ(elementNameOf(36), "Object");
  std::filesystem::remove("TOLVEK.DAT");
  Run named = checkWorld(cases[2].boards);
  EXPECT_EQ(named.output, "W.ZZT: board 0 \"B\": note: Object stat 1 at (5,5), line 1: #send nowhere: the program has no label nowhere\n"
                          "0 limits passed, 1 note on 1 board\n");
}

// ---- Object programs ------------------------------------------------------------------

TEST(CheckProgram, CommandsAndLabels) {
  struct Case {
    const char *what;
    std::string program;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {"every command the game knows",
       programText({"@All", "#become red key", "#bind other", "#change red key empty", "#char 2", "#clear f",
                    "#cycle 3", "#die", "#end", "#endgame", "#give ammo 5", "#go n", "#idle", "#if f #end", "#lock",
                    "#play c#d", "#put n boulder", "#restart", "#restore touch", "#send touch", "#set f", "#shoot s",
                    "#take gems 1", "#throwstar seek", "#try e", "#unlock", "#walk n", "#zap touch", ":touch"}),
       {}},
      {"case does not matter", programText({"#SEND Door", ":door", "#Zap DOOR", "#restore dOOr"}), {}},
      {"a zapped label can be restored", programText({"#restore here", "'here"}), {}},
      {"events need no label", programText({"#send shot", "#zap bombed", "#restore thud", "#energize", "#touch"}), {}},
      {"other objects' labels are not checked",
       programText({"#send all:go", "#zap others:go", "#restore door:x", "#door:open", "#all:run"}), {}},
      {"self: is this program", programText({"#send self:gone", "#self:away", "#send self:here", ":here"}),
       {"line 1: #send self:gone: the program has no label gone", "line 2: #self:away is no command the game knows and no label of the program"}},
      {"a jump to a label of the program", programText({"#next", ":next", "#end"}), {}},
      {"a jump to a label it lacks", programText({"#nowhere"}),
       {"line 1: #nowhere is no command the game knows and no label of the program"}},
      {"text, names, choices and comments are not run",
       programText({"@name #bad", "Say #send nowhere", "!go;#nowhere", "$#nowhere", "'#nowhere", " #indented"}), {}},
      {"commands after #if, #take, #give and #try",
       programText({"#if blocked n #yes", "#if not energized then no", "#take gems 5 poor", "#give ammo 2 rich",
                    "#try cw n stuck", "#if any red key #also", ":also"}),
       {"line 1: #yes is no command the game knows and no label of the program",
        "line 2: \"no\" after #if is no command the game knows and no label of the program",
        "line 3: \"poor\" after #take is no command the game knows and no label of the program",
        "line 4: \"rich\" after #give is no command the game knows and no label of the program",
        "line 5: \"stuck\" after #try is no command the game knows and no label of the program"}},
      {"a command after moves", programText({"/n/n?e#bogus", "?rnd", "/i#end"}),
       {"line 1: #bogus is no command the game knows and no label of the program"}},
      {"blanks after # and between words", programText({"#   send    far", "# walk n"}),
       {"line 1: #send far: the program has no label far"}},
      {"a label needs its word to end", programText({"#send do", ":door"}), {"line 1: #send do: the program has no label do"}},
      {"a label ends at a character that is not part of a word", programText({"#send door", ":door-way"}), {}},
      {"the game finds a label followed by a digit", programText({"#send door", "#restore a", ":door2", "'a3b"}), {}},
      {"but not one followed by a letter or _", programText({"#send a", ":a_b", ":ab"}),
       {"line 1: #send a: the program has no label a"}},
      {"# at the end of the text", "#", {}},
      {"no line end at all", "#send lost", {"line 1: #send lost: the program has no label lost"}},
      {"a word that starts with a digit", programText({"#2far", "#send 9"}), {}},
      {"long labels", programText({"#send averyveryverylonglabel", ":AVERYVERYVERYLONGLABEL", "#send averyveryverylonglabex"}),
       {"line 3: #send averyveryverylonglabex: the program has no label averyveryverylonglabex"}},
      {"many labels", [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += ":l" + std::to_string(i) + "\r";
         return s + "#send l39\r#send l7\r#send l40\r";
       }(),
       {"line 43: #send l40: the program has no label l40"}},
  };
  for (const auto &c : cases) EXPECT_EQ(programFindings(c.program), c.findings) << c.what;
}

TEST(CheckProgram, ArbitraryBytesAreReadSafely) {
  // Lines of any length, every byte value, '#' runs and no line end: the
  // sanitizers watch every read.
  std::mt19937 random(12345);
  const std::string alphabet = "#:/?'@!$ \r_abcnsz0SEND";
  for (int round = 0; round < 400; ++round) {
    std::string text(static_cast<std::size_t>(random() % 300), ' ');
    for (auto &c : text)
      c = round % 2 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    std::vector<std::uint8_t> exact(text.begin(), text.end());  // no byte past the end to lean on
    std::vector<std::string> out;
    checkProgram(exact.data(), exact.size(), out);
    for (const auto &f : out) EXPECT_EQ(f.rfind("line ", 0), 0u);
  }
  std::string hashes(100000, '#');
  EXPECT_TRUE(programFindings(hashes).empty());
  std::string longLine = "#send " + std::string(70000, 'q');
  ASSERT_EQ(programFindings(longLine).size(), 1u);
  EXPECT_TRUE(programFindings(std::string(70000, '/')).empty());
}

// ---- Shared worlds ---------------------------------------------------------------------

namespace {
std::vector<std::filesystem::path> sharedWorlds(const std::string &sub = "") {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (auto &e : std::filesystem::recursive_directory_iterator(worldsDir() + sub, ec)) {
    std::string ext = e.path().extension().string();
    for (auto &c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (e.is_regular_file() && ext == ".ZZT") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}
}  // namespace

// Every note the game's own worlds give was looked at and is a real fault
// of the world: stacked creatures (a lion over a bear's stat, ruffians over
// tigers), exits and a passage into boards the world does not have, and
// the stat of a message left off the board.
TEST_F(CheckTest, OriginalWorldsPassNoLimit) {
  const std::map<std::string, std::vector<std::string>> expected = {
      {"CAVES.ZZT", {}},
      {"DEMO.ZZT", {}},
      {"CITY.ZZT",
       {"board 17 \"BSing\": note: stats 48 and 67 are both at (30,8)", "board 17 \"BSing\": note: stats 49 and 66 are both at (30,7)",
        "board 17 \"BSing\": note: stats 50 and 65 are both at (30,6)", "board 17 \"BSing\": note: stats 51 and 64 are both at (30,5)",
        "board 17 \"BSing\": note: stats 52 and 69 are both at (38,4)", "board 17 \"BSing\": note: stats 53 and 70 are both at (38,6)",
        "board 17 \"BSing\": note: stats 54 and 71 are both at (38,7)", "board 17 \"BSing\": note: stats 55 and 72 are both at (38,8)"}},
      {"DUNGEONS.ZZT",
       {"board 23 \"Another Puzzle\": note: stats 14 and 22 are both at (33,17)",
        "board 23 \"Another Puzzle\": note: stats 15 and 26 are both at (34,17)",
        "board 23 \"Another Puzzle\": note: stats 16, 27 and 28 are all at (34,18)",
        "board 23 \"Another Puzzle\": note: stats 17, 24 and 25 are all at (33,18)",
        "board 23 \"Another Puzzle\": note: stats 18 and 21 are both at (32,18)",
        "board 23 \"Another Puzzle\": note: stats 19 and 23 are both at (31,18)"}},
      {"TOUR.ZZT",
       {"board 3 \"The Mixer\": note: exit west leads to board 29, which the world does not have",
        "board 4 \"Bad part of town\": note: Passage stat 83 at (53,7) leads to board 21, which the world does not have",
        "board 9 \"Key Puzzle\": note: exit south leads to board 32, which the world does not have",
        "board 9 \"Key Puzzle\": note: exit west leads to board 24, which the world does not have"}},
      {"TOWN.ZZT", {"board 17 \"Lab 5 - InvisoMaze\": note: stat 1 at (0,0) is off the board"}},
  };
  auto worlds = sharedWorlds("/original");
  if (worlds.empty()) GTEST_SKIP() << "no worlds at " << worldsDir();
  ASSERT_EQ(worlds.size(), expected.size());
  loadElementTable();
  for (const auto &w : worlds) {
    const std::string name = w.filename().string();
    WorldCheck c = checkWorldBytes(readBytes(w.string()), name);
    ASSERT_EQ(c.error, "") << name;
    EXPECT_EQ(c.limits(), 0) << name;
    std::vector<std::string> lines;
    std::istringstream in(checkLines(name, c));
    for (std::string l; std::getline(in, l);) lines.push_back(l.substr(name.size() + 2));
    EXPECT_EQ(lines, expected.at(name)) << name;
  }
}

// Every shared world, damaged ones too, either gives its findings or ends
// with the reader's message, exactly when start-up's reader ends with it.
TEST_F(CheckTest, EverySharedWorldGivesFindingsOrTheReadersMessage) {
  auto worlds = sharedWorlds();
  if (worlds.empty()) GTEST_SKIP() << "no worlds at " << worldsDir();
  loadElementTable();
  int read = 0, refused = 0;
  for (const auto &w : worlds) {
    Bytes bytes = readBytes(w.string());
    const std::string name = w.filename().string();
    WorldCheck c = checkWorldBytes(bytes, name);
    EXPECT_EQ(c.error, decodeWorldBytes(bytes, name)) << name;
    if (c.error.empty()) {
      ++read;
      EXPECT_EQ(c.boards, getI16(bytes.data() + WorldHeader::LastBoard) + 1) << name;
      for (const auto &f : c.findings) EXPECT_FALSE(f.message.empty()) << name;
    } else {
      ++refused;
      EXPECT_TRUE(c.findings.empty()) << name;
    }
  }
  EXPECT_GT(read, 40);
  EXPECT_GT(refused, 10);
}

TEST_F(CheckTest, DamagedWorldsNeverCrash) {
  std::string town = worldsDir() + "/original/TOWN.ZZT";
  if (!std::filesystem::exists(town)) GTEST_SKIP() << "no " << town;
  const Bytes original = readBytes(town);
  std::mt19937 random(777);
  int read = 0;
  for (int round = 0; round < 300; ++round) {
    Bytes damaged = original;
    int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes; ++i) damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    if (round % 10 == 0) damaged.resize(random() % damaged.size());
    WorldCheck c = checkWorldBytes(damaged, "TOWN.ZZT");
    if (c.error.empty()) ++read;
  }
  EXPECT_GT(read, 0);
}

// ---- On several threads ------------------------------------------------------------------

namespace {
// Everything a check hands its sink, in order, as text.
struct Trace : FindingSink {
  std::string text;
  void board(const BoardRecord &b, int number) override {
    text += "board " + std::to_string(number) + " " + countedToText(b.header.at(BoardHeader::Name), BoardHeader::NameCapacity) + "\n";
  }
  std::string &begin(bool limit, int board) override {
    text += (limit ? "limit " : "note ") + std::to_string(board) + ": ";
    return text;
  }
  void end() override { text += "\n"; }
};

struct Traced {
  std::string error;
  int boards = -1;
  std::string text;
  CheckRun run;
};
Traced traced(const Bytes &bytes, const std::string &name, int workers, bool notes = true) {
  Trace t;
  Traced r;
  r.error = checkWorld(bytes, name, t, r.boards, notes, workers, &r.run);
  r.text = std::move(t.text);
  return r;
}

// Counts the runs of beforeKindNames.
std::atomic<int> kindNameLoads;
void countLoad() { ++kindNameLoads; }
void countFailedLoad() {
  ++kindNameLoads;
  fatal("no names");
}

// The first line where two texts differ, for a message short enough to read.
std::string firstDifference(const std::string &a, const std::string &b) {
  std::size_t at = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())), b.begin()).first -
                   a.begin();
  std::size_t line = a.rfind('\n', at == 0 ? 0 : at - 1);
  line = line == std::string::npos ? 0 : line + 1;
  return "one thread: \"" + a.substr(line, 120) + "\"\nthreads:    \"" + b.substr(line, 120) + "\"";
}

// Checks on each number of workers against one thread, with notes, and on
// the first number without; returns how that first check went.
Traced expectSameAsOneThread(const Bytes &bytes, const std::string &name, const std::vector<int> &workers) {
  Traced first;
  for (bool notes : {true, false}) {
    const Traced one = traced(bytes, name, 1, notes);
    EXPECT_EQ(one.run.threads, 1);
    for (int w : workers) {
      Traced many = traced(bytes, name, w, notes);
      EXPECT_EQ(many.error, one.error) << name << " on " << w << (notes ? "" : " without notes");
      EXPECT_EQ(many.boards, one.boards) << name << " on " << w << (notes ? "" : " without notes");
      EXPECT_TRUE(many.text == one.text) << name << " on " << w << (notes ? "" : " without notes") << "\n"
                                         << firstDifference(one.text, many.text);
      if (!notes) break;
      if (w == workers.front()) first = std::move(many);
    }
  }
  return first;
}

// A board whose objects' programs fill most of the record the game plays
// with lines that each give a finding, so that it takes long to check.
BoardSpec slowBoard(const std::string &name) {
  std::vector<StatSpec> stats;
  for (int i = 0; i < 80; ++i) {
    std::string text;
    for (int l = 0; l < 10; ++l) text += "#send gone" + std::to_string(l) + "\r#walk n\r";
    stats.push_back(object(2 + i % 50, 2 + i / 50, text));
  }
  return boardWith(stats, {}, name);
}
}  // namespace

// Every shared world, damaged ones too, damaged copies of one and the
// generated world at the editor's limits give on several threads exactly
// the sink's calls, the message and the board count of one thread.
TEST_F(CheckTest, SeveralThreadsHandOnWhatOneThreadDoes) {
  loadElementTable();
  int threaded = 0;
  for (const auto &w : sharedWorlds()) {
    const Traced t = expectSameAsOneThread(readBytes(w.string()), w.filename().string(), {3, 2, 8});
    if (t.error.empty() && t.boards >= 3) {
      EXPECT_EQ(t.run.threads, 3) << w;
      ++threaded;
    }
  }
  if (!sharedWorlds().empty()) {
    EXPECT_GT(threaded, 20);
  }

  std::string town = worldsDir() + "/original/TOWN.ZZT";
  if (std::filesystem::exists(town)) {
    const Bytes original = readBytes(town);
    std::mt19937 random(4242);
    for (int round = 0; round < 40; ++round) {
      Bytes damaged = original;
      for (int i = 0, n = 1 + static_cast<int>(random() % 6); i < n; ++i)
        damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
      if (round % 4 == 0) damaged.resize(random() % damaged.size());
      expectSameAsOneThread(damaged, "TOWN.ZZT", {2, 5});
    }
  }

  const Bytes big = bigworld::makeWorld();
  expectSameAsOneThread(big, "BIGWORLD.ZZT", {2, 8});
  // And the command: its lines and status, one thread, several, and as
  // many as it takes by itself.
  writeBytes("BIGWORLD.ZZT", big);
  const Run one = check("/check bigworld", 1);
  EXPECT_EQ(one.status, 1);
  EXPECT_GT(one.output.size(), 1000000u);
  for (int workers : {4, -1}) {
    CheckRun run;
    const Run many = check("/check bigworld", workers, &run);
    EXPECT_EQ(many.status, one.status) << workers;
    EXPECT_TRUE(many.output == one.output) << workers << "\n" << firstDifference(one.output, many.output);
    EXPECT_EQ(run.threads, workers > 0 ? workers : static_cast<int>(std::min(15u, std::max(1u, std::thread::hardware_concurrency()))))
        << workers;
  }
}

// A slow first board is still being checked when the boards after it are
// done: they wait for it and follow it, as on one thread.
TEST_F(CheckTest, BoardsCheckedOutOfOrderAreHandedOnInOrder) {
  loadElementTable();
  std::vector<BoardSpec> boards = {slowBoard("Slow")};
  for (int i = 1; i <= 12; ++i) boards.push_back(boardWith({object(5, 5), object(5, 5)}, {}, "Quick " + std::to_string(i)));
  boards.push_back(slowBoard("Slow too"));
  writeBytes("W.ZZT", worldFile(boards));
  const Run one = check("/check w", 1);
  EXPECT_EQ(one.status, 0);
  EXPECT_NE(one.output.find("W.ZZT: board 0 \"Slow\": note: Object stat 1 at (2,2), line 1: #send gone0: the program has no label gone0\n"),
            std::string::npos);
  EXPECT_NE(one.output.find("W.ZZT: board 12 \"Quick 12\": note: stats 1 and 2 are both at (5,5)\n"
                            "W.ZZT: board 13 \"Slow too\": note: Object stat 1 at (2,2), line 1:"),
            std::string::npos);
  // The threads take the boards as they come; a round in which none
  // finished before an earlier one proves nothing, and is run again.
  int early = 0;
  for (int round = 0; round < 50 && early == 0; ++round) {
    CheckRun run;
    const Run many = check("/check w", 4, &run);
    ASSERT_EQ(many.status, one.status);
    ASSERT_TRUE(many.output == one.output) << firstDifference(one.output, many.output);
    EXPECT_EQ(run.threads, 4);
    early = run.finishedEarly;
  }
  EXPECT_GT(early, 0);
}

// A world that cannot be read gives the reader's message alone, whatever
// the boards before it found, on threads as on one.
TEST_F(CheckTest, UnreadableWorldsOnThreadsGiveOnlyTheReadersMessage) {
  const BoardSpec noted = boardWith({object(5, 5), object(5, 5)});
  BoardSpec wrongSize = boardWith({});
  wrongSize.sizeOverride = 99;
  BoardSpec pastTheEnd = boardWith({});
  pastTheEnd.sizeOverride = 30000;
  BoardSpec negativeSize = boardWith({});
  negativeSize.sizeOverride = -3;
  BoardSpec tooMany = boardWith({});
  tooMany.statCount = 300;  // its size field is right: the boards after it are where it says
  Bytes cut = worldFile({noted, noted, noted, noted});
  cut.resize(cut.size() - 40);
  struct Case {
    const char *what;
    Bytes world;
    std::string output;
  };
  auto sizeMessage = [](const std::string &stored, const BoardSpec &b) {
    return "Board size in header is:" + stored + " \nActual board size is: " + std::to_string(boardRecord(b).size() - 2) +
           " \nBoard size does not match; terminating.\n";
  };
  const Case cases[] = {
      {"a wrong size field", worldFile({noted, noted, wrongSize, noted}), sizeMessage(" 99", wrongSize)},
      {"a size past the file", worldFile({noted, pastTheEnd, noted}), sizeMessage(" 30000", pastTheEnd)},
      {"a negative size", worldFile({noted, negativeSize, noted}), sizeMessage("-3", negativeSize)},
      {"too many stats", worldFile({noted, tooMany, noted, noted}), "Too many stats; terminating.\n"},
      {"the file cut short", cut, "Unexpected end of file: W.ZZT\n"},
  };
  for (const auto &c : cases) {
    writeBytes("W.ZZT", c.world);
    for (int workers : {1, 2, 4}) {
      const Run r = check("/check w", workers);
      EXPECT_EQ(r.output, c.output) << c.what << " on " << workers;
      EXPECT_EQ(r.status, 1) << c.what << " on " << workers;
    }
  }
}

// On threads the element table is read once, by the first thread whose
// finding names a kind; what that read throws ends the check as on one
// thread: its message alone, unless a board before the first that names a
// kind cannot be read.
TEST_F(CheckTest, TheElementTableIsReadOnceForAllThreads) {
  loadElementTable();
  writeBytes("TOLVEK.DAT", Bytes{'x', '\r', '\n'});
  const std::string damaged = "TOLVEK.DAT line 1: element line is shorter than five characters\n";
  const BoardSpec named = boardWith({object(5, 5, "#send nowhere\r")});
  const BoardSpec unnamed = boardWith({object(5, 5), object(5, 5)});
  BoardSpec unreadable = boardWith({});
  unreadable.statCount = 300;
  struct Case {
    const char *what;
    std::vector<BoardSpec> boards;
    int status;
    std::string output;
  };
  std::string stacked;
  for (int b = 0; b < 6; ++b) stacked += "W.ZZT: board " + std::to_string(b) + " \"B\": note: stats 1 and 2 are both at (5,5)\n";
  const Case cases[] = {
      {"every board names a kind", std::vector<BoardSpec>(8, named), 1, damaged},
      {"findings that name no kind", std::vector<BoardSpec>(6, unnamed), 0, stacked + "0 limits passed, 6 notes on 6 boards\n"},
      {"a kind named before a board that cannot be read", {unnamed, named, unreadable, named}, 1, damaged},
      {"a kind named after a board that cannot be read", {unnamed, unreadable, named, named}, 1, "Too many stats; terminating.\n"},
  };
  for (const auto &c : cases) {
    writeBytes("W.ZZT", worldFile(c.boards));
    for (int workers : {1, 3, 8}) {
      const Run r = check("/check w", workers);
      EXPECT_EQ(r.output, c.output) << c.what << " on " << workers;
      EXPECT_EQ(r.status, c.status) << c.what << " on " << workers;
    }
  }
  EXPECT_EQ(elementNameOf(36), "Object");  // the table from before
  std::filesystem::remove("TOLVEK.DAT");
  writeBytes("W.ZZT", worldFile(cases[0].boards));
  std::string lines;
  for (int b = 0; b < 8; ++b)
    lines += "W.ZZT: board " + std::to_string(b) +
             " \"B\": note: Object stat 1 at (5,5), line 1: #send nowhere: the program has no label nowhere\n";
  for (int workers : {1, 3, 8}) {
    const Run r = check("/check w", workers);
    EXPECT_EQ(r.output, lines + "0 limits passed, 8 notes on 8 boards\n") << workers;
  }

  // However many threads name kinds, the loader runs once, and once only
  // when it fails.
  const Bytes world = worldFile(cases[0].boards);
  for (bool fails : {false, true}) {
    for (int workers : {1, 8}) {
      kindNameLoads = 0;
      beforeKindNames = fails ? countFailedLoad : countLoad;
      Trace t;
      int boards = 0;
      if (fails) {
        EXPECT_THROW(::checkWorld(world, "W.ZZT", t, boards, true, workers), ProgramExit) << workers;
      } else {
        EXPECT_EQ(::checkWorld(world, "W.ZZT", t, boards, true, workers), "") << workers;
        EXPECT_EQ(boards, 8);
        int named = 0;
        for (std::size_t at = t.text.find("Object stat 1"); at != std::string::npos; at = t.text.find("Object stat 1", at + 1)) ++named;
        EXPECT_EQ(named, 8) << workers;
      }
      EXPECT_EQ(kindNameLoads, 1) << fails << " on " << workers;
      EXPECT_EQ(beforeKindNames, nullptr);
    }
  }
}

// ---- The board size as saving writes it ------------------------------------------------

TEST_F(CheckTest, BoardMeasureMatchesTheSavedRecords) {
  // DreamZZT's re-save forms its runs differently: once saved here, every
  // record is as long as the measure says.
  for (const char *file : {"/resaved/town.zzt", "/original/CITY.ZZT"}) {
    std::string path = worldsDir() + file;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
    // Each world in a session of its own: the last one's boards are not
    // this world's, and a new start would ask about them.
    std::filesystem::remove_all("TOLVEK.DIR");
    std::filesystem::copy_file(path, "M.ZZT", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions("M.ZZT", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::vector<std::int32_t> measured;
    ASSERT_EQ(decodeWorldBytes(readBytes("M.ZZT"), "M.ZZT",
                               [&](const WorldHeader &, int, BoardRecord &b, const ProgramTexts &) { measured.push_back(measureBoardState(b)); }),
              "");
    startUp("M");
    saveWorld();
    RefWorld saved = refDecode(readBytes("M.ZZT"));
    ASSERT_TRUE(saved.ok) << file;
    ASSERT_EQ(saved.boards.size(), measured.size());
    for (std::size_t b = 0; b < measured.size(); ++b)
      EXPECT_EQ(static_cast<std::int32_t>(saved.boards[b].record.size()) - 2, measured[b]) << file << " board " << b;
  }
}

namespace {
// Each board of a world held in memory, with the facts of its record.
struct DecodedBoard {
  std::int32_t savedSize;
  std::array<std::uint16_t, 256> cellsOfKind;
  std::int32_t measured;                         // measureBoardState's size
  std::array<std::uint16_t, 256> measuredCells;  // and counts
};
std::string decodeFacts(const Bytes &world, const std::string &name, std::vector<DecodedBoard> &out) {
  return decodeWorldRecords(world, name, [&](const WorldHeader &, int, BoardRecord &b, const ProgramViews &, const RecordFacts &f) {
    DecodedBoard d{f.savedSize, f.cellsOfKind, 0, {}};
    d.measured = measureBoardState(b, &d.measuredCells);
    out.push_back(d);
  });
}

Bytes run(int count, int kind, int colour = 15) {
  return {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(colour)};
}
Bytes runs(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes repeated(int times, const Bytes &r) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), r.begin(), r.end());
  return out;
}
}  // namespace

// The size a board's record has once saved is known from the record's own
// runs as they are read; the measure of the decoded cells is the reference.
TEST_F(CheckTest, TheSavedSizeFromTheRunsIsTheMeasureOfTheCells) {
  auto worlds = sharedWorlds();
  if (worlds.empty()) GTEST_SKIP() << "no worlds at " << worldsDir();
  int boards = 0;
  for (const auto &w : worlds) {
    std::vector<DecodedBoard> decoded;
    if (!decodeFacts(readBytes(w.string()), w.filename().string(), decoded).empty()) continue;
    for (std::size_t b = 0; b < decoded.size(); ++b) {
      EXPECT_EQ(decoded[b].savedSize, decoded[b].measured) << w << " board " << b;
      EXPECT_EQ(decoded[b].cellsOfKind, decoded[b].measuredCells) << w << " board " << b;
      ++boards;
    }
  }
  EXPECT_GT(boards, 500);

  // Records whose runs are not those saving forms (the shared worlds have
  // none such).  The player's run
  // comes first; each case has its runs for the other 1499 cells and the
  // number of runs saving forms for all 1500.
  Bytes turns;
  for (int i = 0; i < 1499; ++i) turns = runs({turns, run(1, i % 2 ? 22 : 21)});
  struct Case {
    const char *what;
    Bytes rest;
    int savedRuns;
  };
  const Case cases[] = {
      {"runs as saving forms them", runs({repeated(5, run(255, 0)), run(224, 0)}), 7},
      {"a run of 256 (count 0)", runs({run(0, 0), repeated(4, run(255, 0)), run(223, 0)}), 7},
      {"a stretch split short", runs({run(100, 0), run(100, 0), repeated(5, run(255, 0)), run(24, 0)}), 7},
      {"a short run before a full one", runs({run(3, 21), run(255, 21), repeated(4, run(255, 0)), run(221, 0)}), 8},
      {"1499 runs of one cell", repeated(1499, run(1, 22)), 7},
      {"two cells by turns", turns, 1500},
      {"two colours of a kind", runs({run(200, 22, 1), run(200, 22, 2), repeated(4, run(255, 22, 1)), run(79, 22, 1)}), 8},
  };
  for (const auto &c : cases) {
    BoardSpec b = boardWith({});
    b.runs = runs({run(1, 4, 31), c.rest});
    std::vector<DecodedBoard> decoded;
    ASSERT_EQ(decodeFacts(worldFile({b}), "W.ZZT", decoded), "") << c.what;
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].savedSize, 139 + 33 + 3 * c.savedRuns) << c.what;
    EXPECT_EQ(decoded[0].savedSize, decoded[0].measured) << c.what;
    EXPECT_EQ(decoded[0].cellsOfKind, decoded[0].measuredCells) << c.what;
  }
}

// A record over the game's limit only as another editor stored its runs is
// within it once saved, and the other way round.
TEST_F(CheckTest, TheSizeLimitIsTheSizeSavingWrites) {
  BoardSpec longRuns = boardWith({});
  longRuns.runs = runs({run(1, 4, 31), repeated(1499, run(1, 0))});  // 4500 bytes of runs, 21 once saved
  longRuns.stats[0].setProgramLength(16000);
  longRuns.programs[0] = std::string(16000, '@');
  Run within = checkWorld({longRuns});
  EXPECT_EQ(within.status, 0) << within.output;
  EXPECT_EQ(within.output, "0 limits passed, 0 notes on 1 board\n");

  Bytes turns;
  for (int i = 0; i < 1499; ++i) turns = runs({turns, run(1, i % 2 ? 22 : 21)});
  BoardSpec shortRuns = boardWith({});
  shortRuns.runs = runs({run(1, 4, 31), turns});
  shortRuns.stats[0].setProgramLength(15400);
  shortRuns.programs[0] = std::string(15400, '@');
  Run past = checkWorld({shortRuns});
  EXPECT_EQ(past.status, 1) << past.output;
  EXPECT_EQ(past.output, "W.ZZT: board 0 \"B\": 20072 bytes; the game plays at most 20000\n1 limit passed, 0 notes on 1 board\n");
}

// The program findings of a world, read whole (where lines met before are
// remembered), are those of each of its programs read alone.
TEST_F(CheckTest, ProgramsReadInAWorldAsEachAlone) {
  // Programs of lines many of which repeat, of every length around the
  // longest that is remembered, crossing the 64 bytes the text is scanned
  // by, the last perhaps without its carriage return.
  const std::vector<std::string> lines = {
      "#end", "#send loop", "#SEND Loop", "#zap touch", "#restore x1", "#take gems 2 poor", "#give ammo 5 #send far",
      "#if blocked n #walk s", "#if any red key nokey", "#try n then lost", "/n/n#send loop", "?rnd", ":loop", ":door2",
      "'x1", "#self:loop", "#send self:gone", "#send all:loop", "#shove", "#restart", "#throwstar s", "text line",
      "#send abcdefghijklmnop", "#send abcdefghijklmnopq", "#send abcdefghijklmnopqr", "#if not blocked e #xyzzy",
      "#send   spaced", "#", "##send loop", "#then send loop", "#send", "@Name", "!choice;Choice", ""};
  std::mt19937 random(2024);
  std::vector<StatSpec> stats;
  std::vector<std::string> alone;  // the findings of each program read alone
  for (int i = 0; i < 60; ++i) {
    std::string text;
    int n = 1 + static_cast<int>(random() % 40);
    for (int l = 0; l < n; ++l) text += lines[random() % lines.size()] + (l + 1 < n || random() % 3 ? "\r" : "");
    if (text.empty()) text = "\r";
    stats.push_back(object(2 + i % 50, 2 + i / 50, text));
    std::vector<std::string> found;
    checkProgram(reinterpret_cast<const std::uint8_t *>(text.data()), text.size(), found);
    for (const auto &f : found) alone.push_back(f);
  }
  std::vector<BoardSpec> boards = {boardWith(stats), boardWith(stats)};
  writeBytes("W.ZZT", worldFile(boards));
  loadElementTable();
  WorldCheck c = checkWorldBytes(readBytes("W.ZZT"), "W.ZZT");
  ASSERT_EQ(c.error, "");
  std::vector<std::string> whole;
  for (const auto &f : c.findings) {
    std::size_t at = f.message.find(", line ");
    if (!f.limit && at != std::string::npos) whole.push_back(f.message.substr(at + 2));
  }
  std::vector<std::string> twice = alone;
  twice.insert(twice.end(), alone.begin(), alone.end());
  EXPECT_GT(alone.size(), 100u);
  EXPECT_EQ(whole, twice);

  // And so in every shared world.
  auto worlds = sharedWorlds();
  for (const auto &w : worlds) {
    Bytes bytes = readBytes(w.string());
    WorldCheck whole = checkWorldBytes(bytes, w.filename().string());
    if (!whole.error.empty()) continue;
    std::vector<std::string> fromWorld, fromPrograms;
    for (const auto &f : whole.findings) {
      std::size_t at = f.message.find(", line ");
      if (!f.limit && at != std::string::npos) fromWorld.push_back(f.message.substr(at + 2));
    }
    decodeWorldRecords(bytes, w.filename().string(), [&](const WorldHeader &, int, BoardRecord &b, const ProgramViews &programs, const RecordFacts &) {
      for (const ProgramView &p : programs) {
        if (p.index > std::min(b.statCount(), 255)) continue;
        const StatRecord &s = b.stats[static_cast<std::size_t>(p.index)];
        if (!s.onBoard() || (b.kind[s.y() - 1][s.x() - 1] != 36 && b.kind[s.y() - 1][s.x() - 1] != 10)) continue;
        checkProgram(p.text, static_cast<std::size_t>(p.length), fromPrograms);
      }
    });
    EXPECT_EQ(fromWorld, fromPrograms) << w;
  }
}

// ---- In the editor ------------------------------------------------------------------------

namespace {
class SaveLimitsTest : public TempDirTest {
 protected:
  BoardSpec crowded(const std::string &name) {
    std::vector<StatSpec> stats;
    for (int i = 1; i <= 151; ++i) stats.push_back(object(1 + i % 60, 2 + i / 60));
    return boardWith(stats, {}, name);
  }
};
}  // namespace

TEST_F(SaveLimitsTest, ACleanSaveSaysNothingMoreAndWaitsForNoKey) {
  writeBytes("KEEP.ZZT", worldFile({boardWith({}), boardWith({object(5, 5), object(5, 5)})}));  // a note is no limit
  startUp("KEEP");
  saveWorld();  // a wait for a key would end the empty key script
  EXPECT_FALSE(screenHas("Saved."));
  EXPECT_EQ(screenRow(1, 1, 16), "Saving KEEP.ZZT ");
  EXPECT_EQ(screenRow(2, 1, 6), " 0 ...");
  EXPECT_EQ(screenRow(3, 1, 6), " 1 ...");
  EXPECT_EQ(screenRow(4), std::string(80, ' '));
}

TEST_F(SaveLimitsTest, ASaveNamesTheBoardsPastTheLimitsAndWaits) {
  struct Case {
    std::vector<BoardSpec> boards;
    const char *message;
  };
  const Case cases[] = {
      {{boardWith({}), crowded("Crowd")}, "Saved. 1 board passes the game's limits; tolvek /check KEEP lists it."},
      {{crowded("A"), boardWith({}), crowded("B")}, "Saved. 2 boards pass the game's limits; tolvek /check KEEP lists them."},
  };
  for (const auto &c : cases) {
    std::filesystem::remove_all("TOLVEK.DIR");  // a session of its own, as above
    writeBytes("KEEP.ZZT", worldFile(c.boards));
    startUp("KEEP");
    keys("x");
    saveWorld();
    EXPECT_TRUE(screenHas(c.message)) << c.message;
    EXPECT_TRUE(memoryConsole().keys.empty());  // the key was waited for
    EXPECT_EQ(board.number, 0);
  }
  // Ctrl-S in the editor: the message, the key, then the board again.
  runKeys("<c-s>x");
  EXPECT_TRUE(memoryConsole().keys.empty());
  EXPECT_FALSE(screenHas("Saved."));
  EXPECT_EQ(screenRow(1, 62, 67), "TOLVEK");
}

TEST_F(SaveLimitsTest, ASaveThatFailsSaysNoSaved) {
  writeBytes("KEEP.ZZT", worldFile({crowded("Crowd")}));
  startUp("KEEP");
  board.info.setStatCount(1);
  board.stats[1] = statAt(9, 9, 32000);  // too large: nothing is written
  keys("<space>");
  saveWorld();
  EXPECT_FALSE(screenHas("Saved."));
  EXPECT_TRUE(memoryConsole().keys.empty());
}

namespace {
class BoardInfoLimitsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    makeSession({"Title"});
    board.number = 0;
  }
};
}  // namespace

TEST_F(BoardInfoLimitsTest, TheFormShowsTheGamesLimits) {
  board.info.setStatCount(12);
  runUntilKeysEnd("", [] { editBoardInfo(); });
  std::int32_t estimate = measureBoard();
  std::string want = formatUsing("Board size: #######  [######]", {estimate, board.header.i16(BoardHeader::Size)}) + "  " +
                     std::to_string(estimate) + " of 20000 bytes the game plays";
  EXPECT_EQ(row(3), want + std::string(80 - want.size(), ' '));
  EXPECT_EQ(attrAt(3, 32), 0x07);
  EXPECT_EQ(trimmed(row(15)), "Stats: 12 of 150 the game plays besides the player");
  EXPECT_EQ(attrAt(15, 8), 0x07);

  board.info.setStatCount(151);
  board.stats[1].setProgramLength(21000);
  runUntilKeysEnd("", [] { editBoardInfo(); });
  EXPECT_EQ(trimmed(row(3)).substr(31), std::to_string(measureBoard()) + " of 20000 bytes the game plays");
  EXPECT_EQ(attrAt(3, 32), 0x0C);  // past the limit: light red
  EXPECT_EQ(trimmed(row(15)), "Stats: 151 of 150 the game plays besides the player");
  EXPECT_EQ(attrAt(15, 8), 0x0C);
  EXPECT_EQ(attrAt(15, 1), 0x07);
}
