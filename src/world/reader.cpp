// Reading a ZZT world: the header test, the board record decoder (on bytes
// in memory, so that a world can be read without a session and a save can
// be checked before it replaces anything), decodeBoard on an open file and
// splitting every board of the world into the session directory.
#include <memory>
#include <vector>

#include "board/board.h"
#include "screen/console.h"
#include "session/session.h"
#include "world/world.h"

WorldHeader worldHeader;

namespace {
// A new session's program files are written in place: a failure ends
// start-up, and there is no older file to keep.
void writeProgramFile(int boardNumber, int index, const std::uint8_t *text, int length) {
  std::string error;
  if (!writeFileInPlace(sessionFileName(boardNumber, index), programFileBytes(text, length), error)) fatal(error);
}

// Reads the rest of an open file into memory.
std::vector<std::uint8_t> readRest(BinaryFile &in) {
  long here = in.tell();
  long size = in.size();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size > here ? size - here : 0));
  bytes.resize(in.readSome(bytes.data(), bytes.size()));
  return bytes;
}
}  // namespace

std::vector<std::uint8_t> programFileBytes(const std::uint8_t *text, int length) {
  std::vector<std::uint8_t> out(6 + static_cast<std::size_t>(length < 0 ? 0 : length));
  putI32(out.data(), session.id);
  putI16(out.data() + 4, static_cast<std::int16_t>(length));
  if (length > 0) std::copy(text, text + length, out.data() + 6);
  return out;
}

namespace {
// decodeBoardBytes, for a receiver of the program texts of any type that
// tests true when it takes them (one known here is called without the
// cost of a std::function).
template <typename Programs>
std::string decodeRecord(const std::uint8_t *data, std::size_t size, std::size_t &pos, BoardState &into,
                         const Programs &programs, const std::string &fileName, RecordFacts *facts) {
  const std::size_t start = pos;
  const std::string endOfFile = "Unexpected end of file: " + fileName;
  auto take = [&](std::size_t n) -> const std::uint8_t * {
    if (size - pos < n) return nullptr;
    const std::uint8_t *p = data + pos;
    pos += n;
    return p;
  };
  if (pos > size) return endOfFile;

  const std::uint8_t *p = take(BoardHeader::size);
  if (!p) return endOfFile;
  std::copy(p, p + BoardHeader::size, into.header.bytes.begin());

  // Saving's runs come from the stretches of equal cells; a stretch goes on
  // over the record's runs for as long as they repeat the same cell.
  if (facts) facts->cellsOfKind.fill(0);
  long runs = 0, savedRuns = 0;
  int stretch = 0, stretchCell = -1;
  int x = 1, y = 1;
  while (y <= BoardHeight) {
    const std::uint8_t *run = take(3);
    if (!run) return endOfFile;
    int count = run[0] == 0 ? 256 : run[0];
    if (facts) {
      const int cell = run[1] << 8 | run[2];
      if (cell != stretchCell) {
        savedRuns += (stretch + 254) / 255;
        stretch = 0;
        stretchCell = cell;
      }
      stretch += count;
      ++runs;
      std::uint16_t &cells = facts->cellsOfKind[run[1]];
      cells = static_cast<std::uint16_t>(cells + count);
    }
    for (int i = 0; i < count; ++i) {
      if (y > BoardHeight) return "Too long RLE found; terminating.";
      into.kindAt(x, y) = run[1];
      into.colourAt(x, y) = run[2];
      into.statIndexAt(x, y) = -1;
      if (++x > BoardWidth) {
        x = 1;
        ++y;
      }
    }
  }

  p = take(BoardInfo::size);
  if (!p) return endOfFile;
  std::copy(p, p + BoardInfo::size, into.info.bytes.begin());
  int count = into.statCount();
  if (count > MaxStatIndex) return "Too many stats; terminating.";

  for (int i = 0; i <= count; ++i) {
    StatRecord &s = into.stats[i];
    p = take(StatRecord::size);
    if (!p) return endOfFile;
    std::copy(p, p + StatRecord::size, s.bytes.begin());
    if (s.onBoard()) into.statIndexAt(s.x(), s.y()) = static_cast<std::int16_t>(i);
    int length = s.programLength();
    if (length > 0) {
      const std::uint8_t *text = take(static_cast<std::size_t>(length));
      if (!text) return endOfFile;
      if (programs) programs(i, text, length);
    }
  }

  long measured = static_cast<long>(pos - (start + 2));
  long stored = into.header.i16(BoardHeader::Size);
  if (stored != measured) {
    return "Board size in header is:" + numberText(stored) + "\nActual board size is:" + numberText(measured) +
           "\nBoard size does not match; terminating.";
  }
  if (facts) facts->savedSize = static_cast<std::int32_t>(measured + 3 * (savedRuns + (stretch + 254) / 255 - runs));
  return "";
}
}  // namespace

std::string decodeBoardBytes(const std::uint8_t *data, std::size_t size, std::size_t &pos, BoardState &into,
                             const ProgramSink &programs, const std::string &fileName, RecordFacts *facts) {
  return decodeRecord(data, size, pos, into, programs, fileName, facts);
}

namespace {
// The header of a world held in memory, or the message start-up ends with
// when it is not one.
std::string readWorldHeader(const std::vector<std::uint8_t> &bytes, const std::string &fileName, WorldHeader &header) {
  if (bytes.size() < WorldHeader::size) return "Unexpected end of file: " + fileName;
  std::copy(bytes.begin(), bytes.begin() + WorldHeader::size, header.bytes.begin());
  if (header.i16(WorldHeader::WorldType) != -1) return "Invalid ZZT world file";
  // A negative board count leaves the world without a board to edit.
  if (header.i16(WorldHeader::LastBoard) < 0) return "Invalid ZZT world file";
  return "";
}
}  // namespace

std::string decodeWorldBytes(const std::vector<std::uint8_t> &bytes, const std::string &fileName,
                             const WorldBoardSink &each) {
  WorldHeader header;
  std::string problem = readWorldHeader(bytes, fileName, header);
  if (!problem.empty()) return problem;
  int last = header.i16(WorldHeader::LastBoard);
  std::size_t pos = WorldHeader::size;
  // One board at a time: a world of 251 boards never needs more than one
  // decoded board in memory.
  auto decoded = std::make_unique<BoardState>();
  for (int b = 0; b <= last; ++b) {
    *decoded = BoardState{};
    decoded->number = static_cast<std::int16_t>(b);
    ProgramTexts texts;
    // Without a receiver the texts are only stepped over: a check of a
    // save copies nothing.
    ProgramSink sink;
    if (each)
      sink = [&](int index, const std::uint8_t *text, int length) {
        texts.emplace_back(index, std::vector<std::uint8_t>(text, text + length));
      };
    std::string error = decodeBoardBytes(bytes.data(), bytes.size(), pos, *decoded, sink, fileName);
    if (!error.empty()) return error;
    if (each) each(header, *decoded, texts);
  }
  return "";
}

std::string decodeWorldRecords(const std::vector<std::uint8_t> &bytes, const std::string &fileName,
                               const WorldRecordSink &each) {
  WorldHeader header;
  std::string problem = readWorldHeader(bytes, fileName, header);
  if (!problem.empty()) return problem;
  int last = header.i16(WorldHeader::LastBoard);
  std::size_t pos = WorldHeader::size;
  auto decoded = std::make_unique<BoardState>();
  ProgramViews views;
  RecordFacts facts;
  struct Views {
    ProgramViews &views;
    explicit operator bool() const { return true; }
    void operator()(int index, const std::uint8_t *text, int length) const { views.push_back(ProgramView{index, text, length}); }
  } sink{views};
  for (int b = 0; b <= last; ++b) {
    *decoded = BoardState{};
    decoded->number = static_cast<std::int16_t>(b);
    views.clear();
    std::string error = decodeRecord(bytes.data(), bytes.size(), pos, *decoded, sink, fileName, &facts);
    if (!error.empty()) return error;
    each(header, *decoded, views, facts);
  }
  return "";
}

void decodeBoard(BinaryFile &in, bool writePrograms) {
  long start = in.tell();
  std::vector<std::uint8_t> bytes = readRest(in);
  std::size_t pos = 0;
  ProgramSink sink;
  if (writePrograms) sink = [](int i, const std::uint8_t *text, int length) { writeProgramFile(board.number, i, text, length); };
  std::string error = decodeBoardBytes(bytes.data(), bytes.size(), pos, board, sink, baseName(in.path()));
  if (!error.empty()) fatal(error);
  in.seek(start + static_cast<long>(pos));
}

void splitWorld() {
  BinaryFile in;
  if (!in.open(session.worldFilePath, BinaryFile::Read)) fatal("File not found");
  std::vector<std::uint8_t> bytes = readRest(in);
  in.close();
  const std::string name = baseName(in.path());
  if (bytes.size() < WorldHeader::size) fatal("Unexpected end of file: " + name);
  std::copy(bytes.begin(), bytes.begin() + WorldHeader::size, worldHeader.bytes.begin());
  if (worldHeader.i16(WorldHeader::WorldType) != -1) fatal("Invalid ZZT world file");
  int last = worldHeader.i16(WorldHeader::LastBoard);
  // A negative board count leaves the world without a board to edit.
  if (last < 0) fatal("Invalid ZZT world file");
  clearScreen();
  std::size_t pos = WorldHeader::size;
  auto sink = [](int i, const std::uint8_t *text, int length) { writeProgramFile(board.number, i, text, length); };
  for (int b = 0; b <= last; ++b) {
    board.number = static_cast<std::int16_t>(b);
    printNumber(b);
    std::string error = decodeBoardBytes(bytes.data(), bytes.size(), pos, board, sink, name);
    if (!error.empty()) fatal(error);
    printText("...");
    storeSplitBoard();
    printLine();
  }
  writeSplitDirectory();
  board.number = static_cast<std::int16_t>(last + 1);
}
