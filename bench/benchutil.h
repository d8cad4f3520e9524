// Helpers the benchmarks share: a scratch directory, whole-file reading
// and writing, and timing.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/files.h"

namespace benchutil {

using Bytes = std::vector<std::uint8_t>;

// The directory the benchmark started in, where it returns after a run.
inline std::string startDir;

// Runs a benchmark's main body; what it throws ends it with one line and
// status 1, back in the directory it started in.
template <class Body>
int guarded(Body body) {
  try {
    return body();
  } catch (const std::exception &e) {
    std::printf("benchmark failed: %s\n", e.what());
  } catch (const ProgramExit &e) {
    std::printf("benchmark failed: %s\n", e.message.c_str());
  }
  std::error_code ec;
  std::filesystem::current_path(startDir, ec);
  return 1;
}

// A fresh directory under /tmp that is the current directory while the
// object lives, removed with everything in it afterwards.
struct ScratchDir {
  std::filesystem::path path;
  bool syncOnExit;
  explicit ScratchDir(bool syncAfter = false) : syncOnExit(syncAfter) {
    char name[] = "/tmp/tolvek-bench-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("cannot make a directory under /tmp");
    path = name;
    std::filesystem::current_path(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(startDir, ec);
    std::filesystem::remove_all(path, ec);
    if (syncOnExit) ::sync();  // the next run starts without this one's writeback pending
  }
};

// A directory under /tmp for input files, removed at the end.
struct InputDir {
  std::filesystem::path path;
  InputDir() {
    char name[] = "/tmp/tolvek-bigworld-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("cannot make a directory under /tmp");
    path = name;
  }
  ~InputDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline Bytes readWhole(const std::filesystem::path &path) {
  Bytes b;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  std::fseek(f, 0, SEEK_END);
  long n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  b.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  if (!b.empty() && std::fread(b.data(), 1, b.size(), f) != b.size()) b.clear();
  std::fclose(f);
  return b;
}

inline void writeWhole(const std::filesystem::path &path, const Bytes &bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

inline double millisSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline std::string upper(std::string s) {
  for (auto &c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

}  // namespace benchutil
