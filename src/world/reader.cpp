// Reading a ZZT world: the header test and the board record decoder, on
// bytes in memory, so that a world can be read without a session and a
// save can be checked before it replaces anything.
#include <memory>
#include <vector>

#include "base/text.h"
#include "world/world.h"

std::string decodeBoardBytes(const std::uint8_t *data, std::size_t size, std::size_t &pos, BoardRecord &into,
                             const ProgramSink &programs, const std::string &fileName) {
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

  int x = 1, y = 1;
  while (y <= BoardHeight) {
    const std::uint8_t *run = take(3);
    if (!run) return endOfFile;
    int count = run[0] == 0 ? 256 : run[0];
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
  return "";
}

std::string decodeWorldBytes(const std::vector<std::uint8_t> &bytes, const std::string &fileName,
                             const WorldBoardSink &each) {
  if (bytes.size() < WorldHeader::size) return "Unexpected end of file: " + fileName;
  WorldHeader header;
  std::copy(bytes.begin(), bytes.begin() + WorldHeader::size, header.bytes.begin());
  if (header.i16(WorldHeader::WorldType) != -1) return "Invalid ZZT world file";
  int last = header.i16(WorldHeader::LastBoard);
  // A negative board count leaves the world without a board to edit.
  if (last < 0) return "Invalid ZZT world file";
  std::size_t pos = WorldHeader::size;
  // One board at a time: a world of 251 boards never needs more than one
  // decoded board in memory.
  auto decoded = std::make_unique<BoardRecord>();
  for (int b = 0; b <= last; ++b) {
    *decoded = BoardRecord{};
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
    if (each) each(header, b, *decoded, texts);
  }
  return "";
}

