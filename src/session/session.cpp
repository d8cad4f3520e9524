// Session identifier, session file names, program files, board files and
// the board directory, and the state file.
#include "session/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

// Keeps the editor's session on disk: numbered program texts, board files, a directory of board
// headers and a state file, held in one locked folder. useSessionDirectory settles which folder is
// meant, and every path is built from sessionFolder. allocateSessionId or readSessionId must set
// session.id before other files are written or checked, because each of those files starts with
// that number as a four byte stamp. Failures take one of two ways out: some functions return false
// or -1 for the caller to handle, the others end the program through fatal().
Session session;

// Optional hook that runs just before a stamp mismatch ends the program. When it is null, the
// message alone is given.
void (*beforeSessionMismatch)() = nullptr;

namespace {
constexpr std::size_t CellBytes = 6 * BoardWidth * BoardHeight;   // 9000
// Stamp, board header, board info and cells, in that order. The stat records follow, so this is
// both the smallest valid board file and the offset of the first stat.
constexpr std::size_t BoardFileFixed = 4 + 53 + 88 + CellBytes;    // 9145
constexpr std::size_t ProgramTextAt = 6;                           // after the stamp and the length

// The hook has to come first, because fatal() throws and nothing after it would run.
[[noreturn]] void sessionMismatch() {
  if (beforeSessionMismatch) beforeSessionMismatch();
  fatal("Session mismatch; program terminated.");
}
}  // namespace

namespace {
// A relative name, so the files it leads to depend on the current directory. useSessionDirectory
// may replace it with the spelling found on disk.
std::string sessionFolder = "TOLVEK.DIR";

// The lock on the session folder: flock on a descriptor of the folder
// itself.  A folder opens for reading to every user who may use it, so no
// file left in it by another user can keep a second editor from seeing
// the lock; the system releases it when the process ends, however it ends.
int lockFd = -1;
// Absolute path of the lock now held, which lets lockSessionDirectory tell a repeated call from a
// change of folder.
std::string lockedPath;

// The lock file an editor of an earlier build holds a write lock on.
std::string lockFileName() { return sessionFolder + "/TOLVEK.LCK"; }

// Files of the session written since they were last flushed to disk.
std::set<std::string> unflushed;

// The process holding a lock on the file of this device and inode, as
// /proc/locks tells it; 0 when it does not.
long lockHolder(const struct stat &st) {
  std::FILE *f = std::fopen("/proc/locks", "r");
  if (!f) return 0;
  char line[256];
  long pid = 0;
  const unsigned major = ::major(st.st_dev), minor = ::minor(st.st_dev);
  while (pid == 0 && std::fgets(line, sizeof line, f)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line
    // has "->" after the number.
    char kind[16], mode[16], access[16];
    long who = 0;
    unsigned maj = 0, min = 0;
    unsigned long inode = 0;
    const char *p = std::strchr(line, ':');
    if (!p || std::strstr(line, "->")) continue;
    if (std::sscanf(p + 1, "%15s %15s %15s %ld %x:%x:%lu", kind, mode, access, &who, &maj, &min, &inode) == 7 &&
        maj == major && min == minor && inode == static_cast<unsigned long>(st.st_ino))
      pid = who;
  }
  std::fclose(f);
  return pid;
}

[[noreturn]] void folderInUse(long pid) {
  fatal(sessionFolder + " is in use by another TOLVEK" +
        (pid > 0 ? " (process " + std::to_string(pid) + ")." : std::string(".")));
}

// An editor of an earlier build locks TOLVEK.LCK instead; its lock is
// looked at through a descriptor opened for reading, which is enough.
void refuseOlderEditorsLock() {
  int fd = ::open(lockFileName().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct flock holder{};
  holder.l_type = F_WRLCK;
  holder.l_whence = SEEK_SET;
  const bool held = ::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
  ::close(fd);
  if (held) folderInUse(holder.l_pid);
}

// The board directory as it stands, or empty when there is none.
std::vector<std::uint8_t> readDirectoryBytes() {
  BinaryFile f;
  if (!f.open(sessionFileName(0, BoardDirectoryNumber), BinaryFile::Read)) return {};
  return f.readRest();
}

// Builds the whole file image in memory. The vector is sized from statsInUse() up front, and the
// loops below must fill exactly that many bytes, since p is not checked against the end.
std::vector<std::uint8_t> boardFileBytes(const BoardRecord &b) {
  std::vector<std::uint8_t> out(BoardFileFixed + StatRecord::size * static_cast<std::size_t>(b.statsInUse()));
  std::uint8_t *p = out.data();
  putI32(p, session.id);
  std::copy(b.header.bytes.begin(), b.header.bytes.end(), p + 4);
  // 57 is the 4 byte stamp plus the 53 byte header; the 145 below adds the 88 bytes of board info
  // and is where the cells begin.
  std::copy(b.info.bytes.begin(), b.info.bytes.end(), p + 57);
  p += 145;
  for (int y = 0; y < BoardHeight; ++y)
    for (int x = 0; x < BoardWidth; ++x, p += 6) {
      // Each cell takes six bytes, row by row: colour, kind, stat index. readBoardFile relies on
      // the same order.
      putI16(p, b.colour[y][x]);
      putI16(p + 2, b.kind[y][x]);
      putI16(p + 4, b.statAt[y][x]);
    }
  for (int i = 0; i < b.statsInUse(); ++i, p += StatRecord::size)
    std::copy(b.stats[i].bytes.begin(), b.stats[i].bytes.end(), p);
  return out;
}

// Puts board n's entry into directory bytes d, with the stamp and the last
// board number in front.
void putDirectoryEntry(std::vector<std::uint8_t> &d, int n, const BoardHeader &header) {
  // A negative board number is filed under board 0.
  const std::size_t at = directoryEntryOffset(n < 0 ? 0 : n);
  // Only ever grows the directory, with zeros for boards skipped over. It must precede the writes
  // below: resizing may move the bytes, and a directory that was empty has no room yet for the six
  // bytes in front.
  if (d.size() < at + BoardHeader::size) d.resize(at + BoardHeader::size, 0);
  putI32(d.data(), session.id);
  putI16(d.data() + 4, worldHeader.i16(WorldHeader::LastBoard));
  std::copy(header.bytes.begin(), header.bytes.end(), d.data() + at);
}

// The board directory with board n's entry put in.
std::vector<std::uint8_t> directoryWith(int n, const BoardHeader &header) {
  // Starts from the directory on disk so that the entries of the other boards survive the rewrite.
  std::vector<std::uint8_t> d = readDirectoryBytes();
  putDirectoryEntry(d, n, header);
  return d;
}
}  // namespace

std::string sessionDirectory() { return sessionFolder; }
std::string sessionIdFileName() { return sessionFolder + "/SESSION.ID"; }

// Board 3 with file 7 gives "3.007" in the session folder. Signs are dropped, so -3 and 3 name the
// same file.
std::string sessionFileName(int b, int f) {
  // The clip program has one fixed name, whatever board is passed.
  if (f == ClipProgramNumber) return sessionFolder + "/0.555";
  // Three zeros in front and the last three digits kept: 7 becomes "0007", then "007". Only three
  // digits survive, so file numbers have to stay below 1000 to be distinct.
  std::string digits = "000" + std::to_string(f < 0 ? -f : f);
  return sessionFolder + "/" + std::to_string(b < 0 ? -b : b) + "." + digits.substr(digits.size() - 3);
}

void useSessionDirectory() {
  // Back to the default first, so that a spelling found by an earlier call in another directory
  // does not linger.
  sessionFolder = "TOLVEK.DIR";
  // A folder made under another case (by a DOS tool, or typed by hand) is
  // the session folder under its own name: a second one is never made.
  struct stat st;
  // The exact name wins when it is a folder; the search without regard to case is made only
  // otherwise.
  if (::stat(sessionFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::string found = resolvePath(sessionFolder);
    if (found != sessionFolder && directoryExists(found)) sessionFolder = found;
  }
  // The lock file lives inside the folder, so without a folder there is nothing to lock yet.
  // allocateSessionId takes the lock once it has made one.
  if (directoryExists(sessionFolder)) lockSessionDirectory();
}

void lockSessionDirectory() {
  char cwd[4096];
  std::string here = ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
  const std::string path = here + "/" + sessionFolder;
  if (lockFd >= 0 && path == lockedPath) return;
  if (lockFd >= 0) ::close(lockFd);
  lockFd = -1;
  lockedPath.clear();
  refuseOlderEditorsLock();
  int fd = ::open(sessionFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot even be read holds no session to damage.
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    struct stat st{};
    const long pid = ::fstat(fd, &st) == 0 ? lockHolder(st) : 0;
    ::close(fd);
    if (why == EWOULDBLOCK) folderInUse(pid);
    fatal("Cannot lock " + sessionFolder + ": " + systemReason(why));
  }
  lockFd = fd;
  lockedPath = path;
}

void releaseSessionDirectory() {
  if (lockFd >= 0) ::close(lockFd);
  lockFd = -1;
  lockedPath.clear();
  sessionFolder = "TOLVEK.DIR";
  unflushed.clear();
}

void allocateSessionId() {
  // The folder's own reason (a read-only file system) is the one to give,
  // not the missing folder the first file in it would meet.
  if (!directoryExists(sessionDirectory()) && !makeDirectory(sessionDirectory()))
    fatal("Cannot make the session folder " + sessionDirectory() + ": " + systemReason(errno));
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

// Joins the existing session under its present number; unlike allocateSessionId it does not raise
// it.
void readSessionId() {
  BinaryFile f;
  if (!f.open(sessionIdFileName(), BinaryFile::Read)) fatal("Session not found");
  session.id = f.readI32();
}

// Reads the number from disk again and answers quietly: a missing file, a short one or another
// number all give false, where checkSessionId would end the program.
bool sessionStampIsOurs() {
  BinaryFile f;
  std::uint8_t b[4];
  return f.open(sessionIdFileName(), BinaryFile::Read) && f.readSome(b, 4) == 4 && getI32(b) == session.id;
}

// Leaves the file positioned at byte 4, just after the stamp, where the caller goes on reading.
void checkSessionId(BinaryFile &file) {
  std::uint8_t b[4];
  std::size_t got = file.readSome(b, 4);
  if (got != 4) fatal("Unexpected end of file: " + baseName(file.path()));
  if (getI32(b) != session.id) sessionMismatch();
}

void openSessionFile(BinaryFile &file, const std::string &path) {
  if (!file.open(path, BinaryFile::Read)) fatal("Session file missing: " + path);
  checkSessionId(file);
}

void readSessionFile(const std::string &path, std::vector<std::uint8_t> &out) {
  // The search without regard to case is a second try, made only when errno says the file does not
  // exist. errno has to be tested straight after the first read, before another call can change
  // it.
  if (!readWholeFile(path, out) && !(errno == ENOENT && readWholeFile(resolvePath(path), out)))
    fatal("Session file missing: " + path);
  if (out.size() < 4) fatal("Unexpected end of file: " + baseName(path));
  if (getI32(out.data()) != session.id) sessionMismatch();
}

// ---- Program files ----------------------------------------------------------

std::vector<std::uint8_t> programFileBytes(const std::uint8_t *text, int length) {
  // Stamp, 16 bit length, text. A negative length is stored as given but with no text, so the file
  // is just six bytes. A text may have at most 32767 bytes to fit the length field.
  std::vector<std::uint8_t> out(ProgramTextAt + static_cast<std::size_t>(length < 0 ? 0 : length));
  putI32(out.data(), session.id);
  putI16(out.data() + 4, static_cast<std::int16_t>(length));
  if (length > 0) std::copy(text, text + length, out.data() + ProgramTextAt);
  return out;
}

// Appends the text to out and leaves what out already holds.
void readProgramText(int board, int number, std::vector<std::uint8_t> &out, ProgramRead how) {
  // Static so that its memory is reused from call to call; the function therefore must not run in
  // two threads at once.
  static std::vector<std::uint8_t> file;
  const std::string path = sessionFileName(board, number);
  readSessionFile(path, file);
  if (file.size() < ProgramTextAt) fatal("Unexpected end of file: " + baseName(path));
  // A length of zero or more from the caller overrides the stored one; otherwise the stored one
  // counts, a negative one as 0.
  std::size_t length = static_cast<std::size_t>(how.length >= 0 ? how.length : std::max<int>(getI16(file.data() + 4), 0));
  // With 106 bytes in the file there are 100 of text. Asking for 120 then yields 100 if cutShort
  // is set, and ends the program if not.
  if (file.size() - ProgramTextAt < length) {
    if (!how.cutShort) fatal("Unexpected end of file: " + baseName(path));
    length = file.size() - ProgramTextAt;
  }
  out.insert(out.end(), file.begin() + ProgramTextAt, file.begin() + static_cast<long>(ProgramTextAt + length));
}

// Optional hook, told the board and program number ahead of the change, while the old file is
// still there.
void (*programFileChanging)(int board, int number) = nullptr;

bool writeProgramFile(int board, int number, const std::uint8_t *text, int length, std::string &error) {
  if (programFileChanging) programFileChanging(board, number);
  unflushed.insert(sessionFileName(board, number));
  return writeWholeFile(sessionFileName(board, number), programFileBytes(text, length), error);
}

bool writeProgramFiles(int board, const std::vector<std::pair<int, std::vector<std::uint8_t>>> &texts,
                       std::string &error) {
  FileBatch batch;
  for (const auto &[number, text] : texts) {
    if (programFileChanging) programFileChanging(board, number);
    unflushed.insert(sessionFileName(board, number));
    batch.add(sessionFileName(board, number), programFileBytes(text.data(), static_cast<int>(text.size())));
  }
  if (batch.commit()) return true;
  error = batch.error();
  return false;
}

// Has no result to test: a failed write ends the program.
void writeSplitProgram(int board, int number, const std::uint8_t *text, int length) {
  if (programFileChanging) programFileChanging(board, number);
  std::string error;
  if (!writeFileInPlace(sessionFileName(board, number), programFileBytes(text, length), error)) fatal(error);
}

void removeProgramFile(int board, int number) {
  if (programFileChanging) programFileChanging(board, number);
  unflushed.insert(sessionFolder);
  removeFile(sessionFileName(board, number));
}

// Returns -1 for a file that is missing, bears another stamp, or is shorter than its length field
// claims; 0 is a valid empty program. A length of 100 needs at least 106 bytes, and extra bytes
// are accepted.
int storedProgramLength(int board, int number) {
  BinaryFile f;
  if (!f.open(sessionFileName(board, number), BinaryFile::Read)) return -1;
  std::uint8_t head[ProgramTextAt];
  if (f.readSome(head, sizeof head) != sizeof head || getI32(head) != session.id) return -1;
  const int len = getI16(head + 4);
  if (len < 0 || f.size() < static_cast<long>(sizeof head) + len) return -1;
  return len;
}

bool readProgramFileBody(int board, int number, std::vector<std::uint8_t> &body) {
  body.clear();
  std::vector<std::uint8_t> all;
  if (!readWholeFile(sessionFileName(board, number), all)) return false;
  if (all.size() < 4 || getI32(all.data()) != session.id) return false;
  // The body is everything after the stamp, length field included, so writeProgramFileBodies can
  // put it back under the current stamp. On failure the body stays empty.
  body.assign(all.begin() + 4, all.end());
  return true;
}

bool writeProgramFileBodies(int board, const std::vector<std::pair<int, const std::vector<std::uint8_t> *>> &bodies) {
  FileBatch batch;
  for (const auto &[number, body] : bodies) {
    if (!body) continue;
    std::vector<std::uint8_t> out(4 + body->size());
    putI32(out.data(), session.id);
    std::copy(body->begin(), body->end(), out.begin() + 4);
    unflushed.insert(sessionFileName(board, number));
    if (!batch.add(sessionFileName(board, number), out)) {
      session.writeError = batch.error();
      return false;
    }
  }
  if (!batch.commit()) {
    session.writeError = batch.error();
    return false;
  }
  unflushed.insert(sessionFolder);
  bool removed = true;
  for (const auto &[number, body] : bodies) {
    const std::string path = sessionFileName(board, number);
    if (!body && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
      session.writeError = "Cannot remove " + path + ": " + systemReason(errno);
      removed = false;
    }
  }
  return removed;
}

// ---- Board files and the board directory -------------------------------------

void readBoardFile(int n, BoardRecord &into) {
  const std::string path = sessionFileName(n, BoardFileNumber);
  static std::vector<std::uint8_t> file;
  readSessionFile(path, file);
  // Everything is read before memory changes: a file cut short ends the
  // program with the board that was there still whole.
  BoardHeader header;
  BoardInfo info;
  // Checked in two steps: the stat count lies in the fixed part, so that part must be known to be
  // complete before the count can tell how long the rest should be.
  if (file.size() < BoardFileFixed) fatal("Unexpected end of file: " + baseName(path));
  std::copy_n(file.data() + 4, BoardHeader::size, header.bytes.begin());
  std::copy_n(file.data() + 4 + BoardHeader::size, BoardInfo::size, info.bytes.begin());
  const std::uint8_t *cells = file.data() + 4 + BoardHeader::size + BoardInfo::size;
  const int records = statsInUse(info.statCount());
  const std::size_t statBytes = StatRecord::size * static_cast<std::size_t>(records);
  if (file.size() < BoardFileFixed + statBytes) fatal("Unexpected end of file: " + baseName(path));
  const std::uint8_t *stats = file.data() + BoardFileFixed;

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
  // Only the records in the file are copied; entries of into.stats beyond them keep their earlier
  // contents.
  for (int i = 0; i < records; ++i)
    std::copy_n(stats + StatRecord::size * static_cast<std::size_t>(i), StatRecord::size, into.stats[i].bytes.begin());
}

bool writeBoardFile(int n, const BoardRecord &b) {
  unflushed.insert(sessionFileName(n, BoardFileNumber));
  unflushed.insert(sessionFileName(0, BoardDirectoryNumber));
  FileBatch batch;
  if (!batch.add(sessionFileName(n, BoardFileNumber), boardFileBytes(b)) ||
      !batch.add(sessionFileName(0, BoardDirectoryNumber), directoryWith(n, b.header)) || !batch.commit()) {
    session.writeError = batch.error();
    return false;
  }
  return true;
}

bool writeDirectoryEntry(int n, const BoardHeader &header) {
  unflushed.insert(sessionFileName(0, BoardDirectoryNumber));
  std::string error;
  if (writeWholeFile(sessionFileName(0, BoardDirectoryNumber), directoryWith(n, header), error)) return true;
  session.writeError = error;
  return false;
}

namespace {
// Filled board by board by writeSplitBoard, then written and emptied by writeSplitDirectory.
std::vector<std::uint8_t> splitDirectory;  // the board directory a split builds
}

void writeSplitBoard(int n, const BoardRecord &b) {
  std::string error;
  if (!writeFileInPlace(sessionFileName(n, BoardFileNumber), boardFileBytes(b), error)) fatal(error);
  // Board 0 starts a new directory, so a split has to write it before the others or their entries
  // would be lost. The six bytes are room for the stamp and last board number, which
  // writeSplitDirectory fills in.
  if (n == 0) splitDirectory.assign(6, 0);
  const std::size_t at = directoryEntryOffset(n);
  if (splitDirectory.size() < at + BoardHeader::size) splitDirectory.resize(at + BoardHeader::size, 0);
  std::copy(b.header.bytes.begin(), b.header.bytes.end(), splitDirectory.begin() + static_cast<long>(at));
}

void writeSplitDirectory() {
  // Covers a call with no board written before it, when the buffer is empty.
  if (splitDirectory.size() < 6) splitDirectory.resize(6, 0);
  putI32(splitDirectory.data(), session.id);
  putI16(splitDirectory.data() + 4, worldHeader.i16(WorldHeader::LastBoard));
  std::string error;
  bool written = writeFileInPlace(sessionFileName(0, BoardDirectoryNumber), splitDirectory, error);
  // Emptied before the error is raised, since fatal() throws and would otherwise leave old entries
  // for the next split.
  splitDirectory.clear();
  if (!written) fatal(error);
}

std::string boardNameFromDirectory(BinaryFile &directory, int n) {
  // One count byte plus the longest name.
  std::uint8_t name[BoardHeader::NameCapacity + 1] = {};
  directory.seek(static_cast<long>(directoryEntryOffset(n) + BoardHeader::Name));
  std::size_t got = directory.readSome(name, sizeof name);
  // A directory that ends before this board's entry gives an empty name, not an error.
  if (got == 0) return "";
  if (got < sizeof name) std::fill(name + got, name + sizeof name, 0);
  return countedToText(name, BoardHeader::NameCapacity);
}

// ---- The state file -------------------------------------------------------------

std::vector<std::uint8_t> stateFileBytes(const SavedState &s) {
  using namespace StateFile;
  std::vector<std::uint8_t> out(StateFileSize, 0);
  std::uint8_t *p = out.data();
  putI32(p + Stamp, session.id);
  std::uint8_t name[WorldFileNameCapacity + 1];
  std::fill(name, name + sizeof name, ' ');
  textToCounted(name, WorldFileNameCapacity, s.worldFileName);
  std::copy(name, name + sizeof name, p + WorldFileName);
  std::copy(s.worldHeader.bytes.begin(), s.worldHeader.bytes.end(), p + WorldHeaderAt);
  putI16(p + Board, s.board);
  putI16(p + CursorX, s.cursorX);
  putI16(p + CursorY, s.cursorY);
  putI16(p + ClipColour, s.clipColour);
  putI16(p + ClipKind, s.clipKind);
  std::copy(s.clipStat.bytes.begin(), s.clipStat.bytes.end(), p + ClipStat);
  putI16(p + CurrentColour, s.currentColour);
  putI16(p + StatView, s.statView);
  putI16(p + DefaultColours, s.defaultColours);
  for (int i = 0; i < PatternSlots; ++i) {
    putI16(p + patternColour(i), s.patternColour[static_cast<std::size_t>(i)]);
    putI16(p + patternKind(i), s.patternKind[static_cast<std::size_t>(i)]);
  }
  putI16(p + PatternCount, s.patternCount);
  return out;
}

bool writeStateFile(const SavedState &s) { return writeStateBytes(stateFileBytes(s)); }

bool writeStateBytes(const std::vector<std::uint8_t> &bytes) {
  // Durable: this file is what /RESTORE comes back to.
  return writeWholeFile(sessionFileName(0, StateFileNumber), bytes, session.writeError, true);
}

namespace {
// A world file name start-up could have made: the argument, alone or after
// a folder, and ".ZZT"; not a folder itself.
bool worldFileNameForm(const std::string &name) {
  constexpr std::size_t ext = 4;
  if (name.size() <= ext || name.compare(name.size() - ext, ext, ".ZZT") != 0) return false;
  if (name.find('\0') != std::string::npos) return false;
  return !directoryExists(name);
}
}  // namespace

std::string stateFileProblem(const std::uint8_t *p) {
  using namespace StateFile;
  WorldHeader h;
  std::copy(p + WorldHeaderAt, p + WorldHeaderAt + WorldHeader::size, h.bytes.begin());
  if (h.i16(WorldHeader::WorldType) != -1) return "its world header is not a ZZT world header";
  if (p[WorldFileName] > WorldFileNameCapacity) return "its world file name is longer than 20 characters";
  const std::string name = countedToText(p + WorldFileName, WorldFileNameCapacity);
  if (!worldFileNameForm(name)) return "its world file name does not name a world file: \"" + name + "\"";
  const int last = h.i16(WorldHeader::LastBoard);
  if (last < 0) return "its world has no board";
  const int current = getI16(p + Board);
  if (current < 0 || current > last) return "its current board " + std::to_string(current) + " is not a board of the world";
  const int patterns = getI16(p + PatternCount);
  if (patterns < 1 || patterns > PatternSlots)
    return "its pattern count " + std::to_string(patterns) + " is outside 1 to " + std::to_string(PatternSlots);
  return "";
}

SavedState readStateFile() {
  using namespace StateFile;
  BinaryFile f;
  const std::string path = sessionFileName(0, StateFileNumber);
  openSessionFile(f, path);
  // The buffer spans the whole file, stamp included, so that the StateFile offsets apply
  // unchanged; its first four bytes just stay zero.
  std::vector<std::uint8_t> in(StateFileSize);
  f.read(in.data() + WorldFileName, in.size() - WorldFileName);  // the stamp was read by the check
  const std::uint8_t *p = in.data();                            // offsets below are those of the file
  // Checked before any field is taken over, so a caller never receives a state that failed the
  // check.
  std::string problem = stateFileProblem(p);
  if (!problem.empty()) fatal("Damaged session state file " + path + ": " + problem);
  SavedState s;
  s.worldFileName = countedToText(p + WorldFileName, WorldFileNameCapacity);
  std::copy(p + WorldHeaderAt, p + WorldHeaderAt + WorldHeader::size, s.worldHeader.bytes.begin());
  s.board = getI16(p + Board);
  s.cursorX = getI16(p + CursorX);
  s.cursorY = getI16(p + CursorY);
  s.clipColour = getI16(p + ClipColour);
  s.clipKind = getI16(p + ClipKind);
  std::copy(p + ClipStat, p + ClipStat + StatRecord::size, s.clipStat.bytes.begin());
  s.currentColour = getI16(p + CurrentColour);
  s.statView = getI16(p + StatView);
  s.defaultColours = getI16(p + DefaultColours);
  for (int i = 0; i < PatternSlots; ++i) {
    s.patternColour[static_cast<std::size_t>(i)] = getI16(p + patternColour(i));
    s.patternKind[static_cast<std::size_t>(i)] = getI16(p + patternKind(i));
  }
  s.patternCount = getI16(p + PatternCount);
  return s;
}

// ---- The session as a whole ------------------------------------------------------

SessionProblem sessionFilesProblem(const WorldHeader &header) {
  const std::string directory = sessionFileName(0, BoardDirectoryNumber);
  std::vector<std::uint8_t> d;
  if (!readWholeFile(directory, d) && !(errno == ENOENT && readWholeFile(resolvePath(directory), d)))
    return {"Session file missing: " + directory};
  if (d.size() < 6) return {"Unexpected end of file: " + baseName(directory)};
  if (getI32(d.data()) != session.id) return {"", true};
  const int last = header.i16(WorldHeader::LastBoard);
  const int held = getI16(d.data() + 4);
  if (last > held)
    return {"Damaged session state file " + sessionFileName(0, StateFileNumber) + ": its world header claims boards 0 to " +
            std::to_string(last) + ", the session holds boards 0 to " + std::to_string(held)};
  if (d.size() < directoryEntryOffset(last + 1)) return {"Unexpected end of file: " + baseName(directory)};
  return {};
}

void checkSessionFiles(const WorldHeader &header) {
  const SessionProblem problem = sessionFilesProblem(header);
  if (problem.mismatch) sessionMismatch();
  if (!problem.message.empty()) fatal(problem.message);
}

bool alignDirectoryWithBoardFiles(int last) {
  std::vector<std::uint8_t> d = readDirectoryBytes();
  if (d.size() < 6 || getI32(d.data()) != session.id) return true;
  bool apart = false;
  for (int n = 0; n <= last; ++n) {
    BinaryFile f;
    std::uint8_t head[4 + BoardHeader::size];
    if (!f.open(sessionFileName(n, BoardFileNumber), BinaryFile::Read) || f.readSome(head, sizeof head) != sizeof head ||
        getI32(head) != session.id)
      continue;
    BoardHeader header;
    std::copy_n(head + 4, BoardHeader::size, header.bytes.begin());
    const std::size_t at = directoryEntryOffset(n);
    if (d.size() >= at + BoardHeader::size && std::equal(header.bytes.begin(), header.bytes.end(), d.begin() + static_cast<long>(at)))
      continue;
    putDirectoryEntry(d, n, header);
    apart = true;
  }
  if (!apart) return true;
  unflushed.insert(sessionFileName(0, BoardDirectoryNumber));
  return writeWholeFile(sessionFileName(0, BoardDirectoryNumber), d, session.writeError);
}

bool sessionFilesUnflushed() { return !unflushed.empty(); }

bool flushSessionFiles() {
  bool good = true;
  for (const std::string &path : unflushed) {
    if (path == sessionFolder) continue;
    if (!flushFile(path) && errno != ENOENT) good = false;
  }
  if (!flushFolder(sessionFolder)) good = false;
  if (good) unflushed.clear();
  return good;
}
