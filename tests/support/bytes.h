// Files as bytes, and where the shared worlds are.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A path that cannot be opened yields an empty vector, the same result as an empty file.
inline Bytes readBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::string &path, const Bytes &b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Low byte first, the order getI16 reads; bits above the low 16 are dropped, so 300 appends 2C 01
// and -1 appends FF FF.
inline void appendI16(Bytes &b, int v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline std::string worldsDir() { return TOLVEK_WORLDS_DIR; }
