// Reading the element table file and the lookups the rest of the editor
// uses on it.
#include "data/elements.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/files.h"

ElementTable elements;

namespace {

constexpr int NoChar = '?';
constexpr int LowestKind = 0;
constexpr int HighestKind = 255;  // a tile's kind is one byte

// Reads a text file line by line and knows which line it stands on, so
// every complaint can name it.
struct LineReader {
  std::FILE *f = nullptr;
  int lineNumber = 0;  // number of the line read last

  // False at the end of the file.  A trailing CR (a DOS line end) is not
  // part of the line.
  bool next(std::string &line) {
    line.clear();
    int c = std::fgetc(f);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
      line += static_cast<char>(c);
      c = std::fgetc(f);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++lineNumber;
    return true;
  }
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of two hexadecimal digits at line[at], or -1.
int twoHexDigits(const std::string &line, std::size_t at) {
  int hi = hexDigit(line[at]), lo = hexDigit(line[at + 1]);
  if (hi < 0 || lo < 0) return -1;
  return hi * 16 + lo;
}

// The key list after the kind lines: decimal integers separated by
// commas, blanks and line ends, read one at a time.
class NumberReader {
 public:
  NumberReader(LineReader &lines, const std::string &file) : lines_(lines), file_(file) {}

  // The next integer; ends the program when the file runs out first,
  // since every place that asks for one still needs a closing -1.
  long next() {
    for (;;) {
      while (pos_ < line_.size() && isSeparator(line_[pos_])) ++pos_;
      if (pos_ < line_.size()) break;
      if (!lines_.next(line_)) fail("key list ends without -1");
      pos_ = 0;
    }
    std::size_t start = pos_;
    while (pos_ < line_.size() && !isSeparator(line_[pos_])) ++pos_;
    word_ = line_.substr(start, pos_ - start);
    long value = 0;
    if (!parse(word_, value)) fail("key list holds \"" + word_ + "\", which is not a number");
    return value;
  }

  // The number read last as it stands in the file, for reports.
  const std::string &lastWord() const { return word_; }

  [[noreturn]] void fail(const std::string &what) const {
    // An empty key list part still gets the number of the line it should
    // have started on.
    int line = lines_.lineNumber > ElementKinds ? lines_.lineNumber : ElementKinds + 1;
    fatal(file_ + " line " + std::to_string(line) + ": " + what);
  }

 private:
  static bool isSeparator(char c) { return c == ',' || c == ' ' || c == '\t'; }

  // An optional sign and decimal digits.  Large values saturate so that
  // the range checks of the caller reject them instead of wrapping into
  // range.
  static bool parse(const std::string &word, long &value) {
    std::size_t i = 0;
    bool negative = false;
    if (word[0] == '-' || word[0] == '+') {
      negative = word[0] == '-';
      i = 1;
    }
    if (i == word.size()) return false;
    long v = 0;
    for (; i < word.size(); ++i) {
      if (word[i] < '0' || word[i] > '9') return false;
      v = std::min(v * 10 + (word[i] - '0'), 1000000L);
    }
    value = negative ? -v : v;
    return true;
  }

  LineReader &lines_;
  std::string file_;
  std::string line_;
  std::string word_;
  std::size_t pos_ = 0;
};

}  // namespace

void loadElementTable() { loadElementTableFrom(dataFilePath("TOLVEK.DAT")); }

void loadElementTableFrom(const std::string &path) {
  const std::string file = baseName(path);
  if (fileExists(path) && !isRegularFile(path)) fatal(file + ": not a regular file");
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(resolvePath(path).c_str(), "rb"),
                                                      std::fclose);
  if (!f) fatal(file + ": missing (cannot be opened)");

  // Filled apart from the live table, which changes only once the whole
  // file has been read.
  auto table = std::make_unique<ElementTable>();
  LineReader lines{f.get()};
  auto lineError = [&](const std::string &what) {
    fatal(file + " line " + std::to_string(lines.lineNumber) + ": " + what);
  };

  std::string line;
  for (int k = 0; k < ElementKinds; ++k) {
    if (!lines.next(line))
      fatal(file + " line " + std::to_string(lines.lineNumber + 1) +
            ": file ends before all 54 element lines");
    if (line.size() < 5) lineError("element line is shorter than five characters");
    int ch = twoHexDigits(line, 0);
    if (ch < 0) lineError("character column is not two hexadecimal digits");
    int colour = twoHexDigits(line, 2);
    if (colour < 0) lineError("colour column is not two hexadecimal digits");
    table->displayChar[k] = static_cast<std::int16_t>(ch);
    table->defaultColor[k] = static_cast<std::int16_t>(colour);
    table->defaultCycle[k] = static_cast<std::int16_t>(static_cast<unsigned char>(line[4]) - '0');
    table->elementName[k] = line.substr(5);
  }

  NumberReader numbers(lines, file);
  for (;;) {
    long scan = numbers.next();
    if (scan == -1) break;
    if (scan < FirstPlacementScan || scan > LastPlacementScan)
      numbers.fail("scan code " + numbers.lastWord() + " is outside 16 to 131");
    for (;;) {
      long kind = numbers.next();
      if (kind == -1) break;
      if (scan > LastPlacementScan)
        numbers.fail("key group runs past scan code 131");
      if (kind < LowestKind || kind > HighestKind)
        numbers.fail("kind " + numbers.lastWord() + " is outside 0 to 255");
      table->keyKind[static_cast<std::size_t>(scan)] = static_cast<std::int16_t>(kind);
      ++scan;
    }
  }
  elements = *table;
}

std::string twoHex(int n) {
  static const char digits[] = "0123456789ABCDEF";
  unsigned low = static_cast<unsigned>(n) & 0xFF;
  return std::string{digits[low >> 4], digits[low & 15]};
}

bool isPlacementScan(int scan) {
  return (scan >= 16 && scan <= 27) || (scan >= 30 && scan <= 40) ||
         (scan >= 44 && scan <= 53) || (scan >= 120 && scan <= 131);
}

int displayCharOf(int kind) {
  if (kind < 0 || kind >= ElementKinds) return NoChar;
  return elements.displayChar[static_cast<std::size_t>(kind)];
}

const std::string &elementNameOf(int kind) {
  static const std::string unknown = "Unknown";
  if (kind < 0 || kind >= ElementKinds) return unknown;
  return elements.elementName[static_cast<std::size_t>(kind)];
}

int keyKindOf(int scan) {
  if (scan < FirstPlacementScan || scan > LastPlacementScan) return 0;
  return elements.keyKind[static_cast<std::size_t>(scan)];
}
