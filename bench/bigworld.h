// The worlds the benchmarks run on: a generated world at the editor's
// limits (251 boards of 256 stats, records close to 32000 bytes) and the
// largest world of the shared collection.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "world/records.h"

namespace bigworld {

constexpr int LastBoard = 250;
constexpr int StatCount = 255;           // stats 0..255 on every board
constexpr int RecordLimit = 32000;       // bytes after a board's size field
constexpr int Width = 60, Height = 25, Cells = Width * Height;

// xorshift32: the same world on every run and every machine.
struct Random {
  std::uint32_t state;
  explicit Random(std::uint32_t seed) : state(seed != 0 ? seed : 0x2545F491u) {}
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

struct Tile {
  std::uint8_t kind = 0, colour = 0;
  bool operator==(const Tile &) const = default;
};

// Terrain in stretches of random length; the longest stretch differs per
// board so that the run counts vary from board to board.
inline std::vector<Tile> makeTerrain(Random &r, int longest) {
  static const std::uint8_t kinds[] = {0, 0, 0, 19, 20, 21, 22, 22, 23, 31, 15, 5, 6, 8};
  std::vector<Tile> t(Cells);
  for (int at = 0; at < Cells;) {
    Tile v{kinds[r.below(sizeof kinds)], static_cast<std::uint8_t>(r.below(256))};
    if (v.kind == 0) v.colour = 0x0F;
    int n = 1 + r.below(longest);
    for (int i = 0; i < n && at < Cells; ++i) t[static_cast<std::size_t>(at++)] = v;
  }
  return t;
}

// Runs of at most 255 equal tiles in reading order, 3 bytes each.
inline std::vector<std::uint8_t> encodeRuns(const std::vector<Tile> &t) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t j = i + 1;
    while (j < t.size() && j - i < 255 && t[j] == t[i]) ++j;
    out.push_back(static_cast<std::uint8_t>(j - i));
    out.push_back(t[i].kind);
    out.push_back(t[i].colour);
    i = j;
  }
  return out;
}

// Object program text of exactly n bytes, lines ended by carriage return.
inline std::string programText(Random &r, int n) {
  static const char *lines[] = {
      "@Keeper",       "#cycle 3",          ":touch",        "Welcome, traveller.",
      "#if blocked n /w", "#give gems 5",   "#zap touch",    "/n/n/e/e/s/s/w/w",
      ":loop",         "?rnd",              "#send loop",    "#change red key empty",
      "#end",          "#restore touch",    "#set opened",   "$A sign reads: keep out",
      "!buy;Buy a torch", ":buy",           "#take gems 2 poor", "#give torches 1",
  };
  std::string s;
  while (static_cast<int>(s.size()) < n) {
    s += lines[r.below(sizeof lines / sizeof lines[0])];
    s += '\r';
  }
  s.resize(static_cast<std::size_t>(n));
  if (n > 0) s.back() = '\r';
  return s;
}

// One board record with its size field.  The record after the size field
// is RecordLimit - slack bytes long.
inline std::vector<std::uint8_t> makeBoard(int number, int slack) {
  Random r(0x9E3779B9u * static_cast<std::uint32_t>(number + 1));
  std::vector<Tile> tiles = makeTerrain(r, 2 + number % 11);

  // Distinct cells for the 256 stats: the first picks of a shuffle.
  std::vector<int> cells(Cells);
  for (int i = 0; i < Cells; ++i) cells[static_cast<std::size_t>(i)] = i;
  for (int i = 0; i <= StatCount; ++i) std::swap(cells[static_cast<std::size_t>(i)], cells[static_cast<std::size_t>(i + r.below(Cells - i))]);

  std::vector<StatRecord> stats(StatCount + 1);
  for (int i = 0; i <= StatCount; ++i) {
    int cell = cells[static_cast<std::size_t>(i)];
    Tile &under = tiles[static_cast<std::size_t>(cell)];
    StatRecord &s = stats[static_cast<std::size_t>(i)];
    s.setU8(StatRecord::X, cell % Width + 1);
    s.setU8(StatRecord::Y, cell / Width + 1);
    s.setI16(StatRecord::Follower, -1);
    s.setI16(StatRecord::Leader, -1);
    s.setU8(StatRecord::UnderKind, under.kind);
    s.setU8(StatRecord::UnderColour, under.colour);
    if (i == 0) {
      s.setCycle(1);
      under = Tile{4, 31};
    } else {
      s.setCycle(1 + r.below(9));
      s.setU8(StatRecord::P1, 1 + r.below(254));
      s.setI16(StatRecord::StepX, static_cast<std::int16_t>(r.below(3) - 1));
      under = Tile{36, static_cast<std::uint8_t>(1 + r.below(255))};
    }
  }
  std::vector<std::uint8_t> runs = encodeRuns(tiles);

  // Program lengths: about one stat in ten runs the program of an earlier
  // stat, one in twenty has none; the others own programs of varied size
  // that together fill the record up to its target.
  std::vector<int> length(StatCount + 1, 0), weight(StatCount + 1, 0), owners;
  long weights = 0;
  for (int i = 1; i <= StatCount; ++i) {
    int pick = r.below(100);
    if (pick < 10 && !owners.empty()) {
      length[static_cast<std::size_t>(i)] = -owners[static_cast<std::size_t>(r.below(static_cast<int>(owners.size())))];
    } else if (pick >= 15) {
      weight[static_cast<std::size_t>(i)] = 10 + r.below(r.below(4) == 0 ? 900 : 200);
      weights += weight[static_cast<std::size_t>(i)];
      owners.push_back(i);
    }
  }
  long budget = RecordLimit - slack - 139 - 33L * (StatCount + 1) - static_cast<long>(runs.size());
  long used = 0;
  for (int i : owners) {
    long n = std::max(1L, weight[static_cast<std::size_t>(i)] * budget / weights);
    length[static_cast<std::size_t>(i)] = static_cast<int>(n);
    used += n;
  }
  // The shares round down; the last owner takes what is left (or gives
  // back what the minimum of one byte added).
  if (!owners.empty()) {
    int &last = length[static_cast<std::size_t>(owners.back())];
    last = static_cast<int>(std::max(1L, last + budget - used));
  }

  std::vector<std::uint8_t> body(BoardHeader::size, 0);  // the size field is set last
  textToCounted(body.data() + BoardHeader::Name, BoardHeader::NameCapacity, "Generated board " + std::to_string(number));
  body.insert(body.end(), runs.begin(), runs.end());
  BoardInfo info;
  info.setU8(BoardInfo::MaxShots, 255);
  info.setU8(BoardInfo::ExitNorth, number > 0 ? number - 1 : 0);
  info.setU8(BoardInfo::ExitSouth, number < LastBoard ? number + 1 : 0);
  textToCounted(info.at(BoardInfo::Message), 58, "");
  info.setU8(BoardInfo::EnterX, stats[0].x());
  info.setU8(BoardInfo::EnterY, stats[0].y());
  info.setStatCount(StatCount);
  body.insert(body.end(), info.bytes.begin(), info.bytes.end());
  for (int i = 0; i <= StatCount; ++i) {
    StatRecord &s = stats[static_cast<std::size_t>(i)];
    s.setProgramLength(length[static_cast<std::size_t>(i)]);
    body.insert(body.end(), s.bytes.begin(), s.bytes.end());
    if (length[static_cast<std::size_t>(i)] > 0) {
      std::string text = programText(r, length[static_cast<std::size_t>(i)]);
      body.insert(body.end(), text.begin(), text.end());
    }
  }
  putI16(body.data() + BoardHeader::Size, static_cast<std::int16_t>(body.size() - 2));
  return body;
}

// The whole world file.  Board records range from a few hundred bytes
// under the limit to exactly 32000 (the last board).
inline std::vector<std::uint8_t> makeWorld() {
  WorldHeader h;
  h.setI16(WorldHeader::WorldType, -1);
  h.setI16(WorldHeader::LastBoard, LastBoard);
  h.setI16(WorldHeader::Health, 100);
  h.setI16(WorldHeader::StartBoard, 1);
  textToCounted(h.at(WorldHeader::WorldName), 20, "BIGWORLD");
  std::vector<std::uint8_t> w(h.bytes.begin(), h.bytes.end());
  for (int b = 0; b <= LastBoard; ++b) {
    std::vector<std::uint8_t> rec = makeBoard(b, b == LastBoard ? 0 : (b * 37) % 400);
    w.insert(w.end(), rec.begin(), rec.end());
  }
  return w;
}

// Every .ZZT file under dir (any case of the extension), largest first.
inline std::vector<std::filesystem::path> worldsBySize(const std::string &dir) {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::uintmax_t, fs::path>> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string ext = it->path().extension().string();
    for (auto &c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (ext == ".ZZT") found.emplace_back(it->file_size(ec), it->path());
  }
  std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<fs::path> paths;
  for (auto &f : found) paths.push_back(f.second);
  return paths;
}

}  // namespace bigworld
