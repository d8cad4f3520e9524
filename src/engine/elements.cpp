// The element table of the game, 0 to 53, with each element's own drawing
// and what happens when the player touches it.  The ticks are in
// creatures.cpp and player.cpp.
#include <string>

#include "engine/elements.h"

namespace {

// ---- Drawing ----------------------------------------------------------------------

std::uint8_t drawLine(const GameState &g, int x, int y) {
  static const std::uint8_t chars[16] = {249, 208, 210, 186, 181, 188, 187, 185, 198, 200, 201, 204, 205, 202, 203, 206};
  static const int dx[4] = {0, 0, -1, 1}, dy[4] = {-1, 1, 0, 0};
  int mask = 0;
  for (int i = 0; i < 4; ++i) {
    const int e = tileAt(g, x + dx[i], y + dy[i]).element;
    if (e == ELine || e == EBoardEdge) mask |= 1 << i;
  }
  return chars[mask];
}

std::uint8_t drawClockwise(const GameState &g, int, int) {
  static const std::uint8_t chars[4] = {179, '/', 196, '\\'};
  return chars[(g.currentTick / 3) % 4];
}

std::uint8_t drawCounter(const GameState &g, int, int) {
  static const std::uint8_t chars[4] = {'\\', 196, '/', 179};
  return chars[(g.currentTick / 2) % 4];
}

std::uint8_t drawSpinningGun(const GameState &g, int, int) {
  static const std::uint8_t chars[8] = {24, 24, 26, 26, 25, 25, 27, 27};
  return chars[g.currentTick % 8];
}

std::uint8_t drawBomb(const GameState &g, int x, int y) {
  const int p1 = statSlot(g, statAt(g, x, y)).p1;
  return p1 <= 1 ? 11 : static_cast<std::uint8_t>(48 + p1);
}

std::uint8_t drawDuplicator(const GameState &g, int x, int y) {
  switch (statSlot(g, statAt(g, x, y)).p1) {
    case 2: return 249;
    case 3: return 248;
    case 4: return 111;
    case 5: return 79;
    default: return 250;
  }
}

std::uint8_t drawTransporter(const GameState &g, int x, int y) {
  const GameStat &s = statSlot(g, statAt(g, x, y));
  // A cycle of 0 divides by zero in the game; it draws as a cycle of 1 here.
  const int cycle = s.cycle == 0 ? 1 : s.cycle;
  const int phase = (g.currentTick / cycle) % 4;
  static const std::uint8_t upDown[8] = {'^', '~', '^', '-', 'v', '_', 'v', '-'};
  static const std::uint8_t leftRight[8] = {'(', '<', '(', 179, ')', '>', ')', 179};
  const int index = (s.stepX == 0 ? s.stepY : s.stepX) * 2 + 2 + phase;
  // A step past -1..1 (or a negative cycle) points outside the strings;
  // the game then shows whatever lies there.
  if (index < 0 || index > 7) return '?';
  return s.stepX == 0 ? upDown[index] : leftRight[index];
}

std::uint8_t drawStar(const GameState &g, int, int) {
  static const std::uint8_t chars[4] = {179, '/', 196, '\\'};
  return chars[g.currentTick % 4];
}

std::uint8_t drawObject(const GameState &g, int x, int y) { return statSlot(g, statAt(g, x, y)).p1; }

std::uint8_t drawPusher(const GameState &g, int x, int y) {
  const GameStat &s = statSlot(g, statAt(g, x, y));
  if (s.stepX == 1) return 16;
  if (s.stepX == -1) return 17;
  if (s.stepY == -1) return 30;
  return 31;
}

// ---- Touching -----------------------------------------------------------------------

// The colour names of keys and doors.  Key 0 (colour 0 or 8) has none: the
// game reads the bytes before the table, a text of 46 bytes, ".-", 5,
// "....\" and the table's own first bytes.
std::string keyName(int k) {
  static const char *const names[8] = {nullptr, "Blue", "Green", "Cyan", "Red", "Purple", "Yellow", "White"};
  if (k >= 1 && k <= 7) return names[k];
  static const std::uint8_t junk[46] = {'.', '-', 5,   '.', '.', '.', '.', '\\', 4,   'B', 'l', 'u', 'e', 0, 0, 0,
                                        0,   5,   'G', 'r', 'e', 'e', 'n', 0,    0,   0,   4,   'C', 'y', 'a', 'n', 0,
                                        0,   0,   0,   3,   'R', 'e', 'd', 0,    0,   0,   0,   0,   6,   'P'};
  return std::string(reinterpret_cast<const char *>(junk), sizeof junk);
}

void touchBoardEdge(GameState &g, int, int, int source, std::int16_t &dx, std::int16_t &dy) {
  const GameStat &p = g.board.stats[0];
  int entryX = p.x, entryY = p.y, side;
  if (dy == -1) {
    side = 0;
    entryY = 25;
  } else if (dy == 1) {
    side = 1;
    entryY = 1;
  } else if (dx == -1) {
    side = 2;
    entryX = 60;
  } else {
    side = 3;
    entryX = 1;
  }
  const int to = g.board.info.neighbours[static_cast<std::size_t>(side)];
  if (to == 0) return;
  const int from = g.world.currentBoard;
  changeBoard(g, to);
  // A player off the playfield (a damaged world) would enter through the
  // edge itself and go round the boards for ever: the way is blocked.
  const bool inside = entryX >= 1 && entryX <= 60 && entryY >= 1 && entryY <= 25;
  if (inside && tileAt(g, entryX, entryY).element != EPlayer) {
    const ElementDef &e = elementOf(tileAt(g, entryX, entryY).element);
    if (e.touch) e.touch(g, entryX, entryY, source, dx, dy);
  }
  const int e = tileAt(g, entryX, entryY).element;
  if (inside && (elementOf(e).walkable || e == EPlayer)) {
    if (e != EPlayer) moveStat(g, 0, entryX, entryY);
    drawTransition(g);
    dx = 0;
    dy = 0;
    enterBoard(g);
  } else {
    changeBoard(g, from);
  }
}

void touchAmmo(GameState &g, int x, int y, int, std::int16_t &, std::int16_t &) {
  g.world.ammo = static_cast<std::int16_t>(g.world.ammo + 5);
  tileAt(g, x, y).element = EEmpty;
  updateSidebar(g);
  showHint(g, g.hints.ammo, 200, "Ammunition - 5 shots per container.");
}

void touchTorch(GameState &g, int x, int y, int, std::int16_t &, std::int16_t &) {
  g.world.torches = static_cast<std::int16_t>(g.world.torches + 1);
  tileAt(g, x, y).element = EEmpty;
  drawTile(g, x, y);
  updateSidebar(g);
  showHint(g, g.hints.torch, 200, "Torch - used for lighting in the underground.");
}

void touchGem(GameState &g, int x, int y, int, std::int16_t &, std::int16_t &) {
  g.world.gems = static_cast<std::int16_t>(g.world.gems + 1);
  g.world.health = static_cast<std::int16_t>(g.world.health + 1);
  g.world.score = static_cast<std::int16_t>(g.world.score + 10);
  tileAt(g, x, y).element = EEmpty;
  updateSidebar(g);
  showHint(g, g.hints.gem, 200, "Gems give you Health!");
}

void touchKey(GameState &g, int x, int y, int, std::int16_t &, std::int16_t &) {
  const int k = tileAt(g, x, y).colour % 8;
  if (keyHeld(g, k)) {
    showMessage(g, 200, "You already have a " + keyName(k) + " key!");
    return;
  }
  setKey(g, k, true);
  tileAt(g, x, y).element = EEmpty;
  updateSidebar(g);
  showMessage(g, 200, "You now have the " + keyName(k) + " key.");
}

void touchDoor(GameState &g, int x, int y, int, std::int16_t &, std::int16_t &) {
  const int k = (tileAt(g, x, y).colour / 16) % 8;
  if (keyHeld(g, k)) {
    tileAt(g, x, y).element = EEmpty;
    drawTile(g, x, y);
    setKey(g, k, false);
    updateSidebar(g);
    showMessage(g, 200, "The " + keyName(k) + " door is now open.");
  } else {
    showMessage(g, 200, "The " + keyName(k) + " door is locked!");
  }
}

void touchScroll(GameState &g, int x, int y, int, std::int16_t &, std::int16_t &) {
  const int k = statAt(g, x, y);
  // A scroll without a stat would run and remove the game's slot -1: it
  // reads nothing and stays.
  if (k < 0) return;
  g.board.stats[static_cast<std::size_t>(k)].dataPos = 0;
  runStatProgram(g, k, "Scroll");
  const int now = statAt(g, x, y);
  if (now >= 0) removeStat(g, now);
}

void touchPassage(GameState &g, int x, int y, int, std::int16_t &dx, std::int16_t &dy) {
  passageTeleport(g, x, y);
  dx = 0;
  dy = 0;
}

void touchBomb(GameState &g, int x, int y, int, std::int16_t &dx, std::int16_t &dy) {
  // A stat-less bomb lights the stand-in, whose count then stays lit.
  const int k = statAt(g, x, y);
  GameStat &b = statSlot(g, k);
  if (b.p1 == 0) {
    b.p1 = 9;
    drawTile(g, b.x, b.y);
    showMessage(g, 200, "Bomb activated!");
  } else {
    pushTile(g, b.x, b.y, dx, dy);
  }
}

void touchEnergizer(GameState &g, int x, int y, int, std::int16_t &, std::int16_t &) {
  tileAt(g, x, y).element = EEmpty;
  drawTile(g, x, y);
  g.world.energizerTicks = 75;
  updateSidebar(g);
  showHint(g, g.hints.energizer, 200, "Energizer - You are invincible");
  sendMessage(g, 0, "ALL:ENERGIZE");
}

void touchDamaging(GameState &g, int x, int y, int source, std::int16_t &, std::int16_t &) { attack(g, source, x, y); }

void touchWater(GameState &g, int, int, int, std::int16_t &, std::int16_t &) {
  showMessage(g, 100, "Your way is blocked by water.");
}

void touchForest(GameState &g, int x, int y, int, std::int16_t &, std::int16_t &) {
  tileAt(g, x, y).element = EEmpty;
  drawTile(g, x, y);
  showHint(g, g.hints.forest, 200, "A path is cleared through the forest.");
}

void touchPushable(GameState &g, int x, int y, int, std::int16_t &dx, std::int16_t &dy) { pushTile(g, x, y, dx, dy); }

void touchFake(GameState &g, int, int, int, std::int16_t &, std::int16_t &) {
  showHint(g, g.hints.fake, 150, "A fake wall - secret passage!");
}

void touchInvisible(GameState &g, int x, int y, int, std::int16_t &, std::int16_t &) {
  tileAt(g, x, y).element = ENormal;
  drawTile(g, x, y);
  showMessage(g, 100, "You are blocked by an invisible wall.");
}

void touchTransporter(GameState &g, int x, int y, int, std::int16_t &dx, std::int16_t &dy) {
  transporterCarry(g, x - dx, y - dy, dx, dy);
  dx = 0;
  dy = 0;
}

void touchObject(GameState &g, int x, int y, int, std::int16_t &, std::int16_t &) {
  // A stat-less object makes this a send from stat 1 to itself, which
  // reaches it even when it is locked.
  sendMessage(g, -statAt(g, x, y), "TOUCH");
}

void touchSlime(GameState &g, int x, int y, int, std::int16_t &, std::int16_t &) {
  const std::uint8_t colour = tileAt(g, x, y).colour;
  damageStat(g, statAt(g, x, y));
  tileAt(g, x, y) = GameTile{EBreakable, colour};
  drawTile(g, x, y);
}

constexpr bool D = true, P = true, V = true, T = true, W = true, _ = false;

}  // namespace

void passageTeleport(GameState &g, int x, int y) {
  const std::uint8_t colour = tileAt(g, x, y).colour;
  // A stat-less passage reads the stand-in's P3, 0: the title board.
  changeBoard(g, statSlot(g, statAt(g, x, y)).p3);
  int nx = 0, ny = 0;
  for (int ix = 1; ix <= 60; ++ix)
    for (int iy = 1; iy <= 25; ++iy) {
      const GameTile &t = g.board.tiles[ix][iy];
      if (t.element == EPassage && t.colour == colour) {
        nx = ix;
        ny = iy;
      }
    }
  GameStat &p = g.board.stats[0];
  tileAt(g, p.x, p.y) = GameTile{EEmpty, 0};
  if (nx != 0) {
    p.x = static_cast<std::uint8_t>(nx);
    p.y = static_cast<std::uint8_t>(ny);
  }
  g.paused = true;
  drawTransition(g);
  enterBoard(g);
}

// clang-format off
const ElementDef gameElements[GameElementCount] = {
  //  char colour  D  P  V  T  W  cycle score name             draw             tick                touch
  {' ', 0x70, _, P, _, _, W, -1, 0, "Empty",        nullptr,         nullptr,            nullptr},
  {' ', 0xFF, _, _, _, _, _, -1, 0, "",             nullptr,         nullptr,            touchBoardEdge},
  {' ', 0xFF, _, _, _, _, _, -1, 0, "",             nullptr,         tickMessageTimer,   nullptr},
  {' ', 0x07, _, _, _, _, _,  1, 0, "Monitor",      nullptr,         tickMonitor,        nullptr},
  {  2, 0x1F, D, P, V, _, _,  1, 0, "Player",       nullptr,         tickPlayer,         nullptr},
  {132, 0x03, _, P, _, _, _, -1, 0, "Ammo",         nullptr,         nullptr,            touchAmmo},
  {157, 0x06, _, _, V, _, _, -1, 0, "Torch",        nullptr,         nullptr,            touchTorch},
  {  4, 0xFF, D, P, _, _, _, -1, 0, "Gem",          nullptr,         nullptr,            touchGem},
  { 12, 0xFF, _, P, _, _, _, -1, 0, "Key",          nullptr,         nullptr,            touchKey},
  { 10, 0xFE, _, _, _, _, _, -1, 0, "Door",         nullptr,         nullptr,            touchDoor},
  {232, 0x0F, _, P, _, _, _,  1, 0, "Scroll",       nullptr,         tickScroll,         touchScroll},
  {240, 0xFE, _, _, V, _, _,  0, 0, "Passage",      nullptr,         nullptr,            touchPassage},
  {250, 0x0F, _, _, _, _, _,  2, 0, "Duplicator",   drawDuplicator,  tickDuplicator,     nullptr},
  { 11, 0xFF, _, P, _, _, _,  6, 0, "Bomb",         drawBomb,        tickBomb,           touchBomb},
  {127, 0x05, _, _, _, _, _, -1, 0, "Energizer",    nullptr,         nullptr,            touchEnergizer},
  {'S', 0x0F, _, _, _, _, _,  1, 0, "Star",         drawStar,        tickStar,           touchDamaging},
  {'/', 0xFF, _, _, _, _, _,  3, 0, "Clockwise",    drawClockwise,   tickClockwise,      nullptr},
  {'\\',0xFF, _, _, _, _, _,  2, 0, "Counter",      drawCounter,     tickCounter,        nullptr},
  {248, 0x0F, D, _, _, _, _,  1, 0, "Bullet",       nullptr,         tickBullet,         touchDamaging},
  {176, 0xF9, _, _, _, T, _, -1, 0, "Water",        nullptr,         nullptr,            touchWater},
  {176, 0x20, _, _, _, _, _, -1, 0, "Forest",       nullptr,         nullptr,            touchForest},
  {219, 0xFF, _, _, _, _, _, -1, 0, "Solid",        nullptr,         nullptr,            nullptr},
  {178, 0xFF, _, _, _, _, _, -1, 0, "Normal",       nullptr,         nullptr,            nullptr},
  {177, 0xFF, _, _, _, _, _, -1, 0, "Breakable",    nullptr,         nullptr,            nullptr},
  {254, 0xFF, _, P, _, _, _, -1, 0, "Boulder",      nullptr,         nullptr,            touchPushable},
  { 18, 0xFF, _, _, _, _, _, -1, 0, "Slider (NS)",  nullptr,         nullptr,            touchPushable},
  { 29, 0xFF, _, _, _, _, _, -1, 0, "Slider (EW)",  nullptr,         nullptr,            touchPushable},
  {178, 0xFF, _, _, _, T, W, -1, 0, "Fake",         nullptr,         nullptr,            touchFake},
  {' ', 0xFF, _, _, _, _, _, -1, 0, "Invisible",    nullptr,         nullptr,            touchInvisible},
  {206, 0xFF, _, _, _, _, _,  1, 0, "Blink wall",   nullptr,         tickBlinkWall,      nullptr},
  {197, 0xFF, _, _, _, _, _,  2, 0, "Transporter",  drawTransporter, tickTransporter,    touchTransporter},
  {206, 0xFF, _, _, _, _, _, -1, 0, "Line",         drawLine,        nullptr,            nullptr},
  {'*', 0x0A, _, _, _, _, _, -1, 0, "Ricochet",     nullptr,         nullptr,            nullptr},
  {205, 0xFF, _, _, _, _, _, -1, 0, "",             nullptr,         nullptr,            nullptr},
  {153, 0x06, D, P, _, _, _,  3, 1, "Bear",         nullptr,         tickBear,           touchDamaging},
  {  5, 0x0D, D, P, _, _, _,  1, 2, "Ruffian",      nullptr,         tickRuffian,        touchDamaging},
  {  2, 0xFF, _, _, _, _, _,  3, 0, "Object",       drawObject,      tickObject,         touchObject},
  {'*', 0xFF, _, _, _, _, _,  3, 0, "Slime",        nullptr,         tickSlime,          touchSlime},
  {'^', 0x07, _, _, _, _, _,  3, 0, "Shark",        nullptr,         tickShark,          nullptr},
  { 24, 0xFF, _, _, _, _, _,  2, 0, "Spinning gun", drawSpinningGun, tickSpinningGun,    nullptr},
  { 16, 0xFF, _, _, _, _, _,  4, 0, "Pusher",       drawPusher,      tickPusher,         nullptr},
  {234, 0x0C, D, P, _, _, _,  2, 1, "Lion",         nullptr,         tickLion,           touchDamaging},
  {227, 0x0B, D, P, _, _, _,  2, 2, "Tiger",        nullptr,         tickTiger,          touchDamaging},
  {186, 0xFF, _, _, _, _, _, -1, 0, "",             nullptr,         nullptr,            nullptr},
  {233, 0xFF, D, _, _, _, _,  2, 1, "Head",         nullptr,         tickHead,           touchDamaging},
  {'O', 0xFF, D, _, _, _, _,  2, 3, "Segment",      nullptr,         tickSegment,        touchDamaging},
  {' ', 0xFF, _, _, _, _, _, -1, 0, "",             nullptr,         nullptr,            nullptr},
  {' ', 0xFF, _, _, _, _, _, -1, 0, "",             nullptr,         nullptr,            nullptr},
  {' ', 0xFF, _, _, _, _, _, -1, 0, "",             nullptr,         nullptr,            nullptr},
  {' ', 0xFF, _, _, _, _, _, -1, 0, "",             nullptr,         nullptr,            nullptr},
  {' ', 0xFF, _, _, _, _, _, -1, 0, "",             nullptr,         nullptr,            nullptr},
  {' ', 0xFF, _, _, _, _, _, -1, 0, "",             nullptr,         nullptr,            nullptr},
  {' ', 0xFF, _, _, _, _, _, -1, 0, "",             nullptr,         nullptr,            nullptr},
  {' ', 0xFF, _, _, _, _, _, -1, 0, "",             nullptr,         nullptr,            nullptr},
};
// clang-format on

const ElementDef &elementOf(int element) {
  static const ElementDef unknown{'?', 0xFF, _, _, _, _, _, -1, 0, "", nullptr, nullptr, nullptr};
  if (element >= 0 && element < GameElementCount) return gameElements[element];
  return unknown;
}
