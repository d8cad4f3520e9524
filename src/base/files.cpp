// Case-insensitive file lookup, binary file access and the program's exit.
#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// Finds files whatever the ASCII case of their names, reads and writes little-endian binary data,
// and replaces files so that a failed write leaves the old one in place. Lookups go through
// resolvePath, which scans folders only for names that do not exist as given. A replacement is
// written to a temporary file beside its target, and commit then renames it over the target;
// FileBatch holds several such writers back until all their bytes are written. BinaryFile reports
// short reads and writes by throwing ProgramExit, whereas the writers return false and keep a
// message.
void fatal(const std::string &message) { throw ProgramExit{1, message}; }
void endProgram(int status, const std::string &message) { throw ProgramExit{status, message}; }

namespace {
bool existsExact(const std::string &p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

std::string lower(std::string s) {
  for (auto &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The entry of dir whose name equals name ignoring ASCII case (first in byte order).
std::string matchInDir(const std::string &dir, const std::string &name) {
  DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return "";
  std::vector<std::string> found;
  std::string want = lower(name);
  while (dirent *e = ::readdir(d))
    if (lower(e->d_name) == want) found.emplace_back(e->d_name);
  ::closedir(d);
  if (found.empty()) return "";
  // readdir gives entries in no fixed order, so sorting makes the choice repeatable: with both
  // TOWN.ZZT and town.zzt present, TOWN.ZZT wins because capitals sort first.
  std::sort(found.begin(), found.end());
  return found.front();
}
}  // namespace

// Rebuilds the path one component at a time, keeping a component that exists as typed and scanning
// its folder otherwise. With GAMES/TOWN.ZZT on disk, "Games/town.zzt" first becomes "GAMES", then
// "GAMES/TOWN.ZZT". If a component has no match the path comes back unchanged, so a new file gets
// the spelling the caller gave.
std::string resolvePath(const std::string &path) {
  if (path.empty() || existsExact(path)) return path;
  std::string result;
  std::size_t pos = 0;
  if (path[0] == '/') {
    result = "/";
    pos = 1;
  }
  // After a trailing slash pos equals the length; substr then yields an empty component, which is
  // skipped, as are doubled slashes.
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    std::string comp = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (!comp.empty()) {
      std::string dir = result.empty() ? "." : result;
      std::string candidate = (result.empty() || result == "/") ? result + comp : result + "/" + comp;
      if (!existsExact(candidate)) {
        std::string m = (comp == "." || comp == "..") ? "" : matchInDir(dir, comp);
        if (m.empty()) return path;
        candidate = (result.empty() || result == "/") ? result + m : result + "/" + m;
      }
      result = candidate;
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return result.empty() ? path : result;
}

// True for folders and devices too, since it only asks whether stat succeeds; callers about to
// read also need isRegularFile.
bool fileExists(const std::string &path) { return existsExact(resolvePath(path)); }

bool isRegularFile(const std::string &path) {
  struct stat st;
  return ::stat(resolvePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directoryExists(const std::string &path) {
  struct stat st;
  return ::stat(resolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeDirectory(const std::string &path) { return ::mkdir(path.c_str(), 0777) == 0; }

void removeFile(const std::string &path) { ::unlink(resolvePath(path).c_str()); }

std::string baseName(const std::string &path) {
  auto p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Any file still open is closed first. Truncate uses the name exactly as given, while the
// remaining mode opens an existing file for update with its contents kept and creates one only
// when none is found.
bool BinaryFile::open(const std::string &path, Mode mode) {
  close();
  path_ = path;
  // The exact name is tried first; only a name that does not exist is
  // looked up without regard to case, so session files cost one open.
  if (mode == Read) {
    f_ = std::fopen(path.c_str(), "rb");
    if (!f_ && errno == ENOENT) f_ = std::fopen(resolvePath(path).c_str(), "rb");
  } else if (mode == Truncate) {
    f_ = std::fopen(path.c_str(), "w+b");
  } else {
    f_ = std::fopen(path.c_str(), "r+b");
    if (!f_ && errno == ENOENT) {
      std::string p = resolvePath(path);
      f_ = std::fopen(p.c_str(), "r+b");
      if (!f_) f_ = std::fopen(p.c_str(), "w+b");
    }
  }
  return f_ != nullptr;
}

void BinaryFile::close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
}

void BinaryFile::seek(long offset) {
  if (f_) std::fseek(f_, offset, SEEK_SET);
}

long BinaryFile::tell() const { return f_ ? std::ftell(f_) : 0; }

// Measures by seeking to the end and then returns to the old position, so a caller in the middle
// of reading is not disturbed.
long BinaryFile::size() {
  if (!f_) return 0;
  long here = std::ftell(f_);
  std::fseek(f_, 0, SEEK_END);
  long n = std::ftell(f_);
  std::fseek(f_, here, SEEK_SET);
  return n;
}

// All or nothing: a short read throws through fatal, so callers need no check. Use readSome where
// fewer bytes are acceptable.
void BinaryFile::read(void *dest, std::size_t n) {
  if (readSome(dest, n) != n) fatal("Unexpected end of file: " + baseName(path_));
}

std::size_t BinaryFile::readSome(void *dest, std::size_t n) {
  if (!f_ || n == 0) return 0;
  return std::fread(dest, 1, n, f_);
}

std::vector<std::uint8_t> BinaryFile::readRest() {
  long here = tell();
  long total = size();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(total > here ? total - here : 0));
  // Trims the buffer to the bytes that really arrived, in case the read came up short of the
  // measured size.
  bytes.resize(readSome(bytes.data(), bytes.size()));
  return bytes;
}

std::int16_t BinaryFile::readI16() {
  std::uint8_t b[2];
  read(b, 2);
  // Low byte first, whatever the machine's own order: bytes 34 12 (hex) give 0x1234, and FF FF
  // gives -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
}

std::int32_t BinaryFile::readI32() {
  std::uint8_t b[4];
  read(b, 4);
  // Each byte is widened to unsigned before shifting, because a top byte of 128 or more shifted by
  // 24 would not fit a signed int.
  return static_cast<std::int32_t>(std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) |
                                   (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24));
}

void BinaryFile::write(const void *src, std::size_t n) {
  if (!f_ || n == 0) return;
  if (std::fwrite(src, 1, n, f_) != n) fatal("Cannot write file: " + baseName(path_));
}

void BinaryFile::writeI16(std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  std::uint8_t b[2] = {static_cast<std::uint8_t>(u & 0xFF), static_cast<std::uint8_t>(u >> 8)};
  write(b, 2);
}

void BinaryFile::writeI32(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  std::uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(u >> (8 * i));
  write(b, 4);
}

void BinaryFile::flush() {
  if (!f_) return;
  // The stdio buffer must reach the kernel first; fsync knows nothing of bytes still held in the
  // program.
  std::fflush(f_);
  ::fsync(::fileno(f_));
}

// The name as given, relative to the current folder, wins over all data folders; those are then
// tried in the order they are pushed. When none has the file the bare name is returned, so the
// caller's own open reports it missing.
std::string dataFilePath(const std::string &name) {
  if (fileExists(name)) return resolvePath(name);
  std::vector<std::string> dirs;
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  bool inBuildTree = false;
  if (n > 0) {
    // readlink does not terminate its result; the size passed above leaves room for this zero.
    exe[n] = 0;
    std::string dir(exe);
    dir = dir.substr(0, dir.find_last_of('/'));
    dirs.push_back(dir + "/../share/tolvek");
    inBuildTree = existsExact(dir + "/CMakeCache.txt");
  }
  // A binary in the build tree uses the project's own data folder before
  // any installed copy.
#ifdef TOLVEK_SOURCE_DATA_DIR
  if (inBuildTree) dirs.push_back(TOLVEK_SOURCE_DATA_DIR);
#endif
#ifdef TOLVEK_INSTALL_DATA_DIR
  dirs.push_back(TOLVEK_INSTALL_DATA_DIR);
#endif
#ifdef TOLVEK_SOURCE_DATA_DIR
  dirs.push_back(TOLVEK_SOURCE_DATA_DIR);
#endif
  for (auto &d : dirs) {
    std::string p = d + "/" + name;
    if (fileExists(p)) return resolvePath(p);
  }
  return name;
}

// ---- Writing files soundly ------------------------------------------------

WriteFault writeFault;

std::string systemReason(int err) { return std::strerror(err); }

std::string cannotWrite(const std::string &name, int err) {
  return "Cannot write " + name + (err != 0 ? ": " + systemReason(err) : std::string());
}

// write may take only part of the data, so the loop goes on from where it stopped. On false, errno
// holds the reason.
bool writeAll(int fd, const void *src, std::size_t n) {
  const char *p = static_cast<const char *>(src);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;  // a write that takes nothing would never end
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// "a/b.brd" gives "a", "/b.brd" gives "/", and a bare "b.brd" gives ".".
std::string folderOf(const std::string &path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {
// Opens a file or a folder for reading and flushes it to disk.
bool flushOpened(const std::string &path, int flags) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return false;
  // A file system that cannot flush a folder keeps its entries its own way.
  const bool good = ::fsync(fd) == 0 || errno == EINVAL;
  const int why = errno;
  ::close(fd);
  errno = why;
  return good;
}
}  // namespace

bool flushFolder(const std::string &folder) { return flushOpened(folder, O_DIRECTORY); }

namespace {
// writeAll through the test seam, which cuts the write where it says.
bool writeThroughSeam(int fd, const void *src, std::size_t n) {
  if (writeFault.bytesLeft < 0) return writeAll(fd, src, n);
  const std::size_t allowed = std::min(n, static_cast<std::size_t>(writeFault.bytesLeft));
  if (!writeAll(fd, src, allowed)) return false;
  writeFault.bytesLeft -= static_cast<long>(allowed);
  if (allowed == n) return true;
  if (writeFault.reached) {
    // The seam is spent before the call, which may write files itself.
    const std::function<void()> reached = std::move(writeFault.reached);
    writeFault = WriteFault{};
    reached();
    return writeAll(fd, static_cast<const char *>(src) + allowed, n - allowed);
  }
  errno = writeFault.error != 0 ? writeFault.error : ENOSPC;
  return false;
}

// The file a chain of symbolic links ends at (the path itself when it is
// no link); a link to a file that does not exist yet gives that file.
// found: whether the path found exists, and then its status (one look at
// a file that is no link).
std::string followLinks(std::string path, bool &found, struct stat &st) {
  found = false;
  for (int hops = 0; hops < 40; ++hops) {
    if (::lstat(path.c_str(), &st) != 0) return path;
    if (!S_ISLNK(st.st_mode)) {
      found = true;
      return path;
    }
    char buf[4096];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return path;
    std::string link(buf, static_cast<std::size_t>(n));
    if (link[0] != '/' && path.find('/') != std::string::npos) link = folderOf(path) + "/" + link;
    path = link;
  }
  return path;
}
std::string followLinks(const std::string &path) {
  bool found;
  struct stat st;
  return followLinks(path, found, st);
}
}  // namespace

SafeWriter::SafeWriter(const std::string &target, const std::string &name)
    : SafeWriter(resolvePath(target), name.empty() ? target : name, ExactName{}) {}

SafeWriter::SafeWriter(const std::string &target, const std::string &name, ExactName)
    : name_(name.empty() ? target : name) {
  struct stat st;
  bool found = false;
  target_ = followLinks(target, found, st);
  temp_ = target_ + ".tmp-tolvek";
  // A chain of links longer than followLinks goes is left to stat.
  if (found || ::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      fail(EISDIR);
      return;
    }
    existed_ = true;
    mode_ = st.st_mode & 07777;
    uid_ = st.st_uid;
    gid_ = st.st_gid;
  }
  // O_EXCL makes sure the bytes land in a new file of our own; a temporary
  // file left by a write that was killed goes first.
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0 && errno == EEXIST) {
    ::unlink(temp_.c_str());
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd_ < 0) fail(errno);
}

// A writer dropped before commit removes its temporary file; after a commit fd_ is -1 and nothing
// happens.
SafeWriter::~SafeWriter() { abandon(); }

void SafeWriter::fail(int err) {
  // The first failure is the one reported; later ones do not replace its message.
  if (error_.empty()) error_ = cannotWrite(name_, err);
  abandon();
}

void SafeWriter::abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
  }
  if (finished_) {
    finished_ = false;
    ::unlink(temp_.c_str());
  }
}

bool SafeWriter::write(const void *src, std::size_t n) {
  if (!ok()) return false;
  if (!writeThroughSeam(fd_, src, n)) {
    fail(errno);
    return false;
  }
  return true;
}

bool readWholeFile(const std::string &path, std::vector<std::uint8_t> &out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The files read so are small (a session's board or program file, a
  // board's history): a read or two takes each whole.
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  ::close(fd);
  return true;
}

// Asked before a replacement because rename needs write permission on the folder, not on the file,
// and would replace a read-only file without complaint. A missing target counts as writable.
bool isReadOnlyFile(const std::string &path) {
  const std::string target = followLinks(resolvePath(path));
  struct stat st;
  if (::stat(target.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // Every write bit cleared counts even for a user the system would let
  // write (root): the file was marked read-only.
  return (st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0;
}

bool SafeWriter::commit(bool durable) {
  if (!finish(durable) || !place()) return false;
  if (durable) flushFolder(folderOf(target_));
  return true;
}

// Builds the temporary name by the same steps as the SafeWriter constructor; the two must change
// together. Not to be called while a writer for this target is open, as it would delete that
// writer's file.
void removeStaleTemporary(const std::string &target) {
  ::unlink((followLinks(resolvePath(target)) + ".tmp-tolvek").c_str());
}

bool writeWholeFile(const std::string &path, const std::vector<std::uint8_t> &bytes, std::string &error,
                    bool durable, const std::string &name) {
  SafeWriter w(path, name);
  if (w.write(bytes) && w.commit(durable)) return true;
  error = w.error();
  return false;
}

// Writes the bytes at once but leaves the target alone until commit. A failure drops all writers,
// whose destructors remove their temporary files, and the batch refuses further work. Add a target
// only once per batch, since two writers for it would share one temporary name.
bool FileBatch::add(const std::string &path, const std::vector<std::uint8_t> &bytes, const std::string &name) {
  if (!error_.empty()) return false;
  auto w = std::make_unique<SafeWriter>(path, name);
  if (!w->write(bytes)) {
    error_ = w->error();
    writers_.clear();
    return false;
  }
  writers_.push_back(std::move(w));
  return true;
}

// Renames in the order of adding. If the third rename fails, the first two files are already new,
// while the rest keep their old contents.
bool FileBatch::commit() {
  if (!error_.empty()) return false;
  for (auto &w : writers_) {
    if (!w->commit(false)) {
      error_ = w->error();
      writers_.clear();
      return false;
    }
  }
  writers_.clear();
  return true;
}

// Truncates and writes the file itself, without a temporary copy: the old contents are gone once
// the open succeeds, so this suits only files whose loss on failure is acceptable.
bool writeFileInPlace(const std::string &path, const std::vector<std::uint8_t> &bytes, std::string &error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool good = fd >= 0 && writeThroughSeam(fd, bytes.data(), bytes.size());
  int err = errno;
  // A failed close counts as a failed write, but only when the write was good, so that an earlier
  // reason is not overwritten.
  if (fd >= 0 && ::close(fd) != 0 && good) {
    good = false;
    err = errno;
  }
  if (!good) error = cannotWrite(path, err);
  return good;
}

bool flushFile(const std::string &path) { return flushOpened(path, 0); }

bool AppendFile::open(const std::string &path) {
  close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd_ < 0) return false;
  path_ = path;
  return true;
}

void AppendFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

bool AppendFile::append(const void *src, std::size_t n) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) return false;
  if (writeThroughSeam(fd_, src, n)) return true;
  const int why = errno;
  if (::ftruncate(fd_, end) != 0) {
    // The next open finds half a record at the end, which its reader
    // takes for the record a kill cut short.
  }
  errno = why;
  return false;
}

bool AppendFile::flush() {
  if (fd_ < 0) return true;
  return ::fdatasync(fd_) == 0 || errno == EINVAL;
}

bool SafeWriter::finish(bool durable) {
  if (!ok()) return false;
  // The new file gets the old one's owner and permission bits, where the
  // creation did not give it them already.
  struct stat now;
  if (existed_ && ::fstat(fd_, &now) == 0) {
    // Owner first: changing it may clear the set-id bits that fchmod puts
    // back.  Only the owner's own groups are allowed; the rest stays ours.
    if ((now.st_uid != uid_ || now.st_gid != gid_) && ::fchown(fd_, uid_, gid_) != 0) {
    }
    if (((now.st_uid != uid_ || now.st_gid != gid_) || (now.st_mode & 07777) != mode_) && ::fchmod(fd_, mode_) != 0) {
      fail(errno);
      return false;
    }
  } else if (existed_ && ::fchmod(fd_, mode_) != 0) {
    fail(errno);
    return false;
  }
  if (durable && ::fsync(fd_) != 0) {
    fail(errno);
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  finished_ = true;
  if (::close(fd) != 0) {
    fail(errno);
    return false;
  }
  return true;
}

bool SafeWriter::place() {
  if (!finished_ || !error_.empty()) return false;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    fail(errno);
    return false;
  }
  finished_ = false;
  return true;
}

void SafeWriter::startFlush() {
  if (ok()) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool SafeWriter::flushFileSystem() {
  if (!ok()) return false;
  if (::syncfs(fd_) != 0) {
    fail(errno);
    return false;
  }
  return true;
}

unsigned long SafeWriter::device() const {
  struct stat st;
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<unsigned long>(st.st_dev) : 0;
}

std::string CaseResolver::resolve(const std::string &path) {
  if (existsExact(path)) return path;
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  auto listed = folders_.find(folder);
  if (listed == folders_.end()) {
    Folder f;
    if (DIR *d = ::opendir(folder.c_str())) {
      f.readable = true;
      while (dirent *e = ::readdir(d)) f.names.push_back(lower(e->d_name));
      ::closedir(d);
      std::sort(f.names.begin(), f.names.end());
    }
    listed = folders_.emplace(folder, std::move(f)).first;
  }
  // A folder that cannot be read, or a name it holds in another case, is
  // resolvePath's to find; a name it does not hold at all is a new file.
  const Folder &f = listed->second;
  const std::string name = lower(slash == std::string::npos ? path : path.substr(slash + 1));
  if (f.readable && !std::binary_search(f.names.begin(), f.names.end(), name)) return path;
  return resolvePath(path);
}

bool FileBatch::addDurable(const std::string &path, const std::vector<std::uint8_t> &bytes, const std::string &name) {
  if (!error_.empty()) return false;
  auto w = std::make_unique<SafeWriter>(names_.resolve(path), name.empty() ? path : name, SafeWriter::ExactName{});
  if (!w->write(bytes)) {
    error_ = w->error();
    writers_.clear();
    return false;
  }
  writers_.push_back(std::move(w));
  if (writers_.size() > DurableOpenFiles) {
    SafeWriter &oldest = *writers_[writers_.size() - 1 - DurableOpenFiles];
    if (!oldest.finish(true)) {
      error_ = oldest.error();
      writers_.clear();
      return false;
    }
  }
  return true;
}

bool FileBatch::commitDurable() {
  placed_ = 0;
  if (!error_.empty()) return false;
  // Each flush of a file waits for a journal commit of its own; the files
  // still open reach the disk with one flush of their file system instead
  // (one of each, when links lead the files to several).
  std::vector<unsigned long> flushedDevices;
  bool oneFlush = std::count_if(writers_.begin(), writers_.end(), [](auto &w) { return !w->finished(); }) > 1;
  for (auto &w : writers_) {
    if (w->finished()) continue;
    bool done = true;
    if (oneFlush) {
      const unsigned long device = w->device();
      if (std::find(flushedDevices.begin(), flushedDevices.end(), device) == flushedDevices.end()) {
        done = w->flushFileSystem();
        flushedDevices.push_back(device);
      }
    }
    if (!done || !w->finish(!oneFlush)) {
      error_ = w->error();
      writers_.clear();
      return false;
    }
  }
  std::size_t renamed = 0;
  for (; renamed < writers_.size(); ++renamed)
    if (!writers_[renamed]->place()) {
      error_ = writers_[renamed]->error();
      break;
    }
  // Each folder once, however many of the files it holds.
  std::vector<std::string> flushed;
  bool folders = true;
  for (std::size_t i = 0; i < renamed && folders; ++i) {
    const std::string folder = folderOf(writers_[i]->target());
    if (std::find(flushed.begin(), flushed.end(), folder) != flushed.end()) continue;
    flushed.push_back(folder);
    if (!flushFolder(folder)) {
      folders = false;
      if (error_.empty()) error_ = cannotWrite(writers_[i]->name(), errno);
    }
  }
  writers_.clear();
  placed_ = folders ? renamed : 0;
  return error_.empty();
}
