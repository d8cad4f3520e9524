// The current board and its files: reading a board record from an open
// file into it, and its measure as saving would write it.
#include <vector>

#include "base/files.h"
#include "board/board.h"
#include "session/session.h"
#include "world/world.h"

void decodeBoard(BinaryFile &in, bool writePrograms) {
  long start = in.tell();
  std::vector<std::uint8_t> bytes = in.readRest();
  std::size_t pos = 0;
  ProgramSink sink;
  if (writePrograms) sink = [](int i, const std::uint8_t *text, int length) { writeSplitProgram(board.number, i, text, length); };
  std::string error = decodeBoardBytes(bytes.data(), bytes.size(), pos, board, sink, baseName(in.path()));
  if (!error.empty()) fatal(error);
  in.seek(start + static_cast<long>(pos));
}

std::int32_t measureBoard() { return measureBoardState(board); }
