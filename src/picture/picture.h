// Pictures of boards and of a whole world: the board view's cells drawn
// with a bitmap font in the 16 VGA colours, a map of how the boards join,
// and PNG files written through libpng.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct BoardRecord;

// ---- Glyphs -------------------------------------------------------------

constexpr int GlyphWidth = 8;
constexpr int GlyphHeight = 16;
// One glyph: 16 rows of 8 pixels, bit 7 the leftmost.
using GlyphRows = std::array<std::uint8_t, GlyphHeight>;
// A glyph for every code page 437 byte.
using GlyphTable = std::array<GlyphRows, 256>;

// The font is GNU Unifont as Debian's `unifont` package installs it: one
// line per code point, "XXXX:" and 32 hexadecimal digits for an 8 x 16
// glyph.  fontFile is where it is read; tests point it elsewhere.
extern std::string fontFile;
extern const char *const FontPackage;
// Reads the glyph of every code page 437 byte, found through the code
// point the terminal shows for it.  "" on success, otherwise one line: the
// file is missing (naming the package to install) or lacks a glyph.
std::string loadGlyphs(GlyphTable &glyphs, const std::string &path = fontFile);

// ---- Pictures -----------------------------------------------------------

// A picture in the VGA colours: one palette index per pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // row by row from the top
  Picture() = default;
  Picture(int w, int h, int colour = 0)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), static_cast<std::uint8_t>(colour)) {}
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
  // A rectangle clipped to the picture.
  void fill(int x, int y, int w, int h, int colour);
};

constexpr int MaxScale = 16;
// The most pixels a picture may have once scaled (a byte each in memory).
constexpr long long MaxPicturePixels = 1LL << 27;
// Every pixel as a square of factor x factor pixels.
Picture scaled(const Picture &p, int factor);
// A glyph at pixel (x, y): set bits in fg, the rest in bg (-1 leaves the
// background as it is).  Clipped to the picture.
void drawGlyph(Picture &p, int x, int y, const GlyphRows &g, int fg, int bg);
// A line of code page 437 text, 8 pixels a character, on the picture as it is.
void drawText(Picture &p, int x, int y, const std::string &text, int fg, const GlyphTable &glyphs);
// A straight line of thickness width, clipped to the picture.
void drawLine(Picture &p, int x0, int y0, int x1, int y1, int width, int colour);

// A picture at four bits a pixel as the PNG file holds it: two pixels a
// byte, the left one in the high half, each row padded to a whole byte.
struct PackedPicture {
  int width = 0, height = 0;
  std::size_t stride = 0;            // bytes a row
  std::vector<std::uint8_t> bytes;   // row by row from the top
  PackedPicture() = default;
  PackedPicture(int w, int h)
      : width(w), height(h), stride(static_cast<std::size_t>(w + 1) / 2), bytes(stride * static_cast<std::size_t>(h)) {}
  std::uint8_t at(int x, int y) const {
    std::uint8_t b = bytes[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) / 2];
    return static_cast<std::uint8_t>(x % 2 ? b & 15 : b >> 4);
  }
};
PackedPicture packed(const Picture &p);

// The PNG form of a picture (a 16-colour palette image), every pixel a
// square of scale x scale pixels.  "" on success, otherwise libpng's
// message.
std::string encodePng(const PackedPicture &p, int scale, std::vector<std::uint8_t> &out);
std::string encodePng(const Picture &p, std::vector<std::uint8_t> &out);

// Writes PNG files together, through one durable FileBatch: each goes to
// a temporary file beside it, and only once every one is whole are they
// flushed to disk, renamed into place and their folders flushed.  A full
// disk or a file size limit thus replaces none of them and leaves nothing
// behind.  encode(i, bytes) gives the PNG form of paths[i] ("" or why it
// has none); it is called from up to `workers` threads at once (-1: one a
// processor), each for another i, while the files are written in order on
// the calling thread, so the files are the same whatever the number of
// threads.  written hears each path once its file is in place and on
// disk.  "" on success, otherwise "Cannot write PATH: why".
using PngEncoder = std::function<std::string(std::size_t, std::vector<std::uint8_t> &)>;
std::string writePngFiles(const std::vector<std::string> &paths, const PngEncoder &encode,
                          const std::function<void(const std::string &)> &written, int workers = -1);

// ---- Boards -------------------------------------------------------------

constexpr int BoardPictureWidth = 60 * GlyphWidth;    // 480
constexpr int BoardPictureHeight = 25 * GlyphHeight;  // 400

// A board as the board view shows it with the stat view off: the
// character and attribute of every cell, [y - 1][x - 1].
struct BoardCells {
  std::uint8_t ch[25][60]{};
  std::uint8_t attr[25][60]{};
};
void lookOfBoard(const BoardRecord &b, BoardCells &out);
// 8 x 16 pixels a cell; a blinking cell in its steady colours.
PackedPicture boardPicture(const BoardCells &cells, const GlyphTable &glyphs);

// ---- The world map ------------------------------------------------------

// What the map needs of one board.
struct MapBoard {
  std::string name;              // code page 437 bytes
  std::array<int, 4> exits{};    // north, south, west, east; 0 = none
  struct Passage {
    int x, y, board;             // the passage cell and where it leads
  };
  std::vector<Passage> passages;
  BoardCells cells;
};
void mapBoardOf(const BoardRecord &b, MapBoard &out);

// The small picture of a board on the map: 4 x 8 pixels a cell.
constexpr int MapCellWidth = 4, MapCellHeight = 8;
constexpr int MapBoardWidth = 60 * MapCellWidth;    // 240
constexpr int MapBoardHeight = 25 * MapCellHeight;  // 200
// No map is wider or taller than this before scaling: wider images are
// more than common viewers open.  A grid that would be is cut into bands.
constexpr int MaxMapSide = 16384;

// The sizes text is drawn in on the map: a label or a marker takes the
// largest its words fit in.  Narrow is a glyph six pixels wide, small a
// glyph at half size.
enum class MapText { Full, Narrow, Small };
int mapTextWidth(MapText size);   // 8, 6, 4 pixels a character
int mapTextHeight(MapText size);  // 16, 16, 8

// Where a board stands on the map.  Boards joined by exits (either way)
// form a group, placed on a grid by those exits: north above, east to the
// right.  A board whose place on its grid is taken starts another grid of
// the group.  Boards that no exit joins to another board stand in a row
// of their own.
struct MapSpot {
  int group = -1;                // its grid in MapLayout::groups; -1 in the row of lone boards
  int gx = 0, gy = 0;            // place on its grid (or in the row)
  int px = 0, py = 0;            // top-left pixel of its small picture
};
// An exit to the board standing next to it on that side: a bar across the
// gap between them, with an arrowhead at `to` when the exit goes one way.
struct MapBar {
  int from, side, to;            // from's exit on side (0 to 3) leads to `to`
  bool bothWays;                 // and to's exit on the other side leads back
  int x, y, w, h;                // the gap it fills
};
// A marker on a board's small picture: where an exit that is no bar or a
// passage leads, or the start board's badge.
enum class MarkerKind { Exit, MissingBoard, Passage, MissingPassage, Start };
struct MapMarker {
  MarkerKind kind;
  int board;                     // the board it stands on
  int side;                      // the exit's side 0 to 3; 4 a passage; -1 the badge
  int target;                    // the board it names (-1 for the badge)
  int x, y, w, h;                // its box, inside the board's small picture
  std::string text;              // code page 437
  MapText size;
  int colour;
};
// A board's number and name under its small picture, wrapped at spaces.
struct MapLabel {
  int x = 0, y = 0;
  MapText size = MapText::Full;
  std::vector<std::string> lines;
};
struct MapLayout {
  std::vector<MapSpot> spots;    // one per board
  std::vector<MapLabel> labels;  // one per board
  std::vector<MapBar> bars;
  std::vector<MapMarker> markers;
  std::vector<std::array<int, 4>> groups;  // x, y, width, height of each grid
  int start = 0;                 // the board the game starts on
  int loneTitleY = -1;           // where the row of lone boards is titled
  int width = 0, height = 0;     // of the map picture before scaling
};

MapLayout layoutMap(const std::vector<MapBoard> &boards, int startBoard);
Picture mapPicture(const std::vector<MapBoard> &boards, const MapLayout &layout, const GlyphTable &glyphs);
