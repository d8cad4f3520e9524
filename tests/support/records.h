// World and board records built byte by byte for the tests, and a small
// reference decoder, independent of the editor's reader, that the tests
// compare the editor's files against.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "bytes.h"
#include "world/world.h"

// One board record as a world file holds it.
struct BoardSpec {
  std::string name = "B";
  Bytes runs;                       // count, kind, colour triples
  Bytes info = Bytes(86, 0);        // BoardInfo without the stat count
  int statCount = 0;
  std::vector<StatRecord> stats;    // records for 0..statCount (missing ones are zero)
  std::vector<std::string> programs;  // text after stat i when its length > 0
  int sizeOverride = -100000;       // size field value instead of the right one
};

inline StatRecord statAt(int x, int y, int length = 0) {
  StatRecord s;
  s.setU8(StatRecord::X, x);
  s.setU8(StatRecord::Y, y);
  s.setI16(StatRecord::Follower, -1);
  s.setI16(StatRecord::Leader, -1);
  s.setProgramLength(length);
  return s;
}

// Runs covering all 1500 tiles with one kind and colour (255 + ... + 225).
inline Bytes fillRuns(int kind, int colour) {
  Bytes r;
  int left = 1500;
  while (left > 0) {
    int n = left > 255 ? 255 : left;
    r.insert(r.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(colour)});
    left -= n;
  }
  return r;
}

// A board's tiles set cell by cell; its runs are formed as the encoder
// forms them: in reading order, each as long as it can be up to 255.
struct TileGrid {
  std::vector<std::pair<int, int>> cells = std::vector<std::pair<int, int>>(1500, {0, 0});  // (kind, colour)
  void set(int x, int y, int kind, int colour = 15) { cells[static_cast<std::size_t>((y - 1) * 60 + x - 1)] = {kind, colour}; }
  Bytes runs() const {
    Bytes out;
    std::size_t i = 0;
    while (i < cells.size()) {
      std::size_t j = i + 1;
      while (j < cells.size() && j - i < 255 && cells[j] == cells[i]) ++j;
      out.insert(out.end(), {static_cast<std::uint8_t>(j - i), static_cast<std::uint8_t>(cells[i].first),
                             static_cast<std::uint8_t>(cells[i].second)});
      i = j;
    }
    return out;
  }
};

// The bytes of a program file: the session stamp, the text's length, the
// text.
inline Bytes programFileOf(std::int32_t stamp, const std::string &text) {
  Bytes f(4);
  putI32(f.data(), stamp);
  appendI16(f, static_cast<int>(text.size()));
  f.insert(f.end(), text.begin(), text.end());
  return f;
}

inline Bytes boardRecord(const BoardSpec &b) {
  Bytes body;
  std::uint8_t name[51] = {};
  textToCounted(name, 50, b.name);
  body.insert(body.end(), name, name + 51);
  body.insert(body.end(), b.runs.begin(), b.runs.end());
  body.insert(body.end(), b.info.begin(), b.info.end());
  appendI16(body, b.statCount);
  for (int i = 0; i <= b.statCount; ++i) {
    StatRecord s = i < static_cast<int>(b.stats.size()) ? b.stats[i] : StatRecord{};
    body.insert(body.end(), s.bytes.begin(), s.bytes.end());
    if (s.programLength() > 0 && i < static_cast<int>(b.programs.size()))
      body.insert(body.end(), b.programs[i].begin(), b.programs[i].end());
  }
  Bytes rec;
  appendI16(rec, b.sizeOverride != -100000 ? b.sizeOverride : static_cast<int>(body.size()));
  rec.insert(rec.end(), body.begin(), body.end());
  return rec;
}

inline Bytes worldFile(const std::vector<BoardSpec> &boards, int startBoard = 0) {
  WorldHeader h;
  h.setI16(WorldHeader::WorldType, -1);
  h.setI16(WorldHeader::LastBoard, static_cast<std::int16_t>(boards.size() - 1));
  h.setI16(WorldHeader::StartBoard, static_cast<std::int16_t>(startBoard));
  h.setI16(WorldHeader::Health, 100);
  Bytes w(h.bytes.begin(), h.bytes.end());
  for (const auto &b : boards) {
    Bytes r = boardRecord(b);
    w.insert(w.end(), r.begin(), r.end());
  }
  return w;
}

// A simple board with the player at (px, py) on an empty board.
inline BoardSpec playerBoard(const std::string &name, int px = 1, int py = 1) {
  BoardSpec b;
  b.name = name;
  int before = (py - 1) * 60 + (px - 1);
  auto addRuns = [&](int n, int kind, int colour) {
    while (n > 0) {
      int c = n > 255 ? 255 : n;
      b.runs.insert(b.runs.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(colour)});
      n -= c;
    }
  };
  addRuns(before, 0, 0);
  addRuns(1, 4, 31);
  addRuns(1500 - before - 1, 0, 0);
  b.stats.push_back(statAt(px, py));
  b.stats[0].setCycle(1);
  return b;
}

// Reference decoding of a world file, independent of the editor's reader.
struct RefBoard {
  Bytes header;            // 53 bytes
  Bytes info;              // 88 bytes
  std::vector<std::pair<int, int>> tiles;  // 1500 (kind, colour)
  std::vector<Bytes> stats;                // 33 bytes each
  std::vector<Bytes> programs;             // text per stat (empty when none)
  Bytes record;                            // the board record bytes as in the file
};
struct RefWorld {
  bool ok = false;
  Bytes header;
  std::vector<RefBoard> boards;
};

inline RefWorld refDecode(const Bytes &w, bool isBoardFile = false) {
  RefWorld r;
  std::size_t p = 0;
  auto need = [&](std::size_t n) { return p + n <= w.size(); };
  auto i16 = [&](std::size_t at) { return static_cast<std::int16_t>(w[at] | (w[at + 1] << 8)); };
  int last = 0;
  if (!isBoardFile) {
    if (!need(512)) return r;
    r.header.assign(w.begin(), w.begin() + 512);
    if (i16(0) != -1) return r;
    last = i16(2);
    if (last < 0) return r;
    p = 512;
  }
  for (int b = 0; b <= last; ++b) {
    RefBoard rb;
    std::size_t start = p;
    if (!need(53)) return r;
    rb.header.assign(w.begin() + p, w.begin() + p + 53);
    p += 53;
    while (rb.tiles.size() < 1500) {
      if (!need(3)) return r;
      int c = w[p] == 0 ? 256 : w[p];
      for (int i = 0; i < c; ++i) {
        if (rb.tiles.size() == 1500) return r;
        rb.tiles.emplace_back(w[p + 1], w[p + 2]);
      }
      p += 3;
    }
    if (!need(88)) return r;
    rb.info.assign(w.begin() + p, w.begin() + p + 88);
    int count = i16(p + 86);
    p += 88;
    if (count > 255) return r;
    for (int i = 0; i <= count; ++i) {
      if (!need(33)) return r;
      rb.stats.emplace_back(w.begin() + p, w.begin() + p + 33);
      int len = i16(p + 23);
      p += 33;
      Bytes prog;
      if (len > 0) {
        if (!need(static_cast<std::size_t>(len))) return r;
        prog.assign(w.begin() + p, w.begin() + p + len);
        p += static_cast<std::size_t>(len);
      }
      rb.programs.push_back(prog);
    }
    if (static_cast<long>(static_cast<std::int16_t>(rb.header[0] | (rb.header[1] << 8))) !=
        static_cast<long>(p - start - 2))
      return r;
    rb.record.assign(w.begin() + start, w.begin() + p);
    r.boards.push_back(rb);
  }
  r.ok = true;
  return r;
}

// The board file bytes the session store must hold for a reference board.
inline Bytes expectedBoardFile(const RefBoard &b, std::int32_t id) {
  Bytes f(4);
  putI32(f.data(), id);
  f.insert(f.end(), b.header.begin(), b.header.end());
  f.insert(f.end(), b.info.begin(), b.info.end());
  std::vector<int> statOf(1500, -1);
  for (std::size_t i = 0; i < b.stats.size(); ++i) {
    int x = b.stats[i][0], y = b.stats[i][1];
    if (x >= 1 && x <= 60 && y >= 1 && y <= 25) statOf[(y - 1) * 60 + x - 1] = static_cast<int>(i);
  }
  for (int t = 0; t < 1500; ++t) {
    appendI16(f, b.tiles[t].second);
    appendI16(f, b.tiles[t].first);
    appendI16(f, statOf[t]);
  }
  for (const auto &s : b.stats) f.insert(f.end(), s.begin(), s.end());
  return f;
}
