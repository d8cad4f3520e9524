// Reading a ZZT world: the header test and the board record decoder, on
// bytes in memory, so that a world can be read without a session and a
// save can be checked before it replaces anything.
#include <cstring>
#include <memory>
#include <vector>

#include "base/text.h"
#include "world/world.h"

namespace {
// decodeBoardBytes, for a receiver of the program texts of any type that
// tests true when it takes them (one known here is called without the
// cost of a std::function), with what went wrong as a record.
// Which cells a decoding fills in: every cell's kind, colour and stat, as
// the editor keeps them, or the kinds and stats alone, a run at a time,
// for a reader that needs no colours.
enum class Cells { All, Kinds };

template <typename Programs, Cells Wanted = Cells::All>
RecordProblem decodeContents(const std::uint8_t *data, std::size_t size, std::size_t &pos, BoardRecord &into,
                             const Programs &programs, RecordFacts *facts) {
  const std::size_t start = pos;
  auto take = [&](std::size_t n) -> const std::uint8_t * {
    if (size - pos < n) return nullptr;
    const std::uint8_t *p = data + pos;
    pos += n;
    return p;
  };
  auto fault = [](RecordFault f, int stat = -1) { return RecordProblem{f, stat, 0, 0}; };
  if (pos > size) return fault(RecordFault::EndsInHeader);

  const std::uint8_t *p = take(BoardHeader::size);
  if (!p) return fault(RecordFault::EndsInHeader);
  std::copy(p, p + BoardHeader::size, into.header.bytes.begin());

  if (facts) {
    facts->cellsOfKind.fill(0);
    facts->firstCellOfKind.fill(-1);
  }
  // Saving's runs come from the stretches of equal cells (a stretch goes on
  // over the record's runs for as long as they repeat the same cell), as
  // many as ceil(cells / 255) for each.  Most stretches are one run of at
  // most 255 cells, the same in both, and cost no division.
  long extraRuns = 0;  // saving's runs less the record's
  int stretch = 0, stretchRuns = 0, stretchCell = -1;
  auto endStretch = [&] {
    if (stretchRuns > 1 || stretch > 255) extraRuns += (stretch + 254) / 255 - stretchRuns;
  };
  // A run's cell, for the facts: the stretches, the cells of its kind.
  auto note = [&](const std::uint8_t *run, int count, int cell) {
    const int value = run[1] << 8 | run[2];
    if (value != stretchCell) {
      endStretch();
      stretch = stretchRuns = 0;
      stretchCell = value;
    }
    stretch += count;
    ++stretchRuns;
    std::uint16_t &cells = facts->cellsOfKind[run[1]];
    if (cells == 0) facts->firstCellOfKind[run[1]] = static_cast<std::int16_t>(cell);
    cells = static_cast<std::uint16_t>(cells + count);
  };
  if constexpr (Wanted == Cells::All) {
    int x = 1, y = 1;
    while (y <= BoardHeight) {
      const std::uint8_t *run = take(3);
      if (!run) return fault(RecordFault::EndsInRuns);
      int count = run[0] == 0 ? 256 : run[0];
      if (facts) note(run, count, (y - 1) * BoardWidth + x - 1);
      for (int i = 0; i < count; ++i) {
        if (y > BoardHeight) return fault(RecordFault::RunsPastBoard);
        into.kindAt(x, y) = run[1];
        into.colourAt(x, y) = run[2];
        into.statIndexAt(x, y) = -1;
        if (++x > BoardWidth) {
          x = 1;
          ++y;
        }
      }
    }
  } else {
    // The grid is one row after the other: a run is one stretch of it, and
    // the runs go on until a row past the last would begin.
    constexpr int Grid = BoardWidth * BoardHeight;
    std::int16_t *kinds = &into.kind[0][0];
    const std::uint8_t *at = data + pos, *const end = data + size;
    int cell = 0;
    while (cell < Grid) {
      if (end - at < 3) {
        pos = static_cast<std::size_t>(at - data);
        return fault(RecordFault::EndsInRuns);
      }
      const std::uint8_t *run = at;
      at += 3;
      const int count = run[0] == 0 ? 256 : run[0];
      if (facts) note(run, count, cell);
      if (cell + count > Grid) {
        pos = static_cast<std::size_t>(at - data);
        return fault(RecordFault::RunsPastBoard);
      }
      // Most runs are a few cells long: four at one store, the cells past
      // the run written again by the runs after it.
      if (count <= 4 && cell <= Grid - 4) {
        const std::uint64_t four = std::uint64_t{run[1]} * 0x0001000100010001u;
        std::memcpy(kinds + cell, &four, sizeof four);
      } else {
        std::fill_n(kinds + cell, count, static_cast<std::int16_t>(run[1]));
      }
      cell += count;
    }
    pos = static_cast<std::size_t>(at - data);
    std::fill_n(&into.statAt[0][0], Grid, static_cast<std::int16_t>(-1));
  }

  p = take(BoardInfo::size);
  if (!p) return fault(RecordFault::EndsInInformation);
  std::copy(p, p + BoardInfo::size, into.info.bytes.begin());
  int count = into.statCount();
  if (count > MaxStatIndex) return fault(RecordFault::TooManyStats, count);

  for (int i = 0; i <= count; ++i) {
    StatRecord &s = into.stats[i];
    p = take(StatRecord::size);
    if (!p) return fault(RecordFault::EndsInStat, i);
    std::copy(p, p + StatRecord::size, s.bytes.begin());
    if (s.onBoard()) into.statIndexAt(s.x(), s.y()) = static_cast<std::int16_t>(i);
    int length = s.programLength();
    if (length > 0) {
      const std::uint8_t *text = take(static_cast<std::size_t>(length));
      if (!text) return fault(RecordFault::EndsInProgram, i);
      if (programs) programs(i, text, length);
    }
  }

  long measured = static_cast<long>(pos - (start + 2));
  if (facts) {
    endStretch();
    facts->savedSize = static_cast<std::int32_t>(measured + 3 * extraRuns);
  }
  // A record that decodes ends where its size field says: worldRecordStarts
  // finds the records of a world by their size fields alone.
  long stored = into.header.i16(BoardHeader::Size);
  if (stored != measured) return RecordProblem{RecordFault::SizeMismatch, -1, stored, measured};
  return RecordProblem{};
}

template <typename Programs>
std::string decodeRecord(const std::uint8_t *data, std::size_t size, std::size_t &pos, BoardRecord &into,
                         const Programs &programs, const std::string &fileName, RecordFacts *facts) {
  return recordProblemMessage(decodeContents(data, size, pos, into, programs, facts), fileName);
}

// Program texts into views, in place.
struct Views {
  ProgramViews *views;
  explicit operator bool() const { return views != nullptr; }
  void operator()(int index, const std::uint8_t *text, int length) const { views->push_back(ProgramView{index, text, length}); }
};
}  // namespace

std::string recordProblemMessage(const RecordProblem &problem, const std::string &fileName) {
  switch (problem.fault) {
    case RecordFault::None: return "";
    case RecordFault::RunsPastBoard: return "Too long RLE found; terminating.";
    case RecordFault::TooManyStats: return "Too many stats; terminating.";
    case RecordFault::SizeMismatch:
      return "Board size in header is:" + numberText(problem.stored) + "\nActual board size is:" + numberText(problem.measured) +
             "\nBoard size does not match; terminating.";
    default: return "Unexpected end of file: " + fileName;
  }
}

RecordProblem decodeBoardRecord(const std::uint8_t *data, std::size_t size, std::size_t &pos, BoardRecord &into,
                                ProgramViews *programs, RecordFacts *facts, bool colours) {
  return colours ? decodeContents(data, size, pos, into, Views{programs}, facts)
                 : decodeContents<Views, Cells::Kinds>(data, size, pos, into, Views{programs}, facts);
}

std::string decodeBoardBytes(const std::uint8_t *data, std::size_t size, std::size_t &pos, BoardRecord &into,
                             const ProgramSink &programs, const std::string &fileName, RecordFacts *facts) {
  return decodeRecord(data, size, pos, into, programs, fileName, facts);
}

std::string readWorldHeader(const std::vector<std::uint8_t> &bytes, const std::string &fileName, WorldHeader &header) {
  if (bytes.size() < WorldHeader::size) return "Unexpected end of file: " + fileName;
  std::copy(bytes.begin(), bytes.begin() + WorldHeader::size, header.bytes.begin());
  if (header.i16(WorldHeader::WorldType) != -1) return "Invalid ZZT world file";
  // A negative board count leaves the world without a board to edit.
  if (header.i16(WorldHeader::LastBoard) < 0) return "Invalid ZZT world file";
  return "";
}

namespace {
// Decodes the boards of a world held in memory in order, one at a time into
// one record (a world of 251 boards never needs more than one decoded
// board in memory): each board's programs go to programs, and done(header,
// number, record) is called after it.  "" when every board decodes.
template <typename Programs, typename Done>
std::string decodeEachBoard(const std::vector<std::uint8_t> &bytes, const std::string &fileName, const Programs &programs,
                            RecordFacts *facts, Done done) {
  WorldHeader header;
  std::string problem = readWorldHeader(bytes, fileName, header);
  if (!problem.empty()) return problem;
  const int last = header.i16(WorldHeader::LastBoard);
  std::size_t pos = WorldHeader::size;
  auto decoded = std::make_unique<BoardRecord>();
  for (int b = 0; b <= last; ++b) {
    *decoded = BoardRecord{};
    std::string error = decodeRecord(bytes.data(), bytes.size(), pos, *decoded, programs, fileName, facts);
    if (!error.empty()) return error;
    done(header, b, *decoded);
  }
  return "";
}
}  // namespace

std::string decodeWorldBytes(const std::vector<std::uint8_t> &bytes, const std::string &fileName,
                             const WorldBoardSink &each) {
  ProgramTexts texts;
  // Without a receiver the texts are only stepped over: a check of a
  // save copies nothing.
  ProgramSink sink;
  if (each)
    sink = [&](int index, const std::uint8_t *text, int length) {
      texts.emplace_back(index, std::vector<std::uint8_t>(text, text + length));
    };
  return decodeEachBoard(bytes, fileName, sink, nullptr, [&](const WorldHeader &header, int b, BoardRecord &decoded) {
    if (each) each(header, b, decoded, texts);
    texts.clear();
  });
}

std::string decodeWorldRecords(const std::vector<std::uint8_t> &bytes, const std::string &fileName,
                               const WorldRecordSink &each) {
  ProgramViews views;
  RecordFacts facts;
  return decodeEachBoard(bytes, fileName, Views{&views}, &facts, [&](const WorldHeader &header, int b, BoardRecord &decoded) {
    each(header, b, decoded, views, facts);
    views.clear();
  });
}

std::string worldRecordStarts(const std::vector<std::uint8_t> &bytes, const std::string &fileName, WorldHeader &header,
                              std::vector<std::size_t> &starts) {
  starts.clear();
  std::string problem = readWorldHeader(bytes, fileName, header);
  if (!problem.empty()) return problem;
  const int last = header.i16(WorldHeader::LastBoard);
  const std::size_t size = bytes.size();
  std::size_t pos = WorldHeader::size;  // never past size
  for (int b = 0; b <= last; ++b) {
    starts.push_back(pos);
    if (size - pos < 2) break;
    const long stored = getI16(bytes.data() + pos);
    if (stored < 0 || static_cast<std::size_t>(stored) > size - pos - 2) break;
    pos += 2 + static_cast<std::size_t>(stored);
  }
  return "";
}
