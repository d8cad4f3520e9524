// The player's tick: the energizer's look, death, shooting, walking, the
// keys of play, the torch, the energizer and the time limit.  It runs for
// every stat on a player tile; walking always moves stat 0.
#include "engine/elements.h"

namespace {

std::uint8_t upperCase(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; }

// The debug prompt's words, after an optional "+" or "-" that sets or
// clears the rest as a flag.
void debugCommand(GameState &g, std::string text) {
  for (char &c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  bool on = true;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    on = text[0] == '+';
    text.erase(0, 1);
    if (on)
      setFlag(g, text);
    else
      clearFlag(g, text);
  }
  GameWorldInfo &w = g.world;
  if (text == "HEALTH") {
    w.health = static_cast<std::int16_t>(w.health + 50);
  } else if (text == "AMMO") {
    w.ammo = static_cast<std::int16_t>(w.ammo + 5);
  } else if (text == "KEYS") {
    for (int k = 1; k <= 7; ++k) setKey(g, k, true);
  } else if (text == "TORCHES") {
    w.torches = static_cast<std::int16_t>(w.torches + 3);
  } else if (text == "TIME") {
    w.boardTimeSec = static_cast<std::int16_t>(w.boardTimeSec - 30);
  } else if (text == "GEMS") {
    w.gems = static_cast<std::int16_t>(w.gems + 5);
  } else if (text == "DARK") {
    g.board.info.isDark = on ? 1 : 0;
    drawTransition(g);
  } else if (text == "ZAP") {
    static const int dx[4] = {0, 0, -1, 1}, dy[4] = {-1, 1, 0, 0};
    for (int d = 0; d < 4; ++d) {
      const GameStat &p = g.board.stats[0];
      const int x = p.x + dx[d], y = p.y + dy[d];
      damageTile(g, x, y);
      tileAt(g, x, y).element = EEmpty;
      drawTile(g, x, y);
    }
  }
  updateSidebar(g);
}

}  // namespace

void tickPlayer(GameState &g, int i) {
  GameStat &s = statSlot(g, i);
  GameWorldInfo &w = g.world;
  GameInput &in = g.input;

  if (w.energizerTicks > 0) {
    g.playerChar = g.playerChar == 2 ? 1 : 2;
    tileAt(g, s.x, s.y).colour =
        static_cast<std::uint8_t>(g.currentTick % 2 != 0 ? 0x0F : (g.currentTick % 7 + 1) * 16 + 0x0F);
    drawTile(g, s.x, s.y);
  } else if (tileAt(g, s.x, s.y).colour != 0x1F || g.playerChar != 2) {
    tileAt(g, s.x, s.y).colour = 0x1F;
    g.playerChar = 2;
    drawTile(g, s.x, s.y);
  }

  if (w.health <= 0) {
    in.deltaX = 0;
    in.deltaY = 0;
    in.shift = false;
    if (statAt(g, 0, 0) == -1) showMessage(g, 32000, " Game over  -  Press ESCAPE");
    g.tickTimeDuration = 0;
    g.soundBlocked = true;
  }

  if (in.shift || in.key == GameKeySpace) {
    if (in.shift && (in.deltaX != 0 || in.deltaY != 0)) {
      g.playerDirX = in.deltaX;
      g.playerDirY = in.deltaY;
    }
    if (g.playerDirX != 0 || g.playerDirY != 0) {
      if (g.board.info.maxShots == 0) {
        showHint(g, g.hints.noShooting, 200, "Can't shoot in this place!");
      } else if (w.ammo == 0) {
        showHint(g, g.hints.outOfAmmo, 200, "You don't have any ammo!");
      } else {
        int bullets = 0;
        for (int j = 0; j <= g.board.statCount; ++j) {
          const GameStat &b = g.board.stats[static_cast<std::size_t>(j)];
          if (tileAt(g, b.x, b.y).element == EBullet && b.p1 == 0) ++bullets;
        }
        if (bullets < g.board.info.maxShots && shoot(g, EBullet, s.x, s.y, g.playerDirX, g.playerDirY, 0)) {
          w.ammo = static_cast<std::int16_t>(w.ammo - 1);
          updateSidebar(g);
          in.deltaX = 0;
          in.deltaY = 0;
        }
      }
    }
  } else if (in.deltaX != 0 || in.deltaY != 0) {
    g.playerDirX = in.deltaX;
    g.playerDirY = in.deltaY;
    const int tx = s.x + in.deltaX, ty = s.y + in.deltaY;
    const ElementDef &e = elementOf(tileAt(g, tx, ty).element);
    if (e.touch) e.touch(g, tx, ty, 0, in.deltaX, in.deltaY);
    // Computed again from this stat's cell (a zap on a re-entry board has
    // moved the player to its start), but it is stat 0 that moves: a clone
    // pulls the player next to itself.
    if ((in.deltaX != 0 || in.deltaY != 0) && elementOf(tileAt(g, s.x + in.deltaX, s.y + in.deltaY).element).walkable)
      moveStat(g, 0, s.x + in.deltaX, s.y + in.deltaY);
  }

  switch (upperCase(in.key)) {
    case 'T':
      if (w.torchTicks > 0) break;
      if (w.torches > 0) {
        if (g.board.info.isDark) {
          w.torches = static_cast<std::int16_t>(w.torches - 1);
          w.torchTicks = 200;
          blast(g, s.x, s.y, 0);
          updateSidebar(g);
        } else {
          showHint(g, g.hints.roomNotDark, 200, "Don't need torch - room is not dark!");
        }
      } else {
        showHint(g, g.hints.outOfTorches, 200, "You don't have any torches!");
      }
      break;
    case GameKeyEscape:
    case 'Q':
      endGameQuestion(g);
      break;
    case 'S':
      saveGamePrompt(g);
      break;
    case 'P':
      if (w.health > 0) g.paused = true;
      break;
    case 'B':
      g.soundEnabled = !g.soundEnabled;
      updateSidebar(g);
      // A clone later in the cycle fires.
      in.key = GameKeySpace;
      break;
    case 'H':
      if (g.hooks.helpFile) {
        const std::vector<std::string> lines = g.hooks.helpFile(g, "GAME.HLP");
        if (!lines.empty()) runTextWindow(g, "Playing ZZT", lines, GameWindowKind::Help);
      }
      break;
    case 'F':
      if (g.hooks.helpFile) {
        const std::vector<std::string> lines = g.hooks.helpFile(g, "ORDER.HLP");
        if (!lines.empty()) runTextWindow(g, "Order form", lines, GameWindowKind::Help);
      }
      break;
    case '?': {
      std::string text;
      if (runPrompt(g, GamePromptKind::Debug, text, 11)) debugCommand(g, text);
      in.key = GameKeyNone;
      break;
    }
    default:
      break;
  }

  if (w.torchTicks > 0) {
    w.torchTicks = static_cast<std::int16_t>(w.torchTicks - 1);
    if (w.torchTicks <= 0) blast(g, s.x, s.y, 0);
    if (w.torchTicks % 40 == 0) updateSidebar(g);
  }

  if (w.energizerTicks > 0) {
    w.energizerTicks = static_cast<std::int16_t>(w.energizerTicks - 1);
    if (w.energizerTicks != 10 && w.energizerTicks <= 0) {
      tileAt(g, s.x, s.y).colour = 0x1F;
      drawTile(g, s.x, s.y);
    }
  }

  if (g.board.info.timeLimitSec > 0 && w.health > 0 && timeElapsed(g, w.boardTimeHsec, 100)) {
    w.boardTimeSec = static_cast<std::int16_t>(w.boardTimeSec + 1);
    if (g.board.info.timeLimitSec - 10 == w.boardTimeSec)
      showMessage(g, 200, "Running out of time!");
    else if (w.boardTimeSec > g.board.info.timeLimitSec)
      damageStat(g, 0);
    updateSidebar(g);
  }
}
