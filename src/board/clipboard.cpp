// The two clipboard files: the block clipboard (marked cells relative to
// the cursor, kept across sessions) and the clip's program file.
#include <algorithm>
#include <cstdint>

#include "board/board.h"
#include "board/region.h"
#include "session/session.h"

namespace {

constexpr int BlockClipboardNumber = 557;
constexpr std::int16_t EndOfBlock = 256;  // dx and dy of the terminator
constexpr int MaxClipText = 32767;        // the file's length field is an int16
constexpr int InClipFile = -ClipProgram;  // clip program length: text is in the file

std::string blockClipboardFile() { return sessionFileName(0, BlockClipboardNumber); }

// Reads one little-endian int16; false at the end of the file.
bool readWord(BinaryFile &f, int &value) {
  std::uint8_t b[2];
  if (f.readSome(b, 2) != 2) return false;
  value = getI16(b);
  return true;
}

}  // namespace

void writeBlockClipboard() {
  BinaryFile f(blockClipboardFile(), BinaryFile::Update);
  if (!f.isOpen()) fatal("Cannot write " + blockClipboardFile());
  const int lastStat = std::clamp(board.statCount(), 0, MaxStatIndex);
  for (int x = 1; x <= BoardWidth; ++x)
    for (int y = 1; y <= BoardHeight; ++y) {
      if (board.markAt(x, y) == 0) continue;
      const int s = board.statIndexAt(x, y);
      const bool withStat = s > 0 && s <= lastStat;
      f.writeI16(wrap16(x - board.cursorX));
      f.writeI16(wrap16(y - board.cursorY));
      f.writeI16(wrap16(board.colourAt(x, y) - (withStat ? 256 : 0)));
      f.writeI16(board.kindAt(x, y));
      if (withStat) f.write(board.stats[s].data(), StatRecord::size);
    }
  f.writeI16(EndOfBlock);
  f.writeI16(EndOfBlock);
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

void appendClipProgram(const std::string &text) {
  const std::string path = sessionFileName(0, ClipProgram);
  const bool appending = tool.clipStat.cycle() >= 0 && tool.clipStat.programLength() == InClipFile;
  int had = 0;
  if (appending) {
    BinaryFile in;
    openSessionFile(in, path);
    had = std::max<int>(in.readI16(), 0);
  }
  // Text past the int16 length field could never be read back: leave the
  // program as it is.
  if (had + static_cast<long>(text.size()) > MaxClipText) return;

  if (tool.clipStat.cycle() < 0) {
    tool.clipStat.setProgramLength(0);
    tool.clipStat.setCycle(3);
  }
  BinaryFile f(path, appending ? BinaryFile::Update : BinaryFile::Truncate);
  if (!f.isOpen()) fatal("Cannot write " + path);
  if (appending) {
    f.seek(6 + had);
    f.write(text.data(), text.size());
    f.seek(4);
    f.writeI16(static_cast<std::int16_t>(had + text.size()));
  } else {
    f.writeI32(session.id);
    f.writeI16(static_cast<std::int16_t>(text.size()));
    f.write(text.data(), text.size());
    tool.clipStat.setProgramLength(InClipFile);
  }
}
