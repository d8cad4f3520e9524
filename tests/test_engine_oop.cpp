// The object-language interpreter in play, each case a scene: a small
// board with objects and their programs, the keys typed into text windows,
// a number of cycles at speed 1, and the tiles, stats, flags and counters
// the game leaves.
#include <gtest/gtest.h>

#include <cstring>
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

// A text window as it was when it opened, and the tick it opened at.
struct SeenWindow {
  std::int64_t tick;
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

const GameStat &st(const GameState &g, int i) { return g.board.stats[static_cast<std::size_t>(i)]; }
void expectAt(const GameState &g, int i, int x, int y) {
  EXPECT_EQ(st(g, i).x, x) << "stat " << i;
  EXPECT_EQ(st(g, i).y, y) << "stat " << i;
}
void expectCell(const GameState &g, int x, int y, int element, int colour = -1) {
  EXPECT_EQ(cell(g, x, y).element, element) << "(" << x << "," << y << ")";
  if (colour >= 0) {
    EXPECT_EQ(cell(g, x, y).colour, colour) << "(" << x << "," << y << ")";
  }
}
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

void runCase(const OopCase &c, int px = 5, int py = 5) {
  SCOPED_TRACE(c.name);
  SceneBoard b(px, py);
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
    windows.push_back({game.clock, game.window.title, game.window.lines});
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
  });
}

}  // namespace
