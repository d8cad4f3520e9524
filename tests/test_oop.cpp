// The object-language reader: the game's reading routines at their edges,
// directions with their modifiers and random draws, tile descriptions and
// the other words, what each kind of line is with its spans, targets and
// faults, and the labels the game finds.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "oop/oop.h"

using namespace oop;

namespace {

// A program over a string's bytes (the string outlives it).
Program program(const std::string &text) {
  return Program{reinterpret_cast<const std::uint8_t *>(text.data()), static_cast<int>(text.size())};
}

std::string lines(std::initializer_list<const char *> ls) {
  std::string s;
  for (const char *l : ls) s += std::string(l) + "\r";
  return s;
}

}  // namespace

// ---- The reading routines -------------------------------------------------------------

TEST(OopReading, Characters) {
  const std::string text = "ab";
  const Program p = program(text);
  State s;
  std::int16_t at = 1;
  readChar(s, p, at);
  EXPECT_EQ(s.lastChar, 'b');
  EXPECT_EQ(at, 2);
  // Past the end, and once the program has ended: NUL, and no move.
  s.lastChar = 'x';
  readChar(s, p, at);
  EXPECT_EQ(s.lastChar, 0);
  EXPECT_EQ(at, 2);
  at = -1;
  s.lastChar = 'x';
  readChar(s, p, at);
  EXPECT_EQ(s.lastChar, 0);
  EXPECT_EQ(at, -1);
  // No program at all, and lengths no stat can have.
  at = 0;
  readChar(s, Program{}, at);
  EXPECT_EQ(s.lastChar, 0);
  EXPECT_EQ(at, 0);
  readChar(s, Program{p.text, -5}, at);
  EXPECT_EQ(s.lastChar, 0);
}

TEST(OopReading, Words) {
  struct Case {
    const char *what;
    std::string text;
    int from;
    std::string word;
    int after;              // the position afterwards
    std::uint8_t lastChar;  // and the last character, upper-cased
  };
  const Case cases[] = {
      {"blanks before, the blank after is read again", "  abc def", 0, "ABC", 5, ' '},
      {"':' and '_' belong to a word", "obj:lab_1;x", 0, "OBJ:LAB_1", 9, ';'},
      {"cut at 20 but all consumed", "abcdefghijklmnopqrstuvwxyz rest", 0, "ABCDEFGHIJKLMNOPQRST", 26, ' '},
      {"a digit first: no word, and the digit is read again", "5gem", 0, "", 0, '5'},
      {"a digit later is part of it", "gem5 x", 0, "GEM5", 4, ' '},
      {"the carriage return ends it", "go\rn", 0, "GO", 2, 13},
      {"tabs are not blanks", "\tgo", 0, "", 0, '\t'},
      {"the program's end without a carriage return: its last byte is read again", "go", 0, "GO", 1, 0},
      {"at the very end", "go", 2, "", 1, 0},
      {"nothing left but blanks", "go   ", 2, "", 4, 0},
      {"an ended program reads nothing", "go", -1, "", -1, 0},
  };
  for (const auto &c : cases) {
    const Program p = program(c.text);
    State s;
    s.word.assign("OLD");
    std::int16_t at = static_cast<std::int16_t>(c.from);
    readWord(s, p, at);
    EXPECT_EQ(std::string(s.word.view()), c.word) << c.what;
    EXPECT_EQ(at, c.after) << c.what;
    EXPECT_EQ(s.lastChar, c.lastChar) << c.what;
  }
  // What the end-of-program step back does to the next read.
  const std::string text = "#end";
  State s;
  std::int16_t at = 1;
  readWord(s, program(text), at);
  readChar(s, program(text), at);
  EXPECT_EQ(s.lastChar, 'd');
}

TEST(OopReading, Numbers) {
  struct Case {
    std::string text;
    int number, after;
  };
  const Case cases[] = {
      {"  42x", 42, 4},
      {"7\r", 7, 1},
      {"-5", -1, 0},  // no sign: no number
      {"x", -1, 0},
      {"", -1, 0},
      {"32767 ", 32767, 5},
      {"40000", -25536, 4},  // the low 16 bits
      {"65537 ", 1, 5},
      {"99999 ", -31073, 5},
      {"123456789012345678901234 ", 2770, 24},  // twenty digits kept, all consumed
  };
  for (const auto &c : cases) {
    State s;
    std::int16_t at = 0;
    readNumber(s, program(c.text), at);
    EXPECT_EQ(s.number, c.number) << c.text;
    EXPECT_EQ(at, c.after) << c.text;
  }
}

TEST(OopReading, LinesAndTheirRest) {
  const std::string text = "ab\rcd";
  State s;
  std::int16_t at = 0;
  skipLine(s, program(text), at);
  EXPECT_EQ(at, 3);
  EXPECT_EQ(s.lastChar, 13);
  skipLine(s, program(text), at);
  EXPECT_EQ(at, 5);
  EXPECT_EQ(s.lastChar, 0);

  const std::string rest = "Hello, World\rnext";
  at = 0;
  EXPECT_EQ(readRestOfLine(s, program(rest), at), "Hello, World");
  EXPECT_EQ(at, 13);
  const std::string longLine = std::string(300, 'x') + "\ry";
  at = 0;
  EXPECT_EQ(readRestOfLine(s, program(longLine), at), std::string(255, 'x'));
  EXPECT_EQ(at, 301);
  at = -1;
  EXPECT_EQ(readRestOfLine(s, program(rest), at), "");
}

TEST(OopReading, TheLabelSearch) {
  struct Case {
    const char *what;
    std::string text, searched;
    int found;
  };
  const std::string body = "@guard\r#end\r:touch\r";
  const Case cases[] = {
      {"a line start and the label", body, "\r:touch", 11},
      {"without regard to case", body, "\r:TOUCH", 11},
      {"a digit may follow", "x\r:touch1\r", "\r:touch", 1},
      {"a blank or ';' may follow", "x\r:touch 'c\r:shot;x\r", "\r:shot", 11},
      {"a letter may not", "x\r:toucha\r", "\r:touch", -1},
      {"nor '_'", "x\r:touch_2\r", "\r:touch", -1},
      {"the first line has no line start before it", ":touch\r#end\r", "\r:touch", -1},
      {"the first occurrence wins", "x\r:a\r:a\r", "\r:a", 1},
      {"the program's end follows as NUL", "x\r:ab", "\r:ab", 1},
      {"a search reaches the end", "x\r:a", "\r:ab", -1},
      {"a zapped label", "x\r'door\r", "\r'door", 1},
  };
  for (const auto &c : cases) {
    State s;
    EXPECT_EQ(findText(s, program(c.text), c.searched), c.found) << c.what;
    // A search that finds nothing ends on the NUL past the end; one that
    // finds ends on the byte after the match.
    if (c.found < 0) {
      EXPECT_EQ(s.lastChar, 0) << c.what;
    } else if (c.found + c.searched.size() < c.text.size()) {
      EXPECT_EQ(s.lastChar, c.text[c.found + c.searched.size()]) << c.what;
    }
  }
  State s;
  s.lastChar = 'q';
  EXPECT_EQ(findLabel(s, program(body), LabelMark, "touch"), 11);
  EXPECT_EQ(findLabel(s, program(body), ZappedMark, "touch"), -1);
  s.lastChar = 'q';
  EXPECT_EQ(findLabel(s, program(body), LabelMark, "RESTART"), 0);  // no search at all
  EXPECT_EQ(s.lastChar, 'q');
  EXPECT_EQ(findLabel(s, program("x\r:restart\r"), LabelMark, "restart"), 1);  // only upper case means the start

  State n;
  EXPECT_TRUE(readName(n, program("@ Guard 2\r#end\r")));
  EXPECT_EQ(n.word, "GUARD");
  EXPECT_FALSE(readName(n, program("#end\r@other\r")));
  EXPECT_EQ(n.word, "GUARD");
}

// ---- Directions -----------------------------------------------------------------------

namespace {
// random(n) from a list of draws, counting what it was asked for.
struct Draws {
  std::deque<int> left;
  std::vector<int> asked;
  int operator()(int n) {
    asked.push_back(n);
    int v = left.empty() ? 0 : left.front();
    if (!left.empty()) left.pop_front();
    return v;
  }
};
}  // namespace

TEST(OopDirections, WordsModifiersAndDraws) {
  const Mover standing{5, 5, 0, 1, 10, 5, false};  // on the player's row, walking south
  const Mover below{5, 8, 0, 0, 10, 5, false};
  Mover energized = below;
  energized.energized = true;
  struct Case {
    const char *text;
    Mover mover;
    std::vector<int> draws;
    bool known;
    Step step;
    std::vector<int> asked;  // the n of each random(n), in order
    int after;               // where reading stopped
    bool endsProgram = false;  // no carriage return after it
  };
  const Case cases[] = {
      {"n", standing, {}, true, {0, -1}, {}, 1},
      {"north", standing, {}, true, {0, -1}, {}, 5},
      {"S", standing, {}, true, {0, 1}, {}, 1},
      {"east", standing, {}, true, {1, 0}, {}, 4},
      {"w", standing, {}, true, {-1, 0}, {}, 1},
      {"i", standing, {}, true, {0, 0}, {}, 1},
      {"idle", standing, {}, true, {0, 0}, {}, 4},
      {"flow", standing, {}, true, {0, 1}, {}, 4},
      {"cw flow", standing, {}, true, {-1, 0}, {}, 7},
      {"cw n", standing, {}, true, {1, 0}, {}, 4},
      {"ccw n", standing, {}, true, {-1, 0}, {}, 5},
      {"opp e", standing, {}, true, {-1, 0}, {}, 5},
      {"cw cw   n rest", standing, {}, true, {0, 1}, {}, 9},
      {"opp cw s", standing, {}, true, {1, 0}, {}, 8},
      {"rnd", standing, {0}, true, {-1, 0}, {3}, 3},
      {"rnd", standing, {2}, true, {1, 0}, {3}, 3},
      {"rnd", standing, {1, 0}, true, {0, -1}, {3, 2}, 3},
      {"rnd", standing, {1, 1}, true, {0, 1}, {3, 2}, 3},
      {"rndns", standing, {1}, true, {0, 1}, {2}, 5},
      {"rndne", standing, {0}, true, {0, -1}, {2}, 5},
      {"rndne", standing, {1}, true, {1, 0}, {2}, 5},
      {"rndp n", standing, {0}, true, {1, 0}, {2}, 6},
      {"rndp n", standing, {1}, true, {-1, 0}, {2}, 6},
      // The base draws first, then each RNDP.
      {"rndp rnd", standing, {0, 1}, true, {0, 1}, {3, 2}, 8},
      {"cw rnd", standing, {2}, true, {0, 1}, {3}, 6},
      {"seek", standing, {1}, true, {1, 0}, {2}, 4},  // on the player's row: east, whatever the draw
      {"seek", below, {0}, true, {1, 0}, {2}, 4},
      {"seek", below, {1}, true, {0, -1}, {2}, 4},
      {"seek", energized, {1}, true, {0, 1}, {2}, 4},
      {"seek", Mover{10, 5, 0, 0, 10, 5, false}, {0}, true, {0, 0}, {2}, 4},
      // Not directions: (0,0), and RNDP draws all the same.
      {"nrth", standing, {}, false, {0, 0}, {}, 4},
      {"", standing, {}, false, {0, 0}, {}, 0},
      {"5", standing, {}, false, {0, 0}, {}, 0},
      {"rndp xyz", standing, {1}, false, {0, 0}, {2}, 8},
      // At the program's end a modifier is followed by its own last letter.
      {"rndp rndp cw", standing, {0, 0}, true, {0, 1}, {2, 2}, 11, true},
  };
  for (const auto &c : cases) {
    const std::string text = c.text + std::string(c.endsProgram ? "" : "\r");
    State s;
    std::int16_t at = 0;
    const Direction d = readDirection(s, program(text), at);
    EXPECT_EQ(d.known(), c.known) << c.text;
    EXPECT_EQ(at, c.after) << c.text;
    Draws draws{std::deque<int>(c.draws.begin(), c.draws.end()), {}};
    EXPECT_EQ(evaluate(d, c.mover, draws), c.step) << c.text;
    EXPECT_EQ(draws.asked, c.asked) << c.text;
  }
}

// ---- Tile descriptions and the other words ----------------------------------------------

TEST(OopWords, TileDescriptions) {
  struct Case {
    const char *text;
    bool known;
    int element, colour;
  };
  const Case cases[] = {
      {"gem", true, 7, 0},
      {"red key", true, 8, 12},
      {"WHITE door", true, 9, 15},
      {"monitor", true, 3, 0},
      {"spinninggun", true, 39, 0},
      {"head", true, 44, 0},
      {"segment", true, 45, 0},
      {"empty", true, 0, 0},
      // The empty word is the board edge, the first kind without a name.
      {"", true, 1, 0},
      {"blue", true, 1, 9},
      {"5gem", true, 1, 0},
      {"lava", false, -1, 0},
      {"purple lava", false, -1, 13},
      {"spinning", false, -1, 0},
      {"centipede", false, -1, 0},
  };
  for (const auto &c : cases) {
    const std::string text = std::string(c.text) + "\r";
    State s;
    std::int16_t at = 0;
    const Tile t = readTile(s, program(text), at);
    EXPECT_EQ(t.known, c.known) << c.text;
    if (c.known) {
      EXPECT_EQ(t.element, c.element) << c.text;
    }
    EXPECT_EQ(t.colour, c.colour) << c.text;
  }
  // Every named element reads back as itself; the others have no word.
  int named = 0;
  for (int k = 0; k < GameElements; ++k) {
    if (elementWord(k).empty()) continue;
    ++named;
    EXPECT_EQ(elementOf(elementWord(k)), k) << k;
  }
  EXPECT_EQ(named, 42);
  EXPECT_EQ(elementWord(54), "");
  EXPECT_EQ(elementWord(-1), "");
}

TEST(OopWords, CommandsCountersAndConditions) {
  const char *commands[] = {"become", "bind", "change", "char", "clear", "cycle", "die", "end", "endgame",
                            "give", "go", "idle", "if", "lock", "play", "put", "restart", "restore",
                            "send", "set", "shoot", "take", "throwstar", "try", "unlock", "walk", "zap"};
  for (const char *c : commands) {
    std::string upper = c;
    for (auto &ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
    const Command cmd = commandOf(upper);
    EXPECT_NE(cmd, Command::None) << c;
    EXPECT_EQ(commandName(cmd), c);
  }
  for (const char *word : {"THEN", "TOUCH", "GOTO", "", "SEND:X", "ENDGAMES"}) EXPECT_EQ(commandOf(word), Command::None) << word;

  EXPECT_EQ(counterOf("GEMS"), Counter::Gems);
  EXPECT_EQ(counterOf("TORCHES"), Counter::Torches);
  EXPECT_EQ(counterOf("TIME"), Counter::Time);
  EXPECT_EQ(counterOf("GEM"), Counter::None);
  EXPECT_EQ(counterOf("KEYS"), Counter::None);
  EXPECT_EQ(counterName(Counter::Score), "score");

  struct Case {
    const char *text;
    int negations;
    ConditionWord kind;
    std::string detail;  // the flag's name, or what was read
    int after;
  };
  const Case cases[] = {
      {"alligned", 0, ConditionWord::Alligned, "", 8},
      {"not not contact", 2, ConditionWord::Contact, "", 15},
      {"energized", 0, ConditionWord::Energized, "", 9},
      {"blocked cw n", 0, ConditionWord::Blocked, "direction 1 1", 12},
      {"not blocked nrth", 1, ConditionWord::Blocked, "not known", 16},
      {"any red key", 0, ConditionWord::Any, "tile 8 12", 11},
      {"any lava", 0, ConditionWord::Any, "not known", 8},
      {"opened", 0, ConditionWord::Flag, "OPENED", 6},
      {"alive", 0, ConditionWord::Flag, "ALIVE", 5},  // the game has no such condition
      {"5 #go n", 0, ConditionWord::Flag, "", 0},
  };
  for (const auto &c : cases) {
    const std::string text = std::string(c.text) + "\r";
    State s;
    std::int16_t at = 0;
    const Condition cond = readCondition(s, program(text), at);
    EXPECT_EQ(cond.negations, c.negations) << c.text;
    EXPECT_EQ(cond.kind, c.kind) << c.text;
    EXPECT_EQ(at, c.after) << c.text;
    std::string detail;
    if (cond.kind == ConditionWord::Flag) detail = std::string(cond.flag.view());
    if (cond.kind == ConditionWord::Blocked)
      detail = cond.direction.known() ? "direction " + std::to_string(static_cast<int>(cond.direction.base)) + " " +
                                            std::to_string(cond.direction.turns)
                                      : "not known";
    if (cond.kind == ConditionWord::Any)
      detail = cond.tile.known ? "tile " + std::to_string(cond.tile.element) + " " + std::to_string(cond.tile.colour) : "not known";
    EXPECT_EQ(detail, c.detail) << c.text;
  }
}

TEST(OopWords, SendsAndLinks) {
  struct Case {
    const char *text;
    bool hasTarget;
    const char *target, *message;
    Receivers to;
  };
  const Case cases[] = {
      {"DOOR", false, "", "DOOR", Receivers::Own},
      {"ALL:RUN", true, "ALL", "RUN", Receivers::All},
      {"OTHERS:RUN", true, "OTHERS", "RUN", Receivers::Others},
      {"SELF:RUN", true, "SELF", "RUN", Receivers::Self},
      {"BOB:OPEN", true, "BOB", "OPEN", Receivers::Named},
      {"all:run", true, "all", "run", Receivers::Named},  // a link keeps its case: it reaches nobody
      {"A:B:C", true, "A", "B:C", Receivers::Named},
      {":X", true, "", "X", Receivers::Named},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ:Q", true, "ABCDEFGHIJKLMNOPQRST", "Q", Receivers::Named},
  };
  for (const auto &c : cases) {
    const SendText t = splitSend(c.text);
    EXPECT_EQ(t.hasTarget, c.hasTarget) << c.text;
    EXPECT_EQ(t.target, c.target) << c.text;
    EXPECT_EQ(t.message, c.message) << c.text;
    EXPECT_EQ(receiversOf(t), c.to) << c.text;
  }
  EXPECT_EQ(linkOf("buy;Buy a torch"), "buy");
  EXPECT_EQ(linkOf("no semicolon here at all"), "no semicolon here at");
  EXPECT_EQ(linkOf("averyveryverylonglabel;x"), "averyveryverylonglab");
  EXPECT_EQ(linkOf(";text"), "");
  EXPECT_TRUE(isHelpLink("-zzt"));
  EXPECT_FALSE(isHelpLink("zzt-"));
  EXPECT_TRUE(isBuiltInLabel("ENERGIZE"));
  EXPECT_FALSE(isBuiltInLabel("RESTART"));
  EXPECT_FALSE(isBuiltInLabel("touch"));
}

// ---- Lines ------------------------------------------------------------------------------

namespace {
// A line's spans as "part(bytes)" one after the other.
std::string spansOf(const std::string &text, const Line &l) {
  std::string out;
  int at = l.begin;
  for (const Span &s : l.spans) {
    if (s.begin != at) out += " <gap at " + std::to_string(s.begin) + ">";
    if (!out.empty()) out += ' ';
    out += std::string(partName(s.part)) + "(" + text.substr(static_cast<std::size_t>(s.begin), static_cast<std::size_t>(s.end - s.begin)) + ")";
    at = s.end;
  }
  if (at != l.end) out += " <ends at " + std::to_string(at) + ", not " + std::to_string(l.end) + ">";
  return out;
}

std::string viaName(Via v) {
  switch (v) {
    case Via::Send: return "send";
    case Via::Zap: return "zap";
    case Via::Restore: return "restore";
    case Via::Jump: return "jump";
    case Via::Choice: return "choice";
  }
  return "";
}

// A line's target as "via TEXT" (with "after COMMAND"), or "".
std::string targetOf(const Line &l) {
  if (!l.hasTarget) return "";
  std::string s = viaName(l.target.via) + " " + std::string(l.target.text.view());
  if (l.target.after != Command::None) s += " after " + std::string(commandName(l.target.after));
  if (l.target.cut) s += " cut";
  return s;
}
}  // namespace

TEST(OopLines, KindsSpansTargetsAndFaults) {
  struct Case {
    std::string line;
    LineKind kind;
    std::string spans;
    std::string target;   // "" for none
    std::string problem;  // describe()'s words, "" for none
  };
  const Case cases[] = {
      {"", LineKind::Empty, "", "", ""},
      {"@Guard 2", LineKind::Name, "mark(@) name(Guard 2)", "", ""},
      {":touch", LineKind::Label, "mark(:) label(touch)", "", ""},
      {":door2 'the way out", LineKind::Label, "mark(:) label(door2) comment( 'the way out)", "", ""},
      {":a:b", LineKind::Label, "mark(:) label(a) comment(:b)", "", ""},
      {"'touch", LineKind::ZappedLabel, "mark(') label(touch)", "", ""},
      {"'touch  ", LineKind::ZappedLabel, "mark(') label(touch) comment(  )", "", ""},
      {"'remember the door", LineKind::Comment, "mark(') comment(remember the door)", "", ""},
      {"' a comment", LineKind::Comment, "mark(') comment( a comment)", "", ""},
      {"Hello #send x", LineKind::Text, "text(Hello #send x)", "", ""},
      {" #indented", LineKind::Text, "text( #indented)", "", ""},
      {"$Centred", LineKind::CentredText, "mark($) text(Centred)", "", ""},
      {"!shop;Buy a torch", LineKind::Choice, "mark(!) label(shop) mark(;) text(Buy a torch)", "choice shop", ""},
      {"!ALL:go;Everyone", LineKind::Choice, "mark(!) target(ALL:) label(go) mark(;) text(Everyone)", "choice ALL:go", ""},
      {"!-zzt;Help", LineKind::Choice, "mark(!) file(-zzt) mark(;) text(Help)", "", ""},
      {"!Yes", LineKind::Choice, "mark(!) label(Yes)", "choice Yes", ""},
      {"!averyveryverylonglabel;x", LineKind::Choice, "mark(!) label(averyveryverylonglab) ignored(el) mark(;) text(x)",
       "choice averyveryverylonglab cut", ""},
      {"!abcdefghijklmnopqrst;x", LineKind::Choice, "mark(!) label(abcdefghijklmnopqrst) mark(;) text(x)", "choice abcdefghijklmnopqrst",
       ""},
      {"!abcdefghijklmnopqrst", LineKind::Choice, "mark(!) label(abcdefghijklmnopqrst)", "choice abcdefghijklmnopqrst", ""},
      {"!;nothing", LineKind::Choice, "mark(!) mark(;) text(nothing)", "", ""},
      {"#send door", LineKind::Command, "mark(#) command(send) blank( ) label(door)", "send DOOR", ""},
      {"#SEND obj:Open now", LineKind::Command, "mark(#) command(SEND) blank( ) target(obj:) label(Open) blank( ) ignored(now)",
       "send OBJ:OPEN", ""},
      {"#zap self:door", LineKind::Command, "mark(#) command(zap) blank( ) target(self:) label(door)", "zap SELF:DOOR", ""},
      {"#restore x1", LineKind::Command, "mark(#) command(restore) blank( ) label(x1)", "restore X1", ""},
      {"#send", LineKind::Command, "mark(#) command(send)", "", ""},
      {"#touch", LineKind::Command, "mark(#) label(touch)", "jump TOUCH", ""},
      {"#door:open", LineKind::Command, "mark(#) target(door:) label(open)", "jump DOOR:OPEN", ""},
      {"#   send    far", LineKind::Command, "mark(#) blank(   ) command(send) blank(    ) label(far)", "send FAR", ""},
      {"#then go n", LineKind::Command, "mark(#) command(then) blank( ) command(go) blank( ) direction(n)", "", ""},
      {"#if blocked n #walk s", LineKind::Command,
       "mark(#) command(if) blank( ) condition(blocked) blank( ) direction(n) blank( ) mark(#) command(walk) blank( ) direction(s)",
       "", ""},
      {"#if not energized then no", LineKind::Command,
       "mark(#) command(if) blank( ) condition(not) blank( ) condition(energized) blank( ) command(then) blank( ) label(no)",
       "jump NO after if", ""},
      {"#if any red key #end", LineKind::Command,
       "mark(#) command(if) blank( ) condition(any) blank( ) colour(red) blank( ) element(key) blank( ) mark(#) command(end)", "", ""},
      {"#if opened /n", LineKind::Command, "mark(#) command(if) blank( ) flag(opened) blank( ) mark(/) direction(n)", "", ""},
      {"#if x 5 apples", LineKind::Command, "mark(#) command(if) blank( ) flag(x) blank( ) text(5 apples)", "", ""},
      {"#give gems 5 rich", LineKind::Command,
       "mark(#) command(give) blank( ) counter(gems) blank( ) number(5) blank( ) label(rich)", "jump RICH after give", ""},
      {"#take ammo 0 poor", LineKind::Command,
       "mark(#) command(take) blank( ) counter(ammo) blank( ) number(0) blank( ) ignored(poor)", "", ""},
      {"#take gems 2 #send poor", LineKind::Command,
       "mark(#) command(take) blank( ) counter(gems) blank( ) number(2) blank( ) mark(#) command(send) blank( ) label(poor)",
       "send POOR", ""},
      {"#give gem 5 foo", LineKind::Command,
       "mark(#) command(give) blank( ) unknown(gem) blank( ) ignored(5) blank( ) ignored(foo)", "",
       "#give gem: gem is no counter the game knows; the game skips the rest of the line"},
      {"#try cw n stuck", LineKind::Command,
       "mark(#) command(try) blank( ) direction(cw) blank( ) direction(n) blank( ) label(stuck)", "jump STUCK after try", ""},
      {"/n/n?e#bogus", LineKind::Move,
       "mark(/) direction(n) mark(/) direction(n) mark(?) direction(e) mark(#) label(bogus)", "jump BOGUS", ""},
      {"/n hello", LineKind::Move, "mark(/) direction(n) text( hello)", "", ""},
      {"?rnd:x", LineKind::Move, "mark(?) unknown(rnd:x)", "", "?rnd:x: rnd:x is no direction the game knows (\"ERR: Bad direction\")"},
      {"/i'later", LineKind::Move, "mark(/) direction(i) mark(') comment(later)", "", ""},
      {"/nrth", LineKind::Move, "mark(/) unknown(nrth)", "", "/nrth: nrth is no direction the game knows (\"ERR: Bad direction\")"},
      {"/", LineKind::Move, "mark(/)", "", "/: no direction follows (\"ERR: Bad direction\")"},
      {"/n5", LineKind::Move, "mark(/) unknown(n5)", "", "/n5: n5 is no direction the game knows (\"ERR: Bad direction\")"},
      {"#go cw up #send x", LineKind::Command,
       "mark(#) command(go) blank( ) direction(cw) blank( ) unknown(up) blank( ) ignored(#send) blank( ) ignored(x)", "",
       "#go cw up: up is no direction the game knows (\"ERR: Bad direction\")"},
      {"#if blocked rndq #end", LineKind::Command,
       "mark(#) command(if) blank( ) condition(blocked) blank( ) unknown(rndq) blank( ) ignored(#end)", "",
       "#if blocked rndq: rndq is no direction the game knows (\"ERR: Bad direction\")"},
      {"#shoot seek", LineKind::Command, "mark(#) command(shoot) blank( ) direction(seek)", "", ""},
      {"#throwstar x", LineKind::Command, "mark(#) command(throwstar) blank( ) unknown(x)", "",
       "#throwstar x: x is no direction the game knows (\"ERR: Bad direction\")"},
      {"#put n boulder", LineKind::Command, "mark(#) command(put) blank( ) direction(n) blank( ) element(boulder)", "", ""},
      {"#put i gem", LineKind::Command, "mark(#) command(put) blank( ) direction(i) blank( ) ignored(gem)", "",
       "#put i: the game puts nothing on the object's own cell (\"ERR: Bad #PUT\")"},
      {"#put opp idle gem", LineKind::Command,
       "mark(#) command(put) blank( ) direction(opp) blank( ) direction(idle) blank( ) ignored(gem)", "",
       "#put opp idle: the game puts nothing on the object's own cell (\"ERR: Bad #PUT\")"},
      {"#put n lava", LineKind::Command, "mark(#) command(put) blank( ) direction(n) blank( ) unknown(lava)", "",
       "#put n lava: lava is no element the game knows (\"ERR: Bad #PUT\")"},
      {"#put xyz gem", LineKind::Command, "mark(#) command(put) blank( ) unknown(xyz) blank( ) ignored(gem)", "",
       "#put xyz: xyz is no direction the game knows (\"ERR: Bad direction\")"},
      {"#put n", LineKind::Command, "mark(#) command(put) blank( ) direction(n)", "", ""},  // the board edge
      {"#become lion", LineKind::Command, "mark(#) command(become) blank( ) element(lion)", "", ""},
      {"#become red", LineKind::Command, "mark(#) command(become) blank( ) colour(red)", "", ""},
      {"#become lava", LineKind::Command, "mark(#) command(become) blank( ) unknown(lava)", "",
       "#become lava: lava is no element the game knows (\"ERR: Bad #BECOME\")"},
      {"#change red key empty", LineKind::Command,
       "mark(#) command(change) blank( ) colour(red) blank( ) element(key) blank( ) element(empty)", "", ""},
      {"#change lava gem", LineKind::Command, "mark(#) command(change) blank( ) unknown(lava) blank( ) ignored(gem)", "",
       "#change lava: lava is no element the game knows (\"ERR: Bad #CHANGE\")"},
      {"#change gem lava", LineKind::Command, "mark(#) command(change) blank( ) element(gem) blank( ) unknown(lava)", "",
       "#change gem lava: lava is no element the game knows (\"ERR: Bad #CHANGE\")"},
      {"#if any lava #die", LineKind::Command,
       "mark(#) command(if) blank( ) condition(any) blank( ) unknown(lava) blank( ) ignored(#die)", "",
       "#if any lava: lava is no element the game knows (\"ERR: Bad object kind\")"},
      {"#play tcdeg", LineKind::Command, "mark(#) command(play) blank( ) music(tcdeg)", "", ""},
      {"#char 65 x", LineKind::Command, "mark(#) command(char) blank( ) number(65) blank( ) ignored(x)", "", ""},
      {"#cycle x", LineKind::Command, "mark(#) command(cycle) blank( ) ignored(x)", "", ""},
      {"#set door_open", LineKind::Command, "mark(#) command(set) blank( ) flag(door_open)", "", ""},
      {"#bind guard", LineKind::Command, "mark(#) command(bind) blank( ) word(guard)", "", ""},
      {"#end now", LineKind::Command, "mark(#) command(end) blank( ) ignored(now)", "", ""},
      {"#", LineKind::Command, "mark(#)", "", ""},
      {"#5", LineKind::Command, "mark(#) text(5)", "", ""},
      {"##send loop", LineKind::Command, "mark(#) mark(#) command(send) blank( ) label(loop)", "send LOOP", ""},
      {"#send averyveryverylonglabel", LineKind::Command, "mark(#) command(send) blank( ) label(averyveryverylonglabel)",
       "send AVERYVERYVERYLONGLAB cut", ""},
      {"#send abcdefghijklmnopqrst", LineKind::Command, "mark(#) command(send) blank( ) label(abcdefghijklmnopqrst)",
       "send ABCDEFGHIJKLMNOPQRST", ""},
      {"#zap self:abcdefghijklmnop", LineKind::Command, "mark(#) command(zap) blank( ) target(self:) label(abcdefghijklmnop)",
       "zap SELF:ABCDEFGHIJKLMNO cut", ""},
      {"#abcdefghijklmnopqrstu", LineKind::Command, "mark(#) label(abcdefghijklmnopqrstu)", "jump ABCDEFGHIJKLMNOPQRST cut", ""},
  };
  for (const auto &c : cases) {
    // The line in the middle of a program: the lines around it are not read.
    const std::string text = "@x\r" + c.line + "\r#end\r";
    const Program p = program(text);
    Line l;
    readLine(p, 3, l);
    EXPECT_EQ(l.kind, c.kind) << c.line;
    EXPECT_EQ(l.begin, 3) << c.line;
    EXPECT_EQ(l.end, 3 + static_cast<int>(c.line.size())) << c.line;
    EXPECT_EQ(spansOf(text, l), c.spans) << c.line;
    EXPECT_EQ(targetOf(l), c.target) << c.line;
    EXPECT_EQ(l.hasProblem ? describe(p, l.problem) : "", c.problem) << c.line;
    // Told where the line ends, the same.
    Line told;
    readLine(p, 3, l.end, told);
    EXPECT_EQ(spansOf(text, told), c.spans) << c.line;
    EXPECT_EQ(targetOf(told), c.target) << c.line;
    // Without spans the rest is the same.
    Line quick;
    readLine(p, 3, quick, false);
    EXPECT_TRUE(quick.spans.empty());
    EXPECT_EQ(quick.kind, l.kind) << c.line;
    EXPECT_EQ(targetOf(quick), targetOf(l)) << c.line;
    EXPECT_EQ(quick.hasProblem, l.hasProblem) << c.line;
  }
}

TEST(OopLines, TheFirstLineAndTheProgramsEnd) {
  // A label on the first line is one no search finds.
  const std::string first = ":start\r#end\r";
  Line l;
  readLine(program(first), 0, l);
  EXPECT_EQ(l.kind, LineKind::Label);
  ASSERT_TRUE(l.hasProblem);
  EXPECT_EQ(describe(program(first), l.problem), ":start: the game never finds a label on a program's first line");
  readLine(program(first), 7, l);
  EXPECT_FALSE(l.hasProblem);

  // The last line without a carriage return: the word a command ends with
  // is read again as the command after it, and covered once.
  struct Case {
    std::string text;
    std::string spans, target, problem;
  };
  const Case cases[] = {
      {"#if x", "mark(#) command(if) blank( ) flag(x)", "jump X after if", ""},
      {"#go cw", "mark(#) command(go) blank( ) direction(cw)", "", ""},  // cw w: the game goes north
      {"#send lost", "mark(#) command(send) blank( ) label(lost)", "send LOST", ""},
      {"/n", "mark(/) direction(n)", "", ""},
      {"/nrth", "mark(/) unknown(nrth)", "", "/nrth: nrth is no direction the game knows (\"ERR: Bad direction\")"},
  };
  for (const auto &c : cases) {
    readLine(program(c.text), 0, l);
    EXPECT_EQ(spansOf(c.text, l), c.spans) << c.text;
    EXPECT_EQ(targetOf(l), c.target) << c.text;
    EXPECT_EQ(l.hasProblem ? describe(program(c.text), l.problem) : "", c.problem) << c.text;
  }

  // Lines follow one another to the end.
  const std::string text = "a\r\rb";
  EXPECT_EQ(nextLine(program(text), 0), 2);
  EXPECT_EQ(nextLine(program(text), 2), 3);
  EXPECT_EQ(nextLine(program(text), 3), 4);
  readLine(program(text), 2, l);
  EXPECT_EQ(l.kind, LineKind::Empty);
  readLine(program(text), 99, l);
  EXPECT_EQ(l.kind, LineKind::Empty);
  EXPECT_EQ(l.begin, 4);
}

TEST(OopLines, AnyBytesAreReadSafely) {
  // Random lines of the language's characters and of any byte: every span
  // in order and inside the line, and the reading ends.
  std::mt19937 random(99);
  const std::string alphabet = "#:/?'@!$ ;\r_abcdeinswz0125SENDIFTHENCWRNDP";
  for (int round = 0; round < 2000; ++round) {
    std::string text(static_cast<std::size_t>(random() % 80), ' ');
    for (auto &c : text) c = round % 3 ? alphabet[random() % alphabet.size()] : static_cast<char>(random() % 256);
    const std::vector<std::uint8_t> exact(text.begin(), text.end());  // no byte past the end to lean on
    const Program p{exact.data(), static_cast<int>(exact.size())};
    Line l;
    for (int at = 0; at < p.length; at = nextLine(p, at)) {
      readLine(p, at, l);
      int covered = l.begin;
      for (const Span &s : l.spans) {
        ASSERT_EQ(s.begin, covered) << text;
        ASSERT_LT(s.begin, s.end) << text;
        covered = s.end;
      }
      ASSERT_EQ(covered, l.end) << text;
      if (l.hasTarget) {
        EXPECT_GE(l.target.begin, l.begin);
        EXPECT_LE(l.target.end, l.end);
      }
      if (l.hasProblem) {
        EXPECT_FALSE(describe(p, l.problem).empty());
      }
    }
  }
  // A line of modifiers, of NOTs, of #if's.
  for (const std::string &line : {std::string(6000, 'x'), [] { std::string s = "/"; for (int i = 0; i < 5000; ++i) s += "cw "; return s + "n"; }(),
                                  [] { std::string s = "#if"; for (int i = 0; i < 5000; ++i) s += " not"; return s + " x #end"; }(),
                                  [] { std::string s; for (int i = 0; i < 3000; ++i) s += "#if x "; return s; }()}) {
    Line l;
    readLine(program(line), 0, l);
    EXPECT_EQ(l.spans.empty() ? 0 : l.spans.back().end, static_cast<int>(line.size()));
    EXPECT_FALSE(l.hasProblem);
  }
}

// ---- Labels ------------------------------------------------------------------------------

TEST(OopLabels, WhatAProgramsTargetsFind) {
  const std::string text = lines({"@guard", ":door2", "'hidden", ":touch 'x", ":a_b", ":go there", "#end"});
  LabelIndex labels;
  labels.build(program(text));
  struct Case {
    Via via;
    const char *text;
    LabelVerdict verdict;
  };
  const Case cases[] = {
      {Via::Send, "DOOR", LabelVerdict::Found},
      {Via::Send, "DOOR2", LabelVerdict::Found},
      {Via::Send, "DOO", LabelVerdict::Missing},
      {Via::Send, "HIDDEN", LabelVerdict::Found},  // zapped: #restore may bring it back
      {Via::Restore, "TOUCH", LabelVerdict::Found},
      {Via::Send, "A", LabelVerdict::Missing},  // ":a_b" goes on with '_'
      {Via::Send, "SELF:DOOR", LabelVerdict::Found},
      {Via::Send, "SELF:GONE", LabelVerdict::Missing},
      {Via::Send, "ALL:GONE", LabelVerdict::NotChecked},
      {Via::Send, "BOB:GONE", LabelVerdict::NotChecked},
      {Via::Send, "RESTART", LabelVerdict::Found},
      {Via::Send, "SHOT", LabelVerdict::Found},  // the game's events need no label
      {Via::Zap, "BOMBED", LabelVerdict::Found},
      {Via::Jump, "SHOT", LabelVerdict::Missing},  // but "#shot" is a bad command without one
      {Via::Jump, "TOUCH", LabelVerdict::Found},
      {Via::Jump, "SELF:THUD", LabelVerdict::Found},
      {Via::Jump, "GUARD", LabelVerdict::Missing},  // the name line is no label
      {Via::Choice, "go there", LabelVerdict::Found},
      {Via::Choice, "GO THERE", LabelVerdict::Found},
      {Via::Choice, "go", LabelVerdict::Found},
      {Via::Choice, "restart", LabelVerdict::Missing},  // a link keeps its case: no ":restart" line
      {Via::Choice, "RESTART", LabelVerdict::Found},
      {Via::Choice, "-help", LabelVerdict::NotChecked},
      {Via::Choice, "self:door", LabelVerdict::NotChecked},  // lower case: no stat is named "self"
      {Via::Choice, "SELF:door", LabelVerdict::Found},
      {Via::Choice, "shot", LabelVerdict::Missing},
  };
  for (const auto &c : cases) {
    Target t;
    t.via = c.via;
    t.text.assign(c.text);
    EXPECT_EQ(judgeTarget(labels, t), c.verdict) << c.text;
  }
  // A label on the first line only.
  const std::string top = lines({":top", "#send top"});
  labels.build(program(top));
  Target t;
  t.via = Via::Send;
  t.text.assign("TOP");
  EXPECT_EQ(judgeTarget(labels, t), LabelVerdict::OnFirstLine);
}

TEST(OopLabels, WhatAMissingLabelSays) {
  const std::string text = "#send self:gone\r!caf\x82;Coffee\r";
  const Program p = program(text);
  Line l;
  readLine(p, 0, l);
  ASSERT_TRUE(l.hasTarget);
  EXPECT_EQ(describe(p, l.target, LabelVerdict::Missing), "#send self:gone: the program has no label gone");
  EXPECT_EQ(describe(p, l.target, LabelVerdict::OnFirstLine),
            "#send self:gone: the program's label gone is on its first line, where the game never finds it");
  // Only a label the program lacks is worded.
  EXPECT_EQ(describe(p, l.target, LabelVerdict::Found), "");
  EXPECT_EQ(describe(p, l.target, LabelVerdict::NotChecked), "");
  Target elsewhere = l.target;
  elsewhere.text.assign("ALL:GONE");
  EXPECT_EQ(describe(p, elsewhere, LabelVerdict::Missing), "") << "another stat's labels are not the program's";
  // Places past the program's ends are read as far as the program goes.
  Target far = l.target;
  far.end = 5000;
  EXPECT_EQ(describe(p, far, LabelVerdict::Missing), "#send " + text.substr(6) + ": the program has no label gone");
  far.begin = -40;
  EXPECT_EQ(describe(p, far, LabelVerdict::Missing), "#send " + text + ": the program has no label  sel");
  Target backwards = l.target;
  backwards.end = backwards.begin - 3;
  EXPECT_EQ(describe(p, backwards, LabelVerdict::Missing), "#send : the program has no label ") << "an end before the start is empty";
  // The program's own bytes, for the caller to show.
  readLine(p, 16, l);
  ASSERT_TRUE(l.hasTarget);
  EXPECT_EQ(describe(p, l.target, LabelVerdict::Missing), "!caf\x82: the program has no label caf\x82");
}

TEST(OopLabels, TheIndexAnswersAsTheGamesSearch) {
  // Programs of few and of many label lines, against findLabel itself.
  std::mt19937 random(7);
  const std::string alphabet = "ab1_ :';x";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int labelLines = round % 2 ? 3 : 40;
    for (int i = 0; i < labelLines; ++i) {
      text += random() % 2 ? ':' : '\'';
      for (int n = static_cast<int>(random() % 6); n > 0; --n) text += alphabet[random() % alphabet.size()];
      text += random() % 5 ? "\r" : "\r#end\r";
    }
    if (random() % 2) text.pop_back();  // perhaps no carriage return at the end
    LabelIndex labels, scanned;
    labels.build(program(text));
    LineScan scan;
    scanLines(program(text), scan);
    scanned.build(program(text), scan);
    for (int q = 0; q < 30; ++q) {
      std::string message;
      for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) message += "aB1_x"[random() % 5];
      State s;
      const bool searched = findLabel(s, program(text), LabelMark, message) >= 0 || findLabel(s, program(text), ZappedMark, message) >= 0;
      EXPECT_EQ(labels.finds(message), searched) << message << " in " << text;
      EXPECT_EQ(scanned.finds(message), searched) << message << " in " << text;
      EXPECT_EQ(scanned.onFirstLine(message), labels.onFirstLine(message)) << message << " in " << text;
    }
  }
}

TEST(OopLines, TheScanFindsTheLinesThatMatter) {
  // Programs of every length around the 64 bytes the scan takes at once,
  // against a walk through their lines one by one.
  std::mt19937 random(31);
  const char *pieces[] = {"#end", ":l", "'z", "/n", "?s", "!a;b", "text", "", "@n", "$c", " #x", "#if a #b"};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (int n = static_cast<int>(random() % 40); n > 0; --n) text += std::string(pieces[random() % 12]) + "\r";
    if (!text.empty() && random() % 2) text.pop_back();
    const std::vector<std::uint8_t> exact(text.begin(), text.end());
    const Program p{exact.data(), static_cast<int>(exact.size())};
    LineScan scan;
    scanLines(p, scan);
    std::vector<int> labels, runs, runEnds;
    int number = 0;
    for (int at = 0; at < p.length; at = nextLine(p, at)) {
      ++number;
      const std::size_t cr = text.find('\r', static_cast<std::size_t>(at));
      const int end = cr == std::string::npos ? p.length : static_cast<int>(cr);
      for (int b = at; b <= end && b < p.length; ++b) EXPECT_EQ(scan.lineOf(b), number) << b << " in " << text;
      const char c = text[static_cast<std::size_t>(at)];
      if (c == ':' || c == '\'') labels.push_back(at);
      if (c == '#' || c == '/' || c == '?' || c == '!') {
        runs.push_back(at);
        runEnds.push_back(end);
      }
    }
    std::vector<int> scannedLabels;
    for (const auto &l : scan.labels) {
      scannedLabels.push_back(l.begin);
      const std::size_t cr = text.find('\r', static_cast<std::size_t>(l.begin));
      EXPECT_EQ(l.end, cr == std::string::npos ? p.length : static_cast<int>(cr)) << text;
    }
    EXPECT_EQ(scannedLabels, labels) << text;
    std::vector<int> scannedRuns, scannedEnds;
    for (const auto &r : scan.runs) {
      scannedRuns.push_back(r.begin);
      scannedEnds.push_back(r.end);
    }
    EXPECT_EQ(scannedRuns, runs) << text;
    EXPECT_EQ(scannedEnds, runEnds) << text;
    EXPECT_EQ(scan.lines, number) << text;
  }
}

TEST(OopReading, TheLabelSearchGivesWhatTheGamesOwnLoopGives) {
  // The game's search tries every start in turn; the reader looks only
  // where a character of the text that is no letter stands.  Both must find
  // the same start and leave the same last character, on programs of
  // label-like bytes in either case.
  auto gamesOwn = [](State &s, const std::string &text, const std::string &t) {
    const int length = static_cast<int>(text.size());
    auto at = [&](int i) { return i < length ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]) : std::uint8_t{0}; };
    auto up = [](std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; };
    for (int start = 0; start <= length; ++start) {
      std::size_t i = 0;
      for (; i < t.size(); ++i) {
        s.lastChar = at(start + static_cast<int>(i));
        if (up(static_cast<std::uint8_t>(t[i])) != up(s.lastChar)) break;
      }
      if (i < t.size()) continue;
      s.lastChar = at(start + static_cast<int>(t.size()));
      const std::uint8_t c = s.lastChar;
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return start;
    }
    return -1;
  };
  std::mt19937 random(7);
  const std::string alphabet = "\r\r\r::''aAbB_1 ;";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int i = static_cast<int>(random() % 40); i > 0; --i) text += alphabet[random() % alphabet.size()];
    std::string t;
    for (int i = 1 + static_cast<int>(random() % 4); i > 0; --i) t += alphabet[random() % alphabet.size()];
    State mine, game;
    mine.lastChar = game.lastChar = 'q';
    const int expected = gamesOwn(game, text, t);
    EXPECT_EQ(findText(mine, program(text), t), expected) << round;
    EXPECT_EQ(mine.lastChar, game.lastChar) << round;
  }
  // Ten thousand empty lines, searched for a label they lack and one at
  // their end.
  const std::string empty(10000, '\r');
  State s;
  EXPECT_EQ(findText(s, program(empty), "\r:thud"), -1);
  EXPECT_EQ(s.lastChar, 0);
  EXPECT_EQ(findText(s, program(empty + ":thud\r"), "\r:thud"), 9999);
  EXPECT_EQ(s.lastChar, '\r');
}
