// Benchmark: /PNG of every board of the largest shared world that opens,
// against writing the same PNG files with plain stdio (fopen, fwrite,
// fclose) in the same run; beside it, what the durable file batch alone
// costs for the same files, and where the rest of the command's time goes.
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

constexpr double Goal = 3.0;

struct PngFile {
  std::string name;
  Bytes bytes;
};

// The whole command in a fresh scratch directory, the world linked into
// it; files, when given, gets what it wrote.
double timePng(const fs::path &world, std::vector<PngFile> *files = nullptr) {
  ScratchDir scratch;
  fs::create_symlink(world, "WORLD.ZZT");
  std::ostringstream out;
  auto t0 = std::chrono::steady_clock::now();
  int status = runPictureCommand("/PNG WORLD", out, out);
  double ms = millisSince(t0);
  if (status != 0) throw std::runtime_error(out.str());
  if (files) {
    files->clear();
    std::istringstream names(out.str());
    for (std::string name; std::getline(names, name);) files->push_back({name, readWhole(name)});
  }
  return ms;
}

// The same files with fopen, fwrite and fclose, in a fresh directory.
double timeStdio(const std::vector<PngFile> &files) {
  ScratchDir scratch;
  auto t0 = std::chrono::steady_clock::now();
  for (const PngFile &f : files) writeWhole(f.name, f.bytes);
  return millisSince(t0);
}

// The same files through the durable batch the command writes with (each
// to a temporary file, all flushed to disk, renamed, the folder flushed),
// the pictures already encoded, in a fresh directory.
double timeBatch(const std::vector<PngFile> &files) {
  ScratchDir scratch;
  std::vector<std::string> paths;
  for (const PngFile &f : files) paths.push_back(f.name);
  auto t0 = std::chrono::steady_clock::now();
  std::string error = writePngFiles(
      paths,
      [&](std::size_t i, std::vector<std::uint8_t> &png) {
        png = files[i].bytes;
        return std::string();
      },
      {}, 1);
  double ms = millisSince(t0);
  if (!error.empty()) throw std::runtime_error(error);
  return ms;
}

// The parts of the command that are not files: the font, decoding with
// the board view's look, drawing and encoding, once each on one thread.
void parts(const fs::path &world) {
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
  std::vector<std::uint8_t> png;
  for (const BoardCells &c : cells) {
    auto t = std::chrono::steady_clock::now();
    PackedPicture picture = boardPicture(c, *glyphs);
    draw += millisSince(t);
    t = std::chrono::steady_clock::now();
    encodePng(picture, 1, png);
    encode += millisSince(t);
  }
  const double n = static_cast<double>(cells.size());
  std::printf("  parts, one thread: font %.1f ms; decoding with the board view's look %.2f ms; per board: drawing "
              "%.3f ms, PNG encoding %.3f ms\n",
              font, look, draw / n, encode / n);
}
}  // namespace

// Arguments: the number of runs (7 unless given) and optionally one world
// file to time instead of the largest shared world.
int main(int argc, char **argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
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
    // A warm-up, the font and the world in the page cache, that learns the
    // files the command writes.
    std::vector<PngFile> files;
    timePng(world, &files);
    std::size_t bytes = 0;
    for (const PngFile &f : files) bytes += f.bytes.size();
    std::vector<double> png, stdio, batch;
    // Interleaved, so that a slow spell of the machine hits each alike.
    for (int i = 0; i < runs; ++i) {
      png.push_back(timePng(world));
      stdio.push_back(timeStdio(files));
      batch.push_back(timeBatch(files));
    }
    Verdicts verdicts;
    const double p = median(png), s = median(stdio), b = median(batch);
    std::printf("png %s: /PNG %.1f ms, stdio writing the same files %.1f ms, ratio %.1f (%s)"
                "  [%zu boards, %.0f KB of PNG, median of %d]\n",
                world.filename().c_str(), p, s, p / s, verdicts.judge(p / s, GoalKind::AtMost, Goal).c_str(),
                files.size(), bytes / 1e3, runs);
    std::printf("  the durable batch alone, the same files already encoded: %.1f ms, %.1f times stdio (%.1f ms of "
                "the command's %.1f)\n",
                b, b / s, b, p);
    parts(world);
    verdicts.summary();
    return 0;
  });
}
