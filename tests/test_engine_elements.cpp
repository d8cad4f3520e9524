// Every element's tick and touch, each a scene: a small board, the keys by
// tick, a number of cycles at speed 1 (one a tick), and the tiles, stats
// and counters the game leaves.
#include <algorithm>

#include <gtest/gtest.h>

#include "support/game.h"

namespace {

constexpr int Lion = 41, Tiger = 42, Bear = 34, Ruffian = 35, Shark = 38, Head = 44, Segment = 45, Bullet = 18,
              Star = 15, Gun = 39, Pusher = 40, Slime = 37, Boulder = 24, Breakable = 23, Normal = 22, Solid = 21,
              Water = 19, Gem = 7, Ricochet = 32, Conveyor = 16, Counter = 17, Duplicator = 12, Bomb = 13,
              BlinkWall = 29, RayH = 33, Transporter = 30, Object = 36, Scroll = 10, Monitor = 3;

struct ElementCase {
  const char *name;
  std::function<void(SceneBoard &)> build;
  std::string keys;
  int cycles;
  std::function<void(const GameState &)> expect;
  std::function<void(WorldHeader &)> header = {};
  int px = 5, py = 5;
  std::uint32_t seed = 1;
};

// No tile of `element` anywhere on the board.
void expectNone(const GameState &g, int element) {
  for (int x = 1; x <= 60; ++x)
    for (int y = 1; y <= 25; ++y) EXPECT_NE(cell(g, x, y).element, element) << "(" << x << "," << y << ")";
}

const std::vector<ElementCase> &ticks() {
  static const std::vector<ElementCase> cases = {
      {"a lion seeks the player along its row and dies attacking it",
       [](SceneBoard &b) { b.params(b.add(10, 5, Lion, 0x0C), 10); }, "", 5,
       [](const GameState &g) {
         expectNone(g, Lion);
         EXPECT_EQ(g.world.health, 90);
         EXPECT_EQ(cell(g, 5, 5).colour, 0x7F);
         // The lion's removal is made up for: the "Ouch!" timer added after
         // it counts down in the same cycle.
         ASSERT_EQ(g.board.statCount, 1);
         expectAt(g, 1, 0, 0);
         EXPECT_EQ(st(g, 1).p2, 100 / 3 - 1);
         EXPECT_EQ(boardMessage(g), "Ouch!");
       }},
      {"a lion on its way leaves what was under it",
       [](SceneBoard &b) { b.params(b.add(10, 5, Lion, 0x0C), 10); }, "", 3,
       [](const GameState &g) {
         expectAt(g, 1, 7, 5);
         expectCell(g, 7, 5, Lion, 0x0C);
         for (int x = 8; x <= 10; ++x) expectCell(g, x, 5, 0, 0);
       }},
      {"a tiger fires down the player's column when its draw is 0",
       [](SceneBoard &b) { b.params(b.add(5, 8, Tiger, 0x0B), 10, 0); }, "", 1,
       [](const GameState &g) {
         ASSERT_EQ(g.board.statCount, 2);
         expectAt(g, 1, 5, 8);  // its step is blocked by its own bullet
         expectAt(g, 2, 5, 6);  // the bullet moved in the cycle it was fired
         EXPECT_EQ(st(g, 2).p1, 1);
         EXPECT_EQ(st(g, 2).stepY, -1);
       },
       {}, 5, 5, 10},
      {"a tiger whose draw fails walks as a lion",
       [](SceneBoard &b) { b.params(b.add(5, 8, Tiger, 0x0B), 10, 0); }, "", 1,
       [](const GameState &g) {
         ASSERT_EQ(g.board.statCount, 1);
         expectAt(g, 1, 5, 7);
       }},
      {"a bear walks along the row it is near", [](SceneBoard &b) { b.params(b.add(10, 5, Bear, 0x06), 0); }, "", 4,
       [](const GameState &g) {
         expectAt(g, 1, 6, 5);
         expectCell(g, 6, 5, Bear, 0x06);
       }},
      {"a bear breaks a breakable wall by dying",
       [](SceneBoard &b) {
         b.params(b.add(10, 8, Bear, 0x06), 0);
         b.tile(9, 8, Breakable, 0x0A);
       },
       "", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.board.statCount, 0);
         expectCell(g, 9, 8, 0, 0x0A);
         expectCell(g, 10, 8, 0, 0);
         EXPECT_EQ(g.world.health, 100);
       }},
      {"a ruffian in the player's row runs at it",
       [](SceneBoard &b) { b.step(b.add(10, 5, Ruffian, 0x0D), -1, 0).params(1, 8, 9); }, "", 2,
       [](const GameState &g) {
         expectAt(g, 1, 8, 5);
         EXPECT_EQ(st(g, 1).stepX, -1);
       }},
      {"a resting ruffian that rests long stays",
       [](SceneBoard &b) { b.params(b.add(10, 8, Ruffian, 0x0D), 0, 9); }, "", 5,
       [](const GameState &g) {
         expectAt(g, 1, 10, 8);
         EXPECT_EQ(st(g, 1).stepX, 0);
         EXPECT_EQ(st(g, 1).stepY, 0);
       }},
      {"a shark swims through water and no further",
       [](SceneBoard &b) {
         b.under(b.add(10, 5, Shark, 0x07), Water, 0x1F).params(1, 10);
         b.tile(9, 5, Water, 0x1F).tile(8, 5, Water, 0x1F);
       },
       "", 3,
       [](const GameState &g) {
         expectAt(g, 1, 8, 5);
         expectCell(g, 8, 5, Shark, 0x17);
         expectCell(g, 9, 5, Water, 0x1F);
         expectCell(g, 10, 5, Water, 0x1F);
         EXPECT_EQ(st(g, 1).under, (GameTile{Water, 0x1F}));
       }},
      {"a centipede head pulls its segment",
       [](SceneBoard &b) {
         const int head = b.add(10, 5, Head, 0x0E), seg = b.add(11, 5, Segment, 0x0E);
         b.params(head, 10);
         b.stat(head).setI16(StatRecord::Follower, static_cast<std::int16_t>(seg));
         b.stat(seg).setI16(StatRecord::Leader, static_cast<std::int16_t>(head));
       },
       "", 2,
       [](const GameState &g) {
         expectAt(g, 1, 8, 5);
         expectAt(g, 2, 9, 5);
         expectCell(g, 8, 5, Head, 0x0E);
         expectCell(g, 9, 5, Segment, 0x0E);
         expectCell(g, 10, 5, 0);
         expectCell(g, 11, 5, 0);
         EXPECT_EQ(st(g, 2).leader, 1);
         EXPECT_EQ(st(g, 2).p1, 10);
         EXPECT_EQ(st(g, 2).stepX, -1);
       }},
      {"a segment that lost its leader waits a tick, then leads",
       [](SceneBoard &b) { b.add(20, 20, Segment, 0x0E); }, "", 2,
       [](const GameState &g) {
         expectCell(g, 20, 20, Head);
         EXPECT_EQ(st(g, 1).leader, -2);
       }},
      {"a head that reaches the player dies and its follower leads on at once",
       [](SceneBoard &b) {
         const int head = b.add(6, 5, Head, 0x0E), seg = b.add(7, 5, Segment, 0x0E);
         b.params(head, 10);
         b.stat(head).setI16(StatRecord::Follower, static_cast<std::int16_t>(seg));
         b.stat(seg).setI16(StatRecord::Leader, static_cast<std::int16_t>(head));
       },
       "", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.world.health, 90);
         ASSERT_EQ(g.board.statCount, 2);
         expectAt(g, 1, 6, 5);  // the follower, now a head, took its turn in the head's slot
         expectCell(g, 6, 5, Head, 0x0E);
         expectCell(g, 7, 5, 0, 0);
         EXPECT_EQ(st(g, 1).leader, -1);
         expectAt(g, 2, 0, 0);
       }},
      {"a player's shot breaks a breakable wall",
       [](SceneBoard &b) { b.tile(10, 5, Breakable, 0x0A); }, "1:shift-right", 4,
       [](const GameState &g) {
         EXPECT_EQ(g.world.ammo, 4);
         EXPECT_EQ(g.board.statCount, 0);
         expectCell(g, 10, 5, 0, 0x0A);
         EXPECT_EQ(g.playerDirX, 1);
         expectAt(g, 0, 5, 5);
       },
       [](WorldHeader &h) { h.setI16(WorldHeader::Ammo, 5); }},
      {"a shot flies a cell in the cycle it is fired",
       [](SceneBoard &) {}, "1:shift-right", 1,
       [](const GameState &g) {
         ASSERT_EQ(g.board.statCount, 1);
         expectAt(g, 1, 7, 5);
         EXPECT_EQ(st(g, 1).p1, 0);
         EXPECT_EQ(st(g, 1).p2, 100);
         expectCell(g, 7, 5, Bullet, 0x0F);
       },
       [](WorldHeader &h) { h.setI16(WorldHeader::Ammo, 5); }},
      {"an enemy bullet dies on a gem",
       [](SceneBoard &b) {
         b.step(b.add(7, 5, Bullet, 0x0F), 1, 0).params(1, 1, 100);
         b.tile(8, 5, Gem, 0x0B);
       },
       "", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.board.statCount, 0);
         expectCell(g, 8, 5, Gem, 0x0B);
         expectCell(g, 7, 5, 0, 0);
       }},
      {"a player's bullet takes a gem",
       [](SceneBoard &b) {
         b.step(b.add(7, 5, Bullet, 0x0F), 1, 0).params(1, 0, 100);
         b.tile(8, 5, Gem, 0x0B);
       },
       "", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.board.statCount, 0);
         expectCell(g, 8, 5, 0, 0x0B);
       }},
      {"a ricochet ahead sends a bullet back",
       [](SceneBoard &b) {
         b.step(b.add(7, 5, Bullet, 0x0F), 1, 0).params(1, 1, 100);
         b.tile(8, 5, Ricochet, 0x0A);
       },
       "", 1,
       [](const GameState &g) {
         expectAt(g, 1, 6, 5);
         EXPECT_EQ(st(g, 1).stepX, -1);
       }},
      {"a ricochet beside a blocked bullet turns it away",
       [](SceneBoard &b) {
         b.step(b.add(7, 8, Bullet, 0x0F), 1, 0).params(1, 1, 100);
         b.tile(8, 8, Normal, 0x0E).tile(7, 9, Ricochet, 0x0A);
       },
       "", 1,
       [](const GameState &g) {
         expectAt(g, 1, 7, 7);
         EXPECT_EQ(st(g, 1).stepX, 0);
         EXPECT_EQ(st(g, 1).stepY, -1);
       }},
      {"a star moves on even counts and shines brighter each time it is drawn",
       [](SceneBoard &b) { b.params(b.add(10, 5, Star, 9), 0, 3); }, "", 2,
       [](const GameState &g) {
         expectAt(g, 1, 9, 5);
         EXPECT_EQ(st(g, 1).p2, 1);
         // Drawn by the play's opening transition, at its move and on the
         // odd count: 9 -> 10 -> 11 -> 12.
         expectCell(g, 9, 5, Star, 12);
       }},
      {"a star's time runs out", [](SceneBoard &b) { b.params(b.add(10, 5, Star, 9), 0, 3); }, "", 3,
       [](const GameState &g) {
         EXPECT_EQ(g.board.statCount, 0);
         expectNone(g, Star);
       }},
      {"a spinning gun fires down the player's column",
       [](SceneBoard &b) { b.params(b.add(5, 10, Gun, 0x0F), 8, 9); }, "", 1,
       [](const GameState &g) {
         ASSERT_EQ(g.board.statCount, 2);
         expectAt(g, 2, 5, 8);
         EXPECT_EQ(st(g, 2).p1, 1);
         EXPECT_EQ(st(g, 2).stepY, -1);
       }},
      {"a gun of rate 128 + 9 throws stars", [](SceneBoard &b) { b.params(b.add(5, 10, Gun, 0x0F), 8, 128 + 9); }, "",
       1,
       [](const GameState &g) {
         ASSERT_EQ(g.board.statCount, 2);
         EXPECT_EQ(cell(g, st(g, 2).x, st(g, 2).y).element, Star);
       }},
      {"a train of pushers pushes a boulder",
       [](SceneBoard &b) {
         b.step(b.add(10, 5, Pusher, 0x0F), -1, 0);
         b.step(b.add(11, 5, Pusher, 0x0F), -1, 0);
         b.tile(9, 5, Boulder, 0x07);
       },
       "", 1,
       [](const GameState &g) {
         expectCell(g, 8, 5, Boulder, 0x07);
         expectAt(g, 1, 9, 5);
         expectAt(g, 2, 10, 5);
         expectCell(g, 11, 5, 0, 0);
       }},
      {"slime creeps along a corridor, hardening behind it",
       [](SceneBoard &b) {
         b.params(b.add(10, 10, Slime, 0x0A), 0, 0);
         b.tile(10, 9, Normal).tile(10, 11, Normal).tile(11, 10, Normal);
       },
       "", 1,
       [](const GameState &g) {
         ASSERT_EQ(g.board.statCount, 1);
         expectAt(g, 1, 9, 10);
         expectCell(g, 9, 10, Slime, 0x0A);
         expectCell(g, 10, 10, Breakable, 0x0A);
       }},
      {"walled-in slime hardens",
       [](SceneBoard &b) {
         b.params(b.add(10, 10, Slime, 0x0A), 0, 0);
         b.tile(10, 9, Normal).tile(10, 11, Normal).tile(11, 10, Normal).tile(9, 10, Normal);
       },
       "", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.board.statCount, 0);
         expectCell(g, 10, 10, Breakable, 0x0A);
       }},
      {"slime spreads four ways", [](SceneBoard &b) { b.params(b.add(10, 10, Slime, 0x0A), 1, 1); }, "", 1,
       [](const GameState &g) {
         ASSERT_EQ(g.board.statCount, 4);
         expectAt(g, 1, 10, 9);
         expectCell(g, 10, 10, Breakable, 0x0A);
         expectCell(g, 10, 11, Slime, 0x0A);
         expectCell(g, 9, 10, Slime, 0x0A);
         expectCell(g, 11, 10, Slime, 0x0A);
         for (int i = 2; i <= 4; ++i) {
           EXPECT_EQ(st(g, i).cycle, 3);
           EXPECT_EQ(st(g, i).p2, 1);
         }
       }},
      {"a clockwise conveyor turns a boulder from south-west to west",
       [](SceneBoard &b) {
         b.add(20, 10, Conveyor, 0x0F);
         b.tile(19, 11, Boulder, 0x07);
       },
       "", 1,
       [](const GameState &g) {
         expectCell(g, 19, 10, Boulder, 0x07);
         expectCell(g, 19, 11, 0);
       }},
      {"a counter-clockwise conveyor turns it from south-west to south",
       [](SceneBoard &b) {
         b.add(20, 10, Counter, 0x0F);
         b.tile(19, 11, Boulder, 0x07);
       },
       "", 1,
       [](const GameState &g) {
         expectCell(g, 20, 11, Boulder, 0x07);
         expectCell(g, 19, 11, 0);
       }},
      {"a conveyor carries a creature by its stat",
       [](SceneBoard &b) {
         b.add(20, 10, Conveyor, 0x0F);
         b.add(19, 11, Lion, 0x0C, 0);
       },
       "", 1,
       [](const GameState &g) {
         expectAt(g, 2, 19, 10);
         expectCell(g, 19, 10, Lion, 0x0C);
         expectCell(g, 19, 11, 0, 0);
       }},
      {"a duplicator copies a tile without a stat and stops at rate 9",
       [](SceneBoard &b) {
         b.step(b.add(20, 10, Duplicator, 0x0F), 1, 0).params(1, 5, 9);
         b.tile(21, 10, Gem, 0x0B);
       },
       "", 1,
       [](const GameState &g) {
         expectCell(g, 19, 10, Gem, 0x0B);
         EXPECT_EQ(st(g, 1).p1, 0);
         EXPECT_EQ(st(g, 1).cycle, 0);
       }},
      {"a duplicator copies a stat, its parameters and its cycle",
       [](SceneBoard &b) {
         b.step(b.add(20, 10, Duplicator, 0x0F), 1, 0).params(1, 5, 9);
         b.params(b.add(21, 10, Lion, 0x0C, 0), 7);
       },
       "", 1,
       [](const GameState &g) {
         ASSERT_EQ(g.board.statCount, 3);
         expectAt(g, 3, 19, 10);
         expectCell(g, 19, 10, Lion, 0x0C);
         EXPECT_EQ(st(g, 3).p1, 7);
         EXPECT_EQ(st(g, 3).cycle, 0);
       }},
      {"a duplicator pushes what stands at its output",
       [](SceneBoard &b) {
         b.step(b.add(20, 10, Duplicator, 0x0F), 1, 0).params(1, 5, 9);
         b.tile(21, 10, Gem, 0x0B).tile(19, 10, Boulder, 0x07);
       },
       "", 1,
       [](const GameState &g) {
         expectCell(g, 18, 10, Boulder, 0x07);
         expectCell(g, 19, 10, Gem, 0x0B);
       }},
      {"a duplicator with the player at its output hands it the source",
       [](SceneBoard &b) {
         b.step(b.add(20, 10, Duplicator, 0x0F), 1, 0).params(1, 5, 9);
         b.tile(21, 10, Gem, 0x0B);
       },
       "", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.world.gems, 1);
         EXPECT_EQ(g.world.score, 10);
         expectCell(g, 21, 10, 0, 0x0B);
         expectAt(g, 0, 19, 10);
       },
       {}, 19, 10},
      {"a bomb's blast clears the circle and spares what lies outside",
       [](SceneBoard &b) {
         b.params(b.add(10, 10, Bomb, 0x0F), 2);
         b.add(10, 12, Lion, 0x0C, 0);
         b.tile(12, 10, Breakable, 0x0A).tile(8, 10, Gem, 0x0B).tile(10, 17, Breakable, 0x0A);
       },
       "", 2,
       [](const GameState &g) {
         EXPECT_EQ(g.board.statCount, 0);
         for (auto [x, y] : {std::pair{10, 10}, {12, 10}, {8, 10}, {10, 12}, {17, 10}, {3, 10}}) expectCell(g, x, y, 0);
         // Painted by the blast, emptied by its end: the colour stays.
         EXPECT_GE(cell(g, 3, 10).colour, 9);
         EXPECT_LE(cell(g, 3, 10).colour, 15);
         expectCell(g, 10, 17, Breakable, 0x0A);
         expectCell(g, 10, 16, 0, 0);
         expectCell(g, 19, 10, 0, 0);
       }},
      {"a blink wall shoots its ray", [](SceneBoard &b) {
         b.step(b.add(10, 10, BlinkWall, 0x0E), 1, 0);
         b.tile(15, 10, Solid, 0x0F);
       },
       "", 1,
       [](const GameState &g) {
         for (int x = 11; x <= 14; ++x) expectCell(g, x, 10, RayH, 0x0E);
       }},
      {"and withdraws it the next time", [](SceneBoard &b) {
         b.step(b.add(10, 10, BlinkWall, 0x0E), 1, 0);
         b.tile(15, 10, Solid, 0x0F);
       },
       "", 2,
       [](const GameState &g) {
         for (int x = 11; x <= 14; ++x) expectCell(g, x, 10, 0);
       }},
      {"a blink ray hurts the player and pushes it aside", [](SceneBoard &b) {
         b.step(b.add(10, 10, BlinkWall, 0x0E), 1, 0);
         b.tile(15, 10, Solid, 0x0F);
       },
       "", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.world.health, 90);
         expectAt(g, 0, 13, 9);
         for (int x = 11; x <= 14; ++x) expectCell(g, x, 10, RayH, 0x0E);
       },
       {}, 13, 10},
      {"an object walks until a wall stops it",
       [](SceneBoard &b) {
         b.step(b.add(10, 10, Object, 0x0F), 1, 0);
         b.tile(13, 10, Normal);
       },
       "", 3, [](const GameState &g) { expectAt(g, 1, 12, 10); }},
      {"a scroll's colour cycles through the bright ones", [](SceneBoard &b) { b.add(20, 20, Scroll, 0x0F); }, "", 3,
       [](const GameState &g) { expectCell(g, 20, 20, Scroll, 11); }},
      {"a monitor on a board ends play on its keys", [](SceneBoard &b) { b.add(20, 20, Monitor, 0x07); }, "1:a", 1,
       [](const GameState &g) { EXPECT_TRUE(g.exitRequested); }},
  };
  return cases;
}

void runCase(const ElementCase &c) {
  SCOPED_TRACE(c.name);
  SceneBoard b(c.px, c.py);
  c.build(b);
  GameState g;
  SceneOptions o;
  o.keys = c.keys;
  o.header = c.header;
  o.seed = c.seed;
  startScene(g, {b}, o);
  playCycles(g, c.cycles);
  c.expect(g);
}

TEST(EngineElements, Ticks) {
  for (const ElementCase &c : ticks()) runCase(c);
}

// The player walks east into the element at (6, 5).
std::function<void(SceneBoard &)> east(int element, int colour) {
  return [=](SceneBoard &b) { b.tile(6, 5, element, colour); };
}

TEST(EngineElements, Touches) {
  // The black key's name as the game reads it: 46 bytes before the colour
  // names, of which a message keeps 41.
  static const std::uint8_t junk[46] = {'.', '-', 5, '.', '.', '.', '.', '\\', 4, 'B', 'l', 'u', 'e', 0, 0, 0,
                                        0, 5, 'G', 'r', 'e', 'e', 'n', 0, 0, 0, 4, 'C', 'y', 'a', 'n', 0,
                                        0, 0, 0, 3, 'R', 'e', 'd', 0, 0, 0, 0, 0, 6, 'P'};
  const std::string junk41(reinterpret_cast<const char *>(junk), 41);
  const std::vector<ElementCase> cases = {
      {"ammo", east(5, 0x03), "1:right", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.world.ammo, 5);
         expectAt(g, 0, 6, 5);
         expectCell(g, 5, 5, 0, 0);
         expectCell(g, 6, 5, 4, 0x1F);
         EXPECT_EQ(boardMessage(g), "Ammunition - 5 shots per container.");
       }},
      {"a second ammo: its hint is not shown again",
       [](SceneBoard &b) { b.tile(6, 5, 5, 0x03).tile(7, 5, 5, 0x03); }, "1:right,2:right", 2,
       [](const GameState &g) {
         EXPECT_EQ(g.world.ammo, 10);
         expectAt(g, 0, 7, 5);
         ASSERT_EQ(g.board.statCount, 1);
         EXPECT_EQ(st(g, 1).p2, 200 / 3 - 2);
         EXPECT_FALSE(g.hints.ammo);
       }},
      {"a torch", east(6, 0x06), "1:right", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.world.torches, 1);
         expectAt(g, 0, 6, 5);
         EXPECT_EQ(boardMessage(g), "Torch - used for lighting in the underground.");
       }},
      {"a gem", east(Gem, 0x0B), "1:right", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.world.gems, 1);
         EXPECT_EQ(g.world.health, 101);
         EXPECT_EQ(g.world.score, 10);
         expectAt(g, 0, 6, 5);
         EXPECT_EQ(boardMessage(g), "Gems give you Health!");
       }},
      {"a blue key", east(8, 0x09), "1:right", 1,
       [](const GameState &g) {
         EXPECT_TRUE(keyHeld(g, 1));
         expectAt(g, 0, 6, 5);
         EXPECT_EQ(boardMessage(g), "You now have the Blue key.");
       }},
      {"a blue key already held", east(8, 0x09), "1:right", 1,
       [](const GameState &g) {
         expectAt(g, 0, 5, 5);
         expectCell(g, 6, 5, 8, 0x09);
         EXPECT_EQ(boardMessage(g), "You already have a Blue key!");
       },
       [](WorldHeader &h) { h.setU8(WorldHeader::Keys, 1); }},
      {"a blue door with its key", east(9, 0x1F), "1:right", 1,
       [](const GameState &g) {
         EXPECT_FALSE(keyHeld(g, 1));
         expectAt(g, 0, 6, 5);
         EXPECT_EQ(boardMessage(g), "The Blue door is now open.");
       },
       [](WorldHeader &h) { h.setU8(WorldHeader::Keys, 1); }},
      {"a blue door without", east(9, 0x1F), "1:right", 1,
       [](const GameState &g) {
         expectAt(g, 0, 5, 5);
         expectCell(g, 6, 5, 9, 0x1F);
         EXPECT_EQ(boardMessage(g), "The Blue door is locked!");
       }},
      {"a black key: the game keeps it in the gems' high byte", east(8, 0x08), "1:right", 1,
       [junk41](const GameState &g) {
         EXPECT_EQ(g.world.gems, 256);
         EXPECT_TRUE(keyHeld(g, 0));
         expectAt(g, 0, 6, 5);
         EXPECT_EQ(boardMessage(g), "You now have the " + junk41);
       }},
      {"water", east(Water, 0x1F), "1:right", 1,
       [](const GameState &g) {
         expectAt(g, 0, 5, 5);
         EXPECT_EQ(boardMessage(g), "Your way is blocked by water.");
       }},
      {"forest", east(20, 0x20), "1:right", 1,
       [](const GameState &g) {
         expectAt(g, 0, 6, 5);
         EXPECT_EQ(st(g, 0).under, (GameTile{0, 0x20}));
         EXPECT_EQ(boardMessage(g), "A path is cleared through the forest.");
       }},
      {"a fake wall", east(27, 0x0E), "1:right", 1,
       [](const GameState &g) {
         expectAt(g, 0, 6, 5);
         EXPECT_EQ(st(g, 0).under, (GameTile{27, 0x0E}));
         EXPECT_EQ(boardMessage(g), "A fake wall - secret passage!");
         EXPECT_EQ(st(g, 1).p2, 150 / 3 - 1);
       }},
      {"an invisible wall", east(28, 0x0E), "1:right", 1,
       [](const GameState &g) {
         expectAt(g, 0, 5, 5);
         expectCell(g, 6, 5, Normal, 0x0E);
         EXPECT_EQ(boardMessage(g), "You are blocked by an invisible wall.");
       }},
      {"an energizer, which runs down in the same tick", east(14, 0x05), "1:right", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.world.energizerTicks, 74);
         expectAt(g, 0, 6, 5);
         EXPECT_EQ(boardMessage(g), "Energizer - You are invincible");
       }},
      {"a boulder", east(Boulder, 0x07), "1:right", 1,
       [](const GameState &g) {
         expectCell(g, 7, 5, Boulder, 0x07);
         expectAt(g, 0, 6, 5);
         EXPECT_EQ(st(g, 0).under, (GameTile{0, 0x07}));
       }},
      {"a boulder against a wall",
       [](SceneBoard &b) { b.tile(6, 5, Boulder, 0x07).tile(7, 5, Normal); }, "1:right", 1,
       [](const GameState &g) {
         expectCell(g, 6, 5, Boulder, 0x07);
         expectAt(g, 0, 5, 5);
       }},
      {"a boulder crushes a gem against a wall",
       [](SceneBoard &b) { b.tile(6, 5, Boulder, 0x07).tile(7, 5, Gem, 0x0B).tile(8, 5, Normal); }, "1:right", 1,
       [](const GameState &g) {
         expectCell(g, 7, 5, Boulder, 0x07);
         expectAt(g, 0, 6, 5);
       }},
      {"a north-south slider pushed east", east(25, 0x0E), "1:right", 1,
       [](const GameState &g) {
         expectCell(g, 6, 5, 25, 0x0E);
         expectAt(g, 0, 5, 5);
       }},
      {"an east-west slider pushed east", east(26, 0x0E), "1:right", 1,
       [](const GameState &g) {
         expectCell(g, 7, 5, 26, 0x0E);
         expectAt(g, 0, 6, 5);
       }},
      {"slime", [](SceneBoard &b) { b.add(6, 5, Slime, 0x0A, 0); }, "1:right", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.board.statCount, 0);
         expectCell(g, 6, 5, Breakable, 0x0A);
         expectAt(g, 0, 5, 5);
       }},
      {"a scroll without text", [](SceneBoard &b) { b.add(6, 5, Scroll, 0x0F, 0); }, "1:right", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.board.statCount, 0);
         expectAt(g, 0, 6, 5);
       }},
      {"a lion: the player is hurt and steps where it was",
       [](SceneBoard &b) { b.add(6, 5, Lion, 0x0C, 0); }, "1:right", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.world.health, 90);
         expectAt(g, 0, 6, 5);
         expectCell(g, 6, 5, 4, 0x7F);
         ASSERT_EQ(g.board.statCount, 1);
         expectAt(g, 1, 0, 0);
       }},
      {"a lion while energized: its points", [](SceneBoard &b) { b.add(6, 5, Lion, 0x0C, 0); }, "1:right", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.world.health, 100);
         EXPECT_EQ(g.world.score, 1);
         EXPECT_EQ(g.world.energizerTicks, 9);
         expectAt(g, 0, 6, 5);
         EXPECT_EQ(g.board.statCount, 0);
       },
       [](WorldHeader &h) { h.setI16(WorldHeader::EnergizerCycles, 10); }},
      {"a transporter carries the player through",
       [](SceneBoard &b) { b.step(b.add(10, 5, Transporter, 0x0F), -1, 0); }, "1:left", 1,
       [](const GameState &g) {
         expectAt(g, 0, 9, 5);
         expectCell(g, 9, 5, 4);
         expectCell(g, 11, 5, 0, 0);
       },
       {}, 11, 5},
      {"an unlit bomb: lit, and counting down", [](SceneBoard &b) { b.add(6, 5, Bomb, 0x0F); }, "1:right", 1,
       [](const GameState &g) {
         EXPECT_EQ(st(g, 1).p1, 8);
         expectAt(g, 0, 5, 5);
         EXPECT_EQ(boardMessage(g), "Bomb activated!");
         EXPECT_EQ(st(g, 2).p2, 200 / 3 - 1);
       }},
      {"a lit bomb is pushed", [](SceneBoard &b) { b.params(b.add(6, 5, Bomb, 0x0F), 5); }, "1:right", 1,
       [](const GameState &g) {
         expectAt(g, 1, 7, 5);
         EXPECT_EQ(st(g, 1).p1, 4);
         expectAt(g, 0, 6, 5);
       }},
  };
  for (const ElementCase &c : cases) runCase(c);
}

}  // namespace

namespace {

// The game's own messages reach the right object: each object waits at
// "#end" until its label is sent, then sets a flag.
TEST(EngineElements, TheGamesMessagesReachTheirObjects) {
  const std::vector<ElementCase> cases = {
      {"TOUCH when the player walks into it", [](SceneBoard &b) { b.add(6, 5, Object, 0x0F, 1, "#end\r:touch\r#set hit\r"); },
       "1:right", 1, [](const GameState &g) { EXPECT_TRUE(flagSet(g, "HIT")); }},
      {"THUD when its walk is blocked",
       [](SceneBoard &b) {
         b.step(b.add(10, 10, Object, 0x0F, 1, "#end\r:thud\r#set thud\r"), 1, 0);
         b.tile(11, 10, Normal);
       },
       "", 2, [](const GameState &g) { EXPECT_TRUE(flagSet(g, "THUD")); }},
      {"SHOT when a bullet hits it",
       [](SceneBoard &b) {
         b.add(9, 5, Object, 0x0F, 1, "#end\r:shot\r#set shot\r");
         b.step(b.add(7, 5, Bullet, 0x0F), 1, 0).params(2, 1, 100);
       },
       "", 3,
       [](const GameState &g) {
         EXPECT_TRUE(flagSet(g, "SHOT"));
         EXPECT_EQ(g.board.statCount, 1);
       }},
      {"BOMBED when a bomb goes off beside it",
       [](SceneBoard &b) {
         b.add(12, 10, Object, 0x0F, 1, "#end\r:bombed\r#set boom\r");
         b.params(b.add(10, 10, Bomb, 0x0F), 2);
       },
       "", 2, [](const GameState &g) { EXPECT_TRUE(flagSet(g, "BOOM")); }},
      {"ENERGIZE to every object when the player takes an energizer",
       [](SceneBoard &b) {
         b.tile(6, 5, 14, 0x05);
         b.add(30, 20, Object, 0x0F, 1, "#end\r:energize\r#set en\r");
       },
       "1:right", 1, [](const GameState &g) { EXPECT_TRUE(flagSet(g, "EN")); }},
      {"but a locked object hears none of them",
       [](SceneBoard &b) { b.params(b.add(6, 5, Object, 0x0F, 1, "#end\r:touch\r#set hit\r"), 1, 1); }, "1:right", 2,
       [](const GameState &g) { EXPECT_FALSE(flagSet(g, "HIT")); }},
  };
  for (const ElementCase &c : cases) runCase(c);
}

}  // namespace

namespace {

// The element table and the object-language reader's names are written
// apart; a program's word for each element is its name in the table, in
// upper case, with what is no letter or digit left out.
TEST(EngineElements, TheTablesNamesAreTheWordsProgramsUse) {
  for (int e = 0; e < GameElementCount; ++e) {
    std::string word;
    for (const char *c = gameElements[e].name; *c; ++c)
      if (std::isalnum(static_cast<unsigned char>(*c))) word += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    EXPECT_EQ(word, std::string(oop::elementWord(e))) << "element " << e;
  }
  // Past the table: an inert kind with no name.
  EXPECT_EQ(std::string(elementOf(54).name), "");
  EXPECT_FALSE(elementOf(200).walkable);
  EXPECT_EQ(elementOf(255).touch, nullptr);
  EXPECT_EQ(elementOf(-1).tick, nullptr);
}

}  // namespace

namespace {

// How many numbers each element draws from the random generator in a
// tick.  One draw too many or too few changes every draw after it, so each
// scene is set up for a count that does not depend on the values drawn; the
// generator's state after the cycles is compared with the rule's after the
// loop's own first draw and that count.
struct DrawCase {
  const char *name;
  std::function<void(SceneBoard &)> build;
  int cycles;
  int draws;
};

int blastCells(int cx, int cy, const std::vector<std::pair<int, int>> &spared) {
  int n = 0;
  for (int x = std::max(1, cx - 9); x <= std::min(60, cx + 9); ++x)
    for (int y = std::max(1, cy - 6); y <= std::min(25, cy + 6); ++y)
      if ((x - cx) * (x - cx) + 2 * (y - cy) * (y - cy) < 50 &&
          std::find(spared.begin(), spared.end(), std::pair{x, y}) == spared.end())
        ++n;
  return n;
}

TEST(EngineElements, RandomDrawsPerTick) {
  const std::vector<DrawCase> cases = {
      {"a lion that always seeks: its test, then the seek's draw",
       [](SceneBoard &b) { b.params(b.add(30, 20, Lion, 0x0C), 10); }, 1, 2},
      {"a shark likewise, on dry land", [](SceneBoard &b) { b.params(b.add(30, 20, Shark, 0x07), 10); }, 1, 2},
      {"a tiger far from the player: its firing test and a lion's draws",
       [](SceneBoard &b) { b.params(b.add(30, 20, Tiger, 0x0B), 10, 0); }, 1, 3},
      {"a spinning gun of rate 0", [](SceneBoard &b) { b.params(b.add(30, 20, Gun, 0x0F), 0, 0); }, 1, 1},
      {"an aiming spinning gun of rate 9, off the player's lines",
       [](SceneBoard &b) { b.params(b.add(30, 20, Gun, 0x0F), 8, 9); }, 1, 2},
      {"a resting ruffian that never wakes", [](SceneBoard &b) { b.params(b.add(30, 20, Ruffian, 0x0D), 0, 9); }, 1, 1},
      {"a moving ruffian off the player's lines that walks",
       [](SceneBoard &b) { b.step(b.add(30, 20, Ruffian, 0x0D), 1, 0).params(1, 0, 9); }, 1, 1},
      {"a moving ruffian off the player's lines that is blocked",
       [](SceneBoard &b) {
         b.step(b.add(30, 20, Ruffian, 0x0D), 1, 0).params(1, 0, 9);
         b.tile(31, 20, Normal);
       },
       1, 0},
      {"a moving ruffian in the player's row: its test, the seek, and after the step its rest test",
       [](SceneBoard &b) { b.step(b.add(30, 5, Ruffian, 0x0D), 1, 0).params(1, 8, 9); }, 1, 3},
      {"a head off the player's lines going straight on",
       [](SceneBoard &b) { b.step(b.add(30, 20, Head, 0x0E), -1, 0).params(1, 0, 0); }, 1, 1},
      {"a head in the player's column whose test fails draws again",
       [](SceneBoard &b) { b.step(b.add(5, 15, Head, 0x0E), 0, -1).params(1, 0, 0); }, 1, 2},
      {"a head in the player's column that turns to it",
       [](SceneBoard &b) { b.step(b.add(5, 15, Head, 0x0E), 1, 0).params(1, 10, 0); }, 1, 1},
      {"a blocked head draws its side",
       [](SceneBoard &b) {
         b.step(b.add(30, 20, Head, 0x0E), -1, 0).params(1, 0, 0);
         b.tile(29, 20, Normal);
       },
       1, 3},
      {"a star on an even count seeks", [](SceneBoard &b) { b.params(b.add(30, 20, Star, 9), 0, 3); }, 1, 1},
      {"a star on an odd count", [](SceneBoard &b) { b.params(b.add(30, 20, Star, 9), 0, 4); }, 1, 0},
      {"bears, slime, pushers, conveyors, duplicators, blink walls, transporters, scrolls and a counting bomb draw none",
       [](SceneBoard &b) {
         b.params(b.add(30, 20, Bear, 0x06), 0);
         b.params(b.add(40, 20, Slime, 0x0A), 0, 0);
         b.step(b.add(50, 20, Pusher, 0x0F), -1, 0);
         b.add(30, 10, Conveyor, 0x0F);
         b.tile(31, 11, Boulder, 0x07);
         b.add(40, 10, Counter, 0x0F);
         b.step(b.add(50, 10, Duplicator, 0x0F), 1, 0).params(6, 0, 0);
         b.tile(51, 10, Gem, 0x0B);
         b.step(b.add(20, 15, BlinkWall, 0x0E), 0, 1);
         b.step(b.add(15, 20, Transporter, 0x0F), 1, 0);
         b.add(45, 15, Scroll, 0x0F);
         b.params(b.add(55, 15, Bomb, 0x0F), 6);
       },
       3, 0},
      {"a bomb's blast: one draw a cell of the circle that is empty or breakable after the blow",
       [](SceneBoard &b) {
         b.params(b.add(30, 12, Bomb, 0x0F), 2);
         b.tile(31, 12, Normal).tile(29, 12, Breakable, 0x0A).tile(30, 13, Gem, 0x0B);
       },
       1, blastCells(30, 12, {{30, 12}, {31, 12}})},
  };
  for (const DrawCase &c : cases) {
    SCOPED_TRACE(c.name);
    SceneBoard b;
    c.build(b);
    GameState g;
    SceneOptions o;
    o.seed = 7;
    startScene(g, {b}, o);
    playCycles(g, c.cycles);
    RuleRandom r{7};
    for (int i = 0; i < 1 + c.draws; ++i) r.next(1);
    EXPECT_EQ(g.seed, r.seed);
  }
}

// A stat that removes itself leaves its slot to the next stat.  Some ticks
// make up for it and the next stat still has its turn; others do not, and
// it misses the cycle.  The next stat here is a scroll, whose colour goes
// up by one on each of its turns.
TEST(EngineElements, WhoMakesUpForTheirOwnRemoval) {
  struct Case {
    const char *name;
    std::function<void(SceneBoard &)> build;
    bool nextTicks;
  };
  const std::vector<Case> cases = {
      {"a bomb going off", [](SceneBoard &b) { b.params(b.add(30, 12, Bomb, 0x0F), 1); }, false},
      {"a star burning out", [](SceneBoard &b) { b.params(b.add(30, 12, Star, 9), 0, 1); }, false},
      {"walled-in slime",
       [](SceneBoard &b) {
         b.params(b.add(30, 12, Slime, 0x0A), 0, 0);
         b.tile(30, 11, Normal).tile(30, 13, Normal).tile(29, 12, Normal).tile(31, 12, Normal);
       },
       false},
      {"an object's #die", [](SceneBoard &b) { b.add(30, 12, Object, 0x0F, 1, "#die\r"); }, false},
      {"a bullet against a wall",
       [](SceneBoard &b) {
         b.step(b.add(30, 12, Bullet, 0x0F), 1, 0).params(1, 1, 100);
         b.tile(31, 12, Normal);
       },
       true},
      {"a lion attacking the player", [](SceneBoard &b) { b.params(b.add(6, 5, Lion, 0x0C), 10); }, true},
      {"a bear breaking a wall",
       [](SceneBoard &b) {
         b.params(b.add(30, 12, Bear, 0x06), 0);
         b.tile(29, 12, Breakable, 0x0A);
       },
       true},
      {"a head running into the player", [](SceneBoard &b) { b.step(b.add(6, 5, Head, 0x0E), -1, 0).params(1, 0, 0); },
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SceneBoard b;
    c.build(b);
    b.add(45, 20, Scroll, 9);
    GameState g;
    startScene(g, {b});
    playCycles(g, 1);
    expectCell(g, 45, 20, Scroll, c.nextTicks ? 10 : 9);
  }
}

}  // namespace

namespace {

// A stat is its slot number for the whole of its tick: when a stat below it
// is removed, the rest of the tick acts on the stat that slid into the slot.
TEST(EngineElements, ATickGoesOnWithWhateverHoldsItsSlot) {
  {
    SCOPED_TRACE("a star whose push crushes a stat below it moves the next stat");
    SceneBoard b;
    b.add(8, 5, Lion, 0x0C, 0);
    b.params(b.add(10, 5, Star, 9), 0, 3);
    b.step(b.add(20, 20, Bear, 0x06, 0), 1, 0);
    b.tile(9, 5, Boulder, 0x07).tile(7, 5, Normal);
    GameState g;
    startScene(g, {b});
    playCycles(g, 1);
    ASSERT_EQ(g.board.statCount, 2);
    expectAt(g, 1, 10, 5);  // the star, its step set before the crush
    EXPECT_EQ(st(g, 1).stepX, -1);
    expectCell(g, 8, 5, Boulder, 0x07);
    expectCell(g, 9, 5, 0, 0x07);
    expectAt(g, 2, 21, 20);  // the bear took the star's step
    expectCell(g, 21, 20, Bear, 0x06);
    expectCell(g, 20, 20, 0, 0);
  }
  {
    SCOPED_TRACE("a tiger whose shot hurts the player walks the stat after it when a message timer was below it");
    SceneBoard b;
    // A message timer's stat (only its place counts: a new message removes it).
    b.stats.push_back(statAt(0, 0));
    b.programs.emplace_back();
    b.params(b.add(5, 6, Tiger, 0x0B), 10, 0);
    b.params(b.add(20, 20, Bear, 0x06, 0), 10);
    GameState g;
    SceneOptions o;
    o.seed = 10;
    startScene(g, {b}, o);
    playCycles(g, 1);
    RuleRandom r{10};
    r.next(100);
    ASSERT_EQ(r.next(10), 0);  // the tiger fires
    r.next(10);                // the lion's test, on the bear: it seeks
    const bool across = r.next(2) == 0;
    EXPECT_EQ(g.world.health, 90);
    ASSERT_EQ(g.board.statCount, 3);
    expectAt(g, 1, 5, 6);
    expectAt(g, 2, across ? 19 : 20, across ? 20 : 19);
    expectCell(g, across ? 19 : 20, across ? 20 : 19, Bear, 0x06);
    expectAt(g, 3, 0, 0);
    EXPECT_EQ(st(g, 3).p2, 100 / 3 - 1);
    EXPECT_EQ(g.seed, r.seed);
  }
  {
    SCOPED_TRACE("an object that dies on its walk: the stat after it walks instead");
    SceneBoard b;
    b.step(b.add(30, 12, Object, 0x0F, 1, "#die\r"), 1, 0);
    b.step(b.add(20, 20, Bear, 0x06, 0), 0, 1);
    GameState g;
    startScene(g, {b});
    playCycles(g, 1);
    ASSERT_EQ(g.board.statCount, 1);
    expectCell(g, 30, 12, 0);
    expectCell(g, 31, 12, 0);
    expectAt(g, 1, 20, 21);
    expectCell(g, 20, 21, Bear, 0x06);
  }
}

const std::vector<ElementCase> &quirks() {
  static const std::vector<ElementCase> cases = {
      // Blink rays.
      {"a vertical ray with the east blocked and the west free puts the player east, on the wall",
       [](SceneBoard &b) {
         b.step(b.add(10, 5, BlinkWall, 0x0E), 0, 1);
         b.tile(11, 8, Normal, 0x0C);
       },
       "", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.world.health, 90);
         expectAt(g, 0, 11, 8);
         expectCell(g, 11, 8, 4);
         EXPECT_EQ(st(g, 0).under, (GameTile{Normal, 0x0C}));
         for (int y = 6; y <= 25; ++y) expectCell(g, 10, y, 43, 0x0E);
       },
       {}, 10, 8},
      {"a horizontal ray with the north blocked puts the player south",
       [](SceneBoard &b) {
         b.step(b.add(10, 10, BlinkWall, 0x0E), 1, 0);
         b.tile(15, 10, Solid, 0x0F).tile(13, 9, Normal);
       },
       "", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.world.health, 90);
         expectAt(g, 0, 13, 11);
       },
       {}, 13, 10},
      {"a ray with nowhere to put the player kills it and ends there",
       [](SceneBoard &b) {
         b.step(b.add(10, 10, BlinkWall, 0x0E), 1, 0);
         b.tile(13, 9, Normal).tile(13, 11, Normal);
       },
       "", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.world.health, 0);
         expectAt(g, 0, 13, 10);
         expectCell(g, 12, 10, RayH, 0x0E);
         expectCell(g, 14, 10, 0);
       },
       {}, 13, 10},
      // Transporters: the player at (9, 5) walks east into one facing east.
      {"a transporter whose first cell beyond is walled, with nothing after, carries nothing",
       [](SceneBoard &b) {
         b.step(b.add(10, 5, Transporter, 0x0F), 1, 0);
         b.tile(11, 5, Normal);
       },
       "1:right", 1, [](const GameState &g) { expectAt(g, 0, 9, 5); }, {}, 9, 5},
      {"past a walled first cell, the cell after a transporter facing back is the way out",
       [](SceneBoard &b) {
         b.step(b.add(10, 5, Transporter, 0x0F), 1, 0);
         b.step(b.add(13, 5, Transporter, 0x0F), -1, 0);
         b.tile(11, 5, Normal);
       },
       "1:right", 1,
       [](const GameState &g) {
         expectAt(g, 0, 14, 5);
         expectCell(g, 14, 5, 4);
         expectCell(g, 9, 5, 0);
       },
       {}, 9, 5},
      {"a boulder on the first cell beyond is pushed out of the way",
       [](SceneBoard &b) {
         b.step(b.add(10, 5, Transporter, 0x0F), 1, 0);
         b.tile(11, 5, Boulder, 0x07);
       },
       "1:right", 1,
       [](const GameState &g) {
         expectAt(g, 0, 11, 5);
         expectCell(g, 12, 5, Boulder, 0x07);
       },
       {}, 9, 5},
      {"a transporter entered against its direction does nothing",
       [](SceneBoard &b) { b.step(b.add(10, 5, Transporter, 0x0F), 1, 0); }, "1:left", 1,
       [](const GameState &g) { expectAt(g, 0, 11, 5); }, {}, 11, 5},
      // Duplicators.
      {"a duplicator of rate 10 gets a negative cycle",
       [](SceneBoard &b) { b.step(b.add(20, 10, Duplicator, 0x0F), 1, 0).params(1, 0, 10); }, "", 1,
       [](const GameState &g) {
         EXPECT_EQ(st(g, 1).p1, 1);
         EXPECT_EQ(st(g, 1).cycle, -3);
       }},
      {"a copied star is drawn by its adding and again by the duplicator",
       [](SceneBoard &b) {
         b.step(b.add(20, 10, Duplicator, 0x0F), 1, 0).params(1, 5, 9);
         b.params(b.add(21, 10, Star, 9, 0), 0, 50);
       },
       "", 1,
       [](const GameState &g) {
         ASSERT_EQ(g.board.statCount, 3);
         expectCell(g, 21, 10, Star, 10);  // drawn by the opening transition
         expectCell(g, 19, 10, Star, 12);
         EXPECT_EQ(st(g, 3).p2, 50);
         EXPECT_EQ(st(g, 3).cycle, 0);
       }},
      // Guns.
      {"a gun in the player's row two cells off: the column shot has no direction and fails, the row shot follows",
       [](SceneBoard &b) { b.params(b.add(7, 5, Gun, 0x0F), 8, 9); }, "", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.world.health, 90);
         ASSERT_EQ(g.board.statCount, 2);
         expectAt(g, 2, 0, 0);
       }},
      // Bears.
      {"a bear of sensitivity 9 never moves", [](SceneBoard &b) { b.params(b.add(6, 6, Bear, 0x06), 9); }, "", 3,
       [](const GameState &g) {
         expectAt(g, 1, 6, 6);
         EXPECT_EQ(g.world.health, 100);
       }},
      // Centipedes.
      {"a head with no way on turns the centipede round",
       [](SceneBoard &b) {
         const int head = b.add(10, 10, Head, 0x0E), seg = b.add(11, 10, Segment, 0x0E, 0);
         b.step(head, -1, 0).params(head, 0, 0);
         b.stat(head).setI16(StatRecord::Follower, static_cast<std::int16_t>(seg));
         b.stat(seg).setI16(StatRecord::Leader, static_cast<std::int16_t>(head));
         b.tile(9, 10, Normal).tile(10, 9, Normal).tile(10, 11, Normal);
       },
       "", 1,
       [](const GameState &g) {
         expectCell(g, 10, 10, Segment, 0x0E);
         expectCell(g, 11, 10, Head, 0x0E);
         EXPECT_EQ(st(g, 1).stepX, 0);
         EXPECT_EQ(st(g, 1).stepY, 0);
         EXPECT_EQ(st(g, 1).leader, 2);
         EXPECT_EQ(st(g, 1).follower, -1);
         EXPECT_EQ(st(g, 2).leader, 1);
         EXPECT_EQ(st(g, 2).follower, 1);
       }},
      // Conveyors.
      {"a conveyor carries the player by its stat, in its own colour",
       [](SceneBoard &b) { b.add(6, 4, Conveyor, 0x0F); }, "", 1,
       [](const GameState &g) {
         expectAt(g, 0, 5, 4);
         expectCell(g, 5, 4, 4, 0x1F);
         expectCell(g, 5, 5, 0, 0);
       }},
      {"a conveyor moving two creatures onto each other's cells moves the lower slot twice",
       [](SceneBoard &b) {
         b.add(20, 10, Conveyor, 0x0F);
         b.add(19, 11, Lion, 0x0C, 0);  // south-west, to the west
         b.add(19, 10, Lion, 0x0E, 0);  // west, to the north-west
       },
       "", 1,
       [](const GameState &g) {
         // The cells look turned; the first lion went on to the north-west
         // with the second one's tile, the second stayed.
         expectAt(g, 2, 19, 9);
         expectAt(g, 3, 19, 10);
         expectCell(g, 19, 9, Lion, 0x0E);
         expectCell(g, 19, 10, Lion, 0x0C);
         expectCell(g, 19, 11, 0, 0);
         EXPECT_EQ(st(g, 2).under, (GameTile{0, 0}));
       }},
      {"a wall in a conveyor's ring holds back what comes after it",
       [](SceneBoard &b) {
         b.add(20, 10, Conveyor, 0x0F);
         b.tile(19, 10, Normal).tile(19, 11, Boulder, 0x07).tile(21, 11, Gem, 0x0B);
       },
       "", 1,
       [](const GameState &g) {
         expectCell(g, 19, 11, Boulder, 0x07);
         expectCell(g, 19, 10, Normal);
         expectCell(g, 20, 11, Gem, 0x0B);
         expectCell(g, 21, 11, 0);
       }},
      // Objects without a stat: the game's messages go to stat 1, locked or not.
      {"a bullet on an object tile without a stat sends SHOT to a locked stat 1",
       [](SceneBoard &b) {
         b.params(b.add(30, 20, Object, 0x0F, 1, "#end\r:shot\r#set shot\r"), 1, 1);
         b.step(b.add(7, 5, Bullet, 0x0F), 1, 0).params(2, 1, 100);
         b.tile(9, 5, Object, 0x0F);
       },
       "", 3,
       [](const GameState &g) {
         EXPECT_TRUE(flagSet(g, "SHOT"));
         EXPECT_EQ(g.board.statCount, 1);
       }},
      {"touching an object tile without a stat sends TOUCH to a locked stat 1",
       [](SceneBoard &b) {
         b.params(b.add(30, 20, Object, 0x0F, 1, "#end\r:touch\r#set hit\r"), 1, 1);
         b.tile(6, 5, Object, 0x0F);
       },
       "1:right", 2, [](const GameState &g) { EXPECT_TRUE(flagSet(g, "HIT")); }},
      // The black door: its key is the gems' high byte.
      {"a black door opens with 256 gems or more, and takes the 256",
       east(9, 0x0F), "1:right", 1,
       [](const GameState &g) {
         EXPECT_EQ(g.world.gems, 44);
         expectAt(g, 0, 6, 5);
         const std::string m = boardMessage(g);
         ASSERT_EQ(m.size(), 58u);
         EXPECT_EQ(m.substr(0, 6), "The .-");
         EXPECT_EQ(m.substr(50), " door is");
       },
       [](WorldHeader &h) { h.setI16(WorldHeader::Gems, 300); }},
  };
  return cases;
}

TEST(EngineElements, Quirks) {
  for (const ElementCase &c : quirks()) runCase(c);
}

// A slime spreading on a full board: the add does nothing, and the speed
// meant for the new slime lands on the last stat there is.
TEST(EngineElements, SlimeOnAFullBoardWritesItsSpeedOnTheLastStat) {
  SceneBoard b;
  b.params(b.add(30, 12, Slime, 0x0A), 5, 5);
  b.tile(31, 12, Normal).tile(29, 12, Normal);  // north and south are open
  while (b.stats.size() < 151) {
    const int n = static_cast<int>(b.stats.size());
    b.params(b.add(1 + n % 60, 15 + n / 60, Normal, 0x0E, 0), 0, 77);
  }
  GameState g;
  startScene(g, {b});
  ASSERT_EQ(g.board.statCount, 150);
  playCycles(g, 1);
  EXPECT_EQ(g.board.statCount, 150);
  expectAt(g, 1, 30, 11);
  expectCell(g, 30, 12, Breakable, 0x0A);
  expectCell(g, 30, 13, 0);
  EXPECT_EQ(st(g, 150).p2, 5);
  EXPECT_EQ(st(g, 149).p2, 77);
}

}  // namespace
