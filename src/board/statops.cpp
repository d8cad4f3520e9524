// The stat table operations: creating, deleting and renumbering stats,
// copying program files, and the two ways of putting something on a cell.
// Every change that keeps stats, cells and program files in step is here.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "board/board.h"
#include "data/elements.h"
#include "session/session.h"

namespace {

bool isProgramNumber(int n) { return (n >= 0 && n <= MaxStatIndex) || n == ClipProgram; }

std::string programFile(int n) { return sessionFileName(board.number, n); }

// A stat owns a program only with a positive length.  A file at the
// stat's index proves nothing: a stat deleted earlier in this session, or
// a stat of an earlier session, may have left it there.
bool ownsProgram(int i) { return i >= 0 && i <= board.lastStat() && board.stats[i].programLength() > 0; }

// copyProgram, returning the length copied, or -1 when there was no source.
// Only a program that exists is copied: the clipboard program file, or the
// file of a stat in use that owns its program.  A stat without one copies
// nothing, whatever file an earlier stat left at its index.
int copyProgramFile(int source, int destination) {
  if (!isProgramNumber(source) || !isProgramNumber(destination)) return -1;
  if (source == ClipProgram) {
    if (!fileExists(programFile(source))) return -1;
  } else if (!ownsProgram(source)) {
    return -1;
  }
  // An owner must have its file: reading it ends the program naming it.
  std::vector<std::uint8_t> text;
  readProgramText(board.number, source, text);
  // The source is read completely before the destination is replaced, so
  // a copy onto itself loses nothing; a destination that cannot be written
  // stays as it was, and nothing counts as copied.
  std::string error;
  if (!writeProgramFile(board.number, destination, text.data(), static_cast<int>(text.size()), error)) {
    showWriteFailure(error, "The program was not copied.");
    return -1;
  }

  const int len = static_cast<int>(text.size());
  if (destination != ClipProgram) {
    StatRecord &d = board.stats[destination];
    if (d.programLength() >= 0 || d.programLength() == -destination) d.setProgramLength(len);
  }
  return len;
}

bool isStatIndex(int n) { return n >= 0 && n <= MaxStatIndex; }

// Replaces a reference to a by b in one record.  A program length refers
// to a stat only as -1 to -255: renumbering to anything else would turn a
// binding into a length that claims a program file of its own (or, in the
// clip, the clipboard program file), so bindings change only between
// stat indices.
void renumberIn(StatRecord &s, int a, int b) {
  if (s.follower() == a) s.setI16(StatRecord::Follower, static_cast<std::int16_t>(b));
  if (s.leader() == a) s.setI16(StatRecord::Leader, static_cast<std::int16_t>(b));
  if (a >= 1 && isStatIndex(b) && s.programLength() == -a) s.setProgramLength(-b);
}

int cycleFor(int kind) { return kind >= 0 && kind < ElementKinds ? elements.defaultCycle[kind] : -1; }
int colourFor(int kind) { return kind >= 0 && kind < ElementKinds ? elements.defaultColor[kind] : 255; }

}  // namespace

int createStat(int x, int y) {
  if (!onBoard(x, y)) return 0;
  int s = board.statIndexAt(x, y);
  if (s == 0) return 0;
  if (s > 0) deleteStat(s);
  if (board.statCount() >= MaxStatIndex) return 0;
  int n = board.lastStat() + 1;
  board.info.setStatCount(n);
  StatRecord &st = board.stats[n];
  st.setU8(StatRecord::X, x);
  st.setU8(StatRecord::Y, y);
  st.setI16(StatRecord::StepX, 0);
  st.setI16(StatRecord::StepY, 0);
  st.setCycle(0);
  st.setU8(StatRecord::P1, 0);
  st.setU8(StatRecord::P2, 0);
  st.setU8(StatRecord::P3, 0);
  st.setI16(StatRecord::Follower, -1);
  st.setI16(StatRecord::Leader, -1);
  st.setU8(StatRecord::UnderKind, board.kindAt(x, y));
  st.setU8(StatRecord::UnderColour, board.colourAt(x, y));
  for (int b = 0; b < 4; ++b) st.setU8(StatRecord::Reserved17 + b, 0);
  st.setI16(StatRecord::InstructionPointer, 0);
  st.setProgramLength(0);
  board.statIndexAt(x, y) = static_cast<std::int16_t>(n);
  return n;
}

void deleteStat(int i) {
  const int count = board.lastStat();
  if (i < 1 || i > count) return;
  StatRecord &gone = board.stats[i];
  // The records as they were: a program that cannot be moved into the
  // freed slot undoes the hand-over below, and the stat stays.
  const auto statsBefore = board.stats;
  const StatRecord clipBefore = tool.clipStat;

  // Hand the program over to the stats bound to it, or to the clip.  A stat
  // bound to itself has no program, and nothing inherits -i.  A program
  // that cannot be handed over keeps its stat, unchanged.
  const int len = gone.programLength();
  const bool owns = ownsProgram(i);
  const int plain = len == -i ? 0 : len;  // what an heir gets when nothing is copied
  int heir = 0;
  for (int k = 1; k <= count && heir == 0; ++k)
    if (k != i && board.stats[k].programLength() == -i) heir = k;
  if (heir > 0) {
    if (owns && copyProgramFile(i, heir) < 0) return;
    board.stats[heir].setProgramLength(plain);
    for (int k = heir + 1; k <= count; ++k)
      if (k != i && board.stats[k].programLength() == -i) board.stats[k].setProgramLength(-heir);
    if (tool.clipStat.programLength() == -i) tool.clipStat.setProgramLength(-heir);
  } else if (tool.clipStat.programLength() == -i) {
    if (owns) {
      if (copyProgramFile(i, ClipProgram) < 0) return;
      tool.clipStat.setProgramLength(InClipFile);
    } else {
      tool.clipStat.setProgramLength(plain);
    }
  }

  if (gone.onBoard()) board.statIndexAt(gone.x(), gone.y()) = -1;
  if (tool.clipStat.programLength() == -count) tool.clipStat.setProgramLength(-i);

  bool slotOwns = false;  // the stat now in slot i has its program in slot i's file
  if (i < count) {
    slotOwns = ownsProgram(count);
    if (slotOwns && copyProgramFile(count, i) < 0) {
      // The files an heir or the clip were given stay; nothing claims them.
      board.stats = statsBefore;
      tool.clipStat = clipBefore;
      if (gone.onBoard()) board.statIndexAt(gone.x(), gone.y()) = static_cast<std::int16_t>(i);
      return;
    }
    board.stats[i] = board.stats[count];
    StatRecord &moved = board.stats[i];
    if (moved.onBoard()) board.statIndexAt(moved.x(), moved.y()) = static_cast<std::int16_t>(i);
    renumberStat(count, i);
  }
  board.info.setStatCount(count - 1);

  // Slot i's file stays only for a stat that now owns it.  Stats bound to
  // a stat without a program run nothing, so they never need it.
  if (!slotOwns) removeProgramFile(board.number, i);
}

void renumberStat(int a, int b) {
  renumberIn(tool.clipStat, a, b);
  const int count = board.lastStat();
  for (int k = 1; k <= count; ++k) renumberIn(board.stats[k], a, b);
}

void copyProgram(int source, int destination) { copyProgramFile(source, destination); }

int programFileLength(int n) { return isProgramNumber(n) ? storedProgramLength(board.number, n) : -1; }

void settleProgramClaims() {
  for (int i = 0; i <= board.lastStat(); ++i) {
    const int len = board.stats[i].programLength();
    if (len <= 0) continue;
    const int held = programFileLength(i);
    if (held != len) board.stats[i].setProgramLength(std::max(held, 0));
  }
}

StatRecord clipCopyOf(int s) {
  StatRecord c = board.stats[static_cast<std::size_t>(std::clamp(s, 0, MaxStatIndex))];
  const int len = c.programLength();
  if (len > 0) c.setProgramLength(-s);
  // In a stat -1000 would name stat 1000, which no table holds; in the clip
  // it names the clipboard program file, whatever that holds now.
  if (len == InClipFile) c.setProgramLength(0);
  return c;
}

void plotClip(int x, int y) {
  if (!onBoard(x, y)) return;
  int s = board.statIndexAt(x, y);
  if (s == 0) return;
  deleteStat(s);
  board.kindAt(x, y) = tool.clipKind;
  board.colourAt(x, y) = tool.clipColour;
  if (tool.clipStat.cycle() != -1) {
    int d = createStat(x, y);
    if (d == 0) {
      board.kindAt(x, y) = 0;
      board.colourAt(x, y) = 0;
    } else {
      // A clip whose program waits in the clipboard file gives it to the
      // first stat plotted and is bound to that stat from then on.
      const bool fromFile = tool.clipStat.programLength() == InClipFile;
      int copied = 0;
      if (fromFile) {
        copied = copyProgramFile(ClipProgram, d);
        // A copy that could not be written leaves the program where it
        // is, still the clip's; one with no file to copy leaves none.
        if (copied >= 0 || !fileExists(programFile(ClipProgram))) tool.clipStat.setProgramLength(-d);
        copied = std::max(copied, 0);
      }
      tool.clipStat.setU8(StatRecord::X, x);
      tool.clipStat.setU8(StatRecord::Y, y);
      board.stats[d] = tool.clipStat;
      if (fromFile) board.stats[d].setProgramLength(copied);
    }
  }
  showCell(x, y);
}

void placeElement(int scanCode, bool shift) {
  const int x = board.cursorX, y = board.cursorY;
  if (!onBoard(x, y)) return;
  const int k = keyKindOf(scanCode);
  if (shift) {
    board.colourAt(x, y) = tool.currentColour;
  } else {
    int s = board.statIndexAt(x, y);
    if (s == 0) {
      board.colourAt(x, y) = PlayerColour;
      board.kindAt(x, y) = KindPlayer;
      return;
    }
    deleteStat(s);
    const int cycle = cycleFor(k);
    if (cycle >= 0) {
      int n = createStat(x, y);
      if (n > 0) board.stats[n].setCycle(cycle);
    }
    const int dc = colourFor(k);
    if (dc == 255 || editor.defaultColours == 0)
      board.colourAt(x, y) = tool.currentColour;
    else if (dc == 254)
      board.colourAt(x, y) = static_cast<std::int16_t>((tool.currentColour & 7) * 16 + 15);
    else
      board.colourAt(x, y) = static_cast<std::int16_t>(dc);
  }
  board.kindAt(x, y) = static_cast<std::int16_t>(k);
  showClipPanel();
  showCursorPanel();
}
