// Fuzz target: macro lines.  Each input line is a line of the macro T1
// (a line that already starts with a name and ':' is kept as it is), run
// in a fresh session.  No macro may end the program or leave a stat or the
// clip claiming a program that does not exist, and the world must still
// save and read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/files.h"
#include "board/board.h"
#include "macro/macro.h"
#include "session/session.h"
#include "support.h"
#include "world/world.h"

namespace {
[[noreturn]] void finding(const std::string &what) {
  std::fprintf(stderr, "macro fuzz finding: %s\n", what.c_str());
  std::abort();
}

void checkPrograms() {
  const int count = board.statCount();
  for (int i = 0; i <= count && i <= MaxStatIndex; ++i) {
    const int length = board.stats[i].programLength();
    if (length > 0 && programFileLength(i) != length)
      finding("stat " + std::to_string(i) + " claims a program of " + std::to_string(length) + " bytes it does not have");
  }
  if (tool.clipStat.programLength() == -ClipProgram && programFileLength(ClipProgram) < 0)
    finding("the clip claims a clipboard program file that is not there");
  if (tool.clipStat.programLength() > 0) finding("the clip claims a program file of its own");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::freshSession();
  std::string file;
  std::string line;
  auto endLine = [&] {
    const bool named = line.size() >= 3 && line[2] == ':';
    file += (named ? "" : "T1:") + line + "\n";
    line.clear();
  };
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') endLine();
    else line += static_cast<char>(data[i]);
  }
  if (!line.empty()) endLine();
  fuzz::writeFile("TOLVEK.MAC", file);

  bool complete = true;
  try {
    runMacro("T1");
    checkPrograms();
    // The world as Ctrl-S encodes it, board by board from the session
    // files, without the flush to disk of a real save.
    storeBoard();
    const int current = board.number;
    BinaryFile out("CHECK.ZZT", BinaryFile::Truncate);
    out.write(worldHeader.data(), WorldHeader::size);
    for (int b = 0; b <= worldHeader.i16(WorldHeader::LastBoard) && complete; ++b) {
      board.number = static_cast<std::int16_t>(b);
      loadBoard();
      complete = encodeBoard(out);  // a board too large is refused, as saving refuses it
    }
    out.close();
    board.number = static_cast<std::int16_t>(current);
    loadBoard();
  } catch (const fuzz::KeysUsedUp &) {
    return 0;
  } catch (const ProgramExit &e) {
    finding("a macro ended the program: " + e.message);
  }
  if (!complete) return 0;
  std::ifstream in("CHECK.ZZT", std::ios::binary);
  const std::vector<std::uint8_t> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string error = decodeWorldBytes(saved, "W.ZZT");
  if (!error.empty()) finding("the saved world does not read back: " + error);
  return 0;
}
