// Checking worlds against what the game plays: one planted world per
// rule at its threshold and a step either side, with /check's status,
// streams and exact lines; the command line; the object program checks;
// the shared worlds, damaged input, threads, and what the editor shows and
// says.
#include "support.h"

#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "../bench/bigworld.h"
#include "app/app.h"
#include "data/elements.h"
#include "world/check.h"

namespace {

// A board with the player at (1, 1) (cycle 1, as the game needs) and the
// given stats after it; each stat stands on the kind given with it (0:
// leave the cell as it is).
struct StatSpec {
  // The record as it goes onto the board. boardWith changes only the program length, and only when
  // there is a program, so a length set here by hand reaches the file when the program is empty.
  StatRecord stat;
  // A stat that is off the board paints no cell, whatever kind is given, because TileGrid::set
  // computes its index from x and y without a range check.
  int kind;
  // The raw text, carriage returns included: nothing adds a line end, so a program may also stop
  // in the middle of a line.
  std::string program;
};
BoardSpec boardWith(const std::vector<StatSpec> &more, TileGrid grid = {}, const std::string &name = "B") {
  BoardSpec b;
  b.name = name;
  grid.set(1, 1, 4, 31);
  b.stats.push_back(statAt(1, 1));
  b.stats[0].setCycle(1);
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

// Kind 36 is the one the findings call Object. Without a program its length is 0, so it gives no
// program finding, though it can still share a cell with another stat.
StatSpec object(int x, int y, const std::string &program = "") { return {statAt(x, y), 36, program}; }

// A stat of some kind, with its cycle and step.
StatSpec statOn(int kind, int x, int y, int cycle = 1, int stepX = 0, int stepY = 0) {
  StatRecord s = statAt(x, y);
  s.setCycle(cycle);
  s.setI16(StatRecord::StepX, static_cast<std::int16_t>(stepX));
  s.setI16(StatRecord::StepY, static_cast<std::int16_t>(stepY));
  return {s, kind, ""};
}

StatSpec boundTo(int x, int y, int stat) {
  StatSpec o = object(x, y);
  o.stat.setProgramLength(-stat);
  return o;
}

// Ends each line with a carriage return, the last one too. Cases about a program without a final
// line end pass a plain string instead.
std::string programText(std::initializer_list<const char *> lines) {
  std::string s;
  for (const char *l : lines) s += std::string(l) + "\r";
  return s;
}

// A world of board records made apart (each with its size field).
Bytes worldOf(const std::vector<Bytes> &records) {
  Bytes w = worldFile({boardWith({})});
  w.resize(WorldHeader::size);
  putI16(w.data() + WorldHeader::LastBoard, static_cast<std::int16_t>(records.size() - 1));
  for (const Bytes &r : records) w.insert(w.end(), r.begin(), r.end());
  return w;
}

// A board's record of `body` bytes after its size field, its size field
// saying so: the record's own, cut short or with bytes of 0x55 after them.
Bytes withBody(const BoardSpec &b, int body) {
  Bytes r = boardRecord(b);
  r.resize(2 + static_cast<std::size_t>(body), 0x55);
  putI16(r.data(), static_cast<std::int16_t>(body));
  return r;
}
int bodyOf(const BoardSpec &b) { return static_cast<int>(boardRecord(b).size()) - 2; }

// One line per finding of checkProgram.
std::vector<std::string> programFindings(const std::string &text) {
  std::vector<std::string> out;
  checkProgram(reinterpret_cast<const std::uint8_t *>(text.data()), text.size(), out);
  return out;
}

class CheckTest : public TempDirTest {
 protected:
  struct Run {
    int status;
    std::string output, errors;
  };
  Run check(const std::string &argument, int workers = -1, CheckRun *run = nullptr) {
    std::ostringstream out, errors;
    int status = checkCommand(normaliseArgument(argument), out, errors, workers, run);
    return {status, out.str(), errors.str()};
  }
  Run checkWorld(const std::vector<BoardSpec> &boards) {
    writeBytes("W.ZZT", worldFile(boards));
    return check("/check w");
  }
};
}  // namespace

// ---- Planted worlds: every rule at its threshold ------------------------------------

namespace {
std::vector<std::filesystem::path> sharedWorlds(const std::string &sub = "");
bool sharedWorldsDirMissing() { return sharedWorlds().empty(); }
}  // namespace

namespace {
// A board record exactly `size` bytes long after its size field, the rest
// of its bytes an object's text line.
BoardSpec boardOfSize(int size) {
  const int base = static_cast<int>(boardRecord(boardWith({object(2, 1)})).size()) - 2;
  return boardWith({object(2, 1, std::string(static_cast<std::size_t>(size - base - 1), 'x') + "\r")});
}

// A board whose one object runs the program given.
BoardSpec programBoard(const std::string &program) { return boardWith({object(4, 2, program)}); }

TileGrid cells(std::initializer_list<std::array<int, 3>> xyKind) {
  TileGrid g;
  for (const auto &c : xyKind) g.set(c[0], c[1], c[2]);
  return g;
}
}  // namespace

TEST_F(CheckTest, PlantedWorlds) {
  loadElementTable();
  const std::string L = "W.ZZT:0: limit: \"B\": ", N = "W.ZZT:0: note: \"B\": ";
  auto statLimit = [](int stat) { return "W.ZZT:0:" + std::to_string(stat) + ": limit: \"B\": "; };
  auto statNote = [](int stat) { return "W.ZZT:0:" + std::to_string(stat) + ": note: \"B\": "; };
  // A note on line `line` of the object at (4,2), stat 1.
  auto onLine = [](int line) {
    return "W.ZZT:0:1:" + std::to_string(line) + ": note: \"B\": Object stat 1 at (4,2), line " + std::to_string(line) + ": ";
  };
  const std::string pastTable = "; the game has no kind past 53 and crashes when it touches or draws one";
  const std::string staleBind = "; the game binds stats in order and gives it a stale program";
  const std::string near = " the game plays; play adds stats (a message alone 33 bytes) and the game measures the board again when it leaves it";

  StatRecord passage = statAt(9, 9);
  passage.setU8(StatRecord::P3, 2);
  StatRecord passageHome = statAt(10, 9);
  passageHome.setU8(StatRecord::P3, 1);
  BoardSpec exits = boardWith({});
  exits.info[BoardInfo::ExitNorth] = 2;
  exits.info[BoardInfo::ExitEast] = 1;  // the world's last board
  BoardSpec noPlayer = boardWith({});
  noPlayer.statCount = -1;
  BoardSpec onSolid = boardWith({}, cells({{3, 3, 21}}));
  onSolid.stats[0] = statAt(3, 3);
  onSolid.stats[0].setCycle(1);
  onSolid.runs = cells({{3, 3, 21}}).runs();
  BoardSpec offBoard = boardWith({});
  offBoard.stats[0] = statAt(0, 0);
  offBoard.stats[0].setCycle(1);
  BoardSpec still = boardWith({});
  still.stats[0].setCycle(0);
  StatSpec under53 = object(5, 5), under54 = object(5, 5);
  under53.stat.setU8(StatRecord::UnderKind, 53);
  under54.stat.setU8(StatRecord::UnderKind, 54);
  auto crowd = [](int count) {
    std::vector<StatSpec> stats;
    for (int i = 1; i <= count; ++i) stats.push_back(object(1 + i % 60, 2 + i / 60));
    return boardWith(stats);
  };
  BoardSpec pastTheBoard = boardWith({});
  pastTheBoard.runs[pastTheBoard.runs.size() - 3] += 5;  // the last run goes on past the last cell
  BoardSpec manyStats = boardWith({});
  manyStats.statCount = 300;  // its size field is right: the boards after it are where it says
  const BoardSpec stacked = boardWith({object(5, 5), object(5, 5)});
  BoardSpec farPast = boardWith({});
  farPast.sizeOverride = 30000;

  struct Case {
    const char *what;
    Bytes world;
    int status;
    std::vector<std::string> lines;  // the findings
    std::string summary;             // after "W.ZZT: "; "" for none
    std::string errors = "";
  };
  auto one = [](const std::vector<BoardSpec> &boards) { return worldFile(boards); };
  const std::string clean1 = "0 limits passed, 0 notes on 1 board", note1 = "0 limits passed, 1 note on 1 board",
                    limit1 = "1 limit passed, 0 notes on 1 board";
  const Case cases[] = {
      {"a clean world", one({boardWith({}), boardWith({})}), 0, {}, "0 limits passed, 0 notes on 2 boards"},

      // The world and the board's size.
      {"101 boards", worldFile(std::vector<BoardSpec>(101, boardWith({}))), 0, {}, "0 limits passed, 0 notes on 101 boards"},
      {"102 boards", worldFile(std::vector<BoardSpec>(102, boardWith({}))), 1,
       {"W.ZZT: limit: 102 boards; the game plays at most 101 (0 to 100)"}, "1 limit passed, 0 notes on 102 boards"},
      {"19899 bytes", one({boardOfSize(19899)}), 0, {}, clean1},
      {"19900 bytes", one({boardOfSize(19900)}), 0, {N + "19900 bytes, within 100 of the 20000" + near}, note1},
      {"20000 bytes", one({boardOfSize(20000)}), 0, {N + "20000 bytes, within 100 of the 20000" + near}, note1},
      {"20001 bytes", one({boardOfSize(20001)}), 1, {L + "20001 bytes; the game plays at most 20000"}, limit1},
      {"150 stats", one({crowd(150)}), 0, {}, clean1},
      {"151 stats", one({crowd(151)}), 1,
       {L + "151 stats; the game plays at most 150 besides the player and adds none past them"}, limit1},

      // The player.
      {"no stat 0", one({noPlayer}), 1, {L + "no stat 0; the game needs one on the player"}, limit1},
      {"stat 0 on another kind", one({onSolid}), 1,
       {statLimit(0) + "stat 0 at (3,3) is on Solid; the game needs it on the player"}, limit1},
      {"stat 0 off the board", one({offBoard}), 1,
       {statLimit(0) + "stat 0 at (0,0) is off the board; the game needs it on the player"}, limit1},
      {"stat 0 with cycle 0", one({still}), 1,
       {statLimit(0) + "stat 0 has cycle 0; the player never moves and the game stops answering keys"}, limit1},

      // Kinds the game does not have.
      {"a cell of kind 53", one({boardWith({}, cells({{5, 5, 53}}))}), 0, {}, clean1},
      {"a cell of kind 54", one({boardWith({}, cells({{5, 5, 54}}))}), 1,
       {"W.ZZT:0: limit: \"B\": kind 54 at (5,5)" + pastTable}, limit1},
      {"kinds 54 and 255, one line each", one({boardWith({}, cells({{7, 2, 255}, {9, 9, 255}, {20, 3, 54}, {8, 2, 255}}))}), 1,
       {L + "kind 54 at (20,3)" + pastTable, L + "3 cells of kind 255, the first at (7,2)" + pastTable},
       "2 limits passed, 0 notes on 1 board"},
      {"a stat over kind 53", one({boardWith({under53})}), 0, {}, clean1},
      {"a stat over kind 54", one({boardWith({under54})}), 1,
       {statLimit(1) + "Object stat 1 at (5,5) has kind 54 under it" + pastTable}, limit1},

      // Stats the game cannot survive.
      {"a transporter", one({boardWith({statOn(30, 5, 5, 1, 1, 0)})}), 0, {}, clean1},
      {"a transporter with cycle 0", one({boardWith({statOn(30, 5, 5, 0, 1, 0)})}), 1,
       {statLimit(1) + "Transporter stat 1 at (5,5) has cycle 0; the game divides by it when it draws the transporter"}, limit1},
      {"a transporter stepping 2 east", one({boardWith({statOn(30, 5, 5, 1, 2, 0)})}), 1,
       {statLimit(1) + "Transporter stat 1 at (5,5) has step (2,0); drawing it, the game reads past its table for a step outside -1..1"},
       limit1},
      {"a transporter stepping 2 north", one({boardWith({statOn(30, 5, 5, 1, 0, -2)})}), 1,
       {statLimit(1) + "Transporter stat 1 at (5,5) has step (0,-2); drawing it, the game reads past its table for a step outside -1..1"},
       limit1},
      {"a transporter drawn by its east-west step", one({boardWith({statOn(30, 5, 5, 1, -1, 5)})}), 0, {}, clean1},

      // Binds.
      {"a bind to an earlier stat", one({boardWith({object(5, 5, "#end\r"), boundTo(6, 5, 1), object(7, 5)})}), 0, {}, clean1},
      {"a bind to itself", one({boardWith({object(5, 5, "#end\r"), boundTo(6, 5, 2), object(7, 5)})}), 0,
       {statNote(2) + "Object stat 2 at (6,5) runs the program of stat 2, itself" + staleBind}, note1},
      {"a bind to a later stat", one({boardWith({object(5, 5, "#end\r"), boundTo(6, 5, 3), object(7, 5)})}), 0,
       {statNote(2) + "Object stat 2 at (6,5) runs the program of stat 3, which comes after it" + staleBind}, note1},
      {"a bind to a stat the board lacks", one({boardWith({object(5, 5, "#end\r"), boundTo(6, 5, 4), object(7, 5)})}), 0,
       {statNote(2) + "Object stat 2 at (6,5) runs the program of stat 4, which the board does not have"}, note1},

      // Kinds that need their stat.
      {"a slime with its stat", one({boardWith({statOn(37, 9, 9)})}), 0, {}, clean1},
      {"a slime without its stat", one({boardWith({}, cells({{9, 9, 37}}))}), 0,
       {N + "Slime at (9,9) has no stat; the game needs one there"}, note1},
      {"a scroll without its stat", one({boardWith({}, cells({{2, 2, 10}}))}), 0,
       {N + "Scroll at (2,2) has no stat; the game needs one there"}, note1},
      {"objects without their stats", one({boardWith({}, cells({{20, 3, 36}, {40, 7, 36}, {41, 7, 36}}))}), 0,
       {N + "3 cells of Object have no stat, the first at (20,3); the game needs one on each"}, note1},

      // Exits, passages, stacks and misplaced stats.
      {"exits", one({exits, boardWith({})}), 0,
       {N + "exit north leads to board 2, which the world does not have"}, "0 limits passed, 1 note on 2 boards"},
      {"passages", one({boardWith({{passage, 11, ""}, {passageHome, 11, ""}}), boardWith({})}), 0,
       {statNote(1) + "Passage stat 1 at (9,9) leads to board 2, which the world does not have"},
       "0 limits passed, 1 note on 2 boards"},
      {"two stats on one cell", one({stacked}), 0, {N + "stats 1 and 2 are both at (5,5)"}, note1},
      {"three stats on one cell", one({boardWith({object(5, 5), object(6, 6), object(5, 5), object(5, 5)})}), 0,
       {N + "stats 1, 3 and 4 are all at (5,5)"}, note1},
      {"four stats on one cell", one({boardWith({object(5, 5), object(5, 5), object(5, 5), object(5, 5)})}), 0,
       {N + "stats 1, 2, 3 and 4 are all at (5,5)"}, note1},
      {"a stack of many stats", one({boardWith({object(5, 5), object(5, 5), object(5, 5), object(5, 5), object(5, 5)})}), 0,
       {N + "stats 1, 2, 3 and 2 more are all at (5,5)"}, note1},
      {"a stat on a kind without one", one({boardWith({{statAt(3, 3), 21, ""}})}), 0,
       {statNote(1) + "stat 1 at (3,3) is on Solid, which has no stat in the game"}, note1},
      {"a stat off the board", one({boardWith({{statAt(0, 0), 0, ""}})}), 0, {statNote(1) + "stat 1 at (0,0) is off the board"},
       note1},

      // Damaged boards: a limit each, the others checked.
      {"runs past the board", worldOf({boardRecord(boardWith({})), boardRecord(pastTheBoard), boardRecord(stacked)}), 1,
       {"W.ZZT:1: limit: \"B\": the record cannot be read: runs go past the board",
        "W.ZZT:2: note: \"B\": stats 1 and 2 are both at (5,5)"},
       "1 limit passed, 1 note on 3 boards"},
      {"a record cut inside a program",
       worldOf({withBody(programBoard(programText({"#end", "#end"})), bodyOf(programBoard(programText({"#end", "#end"}))) - 3),
                boardRecord(stacked)}),
       1,
       {L + "the record cannot be read: it is too short for the program of stat 1", "W.ZZT:1: note: \"B\": stats 1 and 2 are both at (5,5)"},
       "1 limit passed, 1 note on 2 boards"},
      {"a record cut inside its runs", worldOf({withBody(boardWith({}), BoardHeader::size + 10)}), 1,
       {L + "the record cannot be read: it is too short for its runs"}, limit1},
      {"a record too short for its name", worldOf({withBody(boardWith({}), 40), boardRecord(boardWith({}))}), 1,
       {"W.ZZT:0: limit: \"\": the record cannot be read: it is too short for its name"}, "1 limit passed, 0 notes on 2 boards"},
      {"too many stats for a record", worldOf({boardRecord(manyStats), boardRecord(stacked)}), 1,
       {L + "the record cannot be read: 300 stats; the game plays at most 150 besides the player",
        "W.ZZT:1: note: \"B\": stats 1 and 2 are both at (5,5)"},
       "1 limit passed, 1 note on 2 boards"},
      {"a record longer than its contents", worldOf({withBody(boardWith({}), bodyOf(boardWith({})) + 7)}), 0,
       {N + "the record holds 7 bytes past its last stat, which the game does not read"}, note1},
      // A world whose size fields cannot be followed is not checked.
      {"a size field past the file", one({boardWith({}), farPast, boardWith({})}), 3, {}, "",
       "Unexpected end of file: W.ZZT: board 1 has a size field of 30000 bytes, and " +
           std::to_string(boardRecord(farPast).size() + boardRecord(boardWith({})).size() - 2) + " are left\n"},
      {"boards the file does not hold", [] { Bytes w = worldFile({boardWith({}), boardWith({})}); putI16(w.data() + 2, 2); return w; }(),
       3, {}, "", "Unexpected end of file: W.ZZT: the file ends before board 2\n"},
      {"not a world", Bytes(600, 0), 3, {}, "", "Invalid ZZT world file: W.ZZT\n"},
      {"a header cut short", Bytes(100, 0), 3, {}, "", "Unexpected end of file: W.ZZT\n"},

      // The object language.
      {"a direction", one({programBoard(programText({"@o", "/n?rndp cw e", "#walk opp flow"}))}), 0, {}, clean1},
      {"a direction the game does not know", one({programBoard(programText({"@o", "/nrth"}))}), 0,
       {onLine(2) + "/nrth: nrth is no direction the game knows (\"ERR: Bad direction\")"}, note1},
      {"a modifier without a direction", one({programBoard(programText({"@o", "#try cw"}))}), 0,
       {onLine(2) + "#try cw: no direction follows (\"ERR: Bad direction\")"}, note1},
      {"an element", one({programBoard(programText({"@o", "#put n red gem", "#become boulder", "#change gem key", "#if any gem #end"}))}),
       0, {}, clean1},
      {"#put of an element the game does not know", one({programBoard(programText({"@o", "#put n gme"}))}), 0,
       {onLine(2) + "#put n gme: gme is no element the game knows (\"ERR: Bad #PUT\")"}, note1},
      {"#become of one", one({programBoard(programText({"@o", "#become gme"}))}), 0,
       {onLine(2) + "#become gme: gme is no element the game knows (\"ERR: Bad #BECOME\")"}, note1},
      {"#change to one", one({programBoard(programText({"@o", "#change gem kye"}))}), 0,
       {onLine(2) + "#change gem kye: kye is no element the game knows (\"ERR: Bad #CHANGE\")"}, note1},
      {"#if any of one", one({programBoard(programText({"@o", "#if any gme #end"}))}), 0,
       {onLine(2) + "#if any gme: gme is no element the game knows (\"ERR: Bad object kind\")"}, note1},
      {"a counter", one({programBoard(programText({"@o", "#give gems 5", "#take torches 1"}))}), 0, {}, clean1},
      {"a counter the game does not know names the counter", one({programBoard(programText({"@o", "#give gem 5 foo"}))}), 0,
       {onLine(2) + "#give gem: gem is no counter the game knows; the game skips the rest of the line"}, note1},
      {"a choice and its label", one({programBoard(programText({"@o", "!buy;Buy", ":buy"}))}), 0, {}, clean1},
      {"a choice without its label", one({programBoard(programText({"@o", "!buy;Buy"}))}), 0,
       {onLine(2) + "!buy: the program has no label buy"}, note1},
      {"a label on the second line", one({programBoard(programText({"@o", ":touch", "#end"}))}), 0, {}, clean1},
      {"a label on the first line", one({programBoard(programText({":touch", "#end"}))}), 0,
       {onLine(1) + ":touch: the game never finds a label on a program's first line"}, note1},
      {"an event sent that the program lacks", one({programBoard(programText({"@o", "#send touch"}))}), 0, {}, clean1},
      {"an event as a command that the program lacks", one({programBoard(programText({"@o", "#shot"}))}), 0,
       {onLine(2) + "#shot is no command the game knows and no label of the program"}, note1},
      {"a label of 20 characters", one({programBoard(programText({"@o", "#send abcdefghijklmnopqrst", ":abcdefghijklmnopqrst"}))}), 0,
       {}, clean1},
      {"a label of 21 characters", one({programBoard(programText({"@o", "#send abcdefghijklmnopqrstu", ":abcdefghijklmnopqrstu"}))}), 0,
       {onLine(2) + "#send abcdefghijklmnopqrstu: the program has no label abcdefghijklmnopqrst (the game reads 20 characters of a word)"},
       note1},
      {"#self: with its label", one({programBoard(programText({"@o", "#self:x", ":x"}))}), 0, {}, clean1},
      {"#self: without", one({programBoard(programText({"@o", "#self:x"}))}), 0,
       {onLine(2) + "#self:x does nothing: the program has no label x"}, note1},
      {"an unknown command", one({programBoard(programText({"@Guard", "#chnage red key empty"}))}), 0,
       {onLine(2) + "#chnage is no command the game knows and no label of the program"}, note1},
      {"a scroll's program", one({boardWith({{statAt(4, 2), 10, "#zap gone\r"}})}), 0,
       {"W.ZZT:0:1:1: note: \"B\": Scroll stat 1 at (4,2), line 1: #zap gone: the program has no label gone"}, note1},
  };
  std::set<std::string> codes;
  for (const auto &c : cases) {
    writeBytes("W.ZZT", c.world);
    const Run r = check("/check w");
    std::string out;
    for (const auto &l : c.lines) out += l + "\n";
    if (!c.summary.empty()) out += "W.ZZT: " + c.summary + "\n";
    EXPECT_EQ(r.output, out) << c.what;
    EXPECT_EQ(r.errors, c.errors) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    for (const auto &f : checkWorldBytes(c.world, "W.ZZT").findings) codes.insert(f.code);
  }
  // Every code is planted, and the README names each for scripts.
  std::set<std::string> listed;
  const std::string readme = [] {
    Bytes b = readBytes(std::string(TOLVEK_SOURCE_DIR) + "/README.md");
    return std::string(b.begin(), b.end());
  }();
  const std::size_t from = readme.find("Each finding has a code"), to = readme.find("\n", from);
  ASSERT_NE(from, std::string::npos);
  const std::regex code("`([a-z-]+)`");
  for (std::sregex_iterator it(readme.begin() + static_cast<std::ptrdiff_t>(from), readme.begin() + static_cast<std::ptrdiff_t>(to), code), end;
       it != end; ++it)
    listed.insert((*it)[1]);
  EXPECT_EQ(codes, listed);
  EXPECT_EQ(codes.size(), 30u);
}

// The README's examples of /check are what it prints for the shared worlds.
TEST_F(CheckTest, TheReadmesExamplesAreRealOutput) {
  if (sharedWorldsDirMissing()) GTEST_SKIP() << "no worlds at " << worldsDir();
  const Bytes b = readBytes(std::string(TOLVEK_SOURCE_DIR) + "/README.md");
  const std::string readme(b.begin(), b.end());
  const std::size_t section = readme.find("## Checking a world against the game");
  const std::string text = readme.substr(section, readme.find("\n## ", section + 1) - section);
  std::istringstream in(text);
  struct Example {
    std::string arguments, output;
  };
  std::vector<Example> examples;
  // A block's lines after "$ tolvek ..." are that command's output.
  bool inBlock = false, inExample = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      inExample = false;
    } else if (inBlock && line.rfind("$ tolvek ", 0) == 0) {
      examples.push_back({line.substr(9), ""});
      inExample = true;
    } else if (inExample) {
      examples.back().output += line + "\n";
    }
  }
  ASSERT_GE(examples.size(), 3u);
  loadElementTable();
  for (const auto &e : examples) {
    // The world's folder: the one of the shared world of that name.
    std::string name = e.arguments.substr(e.arguments.rfind(' ') + 1);
    for (auto &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::filesystem::path folder;
    for (const auto &w : sharedWorlds())
      if (w.stem().string() == name) folder = w.parent_path();
    ASSERT_FALSE(folder.empty()) << e.arguments;
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::ostringstream out, errors;
    checkCommand(normaliseArgument(e.arguments), out, errors);
    std::filesystem::current_path(here);
    EXPECT_EQ(out.str(), e.output) << e.arguments;
  }
}

// Measured as saving writes it: a file whose runs are one cell each is over
// the limit as it stands, and under it once saved.
TEST_F(CheckTest, TheSizeIsMeasuredAsSavingWrites) {
  TileGrid plain;
  plain.set(1, 1, 4, 31);
  plain.set(2, 1, 36);
  BoardSpec split = boardWith({object(2, 1, std::string(15999, 'x') + "\r")});
  split.runs.clear();
  for (const auto &[kind, colour] : plain.cells)
    split.runs.insert(split.runs.end(), {1, static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(colour)});
  ASSERT_GT(boardRecord(split).size(), 20002u);
  Run r = checkWorld({split});
  EXPECT_EQ(r.output, "W.ZZT: 0 limits passed, 0 notes on 1 board\n");
}

TEST_F(CheckTest, FindingsInBoardOrderWithTheirBoardNames) {
  BoardSpec first = boardWith({object(5, 5), object(5, 5)}, {}, "Caf\x82 \"Two\" \\");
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
            "W.ZZT:0: note: \"Café \\\"Two\\\" \\\\\": exit south leads to board 9, which the world does not have\n"
            "W.ZZT:0: note: \"Café \\\"Two\\\" \\\\\": stats 1 and 2 are both at (5,5)\n"
            "W.ZZT:1: limit: \"\": 151 stats; the game plays at most 150 besides the player and adds none past them\n"
            "W.ZZT:1:1: note: \"\": stat 1 at (0,7) is off the board\n"
            "W.ZZT: 1 limit passed, 3 notes on 2 boards\n");
  EXPECT_EQ(r.status, 1);
}

// A name that holds the words of a field stays one field, and the README's
// way of counting notes counts only notes.
TEST_F(CheckTest, ANameIsNeverTakenForAField) {
  BoardSpec b = boardWith({object(5, 5), object(5, 5), object(6, 6, "@o\r#send nowhere\r")}, {}, "Help: note: read me");
  b.stats[0].setCycle(0);
  Run r = checkWorld({b});
  EXPECT_EQ(r.output,
            "W.ZZT:0:0: limit: \"Help: note: read me\": stat 0 has cycle 0; the player never moves and the game stops answering keys\n"
            "W.ZZT:0: note: \"Help: note: read me\": stats 1 and 2 are both at (5,5)\n"
            "W.ZZT:0:3:2: note: \"Help: note: read me\": Object stat 3 at (6,6), line 2: #send nowhere: the program has no label nowhere\n"
            "W.ZZT: 1 limit passed, 2 notes on 1 board\n");
  // grep -c '^[^"]*: note: ' check.txt
  std::istringstream in(r.output);
  const std::regex note("^[^\"]*: note: .*");
  int notes = 0;
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, note)) ++notes;
  EXPECT_EQ(notes, 2);
}

// ---- The command line -------------------------------------------------------------------

TEST_F(CheckTest, ArgumentsStatusesAndStreams) {
  writeBytes("good.zzt", worldFile({boardWith({})}));
  BoardSpec bad = boardWith({});
  bad.sizeOverride = 7;
  writeBytes("BAD.ZZT", worldFile({boardWith({}), bad}));
  writeBytes("NOTE.ZZT", worldFile({boardWith({object(5, 5), object(5, 5)})}));
  Bytes shortWorld = worldFile({boardWith({})});
  shortWorld.resize(700);
  writeBytes("SHORT.ZZT", shortWorld);
  writeBytes("NOTZZT.ZZT", Bytes(600, 0));
  std::filesystem::create_directory("DIR.ZZT");
  const std::string usage = "Usage: TOLVEK /check [--json] [-q] filename...\n";
  const std::string badLine = "BAD.ZZT:1: limit: \"\": the record cannot be read: it is too short for its name\n";
  const std::string noteLine = "NOTE.ZZT:0: note: \"B\": stats 1 and 2 are both at (5,5)\n";
  struct Case {
    const char *argument;
    int status;
    std::string output, errors;
  };
  const Case cases[] = {
      {"/check", 2, "", usage},
      {"/CHECK   ", 2, "", usage},
      {"/check --jason good", 2, "", usage},
      {"/check -q", 2, "", usage},
      {"/check good", 0, "good.zzt: 0 limits passed, 0 notes on 1 board\n", ""},
      {"/Check GOOD", 0, "good.zzt: 0 limits passed, 0 notes on 1 board\n", ""},
      {"/check note", 0, noteLine + "NOTE.ZZT: 0 limits passed, 1 note on 1 board\n", ""},
      {"/check bad", 1, badLine + "BAD.ZZT: 1 limit passed, 0 notes on 2 boards\n", ""},
      {"/check missing", 3, "", "File not found: MISSING.ZZT\n"},
      {"/check good.zzt", 3, "", "File not found: GOOD.ZZT.ZZT (name the world without .ZZT: tolvek /check GOOD)\n"},
      {"/check missing.zzt", 3, "", "File not found: MISSING.ZZT.ZZT\n"},
      {"/check dir.zzt", 3, "", "File not found: DIR.ZZT.ZZT\n"},
      {"/check short", 3, "",
       "Unexpected end of file: SHORT.ZZT: board 0 has a size field of " + std::to_string(boardRecord(boardWith({})).size() - 2) +
           " bytes, and " + std::to_string(700 - 512 - 2) + " are left\n"},
      {"/check notzzt", 3, "", "Invalid ZZT world file: NOTZZT.ZZT\n"},
      {"/check dir", 3, "", "Unexpected end of file: DIR.ZZT\n"},
      // Each world in turn; the status is the worst.
      {"/check good note", 0, "good.zzt: 0 limits passed, 0 notes on 1 board\n" + noteLine + "NOTE.ZZT: 0 limits passed, 1 note on 1 board\n", ""},
      {"/check note bad good", 1,
       noteLine + "NOTE.ZZT: 0 limits passed, 1 note on 1 board\n" + badLine + "BAD.ZZT: 1 limit passed, 0 notes on 2 boards\n" +
           "good.zzt: 0 limits passed, 0 notes on 1 board\n",
       ""},
      {"/check bad missing good", 3, badLine + "BAD.ZZT: 1 limit passed, 0 notes on 2 boards\ngood.zzt: 0 limits passed, 0 notes on 1 board\n",
       "File not found: MISSING.ZZT\n"},
      // The summary alone.
      {"/check -q note bad", 1, "NOTE.ZZT: 0 limits passed, 1 note on 1 board\nBAD.ZZT: 1 limit passed, 0 notes on 2 boards\n", ""},
      {"/check note -Q", 0, "NOTE.ZZT: 0 limits passed, 1 note on 1 board\n", ""},
  };
  for (const auto &c : cases) {
    Run r = check(c.argument);
    EXPECT_EQ(r.output, c.output) << c.argument;
    EXPECT_EQ(r.errors, c.errors) << c.argument;
    EXPECT_EQ(r.status, c.status) << c.argument;
  }
  EXPECT_TRUE(isCheckArgument("/CHECK"));
  EXPECT_TRUE(isCheckArgument("/CHECK TOWN"));
  EXPECT_FALSE(isCheckArgument("/CHECKS"));
  EXPECT_FALSE(isCheckArgument("CHECK"));
  EXPECT_FALSE(directoryExists("TOLVEK.DIR"));
}

TEST_F(CheckTest, OneJsonObjectPerFinding) {
  std::vector<BoardSpec> boards(102, boardWith({}));
  boards[0] = boardWith({object(5, 5), object(5, 5), object(6, 6, "@o\r/nrth\r")}, {}, "Say \"hi\"\x01");
  boards[1].stats[0].setCycle(0);
  writeBytes("W.ZZT", worldFile(boards));
  const Run r = check("/check --json w");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.output,
            "{\"world\":\"W.ZZT\",\"board\":null,\"boardName\":null,\"stat\":null,\"x\":null,\"y\":null,\"line\":null,"
            "\"kind\":\"limit\",\"code\":\"board-count\",\"message\":\"102 boards; the game plays at most 101 (0 to 100)\"}\n"
            "{\"world\":\"W.ZZT\",\"board\":0,\"boardName\":\"Say \\\"hi\\\"☺\",\"stat\":null,\"x\":5,\"y\":5,\"line\":null,"
            "\"kind\":\"note\",\"code\":\"stacked-stats\",\"message\":\"stats 1 and 2 are both at (5,5)\"}\n"
            "{\"world\":\"W.ZZT\",\"board\":0,\"boardName\":\"Say \\\"hi\\\"☺\",\"stat\":3,\"x\":6,\"y\":6,\"line\":2,"
            "\"kind\":\"note\",\"code\":\"bad-direction\",\"message\":\"Object stat 3 at (6,6), line 2: /nrth: nrth is no direction "
            "the game knows (\\\"ERR: Bad direction\\\")\"}\n"
            "{\"world\":\"W.ZZT\",\"board\":1,\"boardName\":\"B\",\"stat\":0,\"x\":1,\"y\":1,\"line\":null,"
            "\"kind\":\"limit\",\"code\":\"player-cycle\",\"message\":\"stat 0 has cycle 0; the player never moves and the game stops "
            "answering keys\"}\n"
            "{\"world\":\"W.ZZT\",\"kind\":\"summary\",\"limits\":2,\"notes\":2,\"boards\":102}\n");
  const Run quiet = check("/check --json -q w");
  EXPECT_EQ(quiet.output, "{\"world\":\"W.ZZT\",\"kind\":\"summary\",\"limits\":2,\"notes\":2,\"boards\":102}\n");
  // The same on threads.
  EXPECT_EQ(check("/check --json w", 4).output, r.output);
}

// The real program, without a terminal: its exit status, its streams, and
// a session folder that stays exactly as it was.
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
  EXPECT_EQ(text("out.txt"), "TOWN.ZZT:1: note: \"Armory\": stats 1 and 2 are both at (5,5)\n"
                             "TOWN.ZZT: 0 limits passed, 1 note on 2 boards\n");
  EXPECT_EQ(text("err.txt"), "");
  EXPECT_EQ(run("/CHECK big"), 1);
  EXPECT_EQ(text("out.txt"), "BIG.ZZT: limit: 102 boards; the game plays at most 101 (0 to 100)\nBIG.ZZT: 1 limit passed, 0 notes on 102 boards\n");
  EXPECT_EQ(run("/check"), 2);
  EXPECT_EQ(text("out.txt"), "");
  EXPECT_EQ(text("err.txt"), "Usage: TOLVEK /check [--json] [-q] filename...\n");
  EXPECT_EQ(run("/check nothing"), 3);
  EXPECT_EQ(text("out.txt"), "");
  EXPECT_EQ(text("err.txt"), "File not found: NOTHING.ZZT\n");
  EXPECT_EQ(run("/check -q big nothing town"), 3);
  EXPECT_EQ(text("out.txt"), "BIG.ZZT: 1 limit passed, 0 notes on 102 boards\nTOWN.ZZT: 0 limits passed, 1 note on 2 boards\n");
  EXPECT_EQ(text("err.txt"), "File not found: NOTHING.ZZT\n");
  std::vector<std::string> left;
  for (auto &e : std::filesystem::directory_iterator("TOLVEK.DIR")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"SESSION.ID"});
  EXPECT_EQ(readBytes("TOLVEK.DIR/SESSION.ID"), (Bytes{1, 2, 3, 4}));
}

// Only the kinds' names come from the element table: it is read once a
// finding names a kind, and a world without such a finding is checked
// without it.  A table that cannot be read then stops the check of that
// world: the check could not run.
TEST_F(CheckTest, TheElementTableIsReadOnlyForTheNamesOfKinds) {
  loadElementTable();  // a table from before stays as it is after the damaged one
  writeBytes("TOLVEK.DAT", Bytes{'x', '\r', '\n'});
  const std::string damaged = "TOLVEK.DAT line 1: element line is shorter than five characters\n";
  StatRecord offBoard = statAt(0, 0);
  struct Case {
    const char *what;
    std::vector<BoardSpec> boards;
    int status;
    std::string output, errors;
  };
  const Case cases[] = {
      {"no finding", {boardWith({})}, 0, "W.ZZT: 0 limits passed, 0 notes on 1 board\n", ""},
      {"findings that name no kind", {boardWith({}), boardWith({object(5, 5), object(5, 5), {offBoard, 0, ""}})}, 0,
       "W.ZZT:1:3: note: \"B\": stat 3 at (0,0) is off the board\n"
       "W.ZZT:1: note: \"B\": stats 1 and 2 are both at (5,5)\n"
       "W.ZZT: 0 limits passed, 2 notes on 2 boards\n",
       ""},
      {"an object's finding", {boardWith({object(5, 5, "#send nowhere\r")})}, 3, "", damaged},
      {"a kind without its stat", {[] { TileGrid g; g.set(9, 9, 36); return boardWith({}, g); }()}, 3, "", damaged},
  };
  for (const auto &c : cases) {
    Run r = checkWorld(c.boards);
    EXPECT_EQ(r.output, c.output) << c.what;
    EXPECT_EQ(r.errors, c.errors) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
  }
  // Each world of the command asks for the table again.
  writeBytes("A.ZZT", worldFile(cases[2].boards));
  Run two = check("/check a a");
  EXPECT_EQ(two.errors, damaged + damaged);
  EXPECT_EQ(two.status, 3);
  EXPECT_EQ(elementNameOf(36), "Object");
  std::filesystem::remove("TOLVEK.DAT");
  Run named = checkWorld(cases[2].boards);
  EXPECT_EQ(named.output, "W.ZZT:0:1:1: note: \"B\": Object stat 1 at (5,5), line 1: #send nowhere: the program has no label nowhere\n"
                          "W.ZZT: 0 limits passed, 1 note on 1 board\n");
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
      {"case does not matter", programText({"@x", "#SEND Door", ":door", "#Zap DOOR", "#restore dOOr"}), {}},
      {"a zapped label can be restored", programText({"#restore here", "'here"}), {}},
      // The game sends its events to labels a program may leave out, but
      // a command of its own name is a label the program must have.
      {"events sent need no label", programText({"#send shot", "#zap bombed", "#restore thud", "#send self:energize"}), {}},
      {"events as commands do", programText({"#energize", "#touch", "#if x thud", "@x", ":thud"}),
       {"line 1: #energize is no command the game knows and no label of the program",
        "line 2: #touch is no command the game knows and no label of the program"}},
      {"other objects' labels are not checked",
       programText({"#send all:go", "#zap others:go", "#restore door:x", "#door:open", "#all:run"}), {}},
      {"self: is this program", programText({"#send self:gone", "#self:away", "#send self:here", ":here"}),
       {"line 1: #send self:gone: the program has no label gone", "line 2: #self:away does nothing: the program has no label away"}},
      {"a jump to a label of the program", programText({"#next", ":next", "#end"}), {}},
      {"a jump to a label it lacks", programText({"#nowhere"}),
       {"line 1: #nowhere is no command the game knows and no label of the program"}},
      {"text, names, choices and comments are not run",
       programText({"@name #bad", "Say #send nowhere", "!go;#nowhere", "$#nowhere", "'#nowhere", " #indented", ":go"}), {}},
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
      {"only a line's start begins a label", programText({"#send x", "text :x"}), {"line 1: #send x: the program has no label x"}},
      {"a label on the first line", programText({":top", "#send top", "#top"}),
       {"line 1: :top: the game never finds a label on a program's first line",
        "line 2: #send top: the program's label top is on its first line, where the game never finds it",
        "line 3: #top is no command the game knows, and the program's label top is on its first line, where the game never finds it"}},
      {"# at the end of the text", "#", {}},
      {"no line end at all", "#send lost", {"line 1: #send lost: the program has no label lost"}},
      {"a word that starts with a digit", programText({"#2far", "#send 9"}), {}},
      // Words are cut to 20 characters before they are looked up.
      {"long labels", programText({"#send averyveryverylonglabel", ":AVERYVERYVERYLONGLABEL", "#send averyveryverylonglabex"}),
       {"line 1: #send averyveryverylonglabel: the program has no label averyveryverylonglab (the game reads 20 characters of a word)",
        "line 3: #send averyveryverylonglabex: the program has no label averyveryverylonglab (the game reads 20 characters of a word)"}},
      {"a long label cut where the program has it", programText({"#send averyveryverylonglabel", ":averyveryverylonglab;x"}), {}},
      {"a long word in place of a command", programText({"#averyveryverylonglabel"}),
       {"line 1: #averyveryverylonglabel is no command the game knows and no label of the program (the game reads 20 characters of a word)"}},
      {"choices", programText({"@c", "!yes;Yes", "!ALL:go;Everyone", "!-zzt;Help", "!SELF:no;No", "!self:no;lower case reaches nobody", ":yes",
                               "!RESTART;Again", "!Maybe"}),
       {"line 5: !SELF:no: the program has no label no", "line 9: !Maybe: the program has no label Maybe"}},
      {"a long choice", programText({"@c", "!averyveryverylonglabel;x", ":averyveryverylonglabel"}),
       {"line 2: !averyveryverylonglab: the program has no label averyveryverylonglab (the game reads 20 characters of a choice)"}},
      {"a link's bytes past ASCII shown as their glyphs", programText({"@c", "!caf\x82;Coffee"}),
       {"line 2: !café: the program has no label café"}},
      {"what the game stops an object on",
       programText({"@x", "/nrth", "#put i gem", "#if blocked east #become lava", "#change lion tigr", "#take key 1"}),
       {"line 2: /nrth: nrth is no direction the game knows (\"ERR: Bad direction\")",
        "line 3: #put i: the game puts nothing on the object's own cell (\"ERR: Bad #PUT\")",
        "line 4: #become lava: lava is no element the game knows (\"ERR: Bad #BECOME\")",
        "line 5: #change lion tigr: tigr is no element the game knows (\"ERR: Bad #CHANGE\")",
        "line 6: #take key: key is no counter the game knows; the game skips the rest of the line"}},
      {"many labels", [] {
         std::string s = "@many\r";
         for (int i = 0; i < 40; ++i) s += ":l" + std::to_string(i) + "\r";
         return s + "#send l39\r#send l7\r#send l40\r";
       }(),
       {"line 44: #send l40: the program has no label l40"}},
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
  // The game reads no direction after the first '/': the object stops there.
  EXPECT_EQ(programFindings(std::string(70000, '/')), std::vector<std::string>{"line 1: /: no direction follows (\"ERR: Bad direction\")"});
}

// ---- Shared worlds ---------------------------------------------------------------------

namespace {
std::vector<std::filesystem::path> sharedWorlds(const std::string &sub) {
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
       {"17: note: \"BSing\": stats 48 and 67 are both at (30,8)", "17: note: \"BSing\": stats 49 and 66 are both at (30,7)",
        "17: note: \"BSing\": stats 50 and 65 are both at (30,6)", "17: note: \"BSing\": stats 51 and 64 are both at (30,5)",
        "17: note: \"BSing\": stats 52 and 69 are both at (38,4)", "17: note: \"BSing\": stats 53 and 70 are both at (38,6)",
        "17: note: \"BSing\": stats 54 and 71 are both at (38,7)", "17: note: \"BSing\": stats 55 and 72 are both at (38,8)"}},
      {"DUNGEONS.ZZT",
       {"23: note: \"Another Puzzle\": stats 14 and 22 are both at (33,17)",
        "23: note: \"Another Puzzle\": stats 15 and 26 are both at (34,17)",
        "23: note: \"Another Puzzle\": stats 16, 27 and 28 are all at (34,18)",
        "23: note: \"Another Puzzle\": stats 17, 24 and 25 are all at (33,18)",
        "23: note: \"Another Puzzle\": stats 18 and 21 are both at (32,18)",
        "23: note: \"Another Puzzle\": stats 19 and 23 are both at (31,18)"}},
      {"TOUR.ZZT",
       {"3: note: \"The Mixer\": exit west leads to board 29, which the world does not have",
        "4:83: note: \"Bad part of town\": Passage stat 83 at (53,7) leads to board 21, which the world does not have",
        "9: note: \"Key Puzzle\": exit south leads to board 32, which the world does not have",
        "9: note: \"Key Puzzle\": exit west leads to board 24, which the world does not have"}},
      {"TOWN.ZZT", {"17:1: note: \"Lab 5 - InvisoMaze\": stat 1 at (0,0) is off the board"}},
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
    for (std::string l; std::getline(in, l);) lines.push_back(l.substr(name.size() + 1));
    EXPECT_EQ(lines, expected.at(name)) << name;
  }
}

// Every shared world, damaged ones too, gives its findings, or the
// reader's message when its header or size fields cannot be followed; the
// message start-up ends with is kept exactly when start-up ends with it,
// and a world start-up refuses that the check follows has a finding that
// says why.
TEST_F(CheckTest, EverySharedWorldGivesFindingsOrTheReadersMessage) {
  auto worlds = sharedWorlds();
  if (worlds.empty()) GTEST_SKIP() << "no worlds at " << worldsDir();
  loadElementTable();
  int read = 0, damaged = 0, unfollowed = 0;
  for (const auto &w : worlds) {
    Bytes bytes = readBytes(w.string());
    const std::string name = w.filename().string();
    WorldCheck c = checkWorldBytes(bytes, name);
    EXPECT_EQ(c.error, decodeWorldBytes(bytes, name)) << name;
    if (!c.checked) {
      ++unfollowed;
      EXPECT_NE(c.error, "") << name;
      EXPECT_TRUE(c.findings.empty()) << name;
      EXPECT_EQ(c.boards, 0) << name;
      continue;
    }
    EXPECT_EQ(c.boards, getI16(bytes.data() + WorldHeader::LastBoard) + 1) << name;
    EXPECT_EQ(static_cast<int>(c.boardNames.size()), c.boards) << name;
    for (const auto &f : c.findings) EXPECT_FALSE(f.message.empty()) << name;
    if (c.error.empty()) {
      ++read;
    } else {
      ++damaged;
      EXPECT_TRUE(std::any_of(c.findings.begin(), c.findings.end(),
                              [](const CheckFinding &f) { return f.code == "unreadable-record" || f.code == "record-size"; }))
          << name;
    }
  }
  EXPECT_GT(read, 40);
  EXPECT_GT(damaged, 5);
  EXPECT_GT(unfollowed, 5);
}

// A world with two damaged boards among 47: a limit on each, and every
// other board checked.
TEST_F(CheckTest, TwoDamagedBoardsHideNoOther) {
  const std::string path = worldsDir() + "/community/BOOFX-D2.ZZT";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  loadElementTable();
  WorldCheck c = checkWorldBytes(readBytes(path), "BOOFX-D2.ZZT");
  ASSERT_TRUE(c.checked);
  EXPECT_EQ(c.boards, 47);
  EXPECT_NE(c.error, "");  // the editor does not open it
  std::vector<int> unreadable, other;
  std::set<int> noted;
  for (const auto &f : c.findings) {
    if (f.code == "unreadable-record") unreadable.push_back(f.board);
    else if (f.limit) other.push_back(f.board);
    noted.insert(f.board);
  }
  EXPECT_EQ(unreadable, (std::vector<int>{3, 44}));
  // The boards after a damaged one are checked too: one of them passes the
  // size limit, others have notes.
  EXPECT_EQ(other, (std::vector<int>{19}));
  EXPECT_TRUE(noted.count(35) && noted.count(38));
  EXPECT_EQ(c.limits(), 3);
}

TEST_F(CheckTest, DamagedWorldsNeverCrash) {
  std::string town = worldsDir() + "/original/TOWN.ZZT";
  if (!std::filesystem::exists(town)) GTEST_SKIP() << "no " << town;
  const Bytes original = readBytes(town);
  // A fixed seed gives the same damage on each run, so a failing round can be repeated.
  std::mt19937 random(777);
  int read = 0;
  for (int round = 0; round < 300; ++round) {
    Bytes damaged = original;
    int changes = 1 + static_cast<int>(random() % 8);
    // One to eight bytes anywhere in the file are overwritten, header, runs, stats and programs
    // alike; two changes may hit the same byte.
    for (int i = 0; i < changes; ++i) damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    // Every tenth round also cuts the file at a random point, which may leave nothing of it.
    if (round % 10 == 0) damaged.resize(random() % damaged.size());
    WorldCheck c = checkWorldBytes(damaged, "TOWN.ZZT");
    if (c.error.empty()) ++read;
  }
  // At least one damaged copy must still be readable. Otherwise only the reader would have been
  // tried and not the checks on odd values behind it.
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
  std::string &begin(const FindingPlace &p) override {
    text += std::string(p.limit ? "limit " : "note ") + p.code + " " + std::to_string(p.board) + ":" + std::to_string(p.stat) + ":" +
            std::to_string(p.line) + " (" + std::to_string(p.x) + "," + std::to_string(p.y) + "): ";
    return text;
  }
  void end() override { text += "\n"; }
};

struct Traced {
  std::string error;
  // Starts at -1, which is no possible number of boards, so a count that was not written can be
  // told from a count of 0.
  int boards = -1;
  std::string text;
  CheckRun run;
};
// Runs one check with a fresh sink and keeps all that can be compared: the message, the board
// count, the sink's calls as text and the facts about the run.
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
// Counts first and then fails: fatal leaves by throwing ProgramExit, so nothing after it would
// run.
void countFailedLoad() {
  ++kindNameLoads;
  fatal("no names");
}

// The first line where two texts differ, for a message short enough to read.
std::string firstDifference(const std::string &a, const std::string &b) {
  // The comparison stops at the end of the shorter text. If one text is only the beginning of the
  // other, the difference is where the shorter one ends.
  std::size_t at = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())), b.begin()).first -
                   a.begin();
  // A difference at 0 has no character before it, and at - 1 would wrap round to the largest size.
  // When no line end is found the line starts at 0.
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
      // Compared with EXPECT_TRUE because EXPECT_EQ would print both texts, which can be over a
      // million characters; the message shows one line of each.
      EXPECT_TRUE(many.text == one.text) << name << " on " << w << (notes ? "" : " without notes") << "\n"
                                         << firstDifference(one.text, many.text);
      // Leaves the loop over the workers after the first number: without notes one comparison is
      // enough.
      if (!notes) break;
      // Moved only after the comparisons above, since moving takes the text away from `many`.
      // Without notes the loop has already been left, so the result returned is the one with
      // notes.
      if (w == workers.front()) first = std::move(many);
    }
  }
  return first;
}

// A board whose objects' programs fill most of the record the game plays
// with lines that each give a finding, so that it takes long to check.
BoardSpec slowBoard(const std::string &name) {
  std::vector<StatSpec> stats;
  // 80 objects with ten pairs of lines of 20 bytes make 16000 bytes of program. With 81 stats of
  // 33 bytes the record stays under 20000, so the board gives 800 notes and passes no limit.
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
    // 3 comes first because the result returned is that of the first number. A readable world with
    // at least three boards must then really have used three threads.
    const Traced t = expectSameAsOneThread(readBytes(w.string()), w.filename().string(), {3, 2, 8});
    if (t.error.empty() && t.boards >= 3) {
      EXPECT_EQ(t.run.threads, 3) << w;
      ++threaded;
    }
  }
  if (!sharedWorlds().empty()) {
    // Makes sure that the comparison ran on threads for a good number of worlds and did not
    // quietly fall back to one.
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
      // Every fourth round also cuts the file short, so that messages about an early end are
      // compared too, not only those about wrong values.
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
  // The output has to be large, so that the order and completeness of very many lines are put to
  // the test.
  EXPECT_GT(one.output.size(), 1000000u);
  for (int workers : {4, -1}) {
    CheckRun run;
    const Run many = check("/check bigworld", workers, &run);
    EXPECT_EQ(many.status, one.status) << workers;
    EXPECT_TRUE(many.output == one.output) << workers << "\n" << firstDifference(one.output, many.output);
    // Left to itself the command takes one thread per processor, but at least 1 and at most 15.
    // The lower bound matters because hardware_concurrency may return 0 when the number is not
    // known.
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
  EXPECT_NE(one.output.find("W.ZZT:0:1:1: note: \"Slow\": Object stat 1 at (2,2), line 1: #send gone0: the program has no label gone0\n"),
            std::string::npos);
  EXPECT_NE(one.output.find("W.ZZT:12: note: \"Quick 12\": stats 1 and 2 are both at (5,5)\n"
                            "W.ZZT:13:1:1: note: \"Slow too\": Object stat 1 at (2,2), line 1:"),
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

// A damaged board is a limit on threads as on one, and a world whose size
// fields cannot be followed gives the reader's message alone, whatever the
// boards before it found.
TEST_F(CheckTest, DamagedWorldsOnThreadsAsOnOne) {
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
    int status;
    std::string output, errors;
  };
  auto stacked = [](int board) { return "W.ZZT:" + std::to_string(board) + ": note: \"B\": stats 1 and 2 are both at (5,5)\n"; };
  const std::string left = std::to_string(boardRecord(noted).size() - 2);
  const std::string record = std::to_string(boardRecord(noted).size() - 2);
  const Case cases[] = {
      // Board 3 starts where board 2's size field says, inside board 2.
      {"a wrong size field", worldFile({noted, noted, wrongSize, noted}), 1,
       stacked(0) + stacked(1) + "W.ZZT:2: limit: \"B\": the record cannot be read: it is too short for its board information\n" +
           "W.ZZT:3: limit: \"\": the record cannot be read: it is too short for its name\n" +
           "W.ZZT: 2 limits passed, 2 notes on 4 boards\n",
       ""},
      {"too many stats", worldFile({noted, tooMany, noted, noted}), 1,
       stacked(0) + "W.ZZT:1: limit: \"B\": the record cannot be read: 300 stats; the game plays at most 150 besides the player\n" +
           stacked(2) + stacked(3) + "W.ZZT: 1 limit passed, 3 notes on 4 boards\n",
       ""},
      {"a size past the file", worldFile({noted, pastTheEnd, noted}), 3, "",
       "Unexpected end of file: W.ZZT: board 1 has a size field of 30000 bytes, and " +
           std::to_string(boardRecord(pastTheEnd).size() + boardRecord(noted).size() - 2) + " are left\n"},
      {"a negative size, read as the game reads it", worldFile({noted, negativeSize, noted}), 3, "",
       "Unexpected end of file: W.ZZT: board 1 has a size field of 65533 bytes, and " +
           std::to_string(boardRecord(negativeSize).size() + boardRecord(noted).size() - 2) + " are left\n"},
      {"the file cut short", cut, 3, "",
       "Unexpected end of file: W.ZZT: board 3 has a size field of " + record + " bytes, and " +
           std::to_string(boardRecord(noted).size() - 2 - 40) + " are left\n"},
  };
  for (const auto &c : cases) {
    writeBytes("W.ZZT", c.world);
    for (int workers : {1, 2, 4}) {
      const Run r = check("/check w", workers);
      EXPECT_EQ(r.output, c.output) << c.what << " on " << workers;
      EXPECT_EQ(r.errors, c.errors) << c.what << " on " << workers;
      EXPECT_EQ(r.status, c.status) << c.what << " on " << workers;
    }
  }
}

// On threads the element table is read once, by the first thread whose
// finding names a kind; what that read throws ends the check as on one
// thread: its message alone, and the check could not run.  A board that
// cannot be read names no kind.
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
    std::string output, errors;
  };
  auto stackedOn = [](int b) { return "W.ZZT:" + std::to_string(b) + ": note: \"B\": stats 1 and 2 are both at (5,5)\n"; };
  std::string stacked;
  for (int b = 0; b < 6; ++b) stacked += stackedOn(b);
  const Case cases[] = {
      {"every board names a kind", std::vector<BoardSpec>(8, named), 3, "", damaged},
      {"findings that name no kind", std::vector<BoardSpec>(6, unnamed), 0, stacked + "W.ZZT: 0 limits passed, 6 notes on 6 boards\n", ""},
      {"a kind named before a board that cannot be read", {unnamed, named, unreadable, named}, 3, "", damaged},
      {"a kind named after a board that cannot be read", {unnamed, unreadable, named, named}, 3, "", damaged},
      {"a board that cannot be read names none", {unnamed, unreadable, unnamed}, 1,
       stackedOn(0) + "W.ZZT:1: limit: \"B\": the record cannot be read: 300 stats; the game plays at most 150 besides the player\n" +
           stackedOn(2) + "W.ZZT: 1 limit passed, 2 notes on 3 boards\n",
       ""},
  };
  for (const auto &c : cases) {
    writeBytes("W.ZZT", worldFile(c.boards));
    for (int workers : {1, 3, 8}) {
      const Run r = check("/check w", workers);
      EXPECT_EQ(r.output, c.output) << c.what << " on " << workers;
      EXPECT_EQ(r.errors, c.errors) << c.what << " on " << workers;
      EXPECT_EQ(r.status, c.status) << c.what << " on " << workers;
    }
  }
  EXPECT_EQ(elementNameOf(36), "Object");  // the table from before
  std::filesystem::remove("TOLVEK.DAT");
  writeBytes("W.ZZT", worldFile(cases[0].boards));
  std::string lines;
  for (int b = 0; b < 8; ++b)
    lines += "W.ZZT:" + std::to_string(b) +
             ":1:1: note: \"B\": Object stat 1 at (5,5), line 1: #send nowhere: the program has no label nowhere\n";
  for (int workers : {1, 3, 8}) {
    const Run r = check("/check w", workers);
    EXPECT_EQ(r.output, lines + "W.ZZT: 0 limits passed, 8 notes on 8 boards\n") << workers;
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
  std::array<std::int16_t, 256> firstCellOfKind;
  std::int32_t measured;                         // measureBoardState's size
  std::array<std::uint16_t, 256> measuredCells;  // and counts
  std::array<std::int16_t, 256> firstCells;      // and the first of each kind, from the cells
};
std::string decodeFacts(const Bytes &world, const std::string &name, std::vector<DecodedBoard> &out) {
  return decodeWorldRecords(world, name, [&](const WorldHeader &, int, BoardRecord &b, const ProgramViews &, const RecordFacts &f) {
    DecodedBoard d{f.savedSize, f.cellsOfKind, f.firstCellOfKind, 0, {}, {}};
    d.measured = measureBoardState(b, &d.measuredCells);
    d.firstCells.fill(-1);
    for (int cell = BoardWidth * BoardHeight - 1; cell >= 0; --cell)
      d.firstCells[static_cast<std::uint8_t>(b.kind[cell / BoardWidth][cell % BoardWidth])] = static_cast<std::int16_t>(cell);
    out.push_back(d);
  });
}

// One run of three bytes. The count must fit a byte, and a count of 0 stands for 256 cells.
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
// The check decodes kinds and stats alone, a run at a time: every record
// of the shared worlds and of damaged copies decodes to the same kinds,
// stats, programs, facts and faults as the editor's decoding.
TEST_F(CheckTest, ADecodingWithoutColoursKeepsAllElse) {
  std::vector<Bytes> worlds;
  for (const auto &w : sharedWorlds()) worlds.push_back(readBytes(w.string()));
  if (worlds.empty()) GTEST_SKIP() << "no worlds at " << worldsDir();
  std::mt19937 random(99);
  const Bytes town = readBytes(worldsDir() + "/original/TOWN.ZZT");
  for (int round = 0; round < 60 && !town.empty(); ++round) {
    Bytes damaged = town;
    for (int i = 0; i < 4; ++i) damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    worlds.push_back(damaged);
  }
  auto full = std::make_unique<BoardRecord>(), kinds = std::make_unique<BoardRecord>();
  int records = 0;
  for (const Bytes &w : worlds) {
    WorldHeader header;
    std::vector<std::size_t> starts;
    if (!worldRecordStarts(w, "W", header, starts).empty()) continue;
    for (const std::size_t start : starts) {
      ProgramViews fullViews, kindViews;
      RecordFacts fullFacts, kindFacts;
      std::size_t fullPos = start, kindPos = start;
      *full = BoardRecord{};
      *kinds = BoardRecord{};
      const RecordProblem a = decodeBoardRecord(w.data(), w.size(), fullPos, *full, &fullViews, &fullFacts);
      const RecordProblem b = decodeBoardRecord(w.data(), w.size(), kindPos, *kinds, &kindViews, &kindFacts, false);
      ASSERT_EQ(a.fault, b.fault);
      EXPECT_EQ(a.stat, b.stat);
      EXPECT_EQ(fullPos, kindPos);
      ++records;
      if (a.fault != RecordFault::None && a.fault != RecordFault::SizeMismatch) continue;
      EXPECT_EQ(std::memcmp(full->kind, kinds->kind, sizeof full->kind), 0);
      EXPECT_EQ(std::memcmp(full->statAt, kinds->statAt, sizeof full->statAt), 0);
      EXPECT_TRUE(full->header == kinds->header && full->info == kinds->info);
      for (int i = 0; i < full->statsInUse(); ++i) EXPECT_TRUE(full->stats[static_cast<std::size_t>(i)] == kinds->stats[static_cast<std::size_t>(i)]);
      ASSERT_EQ(fullViews.size(), kindViews.size());
      for (std::size_t i = 0; i < fullViews.size(); ++i) EXPECT_EQ(fullViews[i].text, kindViews[i].text);
      EXPECT_EQ(fullFacts.savedSize, kindFacts.savedSize);
      EXPECT_EQ(fullFacts.cellsOfKind, kindFacts.cellsOfKind);
      EXPECT_EQ(fullFacts.firstCellOfKind, kindFacts.firstCellOfKind);
    }
  }
  EXPECT_GT(records, 1000);
}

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
      EXPECT_EQ(decoded[b].firstCellOfKind, decoded[b].firstCells) << w << " board " << b;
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
      {"a short stretch in two runs", runs({run(100, 0), run(100, 0), repeated(5, run(255, 21)), run(24, 21)}), 8},
      {"a stretch of a lone run of 256", runs({run(0, 0), repeated(4, run(255, 21)), run(223, 21)}), 8},
      {"a stretch of 255 in two runs", runs({run(254, 0), run(1, 0), repeated(4, run(255, 21)), run(224, 21)}), 7},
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
    EXPECT_EQ(decoded[0].firstCellOfKind, decoded[0].firstCells) << c.what;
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
  EXPECT_EQ(within.output, "W.ZZT: 0 limits passed, 0 notes on 1 board\n");

  Bytes turns;
  for (int i = 0; i < 1499; ++i) turns = runs({turns, run(1, i % 2 ? 22 : 21)});
  BoardSpec shortRuns = boardWith({});
  shortRuns.runs = runs({run(1, 4, 31), turns});
  shortRuns.stats[0].setProgramLength(15400);
  shortRuns.programs[0] = std::string(15400, '@');
  Run past = checkWorld({shortRuns});
  EXPECT_EQ(past.status, 1) << past.output;
  EXPECT_EQ(past.output, "W.ZZT:0: limit: \"B\": 20072 bytes; the game plays at most 20000\nW.ZZT: 1 limit passed, 0 notes on 1 board\n");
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
    // The last line goes without its carriage return about one time in three; the lines before it
    // have theirs.
    for (int l = 0; l < n; ++l) text += lines[random() % lines.size()] + (l + 1 < n || random() % 3 ? "\r" : "");
    // A single empty line without its carriage return leaves no text, and boardWith would then
    // give the object no program at all.
    if (text.empty()) text = "\r";
    stats.push_back(object(2 + i % 50, 2 + i / 50, text));
    std::vector<std::string> found;
    checkProgram(reinterpret_cast<const std::uint8_t *>(text.data()), text.size(), found);
    for (const auto &f : found) alone.push_back(f);
  }
  // The same board twice, so that the second meets only lines the first has already shown.
  // Findings taken from memory must carry the right line numbers there too.
  std::vector<BoardSpec> boards = {boardWith(stats), boardWith(stats)};
  writeBytes("W.ZZT", worldFile(boards));
  loadElementTable();
  WorldCheck c = checkWorldBytes(readBytes("W.ZZT"), "W.ZZT");
  ASSERT_EQ(c.error, "");
  std::vector<std::string> whole;
  for (const auto &f : c.findings) {
    std::size_t at = f.message.find(", line ");
    // A finding about a limit, such as the size of these full boards, does not come from a program
    // and is left out.
    if (!f.limit && at != std::string::npos) whole.push_back(f.message.substr(at + 2));
  }
  std::vector<std::string> twice = alone;
  twice.insert(twice.end(), alone.begin(), alone.end());
  // Guards against lines that give next to no findings, with which the comparison below would say
  // little.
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
        // Programs of stats past the board's count are not compared. The bound of 255 also keeps
        // the index within the stats before it is used on the next line.
        if (p.index > std::min(b.statCount(), 255)) continue;
        const StatRecord &s = b.stats[static_cast<std::size_t>(p.index)];
        // Only stats that stand on kind 36 or 10, objects and scrolls, have their programs
        // checked. onBoard has to be asked first: x and y count from 1, and a 0 would give an
        // index of -1. Rows come first in `kind`.
        if (!s.onBoard() || (b.kind[s.y() - 1][s.x() - 1] != 36 && b.kind[s.y() - 1][s.x() - 1] != 10)) continue;
        checkProgram(p.text, static_cast<std::size_t>(p.length), fromPrograms);
      }
    });
    EXPECT_EQ(fromWorld, fromPrograms) << w;
  }
}

// A thread keeps its scratch from one check to the next: each world's
// findings are the same whatever was checked before it, in either order,
// on the calling thread and on threads of their own.
TEST_F(CheckTest, AWorldChecksAlikeAfterOthers) {
  auto worlds = sharedWorlds();
  if (worlds.size() < 3) GTEST_SKIP() << "no worlds at " << worldsDir();
  loadElementTable();
  auto checked = [](const std::filesystem::path &w, int workers) {
    struct Lines : FindingSink {
      std::string text;
      std::string &begin(const FindingPlace &p) override {
        text += std::to_string(p.board) + ':' + std::to_string(p.stat) + ':' + std::to_string(p.line) + ' ' + p.code + ' ';
        return text;
      }
      void end() override { text += '\n'; }
    } lines;
    int boards = 0;
    const Bytes bytes = readBytes(w.string());
    const std::string error = ::checkWorld(bytes, w.filename().string(), lines, boards, true, workers);
    return error + lines.text;
  };
  std::vector<std::string> first;
  for (const auto &w : worlds) first.push_back(checked(w, 1));
  for (std::size_t i = worlds.size(); i-- > 0;) {
    EXPECT_EQ(checked(worlds[i], 1), first[i]) << worlds[i];
    EXPECT_EQ(checked(worlds[i], 3), first[i]) << worlds[i];
  }
}

// ---- In the editor ------------------------------------------------------------------------

namespace {
class SaveLimitsTest : public TempDirTest {
 protected:
  // 151 objects on cells of their own, one more than the 150 that are played besides the player.
  // No other limit or note comes into it.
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
  // Row 4 must be blank: after the lines for the two boards nothing is added, neither a message
  // nor a request for a key.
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
  // The failure is shown with a wait of its own, which uses up this key. The message about limits
  // must not follow it.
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
  // With no keys given the form is drawn and the run ends when it first waits for one, so the
  // screen can be read as the form left it.
  runUntilKeysEnd("", [] { editBoardInfo(); });
  // The form's own measure of the open board. The number in brackets is the size stored in the
  // header, which need not be the same.
  std::int32_t estimate = measureBoard();
  std::string want = formatUsing("Board size: #######  [######]", {estimate, board.header.i16(BoardHeader::Size)}) + "  " +
                     std::to_string(estimate) + " of 20000 bytes the game plays";
  // The row is filled up to 80 columns with blanks, so leftovers behind the text would fail as
  // well.
  EXPECT_EQ(row(3), want + std::string(80 - want.size(), ' '));
  // The sizes and the two blanks take 31 columns, so the text about the limit starts in column 32.
  // Below, substr(31) cuts the row at the same place.
  EXPECT_EQ(attrAt(3, 32), 0x07);
  EXPECT_EQ(trimmed(row(15)), "Stats: 12 of 150 the game plays besides the player");
  // "Stats: " takes seven columns, so the count starts in column 8.
  EXPECT_EQ(attrAt(15, 8), 0x07);

  board.info.setStatCount(151);
  // The program alone is longer than the 20000 bytes allowed, so the size is past its limit
  // together with the 151 stats.
  board.stats[1].setProgramLength(21000);
  runUntilKeysEnd("", [] { editBoardInfo(); });
  EXPECT_EQ(trimmed(row(3)).substr(31), std::to_string(measureBoard()) + " of 20000 bytes the game plays");
  EXPECT_EQ(attrAt(3, 32), 0x0C);  // past the limit: light red
  EXPECT_EQ(trimmed(row(15)), "Stats: 151 of 150 the game plays besides the player");
  EXPECT_EQ(attrAt(15, 8), 0x0C);
  // Only the part about the limit changes colour; the label in front of it stays as it was.
  EXPECT_EQ(attrAt(15, 1), 0x07);
}
