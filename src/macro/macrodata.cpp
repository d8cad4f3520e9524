// The macro commands that read the editor's stored values into the count
// and write the count back: the ',', '`' and '.' families, and the plain
// and ^ commands on the clip, the block anchor, the switches and names.
#include <algorithm>
#include <cctype>
#include <utility>

#include "board/board.h"
#include "data/elements.h"
#include "macro/macro.h"
#include "session/session.h"
#include "world/world.h"

namespace {

std::int16_t &count() { return editor.count; }
std::int16_t &aux() { return editor.aux; }

bool isStat(int i) { return i >= 0 && i <= board.lastStat(); }
bool isKind(int k) { return k >= 0 && k < ElementKinds; }

// ---------------------------------------------------------------- places

// Where one value of a family lives, and which values a write takes.  A
// place that does not exist (a slot, kind or key number out of range, a
// cursor off the board) reads and writes nothing.
struct Place {
  std::int16_t *word = nullptr;          // an editor value or grid cell
  std::uint8_t *field = nullptr;         // a record field, little-endian
  bool isByte = false;                   // the field is one byte: the low 8 bits are written
  int low = -32768, high = 32767;        // the counts a write takes
  bool (*accepts)(int) = nullptr;        // a further test on a write
  std::uint8_t *zeroedByWrite = nullptr; // a 16-bit field a write also clears

  bool exists() const { return word || field; }
  std::int16_t read() const {
    if (word) return *word;
    return isByte ? std::int16_t{*field} : getI16(field);
  }
  void write(std::int16_t v) const {
    if (v < low || v > high || (accepts && !accepts(v))) return;
    if (word)
      *word = v;
    else if (isByte)
      *field = static_cast<std::uint8_t>(v & 0xFF);
    else
      putI16(field, v);
    if (zeroedByWrite) putI16(zeroedByWrite, 0);
  }
};

Place value(std::int16_t &w, int low = -32768, int high = 32767) { return {&w, nullptr, false, low, high}; }
Place recordWord(std::uint8_t *p) { return {nullptr, p, false}; }
Place recordByte(std::uint8_t *p, int low = -32768, int high = 32767) { return {nullptr, p, true, low, high}; }

Place cursorCell(std::int16_t (&grid)[BoardHeight][BoardWidth], int low = -32768, int high = 32767) {
  const int x = board.cursorX, y = board.cursorY;
  if (!onBoard(x, y)) return {};
  return value(grid[y - 1][x - 1], low, high);
}

template <std::size_t N> Place auxIndexed(std::array<std::int16_t, N> &table, int low = -32768, int high = 32767) {
  if (aux() < 0 || aux() >= static_cast<int>(N)) return {};
  return value(table[static_cast<std::size_t>(aux())], low, high);
}

Place worldWord(std::size_t offset) { return recordWord(worldHeader.at(offset)); }
Place infoByte(std::size_t offset) { return recordByte(board.info.at(offset)); }
Place clipWord(std::size_t offset) { return recordWord(tool.clipStat.at(offset)); }
Place clipByte(std::size_t offset) { return recordByte(tool.clipStat.at(offset)); }

// The clip never owns a program file: its length is 0, a binding to a
// stat, or -1000 while this session's clipboard program file holds its
// program.  A positive length would make a plotted stat claim a file that
// does not exist.
bool clipLengthAccepted(int v) {
  if (v == -ClipProgram) return macroRunHasSession() && programFileLength(ClipProgram) >= 0;
  return v <= 0;
}

// A stat count may drop stats from the end of the table.  It is raised
// only over slots that still hold a stat of this board: one standing on a
// cell that names it, with its program in its file if it owns one.  Other
// slots hold records another board left in memory, or stats whose files
// are gone, and saving would look for programs that do not exist.
bool statCountAccepted(int v) {
  for (int k = board.lastStat() + 1; k <= v; ++k) {
    const StatRecord &s = board.stats[static_cast<std::size_t>(k)];
    if (!s.onBoard() || board.statIndexAt(s.x(), s.y()) != k) return false;
    if (s.programLength() > 0 && (!macroRunHasSession() || programFileLength(k) != s.programLength())) return false;
  }
  return true;
}

// A number of the last board names a board whose file the session holds,
// so saving never looks for a board that was never split.  A new world
// not yet split has its one board.
bool sessionHasBoard(int n) {
  if (!macroRunHasSession()) return n == 0;
  return n >= 0 && fileExists(sessionFileName(n, BoardFileNumber));
}

struct ValueCommand {
  char letter;       // lower case; its upper case writes
  Place (*locate)();
};

const ValueCommand StateValues[] = {
    {'b', [] { return value(tool.patternCount, 1, PatternSlots); }},
    {'c', [] { return cursorCell(board.colour); }},
    {'k', [] { return cursorCell(board.kind, 0, ElementKinds - 1); }},
    {'m', [] { return cursorCell(board.mark); }},
    {'z', [] { return cursorCell(board.statAt, -1, MaxStatIndex); }},
    {'x', [] { return value(board.cursorX); }},
    {'y', [] { return value(board.cursorY); }},
    {'r', [] { return value(tool.currentColour); }},
    {'o', [] { return value(editor.mode); }},
    {'p', [] { return auxIndexed(tool.patternColour); }},
    {'q', [] { return auxIndexed(tool.patternKind, 0, ElementKinds - 1); }},
    {'i', [] { return auxIndexed(elements.displayChar); }},
    {'j', [] { return auxIndexed(elements.defaultColor); }},
    {'h', [] { return auxIndexed(elements.defaultCycle); }},
    {'n', [] { return infoByte(BoardInfo::ExitNorth); }},
    {'s', [] { return infoByte(BoardInfo::ExitSouth); }},
    {'w', [] { return infoByte(BoardInfo::ExitWest); }},
    {'e', [] { return infoByte(BoardInfo::ExitEast); }},
    {'t', [] {
       Place p = recordWord(board.info.at(BoardInfo::StatCount));
       p.low = 0;
       p.high = MaxStatIndex;
       p.accepts = statCountAccepted;
       return p;
     }},
    {'u', [] { return worldWord(WorldHeader::StartBoard); }},
    {'v', [] {
       Place p = worldWord(WorldHeader::LastBoard);
       p.accepts = sessionHasBoard;
       return p;
     }},
};

const ValueCommand WorldValues[] = {
    {'a', [] { return worldWord(WorldHeader::Ammo); }},
    {'g', [] { return worldWord(WorldHeader::Gems); }},
    {'h', [] { return worldWord(WorldHeader::Health); }},
    {'t', [] { return worldWord(WorldHeader::Torches); }},
    {'l', [] { return worldWord(WorldHeader::TorchCycles); }},
    {'e', [] { return worldWord(WorldHeader::EnergizerCycles); }},
    {'s', [] { return worldWord(WorldHeader::Score); }},
    {'v', [] { return worldWord(WorldHeader::Time); }},
    {'q', [] { return worldWord(WorldHeader::TimeTicks); }},
    {'k', [] {
       if (aux() < 1 || aux() > 7) return Place{};
       return recordByte(worldHeader.at(WorldHeader::Keys + static_cast<std::size_t>(aux() - 1)));
     }},
    {'o', [] { return infoByte(BoardInfo::MaxShots); }},
    {'d', [] { return infoByte(BoardInfo::Dark); }},
    {'z', [] { return infoByte(BoardInfo::RestartOnZap); }},
    {'x', [] { return infoByte(BoardInfo::EnterX); }},
    {'y', [] { return infoByte(BoardInfo::EnterY); }},
    {'u', [] { return recordWord(board.info.at(BoardInfo::TimeLimit)); }},
};

const ValueCommand ClipStatValues[] = {
    {'x', [] { return clipWord(StatRecord::StepX); }},
    {'y', [] { return clipWord(StatRecord::StepY); }},
    {'q', [] { return clipWord(StatRecord::Cycle); }},
    {'u', [] { return clipByte(StatRecord::P1); }},
    {'v', [] { return clipByte(StatRecord::P2); }},
    {'w', [] { return clipByte(StatRecord::P3); }},
    {'f', [] { return clipWord(StatRecord::Follower); }},
    {'l', [] { return clipWord(StatRecord::Leader); }},
    {'k', [] { return recordByte(tool.clipStat.at(StatRecord::UnderKind), 0, ElementKinds - 1); }},
    {'c', [] { return clipByte(StatRecord::UnderColour); }},
    {'p', [] {
       Place p = clipWord(StatRecord::ProgramLength);
       p.accepts = clipLengthAccepted;
       p.zeroedByWrite = tool.clipStat.at(StatRecord::InstructionPointer);
       return p;
     }},
};

template <std::size_t N> const ValueCommand *findValue(const ValueCommand (&table)[N], char letter) {
  for (const auto &v : table)
    if (v.letter == letter) return &v;
  return nullptr;
}

// ---------------------------------------------------------------- clip stat

// The clip takes stat i as it stands.  A program of the stat's own becomes
// a binding to it, as when the clip copies a cell: a second owner of one
// program file would be looked for in a file that does not exist.
void copyStatToClip(MacroRun &) {
  const int i = count();
  if (!isStat(i)) return;
  tool.clipStat = clipCopyOf(i);
}

// Stat i receives the clip stat at its own position.  A clip bound to stat
// i itself leaves it its own program; a clip whose program waits in the
// clipboard file gives it to the stat, as plotting does.  The player
// cannot be bound to (-0 reads as no program), so a clip that gives it
// the program keeps its file.
void copyClipToStat(MacroRun &) {
  const int i = count();
  if (!isStat(i)) return;
  StatRecord &s = board.stats[static_cast<std::size_t>(i)];
  const int ownLength = s.programLength();
  tool.clipStat.setU8(StatRecord::X, s.x());
  tool.clipStat.setU8(StatRecord::Y, s.y());
  s = tool.clipStat;
  const int length = tool.clipStat.programLength();
  if (i > 0 && length == -i && ownLength > 0) {
    s.setProgramLength(ownLength);
  } else if (length == -ClipProgram) {
    s.setProgramLength(0);
    copyProgram(ClipProgram, i);
    if (i > 0) tool.clipStat.setProgramLength(-i);
  }
}

const MacroCommand DataCommands[] = {
    {'c', [](MacroRun &) { count() = tool.clipColour; }},
    {'C', [](MacroRun &) { tool.clipColour = count(); }},
    {'k', [](MacroRun &) { count() = tool.clipKind; }},
    {'K', [](MacroRun &) { if (isKind(count())) tool.clipKind = count(); }},
    {'S', copyStatToClip},
    {'s', copyClipToStat},
    {'U', [](MacroRun &) { tool.clipStat.setCycle(-1); }},
    {'x', [](MacroRun &) { count() = editor.anchorX; }},
    {'y', [](MacroRun &) { count() = editor.anchorY; }},
    {'X', [](MacroRun &) { editor.anchorX = count(); }},
    {'Y', [](MacroRun &) { editor.anchorY = count(); }},
    {'w', [](MacroRun &) {
       std::swap(board.cursorX, editor.anchorX);
       std::swap(board.cursorY, editor.anchorY);
     }},
    {'z', [](MacroRun &) { std::swap(editor.anchorX, editor.anchorY); }},
    {'#', [](MacroRun &) { editor.mode = modeNumber(ModeNormal); }},
};

const MacroCommand DataCaretCommands[] = {
    {'x', [](MacroRun &) { count() = static_cast<std::int16_t>(tool.clipStat.x()); }},
    {'y', [](MacroRun &) { count() = static_cast<std::int16_t>(tool.clipStat.y()); }},
    {'d', [](MacroRun &) { editor.defaultColours = count(); }},
    {'?', [](MacroRun &) { count() = editor.defaultColours; }},
    {'v', [](MacroRun &) { editor.statView = count(); }},
    {'a', [](MacroRun &run) { run.text = countedToText(board.header.at(BoardHeader::Name), BoardHeader::NameCapacity); }},
    {'A', [](MacroRun &run) { textToCounted(board.header.at(BoardHeader::Name), BoardHeader::NameCapacity, run.text); }},
    {'f', [](MacroRun &run) {
       if (count() >= 0 && count() <= 9) textToCounted(worldHeader.flag(count()), WorldHeader::FlagSize - 1, run.text);
     }},
};

}  // namespace

std::span<const MacroCommand> dataCommands() { return DataCommands; }
std::span<const MacroCommand> dataCaretCommands() { return DataCaretCommands; }

void runValueCommand(char prefix, char letter) {
  const unsigned char u = static_cast<unsigned char>(letter);
  if (u > 127 || !std::isalpha(u)) return;
  const char lower = static_cast<char>(std::tolower(u));
  const ValueCommand *v = prefix == ',' ? findValue(StateValues, lower)
                          : prefix == '`' ? findValue(WorldValues, lower)
                                          : findValue(ClipStatValues, lower);
  if (!v) return;
  const Place place = v->locate();
  if (!place.exists()) return;
  if (std::islower(u))
    count() = place.read();
  else
    place.write(count());
}
