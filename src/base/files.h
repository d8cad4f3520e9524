// The platform layer under every module: DOS-style case-insensitive lookup,
// binary files read and written at byte positions, and the way out of the
// program on a fatal condition.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Ending the program.  Thrown, caught by the program entry (which restores
// the terminal, prints the message on a line of its own and exits with the
// status) and by tests.
struct ProgramExit {
  int status;
  std::string message;  // printed after the terminal is restored; may be empty
};
[[noreturn]] void fatal(const std::string &message);
[[noreturn]] void endProgram(int status, const std::string &message = "");

// The path of an existing file, each component matched without regard to
// ASCII case when the exact name does not exist (first match in byte
// order).  Returns the path unchanged when nothing matches.
std::string resolvePath(const std::string &path);
bool fileExists(const std::string &path);       // after case resolution
// After case resolution, a regular file (or a link to one): not a folder,
// a FIFO or a device, which could block an open or never end.
bool isRegularFile(const std::string &path);
bool directoryExists(const std::string &path);
// False, with errno telling why, when the folder could not be made.
bool makeDirectory(const std::string &path);
void removeFile(const std::string &path);       // after case resolution; no error if missing
// The name shown in messages: the last component of a path.
std::string baseName(const std::string &path);

// A binary file opened for one operation.  Reads that run past the end of
// the file end the program with "Unexpected end of file: NAME".
class BinaryFile {
 public:
  enum Mode { Read, Update, Truncate };  // Update creates a missing file without cutting it
  BinaryFile() = default;
  BinaryFile(const std::string &path, Mode mode) { open(path, mode); }
  ~BinaryFile() { close(); }
  BinaryFile(const BinaryFile &) = delete;
  BinaryFile &operator=(const BinaryFile &) = delete;

  bool open(const std::string &path, Mode mode);  // false if it cannot be opened
  void close();
  bool isOpen() const { return f_ != nullptr; }
  const std::string &path() const { return path_; }

  void seek(long offset);
  long tell() const;
  long size();
  // Reads exactly n bytes or ends the program.
  void read(void *dest, std::size_t n);
  std::int16_t readI16();
  std::int32_t readI32();
  // Reads up to n bytes; returns how many were read.
  std::size_t readSome(void *dest, std::size_t n);
  // Everything from the position to the end of the file.
  std::vector<std::uint8_t> readRest();
  void write(const void *src, std::size_t n);
  void writeI16(std::int16_t v);
  void writeI32(std::int32_t v);
  void flush();          // to the operating system and then to disk
  std::FILE *handle() { return f_; }

 private:
  std::FILE *f_ = nullptr;
  std::string path_;
};

// Where the three data files are found: the current directory first, then
// the installed data folder, then the project's data folder.
std::string dataFilePath(const std::string &name);

// ---- Writing files soundly ----------------------------------------------
//
// Every file the editor writes goes to a temporary file beside it first,
// which replaces the file only once every byte is written: a full disk, a
// file size limit or a missing permission leaves the old file as it was
// and no temporary file behind.  A symbolic link is followed, so that the
// file it names is replaced and the link stays; the replaced file keeps its
// permission bits.

// A seam for tests: after `bytesLeft` more bytes have gone through any
// SafeWriter, writes fail with `error`.  Negative: never.
struct WriteFault {
  long bytesLeft = -1;
  int error = 0;
  // When set, reaching the cut calls it once instead of failing, and the
  // writes go on: a test looks at the files there, as a kill at that byte
  // would leave them.
  std::function<void()> reached = {};
};
extern WriteFault writeFault;

class SafeWriter {
 public:
  // target: the file to write (its case resolved, symbolic links
  // followed); name: how messages name it (the target when empty).
  explicit SafeWriter(const std::string &target, const std::string &name = "");
  // A target whose case is resolved already (symbolic links are still
  // followed).
  struct ExactName {};
  SafeWriter(const std::string &target, const std::string &name, ExactName);
  ~SafeWriter();
  SafeWriter(const SafeWriter &) = delete;
  SafeWriter &operator=(const SafeWriter &) = delete;

  bool ok() const { return fd_ >= 0 && error_.empty(); }
  bool write(const void *src, std::size_t n);
  bool write(const std::vector<std::uint8_t> &bytes) { return write(bytes.data(), bytes.size()); }
  // Puts the temporary file in the target's place.  Durable: flushed to
  // disk first, and the folder after the rename, so that a power loss
  // cannot bring the old file back.  False (and nothing replaced) on
  // failure.
  bool commit(bool durable = true);
  void abandon();
  // "Cannot write NAME: reason" after a failure, else empty.
  const std::string &error() const { return error_; }
  const std::string &target() const { return target_; }

  // The two halves of commit, for a batch that flushes every file before
  // it renames any: finish gives the file its owner and permission bits,
  // flushes it to disk when durable and closes it; place renames it into
  // the target's place and leaves the folder to the caller.  False (the
  // temporary file removed) on failure.
  bool finish(bool durable);
  bool finished() const { return finished_; }
  bool place();
  // Starts the bytes written so far on their way to the disk, so that a
  // flush later mostly finds the work done.  Only a hint.
  void startFlush();
  // Flushes the whole file system the file is on to disk (this file with
  // every other): one wait for the disk where many files would each wait
  // for their own.  False (the temporary file removed) on failure.
  bool flushFileSystem();
  // The file system the open file is on (0 when it is not open).
  unsigned long device() const;
  // How messages name the file.
  const std::string &name() const { return name_; }

 private:
  void fail(int err);
  std::string target_, temp_, name_, error_;
  int fd_ = -1;
  bool existed_ = false;
  unsigned mode_ = 0;
  unsigned uid_ = 0, gid_ = 0;
  bool finished_ = false;  // closed, its temporary file waiting for place()
};

// Removes the temporary file a write of target that was killed may have
// left (SafeWriter removes it too, once it gets to write).
void removeStaleTemporary(const std::string &target);

// Writes a whole file through a SafeWriter; on failure returns false and
// puts "Cannot write NAME: reason" in error.
bool writeWholeFile(const std::string &path, const std::vector<std::uint8_t> &bytes, std::string &error,
                    bool durable = false, const std::string &name = "");

// resolvePath for many new files in few folders: a folder is read once,
// when the first name in it is not found as given, instead of once a name.
// What the folder gains afterwards is not seen: it serves files written
// together, whose temporary names never match a target's.
class CaseResolver {
 public:
  std::string resolve(const std::string &path);

 private:
  struct Folder {
    bool readable = false;
    std::vector<std::string> names;  // in lower case, sorted
  };
  std::map<std::string, Folder> folders_;
};

// Several files replaced together: each is written to its temporary file
// as it is added; commit() renames them all only when every one was
// written.  An uncommitted batch leaves every target as it was.
class FileBatch {
 public:
  bool add(const std::string &path, const std::vector<std::uint8_t> &bytes, const std::string &name = "");
  bool commit();
  const std::string &error() const { return error_; }

  // For many files that must all reach the disk (the pictures of a
  // world).  addDurable writes a file as add does and starts it on its
  // way to the disk; once DurableOpenFiles are open, the oldest is flushed
  // and closed, so that thousands of files stay within the open-file
  // limit.  commitDurable flushes every file to disk before the first
  // rename (the files still open with one flush of each file system they
  // are on) and each folder once after the last, so that a power loss
  // brings back either a file's old bytes or its new ones.
  static constexpr std::size_t DurableOpenFiles = 256;
  bool addDurable(const std::string &path, const std::vector<std::uint8_t> &bytes, const std::string &name = "");
  bool commitDurable();
  // How many files, in the order added, commitDurable put in place and on
  // disk: all of them when it succeeds; after a rename that fails, those
  // before it; none when a folder cannot be flushed.
  std::size_t placed() const { return placed_; }

 private:
  std::vector<std::unique_ptr<SafeWriter>> writers_;
  std::string error_;
  std::size_t placed_ = 0;
  CaseResolver names_;  // for addDurable
};

// Writes a whole file in place, without a temporary file: for files that
// a new session creates, whose failure ends start-up anyway.
bool writeFileInPlace(const std::string &path, const std::vector<std::uint8_t> &bytes, std::string &error);

// Reads a whole file, as it is named (no case resolution), into out.
// False when it cannot be opened, with errno telling why; a read error
// part-way keeps the bytes read before it.
bool readWholeFile(const std::string &path, std::vector<std::uint8_t> &out);

// The file exists (after case resolution and symbolic links) and may not
// be written: no write permission, or every write bit cleared.
bool isReadOnlyFile(const std::string &path);

// The system's reason for an error number, as strerror gives it.
std::string systemReason(int err);

// "Cannot write NAME: reason" (without the reason for an error number 0).
std::string cannotWrite(const std::string &name, int err);

// Writes all n bytes to fd, through partial writes and interruptions;
// false with errno set.  Not through the test seam of WriteFault: only
// SafeWriter, writeFileInPlace and AppendFile are.
bool writeAll(int fd, const void *src, std::size_t n);

// The folder part of a path ("." when it has none).
std::string folderOf(const std::string &path);

// Flushes a folder's entries to disk, so that a rename in it survives a
// power loss; false with errno set when it cannot.
bool flushFolder(const std::string &folder);

// Flushes a file written before (and closed) to disk; false with errno
// set when it cannot.
bool flushFile(const std::string &path);

// A file kept open for appending records, each append through the test
// seam of WriteFault.  An append is whole or not at all: one that fails
// part-way is cut back off, so the file never ends in half a record.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile() { close(); }
  AppendFile(const AppendFile &) = delete;
  AppendFile &operator=(const AppendFile &) = delete;
  AppendFile(AppendFile &&other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
  AppendFile &operator=(AppendFile &&other) noexcept {
    if (this != &other) {
      close();
      fd_ = other.fd_;
      path_ = std::move(other.path_);
      other.fd_ = -1;
    }
    return *this;
  }

  // Opens an existing file at its end; false with errno set.
  bool open(const std::string &path);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  const std::string &path() const { return path_; }
  // False with errno set; the file is then as it was before the call.
  bool append(const void *src, std::size_t n);
  bool append(const std::vector<std::uint8_t> &bytes) { return append(bytes.data(), bytes.size()); }
  // Flushes what was appended to disk.
  bool flush();

 private:
  int fd_ = -1;
  std::string path_;
};
