// The game's loop in virtual time: starting play, one pass of the loop (a
// stat's turn or the pause step, then a new cycle when its time has come),
// the clock, and the end of play.
#include <algorithm>

#include "engine/elements.h"

int clockHundredths(const GameState &g) { return static_cast<int>((g.clock * 55 / 10) % 6000); }

void advanceClock(GameState &g) { ++g.clock; }

bool timeElapsed(GameState &g, std::int16_t &stamp, int hundredths) {
  const int now = clockHundredths(g);
  // In the game's 16-bit arithmetic, with the clock's minute wrapped round.
  const auto difference = static_cast<std::int16_t>(static_cast<std::int16_t>(now - stamp) + 6000);
  if (difference % 6000 < hundredths) return false;
  stamp = static_cast<std::int16_t>(now);
  return true;
}

void startPlay(GameState &g, int startBoard, std::uint32_t seed, int speed) {
  g.tickSpeed = static_cast<std::int16_t>(std::clamp(speed, 0, 8));
  // The title screen's own loop has set the cycle length already: a message
  // shown on entering the first board (the dark-room hint) is timed by it.
  g.tickTimeDuration = static_cast<std::int16_t>(g.tickSpeed * 2);
  changeBoard(g, startBoard >= 0 ? startBoard : g.returnBoard);
  enterBoard(g);
  g.paused = true;
  // Entering the play loop.
  updateSidebar(g);
  const GameStat &p = g.board.stats[0];
  tileAt(g, p.x, p.y) = GameTile{EPlayer, elementOf(EPlayer).colour};
  drawTransition(g);
  g.tickTimeDuration = static_cast<std::int16_t>(g.tickSpeed * 2);
  g.exitRequested = false;
  g.seed = seed;
  g.currentTick = static_cast<std::int16_t>(gameRandom(g, 100));
  g.currentStatTicked = static_cast<std::int16_t>(g.board.statCount + 1);
  g.cycleStamp = static_cast<std::int16_t>(clockHundredths(g));
}

namespace {

// A pass while paused: the blink, the input read, Esc, and the move that
// ends the pause.
void pauseStep(GameState &g) {
  if (timeElapsed(g, g.cycleStamp, 25)) g.blinkOn = !g.blinkOn;
  {
    // While the blink is off, a player standing on another tile (after a
    // passage or a zap) has that tile drawn on every pass: a star there
    // brightens.
    const GameStat &p = g.board.stats[0];
    if (!g.blinkOn && tileAt(g, p.x, p.y).element != EPlayer) drawTile(g, p.x, p.y);
  }
  readInput(g);
  GameInput &in = g.input;
  if (in.key == GameKeyEscape) endGameQuestion(g);
  if (in.deltaX == 0 && in.deltaY == 0) return;
  {
    const GameStat &p = g.board.stats[0];
    const int tx = p.x + in.deltaX, ty = p.y + in.deltaY;
    const ElementDef &e = elementOf(tileAt(g, tx, ty).element);
    if (e.touch) e.touch(g, tx, ty, 0, in.deltaX, in.deltaY);
  }
  GameStat &p = g.board.stats[0];
  if ((in.deltaX == 0 && in.deltaY == 0) || !elementOf(tileAt(g, p.x + in.deltaX, p.y + in.deltaY).element).walkable)
    return;
  if (tileAt(g, p.x, p.y).element == EPlayer) {
    moveStat(g, 0, p.x + in.deltaX, p.y + in.deltaY);
  } else {
    // After a passage or a zap the player stands on another tile: it steps
    // off and leaves that tile as it is, and its stored under stays stale.
    drawTile(g, p.x, p.y);
    p.x = static_cast<std::uint8_t>(p.x + in.deltaX);
    p.y = static_cast<std::uint8_t>(p.y + in.deltaY);
    tileAt(g, p.x, p.y) = GameTile{EPlayer, elementOf(EPlayer).colour};
    drawTile(g, p.x, p.y);
    blast(g, p.x, p.y, 0);
    blast(g, p.x - in.deltaX, p.y - in.deltaY, 0);
  }
  g.paused = false;
  g.currentTick = static_cast<std::int16_t>(gameRandom(g, 100));
  g.currentStatTicked = static_cast<std::int16_t>(g.board.statCount + 1);
  g.world.isSave = 1;
}

}  // namespace

GameWait runPass(GameState &g) {
  bool waited = g.paused;  // a pass while paused lets a tick pass
  if (g.paused) {
    pauseStep(g);
  } else if (g.currentStatTicked <= g.board.statCount) {
    const int i = g.currentStatTicked;
    const GameStat &s = statSlot(g, i);
    // A negative cycle ticks as its size does (the remainders keep the
    // sign of the counter and the index, both positive); 0 never ticks.
    if (s.cycle != 0 && g.currentTick % s.cycle == i % s.cycle) {
      const ElementDef &e = elementOf(tileAt(g, s.x, s.y).element);
      if (e.tick) e.tick(g, i);
    }
    ++g.currentStatTicked;
  }
  if (g.exitRequested) return GameWait::Exit;
  if (g.currentStatTicked > g.board.statCount) {
    // A cycle of no length (speed 0, or once the player is dead) still
    // waits for the next tick, so that time moves.
    if (timeElapsed(g, g.cycleStamp, std::max<int>(g.tickTimeDuration, 1))) {
      g.currentTick = static_cast<std::int16_t>(g.currentTick + 1);
      if (g.currentTick > 420) g.currentTick = 1;
      g.currentStatTicked = 0;
      readInput(g);
    } else {
      waited = true;
    }
  }
  return waited ? GameWait::Clock : GameWait::None;
}

void endPlay(GameState &g) {
  const GameStat &p = g.board.stats[0];
  tileAt(g, p.x, p.y) = GameTile{EPlayer, elementOf(EPlayer).colour};
}
