// The two clipboard files: the block clipboard (marked cells relative to
// the cursor, kept across sessions) and the clip's program file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/region.h"
#include "session/session.h"

namespace {

constexpr int BlockClipboardNumber = 557;
constexpr std::int16_t EndOfBlock = 256;  // dx and dy of the terminator
constexpr int MaxClipText = 32767;        // the file's length field is an int16

std::string blockClipboardFile() { return sessionFileName(0, BlockClipboardNumber); }

// Reads one little-endian int16; false at the end of the file.
bool readWord(BinaryFile &f, int &value) {
  std::uint8_t b[2];
  if (f.readSome(b, 2) != 2) return false;
  value = getI16(b);
  return true;
}

}  // namespace

bool writeBlockClipboard() {
  std::vector<std::uint8_t> out;
  auto word = [&](int v) {
    std::uint8_t b[2];
    putI16(b, wrap16(v));
    out.insert(out.end(), b, b + 2);
  };
  const int lastStat = board.lastStat();
  for (int x = 1; x <= BoardWidth; ++x)
    for (int y = 1; y <= BoardHeight; ++y) {
      if (board.markAt(x, y) == 0) continue;
      const int s = board.statIndexAt(x, y);
      const bool withStat = s > 0 && s <= lastStat;
      word(x - board.cursorX);
      word(y - board.cursorY);
      word(board.colourAt(x, y) - (withStat ? 256 : 0));
      word(board.kindAt(x, y));
      if (withStat) out.insert(out.end(), board.stats[s].bytes.begin(), board.stats[s].bytes.end());
    }
  word(EndOfBlock);
  word(EndOfBlock);
  std::string error;
  if (writeWholeFile(blockClipboardFile(), out, error)) return true;
  showWriteFailure(error, "The block clipboard is as it was.");
  return false;
}

void pasteBlockClipboard() {
  if (!fileExists(blockClipboardFile())) return;
  BinaryFile f(blockClipboardFile(), BinaryFile::Read);
  if (!f.isOpen()) return;
  // The file carries no stamp and may come from any session, so its values
  // are used only after a range check.  An entry cut short by the end of
  // the file ends the paste before it is applied.
  for (;;) {
    int dx, dy, w, k;
    if (!readWord(f, dx) || dx == EndOfBlock) return;
    if (!readWord(f, dy) || !readWord(f, w) || !readWord(f, k)) return;
    StatRecord record;
    if (w < 0 && f.readSome(record.data(), StatRecord::size) != StatRecord::size) return;
    const int x = board.cursorX + dx, y = board.cursorY + dy;
    if (!onBoard(x, y) || board.markAt(x, y) != 0 || board.statIndexAt(x, y) == 0) continue;
    board.colourAt(x, y) = static_cast<std::int16_t>(w & 255);
    board.kindAt(x, y) = static_cast<std::int16_t>(k & 255);
    if (w >= 0) {
      deleteStat(board.statIndexAt(x, y));
    } else if (int n = createStat(x, y); n > 0) {
      board.stats[n] = record;
      board.stats[n].setU8(StatRecord::X, x);
      board.stats[n].setU8(StatRecord::Y, y);
      board.stats[n].setProgramLength(0);
    }
  }
}

bool appendClipProgram(const std::string &text) {
  const bool appending = tool.clipStat.cycle() >= 0 && tool.clipStat.programLength() == InClipFile;
  // A file cut short gives the text it holds.
  std::vector<std::uint8_t> program;
  if (appending) readProgramText(0, ClipProgram, program, {.cutShort = true});
  // Text past the int16 length field could never be read back: leave the
  // program as it is.
  if (static_cast<long>(program.size() + text.size()) > MaxClipText) return true;

  program.insert(program.end(), text.begin(), text.end());
  std::string error;
  if (!writeProgramFile(0, ClipProgram, program.data(), static_cast<int>(program.size()), error)) {
    showWriteFailure(error, "The clip's program is as it was.");
    return false;
  }
  if (tool.clipStat.cycle() < 0) {
    tool.clipStat.setProgramLength(0);
    tool.clipStat.setCycle(3);
  }
  tool.clipStat.setProgramLength(InClipFile);
  return true;
}
