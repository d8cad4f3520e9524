// Reading a ZZT world: the header test, decodeBoard, and splitting every
// board of the world into the session directory.
#include <vector>

#include "board/board.h"
#include "screen/console.h"
#include "session/session.h"
#include "world/world.h"

WorldHeader worldHeader;

namespace {
void writeProgramFile(int boardNumber, int index, const std::uint8_t *text, int length) {
  std::string name = sessionFileName(boardNumber, index);
  BinaryFile f(name, BinaryFile::Truncate);
  if (!f.isOpen()) fatal("Cannot write " + name);
  std::vector<std::uint8_t> out(6 + static_cast<std::size_t>(length));
  putI32(out.data(), session.id);
  putI16(out.data() + 4, static_cast<std::int16_t>(length));
  std::copy(text, text + length, out.data() + 6);
  f.write(out.data(), out.size());
}
}  // namespace

void decodeBoard(BinaryFile &in, bool writePrograms) {
  long start = in.tell();
  in.read(board.header.data(), BoardHeader::size);

  // Tile runs, read in blocks of runs to keep the file reads few.
  int x = 1, y = 1;
  while (y <= BoardHeight) {
    std::uint8_t run[3];
    in.read(run, 3);
    int count = run[0] == 0 ? 256 : run[0];
    for (int i = 0; i < count; ++i) {
      if (y > BoardHeight) fatal("Too long RLE found; terminating.");
      board.kindAt(x, y) = run[1];
      board.colourAt(x, y) = run[2];
      board.statIndexAt(x, y) = -1;
      if (++x > BoardWidth) {
        x = 1;
        ++y;
      }
    }
  }

  in.read(board.info.data(), BoardInfo::size);
  int count = board.statCount();
  if (count > MaxStatIndex) fatal("Too many stats; terminating.");

  std::vector<std::uint8_t> text;
  for (int i = 0; i <= count; ++i) {
    StatRecord &s = board.stats[i];
    in.read(s.data(), StatRecord::size);
    if (s.onBoard()) board.statIndexAt(s.x(), s.y()) = static_cast<std::int16_t>(i);
    int length = s.programLength();
    if (length > 0) {
      text.resize(static_cast<std::size_t>(length));
      in.read(text.data(), text.size());
      if (writePrograms) writeProgramFile(board.number, i, text.data(), length);
    }
  }

  long measured = in.tell() - (start + 2);
  long stored = board.header.i16(BoardHeader::Size);
  if (stored != measured) {
    fatal("Board size in header is:" + numberText(stored) + "\nActual board size is:" +
          numberText(measured) + "\nBoard size does not match; terminating.");
  }
}

void splitWorld() {
  BinaryFile in;
  if (!in.open(session.worldFilePath, BinaryFile::Read)) fatal("File not found");
  in.read(worldHeader.data(), WorldHeader::size);
  if (worldHeader.i16(WorldHeader::WorldType) != -1) fatal("Invalid ZZT world file");
  int last = worldHeader.i16(WorldHeader::LastBoard);
  // A negative board count leaves the world without a board to edit.
  if (last < 0) fatal("Invalid ZZT world file");
  clearScreen();
  for (int b = 0; b <= last; ++b) {
    board.number = static_cast<std::int16_t>(b);
    printNumber(b);
    decodeBoard(in);
    printText("...");
    storeBoard();
    printLine();
  }
  board.number = static_cast<std::int16_t>(last + 1);
}
