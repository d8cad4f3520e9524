// The map of a world: its boards drawn small on grids where their exits put
// them, neighbours joined by bars, and every other exit and passage as a
// marker on its board naming where it leads.  Nothing on the map is drawn
// across a board other than its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "picture/picture.h"
#include "world/boardrecord.h"

namespace {
// Pixel geometry at scale 1.
constexpr int Margin = 16;
constexpr int LabelGap = 4;                       // between a board and its label
constexpr int LabelHeight = 2 * GlyphHeight;
constexpr int LabelWidth = MapBoardWidth - 16;    // leaves room for a bar beside it
constexpr int GapX = 24, GapY = 24;               // between neighbours on a grid
constexpr int SlotWidth = MapBoardWidth + GapX;
constexpr int SlotHeight = MapBoardHeight + LabelGap + LabelHeight + GapY;
constexpr int GroupGap = 48;                      // between grids, and before the row of lone boards
constexpr int GroupFrame = 12;                    // a grid's frame, outside its boards
constexpr int BandGap = 48;                       // between the bands of a grid cut to fit
constexpr int TitleHeight = GlyphHeight + 8;
constexpr int MinimumWidth = 8 * SlotWidth - GapX;  // grids stand side by side at least this wide
constexpr int MaxContent = MaxMapSide - 2 * Margin;

// Bars: 4 pixels thick, a north-south one near the right of its column so
// that it passes beside the label; an arrowhead 8 long and 13 wide.
constexpr int BarThickness = 4;
constexpr int VerticalBarX = MapBoardWidth - 10;
constexpr int ArrowLength = 8, ArrowHalf = 6;
// Markers: the text in a box with a frame and a pixel of room, those at
// an edge at most this wide, so that those of the four edges never meet.
constexpr int MarkerPad = 2;
constexpr int EdgeMarkerWidth = MapBoardWidth / 2 - 4;

// Colours.
constexpr int FrameColour = 8, StartFrameColour = 15, StartFrameThickness = 3;
constexpr int NumberColour = 15, NameColour = 7, TitleColour = 7;
constexpr int BarColour = 7, ExitMarkerColour = 14, PassageMarkerColour = 13, MissingColour = 12;
constexpr int MarkerBackground = 0, BadgeColour = 15, BadgeTextColour = 0;

// Code page 437 arrows, by exit side: up, down, left, right.
constexpr char SideArrow[4] = {24, 25, 27, 26};

int opposite(int side) { return side ^ 1; }  // north and south, west and east

// ---- Text in three sizes ----------------------------------------------------

// A glyph at half size, 4 x 8: a pixel is set when at least two of the
// four it stands for are, which keeps one-pixel lines and drops dots.
using SmallGlyph = std::array<std::uint8_t, MapCellHeight>;  // bits 3..0, 3 leftmost
using SmallGlyphs = std::array<SmallGlyph, 256>;

SmallGlyph halve(const GlyphRows &g) {
  SmallGlyph s{};
  for (int r = 0; r < MapCellHeight; ++r) {
    unsigned a = g[static_cast<std::size_t>(2 * r)], b = g[static_cast<std::size_t>(2 * r + 1)];
    for (int c = 0; c < MapCellWidth; ++c) {
      int shift = 6 - 2 * c;
      int count = __builtin_popcount(((a >> shift) & 3u) | (((b >> shift) & 3u) << 2));
      if (count >= 2) s[static_cast<std::size_t>(r)] |= static_cast<std::uint8_t>(8 >> c);
    }
  }
  return s;
}

// A glyph row six pixels wide: the font's letters leave the first column
// blank, and the last is the third stroke of m and w, kept by merging it
// with the one before.
unsigned narrowBits(unsigned row) { return (row >> 1 & 0x3E) | ((row | row >> 1) & 1); }

void setPixel(Picture &p, int x, int y, int colour) {
  if (x >= 0 && y >= 0 && x < p.width && y < p.height)
    p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)] =
        static_cast<std::uint8_t>(colour);
}

void drawSizedText(Picture &p, int x, int y, const std::string &text, int colour, MapText size, const GlyphTable &glyphs,
                   const SmallGlyphs &small) {
  const int step = mapTextWidth(size);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    const int left = x + static_cast<int>(i) * step;
    if (size == MapText::Full) {
      drawGlyph(p, left, y, glyphs[ch], colour, -1);
      continue;
    }
    for (int r = 0; r < mapTextHeight(size); ++r)
      for (int c = 0; c < step; ++c) {
        bool set = size == MapText::Narrow ? narrowBits(glyphs[ch][static_cast<std::size_t>(r)]) >> (5 - c) & 1
                                           : (small[ch][static_cast<std::size_t>(r)] >> (3 - c)) & 1;
        if (set) setPixel(p, left + c, y + r, colour);
      }
  }
}

int textPixels(const std::string &text, MapText size) { return static_cast<int>(text.size()) * mapTextWidth(size); }

// The words of a text, split at spaces.
std::vector<std::string> wordsOf(const std::string &text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) words.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

// Words filled into lines of at most `width` characters, or nothing when
// a word is longer than a line or more than `lines` lines are needed.
bool wrapWords(const std::vector<std::string> &words, std::size_t width, std::size_t lines, std::vector<std::string> &out) {
  out.clear();
  for (const std::string &w : words) {
    if (w.size() > width) return false;
    if (!out.empty() && out.back().size() + 1 + w.size() <= width) {
      out.back() += ' ';
      out.back() += w;
    } else {
      if (out.size() == lines) return false;
      out.push_back(w);
    }
  }
  return true;
}

// The number and the name, at the largest size whose lines hold every word
// whole.  A name is at most 50 characters, which the small size holds on
// one line; a longer one would be cut there.
MapLabel labelOf(int number, const std::string &name) {
  MapLabel label;
  std::vector<std::string> words = wordsOf(name);
  words.insert(words.begin(), std::to_string(number));
  for (MapText size : {MapText::Full, MapText::Narrow, MapText::Small}) {
    label.size = size;
    const auto width = static_cast<std::size_t>(LabelWidth / mapTextWidth(size));
    const auto lines = static_cast<std::size_t>(LabelHeight / mapTextHeight(size));
    if (wrapWords(words, width, lines, label.lines)) return label;
  }
  std::string all = std::to_string(number) + " " + name;
  const auto width = static_cast<std::size_t>(LabelWidth / mapTextWidth(MapText::Small));
  label.lines.clear();
  for (std::size_t from = 0; from < all.size() && label.lines.size() < 4; from += width) label.lines.push_back(all.substr(from, width));
  return label;
}

// ---- Grids ------------------------------------------------------------------

struct Place {
  int x = 0, y = 0;
  bool operator==(const Place &) const = default;
};
Place step(Place p, int side) { return {p.x + BoardExits[side].dx, p.y + BoardExits[side].dy}; }
struct PlaceHash {
  std::size_t operator()(const Place &p) const {
    return std::hash<std::int64_t>()((static_cast<std::int64_t>(p.x) << 32) ^ static_cast<std::uint32_t>(p.y));
  }
};

// The exits between boards of one world: a board's exit to itself, to no
// board or to one the world does not have joins nothing.
struct ExitGraph {
  int n = 0;
  std::vector<std::array<int, 4>> to;                 // -1: no other board
  std::vector<std::vector<std::pair<int, int>>> from;  // (board, side) whose exit leads here
  explicit ExitGraph(const std::vector<MapBoard> &boards) : n(static_cast<int>(boards.size())), to(boards.size()), from(boards.size()) {
    for (int b = 0; b < n; ++b)
      for (int d = 0; d < 4; ++d) {
        int t = boards[static_cast<std::size_t>(b)].exits[static_cast<std::size_t>(d)];
        to[static_cast<std::size_t>(b)][static_cast<std::size_t>(d)] = t > 0 && t < n && t != b ? t : -1;
        if (t > 0 && t < n && t != b) from[static_cast<std::size_t>(t)].push_back({b, d});
      }
  }
  int exit(int b, int side) const { return to[static_cast<std::size_t>(b)][static_cast<std::size_t>(side)]; }
};

// One way of placing a group's boards: each on a grid of the group and a
// place on it.
struct Placement {
  std::vector<int> grid;     // by board; -1 not placed yet
  std::vector<Place> place;  // by board
  int grids = 0;
};

// Grows a grid from seed over the group's boards not placed yet.  Each step
// places the board that makes the most bars with the boards already there,
// on a free place beside one it shares an exit with; among equals the
// lowest board, to the east or south before the west or north, so that a
// grid reads as its numbers do.  A board whose every such place is taken
// is left for another grid.
void growGrid(const ExitGraph &g, int seed, Placement &pl) {
  constexpr int Growth[4] = {3, 1, 2, 0};  // east, south, west, north
  const int grid = pl.grids++;
  std::unordered_map<Place, int, PlaceHash> taken;
  std::vector<int> placed{seed};
  pl.grid[static_cast<std::size_t>(seed)] = grid;
  pl.place[static_cast<std::size_t>(seed)] = {0, 0};
  taken[{0, 0}] = seed;
  auto occupant = [&](Place p) {
    auto it = taken.find(p);
    return it == taken.end() ? -1 : it->second;
  };
  // The bars board t would make standing at p.
  auto bars = [&](int t, Place p) {
    int count = 0;
    for (int s = 0; s < 4; ++s) {
      int y = occupant(step(p, s));
      if (y < 0) continue;
      count += g.exit(t, s) == y;
      count += g.exit(y, opposite(s)) == t;
    }
    return count;
  };
  for (;;) {
    int best = -1, bestBars = 0, bestGrowth = 0;
    Place bestPlace;
    auto consider = [&](int t, Place p, int growth) {
      if (t < 0 || pl.grid[static_cast<std::size_t>(t)] >= 0) return;
      const int count = bars(t, p);
      const bool better = count > bestBars || (count == bestBars && (t < best || (t == best && growth < bestGrowth)));
      if (!better) return;
      best = t;
      bestBars = count;
      bestGrowth = growth;
      bestPlace = p;
    };
    for (int b : placed)
      for (int growth = 0; growth < 4; ++growth) {
        const int d = Growth[growth];
        Place p = step(pl.place[static_cast<std::size_t>(b)], d);
        if (occupant(p) >= 0) continue;
        consider(g.exit(b, d), p, growth);
        for (auto [u, side] : g.from[static_cast<std::size_t>(b)])
          if (opposite(side) == d) consider(u, p, growth);
      }
    if (best < 0) return;
    pl.grid[static_cast<std::size_t>(best)] = grid;
    pl.place[static_cast<std::size_t>(best)] = bestPlace;
    taken[bestPlace] = best;
    placed.push_back(best);
  }
}

// Exits of a group's boards that are no bar in a placement.
int exitsApart(const ExitGraph &g, const std::vector<int> &members, const Placement &pl) {
  int count = 0;
  for (int b : members)
    for (int d = 0; d < 4; ++d) {
      int t = g.exit(b, d);
      if (t < 0) continue;
      const auto bi = static_cast<std::size_t>(b), ti = static_cast<std::size_t>(t);
      count += !(pl.grid[ti] == pl.grid[bi] && pl.place[ti] == step(pl.place[bi], d));
    }
  return count;
}

Placement placeFrom(const ExitGraph &g, const std::vector<int> &members, int seed) {
  Placement pl;
  pl.grid.assign(static_cast<std::size_t>(g.n), -1);
  pl.place.assign(static_cast<std::size_t>(g.n), Place{});
  growGrid(g, seed, pl);
  // The rest start grids of their own, the lowest number first.
  for (int b : members)
    if (pl.grid[static_cast<std::size_t>(b)] < 0) growGrid(g, b, pl);
  return pl;
}

// A group's boards placed from the seed that leaves the fewest exits
// apart.  Tried first: the start board, then the boards with the most
// exits; a few seeds find what the rest would.
constexpr std::size_t SeedsTried = 12;
Placement placeGroup(const ExitGraph &g, const std::vector<int> &members, int start) {
  std::vector<int> seeds = members;
  auto links = [&](int b) {
    int count = static_cast<int>(g.from[static_cast<std::size_t>(b)].size());
    for (int d = 0; d < 4; ++d) count += g.exit(b, d) >= 0;
    return count;
  };
  std::stable_sort(seeds.begin(), seeds.end(), [&](int a, int b) {
    if ((a == start) != (b == start)) return a == start;
    return links(a) > links(b);
  });
  if (seeds.size() > SeedsTried) seeds.resize(SeedsTried);
  Placement best;
  int bestApart = -1;
  for (int seed : seeds) {
    Placement pl = placeFrom(g, members, seed);
    int apart = exitsApart(g, members, pl);
    if (bestApart < 0 || apart < bestApart) {
      best = std::move(pl);
      bestApart = apart;
    }
  }
  return best;
}

// The groups of boards joined by exits, each in order of board number,
// the start board's group first, the others by their lowest board.
std::vector<std::vector<int>> groupsOf(const ExitGraph &g, int start) {
  std::vector<int> root(static_cast<std::size_t>(g.n));
  std::iota(root.begin(), root.end(), 0);
  auto find = [&](int b) {
    while (root[static_cast<std::size_t>(b)] != b) b = root[static_cast<std::size_t>(b)] = root[static_cast<std::size_t>(root[static_cast<std::size_t>(b)])];
    return b;
  };
  for (int b = 0; b < g.n; ++b)
    for (int d = 0; d < 4; ++d)
      if (int t = g.exit(b, d); t >= 0) {
        int rb = find(b), rt = find(t);
        if (rb != rt) root[static_cast<std::size_t>(std::max(rb, rt))] = std::min(rb, rt);
      }
  std::vector<std::vector<int>> groups;
  std::vector<int> index(static_cast<std::size_t>(g.n), -1);
  for (int b = 0; b < g.n; ++b) {
    bool joined = !g.from[static_cast<std::size_t>(b)].empty();
    for (int d = 0; d < 4; ++d) joined = joined || g.exit(b, d) >= 0;
    if (!joined) continue;
    int r = find(b);
    if (index[static_cast<std::size_t>(r)] < 0) {
      index[static_cast<std::size_t>(r)] = static_cast<int>(groups.size());
      groups.emplace_back();
    }
    groups[static_cast<std::size_t>(index[static_cast<std::size_t>(r)])].push_back(b);
  }
  if (start >= 0 && start < g.n && index[static_cast<std::size_t>(find(start))] > 0)
    std::rotate(groups.begin(), groups.begin() + index[static_cast<std::size_t>(find(start))],
                groups.begin() + index[static_cast<std::size_t>(find(start))] + 1);
  return groups;
}

// One grid of the map: its boards and places, and how it is cut to fit.
struct Grid {
  std::vector<int> boards;
  std::vector<Place> places;  // from the top-left corner of its box
  int columns = 1, rows = 1;
  int bandColumns = 0, bandRows = 0;  // > 0: cut into bands of so many
  int width = 0, height = 0;
};

void measure(Grid &grid) {
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (std::size_t i = 0; i < grid.places.size(); ++i) {
    const Place &p = grid.places[i];
    if (i == 0 || p.x < minX) minX = p.x;
    if (i == 0 || p.y < minY) minY = p.y;
    if (i == 0 || p.x > maxX) maxX = p.x;
    if (i == 0 || p.y > maxY) maxY = p.y;
  }
  for (Place &p : grid.places) p = {p.x - minX, p.y - minY};
  grid.columns = maxX - minX + 1;
  grid.rows = maxY - minY + 1;
  const int width = grid.columns * SlotWidth - GapX, height = grid.rows * SlotHeight - GapY;
  grid.width = width;
  grid.height = height;
  // Too wide: bands of columns one under another; too tall: bands of rows
  // side by side.  The exits across a cut become markers.
  if (width > MaxContent) {
    grid.bandColumns = std::max(1, (MaxContent + GapX) / SlotWidth);
    const int bands = (grid.columns + grid.bandColumns - 1) / grid.bandColumns;
    grid.width = grid.bandColumns * SlotWidth - GapX;
    grid.height = bands * height + (bands - 1) * BandGap;
  } else if (height > MaxContent) {
    grid.bandRows = std::max(1, (MaxContent + GapY) / SlotHeight);
    const int bands = (grid.rows + grid.bandRows - 1) / grid.bandRows;
    grid.width = bands * width + (bands - 1) * BandGap;
    grid.height = grid.bandRows * SlotHeight - GapY;
  }
}

// The top-left pixel of a place on a grid whose box starts at (x, y).
Place pixelOf(const Grid &grid, Place p, int x, int y) {
  if (grid.bandColumns > 0) {
    const int band = p.x / grid.bandColumns;
    return {x + (p.x % grid.bandColumns) * SlotWidth, y + band * (grid.rows * SlotHeight - GapY + BandGap) + p.y * SlotHeight};
  }
  if (grid.bandRows > 0) {
    const int band = p.y / grid.bandRows;
    return {x + band * (grid.columns * SlotWidth - GapX + BandGap) + p.x * SlotWidth, y + (p.y % grid.bandRows) * SlotHeight};
  }
  return {x + p.x * SlotWidth, y + p.y * SlotHeight};
}

// ---- Markers ----------------------------------------------------------------

bool overlaps(const MapMarker &a, int x, int y, int w, int h) {
  return a.x < x + w && x < a.x + a.w && a.y < y + h && y < a.y + a.h;
}

MapMarker boxed(MarkerKind kind, int board, int side, int target, const std::string &text, MapText size, int colour) {
  MapMarker m{kind, board, side, target, 0, 0, 0, 0, text, size, colour};
  m.w = textPixels(text, size) + 2 * MarkerPad;
  m.h = mapTextHeight(size) + 2 * MarkerPad;
  return m;
}

// An arrow, the number and as many of the name's words as fit the width
// of an edge marker, whole: the larger size first, then the narrow one.
MapMarker exitMarker(int board, int side, int target, const std::string &name) {
  const std::vector<std::string> words = wordsOf(name);
  const std::string head = std::string(1, SideArrow[side]) + " " + std::to_string(target);
  for (std::size_t count = words.size() + 1; count-- > 0;) {
    std::string text = head;
    for (std::size_t i = 0; i < count; ++i) text += " " + words[i];
    for (MapText size : {MapText::Full, MapText::Narrow})
      if (textPixels(text, size) + 2 * MarkerPad <= EdgeMarkerWidth)
        return boxed(MarkerKind::Exit, board, side, target, text, size, ExitMarkerColour);
  }
  return boxed(MarkerKind::Exit, board, side, target, head, MapText::Narrow, ExitMarkerColour);
}

// Where a side's marker stands on its board: at the middle of the edge;
// on the west and east edges just above the line a bar arrives on.
void placeAtEdge(MapMarker &m, const MapSpot &s) {
  switch (m.side) {
    case 0: m.x = s.px + (MapBoardWidth - m.w) / 2; m.y = s.py + 1; break;
    case 1: m.x = s.px + (MapBoardWidth - m.w) / 2; m.y = s.py + MapBoardHeight - 1 - m.h; break;
    case 2: m.x = s.px + 1; m.y = s.py + MapBoardHeight / 2 - ArrowHalf - 1 - m.h; break;
    default: m.x = s.px + MapBoardWidth - 1 - m.w; m.y = s.py + MapBoardHeight / 2 - ArrowHalf - 1 - m.h; break;
  }
}

// A passage's marker on its cell, moved aside (within its board) when it
// would cover a marker already there.
void placeOnCell(MapMarker &m, const MapSpot &s, int cellX, int cellY, const std::vector<MapMarker> &onBoard) {
  const int cx = s.px + (cellX - 1) * MapCellWidth + MapCellWidth / 2;
  const int cy = s.py + (cellY - 1) * MapCellHeight + MapCellHeight / 2;
  auto clampX = [&](int x) { return std::clamp(x, s.px, s.px + MapBoardWidth - m.w); };
  auto clampY = [&](int y) { return std::clamp(y, s.py, s.py + MapBoardHeight - m.h); };
  const int x0 = clampX(cx - m.w / 2), y0 = clampY(cy - m.h / 2);
  m.x = x0;
  m.y = y0;
  for (int ring = 0; ring <= 4; ++ring)
    for (int dy = -ring; dy <= ring; ++dy)
      for (int dx = -ring; dx <= ring; ++dx) {
        if (std::max(std::abs(dx), std::abs(dy)) != ring) continue;
        const int x = clampX(x0 + dx * m.w), y = clampY(y0 + dy * m.h);
        bool free = std::none_of(onBoard.begin(), onBoard.end(), [&](const MapMarker &o) { return overlaps(o, x, y, m.w, m.h); });
        if (free) {
          m.x = x;
          m.y = y;
          return;
        }
      }
}

// ---- Drawing ----------------------------------------------------------------

void drawSmallBoard(Picture &p, int px, int py, const BoardCells &cells, const SmallGlyphs &small) {
  if (px < 0 || py < 0 || px + MapBoardWidth > p.width || py + MapBoardHeight > p.height) return;
  for (int y = 0; y < BoardHeight; ++y)
    for (int r = 0; r < MapCellHeight; ++r) {
      std::uint8_t *out = p.pixels.data() + static_cast<std::size_t>(py + y * MapCellHeight + r) * static_cast<std::size_t>(p.width) +
                          static_cast<std::size_t>(px);
      for (int x = 0; x < BoardWidth; ++x) {
        int attr = cells.attr[y][x];
        auto fg = static_cast<std::uint8_t>(attr & 15), bg = static_cast<std::uint8_t>((attr >> 4) & 7);
        unsigned bits = small[cells.ch[y][x]][static_cast<std::size_t>(r)];
        for (int c = 0; c < MapCellWidth; ++c) *out++ = (bits << c) & 8 ? fg : bg;
      }
    }
}

void frame(Picture &p, int x, int y, int w, int h, int colour, int thickness = 1) {
  for (int t = 0; t < thickness; ++t) {
    p.fill(x + t, y + t, w - 2 * t, 1, colour);
    p.fill(x + t, y + h - 1 - t, w - 2 * t, 1, colour);
    p.fill(x + t, y + t, 1, h - 2 * t, colour);
    p.fill(x + w - 1 - t, y + t, 1, h - 2 * t, colour);
  }
}

// A filled arrowhead whose tip is at (x, y), pointing to the side given.
void arrowhead(Picture &p, int x, int y, int side, int colour) {
  for (int i = 0; i < ArrowLength; ++i) {
    const int half = i * ArrowHalf / (ArrowLength - 1);
    switch (side) {
      case 0: p.fill(x - half, y + i, 2 * half + 1, 1, colour); break;
      case 1: p.fill(x - half, y - i, 2 * half + 1, 1, colour); break;
      case 2: p.fill(x + i, y - half, 1, 2 * half + 1, colour); break;
      default: p.fill(x - i, y - half, 1, 2 * half + 1, colour); break;
    }
  }
}

int frameThickness(const MapLayout &layout, int board) { return board == layout.start ? StartFrameThickness : 1; }

// The bar itself is drawn before the frames, which then stand on its ends.
void drawArrowhead(Picture &p, const MapLayout &layout, const MapBar &bar) {
  if (bar.bothWays) return;
  // The arrowhead touches the frame of the board the exit leads to.
  const MapSpot &to = layout.spots[static_cast<std::size_t>(bar.to)];
  const int inset = frameThickness(layout, bar.to);
  switch (bar.side) {
    case 0: arrowhead(p, bar.x + BarThickness / 2, to.py + MapBoardHeight + inset, 0, BarColour); break;
    case 1: arrowhead(p, bar.x + BarThickness / 2, to.py - 1 - inset, 1, BarColour); break;
    case 2: arrowhead(p, to.px + MapBoardWidth + inset, bar.y + BarThickness / 2, 2, BarColour); break;
    default: arrowhead(p, to.px - 1 - inset, bar.y + BarThickness / 2, 3, BarColour); break;
  }
}

void drawMarker(Picture &p, const MapMarker &m, const GlyphTable &glyphs, const SmallGlyphs &small) {
  const bool badge = m.kind == MarkerKind::Start;
  p.fill(m.x, m.y, m.w, m.h, badge ? BadgeColour : MarkerBackground);
  if (!badge) frame(p, m.x, m.y, m.w, m.h, m.colour);
  drawSizedText(p, m.x + MarkerPad, m.y + MarkerPad, m.text, badge ? BadgeTextColour : m.colour, m.size, glyphs, small);
}

void drawLabel(Picture &p, const MapLabel &label, const GlyphTable &glyphs, const SmallGlyphs &small) {
  for (std::size_t line = 0; line < label.lines.size(); ++line) {
    const std::string &text = label.lines[line];
    const int y = label.y + static_cast<int>(line) * mapTextHeight(label.size);
    drawSizedText(p, label.x, y, text, NameColour, label.size, glyphs, small);
    // The number is the first word, drawn brighter.
    if (line == 0) drawSizedText(p, label.x, y, text.substr(0, text.find(' ')), NumberColour, label.size, glyphs, small);
  }
}
}  // namespace

int mapTextWidth(MapText size) { return size == MapText::Full ? GlyphWidth : size == MapText::Narrow ? GlyphWidth - 2 : GlyphWidth / 2; }
int mapTextHeight(MapText size) { return size == MapText::Small ? GlyphHeight / 2 : GlyphHeight; }

void mapBoardOf(const BoardRecord &b, MapBoard &out) {
  out.name = countedToText(b.header.at(BoardHeader::Name), BoardHeader::NameCapacity);
  for (int d = 0; d < 4; ++d) out.exits[static_cast<std::size_t>(d)] = b.info.u8(BoardExits[d].field);
  out.passages.clear();
  // A passage leads where the stat standing on it says, as in the game.
  for (int y = 1; y <= BoardHeight; ++y)
    for (int x = 1; x <= BoardWidth; ++x) {
      int s = b.statAt[y - 1][x - 1];
      if (b.kind[y - 1][x - 1] == KindPassage && s >= 0 && s <= MaxStatIndex)
        out.passages.push_back({x, y, b.stats[static_cast<std::size_t>(s)].u8(StatRecord::P3)});
    }
  lookOfBoard(b, out.cells);
}

MapLayout layoutMap(const std::vector<MapBoard> &boards, int startBoard) {
  MapLayout layout;
  const int n = static_cast<int>(boards.size());
  layout.spots.resize(boards.size());
  layout.start = startBoard >= 0 && startBoard < n ? startBoard : 0;
  auto spot = [&](int b) -> MapSpot & { return layout.spots[static_cast<std::size_t>(b)]; };
  const ExitGraph graph(boards);

  // Every group on grids of its own, the start board's grid first.
  std::vector<Grid> grids;
  for (const std::vector<int> &members : groupsOf(graph, layout.start)) {
    Placement pl = placeGroup(graph, members, layout.start);
    std::vector<Grid> own(static_cast<std::size_t>(pl.grids));
    for (int b : members) {
      Grid &grid = own[static_cast<std::size_t>(pl.grid[static_cast<std::size_t>(b)])];
      grid.boards.push_back(b);
      grid.places.push_back(pl.place[static_cast<std::size_t>(b)]);
    }
    const int startGrid = pl.grid[static_cast<std::size_t>(layout.start)];
    if (startGrid > 0)
      std::rotate(own.begin(), own.begin() + startGrid, own.begin() + startGrid + 1);
    for (Grid &grid : own) {
      measure(grid);
      grids.push_back(std::move(grid));
    }
  }
  std::vector<bool> onGrid(boards.size());
  for (const Grid &grid : grids)
    for (int b : grid.boards) onGrid[static_cast<std::size_t>(b)] = true;
  std::vector<int> lone;
  for (int b = 0; b < n; ++b)
    if (!onGrid[static_cast<std::size_t>(b)]) lone.push_back(b);

  // Grids on shelves: side by side while the width allows, which is that
  // of the widest grid, at least eight boards, and about the side of a
  // square holding everything, so that a world of many grids stays square.
  double area = static_cast<double>(lone.size()) * SlotWidth * SlotHeight;
  int widest = 0;
  for (const Grid &g : grids) {
    area += static_cast<double>(g.width + GroupGap) * (g.height + GroupGap);
    widest = std::max(widest, g.width);
  }
  const int limit = std::min(MaxContent, std::max({widest, MinimumWidth, static_cast<int>(std::sqrt(area))}));
  int x = 0, shelfTop = 0, shelfHeight = 0, usedWidth = 0;
  for (std::size_t i = 0; i < grids.size(); ++i) {
    Grid &grid = grids[i];
    if (x > 0 && x + grid.width > limit) {
      shelfTop += shelfHeight + GroupGap;
      x = 0;
      shelfHeight = 0;
    }
    const int group = static_cast<int>(layout.groups.size());
    layout.groups.push_back({Margin + x, Margin + shelfTop, grid.width, grid.height});
    for (std::size_t k = 0; k < grid.boards.size(); ++k) {
      MapSpot &s = spot(grid.boards[k]);
      const Place pixel = pixelOf(grid, grid.places[k], Margin + x, Margin + shelfTop);
      s = MapSpot{group, grid.places[k].x, grid.places[k].y, pixel.x, pixel.y};
    }
    usedWidth = std::max(usedWidth, x + grid.width);
    x += grid.width + GroupGap;
    shelfHeight = std::max(shelfHeight, grid.height);
  }
  int bottom = grids.empty() ? 0 : shelfTop + shelfHeight;

  if (!lone.empty()) {
    const int titleY = grids.empty() ? 0 : bottom + GroupGap;
    layout.loneTitleY = Margin + titleY;
    const int rowY = titleY + TitleHeight;
    const int perRow = std::max(1, (std::max(usedWidth, limit) + GapX) / SlotWidth);
    const int count = static_cast<int>(lone.size());
    for (int i = 0; i < count; ++i) {
      MapSpot &s = spot(lone[static_cast<std::size_t>(i)]);
      s = MapSpot{-1, i % perRow, i / perRow, Margin + (i % perRow) * SlotWidth, Margin + rowY + (i / perRow) * SlotHeight};
    }
    usedWidth = std::max(usedWidth, std::min(count, perRow) * SlotWidth - GapX);
    bottom = rowY + ((count + perRow - 1) / perRow) * SlotHeight - GapY;
  }
  layout.width = usedWidth + 2 * Margin;
  layout.height = bottom + 2 * Margin;

  // Bars: an exit to the board standing next to it on its grid, one bar
  // for a pair of exits that lead to each other.
  auto standsBeside = [&](int b, int side, int t) {
    const MapSpot &s = spot(b), &o = spot(t);
    return s.group >= 0 && o.group == s.group && o.px == s.px + BoardExits[side].dx * SlotWidth &&
           o.py == s.py + BoardExits[side].dy * SlotHeight;
  };
  std::vector<std::array<bool, 4>> barred(boards.size());
  for (int b = 0; b < n; ++b)
    for (int d = 0; d < 4; ++d) {
      const int t = graph.exit(b, d);
      if (t < 0 || !standsBeside(b, d, t)) continue;
      barred[static_cast<std::size_t>(b)][static_cast<std::size_t>(d)] = true;
      const bool bothWays = graph.exit(t, opposite(d)) == b;
      if (bothWays && t < b) continue;
      const MapSpot &s = spot(b), &o = spot(t);
      MapBar bar{b, d, t, bothWays, 0, 0, 0, 0};
      switch (d) {
        case 0: bar = {b, d, t, bothWays, s.px + VerticalBarX, o.py + MapBoardHeight, BarThickness, SlotHeight - MapBoardHeight}; break;
        case 1: bar = {b, d, t, bothWays, s.px + VerticalBarX, s.py + MapBoardHeight, BarThickness, SlotHeight - MapBoardHeight}; break;
        case 2: bar = {b, d, t, bothWays, o.px + MapBoardWidth, s.py + (MapBoardHeight - BarThickness) / 2, GapX, BarThickness}; break;
        default: bar = {b, d, t, bothWays, s.px + MapBoardWidth, s.py + (MapBoardHeight - BarThickness) / 2, GapX, BarThickness}; break;
      }
      layout.bars.push_back(bar);
    }

  // Labels and markers, board by board: the start board's badge, the
  // exits that are no bar, then the passages, which move aside for them.
  for (int b = 0; b < n; ++b) {
    const MapBoard &board = boards[static_cast<std::size_t>(b)];
    const MapSpot &s = spot(b);
    MapLabel label = labelOf(b, board.name);
    label.x = s.px;
    label.y = s.py + MapBoardHeight + LabelGap;
    layout.labels.push_back(std::move(label));

    std::vector<MapMarker> own;
    if (b == layout.start) {
      MapMarker badge = boxed(MarkerKind::Start, b, -1, -1, "START", MapText::Full, BadgeColour);
      badge.x = s.px + 1;
      badge.y = s.py + 1;
      own.push_back(badge);
    }
    for (int d = 0; d < 4; ++d) {
      const int t = board.exits[static_cast<std::size_t>(d)];
      if (t == 0 || barred[static_cast<std::size_t>(b)][static_cast<std::size_t>(d)]) continue;
      MapMarker m = t < n ? exitMarker(b, d, t, boards[static_cast<std::size_t>(t)].name)
                          : boxed(MarkerKind::MissingBoard, b, d, t, std::string(1, SideArrow[d]) + " " + std::to_string(t), MapText::Full,
                                  MissingColour);
      placeAtEdge(m, s);
      own.push_back(m);
    }
    for (const MapBoard::Passage &pass : board.passages) {
      const bool missing = pass.board < 0 || pass.board >= n;
      MapMarker m = boxed(missing ? MarkerKind::MissingPassage : MarkerKind::Passage, b, 4, pass.board, std::to_string(pass.board),
                          MapText::Full, missing ? MissingColour : PassageMarkerColour);
      placeOnCell(m, s, pass.x, pass.y, own);
      own.push_back(m);
    }
    layout.markers.insert(layout.markers.end(), own.begin(), own.end());
  }
  return layout;
}

Picture mapPicture(const std::vector<MapBoard> &boards, const MapLayout &layout, const GlyphTable &glyphs) {
  Picture p(layout.width, layout.height);
  SmallGlyphs small;
  for (std::size_t c = 0; c < small.size(); ++c) small[c] = halve(glyphs[c]);

  for (const auto &[x, y, w, h] : layout.groups) frame(p, x - GroupFrame, y - GroupFrame, w + 2 * GroupFrame, h + 2 * GroupFrame, FrameColour);
  if (layout.loneTitleY >= 0) drawText(p, Margin, layout.loneTitleY, "Boards no exit joins to another:", TitleColour, glyphs);
  for (const MapBar &bar : layout.bars) p.fill(bar.x, bar.y, bar.w, bar.h, BarColour);
  for (std::size_t b = 0; b < boards.size() && b < layout.spots.size(); ++b) {
    const MapSpot &s = layout.spots[b];
    const int thickness = frameThickness(layout, static_cast<int>(b));
    frame(p, s.px - thickness, s.py - thickness, MapBoardWidth + 2 * thickness, MapBoardHeight + 2 * thickness,
          static_cast<int>(b) == layout.start ? StartFrameColour : FrameColour, thickness);
    drawSmallBoard(p, s.px, s.py, boards[b].cells, small);
    if (b < layout.labels.size()) drawLabel(p, layout.labels[b], glyphs, small);
  }
  for (const MapBar &bar : layout.bars) drawArrowhead(p, layout, bar);
  for (const MapMarker &m : layout.markers) drawMarker(p, m, glyphs, small);
  return p;
}
