// What the board shows: the game's drawing rules for a cell (darkness, the
// torch, every element's own character), and the draws of the game that
// change state (a visible star's colour advances each time it is drawn).
#include <algorithm>

#include "engine/game.h"

bool cellVisible(const GameState &g, int x, int y) {
  if (!g.board.info.isDark) return true;
  if (elementOf(tileAt(g, x, y).element).visibleInDark) return true;
  if (g.world.torchTicks <= 0) return false;
  const GameStat &p = g.board.stats[0];
  const int dx = p.x - x, dy = p.y - y;
  return dx * dx + dy * dy * 2 < 50;
}

void drawTile(GameState &g, int x, int y) {
  if (x < 0 || x >= GameWidth || y < 0 || y >= GameHeight) return;
  GameTile &t = g.board.tiles[x][y];
  if (t.element != EStar || !cellVisible(g, x, y)) return;
  // The star's colour byte counts up through 9..15; 255 wraps to 0.
  t.colour = static_cast<std::uint8_t>(t.colour + 1);
  if (t.colour > 15) t.colour = 9;
}

void drawBorder(GameState &g) {
  for (int x = 1; x <= 60; ++x) {
    drawTile(g, x, 1);
    drawTile(g, x, 25);
  }
  for (int y = 1; y <= 25; ++y) {
    drawTile(g, 1, y);
    drawTile(g, 60, y);
  }
}

void drawTransition(GameState &g) {
  drawBorder(g);
  // The game draws the cells in a shuffled order; only how often each is
  // drawn matters.
  for (int x = 1; x <= 60; ++x)
    for (int y = 1; y <= 25; ++y) drawTile(g, x, y);
}

void blast(GameState &g, int x, int y, int phase) {
  for (int ix = std::max(1, x - 9); ix <= std::min(60, x + 9); ++ix)
    for (int iy = std::max(1, y - 6); iy <= std::min(25, y + 6); ++iy) {
      if (phase > 0 && (ix - x) * (ix - x) + (iy - y) * (iy - y) * 2 < 50) {
        GameTile &t = g.board.tiles[ix][iy];
        if (phase == 1) {
          if (t.element == EScroll || t.element == EObject) {
            const int k = statAt(g, ix, iy);
            if (k > 0) sendMessage(g, -k, "BOMBED");
          }
          if (elementOf(t.element).destructible || t.element == EStar) damageTile(g, ix, iy);
          if (t.element == EEmpty || t.element == EBreakable) {
            t.element = EBreakable;
            t.colour = static_cast<std::uint8_t>(9 + gameRandom(g, 7));
            drawTile(g, ix, iy);
          }
        } else if (t.element == EBreakable) {
          t.element = EEmpty;
        }
      }
      drawTile(g, ix, iy);
    }
}

GameCellLook cellLook(const GameState &g, int x, int y) {
  const GameTile &t = tileAt(g, x, y);
  const GameStat &p = g.board.stats[0];
  // While paused the player's cell blinks between the player and what the
  // cell itself shows.
  if (g.paused && p.x == x && p.y == y) {
    if (g.blinkOn) return {g.playerChar, 0x1F};
    if (t.element == EPlayer) return {' ', 0x0F};
  }
  if (!cellVisible(g, x, y)) return {176, 0x07};
  if (t.element == EEmpty) return {' ', 0x0F};
  if (t.element >= ETextBlue && t.element <= ETextWhite)
    return {t.colour, static_cast<std::uint8_t>(t.element == ETextWhite ? 0x0F : (t.element - ETextBlue + 1) * 16 + 0x0F)};
  const ElementDef &e = elementOf(t.element);
  if (e.draw) return {e.draw(g, x, y), t.colour};
  if (t.element == EPlayer) return {g.playerChar, t.colour};
  return {e.character, t.colour};
}

FlashingMessage flashingMessage(const GameState &g) {
  FlashingMessage m;
  const int k = statAt(g, 0, 0);
  if (k < 0 || tileAt(g, 0, 0).element != EMessageTimer) return m;
  const std::string text = boardMessage(g);
  if (text.empty()) return m;
  m.text = " " + text + " ";
  m.column = (60 - static_cast<int>(text.size())) / 2;
  // The timer writes the message before it counts down: the colour is that
  // of the count one higher.
  m.colour = static_cast<std::uint8_t>(9 + ((g.board.stats[static_cast<std::size_t>(k)].p2 + 1) % 256) % 7);
  return m;
}
