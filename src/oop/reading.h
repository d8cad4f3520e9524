// The game's reading routines inline, for the reader's own files: the line
// reader runs them on every line of a world's programs.
#pragma once

#include <algorithm>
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

  void readWord() {
    Word &w = s.word;
    w.length = 0;
    skipBlanks();
    s.lastChar = upper(s.lastChar);
    if (!isDigit(s.lastChar)) {
      while (isWordChar(s.lastChar)) {
        if (w.length < WordMax) w.chars[w.length++] = static_cast<char>(s.lastChar);
        readChar();
        s.lastChar = upper(s.lastChar);
      }
    }
    stepBack();
  }

  void readNumber() {
    skipBlanks();
    int digits = 0;
    unsigned value = 0;
    while (isDigit(s.lastChar)) {
      // Twenty digits are kept; of their value the low 16 bits.
      if (digits < WordMax) {
        value = (value * 10 + (s.lastChar - '0')) & 0xFFFFu;
        ++digits;
      }
      readChar();
    }
    stepBack();
    s.number = digits == 0 ? std::int16_t{-1} : static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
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
