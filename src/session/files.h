// File access for the whole editor: DOS-style case-insensitive lookup,
// binary files read and written at byte positions, and the way out of the
// program on a fatal condition.
#pragma once

#include <cstdint>
#include <cstdio>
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
void makeDirectory(const std::string &path);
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

// Writing a world or board file safely: the bytes go to a temporary file
// beside the target, which replaces the target only when commit() is called
// after everything was written and flushed.  Destroying an uncommitted
// writer removes the temporary file and leaves the target untouched.
class SafeWriter {
 public:
  explicit SafeWriter(const std::string &target);
  ~SafeWriter();
  BinaryFile &file() { return file_; }
  bool ok() const { return file_.isOpen(); }
  bool commit();  // flush, rename over the target; false on failure
  void abandon();
 private:
  std::string target_, temp_;
  BinaryFile file_;
  bool done_ = false;
};
