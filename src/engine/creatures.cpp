// Every element's tick but the player's: creatures, guns, the message
// timer, bombs, stars, bullets, conveyors, duplicators, blink walls,
// pushers, slime, centipedes and objects.  Each addresses its stat by slot
// number throughout: a removal below it puts the next stat in that slot,
// and the rest of the tick acts on that one, as in the game.
#include <array>
#include <cstdlib>

#include "engine/elements.h"

namespace {
constexpr int NeighbourX[4] = {0, 0, -1, 1}, NeighbourY[4] = {-1, 1, 0, 0};
bool walkableAt(const GameState &g, int x, int y) { return elementOf(tileAt(g, x, y).element).walkable; }
GameStat &slot(GameState &g, int i) { return statSlot(g, i); }
}  // namespace

void tickMessageTimer(GameState &g, int i) {
  GameStat &s = slot(g, i);
  if (s.x != 0) return;
  s.p2 = static_cast<std::uint8_t>(s.p2 - 1);
  if (s.p2 != 0) return;
  removeStat(g, i);
  --g.currentStatTicked;
  drawBorder(g);
  g.board.info.message[0] = 0;
}

void tickMonitor(GameState &g, int) {
  std::uint8_t k = g.input.key;
  if (k >= 'a' && k <= 'z') k = static_cast<std::uint8_t>(k - 32);
  switch (k) {
    case GameKeyEscape: case 'A': case 'E': case 'H': case 'N': case 'P': case 'Q': case 'R': case 'S': case 'W': case '|':
      g.exitRequested = true;
      break;
    default:
      break;
  }
}

void tickScroll(GameState &g, int i) {
  const GameStat &s = slot(g, i);
  GameTile &t = tileAt(g, s.x, s.y);
  t.colour = static_cast<std::uint8_t>(t.colour + 1);
  if (t.colour > 15) t.colour = 9;
  drawTile(g, s.x, s.y);
}

void tickDuplicator(GameState &g, int i) {
  GameStat &s = slot(g, i);
  if (s.p1 <= 4) {
    ++s.p1;
    drawTile(g, s.x, s.y);
  } else {
    s.p1 = 0;
    if (tileAt(g, s.x - s.stepX, s.y - s.stepY).element == EPlayer) {
      // The player stands at the output: it touches the source, with the
      // input direction as it stands.
      const int sx = s.x + s.stepX, sy = s.y + s.stepY;
      const ElementDef &e = elementOf(tileAt(g, sx, sy).element);
      if (e.touch) e.touch(g, sx, sy, 0, g.input.deltaX, g.input.deltaY);
    } else {
      if (tileAt(g, s.x - s.stepX, s.y - s.stepY).element != EEmpty)
        pushTile(g, s.x - s.stepX, s.y - s.stepY, -s.stepX, -s.stepY);
      if (tileAt(g, s.x - s.stepX, s.y - s.stepY).element == EEmpty) {
        const int sx = s.x + s.stepX, sy = s.y + s.stepY;
        const int k = statAt(g, sx, sy);
        if (k > 0) {
          if (g.board.statCount < 174) {
            const GameTile source = tileAt(g, sx, sy);
            addStat(g, s.x - s.stepX, s.y - s.stepY, source.element, source.colour, slot(g, k).cycle, slot(g, k));
            drawTile(g, s.x - s.stepX, s.y - s.stepY);
          }
        } else if (k != 0) {
          tileAt(g, s.x - s.stepX, s.y - s.stepY) = tileAt(g, sx, sy);
          drawTile(g, s.x - s.stepX, s.y - s.stepY);
        }
      }
    }
    s.p1 = 0;
    drawTile(g, s.x, s.y);
  }
  s.cycle = static_cast<std::int16_t>((9 - s.p2) * 3);
}

void tickBomb(GameState &g, int i) {
  GameStat &s = slot(g, i);
  if (s.p1 == 0) return;
  --s.p1;
  drawTile(g, s.x, s.y);
  if (s.p1 == 1) {
    blast(g, s.x, s.y, 1);
  } else if (s.p1 == 0) {
    const int x = s.x, y = s.y;
    // No making up for its own removal: the next stat misses this cycle.
    removeStat(g, i);
    blast(g, x, y, 2);
  }
}

void tickStar(GameState &g, int i) {
  GameStat &s = slot(g, i);
  s.p2 = static_cast<std::uint8_t>(s.p2 - 1);
  if (s.p2 == 0) {
    // No making up for its own removal: the next stat misses this cycle.
    removeStat(g, i);
    return;
  }
  if (s.p2 % 2 != 0) {
    drawTile(g, s.x, s.y);
    return;
  }
  seekDirection(g, s.x, s.y, s.stepX, s.stepY);
  const int ax = s.x + s.stepX, ay = s.y + s.stepY;
  const int e = tileAt(g, ax, ay).element;
  if (e == EPlayer || e == EBreakable) {
    attack(g, i, ax, ay);
    return;
  }
  if (!elementOf(e).walkable) pushTile(g, ax, ay, s.stepX, s.stepY);
  // The test is on the cell ahead, the move is of whatever now holds this
  // slot (a crushed stat below it shifts the next one in).
  const int now = tileAt(g, ax, ay).element;
  if (elementOf(now).walkable || now == EWater) moveStat(g, i, s.x + s.stepX, s.y + s.stepY);
}

namespace {
// The eight cells around a conveyor, from south-west round through west.
constexpr int RingX[8] = {-1, 0, 1, 1, 1, 0, -1, -1}, RingY[8] = {1, 1, 1, 0, -1, -1, -1, 0};

void turnConveyor(GameState &g, int x, int y, int direction) {
  const int first = direction == 1 ? 0 : 7, end = direction == 1 ? 8 : -1;
  std::array<GameTile, 8> saved;
  bool can = true;
  for (int i = first; i != end; i += direction) {
    saved[static_cast<std::size_t>(i)] = tileAt(g, x + RingX[i], y + RingY[i]);
    const GameTile &t = saved[static_cast<std::size_t>(i)];
    if (t.element == EEmpty)
      can = true;
    else if (!elementOf(t.element).pushable)
      can = false;
  }
  for (int i = first; i != end; i += direction) {
    const GameTile t = saved[static_cast<std::size_t>(i)];
    const int px = x + RingX[i], py = y + RingY[i];
    if (can) {
      if (elementOf(t.element).pushable) {
        const int to = (i - direction + 8) % 8;
        const int dx = x + RingX[to], dy = y + RingY[to];
        if (elementOf(t.element).cycle > -1) {
          // An element that has stats moves by its stat; a cell of one
          // without a stat moves the stat-less stand-in instead.
          const GameTile here = tileAt(g, px, py);
          const int k = statAt(g, px, py);
          tileAt(g, px, py) = t;
          tileAt(g, dx, dy).element = EEmpty;
          moveStat(g, k, dx, dy);
          tileAt(g, px, py) = here;
        } else {
          tileAt(g, dx, dy) = t;
          drawTile(g, dx, dy);
        }
        if (!elementOf(saved[static_cast<std::size_t>((i + direction + 8) % 8)].element).pushable) {
          tileAt(g, px, py).element = EEmpty;
          drawTile(g, px, py);
        }
      } else {
        can = false;
      }
    } else if (t.element == EEmpty) {
      can = true;
    } else if (!elementOf(t.element).pushable) {
      can = false;
    }
  }
}
}  // namespace

void tickClockwise(GameState &g, int i) {
  const GameStat &s = slot(g, i);
  const int x = s.x, y = s.y;
  drawTile(g, x, y);
  turnConveyor(g, x, y, 1);
}

void tickCounter(GameState &g, int i) {
  const GameStat &s = slot(g, i);
  const int x = s.x, y = s.y;
  drawTile(g, x, y);
  turnConveyor(g, x, y, -1);
}

void tickBullet(GameState &g, int i) {
  GameStat &s = slot(g, i);
  bool first = true;
  for (;;) {
    const int tx = s.x + s.stepX, ty = s.y + s.stepY;
    const int e = tileAt(g, tx, ty).element;
    const ElementDef &def = elementOf(e);
    if (def.walkable || e == EWater) {
      moveStat(g, i, tx, ty);
      return;
    }
    if (e == ERicochet && first) {
      s.stepX = static_cast<std::int16_t>(-s.stepX);
      s.stepY = static_cast<std::int16_t>(-s.stepY);
      first = false;
      continue;
    }
    if (e == EBreakable || (def.destructible && (e == EPlayer || s.p1 == 0))) {
      if (def.score != 0) {
        g.world.score = static_cast<std::int16_t>(g.world.score + def.score);
        updateSidebar(g);
      }
      attack(g, i, tx, ty);
      return;
    }
    if (tileAt(g, s.x + s.stepY, s.y + s.stepX).element == ERicochet && first) {
      const std::int16_t old = s.stepX;
      s.stepX = static_cast<std::int16_t>(-s.stepY);
      s.stepY = static_cast<std::int16_t>(-old);
      first = false;
      continue;
    }
    if (tileAt(g, s.x - s.stepY, s.y - s.stepX).element == ERicochet && first) {
      const std::int16_t old = s.stepX;
      s.stepX = s.stepY;
      s.stepY = old;
      first = false;
      continue;
    }
    removeStat(g, i);
    --g.currentStatTicked;
    // A stat-less object or scroll: stat 1 sends it to itself (see
    // touchObject).
    if (e == EObject || e == EScroll) sendMessage(g, -statAt(g, tx, ty), "SHOT");
    return;
  }
}

void tickBlinkWall(GameState &g, int i) {
  GameStat &s = slot(g, i);
  if (s.p3 == 0) s.p3 = static_cast<std::uint8_t>(s.p1 + 1);
  if (s.p3 != 1) {
    --s.p3;
    return;
  }
  int ix = s.x + s.stepX, iy = s.y + s.stepY;
  const int ray = s.stepX != 0 ? EBlinkRayH : EBlinkRayV;
  // The wall's colour is read from its cell each time: a stat removed below
  // this one moves the next stat into the slot.
  while (tileAt(g, ix, iy).element == ray && tileAt(g, ix, iy).colour == tileAt(g, s.x, s.y).colour) {
    tileAt(g, ix, iy).element = EEmpty;
    drawTile(g, ix, iy);
    ix += s.stepX;
    iy += s.stepY;
    s.p3 = static_cast<std::uint8_t>(s.p2 * 2 + 1);
  }
  if (s.x + s.stepX != ix || s.y + s.stepY != iy) return;
  bool end = false;
  do {
    if (tileAt(g, ix, iy).element != EEmpty && elementOf(tileAt(g, ix, iy).element).destructible) damageTile(g, ix, iy);
    if (tileAt(g, ix, iy).element == EPlayer) {
      const int p = statAt(g, ix, iy);
      if (s.stepX != 0) {
        if (tileAt(g, ix, iy - 1).element == EEmpty)
          moveStat(g, p, ix, iy - 1);
        else if (tileAt(g, ix, iy + 1).element == EEmpty)
          moveStat(g, p, ix, iy + 1);
      } else {
        if (tileAt(g, ix + 1, iy).element == EEmpty)
          moveStat(g, p, ix + 1, iy);
        else if (tileAt(g, ix - 1, iy).element == EEmpty)
          moveStat(g, p, ix + 1, iy);  // the game's own slip: west is free, but the player goes east
      }
      if (tileAt(g, ix, iy).element == EPlayer) {
        if (p == 0) {
          while (g.world.health > 0) damageStat(g, 0);
        } else {
          // A player tile that is not the player's own stat: the game
          // removes stats here until it hangs; it is damaged once.
          damageStat(g, p);
        }
        end = true;
      }
    }
    if (tileAt(g, ix, iy).element == EEmpty) {
      tileAt(g, ix, iy) = GameTile{static_cast<std::uint8_t>(ray), tileAt(g, s.x, s.y).colour};
      drawTile(g, ix, iy);
    } else {
      end = true;
    }
    ix += s.stepX;
    iy += s.stepY;
  } while (!end);
  s.p3 = static_cast<std::uint8_t>(s.p2 * 2 + 1);
}

void tickTransporter(GameState &g, int i) {
  const GameStat &s = slot(g, i);
  drawTile(g, s.x, s.y);
}

void tickBear(GameState &g, int i) {
  GameStat &s = slot(g, i);
  const GameStat &p = g.board.stats[0];
  const int reach = 8 - s.p1;
  int dx = 0, dy = 0;
  if (s.x != p.x && std::abs(s.y - p.y) <= reach) {
    dx = sign(p.x - s.x);
  } else if (std::abs(s.x - p.x) <= reach) {
    dy = sign(p.y - s.y);
  }
  const int tx = s.x + dx, ty = s.y + dy;
  const int e = tileAt(g, tx, ty).element;
  if (elementOf(e).walkable)
    moveStat(g, i, tx, ty);
  else if (e == EPlayer || e == EBreakable)
    attack(g, i, tx, ty);
}

void tickRuffian(GameState &g, int i) {
  GameStat &s = slot(g, i);
  const GameStat &p = g.board.stats[0];
  if (s.stepX == 0 && s.stepY == 0) {
    if (s.p2 + 8 <= gameRandom(g, 17)) {
      if (s.p1 >= gameRandom(g, 9))
        seekDirection(g, s.x, s.y, s.stepX, s.stepY);
      else
        randomDirection(g, s.stepX, s.stepY);
    }
    return;
  }
  if ((s.y == p.y || s.x == p.x) && gameRandom(g, 9) <= s.p1) seekDirection(g, s.x, s.y, s.stepX, s.stepY);
  const int tx = s.x + s.stepX, ty = s.y + s.stepY;
  const int e = tileAt(g, tx, ty).element;
  if (e == EPlayer) {
    attack(g, i, tx, ty);
  } else if (elementOf(e).walkable) {
    moveStat(g, i, tx, ty);
    if (s.p2 + 8 <= gameRandom(g, 17)) {
      s.stepX = 0;
      s.stepY = 0;
    }
  } else {
    s.stepX = 0;
    s.stepY = 0;
  }
}

void tickObject(GameState &g, int i) {
  if (slot(g, i).dataPos >= 0) runStatProgram(g, i, "Interaction");
  // Whatever holds the slot after the program walks: the object itself, or
  // the stat that slid in when it died.
  GameStat &s = slot(g, i);
  if (s.stepX == 0 && s.stepY == 0) return;
  if (walkableAt(g, s.x + s.stepX, s.y + s.stepY))
    moveStat(g, i, s.x + s.stepX, s.y + s.stepY);
  else
    sendMessage(g, -i, "THUD");
}

void tickSlime(GameState &g, int i) {
  GameStat &s = slot(g, i);
  if (s.p1 < s.p2) {
    ++s.p1;
    return;
  }
  const std::uint8_t colour = tileAt(g, s.x, s.y).colour;
  s.p1 = 0;
  const int startX = s.x, startY = s.y;
  int spread = 0;
  for (int d = 0; d < 4; ++d) {
    const int nx = startX + NeighbourX[d], ny = startY + NeighbourY[d];
    if (!walkableAt(g, nx, ny)) continue;
    if (spread == 0) {
      moveStat(g, i, nx, ny);
      tileAt(g, startX, startY) = GameTile{EBreakable, colour};
      drawTile(g, startX, startY);
    } else {
      addStat(g, nx, ny, ESlime, colour, elementOf(ESlime).cycle, defaultStat());
      // On a full board this lands on the last stat there is.
      statSlot(g, g.board.statCount).p2 = s.p2;
    }
    ++spread;
  }
  if (spread == 0) {
    // No making up for its own removal: the next stat misses this cycle.
    removeStat(g, i);
    tileAt(g, startX, startY) = GameTile{EBreakable, colour};
    drawTile(g, startX, startY);
  }
}

namespace {
// A lion's or shark's step: at random when its intelligence (P1) is below
// a draw of 10, else toward the player.
void wanderOrSeek(GameState &g, const GameStat &s, std::int16_t &dx, std::int16_t &dy) {
  if (s.p1 < gameRandom(g, 10))
    randomDirection(g, dx, dy);
  else
    seekDirection(g, s.x, s.y, dx, dy);
}
}  // namespace

void tickShark(GameState &g, int i) {
  GameStat &s = slot(g, i);
  std::int16_t dx, dy;
  wanderOrSeek(g, s, dx, dy);
  const int tx = s.x + dx, ty = s.y + dy;
  const int e = tileAt(g, tx, ty).element;
  if (e == EWater)
    moveStat(g, i, tx, ty);
  else if (e == EPlayer)
    attack(g, i, tx, ty);
}

namespace {
// An aimed shot of a gun or a tiger: along the player's column when close
// to it, else along the player's row.
void aimedShot(GameState &g, int i, int element) {
  const GameStat &s = slot(g, i);
  const GameStat &p = g.board.stats[0];
  bool shot = false;
  if (std::abs(s.x - p.x) <= 2) shot = shoot(g, element, s.x, s.y, 0, sign(p.y - s.y), 1);
  if (!shot && std::abs(s.y - p.y) <= 2) shoot(g, element, s.x, s.y, sign(p.x - s.x), 0, 1);
}
}  // namespace

void tickSpinningGun(GameState &g, int i) {
  const GameStat &s = slot(g, i);
  drawTile(g, s.x, s.y);
  const int element = s.p2 >= 128 ? EStar : EBullet;
  if (gameRandom(g, 9) >= s.p2 % 128) return;
  if (gameRandom(g, 9) <= s.p1) {
    aimedShot(g, i, element);
  } else {
    std::int16_t dx, dy;
    randomDirection(g, dx, dy);
    shoot(g, element, s.x, s.y, dx, dy, 1);
  }
}

void tickPusher(GameState &g, int i) {
  // A train of pushers moves as one: each calls the one behind it.  The
  // train cannot turn back on itself, so this ends.
  const int startX = slot(g, i).x, startY = slot(g, i).y;
  {
    const GameStat &s = slot(g, i);
    if (!walkableAt(g, s.x + s.stepX, s.y + s.stepY)) pushTile(g, s.x + s.stepX, s.y + s.stepY, s.stepX, s.stepY);
  }
  // The pusher finds itself again after the push.
  const int self = statAt(g, startX, startY);
  GameStat &s = slot(g, self);
  if (!walkableAt(g, s.x + s.stepX, s.y + s.stepY)) return;
  moveStat(g, self, s.x + s.stepX, s.y + s.stepY);
  const int bx = s.x - 2 * s.stepX, by = s.y - 2 * s.stepY;
  if (tileAt(g, bx, by).element != EPusher) return;
  const int behind = statAt(g, bx, by);
  const GameStat &b = slot(g, behind);
  if (b.stepX == s.stepX && b.stepY == s.stepY) tickPusher(g, behind);
}

void tickLion(GameState &g, int i) {
  GameStat &s = slot(g, i);
  std::int16_t dx, dy;
  wanderOrSeek(g, s, dx, dy);
  const int tx = s.x + dx, ty = s.y + dy;
  const int e = tileAt(g, tx, ty).element;
  if (elementOf(e).walkable)
    moveStat(g, i, tx, ty);
  else if (e == EPlayer)
    attack(g, i, tx, ty);
}

void tickTiger(GameState &g, int i) {
  const GameStat &s = slot(g, i);
  const int element = s.p2 >= 128 ? EStar : EBullet;
  if (gameRandom(g, 10) * 3 <= s.p2 % 128) aimedShot(g, i, element);
  tickLion(g, i);
}

namespace {
bool freeForHead(const GameState &g, int x, int y) {
  const int e = tileAt(g, x, y).element;
  return elementOf(e).walkable || e == EPlayer;
}
// Slots a chain can name: 0..151.  Others (only in damaged boards) end it.
bool inTable(int i) { return i >= 0 && i < GameStatSlots; }
}  // namespace

void tickHead(GameState &g, int i) {
  GameStat &s = slot(g, i);
  const GameStat &p = g.board.stats[0];
  if (s.x == p.x && gameRandom(g, 10) < s.p1) {
    s.stepY = static_cast<std::int16_t>(sign(p.y - s.y));
    s.stepX = 0;
  } else if (s.y == p.y && gameRandom(g, 10) < s.p1) {
    s.stepX = static_cast<std::int16_t>(sign(p.x - s.x));
    s.stepY = 0;
  } else if (gameRandom(g, 10) * 4 < s.p2 || (s.stepX == 0 && s.stepY == 0)) {
    randomDirection(g, s.stepX, s.stepY);
  }
  if (!freeForHead(g, s.x + s.stepX, s.y + s.stepY)) {
    const int ix = s.stepX, iy = s.stepY;
    const int turnedX = (gameRandom(g, 2) * 2 - 1) * s.stepY;
    s.stepY = static_cast<std::int16_t>((gameRandom(g, 2) * 2 - 1) * s.stepX);
    s.stepX = static_cast<std::int16_t>(turnedX);
    if (!freeForHead(g, s.x + s.stepX, s.y + s.stepY)) {
      s.stepX = static_cast<std::int16_t>(-s.stepX);
      s.stepY = static_cast<std::int16_t>(-s.stepY);
      if (!freeForHead(g, s.x + s.stepX, s.y + s.stepY)) {
        if (freeForHead(g, s.x - ix, s.y - iy)) {
          s.stepX = static_cast<std::int16_t>(-ix);
          s.stepY = static_cast<std::int16_t>(-iy);
        } else {
          s.stepX = 0;
          s.stepY = 0;
        }
      }
    }
  }

  if (s.stepX == 0 && s.stepY == 0) {
    // Turning round: the head becomes a segment, the chain's links swap,
    // the last segment becomes the head.  A chain that comes back on
    // itself (a damaged board) would swap for ever; it stops at the stat
    // met again.
    tileAt(g, s.x, s.y).element = ESegment;
    s.leader = -1;
    std::array<bool, GameStatSlots> seen{};
    int current = i;
    seen[static_cast<std::size_t>(i)] = true;
    while (slot(g, current).follower > 0) {
      const int next = slot(g, current).follower;
      slot(g, current).follower = slot(g, current).leader;
      slot(g, current).leader = static_cast<std::int16_t>(next);
      if (!inTable(next) || seen[static_cast<std::size_t>(next)]) break;
      seen[static_cast<std::size_t>(next)] = true;
      current = next;
    }
    GameStat &last = slot(g, current);
    last.follower = last.leader;
    tileAt(g, last.x, last.y).element = EHead;
    return;
  }

  if (tileAt(g, s.x + s.stepX, s.y + s.stepY).element == EPlayer) {
    if (s.follower != -1) {
      GameStat &f = slot(g, s.follower);
      tileAt(g, f.x, f.y).element = EHead;
      f.stepX = s.stepX;
      f.stepY = s.stepY;
      drawTile(g, f.x, f.y);
    }
    attack(g, i, s.x + s.stepX, s.y + s.stepY);
    return;
  }

  moveStat(g, i, s.x + s.stepX, s.y + s.stepY);
  // Pulling the chain, link by link.  A chain that comes back to a stat it
  // has pulled (re-saved worlds with every link 0) hangs the game; it stops
  // there instead.
  std::array<bool, GameStatSlots> pulled{};
  int current = i;
  while (current != -1) {
    if (!inTable(current) || pulled[static_cast<std::size_t>(current)]) break;
    pulled[static_cast<std::size_t>(current)] = true;
    GameStat &c = slot(g, current);
    const int tx = c.x - c.stepX, ty = c.y - c.stepY;
    const int ix = c.stepX, iy = c.stepY;
    if (c.follower < 0) {
      // A loose segment behind or beside the cell just left joins on; a
      // stat-less one reads the stand-in's leader, 1, and never does.
      const int cells[3][2] = {{tx - ix, ty - iy}, {tx - iy, ty - ix}, {tx + iy, ty + ix}};
      for (const auto &cell : cells) {
        if (tileAt(g, cell[0], cell[1]).element != ESegment) continue;
        const int k = statAt(g, cell[0], cell[1]);
        if (statSlot(g, k).leader < 0) {
          c.follower = static_cast<std::int16_t>(k);
          break;
        }
      }
    }
    if (c.follower > 0) {
      GameStat &f = slot(g, c.follower);
      f.leader = static_cast<std::int16_t>(current);
      f.p1 = c.p1;
      f.p2 = c.p2;
      f.stepX = static_cast<std::int16_t>(tx - f.x);
      f.stepY = static_cast<std::int16_t>(ty - f.y);
      moveStat(g, c.follower, tx, ty);
    }
    current = c.follower;
  }
}

void tickSegment(GameState &g, int i) {
  GameStat &s = slot(g, i);
  if (s.leader >= 0) return;
  if (s.leader < -1)
    tileAt(g, s.x, s.y).element = EHead;
  else
    --s.leader;
}
