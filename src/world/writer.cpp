// Writing ZZT worlds: the board size estimate and the board encoder.
#include <algorithm>
#include <array>
#include <vector>

#include "world/world.h"

namespace {
const std::uint8_t Banner[16] = {0xB0, 0xB1, 0xB2, 0xDB, 0x20, 'T', 'O', 'L',
                                 'V', 'E', 'K', 0x20, 0xDB, 0xB2, 0xB1, 0xB0};

// Hands every tile run of a board, in reading order, to emit.  Runs are at
// most 255 long, so a stretch of equal cells makes as many runs of 255 as
// it holds and one of what is left.  The stretches are found first, with
// no branch that depends on the cells: on a board of short runs such a
// branch would be mispredicted at nearly every cell.
template <typename Emit> void forEachRun(const BoardRecord &b, Emit emit) {
  constexpr int Cells = BoardWidth * BoardHeight;
  const std::int16_t *kinds = &b.kind[0][0], *colours = &b.colour[0][0];
  auto cell = [&](int i) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(kinds[i])) << 16 | static_cast<std::uint16_t>(colours[i]);
  };
  std::array<std::int16_t, Cells + 1> starts;  // where each stretch starts, then the end
  int stretches = 1;
  starts[0] = 0;
  std::uint32_t previous = cell(0);
  for (int i = 1; i < Cells; ++i) {
    std::uint32_t v = cell(i);
    starts[static_cast<std::size_t>(stretches)] = static_cast<std::int16_t>(i);
    stretches += v != previous;
    previous = v;
  }
  starts[static_cast<std::size_t>(stretches)] = Cells;
  for (int s = 0; s < stretches; ++s) {
    const int at = starts[static_cast<std::size_t>(s)];
    const int kind = kinds[at], colour = colours[at];
    int length = starts[static_cast<std::size_t>(s) + 1] - at;
    for (; length > 255; length -= 255) emit(255, kind, colour);
    emit(length, kind, colour);
  }
}

// The bytes a board record holds after its size field, for a board whose
// tiles make `runs` runs: the header, information and stat count (139),
// three bytes a run, each stat's record and its own program.
std::int32_t recordSize(const BoardRecord &b, std::int32_t runs) {
  const int records = b.statsInUse();
  std::int32_t size = 139 + 3 * runs + 33 * records;
  for (int i = 0; i < records; ++i)
    if (b.stats[i].programLength() > 0) size += b.stats[i].programLength();
  return size;
}

}  // namespace

std::int32_t measureBoardState(const BoardRecord &b, std::array<std::uint16_t, 256> *cellsOfKind) {
  std::int32_t runs = 0;
  if (!cellsOfKind) {
    forEachRun(b, [&](int, int, int) { ++runs; });
  } else {
    forEachRun(b, [&](int n, int k, int) {
      ++runs;
      auto &cells = (*cellsOfKind)[static_cast<std::size_t>(k & 0xFF)];
      cells = static_cast<std::uint16_t>(cells + n);
    });
  }
  return recordSize(b, runs);
}

std::int32_t appendBoardRecord(const BoardRecord &b, const ProgramSource &programs, std::vector<std::uint8_t> &out) {
  const std::size_t start = out.size();
  out.insert(out.end(), b.header.bytes.begin(), b.header.bytes.end());
  forEachRun(b, [&](int n, int k, int c) {
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(k));
    out.push_back(static_cast<std::uint8_t>(c));
  });
  // The runs just formed give the size; a board over the limit is known
  // before any program text is read.
  const std::size_t runBytes = out.size() - start - BoardHeader::size;
  if (recordSize(b, static_cast<std::int32_t>(runBytes / 3)) > MaxBoardSize) {
    out.resize(start);
    return -1;
  }
  out.insert(out.end(), b.info.bytes.begin(), b.info.bytes.end());
  for (int i = 0, records = b.statsInUse(); i < records; ++i) {
    const StatRecord &s = b.stats[i];
    out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    // The stat's own length decides how much of its program is copied.
    int length = s.programLength();
    if (length > 0) programs(i, length, out);
  }
  const std::size_t written = out.size() - start - 2;
  if (written > static_cast<std::size_t>(MaxBoardSize)) {
    out.resize(start);
    return -1;
  }
  putI16(out.data() + start, static_cast<std::int16_t>(written));
  return static_cast<std::int32_t>(written);
}

int encodeWorld(const WorldHeader &header, int last, BoardRecord &scratch, const BoardFetch &fetch,
                const std::function<ProgramSource(int number)> &programsOf, const std::function<void(int number)> &encoded,
                std::vector<std::uint8_t> &out) {
  out.assign(header.bytes.begin(), header.bytes.end());
  for (int b = 0; b <= last; ++b) {
    fetch(b, scratch);
    const bool fits = appendBoardRecord(scratch, programsOf(b), out) >= 0;
    if (encoded) encoded(b);
    if (!fits) return b;
  }
  return -1;
}

std::string worldNameFromFile(const std::string &fileName) {
  // A world named with its folder is named in its header without it.
  const std::size_t slash = fileName.find_last_of('/');
  const std::string file = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  return file.size() > 4 ? file.substr(0, file.size() - 4) : std::string();
}

void fillReservedArea(WorldHeader &h) {
  std::uint8_t *r = h.at(WorldHeader::Reserved);
  std::fill(r, r + 231, ' ');
  std::copy(Banner, Banner + 16, r + 231);
}

