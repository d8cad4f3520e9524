// Benchmark: /PNG of every board of the largest shared world that opens,
// against decoding the same world once in the same run, with where the
// picture command's time goes.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/files.h"
#include "benchutil.h"
#include "bigworld.h"
#include "board/board.h"
#include "data/elements.h"
#include "picture/picture.h"
#include "world/world.h"

namespace fs = std::filesystem;
using namespace benchutil;

namespace {

// Reading and decoding the world once, as the picture command starts.
double timeDecode(const fs::path &world) {
  auto t0 = std::chrono::steady_clock::now();
  Bytes bytes = readWhole(world);
  std::string error = decodeWorldBytes(bytes, world.filename().string());
  double ms = millisSince(t0);
  if (!error.empty()) throw std::runtime_error(error);
  return ms;
}

// The whole command in a scratch directory, the world linked into it.
double timePng(const fs::path &world, int &boards) {
  ScratchDir scratch;
  fs::create_symlink(world, "WORLD.ZZT");
  std::ostringstream out;
  auto t0 = std::chrono::steady_clock::now();
  int status = runPictureCommand("/PNG WORLD", out, out);
  double ms = millisSince(t0);
  if (status != 0) throw std::runtime_error(out.str());
  boards = 0;
  for (char c : out.str()) boards += c == '\n';
  return ms;
}

// The parts of the command for the breakdown: the font, drawing and
// encoding once each, on one thread; the files alone (the pictures already
// encoded), as often as the command is timed, in a fresh directory each
// time as the command is.
void breakdown(const fs::path &world, double decode, int runs) {
  auto t0 = std::chrono::steady_clock::now();
  auto glyphs = std::make_unique<GlyphTable>();
  std::string error = loadGlyphs(*glyphs);
  if (!error.empty()) throw std::runtime_error(error);
  double font = millisSince(t0);

  std::vector<BoardCells> cells;
  Bytes bytes = readWhole(world);
  t0 = std::chrono::steady_clock::now();
  decodeWorldBytes(bytes, "WORLD.ZZT", [&](const WorldHeader &, int, BoardRecord &b, const ProgramTexts &) {
    cells.emplace_back();
    lookOfBoard(b, cells.back());
  });
  double look = millisSince(t0);
  double draw = 0, encode = 0;
  std::vector<std::vector<std::uint8_t>> pngs;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    auto t = std::chrono::steady_clock::now();
    PackedPicture picture = boardPicture(cells[i], *glyphs);
    draw += millisSince(t);
    t = std::chrono::steady_clock::now();
    pngs.emplace_back();
    encodePng(picture, 1, pngs.back());
    encode += millisSince(t);
    paths.push_back("B-" + std::to_string(i) + ".png");
  }
  std::vector<double> files;
  for (int run = 0; run < runs; ++run) {
    ScratchDir scratch;
    auto t = std::chrono::steady_clock::now();
    error = writePngFiles(
        paths,
        [&](std::size_t i, std::vector<std::uint8_t> &png) {
          png = pngs[i];
          return std::string();
        },
        {}, 1);
    files.push_back(millisSince(t));
    if (!error.empty()) throw std::runtime_error(error);
  }
  double n = static_cast<double>(cells.size()), f = median(files);
  std::printf("  parts, one thread: font %.1f ms; decoding with the board view's look %.2f ms; per board: drawing %.3f ms, "
              "PNG encoding %.3f ms\n",
              font, look, draw / n, encode / n);
  std::printf("  the %d files alone (write, flush to disk, rename, flush the folder): %.1f ms, ratio %.1f on their own "
              "[median of %d]\n",
              static_cast<int>(n), f, f / decode, runs);
}
}  // namespace

// Arguments: the number of runs (7 unless given) and optionally one world
// file to time instead of the largest shared world.
int main(int argc, char **argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  startDir = fs::current_path().string();
  return guarded([&] {
    loadElementTable();
    std::vector<fs::path> candidates;
    if (argc > 2)
      candidates.push_back(fs::absolute(argv[2]));
    else
      candidates = bigworld::worldsBySize(TOLVEK_WORLDS_DIR);
    fs::path world;
    for (const auto &w : candidates) {
      std::string error = decodeWorldBytes(readWhole(w), w.filename().string());
      if (error.empty()) {
        world = w;
        break;
      }
      std::printf("(%s does not open: %s)\n", w.filename().c_str(), error.c_str());
    }
    if (world.empty()) {
      std::printf("no world opens\n");
      return 1;
    }
    int boards = 0;
    timePng(world, boards);  // warm-up: the font and the world in the page cache
    std::vector<double> decode, png;
    for (int i = 0; i < runs; ++i) {
      decode.push_back(timeDecode(world));
      png.push_back(timePng(world, boards));
    }
    double d = median(decode), p = median(png);
    std::printf("png %s: /PNG of %d boards %.1f ms, decoding the world %.2f ms, ratio %.1f (goal <= 5)  [%.1f KB, median of %d]\n",
                world.filename().c_str(), boards, p, d, p / d, fs::file_size(world) / 1e3, runs);
    breakdown(world, d, runs);
    return 0;
  });
}
