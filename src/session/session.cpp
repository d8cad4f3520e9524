// Session identifier, session file names, board files and the board
// directory.
#include "session/session.h"

#include <ctime>
#include <vector>

#include "board/board.h"
#include "screen/console.h"
#include "world/world.h"

Session session;

namespace {
constexpr std::size_t CellBytes = 6 * BoardWidth * BoardHeight;   // 9000
constexpr std::size_t BoardFileFixed = 4 + 53 + 88 + CellBytes;    // 9145
}  // namespace

std::string sessionDirectory() { return "TOLVEK.DIR"; }
std::string sessionIdFileName() { return "TOLVEK.DIR/SESSION.ID"; }

std::string sessionFileName(int b, int f) {
  if (f == ClipProgramNumber) return "TOLVEK.DIR/0.555";
  std::string digits = "000" + std::to_string(f < 0 ? -f : f);
  return "TOLVEK.DIR/" + std::to_string(b < 0 ? -b : b) + "." + digits.substr(digits.size() - 3);
}

void allocateSessionId() {
  if (!directoryExists(sessionDirectory())) makeDirectory(sessionDirectory());
  std::int32_t id = FirstSessionId;
  {
    BinaryFile f;
    if (f.open(sessionIdFileName(), BinaryFile::Read)) {
      std::uint8_t b[4];
      f.read(b, 4);
      id = static_cast<std::int32_t>(static_cast<std::uint32_t>(getI32(b)) + 1u);
    }
  }
  session.id = id;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[64];
  std::snprintf(text, sizeof text, " %02d-%02d-%04d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  BinaryFile f(sessionIdFileName(), BinaryFile::Update);
  if (!f.isOpen()) fatal("Cannot write " + sessionIdFileName());
  f.writeI32(id);
  f.write(text, 20);
}

void readSessionId() {
  BinaryFile f;
  if (!f.open(sessionIdFileName(), BinaryFile::Read)) fatal("Session not found");
  session.id = f.readI32();
}

void checkSessionId(BinaryFile &file) {
  std::uint8_t b[4];
  if (file.readSome(b, 4) != 4 || getI32(b) != session.id) {
    setColor(7, 0);
    clearScreen();
    fatal("Session mismatch; program terminated.");
  }
}

void openSessionFile(BinaryFile &file, const std::string &path) {
  if (!file.open(path, BinaryFile::Read)) fatal("Session file missing: " + path);
  checkSessionId(file);
}

void loadBoard() {
  int last = worldHeader.i16(WorldHeader::LastBoard);
  if (board.number > last || board.number < 0) board.number = 0;
  BinaryFile f;
  openSessionFile(f, sessionFileName(board.number, BoardFileNumber));
  f.read(board.header.data(), BoardHeader::size);
  f.read(board.info.data(), BoardInfo::size);
  std::vector<std::uint8_t> cells(CellBytes);
  f.read(cells.data(), cells.size());
  const std::uint8_t *p = cells.data();
  for (int y = 0; y < BoardHeight; ++y)
    for (int x = 0; x < BoardWidth; ++x, p += 6) {
      board.colour[y][x] = getI16(p);
      board.kind[y][x] = getI16(p + 2);
      std::int16_t s = getI16(p + 4);
      board.statAt[y][x] = (s >= 0 && s <= MaxStatIndex) ? s : -1;  // never index outside the table
    }
  int count = board.statCount();
  if (count > MaxStatIndex) count = MaxStatIndex;
  for (int i = 0; i <= count; ++i) f.read(board.stats[i].data(), StatRecord::size);
}

void storeBoard() {
  int count = board.statCount();
  if (count > MaxStatIndex) count = MaxStatIndex;
  std::vector<std::uint8_t> out(BoardFileFixed + StatRecord::size * static_cast<std::size_t>(count < 0 ? 0 : count + 1));
  std::uint8_t *p = out.data();
  putI32(p, session.id);
  std::copy(board.header.bytes.begin(), board.header.bytes.end(), p + 4);
  std::copy(board.info.bytes.begin(), board.info.bytes.end(), p + 57);
  p += 145;
  for (int y = 0; y < BoardHeight; ++y)
    for (int x = 0; x < BoardWidth; ++x, p += 6) {
      putI16(p, board.colour[y][x]);
      putI16(p + 2, board.kind[y][x]);
      putI16(p + 4, board.statAt[y][x]);
    }
  for (int i = 0; i <= count; ++i, p += StatRecord::size)
    std::copy(board.stats[i].bytes.begin(), board.stats[i].bytes.end(), p);
  {
    BinaryFile f(sessionFileName(board.number, BoardFileNumber), BinaryFile::Truncate);
    if (!f.isOpen()) fatal("Cannot write " + sessionFileName(board.number, BoardFileNumber));
    f.write(out.data(), out.size());
  }
  BinaryFile d(sessionFileName(0, BoardDirectoryNumber), BinaryFile::Update);
  if (!d.isOpen()) fatal("Cannot write " + sessionFileName(0, BoardDirectoryNumber));
  d.writeI32(session.id);
  d.writeI16(worldHeader.i16(WorldHeader::LastBoard));
  d.seek(6 + 53L * board.number);
  d.write(board.header.data(), BoardHeader::size);
}

std::string boardNameFromDirectory(BinaryFile &directory, int n) {
  std::uint8_t name[51] = {};
  directory.seek(8 + 53L * n);
  std::size_t got = directory.readSome(name, sizeof name);
  if (got == 0) return "";
  if (got < sizeof name) std::fill(name + got, name + sizeof name, 0);
  return countedToText(name, 50);
}

// ---- Session state file ---------------------------------------------------

void writeSessionState() {
  storeBoard();
  std::vector<std::uint8_t> out(StateFileSize, 0);
  std::uint8_t *p = out.data();
  putI32(p, session.id);
  std::uint8_t name[21];
  std::fill(name, name + 21, ' ');
  textToCounted(name, 20, session.worldFileName);
  std::copy(name, name + 21, p + 4);
  std::copy(worldHeader.bytes.begin(), worldHeader.bytes.end(), p + 25);
  putI16(p + 537, board.number);
  putI16(p + 539, board.cursorX);
  putI16(p + 541, board.cursorY);
  putI16(p + 543, tool.clipColour);
  putI16(p + 545, tool.clipKind);
  std::copy(tool.clipStat.bytes.begin(), tool.clipStat.bytes.end(), p + 547);
  putI16(p + 580, tool.currentColour);
  putI16(p + 582, editor.statView);
  putI16(p + 584, editor.defaultColours);
  for (int i = 0; i < 19; ++i) {
    putI16(p + 586 + 4 * i, tool.patternColour[i]);
    putI16(p + 588 + 4 * i, tool.patternKind[i]);
  }
  putI16(p + 662, tool.patternCount);
  BinaryFile f(sessionFileName(0, StateFileNumber), BinaryFile::Truncate);
  if (!f.isOpen()) fatal("Cannot write " + sessionFileName(0, StateFileNumber));
  f.write(out.data(), out.size());
  f.flush();
}

void saveSession() {
  setColor(7, 0);
  clearScreen();
  printLine("Saving session...");
  writeSessionState();
  setColor(7, 0);
  clearScreen();
  endProgram(0);
}

void restoreSession() {
  BinaryFile f;
  openSessionFile(f, sessionFileName(0, StateFileNumber));
  std::vector<std::uint8_t> in(StateFileSize);
  f.read(in.data() + 4, in.size() - 4);  // the stamp was read by the check
  const std::uint8_t *p = in.data();     // offsets below are those of the file
  session.worldFileName = countedToText(p + 4, 20);
  session.worldFilePath = resolvePath(session.worldFileName);
  std::copy(p + 25, p + 537, worldHeader.bytes.begin());
  board.number = getI16(p + 537);
  board.cursorX = getI16(p + 539);
  board.cursorY = getI16(p + 541);
  tool.clipColour = getI16(p + 543);
  tool.clipKind = getI16(p + 545);
  std::copy(p + 547, p + 580, tool.clipStat.bytes.begin());
  tool.currentColour = getI16(p + 580);
  editor.statView = getI16(p + 582);
  editor.defaultColours = getI16(p + 584);
  for (int i = 0; i < 19; ++i) {
    tool.patternColour[i] = getI16(p + 586 + 4 * i);
    tool.patternKind[i] = getI16(p + 588 + 4 * i);
  }
  tool.patternCount = getI16(p + 662);
  // A pattern count outside 1..19 would index outside the slots.
  if (tool.patternCount < 1) tool.patternCount = 1;
  if (tool.patternCount > 19) tool.patternCount = 19;
}
