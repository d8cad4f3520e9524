// Session identifier, session file names, board files and the board
// directory.
#include "session/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

namespace {
std::string sessionFolder = "TOLVEK.DIR";

// The lock on the session folder: a write lock on a file inside it that
// nothing else in the program opens, so that no close elsewhere drops it.
// The system releases it when the process ends, however it ends.
int lockFd = -1;
std::string lockedPath;

std::string lockFileName() { return sessionFolder + "/TOLVEK.LCK"; }

// The board directory as it stands, or empty when there is none.
std::vector<std::uint8_t> readDirectoryBytes() {
  std::vector<std::uint8_t> bytes;
  BinaryFile f;
  if (!f.open(sessionFileName(0, BoardDirectoryNumber), BinaryFile::Read)) return bytes;
  bytes.resize(static_cast<std::size_t>(std::max(0L, f.size())));
  bytes.resize(f.readSome(bytes.data(), bytes.size()));
  return bytes;
}

std::vector<std::uint8_t> boardFileBytes() {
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
  return out;
}

// The board directory with the current board's entry put in.
std::vector<std::uint8_t> directoryWithCurrentBoard() {
  std::vector<std::uint8_t> d = readDirectoryBytes();
  const std::size_t at = 6 + 53 * static_cast<std::size_t>(board.number < 0 ? 0 : board.number);
  if (d.size() < at + BoardHeader::size) d.resize(at + BoardHeader::size, 0);
  putI32(d.data(), session.id);
  putI16(d.data() + 4, worldHeader.i16(WorldHeader::LastBoard));
  std::copy(board.header.bytes.begin(), board.header.bytes.end(), d.data() + at);
  return d;
}
}  // namespace

std::string sessionDirectory() { return sessionFolder; }
std::string sessionIdFileName() { return sessionFolder + "/SESSION.ID"; }

std::string sessionFileName(int b, int f) {
  if (f == ClipProgramNumber) return sessionFolder + "/0.555";
  std::string digits = "000" + std::to_string(f < 0 ? -f : f);
  return sessionFolder + "/" + std::to_string(b < 0 ? -b : b) + "." + digits.substr(digits.size() - 3);
}

void useSessionDirectory() {
  sessionFolder = "TOLVEK.DIR";
  // A folder made under another case (by a DOS tool, or typed by hand) is
  // the session folder under its own name: a second one is never made.
  struct stat st;
  if (::stat(sessionFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::string found = resolvePath(sessionFolder);
    if (found != sessionFolder && directoryExists(found)) sessionFolder = found;
  }
  if (directoryExists(sessionFolder)) lockSessionDirectory();
}

void lockSessionDirectory() {
  char cwd[4096];
  std::string here = ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
  const std::string path = here + "/" + lockFileName();
  if (lockFd >= 0 && path == lockedPath) return;
  if (lockFd >= 0) ::close(lockFd);
  lockFd = -1;
  lockedPath.clear();
  int fd = ::open(lockFileName().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // A folder nobody may write to cannot be damaged by two editors either.
  if (fd < 0) return;
  struct flock lk{};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  if (::fcntl(fd, F_SETLK, &lk) != 0) {
    struct flock holder{};
    holder.l_type = F_WRLCK;
    holder.l_whence = SEEK_SET;
    long pid = 0;
    if (::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK) pid = holder.l_pid;
    ::close(fd);
    fatal(sessionFolder + " is in use by another TOLVEK (process " + std::to_string(pid) + ").");
  }
  lockFd = fd;
  lockedPath = path;
}

void releaseSessionDirectory() {
  if (lockFd >= 0) ::close(lockFd);
  lockFd = -1;
  lockedPath.clear();
  sessionFolder = "TOLVEK.DIR";
}

void allocateSessionId() {
  if (!directoryExists(sessionDirectory())) makeDirectory(sessionDirectory());
  if (directoryExists(sessionDirectory())) lockSessionDirectory();
  std::int32_t id = FirstSessionId;
  {
    BinaryFile f;
    if (f.open(sessionIdFileName(), BinaryFile::Read)) {
      std::uint8_t b[4];
      f.read(b, 4);
      id = static_cast<std::int32_t>(static_cast<std::uint32_t>(getI32(b)) + 1u);
    }
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[64];
  std::snprintf(text, sizeof text, " %02d-%02d-%04d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::vector<std::uint8_t> bytes(24);
  putI32(bytes.data(), id);
  std::copy(text, text + 20, bytes.begin() + 4);
  std::string error;
  if (!writeWholeFile(sessionIdFileName(), bytes, error)) fatal(error);
  session.id = id;
}

void readSessionId() {
  BinaryFile f;
  if (!f.open(sessionIdFileName(), BinaryFile::Read)) fatal("Session not found");
  session.id = f.readI32();
}

bool sessionStampIsOurs() {
  BinaryFile f;
  std::uint8_t b[4];
  return f.open(sessionIdFileName(), BinaryFile::Read) && f.readSome(b, 4) == 4 && getI32(b) == session.id;
}

void checkSessionId(BinaryFile &file) {
  std::uint8_t b[4];
  std::size_t got = file.readSome(b, 4);
  if (got != 4) fatal("Unexpected end of file: " + baseName(file.path()));
  if (getI32(b) != session.id) {
    setColor(7, 0);
    clearScreen();
    fatal("Session mismatch; program terminated.");
  }
}

void openSessionFile(BinaryFile &file, const std::string &path) {
  if (!file.open(path, BinaryFile::Read)) fatal("Session file missing: " + path);
  checkSessionId(file);
}

void readSessionFile(const std::string &path, std::vector<std::uint8_t> &out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) fd = ::open(resolvePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fatal("Session file missing: " + path);
  // Session files are small (a board file is at most 17593 bytes, a
  // program file 32773): one read takes a whole file.
  std::size_t have = 0;
  out.resize(40960);
  for (;;) {
    if (have == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(have);
  if (have < 4) fatal("Unexpected end of file: " + baseName(path));
  if (getI32(out.data()) != session.id) {
    setColor(7, 0);
    clearScreen();
    fatal("Session mismatch; program terminated.");
  }
}

std::vector<std::uint8_t> programFileBytes(const std::uint8_t *text, int length) {
  std::vector<std::uint8_t> out(6 + static_cast<std::size_t>(length < 0 ? 0 : length));
  putI32(out.data(), session.id);
  putI16(out.data() + 4, static_cast<std::int16_t>(length));
  if (length > 0) std::copy(text, text + length, out.data() + 6);
  return out;
}

void writeSplitProgram(int boardNumber, int index, const std::uint8_t *text, int length) {
  std::string error;
  if (!writeFileInPlace(sessionFileName(boardNumber, index), programFileBytes(text, length), error)) fatal(error);
}

void readBoardFile(int n, BoardState &into) {
  const std::string path = sessionFileName(n, BoardFileNumber);
  static std::vector<std::uint8_t> file;
  readSessionFile(path, file);
  // Everything is read before memory changes: a file cut short ends the
  // program with the board that was there still whole.
  BoardHeader header;
  BoardInfo info;
  if (file.size() < BoardFileFixed) fatal("Unexpected end of file: " + baseName(path));
  std::copy_n(file.data() + 4, BoardHeader::size, header.bytes.begin());
  std::copy_n(file.data() + 4 + BoardHeader::size, BoardInfo::size, info.bytes.begin());
  const std::uint8_t *cells = file.data() + 4 + BoardHeader::size + BoardInfo::size;
  int count = info.statCount();
  if (count > MaxStatIndex) count = MaxStatIndex;
  const std::size_t statBytes = StatRecord::size * static_cast<std::size_t>(count < 0 ? 0 : count + 1);
  if (file.size() < BoardFileFixed + statBytes) fatal("Unexpected end of file: " + baseName(path));
  const std::uint8_t *stats = file.data() + BoardFileFixed;

  into.number = static_cast<std::int16_t>(n);
  into.header = header;
  into.info = info;
  const std::uint8_t *p = cells;
  for (int y = 0; y < BoardHeight; ++y)
    for (int x = 0; x < BoardWidth; ++x, p += 6) {
      into.colour[y][x] = getI16(p);
      into.kind[y][x] = getI16(p + 2);
      std::int16_t s = getI16(p + 4);
      into.statAt[y][x] = (s >= 0 && s <= MaxStatIndex) ? s : -1;  // never index outside the table
    }
  for (int i = 0; i <= count; ++i)
    std::copy_n(stats + StatRecord::size * static_cast<std::size_t>(i), StatRecord::size, into.stats[i].bytes.begin());
}

void loadBoard() {
  int last = worldHeader.i16(WorldHeader::LastBoard);
  if (board.number > last || board.number < 0) board.number = 0;
  readBoardFile(board.number, board);
  session.boardHeld = board.number;
}

bool storeBoard() {
  FileBatch batch;
  if (!batch.add(sessionFileName(board.number, BoardFileNumber), boardFileBytes()) ||
      !batch.add(sessionFileName(0, BoardDirectoryNumber), directoryWithCurrentBoard()) || !batch.commit()) {
    session.writeError = batch.error();
    return false;
  }
  session.boardHeld = board.number;
  return true;
}

bool storeDirectoryEntry() {
  std::string error;
  if (writeWholeFile(sessionFileName(0, BoardDirectoryNumber), directoryWithCurrentBoard(), error)) return true;
  session.writeError = error;
  return false;
}

void reportWriteFailure(const std::string &error, const std::string &consequence) {
  setColor(12, 0);
  printLine(error);
  setColor(7, 0);
  if (!consequence.empty()) printLine(consequence);
  waitKey();
  setColor(7, 0);
}

bool storeBoardOrReport(const std::string &consequence) {
  if (storeBoard()) return true;
  setColor(7, 0);
  clearScreen();
  reportWriteFailure(session.writeError, consequence);
  return false;
}

namespace {
std::vector<std::uint8_t> splitDirectory;  // the board directory a split builds
}

void storeSplitBoard() {
  std::string error;
  if (!writeFileInPlace(sessionFileName(board.number, BoardFileNumber), boardFileBytes(), error)) fatal(error);
  if (board.number == 0) splitDirectory.assign(6, 0);
  const std::size_t at = 6 + 53 * static_cast<std::size_t>(board.number);
  if (splitDirectory.size() < at + BoardHeader::size) splitDirectory.resize(at + BoardHeader::size, 0);
  std::copy(board.header.bytes.begin(), board.header.bytes.end(), splitDirectory.begin() + static_cast<long>(at));
}

void writeSplitDirectory() {
  if (splitDirectory.size() < 6) splitDirectory.resize(6, 0);
  putI32(splitDirectory.data(), session.id);
  putI16(splitDirectory.data() + 4, worldHeader.i16(WorldHeader::LastBoard));
  std::string error;
  bool written = writeFileInPlace(sessionFileName(0, BoardDirectoryNumber), splitDirectory, error);
  splitDirectory.clear();
  if (!written) fatal(error);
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

bool writeStateFile() {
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
  // Durable: this file is what /RESTORE comes back to.
  return writeWholeFile(sessionFileName(0, StateFileNumber), out, session.writeError, true);
}

bool writeSessionState() { return storeBoard() && writeStateFile(); }

namespace {
// A world file name that start-up could have been given: one plain name in
// the current folder.
bool plainFileName(const std::string &name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return false;
  return !directoryExists(name);
}
}  // namespace

std::string stateFileProblem(const std::uint8_t *p) {
  WorldHeader h;
  std::copy(p + 25, p + 537, h.bytes.begin());
  if (h.i16(WorldHeader::WorldType) != -1) return "its world header is not a ZZT world header";
  if (p[4] > 20) return "its world file name is longer than 20 characters";
  const std::string name = countedToText(p + 4, 20);
  if (!plainFileName(name)) return "its world file name is not a plain file name: \"" + name + "\"";
  const int last = h.i16(WorldHeader::LastBoard);
  if (last < 0) return "its world has no board";
  const int current = getI16(p + 537);
  if (current < 0 || current > last) return "its current board " + std::to_string(current) + " is not a board of the world";
  const int patterns = getI16(p + 662);
  if (patterns < 1 || patterns > 19) return "its pattern count " + std::to_string(patterns) + " is outside 1 to 19";
  return "";
}

void restoreSession() {
  BinaryFile f;
  const std::string path = sessionFileName(0, StateFileNumber);
  openSessionFile(f, path);
  std::vector<std::uint8_t> in(StateFileSize);
  f.read(in.data() + 4, in.size() - 4);  // the stamp was read by the check
  const std::uint8_t *p = in.data();     // offsets below are those of the file
  std::string problem = stateFileProblem(p);
  if (!problem.empty()) fatal("Damaged session state file " + path + ": " + problem);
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
}
