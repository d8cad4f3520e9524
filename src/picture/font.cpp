// The glyphs of the pictures: every code page 437 byte looked up in GNU
// Unifont's .hex file by the code point the terminal shows for it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "picture/picture.h"
#include "console/glyphs.h"

std::string fontFile = "/usr/share/unifont/unifont.hex";
const char *const FontPackage = "unifont";

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The font file mapped into memory: only the pages read are loaded, and
// the glyphs the pictures need lie in the first part of the file.
struct MappedFile {
  const char *data = nullptr;
  std::size_t size = 0;
  bool open(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct stat st;
    bool good = ::fstat(fd, &st) == 0;
    if (good && st.st_size > 0) {
      void *p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p == MAP_FAILED) {
        good = false;
      } else {
        data = static_cast<const char *>(p);
        size = static_cast<std::size_t>(st.st_size);
      }
    }
    ::close(fd);
    return good;
  }
  ~MappedFile() {
    if (data) ::munmap(const_cast<char *>(data), size);
  }
};

std::string hexCodePoint(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}
}  // namespace

std::string loadGlyphs(GlyphTable &glyphs, const std::string &path) {
  MappedFile file;
  if (!file.open(path)) return "Font file " + path + " not found: install the Debian package " + FontPackage;
  const std::string_view text(file.data ? file.data : "", file.size);

  // Several bytes may share a code point (0, 32 and 255 are all blanks).
  std::vector<std::pair<char32_t, int>> wanted;
  for (int b = 0; b < 256; ++b) wanted.emplace_back(cp437CodePoint(b), b);
  std::sort(wanted.begin(), wanted.end());
  std::array<bool, 256> found{};
  int missing = 256;

  std::size_t pos = 0;
  while (pos < text.size() && missing > 0) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::size_t colon = text.find(':', pos);
    if (colon < end && colon > pos && colon - pos <= 6) {
      char32_t code = 0;
      bool number = true;
      for (std::size_t i = pos; i < colon && number; ++i) {
        int d = hexDigit(text[i]);
        number = d >= 0;
        code = code * 16 + static_cast<char32_t>(d);
      }
      auto range = std::equal_range(wanted.begin(), wanted.end(), std::make_pair(code, -1),
                                    [](const auto &a, const auto &b) { return a.first < b.first; });
      std::size_t digits = end - colon - 1;
      if (digits > 0 && text[end - 1] == '\r') --digits;
      // Only the half-width form fits a cell; a wide glyph counts as missing.
      if (number && range.first != range.second && digits == 2 * GlyphHeight) {
        GlyphRows rows{};
        bool valid = true;
        for (int r = 0; r < GlyphHeight && valid; ++r) {
          int hi = hexDigit(text[colon + 1 + 2 * static_cast<std::size_t>(r)]);
          int lo = hexDigit(text[colon + 2 + 2 * static_cast<std::size_t>(r)]);
          valid = hi >= 0 && lo >= 0;
          rows[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
        for (auto it = range.first; valid && it != range.second; ++it) {
          glyphs[static_cast<std::size_t>(it->second)] = rows;
          if (!found[static_cast<std::size_t>(it->second)]) --missing;
          found[static_cast<std::size_t>(it->second)] = true;
        }
      }
    }
    pos = end + 1;
  }

  for (int b = 0; b < 256; ++b)
    if (!found[static_cast<std::size_t>(b)])
      return "Font file " + path + " has no 8 x 16 glyph for " + hexCodePoint(cp437CodePoint(b)) +
             ": reinstall the Debian package " + FontPackage;
  return "";
}
