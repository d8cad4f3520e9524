// The operations on the board in play that every element shares: tiles and
// stats, adding, removing and moving stats, pushing, damage, shooting, the
// random generator and directions, messages, keys and flags.
#include <algorithm>
#include <cstring>

#include "engine/game.h"

// ---- Tiles and stats ------------------------------------------------------------

GameTile &tileAt(GameState &g, int x, int y) {
  if (x >= 0 && x < GameWidth && y >= 0 && y < GameHeight) return g.board.tiles[x][y];
  g.outside = GameTile{EBoardEdge, 0};
  return g.outside;
}

const GameTile &tileAt(const GameState &g, int x, int y) {
  static const GameTile edge{EBoardEdge, 0};
  if (x >= 0 && x < GameWidth && y >= 0 && y < GameHeight) return g.board.tiles[x][y];
  return edge;
}

GameStat &statSlot(GameState &g, int i) {
  if (i >= 0 && i < GameStatSlots) return g.board.stats[static_cast<std::size_t>(i)];
  return g.noStat;
}

const GameStat &statSlot(const GameState &g, int i) {
  if (i >= 0 && i < GameStatSlots) return g.board.stats[static_cast<std::size_t>(i)];
  return g.noStat;
}

int statAt(const GameState &g, int x, int y) {
  if (x < 0 || x > 255 || y < 0 || y > 255) return -1;
  const int last = std::min<int>(g.board.statCount, GameStatSlots - 1);
  for (int i = 0; i <= last; ++i) {
    const GameStat &s = g.board.stats[static_cast<std::size_t>(i)];
    if (s.x == x && s.y == y) return i;
  }
  return -1;
}

GameStat defaultStat() { return GameStat{}; }

void addStat(GameState &g, int x, int y, int element, int colour, int cycle, const GameStat &from) {
  GameBoard &b = g.board;
  if (b.statCount >= GameMaxStatCount) return;
  const GameStat copy = from;  // `from` may be a slot about to be written
  ++b.statCount;
  GameStat &s = b.stats[static_cast<std::size_t>(b.statCount)];
  s = copy;
  s.x = static_cast<std::uint8_t>(x);
  s.y = static_cast<std::uint8_t>(y);
  s.cycle = static_cast<std::int16_t>(cycle);
  GameTile &t = tileAt(g, x, y);
  s.under = t;
  s.dataPos = 0;
  if (copy.program) {
    // Its own copy: a copy of a bound object is not bound to anything.
    const std::size_t n = copy.dataLen > 0 ? std::min<std::size_t>(static_cast<std::size_t>(copy.dataLen), copy.program->size())
                                           : copy.program->size();
    s.program = std::make_shared<std::vector<std::uint8_t>>(copy.program->begin(), copy.program->begin() + static_cast<long>(n));
  }
  if (elementOf(t.element).placeableOnTop)
    t.colour = static_cast<std::uint8_t>((colour & 0x0F) + (t.colour & 0x70));
  else
    t.colour = static_cast<std::uint8_t>(colour);
  t.element = static_cast<std::uint8_t>(element);
  if (y > 0) drawTile(g, x, y);
}

void removeStat(GameState &g, int i) {
  GameBoard &b = g.board;
  // The game would shift every stat onto the player's slot for a stat-less
  // tile (slot -1), and count below -1 past the last stat: neither is done.
  if (i < 0 || i >= GameStatSlots || b.statCount < 0) return;
  GameStat &s = b.stats[static_cast<std::size_t>(i)];
  if (i < g.currentStatTicked) --g.currentStatTicked;
  tileAt(g, s.x, s.y) = s.under;
  if (s.y > 0) drawTile(g, s.x, s.y);
  for (int j = 1; j <= b.statCount; ++j) {
    GameStat &o = b.stats[static_cast<std::size_t>(j)];
    if (o.follower >= i) o.follower = o.follower == i ? -1 : static_cast<std::int16_t>(o.follower - 1);
    if (o.leader >= i) o.leader = o.leader == i ? -1 : static_cast<std::int16_t>(o.leader - 1);
  }
  // The slot above the new count keeps a copy of the last stat: the game
  // reads it after a stat removed itself.
  for (int j = i + 1; j <= b.statCount; ++j) b.stats[static_cast<std::size_t>(j - 1)] = b.stats[static_cast<std::size_t>(j)];
  --b.statCount;
}

namespace {
bool inTorchCircle(int dx, int dy) { return dx * dx + 2 * dy * dy < 50; }
}  // namespace

void moveStat(GameState &g, int i, int x, int y) {
  GameStat &s = statSlot(g, i);
  const GameTile oldUnder = s.under;
  GameTile &to = tileAt(g, x, y);
  s.under = to;
  GameTile &own = tileAt(g, s.x, s.y);
  if (own.element == EPlayer)
    to.colour = own.colour;
  else if (to.element == EEmpty)
    to.colour = own.colour & 0x0F;
  else
    to.colour = static_cast<std::uint8_t>((own.colour & 0x0F) + (to.colour & 0x70));
  to.element = own.element;
  own = oldUnder;
  const int oldX = s.x, oldY = s.y;
  s.x = static_cast<std::uint8_t>(x);
  s.y = static_cast<std::uint8_t>(y);
  drawTile(g, s.x, s.y);
  drawTile(g, oldX, oldY);
  if (i == 0 && g.board.info.isDark && g.world.torchTicks > 0) {
    const int nx = s.x, ny = s.y;
    if ((oldX - nx) * (oldX - nx) + (oldY - ny) * (oldY - ny) == 1) {
      for (int cx = std::max(1, nx - 11); cx <= std::min(60, nx + 11); ++cx)
        for (int cy = std::max(1, ny - 8); cy <= std::min(25, ny + 8); ++cy)
          if (inTorchCircle(oldX - cx, oldY - cy) != inTorchCircle(nx - cx, ny - cy)) drawTile(g, cx, cy);
    } else {
      blast(g, oldX, oldY, 0);
      blast(g, nx, ny, 0);
    }
  }
}

void moveTile(GameState &g, int ox, int oy, int nx, int ny) {
  const int k = statAt(g, ox, oy);
  if (k >= 0) {
    moveStat(g, k, nx, ny);
    return;
  }
  tileAt(g, nx, ny) = tileAt(g, ox, oy);
  drawTile(g, nx, ny);
  tileAt(g, ox, oy).element = EEmpty;
  drawTile(g, ox, oy);
}

void pushTile(GameState &g, int x, int y, int dx, int dy) {
  // A push without a step would push the same tile for ever (the game runs
  // out of stack): nothing moves.
  if (dx == 0 && dy == 0) return;
  const int e = tileAt(g, x, y).element;
  if (!((e == ESliderNS && dx == 0) || (e == ESliderEW && dy == 0) || elementOf(e).pushable)) return;
  const int nx = x + dx, ny = y + dy;
  if (tileAt(g, nx, ny).element == ETransporter)
    transporterCarry(g, x, y, dx, dy);
  else if (tileAt(g, nx, ny).element != EEmpty)
    pushTile(g, nx, ny, dx, dy);
  const ElementDef &n = elementOf(tileAt(g, nx, ny).element);
  if (!n.walkable && n.destructible && tileAt(g, nx, ny).element != EPlayer) damageTile(g, nx, ny);
  if (elementOf(tileAt(g, nx, ny).element).walkable) moveTile(g, x, y, nx, ny);
}

void damageStat(GameState &g, int i) {
  if (i != 0) {
    removeStat(g, i);
    return;
  }
  GameWorldInfo &w = g.world;
  if (w.health <= 0) return;
  w.health = static_cast<std::int16_t>(w.health - 10);
  updateSidebar(g);
  showMessage(g, 100, "Ouch!");
  GameStat &p = g.board.stats[0];
  tileAt(g, p.x, p.y).colour = 0x7F;
  if (w.health > 0) {
    w.boardTimeSec = 0;
    if (g.board.info.reenterWhenZapped) {
      tileAt(g, p.x, p.y).element = EEmpty;
      drawTile(g, p.x, p.y);
      const int oldX = p.x, oldY = p.y;
      p.x = g.board.info.startPlayerX;
      p.y = g.board.info.startPlayerY;
      blast(g, oldX, oldY, 0);
      blast(g, p.x, p.y, 0);
      g.paused = true;
    }
  }
}

void damageTile(GameState &g, int x, int y) {
  const int k = statAt(g, x, y);
  if (k >= 0) {
    damageStat(g, k);
    return;
  }
  tileAt(g, x, y).element = EEmpty;
  drawTile(g, x, y);
}

void attack(GameState &g, int attacker, int x, int y) {
  if (attacker == 0 && g.world.energizerTicks > 0) {
    g.world.score = static_cast<std::int16_t>(g.world.score + elementOf(tileAt(g, x, y).element).score);
    updateSidebar(g);
  } else {
    damageStat(g, attacker);
  }
  // Made up for the attacker's own removal; an attacker below the running
  // stat lowers the counter twice, as in the game.
  if (attacker > 0 && attacker <= g.currentStatTicked) --g.currentStatTicked;
  if (tileAt(g, x, y).element == EPlayer && g.world.energizerTicks > 0) {
    // The points come from whatever now stands in the attacker's slot.
    const GameStat &a = statSlot(g, attacker);
    g.world.score = static_cast<std::int16_t>(g.world.score + elementOf(tileAt(g, a.x, a.y).element).score);
    updateSidebar(g);
  } else {
    damageTile(g, x, y);
  }
}

bool shoot(GameState &g, int element, int x, int y, int dx, int dy, int source) {
  const int tx = x + dx, ty = y + dy;
  const GameTile target = tileAt(g, tx, ty);
  const ElementDef &t = elementOf(target.element);
  if (t.walkable || target.element == EWater) {
    addStat(g, tx, ty, element, elementOf(element).colour, 1, defaultStat());
    // On a full board these land on the last stat there is.
    GameStat &s = statSlot(g, g.board.statCount);
    s.p1 = static_cast<std::uint8_t>(source);
    s.stepX = static_cast<std::int16_t>(dx);
    s.stepY = static_cast<std::int16_t>(dy);
    s.p2 = 100;
    return true;
  }
  // "The target is the player" compared with the source as a boolean byte.
  if (target.element == EBreakable ||
      (t.destructible && (target.element == EPlayer ? 1 : 0) == source && g.world.energizerTicks <= 0)) {
    damageTile(g, tx, ty);
    return true;
  }
  return false;
}

void transporterCarry(GameState &g, int x, int y, int dx, int dy) {
  const int t = statAt(g, x + dx, y + dy);
  // A stat-less transporter reads the stand-in's step (256): it never carries.
  const GameStat &ts = statSlot(g, t);
  if (ts.stepX != dx || ts.stepY != dy) return;
  // A transporter without a step would scan its own cell for ever.
  if (dx == 0 && dy == 0) return;
  int ix = ts.x, iy = ts.y, nx = -1, ny = -1;
  bool valid = true;
  // The scan ends at the edge; outside the board every cell reads as edge.
  for (;;) {
    ix += dx;
    iy += dy;
    const int e = tileAt(g, ix, iy).element;
    if (e == EBoardEdge) break;
    if (valid) {
      valid = false;
      if (!elementOf(e).walkable) pushTile(g, ix, iy, dx, dy);
      if (elementOf(tileAt(g, ix, iy).element).walkable) {
        nx = ix;
        ny = iy;
        break;
      }
      nx = -1;
    }
    if (tileAt(g, ix, iy).element == ETransporter) {
      const GameStat &o = statSlot(g, statAt(g, ix, iy));
      if (o.stepX == -dx && o.stepY == -dy) valid = true;
    }
  }
  if (nx != -1) {
    const GameStat &again = statSlot(g, t);
    moveTile(g, again.x - dx, again.y - dy, nx, ny);
  }
}

// ---- Directions and chance ------------------------------------------------------

int gameRandom(GameState &g, int n) {
  g.seed = g.seed * 134775813u + 1u;
  const unsigned range = static_cast<unsigned>(n) & 0xFFFFu;
  if (range == 0) return 0;
  return static_cast<int>(((g.seed >> 16) & 0xFFFFu) % range);
}

void randomDirection(GameState &g, std::int16_t &dx, std::int16_t &dy) {
  dx = static_cast<std::int16_t>(gameRandom(g, 3) - 1);
  dy = dx == 0 ? static_cast<std::int16_t>(gameRandom(g, 2) * 2 - 1) : std::int16_t(0);
}

void seekDirection(GameState &g, int x, int y, std::int16_t &dx, std::int16_t &dy) {
  const GameStat &p = g.board.stats[0];
  dx = 0;
  dy = 0;
  if (gameRandom(g, 2) == 0 || p.y == y) dx = static_cast<std::int16_t>(sign(p.x - x));
  if (dx == 0) dy = static_cast<std::int16_t>(sign(p.y - y));
  if (g.world.energizerTicks > 0) {
    dx = static_cast<std::int16_t>(-dx);
    dy = static_cast<std::int16_t>(-dy);
  }
}

// ---- Messages, the sidebar, counters ---------------------------------------------

void showMessage(GameState &g, int duration, const std::string &text) {
  const int timer = statAt(g, 0, 0);
  if (timer >= 0) {
    removeStat(g, timer);
    drawBorder(g);
  }
  if (text.empty()) return;
  addStat(g, 0, 0, EMessageTimer, 0, 1, defaultStat());
  // Written to the last stat even when a full board refused the timer.
  statSlot(g, g.board.statCount).p2 = static_cast<std::uint8_t>(duration / (g.tickTimeDuration + 1));
  assignCounted(g.board.info.message.data(), 58, text);
}

void showHint(GameState &g, bool &notShown, int duration, const std::string &text) {
  if (notShown) showMessage(g, duration, text);
  notShown = false;
}

void updateSidebar(GameState &g) {
  if (g.world.health < 0) g.world.health = 0;
}

bool keyHeld(const GameState &g, int key) {
  // Key 0 (a black key or door) is the byte before key 1: the high byte of
  // the gems.
  if (key == 0) return (static_cast<std::uint16_t>(g.world.gems) >> 8) != 0;
  if (key < 1 || key > 7) return false;
  return g.world.keys[static_cast<std::size_t>(key - 1)] != 0;
}

void setKey(GameState &g, int key, bool held) {
  if (key == 0) {
    const int low = static_cast<std::uint16_t>(g.world.gems) & 0xFF;
    g.world.gems = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (held ? 0x100 : 0)));
    return;
  }
  if (key < 1 || key > 7) return;
  g.world.keys[static_cast<std::size_t>(key - 1)] = held ? 1 : 0;
}

void assignCounted(std::uint8_t *counted, std::size_t capacity, std::string_view text) {
  const std::size_t n = std::min(capacity, text.size());
  counted[0] = static_cast<std::uint8_t>(n);
  if (n > 0) std::memcpy(counted + 1, text.data(), n);
}

std::string countedText(const std::uint8_t *counted, std::size_t capacity) {
  const std::size_t n = std::min<std::size_t>(counted[0], capacity);
  return std::string(reinterpret_cast<const char *>(counted + 1), n);
}

namespace {
bool flagIs(const std::array<std::uint8_t, 21> &flag, std::string_view name) {
  return flag[0] == name.size() && std::memcmp(flag.data() + 1, name.data(), name.size()) == 0;
}
}  // namespace

bool flagSet(const GameState &g, std::string_view name) {
  if (name.size() > 20) return false;
  for (const auto &f : g.world.flags)
    if (flagIs(f, name)) return true;
  return false;
}

void setFlag(GameState &g, std::string_view name) {
  if (flagSet(g, name)) return;
  // The first free slot of the first nine, or else the tenth, whatever it holds.
  std::size_t i = 0;
  while (i < 9 && g.world.flags[i][0] != 0) ++i;
  assignCounted(g.world.flags[i].data(), 20, name);
}

void clearFlag(GameState &g, std::string_view name) {
  int found = -1;
  for (std::size_t i = 0; i < g.world.flags.size(); ++i)
    if (name.size() <= 20 && flagIs(g.world.flags[i], name)) found = static_cast<int>(i);
  if (found >= 0) assignCounted(g.world.flags[static_cast<std::size_t>(found)].data(), 20, "");
}

std::string boardName(const GameState &g) { return countedText(g.board.name.data(), 50); }
std::string boardMessage(const GameState &g) { return countedText(g.board.info.message.data(), 58); }
