// The game's reading routines inline, for the reader's own files: the line
// reader runs them on every line of a world's programs.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>

#include "oop/oop.h"

namespace oop {

inline std::uint8_t upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c; }
inline bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
inline bool isLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// What a word goes on with, in either case.
inline bool isWordChar(std::uint8_t c) { return isLetter(c) || isDigit(c) || c == ':' || c == '_'; }
// After a match, a letter or '_' means the text goes on: no match.
inline bool continuesLabel(std::uint8_t c) { return isLetter(c) || c == '_'; }

inline int lengthOf(const Program &p) { return std::clamp(p.length, 0, p.text ? ProgramMax : 0); }

// ---- Eight bytes at a time ----

inline std::uint64_t load8(const std::uint8_t *p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

constexpr std::uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;

// The high bit of each byte of v that lies in lo..hi (both below 128); no
// byte of 128 or more does.  Adding 128 - lo to the low seven bits carries
// into the high bit exactly from lo on, adding 127 - hi exactly past hi,
// and neither sum carries into the next byte.
constexpr std::uint64_t bytesWithin(std::uint64_t v, unsigned lo, unsigned hi) {
  const std::uint64_t low7 = v & ~Highs;
  return (low7 + (128 - lo) * Ones) & ~(low7 + (127 - hi) * Ones) & ~v & Highs;
}

// The high bit of each byte of v that goes on a word: a letter (bit 5
// set lowers it), a digit, ':' (just after '9') or '_'.
constexpr std::uint64_t wordBytes(std::uint64_t v) {
  return bytesWithin(v | 0x2020202020202020u, 'a', 'z') | bytesWithin(v, '0', ':') | bytesWithin(v, '_', '_');
}

// One program being read at one position, with the state it shares.
struct Reader {
  State &s;
  const std::uint8_t *text;
  int length;
  std::int16_t &pos;

  Reader(State &state, const Program &p, std::int16_t &position)
      : s(state), text(p.text), length(lengthOf(p)), pos(position) {}

  void readChar() { readCharAt(pos); }
  void readCharAt(std::int16_t &at) {
    if (at >= 0 && at < length) {
      s.lastChar = text[at];
      ++at;
    } else {
      s.lastChar = 0;
    }
  }
  void stepBack() {
    if (pos > 0) --pos;
  }
  void skipBlanks() {
    do readChar();
    while (s.lastChar == ' ');
  }

  // The routines below keep the last character and the position in locals
  // while they read: the program's bytes could alias the state, and the
  // compiler would store both back after every byte.
  struct Cursor {
    const std::uint8_t *text;
    int length;
    std::int16_t at;
    std::uint8_t c = 0;  // the byte read last: NUL past either end
    bool got = false;    // it was the program's
    void next() {
      got = at >= 0 && at < length;
      c = got ? text[at++] : 0;
    }
    // Reads up to the first byte that is no blank; returns where it stands
    // (where reading stopped, for none).
    int pastBlanks() {
      do next();
      while (c == ' ');
      return got ? at - 1 : std::max<int>(at, 0);
    }
    // The position the game leaves: one back from where reading stopped.
    std::int16_t stepBack() const { return at > 0 ? static_cast<std::int16_t>(at - 1) : at; }
  };
  // With spanBegin, also where the word stands as written: its first
  // byte and the byte after its last (both where the blanks end for the
  // empty word).
  void readWord(int *spanBegin = nullptr, int *spanEnd = nullptr) {
    Word &w = s.word;
    std::int16_t at = pos;
    // A short word well inside the program, as most are: its bytes, and
    // the one that ends it, from one load of eight.
    {
      int q = at;
      while (q >= 0 && q < length && text[q] == ' ') ++q;
      if (q >= 0 && q + 8 <= length) {
        const std::uint64_t v = load8(text + q);
        const std::uint64_t ends = ~wordBytes(v) & Highs;
        const int n = isDigit(text[q]) ? 0 : ends ? std::countr_zero(ends) / 8 : 8;
        if (n < 8) {
          const std::uint64_t upperCased = v & ~(bytesWithin(v, 'a', 'z') >> 2);
          if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(w.chars.data(), &upperCased, 8);  // the word's n bytes, and what follows (ignored)
          } else {
            for (int i = 0; i < n; ++i) w.chars[static_cast<std::size_t>(i)] = static_cast<char>(upperCased >> (8 * i));
          }
          w.length = static_cast<std::uint8_t>(n);
          s.lastChar = upper(text[q + n]);
          pos = static_cast<std::int16_t>(q + n);
          if (spanBegin) {
            *spanBegin = q;
            *spanEnd = q + n;
          }
          return;
        }
      }
    }
    Cursor r{text, length, at};
    const int begin = r.pastBlanks();
    std::uint8_t c = upper(r.c);
    std::uint8_t n = 0;
    int all = 0;
    if (!isDigit(c)) {
      while (isWordChar(c)) {
        if (n < WordMax) w.chars[n++] = static_cast<char>(c);
        ++all;
        r.next();
        c = upper(r.c);
      }
    }
    w.length = n;
    s.lastChar = c;
    pos = r.stepBack();
    if (spanBegin) {
      *spanBegin = begin;
      *spanEnd = begin + all;
    }
  }

  void readNumber(int *spanBegin = nullptr, int *spanEnd = nullptr) {
    Cursor r{text, length, pos};
    const int begin = r.pastBlanks();
    int digits = 0, all = 0;
    unsigned value = 0;
    while (isDigit(r.c)) {
      // Twenty digits are kept; of their value the low 16 bits.
      if (digits < WordMax) {
        value = (value * 10 + (r.c - '0')) & 0xFFFFu;
        ++digits;
      }
      ++all;
      r.next();
    }
    s.lastChar = r.c;
    pos = r.stepBack();
    s.number = digits == 0 ? std::int16_t{-1} : static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    if (spanBegin) {
      *spanBegin = begin;
      *spanEnd = begin + all;
    }
  }

  void skipLine() {
    do readChar();
    while (s.lastChar != Return && s.lastChar != 0);
  }

  std::int16_t findText(std::string_view t) {
    // A character of the text that is no letter matches only itself, so
    // only the starts where it stands are worth trying (a program of
    // thousands of empty lines is searched on every message it gets).  A
    // search that finds nothing ends, as the game's does, on the NUL past
    // the end.
    const std::size_t key = t.size() > 1 && !isLetter(static_cast<std::uint8_t>(t[1])) ? 1 : 0;
    const std::uint8_t c = t.empty() ? 0 : static_cast<std::uint8_t>(t[key]);
    if (length > 0 && t[0] != 0 && c != 0 && !isLetter(c)) {
      const std::uint8_t *q = text + key, *const end = text + length;
      while (q < end && (q = static_cast<const std::uint8_t *>(std::memchr(q, c, static_cast<std::size_t>(end - q))))) {
        const int start = static_cast<int>(q - text) - static_cast<int>(key);
        if (matches(start, t)) return static_cast<std::int16_t>(start);
        ++q;
      }
      s.lastChar = 0;
      return -1;
    }
    for (int start = 0; start <= length; ++start)
      if (matches(start, t)) return static_cast<std::int16_t>(start);
    return -1;
  }

  // The game's comparison at one start: the text is there and goes on with
  // no letter or '_'.
  bool matches(int start, std::string_view t) {
    std::int16_t at = static_cast<std::int16_t>(start);
    for (char ch : t) {
      readCharAt(at);
      if (upper(static_cast<std::uint8_t>(ch)) != upper(s.lastChar)) return false;
    }
    readCharAt(at);
    return !continuesLabel(s.lastChar);
  }
};

}  // namespace oop
