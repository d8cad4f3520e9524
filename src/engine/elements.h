// Inside the engine: every element's tick, named for the element, and the
// passage's journey, which the element table and the loop refer to.
#pragma once

#include "engine/game.h"

void tickMessageTimer(GameState &g, int i);
void tickMonitor(GameState &g, int i);
void tickPlayer(GameState &g, int i);
void tickScroll(GameState &g, int i);
void tickDuplicator(GameState &g, int i);
void tickBomb(GameState &g, int i);
void tickStar(GameState &g, int i);
void tickClockwise(GameState &g, int i);
void tickCounter(GameState &g, int i);
void tickBullet(GameState &g, int i);
void tickBlinkWall(GameState &g, int i);
void tickTransporter(GameState &g, int i);
void tickBear(GameState &g, int i);
void tickRuffian(GameState &g, int i);
void tickObject(GameState &g, int i);
void tickSlime(GameState &g, int i);
void tickShark(GameState &g, int i);
void tickSpinningGun(GameState &g, int i);
void tickPusher(GameState &g, int i);
void tickLion(GameState &g, int i);
void tickTiger(GameState &g, int i);
void tickHead(GameState &g, int i);
void tickSegment(GameState &g, int i);

// The player takes the passage at (x, y): to the board its stat names,
// onto the last passage there of the same colour, paused.
void passageTeleport(GameState &g, int x, int y);
