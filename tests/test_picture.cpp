// Pictures of boards and maps of worlds: the PNG files the picture
// commands write, read back with libpng and compared, cell by cell, with
// what the board view shows; the font's glyphs; the map's layout; write
// failures; and every shared world.
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "data/elements.h"
#include "picture/picture.h"
#include "console/terminal.h"
#include "view/view.h"
#include "support.h"

namespace {

// The VGA colours as the design notes list them, written out here so that
// the pictures are checked against them and not against their own table.
const char *const VgaHex[16] = {"000000", "0000AA", "00AA00", "00AAAA", "AA0000", "AA00AA", "AA5500", "AAAAAA",
                                "555555", "5555FF", "55FF55", "55FFFF", "FF5555", "FF55FF", "FFFF55", "FFFFFF"};

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb &) const = default;
};
std::ostream &operator<<(std::ostream &o, const Rgb &c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", c.r, c.g, c.b);
  return o << text;
}
Rgb vga(int colour) {
  unsigned v = static_cast<unsigned>(std::stoul(VgaHex[colour & 15], nullptr, 16));
  return {static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
}

// A PNG file decoded to RGB with libpng.
struct Decoded {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb at(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};
Decoded readPng(const std::string &path) {
  Decoded d;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return d;
  image.format = PNG_FORMAT_RGB;
  d.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return d;
  }
  d.ok = true;
  d.width = static_cast<int>(image.width);
  d.height = static_cast<int>(image.height);
  return d;
}

struct Tile {
  int kind, colour;
};

// Runs of one tile each, in reading order.
Bytes runsOf(const std::vector<Tile> &tiles) {
  Bytes r;
  for (const Tile &t : tiles)
    r.insert(r.end(), {1, static_cast<std::uint8_t>(t.kind), static_cast<std::uint8_t>(t.colour)});
  return r;
}

// A board filled with one kind and colour.
BoardSpec solidBoard(const std::string &name, int kind, int colour) {
  BoardSpec b;
  b.name = name;
  b.runs = fillRuns(kind, colour);
  b.stats.push_back(statAt(0, 0));
  return b;
}

void setExits(BoardSpec &b, int north, int south, int west, int east) {
  b.info[BoardInfo::ExitNorth] = static_cast<std::uint8_t>(north);
  b.info[BoardInfo::ExitSouth] = static_cast<std::uint8_t>(south);
  b.info[BoardInfo::ExitWest] = static_cast<std::uint8_t>(west);
  b.info[BoardInfo::ExitEast] = static_cast<std::uint8_t>(east);
}

// Puts a passage to board `to` at (x, y) of a solid board of kind 21 and
// colour `colour`, as its first stat after the player.
void addPassage(BoardSpec &b, int colour, int x, int y, int to) {
  std::vector<Tile> tiles(1500, Tile{21, colour});
  tiles[static_cast<std::size_t>((y - 1) * 60 + (x - 1))] = {KindPassage, 0x1F};
  b.runs = runsOf(tiles);
  StatRecord passage = statAt(x, y);
  passage.setU8(StatRecord::P3, static_cast<std::uint8_t>(to));
  b.stats.push_back(passage);
  b.statCount = 1;
}

class PictureTest : public TempDirTest {
 protected:
  std::string savedFont;
  std::string output;
  void SetUp() override {
    TempDirTest::SetUp();
    savedFont = fontFile;
  }
  void TearDown() override {
    fontFile = savedFont;
    TempDirTest::TearDown();
  }
  int run(const std::string &command) {
    std::ostringstream out;
    int status = runPictureCommand(normaliseArgument(command), out, out);
    output = out.str();
    return status;
  }
  std::set<std::string> files() {
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }
};

// ---- The board picture against the board view -------------------------

// A board with a cell of every kind (the 54 known ones and some the table
// does not know), every colour, blinking ones among them, stats that turn
// transporters, pushers and objects, and joined line walls.
BoardSpec everyKindBoard() {
  const int unknown[] = {54, 99, 200, 255};
  const int kinds = ElementKinds + 4;
  std::vector<Tile> tiles(1500);
  for (int i = 0; i < 1500; ++i) {
    int k = i % kinds;
    tiles[static_cast<std::size_t>(i)] = {k < ElementKinds ? k : unknown[k - ElementKinds], (i * 7) % 256};
  }
  // A cross of line walls and one against the edge of the board.
  for (int d = -2; d <= 2; ++d) {
    tiles[static_cast<std::size_t>(19 * 60 + 30 + d)] = {KindLineWall, 0x0B};
    tiles[static_cast<std::size_t>((19 + d) * 60 + 30)] = {KindLineWall, 0x8E};
  }
  tiles[0] = {KindLineWall, 0x0F};
  BoardSpec b;
  b.name = "Every kind";
  b.runs = runsOf(tiles);
  b.stats.push_back(statAt(0, 0));
  // Stats on cells of the kinds whose look depends on them.
  auto add = [&](int x, int y, int kind, int stepX, int stepY, int p1) {
    tiles[static_cast<std::size_t>((y - 1) * 60 + x - 1)].kind = kind;
    StatRecord s = statAt(x, y);
    s.setI16(StatRecord::StepX, static_cast<std::int16_t>(stepX));
    s.setI16(StatRecord::StepY, static_cast<std::int16_t>(stepY));
    s.setU8(StatRecord::P1, p1);
    b.stats.push_back(s);
  };
  const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (int i = 0; i < 4; ++i) {
    add(5 + i, 24, KindTransporter, steps[i][0], steps[i][1], 0);
    add(10 + i, 24, KindPusher, steps[i][0], steps[i][1], 0);
    add(15 + i, 24, KindObject, 0, 0, 1 + 60 * i);
  }
  b.runs = runsOf(tiles);
  b.statCount = static_cast<int>(b.stats.size()) - 1;
  return b;
}

TEST_F(PictureTest, EveryCellIsDrawnAsTheBoardViewShowsIt) {
  BoardSpec spec = everyKindBoard();
  writeBytes("KINDS.ZZT", worldFile({spec}));
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    ASSERT_EQ(run("/png kinds 0" + (scale > 1 ? " --scale " + std::to_string(scale) : std::string())), 0) << output;
    EXPECT_EQ(output, "KINDS-0.png\n");
    Decoded png = readPng("KINDS-0.png");
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, 480 * scale);
    ASSERT_EQ(png.height, 400 * scale);

    // What the main screen shows for the same board, stat view off.
    std::string error = decodeWorldBytes(readBytes("KINDS.ZZT"), "KINDS.ZZT",
                                         [](const WorldHeader &, int, BoardRecord &d, const ProgramTexts &) { static_cast<BoardRecord &>(board) = d; });
    ASSERT_EQ(error, "");
    editor.statView = 0;
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 60; ++x) drawTile(x, y);
    GlyphTable glyphs;
    ASSERT_EQ(loadGlyphs(glyphs), "");

    int blinking = 0, mismatches = 0;
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 60; ++x) {
        int ch = screen.ch[y - 1][x - 1], attr = screen.attr[y - 1][x - 1];
        if (attr & 0x80) ++blinking;
        Rgb fg = vga(attr & 15), bg = vga((attr >> 4) & 7);
        for (int r = 0; r < 16 && mismatches < 5; ++r)
          for (int c = 0; c < 8 && mismatches < 5; ++c) {
            bool set = (glyphs[static_cast<std::size_t>(ch)][static_cast<std::size_t>(r)] >> (7 - c)) & 1;
            Rgb got = png.at(((x - 1) * 8 + c) * scale + scale - 1, ((y - 1) * 16 + r) * scale + scale - 1);
            if (got != (set ? fg : bg)) {
              ++mismatches;
              ADD_FAILURE() << "cell (" << x << ", " << y << ") char " << ch << " attr " << attr << " pixel (" << c << ", "
                            << r << "): " << got << " instead of " << (set ? fg : bg);
            }
          }
      }
    EXPECT_GT(blinking, 100);
  }
  // The cells whose look is the board view's own: joined line walls,
  // turned transporters and pushers, object characters.
  EXPECT_EQ(screen.ch[0][0], 202);    // joined to the edge beside it and to outside the board
  EXPECT_EQ(screen.ch[19][30], 206);
  EXPECT_EQ(screen.ch[23][4], ')');
  EXPECT_EQ(screen.ch[23][12], 30);
  EXPECT_EQ(screen.ch[23][15], 61);
}

TEST_F(PictureTest, EveryBoardGetsItsFile) {
  writeBytes("town.zzt", worldFile({solidBoard("A", 21, 1), solidBoard("B", 21, 2), solidBoard("C", 21, 3)}));
  ASSERT_EQ(run("/PNG town"), 0) << output;
  EXPECT_EQ(output, "TOWN-0.png\nTOWN-1.png\nTOWN-2.png\n");
  for (int b = 0; b < 3; ++b) {
    Decoded png = readPng("TOWN-" + std::to_string(b) + ".png");
    ASSERT_TRUE(png.ok) << b;
    EXPECT_EQ(png.at(240, 200), vga(b + 1)) << b;
  }
  EXPECT_FALSE(directoryExists("TOLVEK.DIR"));
  EXPECT_EQ(files(), (std::set<std::string>{"town.zzt", "TOWN-0.png", "TOWN-1.png", "TOWN-2.png"}));

  // A world in a folder, named in another case: the pictures go beside it;
  // a session in the current directory is left as it is.
  std::filesystem::create_directory("worlds");
  writeBytes("worlds/Cave.ZZT", worldFile({solidBoard("A", 21, 4)}));
  makeDirectory("TOLVEK.DIR");
  const Bytes stamp = {1, 2, 3, 4};
  writeBytes("TOLVEK.DIR/SESSION.ID", stamp);
  ASSERT_EQ(run("/png WORLDS/cave --scale 3"), 0) << output;
  EXPECT_EQ(output, "worlds/CAVE-0.png\n");
  Decoded png = readPng("worlds/CAVE-0.png");
  EXPECT_EQ(png.width, 3 * 480);
  EXPECT_EQ(readBytes("TOLVEK.DIR/SESSION.ID"), stamp);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("TOLVEK.DIR"), {}), 1);
}

TEST_F(PictureTest, RefusalsAndTheirStatus) {
  writeBytes("W.ZZT", worldFile({solidBoard("A", 21, 1), solidBoard("B", 21, 2)}));
  Bytes damaged = worldFile({solidBoard("A", 21, 1), solidBoard("B", 21, 2)});
  damaged.resize(damaged.size() - 40);
  writeBytes("CUT.ZZT", damaged);
  writeBytes("BAD.ZZT", Bytes(600, 0));
  BoardSpec longRuns = solidBoard("A", 21, 1);
  longRuns.runs[longRuns.runs.size() - 3] += 1;  // the last run one tile too long
  writeBytes("RLE.ZZT", worldFile({longRuns}));
  struct Case {
    const char *command;
    int status;
    const char *message;
  };
  const Case cases[] = {
      {"/png", 2, "Usage: TOLVEK /PNG name [board] [--scale n]"},
      {"/png w 1 2", 2, "Usage: TOLVEK /PNG name [board] [--scale n]"},
      {"/png w x", 2, "Usage: TOLVEK /PNG name [board] [--scale n]"},
      {"/png w -1", 2, "Usage: TOLVEK /PNG name [board] [--scale n]"},
      {"/map", 2, "Usage: TOLVEK /MAP name [--scale n]"},
      {"/map w 1", 2, "Usage: TOLVEK /MAP name [--scale n]"},
      {"/png w --scale", 2, "Usage: TOLVEK /PNG name [board] [--scale n]"},
      {"/png w --scale 0", 2, "The scale is a number from 1 to 16"},
      {"/png w --scale 17", 2, "The scale is a number from 1 to 16"},
      {"/png missing", 1, "File not found: MISSING.ZZT"},
      {"/map missing", 1, "File not found: MISSING.ZZT"},
      {"/png w.zzt", 1, "File not found: W.ZZT.ZZT (name the world without .ZZT: tolvek /png W)"},
      {"/map w.zzt --scale 2", 1, "File not found: W.ZZT.ZZT (name the world without .ZZT: tolvek /map W)"},
      {"/png w 2", 1, "No board 2 in W.ZZT: its boards are 0 to 1"},
      {"/png cut", 1, "Unexpected end of file: CUT.ZZT"},
      {"/map cut", 1, "Unexpected end of file: CUT.ZZT"},
      {"/png bad", 1, "Invalid ZZT world file"},
      {"/png rle", 1, "Too long RLE found; terminating."},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run(c.command), c.status) << c.command;
    EXPECT_EQ(output, std::string(c.message) + "\n") << c.command;
  }
  // Nothing was written by any of them.
  EXPECT_EQ(files(), (std::set<std::string>{"W.ZZT", "CUT.ZZT", "BAD.ZZT", "RLE.ZZT"}));
}

TEST_F(PictureTest, AMissingFontNamesThePackage) {
  writeBytes("W.ZZT", worldFile({solidBoard("A", 21, 1)}));
  fontFile = dir + "/no-such-font.hex";
  EXPECT_EQ(run("/png w"), 1);
  EXPECT_EQ(output, "Font file " + fontFile + " not found: install the Debian package unifont\n");
  EXPECT_EQ(run("/map w"), 1);
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
  EXPECT_EQ(files(), std::set<std::string>{"W.ZZT"});
}

TEST_F(PictureTest, AFontWithoutAGlyphIsRefused) {
  // Every glyph but that of the smiley, code page 437 byte 1.
  std::ofstream font("part.hex");
  for (int b = 0; b < 256; ++b)
    if (b != 1) {
      char line[64];
      std::snprintf(line, sizeof line, "%04X:%032X\n", static_cast<unsigned>(cp437CodePoint(b)), 0);
      font << line;
    }
  font.close();
  GlyphTable glyphs;
  EXPECT_EQ(loadGlyphs(glyphs, "part.hex"), "Font file part.hex has no 8 x 16 glyph for U+263A: reinstall the Debian package unifont");
}

// ---- Glyphs -------------------------------------------------------------

TEST(Glyphs, EveryCodeButTheBlanksHasItsOwnGlyph) {
  GlyphTable glyphs;
  ASSERT_EQ(loadGlyphs(glyphs), "");
  std::set<GlyphRows> seen;
  for (int c = 0; c < 256; ++c) {
    const GlyphRows &g = glyphs[static_cast<std::size_t>(c)];
    bool blank = std::all_of(g.begin(), g.end(), [](std::uint8_t row) { return row == 0; });
    EXPECT_EQ(blank, c == 0 || c == 32 || c == 255) << c;
    if (!blank) {
      EXPECT_TRUE(seen.insert(g).second) << "code " << c << " looks like another code";
    }
  }
  // The block characters have the same shape in every font.
  struct Block {
    int code;
    std::uint8_t top, bottom;  // rows 0 to 7 and 8 to 15
  };
  for (Block b : {Block{219, 0xFF, 0xFF}, Block{220, 0x00, 0xFF}, Block{223, 0xFF, 0x00}, Block{221, 0xF0, 0xF0}, Block{222, 0x0F, 0x0F}})
    for (int r = 0; r < 16; ++r)
      EXPECT_EQ(glyphs[static_cast<std::size_t>(b.code)][static_cast<std::size_t>(r)], r < 8 ? b.top : b.bottom)
          << "code " << b.code << " row " << r;
}

// ---- The map ------------------------------------------------------------

// Decodes a world and lays out its map as /MAP does.
std::vector<MapBoard> mapBoards(const std::string &path, int &start) {
  std::vector<MapBoard> boards;
  std::string error = decodeWorldBytes(readBytes(path), path, [&](const WorldHeader &h, int, BoardRecord &b, const ProgramTexts &) {
    start = h.i16(WorldHeader::StartBoard);
    boards.emplace_back();
    mapBoardOf(b, boards.back());
  });
  EXPECT_EQ(error, "");
  return boards;
}

// The colour the middle of each board's small picture shows.
void expectBoardsShown(const Decoded &png, const MapLayout &layout, const std::vector<int> &colours) {
  for (std::size_t b = 0; b < colours.size(); ++b) {
    const MapSpot &s = layout.spots[b];
    EXPECT_EQ(png.at(s.px + MapBoardWidth / 3, s.py + MapBoardHeight / 3), vga(colours[b])) << "board " << b;
  }
  // No two boards cover each other.
  for (std::size_t a = 0; a < colours.size(); ++a)
    for (std::size_t b = a + 1; b < colours.size(); ++b) {
      const MapSpot &p = layout.spots[a], &q = layout.spots[b];
      bool apart = p.px + MapBoardWidth <= q.px || q.px + MapBoardWidth <= p.px || p.py + MapBoardHeight <= q.py ||
                   q.py + MapBoardHeight <= p.py;
      EXPECT_TRUE(apart) << a << " and " << b;
    }
}

TEST_F(PictureTest, MapPutsBoardsWhereTheirExitsSay) {
  // Boards 1 to 5 on a grid, the start board 5 in the middle of the lower
  // row; board 6 only a passage reaches; board 0 no link at all.
  //     1 2 3
  //     4 5
  std::vector<BoardSpec> boards;
  for (int b = 0; b <= 6; ++b) boards.push_back(solidBoard("Board " + std::to_string(b), 21, 8 + b));
  setExits(boards[1], 0, 4, 0, 2);
  setExits(boards[2], 0, 5, 1, 3);
  setExits(boards[3], 0, 0, 2, 0);
  setExits(boards[4], 1, 0, 0, 5);
  setExits(boards[5], 2, 0, 4, 0);
  // A passage at (10, 10) of board 3 leads to board 6.
  addPassage(boards[3], 8 + 3, 10, 10, 6);
  writeBytes("GRID.ZZT", worldFile(boards, 5));

  ASSERT_EQ(run("/map grid"), 0) << output;
  EXPECT_EQ(output, "GRID-map.png\n");
  int start = 0;
  std::vector<MapBoard> decoded = mapBoards("GRID.ZZT", start);
  ASSERT_EQ(start, 5);
  MapLayout layout = layoutMap(decoded, start);

  struct Place {
    int board, gx, gy;  // from the start board
  };
  for (Place p : {Place{5, 0, 0}, Place{4, -1, 0}, Place{2, 0, -1}, Place{1, -1, -1}, Place{3, 1, -1}}) {
    const MapSpot &s = layout.spots[static_cast<std::size_t>(p.board)];
    const MapSpot &five = layout.spots[5];
    EXPECT_EQ(s.group, 0) << p.board;
    EXPECT_EQ(s.gx - five.gx, p.gx) << p.board;
    EXPECT_EQ(s.gy - five.gy, p.gy) << p.board;
    // In pixels: a column and a row of the grid are each one step apart.
    EXPECT_EQ((s.px - five.px) % (MapBoardWidth + 24), 0);
    EXPECT_EQ((s.px - five.px) / (MapBoardWidth + 24), p.gx) << p.board;
    EXPECT_EQ(s.py < five.py, p.gy < 0) << p.board;
    EXPECT_EQ(s.py == five.py, p.gy == 0) << p.board;
  }
  for (int b : {0, 6}) {
    EXPECT_EQ(layout.spots[static_cast<std::size_t>(b)].group, -1) << b;
    EXPECT_GT(layout.spots[static_cast<std::size_t>(b)].py, layout.spots[4].py + MapBoardHeight) << b;
  }
  // Every exit joins neighbours, each pair of them one bar; the passage
  // is a marker on its board, and the start board has its badge.
  EXPECT_EQ(layout.bars.size(), 5u);
  for (const MapBar &bar : layout.bars) EXPECT_TRUE(bar.bothWays) << bar.from << " to " << bar.to;
  std::set<std::array<int, 4>> markers;
  for (const MapMarker &m : layout.markers) markers.insert({static_cast<int>(m.kind), m.board, m.side, m.target});
  EXPECT_EQ(markers, (std::set<std::array<int, 4>>{{static_cast<int>(MarkerKind::Passage), 3, 4, 6},
                                                   {static_cast<int>(MarkerKind::Start), 5, -1, -1}}));

  Decoded png = readPng("GRID-map.png");
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, layout.width);
  EXPECT_EQ(png.height, layout.height);
  expectBoardsShown(png, layout, {8, 9, 10, 11, 12, 13, 14});
  // The join between 1 and 2 fills the gap between them; 3 has nothing to
  // its right, and 3 and 5 stand corner to corner, unjoined.
  const MapSpot &one = layout.spots[1], &three = layout.spots[3];
  EXPECT_EQ(png.at(one.px + MapBoardWidth + 12, one.py + MapBoardHeight / 2), vga(7));
  EXPECT_EQ(png.at(three.px + MapBoardWidth / 2, three.py + MapBoardHeight + 40), vga(0));

  // --scale doubles it; a scale that would need too much memory is refused.
  ASSERT_EQ(run("/map grid --scale 2"), 0) << output;
  Decoded big = readPng("GRID-map.png");
  EXPECT_EQ(big.width, 2 * layout.width);
  EXPECT_EQ(big.at(2 * (one.px + 50), 2 * (one.py + 50)), vga(9));
  long long pixels = static_cast<long long>(layout.width) * layout.height;
  ASSERT_GT(pixels * 16 * 16, MaxPicturePixels);
  int largest = static_cast<int>(std::sqrt(static_cast<double>(MaxPicturePixels) / static_cast<double>(pixels)));
  EXPECT_EQ(run("/map grid --scale 16"), 1);
  EXPECT_EQ(output, "The map would be " + std::to_string(16 * layout.width) + " x " + std::to_string(16 * layout.height) +
                        " pixels at scale 16; its largest scale is " + std::to_string(largest) + "\n");
  EXPECT_EQ(readPng("GRID-map.png").width, 2 * layout.width);
}

TEST_F(PictureTest, MapOfExitsThatDisagreeShowsEveryBoard) {
  // 1 east to 2, south to 3; 2 west to 3 (where 1 stands) and south to 6,
  // a place 4 takes first; 3 east to 4, 4 north to 2 and east to 5; a
  // passage of 1 leads to 7, which no exit reaches; 2 north leads past the
  // last board.
  std::vector<BoardSpec> boards;
  for (int b = 0; b <= 7; ++b) boards.push_back(solidBoard("B" + std::to_string(b), 21, 8 + b));
  setExits(boards[1], 0, 3, 0, 2);
  setExits(boards[2], 40, 6, 3, 0);
  setExits(boards[3], 1, 0, 0, 4);
  setExits(boards[4], 2, 0, 0, 5);
  setExits(boards[6], 2, 0, 0, 0);
  addPassage(boards[1], 8 + 1, 1, 1, 7);
  writeBytes("ODD.ZZT", worldFile(boards, 1));

  ASSERT_EQ(run("/map odd"), 0) << output;
  int start = 0;
  std::vector<MapBoard> decoded = mapBoards("ODD.ZZT", start);
  MapLayout layout = layoutMap(decoded, start);
  auto spot = [&](int b) { return layout.spots[static_cast<std::size_t>(b)]; };
  EXPECT_EQ(spot(1).gx, 0);
  EXPECT_EQ(spot(2).gx, 1);
  EXPECT_EQ(spot(3).gy, 1);
  EXPECT_EQ(spot(4).gx, 1);
  EXPECT_EQ(spot(4).gy, 1);
  EXPECT_EQ(spot(5).gx, 2);
  for (int b = 1; b <= 5; ++b) EXPECT_EQ(spot(b).group, 0) << b;
  // 6 found its place taken: a grid of its own, beside the first.
  EXPECT_EQ(spot(6).group, 1);
  EXPECT_GT(spot(6).px, spot(5).px);
  EXPECT_EQ(spot(0).group, -1);
  EXPECT_EQ(spot(7).group, -1);

  // Every exit that is no bar is a marker on its own board, 2's exit past
  // the last board among them.
  std::set<std::array<int, 4>> markers;
  for (const MapMarker &m : layout.markers) markers.insert({static_cast<int>(m.kind), m.board, m.side, m.target});
  const int exit = static_cast<int>(MarkerKind::Exit);
  EXPECT_EQ(markers, (std::set<std::array<int, 4>>{{exit, 2, 2, 3},
                                                   {exit, 2, 1, 6},
                                                   {exit, 6, 0, 2},
                                                   {static_cast<int>(MarkerKind::MissingBoard), 2, 0, 40},
                                                   {static_cast<int>(MarkerKind::Passage), 1, 4, 7},
                                                   {static_cast<int>(MarkerKind::Start), 1, -1, -1}}));

  Decoded png = readPng("ODD-map.png");
  ASSERT_TRUE(png.ok);
  expectBoardsShown(png, layout, {8, 9, 10, 11, 12, 13, 14, 15});
}

// ---- The map's grids and markers, by pixel -------------------------------

// A small world for the map: every board solid in a colour of its own
// that no line or marker is drawn in, its exits, its passages.
struct MapWorld {
  struct Board {
    std::string name;
    std::array<int, 4> exits{};  // north, south, west, east
    std::vector<std::array<int, 3>> passages;  // x, y, board
  };
  std::vector<Board> boards;
  int start = 0;
  static int colourOf(int board) {
    const int colours[] = {1, 2, 3, 4, 5, 6, 9, 10, 11};
    return colours[board % 9];
  }
  Bytes file() const {
    std::vector<BoardSpec> specs;
    for (std::size_t b = 0; b < boards.size(); ++b) {
      BoardSpec spec = solidBoard(boards[b].name, 21, colourOf(static_cast<int>(b)));
      const auto &e = boards[b].exits;
      setExits(spec, e[0], e[1], e[2], e[3]);
      TileGrid tiles;
      for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 60; ++x) tiles.set(x, y, 21, colourOf(static_cast<int>(b)));
      for (const auto &[x, y, to] : boards[b].passages) {
        tiles.set(x, y, KindPassage, 0x1F);
        StatRecord passage = statAt(x, y);
        passage.setU8(StatRecord::P3, static_cast<std::uint8_t>(to));
        spec.stats.push_back(passage);
      }
      spec.runs = tiles.runs();
      spec.statCount = static_cast<int>(spec.stats.size()) - 1;
      specs.push_back(spec);
    }
    return worldFile(specs, start);
  }
};

// What a row expects of its map.
struct MapCase {
  const char *what;
  MapWorld world;
  std::vector<std::vector<int>> grids;       // the boards of each grid, in the map's order
  std::vector<std::array<int, 3>> places;    // board, column, row on its grid
  std::set<std::array<int, 4>> bars;         // from, side, to, both ways
  std::set<std::array<int, 4>> markers;      // kind, board, side, target
  std::function<void(const MapLayout &)> more;
};

constexpr int North = 0, South = 1, West = 2, East = 3;
int kindOf(MarkerKind k) { return static_cast<int>(k); }

MapCase twoGroups() {
  MapCase c{"two separate groups", {}, {}, {}, {}, {}, {}};
  c.world.boards = {{"Title", {}, {}}, {"West", {0, 0, 0, 2}, {}}, {"East", {0, 0, 1, 0}, {}},
                    {"Up", {0, 4, 0, 0}, {}}, {"Down", {3, 0, 0, 0}, {}}};
  c.world.start = 3;
  c.grids = {{3, 4}, {1, 2}};
  c.places = {{3, 0, 0}, {4, 0, 1}, {1, 0, 0}, {2, 1, 0}};
  c.bars = {{1, East, 2, 1}, {3, South, 4, 1}};
  c.markers = {{kindOf(MarkerKind::Start), 3, -1, -1}};
  c.more = [](const MapLayout &layout) {
    // The start board's grid comes first; the lone board after the grids.
    EXPECT_LT(layout.spots[3].px, layout.spots[1].px);
    EXPECT_EQ(layout.spots[0].group, -1);
    EXPECT_GT(layout.spots[0].py, layout.spots[4].py);
    EXPECT_GT(layout.loneTitleY, layout.spots[4].py + MapBoardHeight);
  };
  return c;
}

MapCase hubWithAOneWayExit() {
  MapCase c{"a hub with a one-way exit", {}, {}, {}, {}, {}, {}};
  // Board 5 has no exit back; the names wrap, one needs the narrow
  // size, one the small.
  c.world.boards = {{"Title", {}, {}},
                    {"Hub", {2, 3, 4, 5}, {{30, 13, 3}}},
                    {"The north room of the castle by the sea", {0, 1, 0, 0}, {}},
                    {"Antidisestablishmentarianism forever and ever", {1, 0, 0, 0}, {}},
                    {"Pneumonoultramicroscopicsilicovolcanoconiosis", {0, 0, 0, 1}, {{1, 25, 5}}},
                    {"East", {}, {}}};
  c.world.start = 1;
  c.grids = {{1, 2, 3, 4, 5}};
  c.places = {{1, 1, 1}, {2, 1, 0}, {3, 1, 2}, {4, 0, 1}, {5, 2, 1}};
  c.bars = {{1, North, 2, 1}, {1, South, 3, 1}, {1, West, 4, 1}, {1, East, 5, 0}};
  c.markers = {{kindOf(MarkerKind::Start), 1, -1, -1}, {kindOf(MarkerKind::Passage), 1, 4, 3}, {kindOf(MarkerKind::Passage), 4, 4, 5}};
  c.more = [](const MapLayout &layout) {
    EXPECT_EQ(layout.labels[2].size, MapText::Full);
    EXPECT_EQ(layout.labels[2].lines, (std::vector<std::string>{"2 The north room of the", "castle by the sea"}));
    EXPECT_EQ(layout.labels[3].size, MapText::Narrow);
    EXPECT_EQ(layout.labels[3].lines, (std::vector<std::string>{"3 Antidisestablishmentarianism", "forever and ever"}));
    EXPECT_EQ(layout.labels[4].size, MapText::Small);
    EXPECT_EQ(layout.labels[4].lines, (std::vector<std::string>{"4 Pneumonoultramicroscopicsilicovolcanoconiosis"}));
    // The passage's marker stands on its cell.
    for (const MapMarker &m : layout.markers)
      if (m.kind == MarkerKind::Passage && m.board == 1) {
        const MapSpot &hub = layout.spots[1];
        const int cx = hub.px + 29 * MapCellWidth + 2, cy = hub.py + 12 * MapCellHeight + 4;
        EXPECT_TRUE(m.x <= cx && cx < m.x + m.w && m.y <= cy && cy < m.y + m.h);
        EXPECT_EQ(m.text, "3");
      }
  };
  return c;
}

MapCase anExitToAMissingBoard() {
  MapCase c{"an exit to a missing board", {}, {}, {}, {}, {}, {}};
  c.world.boards = {{"Title", {}, {}}, {"Here", {77, 0, 0, 2}, {}}, {"There", {0, 200, 1, 0}, {{40, 10, 50}}}};
  c.world.start = 1;
  c.grids = {{1, 2}};
  c.places = {{1, 0, 0}, {2, 1, 0}};
  c.bars = {{1, East, 2, 1}};
  c.markers = {{kindOf(MarkerKind::Start), 1, -1, -1},
               {kindOf(MarkerKind::MissingBoard), 1, North, 77},
               {kindOf(MarkerKind::MissingBoard), 2, South, 200},
               {kindOf(MarkerKind::MissingPassage), 2, 4, 50}};
  c.more = [](const MapLayout &layout) {
    for (const MapMarker &m : layout.markers) {
      if (m.kind == MarkerKind::MissingBoard) {
        EXPECT_EQ(m.text, std::string(1, m.side == North ? 24 : 25) + " " + std::to_string(m.target));
      }
      if (m.kind != MarkerKind::Start) {
        EXPECT_EQ(m.colour, m.kind == MarkerKind::MissingBoard || m.kind == MarkerKind::MissingPassage ? 12 : 13);
      }
    }
  };
  return c;
}

MapCase aTorus() {
  MapCase c{"a torus of 3 x 3", {}, {}, {}, {}, {}, {}};
  auto id = [](int row, int column) { return 1 + (row + 3) % 3 * 3 + (column + 3) % 3; };
  c.world.boards.push_back({"Title", {}, {}});
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      c.world.boards.push_back({"Room " + std::to_string(id(row, column)),
                                {id(row - 1, column), id(row + 1, column), id(row, column - 1), id(row, column + 1)},
                                {}});
  c.world.start = 1;
  c.grids = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      const int b = id(row, column);
      c.places.push_back({b, column, row});
      if (column < 2) c.bars.insert({b, East, id(row, column + 1), 1});
      if (row < 2) c.bars.insert({b, South, id(row + 1, column), 1});
      // The exits that wrap round are markers at the edges.
      if (column == 0) c.markers.insert({kindOf(MarkerKind::Exit), b, West, id(row, 2)});
      if (column == 2) c.markers.insert({kindOf(MarkerKind::Exit), b, East, id(row, 0)});
      if (row == 0) c.markers.insert({kindOf(MarkerKind::Exit), b, North, id(2, column)});
      if (row == 2) c.markers.insert({kindOf(MarkerKind::Exit), b, South, id(0, column)});
    }
  c.markers.insert({kindOf(MarkerKind::Start), 1, -1, -1});
  c.more = [](const MapLayout &layout) {
    for (const MapMarker &m : layout.markers)
      if (m.board == 3 && m.side == East) {
        EXPECT_EQ(m.text, std::string(1, 26) + " 1 Room 1");
      }
  };
  return c;
}

MapCase aLongCorridor() {
  MapCase c{"a long corridor of 101 boards", {}, {}, {}, {}, {}, {}};
  // Board 1's west exit cannot lead to board 0 (0 is no exit): 0 to 1 is
  // a one-way exit.
  std::vector<int> all;
  for (int b = 0; b <= 100; ++b) {
    c.world.boards.push_back({"Hall " + std::to_string(b), {0, 0, b > 1 ? b - 1 : 0, b < 100 ? b + 1 : 0}, {}});
    all.push_back(b);
    c.places.push_back({b, b, 0});
    if (b < 100 && b != 61) c.bars.insert({b, East, b + 1, b > 0});
  }
  c.grids = {all};
  // Too wide for one picture: cut after 62 boards, the exits across the
  // cut markers at both ends.
  c.markers = {{kindOf(MarkerKind::Start), 0, -1, -1}, {kindOf(MarkerKind::Exit), 61, East, 62}, {kindOf(MarkerKind::Exit), 62, West, 61}};
  c.more = [](const MapLayout &layout) {
    EXPECT_LE(layout.width, MaxMapSide);
    EXPECT_EQ(layout.spots[62].px, layout.spots[0].px);
    EXPECT_GT(layout.spots[62].py, layout.spots[0].py + MapBoardHeight);
    EXPECT_EQ(layout.spots[100].py, layout.spots[62].py);
  };
  return c;
}

MapCase exitsThatDisagree() {
  MapCase c{"exits that disagree", {}, {}, {}, {}, {}, {}};
  // 1 leads east to 2, whose west exit leads to 3, below it; 4 has its
  // only exit north to 3, none leads to it.
  c.world.boards = {{"Title", {}, {}}, {"One", {0, 0, 0, 2}, {}}, {"Two", {0, 3, 3, 0}, {}}, {"Three", {2, 0, 0, 0}, {}},
                    {"Four", {3, 0, 0, 0}, {}}};
  c.world.start = 1;
  c.grids = {{1, 2, 3, 4}};
  c.places = {{1, 0, 0}, {2, 1, 0}, {3, 1, 1}, {4, 1, 2}};
  c.bars = {{1, East, 2, 0}, {2, South, 3, 1}, {4, North, 3, 0}};
  c.markers = {{kindOf(MarkerKind::Start), 1, -1, -1}, {kindOf(MarkerKind::Exit), 2, West, 3}};
  return c;
}

// Every glyph of a text at (x, y) in fg on bg, at the size given.
int wrongTextPixels(const Decoded &png, int x, int y, const std::string &text, MapText size, int fg, int bg, const GlyphTable &glyphs) {
  int wrong = 0;
  const int width = mapTextWidth(size);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const GlyphRows &g = glyphs[static_cast<unsigned char>(text[i])];
    for (int r = 0; r < 16; ++r)
      for (int col = 0; col < width; ++col) {
        // The narrow size leaves out the first column and merges the last two.
        const unsigned row = g[static_cast<std::size_t>(r)];
        bool set = size == MapText::Full ? (row >> (7 - col)) & 1 : col < 5 ? (row >> (6 - col)) & 1 : (row & 3) != 0;
        wrong += png.at(x + static_cast<int>(i) * width + col, y + r) != vga(set ? fg : bg);
      }
  }
  return wrong;
}

struct Box {
  int x, y, w, h;
  bool meets(const Box &o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
  bool holds(const Box &o) const { return x <= o.x && o.x + o.w <= x + w && y <= o.y && o.y + o.h <= y + h; }
};
Box thumbnail(const MapSpot &s) { return {s.px, s.py, MapBoardWidth, MapBoardHeight}; }

// What holds for every map: the picture is the layout's, no bar or marker
// falls on another board's thumbnail, markers and bars look as they
// should, labels keep apart.
void expectSoundMap(const Decoded &png, const MapLayout &layout, const MapWorld &world, const GlyphTable &glyphs) {
  const std::size_t n = world.boards.size();
  ASSERT_EQ(png.width, layout.width);
  ASSERT_EQ(png.height, layout.height);
  EXPECT_LE(layout.width, MaxMapSide);
  // Inside a thumbnail: its own colour but for its own markers and the
  // passage cells under them.
  for (std::size_t b = 0; b < n; ++b) {
    const MapSpot &s = layout.spots[b];
    std::vector<Box> own;
    for (const MapMarker &m : layout.markers)
      if (m.board == static_cast<int>(b)) {
        EXPECT_TRUE(thumbnail(s).holds({m.x, m.y, m.w, m.h})) << "a marker of " << b << " off its board";
        own.push_back({m.x, m.y, m.w, m.h});
      }
    for (const auto &[x, y, to] : world.boards[b].passages)
      own.push_back({s.px + (x - 1) * MapCellWidth, s.py + (y - 1) * MapCellHeight, MapCellWidth, MapCellHeight});
    int wrong = 0;
    for (int y = s.py; y < s.py + MapBoardHeight; ++y)
      for (int x = s.px; x < s.px + MapBoardWidth; ++x) {
        if (std::any_of(own.begin(), own.end(), [&](const Box &o) { return o.holds({x, y, 1, 1}); })) continue;
        if (png.at(x, y) != vga(MapWorld::colourOf(static_cast<int>(b))) && wrong++ < 3)
          ADD_FAILURE() << "board " << b << " pixel (" << x - s.px << ", " << y - s.py << ") is " << png.at(x, y);
      }
  }
  // Markers: a framed box, the text in the marker's colour; the badge
  // dark on white.
  for (const MapMarker &m : layout.markers) {
    SCOPED_TRACE("marker on " + std::to_string(m.board) + " side " + std::to_string(m.side) + ": " + m.text);
    const bool badge = m.kind == MarkerKind::Start;
    EXPECT_EQ(png.at(m.x, m.y), vga(badge ? 15 : m.colour));
    EXPECT_EQ(png.at(m.x + m.w - 1, m.y + m.h - 1), vga(badge ? 15 : m.colour));
    EXPECT_EQ(wrongTextPixels(png, m.x + 2, m.y + 2, m.text, m.size, badge ? 0 : m.colour, badge ? 15 : 0, glyphs), 0);
    if (m.kind == MarkerKind::Exit) {
      // The arrow of its side, the number and the first words of the name.
      const std::string head = std::string(1, "\x18\x19\x1b\x1a"[m.side]) + " " + std::to_string(m.target);
      const std::string name = world.boards[static_cast<std::size_t>(m.target)].name;
      EXPECT_EQ(m.text.substr(0, head.size()), head);
      if (m.text.size() > head.size()) {
        EXPECT_EQ(name.rfind(m.text.substr(head.size() + 1), 0), 0u);
      }
    }
  }
  // The start board: its badge and a thick white frame.
  const MapSpot &start = layout.spots[static_cast<std::size_t>(layout.start)];
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(png.at(start.px - k, start.py + MapBoardHeight / 3), vga(15)) << k;
  // Bars: in the gap, clear of every board, an arrowhead at the end the
  // exit leads to when it goes one way and at neither when both ways.
  for (const MapBar &bar : layout.bars) {
    SCOPED_TRACE("bar from " + std::to_string(bar.from) + " to " + std::to_string(bar.to));
    for (std::size_t b = 0; b < n; ++b) EXPECT_FALSE(thumbnail(layout.spots[b]).meets({bar.x, bar.y, bar.w, bar.h})) << "on board " << b;
    const bool across = bar.side >= West;
    const int midX = bar.x + bar.w / 2, midY = bar.y + bar.h / 2;
    EXPECT_EQ(png.at(midX, midY), vga(7));
    for (int end : {bar.to, bar.from}) {
      const MapSpot &s = layout.spots[static_cast<std::size_t>(end)];
      const int inset = end == layout.start ? 3 : 1;
      // Seven pixels from where the tip would be, five off the bar's line.
      const int side = end == bar.to ? bar.side : bar.side ^ 1;
      int x = midX + 5, y = midY + 5;
      if (across) x = side == East ? s.px - 1 - inset - 7 : s.px + MapBoardWidth + inset + 7;
      else y = side == South ? s.py - 1 - inset - 7 : s.py + MapBoardHeight + inset + 7;
      const bool arrowhead = end == bar.to && !bar.bothWays;
      EXPECT_EQ(png.at(x, y), vga(arrowhead ? 7 : 0)) << (end == bar.to ? "at the end it leads to" : "at the end it leaves");
    }
  }
  // Labels: every word whole, in the order of the name, within the width,
  // clear of every board and of one another.
  std::vector<Box> labels;
  for (std::size_t b = 0; b < n; ++b) {
    const MapLabel &label = layout.labels[b];
    std::string joined;
    std::size_t longest = 0;
    for (const std::string &line : label.lines) {
      joined += (joined.empty() ? "" : " ") + line;
      longest = std::max(longest, line.size());
    }
    EXPECT_EQ(joined, std::to_string(b) + " " + world.boards[b].name) << b;
    Box box{label.x, label.y, static_cast<int>(longest) * mapTextWidth(label.size),
            static_cast<int>(label.lines.size()) * mapTextHeight(label.size)};
    EXPECT_LE(box.w, MapBoardWidth - 16) << b;
    for (std::size_t o = 0; o < n; ++o) EXPECT_FALSE(thumbnail(layout.spots[o]).meets(box)) << b << " on board " << o;
    for (const Box &other : labels) EXPECT_FALSE(other.meets(box)) << b;
    labels.push_back(box);
    if (label.size != MapText::Small) {
      const std::string number = std::to_string(b);
      EXPECT_EQ(wrongTextPixels(png, label.x, label.y, number, label.size, 15, 0, glyphs), 0) << b;
    }
  }
}

TEST_F(PictureTest, MapsOfSmallWorlds) {
  GlyphTable glyphs;
  ASSERT_EQ(loadGlyphs(glyphs), "");
  for (const MapCase &c : {twoGroups(), hubWithAOneWayExit(), anExitToAMissingBoard(), aTorus(), aLongCorridor(), exitsThatDisagree()}) {
    SCOPED_TRACE(c.what);
    writeBytes("W.ZZT", c.world.file());
    ASSERT_EQ(run("/map w"), 0) << output;
    int start = 0;
    std::vector<MapBoard> boards = mapBoards("W.ZZT", start);
    const MapLayout layout = layoutMap(boards, start);

    // Each grid as expected, the boards in their places on it.
    std::vector<std::vector<int>> grids(layout.groups.size());
    for (std::size_t b = 0; b < boards.size(); ++b)
      if (int g = layout.spots[b].group; g >= 0) grids[static_cast<std::size_t>(g)].push_back(static_cast<int>(b));
    EXPECT_EQ(grids, c.grids);
    for (const auto &[b, column, row] : c.places) {
      EXPECT_EQ(layout.spots[static_cast<std::size_t>(b)].gx, column) << b;
      EXPECT_EQ(layout.spots[static_cast<std::size_t>(b)].gy, row) << b;
    }
    std::set<std::array<int, 4>> bars, markers;
    for (const MapBar &bar : layout.bars) bars.insert({bar.from, bar.side, bar.to, bar.bothWays});
    for (const MapMarker &m : layout.markers) markers.insert({kindOf(m.kind), m.board, m.side, m.target});
    EXPECT_EQ(bars, c.bars);
    EXPECT_EQ(markers, c.markers);
    if (c.more) c.more(layout);

    Decoded png = readPng("W-map.png");
    ASSERT_TRUE(png.ok);
    expectSoundMap(png, layout, c.world, glyphs);
  }
}

TEST_F(PictureTest, AWrappedMapStillScales) {
  writeBytes("W.ZZT", aLongCorridor().world.file());
  ASSERT_EQ(run("/map w"), 0) << output;
  const Decoded one = readPng("W-map.png");
  ASSERT_EQ(run("/map w --scale 2"), 0) << output;
  const Decoded two = readPng("W-map.png");
  ASSERT_TRUE(one.ok && two.ok);
  EXPECT_LE(one.width, MaxMapSide);
  EXPECT_EQ(two.width, 2 * one.width);
  EXPECT_EQ(two.height, 2 * one.height);
  EXPECT_EQ(two.at(2 * 300 + 1, 2 * 100 + 1), one.at(300, 100));
}

TEST_F(PictureTest, AMapTooLargeAtAnyScaleSaysSo) {
  // A staircase of 100 boards, east and north in turn: a grid of 51 x 50
  // places, most of them empty, more pixels than a picture may have even
  // at scale 1.
  MapWorld world;
  world.boards.push_back({"Title", {}, {}});
  for (int b = 1; b <= 100; ++b) {
    MapWorld::Board board{"Step", {}, {}};
    if (b < 100) board.exits[b % 2 ? East : North] = b + 1;
    if (b > 1) board.exits[b % 2 ? South : West] = b - 1;
    world.boards.push_back(board);
  }
  world.start = 1;
  writeBytes("W.ZZT", world.file());
  int start = 0;
  std::vector<MapBoard> boards = mapBoards("W.ZZT", start);
  const MapLayout layout = layoutMap(boards, start);
  ASSERT_GT(static_cast<long long>(layout.width) * layout.height, MaxPicturePixels);
  EXPECT_EQ(run("/map w"), 1);
  EXPECT_EQ(output, "The map would be " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                        " pixels; a picture may have at most " + std::to_string(MaxPicturePixels) + "\n");
  EXPECT_EQ(files(), std::set<std::string>{"W.ZZT"});
}

TEST_F(PictureTest, TheSharedWorldsMapWithFewExitsApart) {
  // Exits that are no bar: lines across the map before, markers now.  No
  // more than a few on worlds whose boards mostly keep to a grid.
  struct Case {
    const char *path;
    int most;
  };
  for (Case c : {Case{"community/winter.zzt", 2}, Case{"original/CITY.ZZT", 6}}) {
    SCOPED_TRACE(c.path);
    const std::string path = worldsDir() + "/" + c.path;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
    int start = 0;
    std::vector<MapBoard> boards = mapBoards(path, start);
    const MapLayout layout = layoutMap(boards, start);
    int apart = 0;
    for (const MapMarker &m : layout.markers) apart += m.kind == MarkerKind::Exit && m.target != m.board;
    EXPECT_LE(apart, c.most);
    // Every board joined to another by an exit stands on a grid, the rest
    // in the row of lone boards.
    auto leadsTo = [&](std::size_t from, std::size_t to) {
      return to > 0 && std::count(boards[from].exits.begin(), boards[from].exits.end(), static_cast<int>(to)) > 0;
    };
    for (std::size_t b = 0; b < boards.size(); ++b) {
      bool joined = false;
      for (std::size_t o = 0; o < boards.size(); ++o) joined = joined || (o != b && (leadsTo(b, o) || leadsTo(o, b)));
      EXPECT_EQ(layout.spots[b].group >= 0, joined) << b;
    }
  }
}

// ---- Packing and scaling ------------------------------------------------

// A picture whose neighbouring pixels all differ.
Picture testPattern(int w, int h) {
  Picture p(w, h);
  for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 3) % 16);
  return p;
}

TEST_F(PictureTest, ScalingWhileEncodingGivesTheScaledPicture) {
  struct Case {
    int width, height, scale;
  };
  // Odd widths and scales put a pixel's copies across byte halves.
  for (Case c : {Case{7, 5, 3}, Case{8, 4, 2}, Case{1, 1, 16}, Case{5, 3, 1}, Case{33, 2, 5}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.scale));
    Picture p = testPattern(c.width, c.height);
    PackedPicture q = packed(p);
    ASSERT_EQ(q.stride, static_cast<std::size_t>(c.width + 1) / 2);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) ASSERT_EQ(q.at(x, y), p.at(x, y)) << x << ", " << y;

    Bytes whileEncoding, first;
    ASSERT_EQ(encodePng(q, c.scale, whileEncoding), "");
    ASSERT_EQ(encodePng(scaled(p, c.scale), first), "");
    EXPECT_EQ(whileEncoding, first);
    writeBytes("p.png", whileEncoding);
    Decoded png = readPng("p.png");
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, c.width * c.scale);
    ASSERT_EQ(png.height, c.height * c.scale);
    int wrong = 0;
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x) wrong += png.at(x, y) != vga(p.at(x / c.scale, y / c.scale));
    EXPECT_EQ(wrong, 0);
  }
}

// ---- Writing ------------------------------------------------------------

TEST_F(PictureTest, AFileThatCannotBeWrittenStopsWithItsName) {
  writeBytes("W.ZZT", worldFile({solidBoard("A", 21, 1), solidBoard("B", 21, 2)}));
  std::filesystem::create_directory("W-1.png");
  EXPECT_EQ(run("/png w"), 1);
  EXPECT_EQ(output, "Cannot write W-1.png: Is a directory\n");
  // Nothing is written, no temporary file is left, and the folder in the
  // way is untouched.
  EXPECT_EQ(files(), (std::set<std::string>{"W.ZZT", "W-1.png"}));
  EXPECT_TRUE(directoryExists("W-1.png"));
}

TEST_F(PictureTest, AFileSizeLimitReplacesNoPicture) {
  // Board 0 draws small, board 1 has busy tiles so that its picture, and
  // the map, are larger than the child may write.
  std::vector<Tile> tiles(1500);
  for (int i = 0; i < 1500; ++i) tiles[static_cast<std::size_t>(i)] = {(i * 31) % 54, (i * 97) % 256};
  BoardSpec busy;
  busy.runs = runsOf(tiles);
  busy.stats.push_back(statAt(0, 0));
  writeBytes("W.ZZT", worldFile({solidBoard("A", 21, 1), busy}));
  const Bytes old = {'o', 'l', 'd'};
  struct Case {
    const char *command;
    const char *message;
  };
  for (Case c : {Case{"/png", "Cannot write W-1.png: File too large\n"}, Case{"/map", "Cannot write W-map.png: File too large\n"}}) {
    SCOPED_TRACE(c.command);
    for (const char *name : {"W-0.png", "W-1.png", "W-map.png"}) writeBytes(name, old);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The program is on its own with the limit: the signal a write past
      // it raises is left to kill the program unless the program itself
      // turns it into an error.
      signal(SIGXFSZ, SIG_DFL);
      rlimit limit{4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      if (!std::freopen("out.txt", "w", stdout) || !std::freopen("err.txt", "w", stderr)) _exit(99);
      execl(TOLVEK_BINARY, TOLVEK_BINARY, c.command, "w", static_cast<char *>(nullptr));
      _exit(98);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The why on standard error; no file written to name on standard output.
    Bytes said = readBytes("err.txt");
    EXPECT_EQ(std::string(said.begin(), said.end()), c.message);
    EXPECT_EQ(readBytes("out.txt"), Bytes{});
    // Board 0's picture was whole, yet it replaced nothing either, and no
    // temporary file is left.
    for (const char *name : {"W-0.png", "W-1.png", "W-map.png"}) EXPECT_EQ(readBytes(name), old) << name;
    EXPECT_EQ(files(), (std::set<std::string>{"W.ZZT", "W-0.png", "W-1.png", "W-map.png", "out.txt", "err.txt"}));
  }
}

// Boards of different looks, each picture a little different from the
// others; the first ones take longest so that threads finish out of order.
struct ManyPictures {
  GlyphTable glyphs;
  std::vector<BoardCells> cells;
  std::vector<std::string> paths;
  explicit ManyPictures(int count, const std::string &folder) {
    EXPECT_EQ(loadGlyphs(glyphs), "");
    cells.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      BoardCells &c = cells[static_cast<std::size_t>(i)];
      for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 60; ++x) {
          c.ch[y][x] = static_cast<std::uint8_t>((x * 3 + y + i) % 256);
          c.attr[y][x] = static_cast<std::uint8_t>((x + y * 5 + i * 11) % 256);
        }
      paths.push_back(folder + "/P-" + std::to_string(i) + ".png");
    }
  }
  std::string encode(std::size_t i, Bytes &png) const {
    if (i < 3) std::this_thread::sleep_for(std::chrono::milliseconds(20 - 5 * static_cast<int>(i)));
    return encodePng(boardPicture(cells[i], glyphs), 1, png);
  }
};

TEST_F(PictureTest, ThreadsWriteTheFilesOneThreadWrites) {
  const int count = 24;
  std::filesystem::create_directory("one");
  std::filesystem::create_directory("many");
  ManyPictures one(count, "one"), many(count, "many");
  std::vector<std::string> heardOne, heardMany;
  ASSERT_EQ(writePngFiles(
                one.paths, [&](std::size_t i, Bytes &png) { return one.encode(i, png); },
                [&](const std::string &p) { heardOne.push_back(p); }, 1),
            "");
  ASSERT_EQ(writePngFiles(
                many.paths, [&](std::size_t i, Bytes &png) { return many.encode(i, png); },
                [&](const std::string &p) { heardMany.push_back(p); }, 6),
            "");
  EXPECT_EQ(heardOne, one.paths);
  EXPECT_EQ(heardMany, many.paths);
  for (std::size_t i = 0; i < count; ++i) {
    Bytes expected;
    ASSERT_EQ(encodePng(boardPicture(one.cells[i], one.glyphs), 1, expected), "");
    EXPECT_EQ(readBytes(one.paths[i]), expected) << i;
    EXPECT_EQ(readBytes(many.paths[i]), expected) << i;
  }
  // Nothing but the pictures.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("one"), {}), count);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("many"), {}), count);
}

TEST_F(PictureTest, APictureThatCannotBeEncodedLeavesNothing) {
  const Bytes old = {'o', 'l', 'd'};
  for (int workers : {1, 4})
    for (bool throws : {false, true}) {
      SCOPED_TRACE(std::to_string(workers) + (throws ? " threads, thrown" : " threads, refused"));
      ManyPictures pictures(12, ".");
      writeBytes(pictures.paths[0], old);
      int heard = 0;
      auto encode = [&](std::size_t i, Bytes &png) -> std::string {
        if (i == 5 && throws) throw std::runtime_error("no memory");
        if (i == 5) return "no room";
        return pictures.encode(i, png);
      };
      auto written = [&](const std::string &) { ++heard; };
      if (throws)
        EXPECT_THROW(writePngFiles(pictures.paths, encode, written, workers), std::runtime_error);
      else
        EXPECT_EQ(writePngFiles(pictures.paths, encode, written, workers), "Cannot write ./P-5.png: no room");
      EXPECT_EQ(heard, 0);
      EXPECT_EQ(files(), std::set<std::string>{"P-0.png"});
      EXPECT_EQ(readBytes(pictures.paths[0]), old);
    }
}

TEST_F(PictureTest, AWriteCutShortReplacesNoPicture) {
  writeBytes("W.ZZT", worldFile({solidBoard("A", 21, 1), solidBoard("B", 21, 2), solidBoard("C", 21, 3)}));
  ASSERT_EQ(run("/png w"), 0) << output;
  const long first = static_cast<long>(readBytes("W-0.png").size());
  const Bytes old = {'o', 'l', 'd'};
  struct Case {
    const char *command;
    long bytes;  // written before the write fails
    int error;
    const char *message;
  };
  const Case cases[] = {
      {"/png w", 0, 0, "Cannot write W-0.png: No space left on device"},
      {"/png w", first + 10, EFBIG, "Cannot write W-1.png: File too large"},
      {"/png w", 2 * first + 1, EIO, "Cannot write W-2.png: Input/output error"},
      {"/png w 1", 5, EDQUOT, "Cannot write W-1.png: Disk quota exceeded"},
      {"/map w", 100, 0, "Cannot write W-map.png: No space left on device"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.command) + " cut at " + std::to_string(c.bytes));
    for (const char *name : {"W-0.png", "W-1.png", "W-2.png", "W-map.png"}) writeBytes(name, old);
    writeFault = WriteFault{c.bytes, c.error};
    EXPECT_EQ(run(c.command), 1);
    writeFault = WriteFault{};
    EXPECT_EQ(output, std::string(c.message) + "\n");
    for (const char *name : {"W-0.png", "W-1.png", "W-2.png", "W-map.png"}) EXPECT_EQ(readBytes(name), old) << name;
    EXPECT_EQ(files(), (std::set<std::string>{"W.ZZT", "W-0.png", "W-1.png", "W-2.png", "W-map.png"}));
  }
}

TEST_F(PictureTest, ThousandsOfPicturesStayWithinTheOpenFileLimit) {
  // Far more files than may be open at once: the writer keeps only some
  // open, and a failure late on removes every temporary file, the closed
  // ones too.
  const int count = 600;
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.push_back("P-" + std::to_string(i) + ".png");
  auto encode = [](std::size_t i, Bytes &png) {
    png.assign(16, static_cast<std::uint8_t>(i));
    return std::string();
  };
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = std::min<rlim_t>(saved.rlim_cur, FileBatch::DurableOpenFiles + 64);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  int heard = 0;
  std::string error = writePngFiles(paths, encode, [&](const std::string &) { ++heard; }, 2);
  writeFault = WriteFault{16 * 500 + 3, 0};
  std::filesystem::create_directory("cut");
  std::vector<std::string> cutPaths;
  for (const std::string &p : paths) cutPaths.push_back("cut/" + p);
  std::string cutError = writePngFiles(cutPaths, encode, {}, 2);
  writeFault = WriteFault{};
  setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_EQ(error, "");
  EXPECT_EQ(heard, count);
  EXPECT_EQ(files().size(), static_cast<std::size_t>(count) + 1);  // and the folder "cut"
  EXPECT_EQ(readBytes("P-599.png"), Bytes(16, static_cast<std::uint8_t>(599)));
  EXPECT_EQ(cutError, "Cannot write cut/P-500.png: No space left on device");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("cut"), {}), 0);
}

TEST_F(PictureTest, APictureReplacesItsFileInAnotherCase) {
  writeBytes("W.ZZT", worldFile({solidBoard("A", 21, 1), solidBoard("B", 21, 2)}));
  writeBytes("w-1.PNG", {'o', 'l', 'd'});
  ASSERT_EQ(run("/png w"), 0) << output;
  EXPECT_EQ(output, "W-0.png\nW-1.png\n");
  EXPECT_EQ(files(), (std::set<std::string>{"W.ZZT", "W-0.png", "w-1.PNG"}));
  Decoded png = readPng("w-1.PNG");
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.at(240, 200), vga(2));
}

TEST_F(PictureTest, APictureReplacesTheFileALinkNamesAndKeepsItsPermissions) {
  writeBytes("W.ZZT", worldFile({solidBoard("A", 21, 1), solidBoard("B", 21, 2)}));
  std::filesystem::create_directory("kept");
  writeBytes("kept/zero.png", {'o', 'l', 'd'});
  std::filesystem::create_symlink("kept/zero.png", "W-0.png");
  writeBytes("W-1.png", {'o', 'l', 'd'});
  std::filesystem::permissions("W-1.png", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_EQ(run("/png w"), 0) << output;
  EXPECT_TRUE(std::filesystem::is_symlink("W-0.png"));
  Decoded zero = readPng("kept/zero.png");
  ASSERT_TRUE(zero.ok);
  EXPECT_EQ(zero.at(240, 200), vga(1));
  EXPECT_EQ(std::filesystem::status("W-1.png").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(readPng("W-1.png").ok);
  EXPECT_EQ(files(), (std::set<std::string>{"W.ZZT", "W-0.png", "W-1.png", "kept"}));
}

// ---- Every shared world ---------------------------------------------------

TEST_F(PictureTest, EveryWorldThatOpensGivesItsPictures) {
  std::vector<std::string> worlds;
  std::error_code ec;
  for (auto &e : std::filesystem::recursive_directory_iterator(worldsDir(), ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
    if (e.is_regular_file() && (ext == ".ZZT" || ext == ".SZT")) worlds.push_back(e.path().string());
  }
  std::sort(worlds.begin(), worlds.end());
  if (worlds.empty()) GTEST_SKIP() << "no worlds at " << worldsDir();
  int opened = 0;
  for (std::size_t i = 0; i < worlds.size(); ++i) {
    const std::string &path = worlds[i];
    SCOPED_TRACE(path);
    std::string sub = dir + "/w" + std::to_string(i);
    std::filesystem::create_directory(sub);
    std::filesystem::current_path(sub);
    std::filesystem::create_symlink(path, "WORLD.ZZT");
    RefWorld ref = refDecode(readBytes(path));
    std::string expected = decodeWorldBytes(readBytes(path), "WORLD.ZZT");
    int png = run("/png world");
    std::string pngOutput = output;
    int map = run("/map world");
    if (!ref.ok) {
      EXPECT_EQ(png, 1);
      EXPECT_EQ(map, 1);
      EXPECT_EQ(pngOutput, expected + "\n");
      continue;
    }
    ++opened;
    EXPECT_EQ(png, 0) << pngOutput;
    EXPECT_EQ(map, 0) << output;
    for (std::size_t b = 0; b < ref.boards.size(); ++b) {
      png_image image;
      std::memset(&image, 0, sizeof image);
      image.version = PNG_IMAGE_VERSION;
      std::string name = "WORLD-" + std::to_string(b) + ".png";
      ASSERT_TRUE(png_image_begin_read_from_file(&image, name.c_str())) << name;
      EXPECT_EQ(image.width, 480u);
      EXPECT_EQ(image.height, 400u);
      png_image_free(&image);
    }
    EXPECT_TRUE(readPng("WORLD-map.png").ok);
    std::filesystem::current_path(dir);
    std::filesystem::remove_all(sub);
  }
  EXPECT_GT(opened, 0);
}

}  // namespace
