// The object-language interpreter in play, each case a scene: a small
// board with objects and their programs, the keys typed into text windows,
// a number of cycles at speed 1, and the tiles, stats, flags and counters
// the game leaves.
#include <gtest/gtest.h>

#include <deque>

#include "support/game.h"

namespace {

constexpr int Object = 36, Scroll = 10, Gem = 7, Key = 8, Door = 9, Normal = 22, Boulder = 24, Lion = 41,
              Bullet = 18, Star = 15, Ammo = 5, Fake = 27, Energizer = 14, BoardEdge = 1;

// A program: each line ends with a carriage return.
template <typename... Lines>
std::string prog(Lines... lines) {
  std::string p;
  ((p += lines, p += '\r'), ...);
  return p;
}

// A text window as it was when it opened.
struct SeenWindow {
  std::string title;
  std::vector<std::string> lines;
};

struct OopCase {
  const char *name;
  std::function<void(SceneBoard &)> build;
  int cycles;
  std::function<void(const GameState &, const std::vector<SeenWindow> &)> expect;
  std::vector<TypedKey> windowKeys = {};  // one for each read of a window, then none (Esc)
  std::function<void(GameState &)> prepare = {};
  std::string keys = "";  // the key script of the cycles
  std::uint32_t seed = 1;
};

void expectFlags(const GameState &g, std::initializer_list<const char *> set, std::initializer_list<const char *> clear) {
  for (const char *f : set) EXPECT_TRUE(flagSet(g, f)) << f;
  for (const char *f : clear) EXPECT_FALSE(flagSet(g, f)) << f;
}
std::string programText(const GameState &g, int i) {
  const GameStat &s = st(g, i);
  return s.program ? std::string(s.program->begin(), s.program->end()) : std::string();
}

// An object of cycle 1 (it runs every cycle); returns its stat.
int object(SceneBoard &b, int x, int y, const std::string &program, int cycle = 1) {
  const int i = b.add(x, y, Object, 0x0F, cycle, program);
  b.params(i, 'O');
  return i;
}

// A stat on the corner cell (0, 0), where the message timer stands, with
// the board edge under it: the message routine takes it for the timer.
int cornerStat(SceneBoard &b) {
  StatRecord s = statAt(0, 0);
  s.setU8(StatRecord::UnderKind, BoardEdge);
  b.stats.push_back(s);
  b.programs.emplace_back();
  return static_cast<int>(b.stats.size()) - 1;
}

TypedKey down() { return typedExtended(0x50); }
TypedKey enter() { return typedCharacter(13); }

// Runs until `cycles` cycles have ended, however many ticks the text
// windows take meanwhile.
void runCycles(GameState &g, int cycles) {
  int started = 0;
  for (;;) {
    const int before = g.currentStatTicked;
    const GameWait w = runPass(g);
    if (w == GameWait::Exit) return;
    if (before > g.board.statCount && g.currentStatTicked == 0) ++started;
    if (w == GameWait::Clock) {
      if (started >= cycles && g.currentStatTicked > g.board.statCount) return;
      advanceClock(g);
    }
  }
}

// The player stands at (5, 5).
void runCase(const OopCase &c) {
  SCOPED_TRACE(c.name);
  SceneBoard b;
  c.build(b);
  GameState g;
  SceneOptions o;
  o.seed = c.seed;
  o.keys = c.keys;
  startScene(g, {b}, o);
  if (c.prepare) c.prepare(g);
  std::vector<SeenWindow> windows;
  std::deque<TypedKey> keys(c.windowKeys.begin(), c.windowKeys.end());
  g.hooks.windowOpened = [&](GameState &game) {
    windows.push_back({game.window.title, game.window.lines});
  };
  g.hooks.waitForKey = [&](GameState &game) {
    advanceClock(game);
    if (!keys.empty()) {
      typeKey(game, keys.front());
      keys.pop_front();
    }
  };
  runCycles(g, c.cycles);
  c.expect(g, windows);
}

void runCases(const std::vector<OopCase> &cases) {
  for (const OopCase &c : cases) runCase(c);
}

using Windows = std::vector<SeenWindow>;

// ---- Walking and movement lines -----------------------------------------------------------

TEST(EngineOop, Movement) {
  runCases({
      {"#walk sets the step the object takes after its program, every tick",
       [](SceneBoard &b) { object(b, 10, 10, prog("#walk e")); }, 3,
       [](const GameState &g, const Windows &) {
         expectAt(g, 1, 13, 10);
         expectCell(g, 13, 10, Object);
         expectCell(g, 10, 10, 0);
         EXPECT_EQ(st(g, 1).stepX, 1);
         EXPECT_EQ(st(g, 1).dataPos, -1);
       }},
      {"a walk into a wall sends THUD, every tick it is blocked",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#walk e", "#end", ":thud", "#walk i", "#set bumped"));
         b.tile(12, 10, Normal);
       },
       3,
       [](const GameState &g, const Windows &) {
         expectAt(g, 1, 11, 10);
         expectFlags(g, {"BUMPED"}, {});
         EXPECT_EQ(st(g, 1).stepX, 0);
         EXPECT_EQ(st(g, 1).dataPos, -1);
       }},
      {"movements on one line are one a tick", [](SceneBoard &b) { object(b, 10, 10, prog("/e/e", "#set done")); }, 2,
       [](const GameState &g, const Windows &) {
         expectAt(g, 1, 12, 10);
         EXPECT_EQ(st(g, 1).dataPos, 5);
         expectFlags(g, {}, {"DONE"});
       }},
      {"a blocked / waits at its start",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("/e", "#set done"));
         b.tile(11, 10, Normal);
       },
       3,
       [](const GameState &g, const Windows &) {
         expectAt(g, 1, 10, 10);
         EXPECT_EQ(st(g, 1).dataPos, 0);
         expectFlags(g, {}, {"DONE"});
       }},
      {"a blocked ? is given up",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("?e", "#set done"));
         b.tile(11, 10, Normal);
       },
       2,
       [](const GameState &g, const Windows &) {
         expectAt(g, 1, 10, 10);
         expectFlags(g, {"DONE"}, {});
       }},
      {"a movement pushes what is in its way",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("/e"));
         b.tile(11, 10, Boulder, 0x07);
       },
       1,
       [](const GameState &g, const Windows &) {
         expectAt(g, 1, 11, 10);
         expectCell(g, 12, 10, Boulder, 0x07);
       }},
      {"a blank after a movement starts a text line on the next tick",
       [](SceneBoard &b) { object(b, 10, 10, prog("/e hello")); }, 2,
       [](const GameState &g, const Windows &w) {
         expectAt(g, 1, 11, 10);
         EXPECT_EQ(boardMessage(g), " hello");
         EXPECT_TRUE(w.empty());
       }},
      {"#go moves and ends the run", [](SceneBoard &b) { object(b, 10, 10, prog("#go e", "#set after")); }, 1,
       [](const GameState &g, const Windows &) {
         expectAt(g, 1, 11, 10);
         expectFlags(g, {}, {"AFTER"});
       }},
      {"a blocked #go tries again each tick",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#go e", "#set after"));
         b.tile(11, 10, Normal);
       },
       3,
       [](const GameState &g, const Windows &) {
         expectAt(g, 1, 10, 10);
         EXPECT_EQ(st(g, 1).dataPos, 0);
         expectFlags(g, {}, {"AFTER"});
       }},
      {"#go i looks at the object's own cell, never free",
       [](SceneBoard &b) { object(b, 10, 10, prog("#go i", "#set after")); }, 2,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(st(g, 1).dataPos, 0);
         expectFlags(g, {}, {"AFTER"});
       }},
      {"a blocked #try runs the rest of its line, then goes on in the same tick",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#try e #set blocked", "#set next"));
         b.tile(11, 10, Normal);
       },
       1,
       [](const GameState &g, const Windows &) {
         expectAt(g, 1, 10, 10);
         expectFlags(g, {"BLOCKED", "NEXT"}, {});
       }},
      {"a #try that moves ends the run", [](SceneBoard &b) { object(b, 10, 10, prog("#try e #set blocked", "#set next")); },
       1,
       [](const GameState &g, const Windows &) {
         expectAt(g, 1, 11, 10);
         expectFlags(g, {}, {"BLOCKED", "NEXT"});
       }},
      {"a blocked #try sends the word after it",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#try e hop", "#end", ":hop", "#set hopped"));
         b.tile(11, 10, Normal);
       },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {"HOPPED"}, {}); }},
      {"#idle ends the run, the next begins after it", [](SceneBoard &b) { object(b, 10, 10, prog("#idle", "#set x")); },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(st(g, 1).dataPos, 6);
         expectFlags(g, {}, {"X"});
       }},
      {"#walk with a flow keeps walking the way it walks",
       [](SceneBoard &b) { object(b, 10, 10, prog("#walk s", "/flow")); }, 2,
       [](const GameState &g, const Windows &) { expectAt(g, 1, 10, 13); }},
      {"a true #if runs the movement after it, which ends the run",
       [](SceneBoard &b) { object(b, 10, 10, prog("#set x", "#if x ?n", "#set y")); }, 1,
       [](const GameState &g, const Windows &) {
         expectAt(g, 1, 10, 9);
         EXPECT_EQ(st(g, 1).dataPos, 16);  // the movement's line end was read with it
         expectFlags(g, {}, {"Y"});
       }},
  });
}

// A direction word, from (10, 10), with the player at (5, 5).
struct DirectionCase {
  const char *words;
  int dx, dy;
};

TEST(EngineOop, Directions) {
  const DirectionCase cases[] = {
      {"n", 0, -1},      {"south", 0, 1},   {"e", 1, 0},          {"west", -1, 0},   {"cw n", 1, 0},
      {"ccw n", -1, 0},  {"opp n", 0, 1},   {"cw cw e", -1, 0},   {"opp ccw s", -1, 0},
      {"i", 0, 0},       {"idle", 0, 0},    {"flow", 0, 0},
  };
  for (const DirectionCase &c : cases) {
    runCase({c.words, [&](SceneBoard &b) { object(b, 10, 10, prog(std::string("/") + c.words)); }, 1,
             [&](const GameState &g, const Windows &) {
               expectAt(g, 1, 10 + c.dx, 10 + c.dy);
               EXPECT_EQ(boardMessage(g), "");
             }});
  }
  // Toward the player, and away while the player is energized: on the
  // player's row the first draw does not matter.
  runCase({"seek on the player's row", [](SceneBoard &b) { object(b, 10, 5, prog("/seek")); }, 1,
           [](const GameState &g, const Windows &) { expectAt(g, 1, 9, 5); }});
  runCase({"seek flees while energized", [](SceneBoard &b) { object(b, 10, 5, prog("/seek")); }, 1,
           [](const GameState &g, const Windows &) { expectAt(g, 1, 11, 5); }, {},
           [](GameState &g) { g.world.energizerTicks = 20; }});
}

// SEEK draws once, always: on a draw of 0 (or on the player's row) it goes
// along the row, otherwise along the column.  The player is at (5, 5).
TEST(EngineOop, SeekDraws) {
  struct Case {
    int x, y;
    std::uint32_t seed;
  };
  const Case cases[] = {{10, 10, 2}, {10, 10, 3}, {10, 10, 4}, {10, 10, 5}, {10, 5, 3}, {5, 10, 2}};
  for (const Case &c : cases) {
    RuleRandom r{c.seed};
    r.next(100);  // the loop's counter
    const bool alongRow = r.next(2) == 0 || c.y == 5;
    int dx = alongRow ? sign(5 - c.x) : 0;
    int dy = dx == 0 ? sign(5 - c.y) : 0;
    runCase({"seek", [&](SceneBoard &b) { object(b, c.x, c.y, prog("/seek")); }, 1,
             [&](const GameState &g, const Windows &) {
               SCOPED_TRACE(c.seed);
               expectAt(g, 1, c.x + dx, c.y + dy);
               EXPECT_EQ(g.seed, r.seed);
             },
             {}, {}, "", c.seed});
  }
}

// The random directions draw as the game's generator does, after the
// loop's first draw.
TEST(EngineOop, RandomDirections) {
  struct Case {
    const char *words;
    std::function<void(RuleRandom &, int &, int &)> draw;
  };
  const Case cases[] = {
      {"rnd",
       [](RuleRandom &r, int &dx, int &dy) {
         dx = r.next(3) - 1;
         dy = dx == 0 ? r.next(2) * 2 - 1 : 0;
       }},
      {"rndns", [](RuleRandom &r, int &, int &dy) { dy = r.next(2) * 2 - 1; }},
      {"rndne",
       [](RuleRandom &r, int &dx, int &dy) {
         dx = r.next(2);
         dy = dx == 0 ? -1 : 0;
       }},
      // One of the two sides: clockwise on 0.
      {"rndp n", [](RuleRandom &r, int &dx, int &) { dx = r.next(2) == 0 ? 1 : -1; }},
      // East turned twice: one turn each way comes back east, two alike go west.
      {"rndp rndp e",
       [](RuleRandom &r, int &dx, int &) {
         int turns = r.next(2) == 0 ? 1 : 3;
         turns += r.next(2) == 0 ? 1 : 3;
         dx = turns % 4 == 0 ? 1 : -1;
       }},
  };
  for (std::uint32_t seed : {1u, 7u, 1234u, 99999u}) {
    for (const Case &c : cases) {
      RuleRandom r{seed};
      r.next(100);  // the loop's counter
      int dx = 0, dy = 0;
      c.draw(r, dx, dy);
      const std::string words = c.words;
      runCase({c.words, [&](SceneBoard &b) { object(b, 10, 10, prog("/" + words)); }, 1,
               [&](const GameState &g, const Windows &) {
                 SCOPED_TRACE(seed);
                 expectAt(g, 1, 10 + dx, 10 + dy);
                 EXPECT_EQ(g.seed, r.seed);
               },
               {}, {}, "", seed});
    }
  }
  // A modifier of a word that is no direction still draws; the direction
  // is refused.
  RuleRandom r{5};
  r.next(100);
  r.next(2);
  runCase({"rndp of nothing", [](SceneBoard &b) { object(b, 10, 10, prog("/rndp xyz")); }, 1,
           [&](const GameState &g, const Windows &) {
             EXPECT_EQ(g.seed, r.seed);
             expectAt(g, 1, 10, 10);
             EXPECT_EQ(boardMessage(g), "ERR: Bad direction");
           },
           {}, {}, "", 5});
}

// ---- The reading routines ---------------------------------------------------------------

// The game's reading routines written out byte by byte, as plainly as they
// read, to hold the interpreter's faster ones to: word, number and label
// search, their last character and where they leave the position.
struct PlainReader {
  const std::vector<std::uint8_t> &program;
  int position;
  std::uint8_t last = 0;

  static std::uint8_t upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; }
  static bool digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
  void read() {
    if (position >= 0 && position < static_cast<int>(program.size()))
      last = program[static_cast<std::size_t>(position++)];
    else
      last = 0;
  }
  void unread() {
    if (position > 0) --position;
  }
  std::string word() {
    std::string w;
    do read();
    while (last == ' ');
    last = upper(last);
    if (!digit(last)) {
      while ((last >= 'A' && last <= 'Z') || digit(last) || last == ':' || last == '_') {
        if (w.size() < 20) w += static_cast<char>(last);
        read();
        last = upper(last);
      }
    }
    unread();
    return w;
  }
  int number() {
    std::string digits;
    do read();
    while (last == ' ');
    while (digit(last)) {
      if (digits.size() < 20) digits += static_cast<char>(last);
      read();
    }
    unread();
    if (digits.empty()) return -1;
    std::uint64_t v = 0;
    for (char c : digits) v = v * 10 + static_cast<unsigned>(c - '0');
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
  }
  int find(const std::string &text) {
    for (int start = 0; start <= static_cast<int>(program.size()); ++start) {
      position = start;
      bool same = true;
      for (char c : text) {
        read();
        if (upper(static_cast<std::uint8_t>(c)) != upper(last)) {
          same = false;
          break;
        }
      }
      if (!same) continue;
      read();
      if (!((upper(last) >= 'A' && upper(last) <= 'Z') || last == '_')) return start;
    }
    return -1;
  }
};

TEST(EngineOop, ReadingRoutines) {
  RuleRandom r{42};
  // Few bytes, so that words, numbers, labels and program ends meet often.
  const std::string bytes = "ab:_ 9\r#'Zx0;";
  for (int round = 0; round < 100000; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::uint8_t> program(static_cast<std::size_t>(r.next(30)));
    for (std::uint8_t &b : program) b = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(r.next(static_cast<int>(bytes.size())))]);
    const int start = r.next(static_cast<int>(program.size()) + 3) - 1;  // -1 (ended) to one past the end
    const oop::Program p{program.data(), static_cast<int>(program.size())};
    oop::State s;
    std::int16_t position = static_cast<std::int16_t>(start);
    PlainReader plain{program, start};
    switch (r.next(3)) {
      case 0: {
        oop::readWord(s, p, position);
        const std::string w = plain.word();
        ASSERT_EQ(std::string(s.word.view()), w);
        ASSERT_EQ(position, plain.position);
        break;
      }
      case 1: {
        oop::readNumber(s, p, position);
        ASSERT_EQ(s.number, plain.number());
        ASSERT_EQ(position, plain.position);
        break;
      }
      default: {
        std::string label = "\r:";
        for (int n = r.next(4); n > 0; --n) label += bytes[static_cast<std::size_t>(r.next(4))];
        ASSERT_EQ(oop::findText(s, p, label), plain.find(label)) << label;
        break;
      }
    }
    ASSERT_EQ(s.lastChar, plain.last);
  }
}

// ---- Text, messages and windows ------------------------------------------------------------

TEST(EngineOop, TextAndWindows) {
  runCases({
      {"one line is the flashing message", [](SceneBoard &b) { object(b, 10, 10, prog("Hello")); }, 1,
       [](const GameState &g, const Windows &w) {
         EXPECT_TRUE(w.empty());
         EXPECT_EQ(boardMessage(g), "Hello");
         ASSERT_EQ(g.board.statCount, 2);
         expectAt(g, 2, 0, 0);
         EXPECT_EQ(st(g, 2).p2, 200 / 3 - 1);  // counted down once in the cycle that made it
       }},
      {"two lines open a window named for the object's program",
       [](SceneBoard &b) { object(b, 10, 10, prog("Hello", "World")); }, 1,
       [](const GameState &g, const Windows &w) {
         ASSERT_EQ(w.size(), 1u);
         EXPECT_EQ(w[0].title, "Interaction");
         EXPECT_EQ(w[0].lines, (std::vector<std::string>{"Hello", "World"}));
         EXPECT_EQ(boardMessage(g), "");
         EXPECT_EQ(g.board.statCount, 1);
       }},
      {"an @name line names the window", [](SceneBoard &b) { object(b, 10, 10, prog("@Bob the Guard", "Hi", "There")); },
       1,
       [](const GameState &, const Windows &w) {
         ASSERT_EQ(w.size(), 1u);
         EXPECT_EQ(w[0].title, "Bob the Guard");
       }},
      {"a lone @ names nothing", [](SceneBoard &b) { object(b, 10, 10, prog("@", "Hi", "There")); }, 1,
       [](const GameState &, const Windows &w) {
         ASSERT_EQ(w.size(), 1u);
         EXPECT_EQ(w[0].title, "Interaction");
       }},
      {"empty lines before the text are dropped, those after kept",
       [](SceneBoard &b) { object(b, 10, 10, prog("", "", "Hello", "")); }, 1,
       [](const GameState &, const Windows &w) {
         ASSERT_EQ(w.size(), 1u);
         EXPECT_EQ(w[0].lines, (std::vector<std::string>{"Hello", ""}));
       }},
      {"a jump to a label after text adds the label's empty line",
       [](SceneBoard &b) { object(b, 10, 10, prog("Hello", "#send x", ":x")); }, 1,
       [](const GameState &, const Windows &w) {
         ASSERT_EQ(w.size(), 1u);
         EXPECT_EQ(w[0].lines, (std::vector<std::string>{"Hello", ""}));
       }},
      {"a window holds 1024 lines; the game would write past them",
       [](SceneBoard &b) {
         std::string p;
         for (int i = 0; i < 1100; ++i) p += "line\r";
         object(b, 10, 10, p);
       },
       1,
       [](const GameState &, const Windows &w) {
         ASSERT_EQ(w.size(), 1u);
         EXPECT_EQ(w[0].lines.size(), 1024u);
       }},
      {"a line keeps 50 characters", [](SceneBoard &b) { object(b, 10, 10, prog(std::string(60, 'x'))); }, 1,
       [](const GameState &g, const Windows &) { EXPECT_EQ(boardMessage(g), std::string(50, 'x')); }},
      {"a link alone is a message as written", [](SceneBoard &b) { object(b, 10, 10, prog("!a;Go")); }, 1,
       [](const GameState &g, const Windows &) { EXPECT_EQ(boardMessage(g), "!a;Go"); }},
      {"a chosen link to the object's own label runs it in the same tick",
       [](SceneBoard &b) { object(b, 10, 10, prog("Choose", "!a;Go there", "#end", ":a", "#set chose")); }, 1,
       [](const GameState &g, const Windows &w) {
         EXPECT_EQ(w.size(), 1u);
         expectFlags(g, {"CHOSE"}, {});
       },
       {down(), enter()}},
      {"a chosen link forgets the #die of the run that showed it",
       [](SceneBoard &b) { object(b, 10, 10, prog("Choose", "!a;A", "#die", ":a", "#set x")); }, 1,
       [](const GameState &g, const Windows &) {
         expectFlags(g, {"X"}, {});
         EXPECT_EQ(g.board.statCount, 1);
         expectCell(g, 10, 10, Object);
       },
       {down(), enter()}},
      {"a window closed with Esc chooses nothing, and the #die follows",
       [](SceneBoard &b) { object(b, 10, 10, prog("Choose", "!a;A", "#die", ":a", "#set x")); }, 1,
       [](const GameState &g, const Windows &w) {
         EXPECT_EQ(w.size(), 1u);
         expectFlags(g, {}, {"X"});
         EXPECT_EQ(g.board.statCount, 0);
         expectCell(g, 10, 10, 0, 0x70);
       }},
      {"Enter on a plain line chooses nothing",
       [](SceneBoard &b) { object(b, 10, 10, prog("Choose", "!a;A", "#end", ":a", "#set x")); }, 1,
       [](const GameState &g, const Windows &) { expectFlags(g, {}, {"X"}); }, {enter()}},
      {"a link's target in lower case reaches nobody",
       [](SceneBoard &b) { object(b, 10, 10, prog("Choose", "!all:a;A", "#end", ":a", "#set x")); }, 1,
       [](const GameState &g, const Windows &) { expectFlags(g, {}, {"X"}); }, {down(), enter()}},
      {"a link's target in upper case reaches the object among all",
       [](SceneBoard &b) { object(b, 10, 10, prog("Choose", "!ALL:a;A", "#end", ":a", "#set x")); }, 1,
       [](const GameState &g, const Windows &) { expectFlags(g, {"X"}, {}); }, {down(), enter()}},
      {"a link to another object moves it to the label for its own turn",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("Choose", "!OTHER:go;Go", "#end"));
         object(b, 12, 10, prog("@other", "#end", ":go", "#set went"));
       },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {"WENT"}, {}); }, {down(), enter()}},
      // The window's ticks have passed when it closes, so the next cycle
      // follows at once: the run ends with two cycles played, the second
      // of 33 commands.
      {"a chosen link's new run counts its commands from nothing",
       [](SceneBoard &b) {
         std::string first, second;
         for (int i = 0; i < 32; ++i) first += "#give score 1\r";
         for (int i = 0; i < 70; ++i) second += "#give score 1\r";
         object(b, 10, 10, first + prog("Choose", "!x;X", "#end", ":x") + second + prog("#end"));
       },
       1,
       [](const GameState &g, const Windows &w) {
         EXPECT_EQ(w.size(), 1u);
         EXPECT_EQ(g.world.score, 32 + 33 + 33);
       },
       {down(), enter()}},
  });
}

// ---- Commands -----------------------------------------------------------------------------

TEST(EngineOop, FlagsAndConditions) {
  runCases({
      {"flags set, cleared and tested",
       [](SceneBoard &b) {
         object(b, 10, 10,
                prog("#set a", "#set b", "#clear a", "#if b #set c", "#if a #set d", "#if not a #set e",
                     "#if not not b then set f"));
       },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {"B", "C", "E", "F"}, {"A", "D"}); }},
      {"an eleventh flag takes the tenth's slot",
       [](SceneBoard &b) {
         object(b, 10, 10,
                prog("#set a", "#set b", "#set c", "#set d", "#set e", "#set f", "#set g", "#set h", "#set i", "#set j",
                     "#set k"));
       },
       1,
       [](const GameState &g, const Windows &) {
         expectFlags(g, {"A", "I", "K"}, {"J"});
         EXPECT_EQ(countedText(g.world.flags[9].data(), 20), "K");
       }},
      {"a flag keeps 20 characters", [](SceneBoard &b) { object(b, 10, 10, prog("#set abcdefghijklmnopqrstuvwxyz")); }, 1,
       [](const GameState &g, const Windows &) {
         expectFlags(g, {"ABCDEFGHIJKLMNOPQRST"}, {});
         EXPECT_EQ(countedText(g.world.flags[0].data(), 20), "ABCDEFGHIJKLMNOPQRST");
       }},
      {"a word starting with a digit is the empty flag, set while a slot is empty",
       [](SceneBoard &b) { object(b, 10, 10, prog("#if 5 #set x")); }, 1,
       [](const GameState &g, const Windows &) {
         // True: the command's word is empty too, so the line from the
         // digit on is a text line.
         EXPECT_EQ(boardMessage(g), "5 #set x");
         expectFlags(g, {}, {"X"});
       }},
      {"aligned on the player's row, not in contact",
       [](SceneBoard &b) { object(b, 10, 5, prog("#if alligned #set a", "#if contact #set c")); }, 1,
       [](const GameState &g, const Windows &) { expectFlags(g, {"A"}, {"C"}); }},
      {"in contact beside the player", [](SceneBoard &b) { object(b, 6, 5, prog("#if alligned #set a", "#if contact #set c")); },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {"A", "C"}, {}); }},
      {"blocked looks without pushing",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#if blocked e #set b", "#if blocked w #set w", "#if not blocked n #set n", "#if blocked s #set s"));
         b.tile(11, 10, Normal);
         b.tile(10, 11, Boulder, 0x07);
       },
       1,
       [](const GameState &g, const Windows &) {
         expectFlags(g, {"B", "N", "S"}, {"W"});
         expectCell(g, 10, 11, Boulder);
       }},
      {"energized while the energizer runs", [](SceneBoard &b) { object(b, 10, 10, prog("#if energized #set e")); }, 1,
       [](const GameState &g, const Windows &) { expectFlags(g, {"E"}, {}); }, {},
       [](GameState &g) { g.world.energizerTicks = 20; }},
      {"not energized without it", [](SceneBoard &b) { object(b, 10, 10, prog("#if energized #set e")); }, 1,
       [](const GameState &g, const Windows &) { expectFlags(g, {}, {"E"}); }},
      {"any tile of a kind, its colour by the element's colour rule",
       [](SceneBoard &b) {
         object(b, 10, 10,
                prog("#if any gem #set g", "#if any blue key #set k", "#if any cyan ammo #set a", "#if any ammo #set a2",
                     "#if any blue door #set d", "#if any green gem #set gg", "#if any red gem #set rg",
                     "#if any lion #set l"));
         b.tile(20, 20, Gem, 0x0A);
         b.tile(21, 20, Key, 0x09);
         b.tile(22, 20, Ammo, 0x0B);
         b.tile(23, 20, Door, 0x1F);
       },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {"G", "K", "A2", "D", "GG"}, {"A", "RG", "L"}); }},
      {"a dark blue key is no blue key",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#if any blue key #set k"));
         b.tile(21, 20, Key, 0x01);
       },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {}, {"K"}); }},
  });
}

TEST(EngineOop, Counters) {
  runCases({
      {"give and take; a take of more than there is, or a give past 32767, runs the rest of the line",
       [](SceneBoard &b) {
         object(b, 10, 10,
                prog("#give gems 5", "#take ammo 3 #set poor", "#give score 32767", "#give score 1 #set overflow",
                     "#give keys 3", "#take health 10", "#give time 5", "#give ammo -5", "#take torches 0",
                     "#take gems 2 #set wrong"));
       },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(g.world.gems, 3);
         EXPECT_EQ(g.world.ammo, 0);
         EXPECT_EQ(g.world.score, 32767);
         EXPECT_EQ(g.world.health, 90);
         EXPECT_EQ(g.world.boardTimeSec, 5);
         EXPECT_EQ(g.world.torches, 0);
         expectFlags(g, {"POOR", "OVERFLOW"}, {"WRONG"});
       }},
      {"a failed take sends a word after it",
       [](SceneBoard &b) { object(b, 10, 10, prog("#take gems 5 poor", "#end", ":poor", "#set p")); }, 1,
       [](const GameState &g, const Windows &) { expectFlags(g, {"P"}, {}); }},
      {"#endgame empties the health", [](SceneBoard &b) { object(b, 10, 10, prog("#endgame")); }, 1,
       [](const GameState &g, const Windows &) { EXPECT_EQ(g.world.health, 0); }},
      {"a number past 32767 keeps its low 16 bits, below zero: nothing is given or taken",
       [](SceneBoard &b) { object(b, 10, 10, prog("#give score 40000", "#give gems 65538", "#take gems 40000 #set poor")); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(g.world.score, 0);
         EXPECT_EQ(g.world.gems, 2);
         expectFlags(g, {}, {"POOR"});
       }},
      {"a failed take runs a choice line after it, shown as written",
       [](SceneBoard &b) { object(b, 10, 10, prog("#take gems 5 !l;Text", "#end", ":l", "#set l")); }, 1,
       [](const GameState &g, const Windows &w) {
         EXPECT_TRUE(w.empty());
         EXPECT_EQ(boardMessage(g), "!l;Text");
         expectFlags(g, {}, {"L"});
       }},
  });
}

TEST(EngineOop, StatCommands) {
  runCases({
      {"#char, #cycle and #lock set the object's own fields",
       [](SceneBoard &b) { object(b, 10, 10, prog("#char 65", "#cycle 5", "#char 0", "#cycle 0", "#char 256", "#lock")); },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(st(g, 1).p1, 65);
         EXPECT_EQ(st(g, 1).cycle, 5);
         EXPECT_EQ(st(g, 1).p2, 1);
       }},
      {"a number keeps its low 16 bits; #unlock",
       [](SceneBoard &b) { object(b, 10, 10, prog("#cycle 65537", "#lock", "#unlock")); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(st(g, 1).cycle, 1);
         EXPECT_EQ(st(g, 1).p2, 0);
       }},
      {"#play reads its line to the end", [](SceneBoard &b) { object(b, 10, 10, prog("#play cdef #set x", "#set y")); }, 1,
       [](const GameState &g, const Windows &) { expectFlags(g, {"Y"}, {"X"}); }},
      {"#shoot fires an enemy bullet that flies in the same cycle, and ends the run",
       [](SceneBoard &b) { object(b, 10, 10, prog("#shoot e", "#set x")); }, 1,
       [](const GameState &g, const Windows &) {
         ASSERT_EQ(g.board.statCount, 2);
         expectAt(g, 2, 12, 10);
         expectCell(g, 12, 10, Bullet);
         EXPECT_EQ(st(g, 2).p1, 1);
         EXPECT_EQ(st(g, 2).stepX, 1);
         expectFlags(g, {}, {"X"});
       }},
      {"#throwstar throws a star", [](SceneBoard &b) { object(b, 10, 10, prog("#throwstar e")); }, 1,
       [](const GameState &g, const Windows &) {
         ASSERT_EQ(g.board.statCount, 2);
         expectAt(g, 2, 11, 10);
         expectCell(g, 11, 10, Star);
         EXPECT_EQ(st(g, 2).p2, 99);
       }},
      {"#end ends the program", [](SceneBoard &b) { object(b, 10, 10, prog("#end", "#set x")); }, 2,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(st(g, 1).dataPos, -1);
         expectFlags(g, {}, {"X"});
       }},
      {"#restart loops until the 33rd command", [](SceneBoard &b) { object(b, 10, 10, prog("#give score 1", "#restart")); },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(g.world.score, 17);
         EXPECT_EQ(st(g, 1).dataPos, 14);
       }},
      {"#send to its own label goes on there", [](SceneBoard &b) { object(b, 10, 10, prog("#send x", "#set no", ":x", "#set yes")); },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {"YES"}, {"NO"}); }},
      {"one THEN is passed over", [](SceneBoard &b) { object(b, 10, 10, prog("#then go e")); }, 1,
       [](const GameState &g, const Windows &) { expectAt(g, 1, 11, 10); }},
      {"a word that is no command is a label", [](SceneBoard &b) { object(b, 10, 10, prog("#dance", "#end", ":dance", "#set d")); },
       1,
       [](const GameState &g, const Windows &) {
         expectFlags(g, {"D"}, {});
         EXPECT_EQ(boardMessage(g), "");
       }},
      {"a label sent to others is no bad command",
       [](SceneBoard &b) { object(b, 10, 10, prog("#nobody:x", "#set after")); }, 1,
       [](const GameState &g, const Windows &) {
         expectFlags(g, {"AFTER"}, {});
         EXPECT_EQ(boardMessage(g), "");
       }},
      {"a run that stops on its 33rd command, a send whose label ends the program, ends the program",
       [](SceneBoard &b) {
         std::string p;
         for (int i = 0; i < 32; ++i) p += "#give score 1\r";
         object(b, 10, 10, p + "#send a\r:a");
       },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(g.world.score, 32);
         // The search's last read was past the end: the label is never run.
         EXPECT_EQ(st(g, 1).dataPos, -1);
       }},
      {"a retried #if tests again; a retried command after a # is only the command",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#set a", "#if a go e"));
         object(b, 10, 12, prog("#set a", "#if a #go e"));
         b.tile(11, 10, Normal);
         b.tile(11, 12, Normal);
       },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(st(g, 1).dataPos, 7);
         EXPECT_EQ(st(g, 2).dataPos, 13);
       }},
  });
}

TEST(EngineOop, BecomeDiePutChange) {
  runCases({
      {"#become a coloured element", [](SceneBoard &b) { object(b, 10, 10, prog("#become blue key")); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(g.board.statCount, 0);
         expectCell(g, 10, 10, Key, 9);
       }},
      {"#become with nothing after it is the board edge", [](SceneBoard &b) { object(b, 10, 10, prog("#become")); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(g.board.statCount, 0);
         expectCell(g, 10, 10, BoardEdge, 0x0F);
       }},
      {"#become a creature makes its stat", [](SceneBoard &b) { object(b, 10, 10, prog("#become lion")); }, 1,
       [](const GameState &g, const Windows &) {
         ASSERT_EQ(g.board.statCount, 1);
         expectAt(g, 1, 10, 10);
         EXPECT_EQ(st(g, 1).cycle, 2);
         expectCell(g, 10, 10, Lion, 0x0C);
       }},
      {"the text before a #become is shown first", [](SceneBoard &b) { object(b, 10, 10, prog("Hi", "#become gem", "Not read")); },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(boardMessage(g), "Hi");
         expectCell(g, 10, 10, Gem, 0x0F);
       }},
      {"#die leaves an empty cell, and the stat after it misses its turn",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#die"));
         object(b, 12, 10, prog("#set ticked"));
       },
       1,
       [](const GameState &g, const Windows &) {
         ASSERT_EQ(g.board.statCount, 1);
         expectAt(g, 1, 12, 10);
         EXPECT_EQ(st(g, 1).dataPos, 0);
         expectFlags(g, {}, {"TICKED"});
         expectCell(g, 10, 10, 0, 0x70);
       }},
      {"#die takes what was under the object with it",
       [](SceneBoard &b) { b.under(object(b, 10, 10, prog("#die")), Fake, 0x0E); }, 1,
       [](const GameState &g, const Windows &) { expectCell(g, 10, 10, 0, 0x70); }},
      {"#put: the colour given, the cell's, or the element's own",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#put n gem", "#put e blue gem", "#put s ammo", "#put w green ammo"));
         b.tile(9, 10, 0, 0x0C);
       },
       1,
       [](const GameState &g, const Windows &) {
         expectCell(g, 10, 9, Gem, 0x0F);
         expectCell(g, 11, 10, Gem, 0x09);
         expectCell(g, 10, 11, Ammo, 0x03);
         expectCell(g, 9, 10, Ammo, 0x03);
       }},
      {"#put on a cell's colour", [](SceneBoard &b) {
         object(b, 10, 10, prog("#put n gem"));
         b.tile(10, 9, 0, 0x0C);
       },
       1, [](const GameState &g, const Windows &) { expectCell(g, 10, 9, Gem, 0x0C); }},
      {"#put leaves out the bottom row", [](SceneBoard &b) { object(b, 10, 24, prog("#put s gem")); }, 1,
       [](const GameState &g, const Windows &) {
         expectCell(g, 10, 25, 0);
         EXPECT_EQ(boardMessage(g), "");
       }},
      {"#put pushes the player out of the way", [](SceneBoard &b) { object(b, 6, 5, prog("#put w gem")); }, 1,
       [](const GameState &g, const Windows &) {
         expectAt(g, 0, 4, 5);
         expectCell(g, 5, 5, Gem);
       }},
      {"#put of the element already there only colours it",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#put n red object"));
         object(b, 10, 9, "");
       },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(g.board.statCount, 2);
         expectCell(g, 10, 9, Object, 12);
       }},
      {"#put of a door or passage: white on the colour",
       [](SceneBoard &b) { object(b, 10, 10, prog("#put n blue door", "#put e door", "#put s yellow passage")); }, 1,
       [](const GameState &g, const Windows &) {
         expectCell(g, 10, 9, Door, 0x1F);
         expectCell(g, 11, 10, Door, 0x7F);
         expectCell(g, 10, 11, 11, 0x6F);
         EXPECT_EQ(g.board.statCount, 2);  // the passage's stat
       }},
      {"#put of a creature makes its stat; with nothing after it the board edge",
       [](SceneBoard &b) { object(b, 10, 10, prog("#put n lion", "#put e")); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(g.board.statCount, 2);
         expectCell(g, 10, 9, Lion, 0x0C);
         expectCell(g, 11, 10, BoardEdge, 0x0F);
       }},
      {"#change every tile of a kind, fixed colours never matching a colour word",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#change gem red key", "#change red lion gem", "#change green key ammo"));
         b.tile(20, 20, Gem, 0x0A);
         b.tile(30, 3, Gem, 0x0C);
         b.add(40, 10, Lion, 0x0C, 2);
       },
       1,
       [](const GameState &g, const Windows &) {
         expectCell(g, 20, 20, Key, 12);
         expectCell(g, 30, 3, Key, 12);
         expectCell(g, 40, 10, Lion, 0x0C);
       }},
      {"#change of a colour keeps the cell's colour for the new kind",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#change green gem key"));
         b.tile(20, 20, Gem, 0x0A);
         b.tile(30, 3, Gem, 0x0C);
       },
       1,
       [](const GameState &g, const Windows &) {
         expectCell(g, 20, 20, Key, 0x0A);
         expectCell(g, 30, 3, Gem, 0x0C);
       }},
      {"#put onto a player that cannot be pushed away puts nothing",
       [](SceneBoard &b) {
         object(b, 6, 5, prog("#put w gem"));
         b.tile(4, 5, Normal);
       },
       1,
       [](const GameState &g, const Windows &) {
         expectAt(g, 0, 5, 5);
         expectCell(g, 5, 5, 4, 0x1F);
         expectCell(g, 4, 5, Normal);
         EXPECT_EQ(boardMessage(g), "");
       }},
  });
}

TEST(EngineOop, BindZapRestore) {
  runCases({
      {"#bind takes the named object's program and runs its second line",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("@a", "#end", "#set one"));
         object(b, 12, 10, prog("@b", "#bind a", "#set two"));
       },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(st(g, 2).program, st(g, 1).program);
         EXPECT_EQ(st(g, 2).dataLen, st(g, 1).dataLen);
         EXPECT_EQ(st(g, 2).dataPos, -1);
         expectFlags(g, {}, {"ONE", "TWO"});
       }},
      {"#bind to no one changes nothing", [](SceneBoard &b) { object(b, 10, 10, prog("@b", "#bind nobody", "#set two")); }, 1,
       [](const GameState &g, const Windows &) { expectFlags(g, {"TWO"}, {}); }},
      // The game frees a program at #bind even when another stat still runs it.
      {"a program another stat shares outlives a #bind away from it",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("@a", "#if s2 #bind c", "#set s2", "#end", ":go", "#set went"));
         b.stat(object(b, 12, 10, "")).setProgramLength(-1);
         object(b, 14, 10, prog("@c", "#end"));
         object(b, 16, 10, prog("#idle", "#send a:go"));
       },
       3,
       [](const GameState &g, const Windows &) {
         expectFlags(g, {"S2", "WENT"}, {});
         EXPECT_EQ(st(g, 2).program, st(g, 3).program);
         EXPECT_EQ(programText(g, 1), prog("@a", "#if s2 #bind c", "#set s2", "#end", ":go", "#set went"));
       }},
      {"#zap turns the first label into a comment",
       [](SceneBoard &b) { object(b, 10, 10, prog("#zap x", "#send x", "#end", ":x", "#set first", ":x", "#set second")); }, 1,
       [](const GameState &g, const Windows &) {
         expectFlags(g, {"SECOND"}, {"FIRST"});
         EXPECT_EQ(programText(g, 1), prog("#zap x", "#send x", "#end", "'x", "#set first", ":x", "#set second"));
       }},
      {"#restore brings it back",
       [](SceneBoard &b) { object(b, 10, 10, prog("#zap x", "#restore x", "#send x", "#end", ":x", "#set first")); }, 1,
       [](const GameState &g, const Windows &) { expectFlags(g, {"FIRST"}, {}); }},
      {"#restore brings back every line that is the label alone",
       [](SceneBoard &b) { object(b, 10, 10, prog("#zap x", "#zap x", "#restore x", "#end", ":x", ":x", "'x b")); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(programText(g, 1), prog("#zap x", "#zap x", "#restore x", "#end", ":x", ":x", "'x b"));
       }},
      {"#zap of a name also zaps that name as a label here, when the named stat comes first",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("@bob", "#end", ":x"));
         object(b, 12, 10, prog("@s", "#zap bob:x", "#end", ":bob"));
       },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(programText(g, 1), prog("@bob", "#end", "'x"));
         EXPECT_EQ(programText(g, 2), prog("@s", "#zap bob:x", "#end", "'bob"));
       }},
      {"... and not when it comes after",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("@s", "#zap bob:x", "#end", ":bob"));
         object(b, 12, 10, prog("@bob", "#end", ":x"));
       },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(programText(g, 1), prog("@s", "#zap bob:x", "#end", ":bob"));
         EXPECT_EQ(programText(g, 2), prog("@bob", "#end", "'x"));
       }},
      {"#zap all: the first label of each",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#zap all:x", "#end", ":x", ":x"));
         object(b, 12, 10, prog("#end", ":x"));
       },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(programText(g, 1), prog("#zap all:x", "#end", "'x", ":x"));
         EXPECT_EQ(programText(g, 2), prog("#end", "'x"));
       }},
      {"#zap all:restart passes over the stats without a program, or with one byte",
       [](SceneBoard &b) {
         b.add(20, 20, Lion, 0x0C, 2);
         object(b, 22, 20, "@");
         object(b, 10, 10, prog("@guard", "#zap all:restart"));
       },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(programText(g, 2), "@");
         EXPECT_EQ(programText(g, 3), prog("@'uard", "#zap all:restart"));
       }},
      {"#zap restart and #restore restart write the program's second byte",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("@guard", "#zap restart"));
         object(b, 12, 10, prog("@guard", "#restore restart"));
       },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(programText(g, 1), prog("@'uard", "#zap restart"));
         EXPECT_EQ(programText(g, 2), prog("@:uard", "#restore restart"));
       }},
      {"a bound object's #zap changes the program of the stat it shares it with",
       [](SceneBoard &b) {
         b.stat(object(b, 10, 10, prog("@a", "#zap x", "#end", ":x", ":x"))).setI16(StatRecord::InstructionPointer, -1);
         object(b, 12, 10, prog("@b", "#bind a"));
       },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(st(g, 2).program, st(g, 1).program);
         EXPECT_EQ(programText(g, 1), prog("@a", "#zap x", "#end", "'x", ":x"));
         EXPECT_EQ(st(g, 1).dataPos, -1);
       }},
      // The repeat looks for lines of the current word, ALL:X: there are none.
      {"#restore all: only the first zapped label of each",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#restore all:x", "#end", "'x", "'x", "#end"));
         object(b, 12, 10, prog("#end", "'x", "'x", "#end"));
       },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(programText(g, 1), prog("#restore all:x", "#end", ":x", "'x", "#end"));
         EXPECT_EQ(programText(g, 2), prog("#end", ":x", "'x", "#end"));
       }},
      // The name look-up leaves the found stat's name as the current word.
      {"#restore of a name restores that name's lines there, and its label here when the named stat comes first",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("@bob", "#end", "'x", "'bob", "#end"));
         object(b, 12, 10, prog("@s", "#restore bob:x", "#end", "'bob", "#end"));
       },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(programText(g, 1), prog("@bob", "#end", ":x", ":bob", "#end"));
         EXPECT_EQ(programText(g, 2), prog("@s", "#restore bob:x", "#end", ":bob", "#end"));
       }},
  });
}

// ---- Sends, locks and the game's own messages ------------------------------------------------

TEST(EngineOop, SendsAndLocks) {
  runCases({
      {"a send moves the receiver to the label for its own turn, later in the same cycle",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#send a:hi"));
         object(b, 12, 10, prog("@a", "#end", ":hi", "#set got"));
       },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {"GOT"}, {}); }},
      {"a locked object hears no other's send",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#idle", "#send a:hi"));
         object(b, 12, 10, prog("@a", "#lock", "#end", ":hi", "#set got"));
       },
       3, [](const GameState &g, const Windows &) { expectFlags(g, {}, {"GOT"}); }},
      {"a locked object hears its own", [](SceneBoard &b) { object(b, 10, 10, prog("#lock", "#send x", "#end", ":x", "#set self")); },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {"SELF"}, {}); }},
      {"all: every stat, the sender too",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#send all:hi", "#end", ":hi", "#set s1"));
         object(b, 12, 10, prog("#end", ":hi", "#set s2"));
       },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {"S1", "S2"}, {}); }},
      {"others: every stat but the sender",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#send others:hi", "#end", ":hi", "#set s1"));
         object(b, 12, 10, prog("#end", ":hi", "#set s2"));
       },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {"S2"}, {"S1"}); }},
      {"self: the sender alone",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#send self:hi", "#end", ":hi", "#set s1"));
         object(b, 12, 10, prog("#end", ":hi", "#set s2"));
       },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {"S1"}, {"S2"}); }},
      {"a name: every object of that name",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#send bob:hi"));
         object(b, 12, 10, prog("@bob", "#end", ":hi", "#set b2"));
         object(b, 14, 10, prog("@Bob", "#end", ":hi", "#set b3"));
         object(b, 16, 10, prog("@bobby", "#end", ":hi", "#set b4"));
       },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {"B2", "B3"}, {"B4"}); }},
      {"a label goes on only with no letter or _ after it",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#send a:touch", "#send c:touch"));
         object(b, 12, 10, prog("@a", "#end", ":toucha", ":touch_2", ":touch1", "#set a"));
         object(b, 14, 10, prog("@c", "#end", ":touch;x", "#set c"));
       },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {"A", "C"}, {}); }},
      {"a label on the first line is never found", [](SceneBoard &b) { object(b, 10, 10, prog(":x", "#x")); }, 1,
       [](const GameState &g, const Windows &) { EXPECT_EQ(boardMessage(g), "ERR: Bad command X"); }},
      {"a send of RESTART starts the receiver over",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#idle", "#send b:restart"));
         object(b, 12, 10, prog("@b", "#give score 1", "#end"));
       },
       2, [](const GameState &g, const Windows &) { EXPECT_EQ(g.world.score, 2); }},
      {"the player walking in sends TOUCH", [](SceneBoard &b) { object(b, 6, 5, prog("#end", ":touch", "#set touched")); }, 1,
       [](const GameState &g, const Windows &) {
         expectFlags(g, {"TOUCHED"}, {});
         expectAt(g, 0, 5, 5);
       },
       {}, {}, "1:right"},
      {"a locked object is not touched",
       [](SceneBoard &b) { b.params(object(b, 6, 5, prog("#end", ":touch", "#set touched")), 'O', 1); }, 1,
       [](const GameState &g, const Windows &) { expectFlags(g, {}, {"TOUCHED"}); }, {}, {}, "1:right"},
      {"a bullet that hits an object sends it SHOT",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#shoot e"));
         object(b, 12, 10, prog("#end", ":shot", "#set shot"));
       },
       2, [](const GameState &g, const Windows &) { expectFlags(g, {"SHOT"}, {}); }},
      {"a locked object is not shot",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#shoot e"));
         b.params(object(b, 12, 10, prog("#end", ":shot", "#set shot")), 'O', 1);
       },
       2, [](const GameState &g, const Windows &) { expectFlags(g, {}, {"SHOT"}); }},
      {"a bullet into an object tile without a stat sends SHOT to stat 1 as its own, locked or not",
       [](SceneBoard &b) {
         b.params(object(b, 10, 10, prog("#shoot e", "#end", ":shot", "#set shot")), 'O', 1);
         b.tile(12, 10, Object, 0x0F);
       },
       2, [](const GameState &g, const Windows &) { expectFlags(g, {"SHOT"}, {}); }},
      {"a bomb's blast sends BOMBED to the objects in it, but the locked",
       [](SceneBoard &b) {
         b.params(b.add(10, 10, 13, 0x0F), 2);
         object(b, 12, 10, prog("#end", ":bombed", "#set b1"));
         b.params(object(b, 10, 12, prog("#end", ":bombed", "#set b2")), 'O', 1);
         object(b, 40, 10, prog("#end", ":bombed", "#set far"));
       },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {"B1"}, {"B2", "FAR"}); }},
      {"the energizer sends ENERGIZE to all but the locked",
       [](SceneBoard &b) {
         b.tile(6, 5, Energizer, 0x05);
         object(b, 10, 10, prog("#end", ":energize", "#set e1"));
         b.params(object(b, 12, 10, prog("#end", ":energize", "#set e2")), 'O', 1);
       },
       1, [](const GameState &g, const Windows &) { expectFlags(g, {"E1"}, {"E2"}); }, {}, {}, "1:right"},
  });
}

// ---- The running stat is its slot ---------------------------------------------------------

TEST(EngineOop, StatSlotDuringARun) {
  runCases({
      {"#change of its own kind removes the object: the next stat's program goes on in the run",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#change object gem"));
         b.add(12, 10, Scroll, 0x0F, 0, prog("first line", "#set scroll_ran"));
       },
       1,
       [](const GameState &g, const Windows &) {
         expectFlags(g, {"SCROLL_RAN"}, {});
         ASSERT_EQ(g.board.statCount, 1);
         expectAt(g, 1, 12, 10);
         EXPECT_EQ(st(g, 1).dataPos, -1);
         expectCell(g, 10, 10, Gem);
         EXPECT_EQ(boardMessage(g), "");
       }},
      {"a message replacing an earlier one before a #die: the new timer dies, the object lives",
       [](SceneBoard &b) {
         cornerStat(b);
         object(b, 10, 10, prog("Bye", "#die"));
       },
       1,
       [](const GameState &g, const Windows &) {
         ASSERT_EQ(g.board.statCount, 1);
         expectAt(g, 1, 10, 10);
         expectCell(g, 10, 10, Object);
         expectCell(g, 0, 0, 0, 0x70);
         EXPECT_EQ(boardMessage(g), "Bye");
       }},
      {"an error's message removes an older timer: the ended position goes to the new timer, the object goes on",
       [](SceneBoard &b) {
         cornerStat(b);
         object(b, 10, 10, prog("#go xyz", "#set x"));
       },
       2,
       [](const GameState &g, const Windows &) {
         ASSERT_EQ(g.board.statCount, 2);
         expectAt(g, 1, 10, 10);
         expectAt(g, 2, 0, 0);
         EXPECT_EQ(st(g, 2).dataPos, -1);
         // The object's position was left after the bad word: its next run
         // reads on from there.
         expectFlags(g, {"X"}, {});
         EXPECT_EQ(st(g, 1).dataPos, -1);
         EXPECT_EQ(boardMessage(g), "ERR: Bad direction");
       }},
  });
}

// ---- Errors -----------------------------------------------------------------------------

TEST(EngineOop, Errors) {
  runCases({
      {"a bad direction after / comes back every tick",
       [](SceneBoard &b) { object(b, 10, 10, prog("/xyz", "#set x")); }, 3,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(boardMessage(g), "ERR: Bad direction");
         EXPECT_EQ(st(g, 1).dataPos, 0);
         ASSERT_EQ(g.board.statCount, 2);
         EXPECT_EQ(st(g, 2).p2, 200 / 3 - 1);  // shown anew in the last cycle
         expectFlags(g, {}, {"X"});
       }},
      {"after ? the program ends", [](SceneBoard &b) { object(b, 10, 10, prog("?xyz", "#set x")); }, 2,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(boardMessage(g), "ERR: Bad direction");
         EXPECT_EQ(st(g, 1).dataPos, -1);
         expectFlags(g, {}, {"X"});
       }},
      {"#go with a bad direction ends the program", [](SceneBoard &b) { object(b, 10, 10, prog("#go xyz", "#set x")); }, 2,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(boardMessage(g), "ERR: Bad direction");
         EXPECT_EQ(st(g, 1).dataPos, -1);
         expectAt(g, 1, 10, 10);
         expectFlags(g, {}, {"X"});
       }},
      {"#walk with a bad direction stops walking",
       [](SceneBoard &b) { b.step(object(b, 10, 10, prog("#walk xyz")), 1, 0); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(st(g, 1).stepX, 0);
         expectAt(g, 1, 10, 10);
       }},
      {"#if blocked with a bad direction is true, and reads nothing more",
       [](SceneBoard &b) { object(b, 10, 10, prog("#if blocked xyz #set b", "#set c")); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(boardMessage(g), "ERR: Bad direction");
         expectFlags(g, {}, {"B", "C"});
       }},
      {"#put of a bad direction: two errors, the second shown",
       [](SceneBoard &b) { object(b, 10, 10, prog("#put xyz gem")); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(boardMessage(g), "ERR: Bad #PUT");
         EXPECT_EQ(g.board.statCount, 2);  // one timer: the second message replaced the first
       }},
      {"#put of no element", [](SceneBoard &b) { object(b, 10, 10, prog("#put n foo")); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(boardMessage(g), "ERR: Bad #PUT");
         expectCell(g, 10, 9, 0);
       }},
      {"#become of no element", [](SceneBoard &b) { object(b, 10, 10, prog("#become foo")); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(boardMessage(g), "ERR: Bad #BECOME");
         expectCell(g, 10, 10, Object);
         EXPECT_EQ(st(g, 1).dataPos, -1);
       }},
      {"#change of no element changes nothing",
       [](SceneBoard &b) {
         object(b, 10, 10, prog("#change foo gem"));
         b.tile(20, 20, Ammo, 0x03);
       },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(boardMessage(g), "ERR: Bad #CHANGE");
         expectCell(g, 20, 20, Ammo);
       }},
      {"#if any of no element", [](SceneBoard &b) { object(b, 10, 10, prog("#if any foo #set x")); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(boardMessage(g), "ERR: Bad object kind");
         expectFlags(g, {}, {"X"});
       }},
      {"a command the object has no label for", [](SceneBoard &b) { object(b, 10, 10, prog("#dance", "#set x")); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(boardMessage(g), "ERR: Bad command DANCE");
         EXPECT_EQ(st(g, 1).dataPos, -1);
         expectFlags(g, {}, {"X"});
       }},
      {"a position past the program's end reads its end",
       [](SceneBoard &b) { b.stat(object(b, 10, 10, prog("#set x"))).setI16(StatRecord::InstructionPointer, 5000); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(st(g, 1).dataPos, -1);
         expectFlags(g, {}, {"X"});
       }},
      {"a negative position is an ended program",
       [](SceneBoard &b) { b.stat(object(b, 10, 10, prog("#set x"))).setI16(StatRecord::InstructionPointer, -7); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(st(g, 1).dataPos, -7);
         expectFlags(g, {}, {"X"});
       }},
      // The game would run a stale slot's program.
      {"a stat bound in its file to itself or a later stat has no program",
       [](SceneBoard &b) {
         b.stat(object(b, 10, 10, "")).setProgramLength(-1);
         b.stat(object(b, 12, 10, "")).setProgramLength(-3);
         object(b, 14, 10, prog("#set third"));
       },
       1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(st(g, 1).dataPos, -1);
         EXPECT_EQ(st(g, 2).dataPos, -1);
         expectFlags(g, {"THIRD"}, {});
       }},
      // The game reads a last '#' of a program without a line end for ever.
      {"a program ending in # ends there", [](SceneBoard &b) { object(b, 10, 10, "#set a\r#"); }, 1,
       [](const GameState &g, const Windows &) {
         expectFlags(g, {"A"}, {});
         EXPECT_EQ(st(g, 1).dataPos, -1);
       }},
  });
}

// ---- Scrolls ----------------------------------------------------------------------------

TEST(EngineOop, Scrolls) {
  runCases({
      {"a scroll runs when touched and is gone; the player steps in",
       [](SceneBoard &b) { b.add(6, 5, Scroll, 0x0F, 1, prog("#give gems 3")); }, 1,
       [](const GameState &g, const Windows &w) {
         EXPECT_TRUE(w.empty());
         EXPECT_EQ(g.world.gems, 3);
         EXPECT_EQ(g.board.statCount, 0);
         expectAt(g, 0, 6, 5);
       },
       {}, {}, "1:right"},
      {"a scroll's window is named Scroll, and the player stays",
       [](SceneBoard &b) { b.add(6, 5, Scroll, 0x0F, 1, prog("Read me", "Second line")); }, 1,
       [](const GameState &g, const Windows &w) {
         ASSERT_EQ(w.size(), 1u);
         EXPECT_EQ(w[0].title, "Scroll");
         EXPECT_EQ(g.board.statCount, 0);
         expectAt(g, 0, 5, 5);
         expectCell(g, 6, 5, 0);
       },
       {}, {}, "1:right"},
      // Pushing its own cell without a step would recurse for ever in the game.
      {"a scroll's #go i pushes nothing", [](SceneBoard &b) { b.add(6, 5, Scroll, 0x0F, 1, prog("#go i")); }, 1,
       [](const GameState &g, const Windows &) {
         EXPECT_EQ(g.board.statCount, 0);
         expectAt(g, 0, 6, 5);
       },
       {}, {}, "1:right"},
      {"a scroll's lone @ names its window Interaction",
       [](SceneBoard &b) { b.add(6, 5, Scroll, 0x0F, 1, prog("@", "Read me", "Second line")); }, 1,
       [](const GameState &, const Windows &w) {
         ASSERT_EQ(w.size(), 1u);
         EXPECT_EQ(w[0].title, "Interaction");
       },
       {}, {}, "1:right"},
  });
}

}  // namespace
