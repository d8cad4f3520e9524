// One board as a world file holds it, decoded: its header and information
// records, its 60 x 25 cells and its stat table; and the element kinds the
// file format itself gives a meaning to.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "world/records.h"

constexpr int BoardWidth = 60;
constexpr int BoardHeight = 25;
constexpr int MaxStatIndex = 255;

// Element kinds the editor itself knows about.
enum Kind : int {
  KindEmpty = 0, KindEdge = 1, KindPlayer = 4, KindScroll = 10, KindPassage = 11, KindWater = 19,
  KindFakeWall = 27, KindInvisibleWall = 28, KindTransporter = 30, KindLineWall = 31,
  KindObject = 36, KindSlime = 37, KindPusher = 40, KindTextFirst = 47, KindTextLast = 53
};
constexpr int PlayerColour = 31;

// The stat entries in use for a stat count, 0 to statsInUse(count) - 1:
// held inside the table whatever the count says, none for a negative
// count.  A record holds as many stat records; a cell naming an index past
// them has no stat.
constexpr int statsInUse(int statCount) { return std::clamp(statCount + 1, 0, MaxStatIndex + 1); }

struct BoardRecord {
  BoardHeader header;             // board size and name
  BoardInfo info;                 // information record with the stat count
  std::array<StatRecord, 256> stats;  // entries 0..stat count are in use
  // Grids indexed [y - 1][x - 1].
  std::int16_t kind[BoardHeight][BoardWidth]{};
  std::int16_t colour[BoardHeight][BoardWidth]{};
  std::int16_t statAt[BoardHeight][BoardWidth]{};   // -1 = no stat

  std::int16_t &kindAt(int x, int y) { return kind[y - 1][x - 1]; }
  std::int16_t &colourAt(int x, int y) { return colour[y - 1][x - 1]; }
  std::int16_t &statIndexAt(int x, int y) { return statAt[y - 1][x - 1]; }
  int statCount() const { return info.statCount(); }
  int statsInUse() const { return ::statsInUse(statCount()); }
  // The highest index of the table's operations: the last in use, and 0
  // for a table without one (stat 0's slot is always there).
  int lastStat() const { return std::max(statsInUse() - 1, 0); }
};

inline bool onBoard(int x, int y) { return x >= 1 && x <= BoardWidth && y >= 1 && y <= BoardHeight; }
inline bool isTextKind(int k) { return k >= KindTextFirst && k <= KindTextLast; }
