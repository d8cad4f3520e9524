// The map of a world: its boards drawn small where their exits put them,
// with the links a grid cannot show drawn as lines.
#include <algorithm>
#include <map>
#include <utility>

#include "picture/picture.h"
#include "world/boardrecord.h"

namespace {
// Pixel geometry at scale 1.
constexpr int Margin = 16;
constexpr int LabelGap = 4;                       // between a board and its label
constexpr int LabelLines = 2;
constexpr int LabelChars = 28;                    // leaves room for the connector beside it
constexpr int GapX = 24, GapY = 24;               // between neighbours on a grid
constexpr int SlotWidth = MapBoardWidth + GapX;
constexpr int SlotHeight = MapBoardHeight + LabelGap + LabelLines * GlyphHeight + GapY;
constexpr int GroupGap = 48;                      // between grids, and before the last row
constexpr int GroupFrame = 12;                    // a grid's frame, outside its boards
constexpr int TitleHeight = GlyphHeight + 8;
constexpr int MinimumWidth = 8 * SlotWidth - GapX;  // grids beside the first wrap at this width

// Colours.
constexpr int FrameColour = 8, StartFrameColour = 15;
constexpr int NumberColour = 15, NameColour = 7, TitleColour = 7;
constexpr int JoinColour = 7, ExitLineColour = 14, PassageLineColour = 13;

// A glyph at half size, 4 x 8: a pixel is set when at least two of the
// four it stands for are, which keeps one-pixel lines and drops dots.
using SmallGlyph = std::array<std::uint8_t, MapCellHeight>;  // bits 3..0, 3 leftmost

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

void drawSmallBoard(Picture &p, int px, int py, const BoardCells &cells, const std::array<SmallGlyph, 256> &small) {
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

void frame(Picture &p, int x, int y, int w, int h, int colour) {
  p.fill(x, y, w, 1, colour);
  p.fill(x, y + h - 1, w, 1, colour);
  p.fill(x, y, 1, h, colour);
  p.fill(x + w - 1, y, 1, h, colour);
}

// Where a line from (sx, sy) towards the middle of a board meets its edge.
std::pair<int, int> edgeToward(const MapSpot &to, int sx, int sy) {
  double cx = to.px + MapBoardWidth / 2.0, cy = to.py + MapBoardHeight / 2.0;
  double dx = sx - cx, dy = sy - cy;
  double t = 1;
  if (dx != 0) t = std::min(t, (MapBoardWidth / 2.0) / std::abs(dx));
  if (dy != 0) t = std::min(t, (MapBoardHeight / 2.0) / std::abs(dy));
  return {static_cast<int>(cx + t * dx), static_cast<int>(cy + t * dy)};
}

void link(Picture &p, int sx, int sy, const MapSpot &to, int colour) {
  auto [ex, ey] = edgeToward(to, sx, sy);
  drawLine(p, sx, sy, ex, ey, 2, colour);
  p.fill(ex - 3, ey - 3, 7, 7, colour);  // the end it leads to
}

// Number and name, on up to two lines under the board.
void label(Picture &p, int px, int py, int number, const std::string &name, const GlyphTable &glyphs) {
  std::string numberText = std::to_string(number) + " ";
  std::string text = numberText + name;
  int y = py + MapBoardHeight + LabelGap;
  for (int line = 0; line < LabelLines; ++line) {
    std::size_t from = static_cast<std::size_t>(line) * LabelChars;
    if (from >= text.size()) break;
    std::string part = text.substr(from, LabelChars);
    drawText(p, px, y + line * GlyphHeight, part, NameColour, glyphs);
    if (line == 0) drawText(p, px, y, numberText, NumberColour, glyphs);
  }
}
}  // namespace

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
  // An exit of 0 is no exit; one past the last board leads nowhere.
  auto exitOf = [&](int b, int d) {
    int t = boards[static_cast<std::size_t>(b)].exits[static_cast<std::size_t>(d)];
    return t > 0 && t < n ? t : -1;
  };
  auto spot = [&](int b) -> MapSpot & { return layout.spots[static_cast<std::size_t>(b)]; };

  // Each grid grows from its first board along the exits; a board whose
  // place is already taken waits to start a grid of its own.
  struct Box {
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
  };
  std::vector<Box> boxes;
  std::vector<int> seeds;
  if (n > 0) seeds.push_back(layout.start);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    int seed = seeds[i];
    if (spot(seed).reached) continue;
    const int group = static_cast<int>(boxes.size());
    Box box;
    std::map<std::pair<int, int>, int> taken;
    std::vector<int> queue{seed};
    spot(seed) = MapSpot{true, group, 0, 0};
    taken[{0, 0}] = seed;
    for (std::size_t q = 0; q < queue.size(); ++q) {
      int b = queue[q];
      for (int d = 0; d < 4; ++d) {
        int t = exitOf(b, d);
        if (t < 0 || t == b || spot(t).reached) continue;
        std::pair<int, int> place{spot(b).gx + BoardExits[d].dx, spot(b).gy + BoardExits[d].dy};
        if (taken.count(place)) {
          seeds.push_back(t);
          continue;
        }
        taken[place] = t;
        spot(t) = MapSpot{true, group, place.first, place.second};
        box.minX = std::min(box.minX, place.first);
        box.maxX = std::max(box.maxX, place.first);
        box.minY = std::min(box.minY, place.second);
        box.maxY = std::max(box.maxY, place.second);
        queue.push_back(t);
      }
    }
    boxes.push_back(box);
  }

  // Links: an exit to the board standing next to it on its side joins
  // them; every other exit, and a passage between boards no exit joins,
  // is a line.
  for (int b = 0; b < n; ++b)
    for (int d = 0; d < 4; ++d) {
      int t = exitOf(b, d);
      if (t < 0 || t == b) continue;
      const MapSpot &from = spot(b), &to = spot(t);
      if (from.reached && to.reached && from.group == to.group && to.gx == from.gx + BoardExits[d].dx && to.gy == from.gy + BoardExits[d].dy)
        layout.joins.push_back({b, d, t});
      else
        layout.lines.push_back({b, t, d});
    }
  auto exitJoins = [&](int a, int b) {
    for (int d = 0; d < 4; ++d)
      if (exitOf(a, d) == b || exitOf(b, d) == a) return true;
    return false;
  };
  for (int b = 0; b < n; ++b)
    for (const auto &pass : boards[static_cast<std::size_t>(b)].passages)
      if (pass.board >= 0 && pass.board < n && pass.board != b && !exitJoins(b, pass.board))
        layout.lines.push_back({b, pass.board, 4, pass.x, pass.y});

  // Grids in shelves: the start board's first, the others beside it while
  // the width allows, then on a new shelf.
  int widest = boxes.empty() ? 0 : (boxes[0].maxX - boxes[0].minX + 1) * SlotWidth - GapX;
  const int limit = std::max(widest, MinimumWidth);
  std::vector<std::pair<int, int>> origin(boxes.size());
  int x = 0, shelfTop = 0, shelfHeight = 0, usedWidth = 0;
  for (std::size_t g = 0; g < boxes.size(); ++g) {
    int w = (boxes[g].maxX - boxes[g].minX + 1) * SlotWidth - GapX;
    int h = (boxes[g].maxY - boxes[g].minY + 1) * SlotHeight - GapY;
    if (x > 0 && x + w > limit) {
      shelfTop += shelfHeight + GroupGap;
      x = 0;
      shelfHeight = 0;
    }
    origin[g] = {x, shelfTop};
    layout.groups.push_back({Margin + x, Margin + shelfTop, w, h});
    x += w + GroupGap;
    shelfHeight = std::max(shelfHeight, h);
    usedWidth = std::max(usedWidth, origin[g].first + w);
  }
  int bottom = boxes.empty() ? 0 : shelfTop + shelfHeight;
  for (int b = 0; b < n; ++b) {
    MapSpot &s = spot(b);
    if (!s.reached) continue;
    const Box &box = boxes[static_cast<std::size_t>(s.group)];
    s.px = Margin + origin[static_cast<std::size_t>(s.group)].first + (s.gx - box.minX) * SlotWidth;
    s.py = Margin + origin[static_cast<std::size_t>(s.group)].second + (s.gy - box.minY) * SlotHeight;
  }

  std::vector<int> unreached;
  for (int b = 0; b < n; ++b)
    if (!spot(b).reached) unreached.push_back(b);
  if (!unreached.empty()) {
    int titleY = boxes.empty() ? 0 : bottom + GroupGap;
    layout.unreachedTitleY = Margin + titleY;
    int rowY = titleY + TitleHeight;
    int perRow = std::max(1, (std::max(usedWidth, limit) + GapX) / SlotWidth);
    int count = static_cast<int>(unreached.size());
    for (int i = 0; i < count; ++i) {
      MapSpot &s = spot(unreached[static_cast<std::size_t>(i)]);
      s.gx = i;
      s.px = Margin + (i % perRow) * SlotWidth;
      s.py = Margin + rowY + (i / perRow) * SlotHeight;
    }
    usedWidth = std::max(usedWidth, std::min(count, perRow) * SlotWidth - GapX);
    bottom = rowY + ((count + perRow - 1) / perRow) * SlotHeight - GapY;
  }
  layout.width = usedWidth + 2 * Margin;
  layout.height = bottom + 2 * Margin;
  return layout;
}

Picture mapPicture(const std::vector<MapBoard> &boards, const MapLayout &layout, const GlyphTable &glyphs) {
  Picture p(layout.width, layout.height);
  std::array<SmallGlyph, 256> small;
  for (std::size_t c = 0; c < small.size(); ++c) small[c] = halve(glyphs[c]);

  for (std::size_t b = 0; b < boards.size() && b < layout.spots.size(); ++b) {
    const MapSpot &s = layout.spots[b];
    frame(p, s.px - 1, s.py - 1, MapBoardWidth + 2, MapBoardHeight + 2,
          static_cast<int>(b) == layout.start ? StartFrameColour : FrameColour);
    drawSmallBoard(p, s.px, s.py, boards[b].cells, small);
    label(p, s.px, s.py, static_cast<int>(b), boards[b].name, glyphs);
  }
  // The grids beside the first are framed, to tell them apart.
  for (std::size_t g = 1; g < layout.groups.size(); ++g) {
    const auto &[x, y, w, h] = layout.groups[g];
    frame(p, x - GroupFrame, y - GroupFrame, w + 2 * GroupFrame, h + 2 * GroupFrame, FrameColour);
  }
  if (layout.unreachedTitleY >= 0) drawText(p, Margin, layout.unreachedTitleY, "Boards no exit reaches:", TitleColour, glyphs);

  for (const auto &[b, d, t] : layout.joins) {
    const MapSpot &s = layout.spots[static_cast<std::size_t>(b)];
    switch (d) {
      case 0: p.fill(s.px + MapBoardWidth - 10, s.py - (SlotHeight - MapBoardHeight), 4, SlotHeight - MapBoardHeight, JoinColour); break;
      case 1: p.fill(s.px + MapBoardWidth - 10, s.py + MapBoardHeight, 4, SlotHeight - MapBoardHeight, JoinColour); break;
      case 2: p.fill(s.px - GapX, s.py + MapBoardHeight / 2 - 2, GapX, 4, JoinColour); break;
      default: p.fill(s.px + MapBoardWidth, s.py + MapBoardHeight / 2 - 2, GapX, 4, JoinColour); break;
    }
  }

  for (const MapLine &l : layout.lines) {
    const MapSpot &from = layout.spots[static_cast<std::size_t>(l.from)];
    const MapSpot &to = layout.spots[static_cast<std::size_t>(l.to)];
    int sx = from.px + MapBoardWidth / 2, sy = from.py + MapBoardHeight / 2;
    switch (l.direction) {
      case 0: sy = from.py; break;
      case 1: sy = from.py + MapBoardHeight - 1; break;
      case 2: sx = from.px; break;
      case 3: sx = from.px + MapBoardWidth - 1; break;
      default:
        sx = from.px + (l.x - 1) * MapCellWidth + MapCellWidth / 2;
        sy = from.py + (l.y - 1) * MapCellHeight + MapCellHeight / 2;
    }
    link(p, sx, sy, to, l.direction == 4 ? PassageLineColour : ExitLineColour);
  }
  return p;
}
