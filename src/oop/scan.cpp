// The line scan: where a program's label lines and running lines start,
// 64 bytes at a time.  Most lines of a program are short, and a loop per
// byte would guess wrong about where each ends at nearly every line.
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "oop/reading.h"

namespace oop {

namespace {

// The bytes of 64 that the scan looks for, one bit each.
struct Marks {
  std::uint64_t returns;  // carriage returns
  std::uint64_t labels;   // ':' and '\''
  std::uint64_t runs;     // '#', '/', '?' and '!'
};

Marks marksOf64(const std::uint8_t *p) {
  Marks m{};
#if defined(__SSE2__)
  auto bits = [](__m128i eq, int at) { return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(eq))} << at; };
  const __m128i cr = _mm_set1_epi8('\r'), hash = _mm_set1_epi8('#'), colon = _mm_set1_epi8(':'),
                quote = _mm_set1_epi8('\''), question = _mm_set1_epi8('?'), bit1 = _mm_set1_epi8(0x02),
                bit4 = _mm_set1_epi8(0x10);
  for (int i = 0; i < 64; i += 16) {
    __m128i v;
    std::memcpy(&v, p + i, 16);
    m.returns |= bits(_mm_cmpeq_epi8(v, cr), i);
    m.labels |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, quote)), i);
    // '!' and '#' differ in bit 1 alone, '/' and '?' in bit 4 alone.
    m.runs |= bits(_mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, bit1), hash), _mm_cmpeq_epi8(_mm_or_si128(v, bit4), question)), i);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const std::uint8_t c = p[i];
    if (c == Return) m.returns |= bit;
    if (c == ':' || c == '\'') m.labels |= bit;
    if (c == '#' || c == '/' || c == '?' || c == '!') m.runs |= bit;
  }
#endif
  return m;
}

// The marks of the n bytes (at most 64) at p, the last of a text of size
// bytes that starts at text.
Marks marksOfLast(const std::uint8_t *text, std::size_t size, const std::uint8_t *p, std::size_t n) {
  if (n == 64) return marksOf64(p);
  if (size >= 64) {
    // The text's last 64 bytes, less those already scanned.
    const Marks m = marksOf64(text + size - 64);
    const int past = static_cast<int>(64 - n);
    return Marks{m.returns >> past, m.labels >> past, m.runs >> past};
  }
  // Zeros past the end: no byte the scan looks for.
  std::uint8_t padded[64] = {};
  std::memcpy(padded, p, n);
  return marksOf64(padded);
}

// The bits set in v.  (std::popcount is a library call where the machine
// has no instruction for it.)
constexpr int countBits(std::uint64_t v) {
  v -= (v >> 1) & 0x5555555555555555u;
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((v * 0x0101010101010101u) >> 56);
}

}  // namespace

void scanLines(const Program &p, LineScan &out) {
  out.labels.clear();
  out.runs.clear();
  out.blockReturns.clear();
  const std::size_t length = static_cast<std::size_t>(lengthOf(p));
  std::uint64_t carry = 1;  // the text's first byte starts a line
  // Lines from here on wait for their carriage return.
  std::size_t openLabels = 0, openRuns = 0;
  int lines = 0;
  for (std::size_t at = 0; at < length; at += 64) {
    const std::size_t n = std::min<std::size_t>(64, length - at);
    const Marks m = marksOfLast(p.text, length, p.text + at, n);
    const std::uint64_t starts = m.returns << 1 | carry;
    carry = m.returns >> 63;
    out.blockReturns.push_back(m.returns);
    // The lines still open end at this block's first carriage return.
    if (m.returns != 0) {
      const int end = static_cast<int>(at) + std::countr_zero(m.returns);
      for (; openLabels < out.labels.size(); ++openLabels) out.labels[openLabels].end = end;
      for (; openRuns < out.runs.size(); ++openRuns) out.runs[openRuns].end = end;
    }
    auto add = [&](std::vector<LineScan::Run> &lines, std::size_t &open, std::uint64_t found) {
      for (std::uint64_t s = found; s != 0; s &= s - 1) {
        const int bit = std::countr_zero(s);
        const std::uint64_t after = m.returns & (~std::uint64_t{0} << bit);
        lines.push_back(LineScan::Run{static_cast<int>(at) + bit, after != 0 ? static_cast<int>(at) + std::countr_zero(after) : -1});
        if (after != 0) ++open;
      }
    };
    add(out.labels, openLabels, starts & m.labels);
    add(out.runs, openRuns, starts & m.runs);
    lines += countBits(m.returns);
  }
  for (; openLabels < out.labels.size(); ++openLabels) out.labels[openLabels].end = static_cast<int>(length);
  for (; openRuns < out.runs.size(); ++openRuns) out.runs[openRuns].end = static_cast<int>(length);
  // A last line without a carriage return is a line too.
  out.lines = lines + (length > 0 && p.text[length - 1] != Return ? 1 : 0);
}

int LineScan::lineOf(int at) const {
  if (at < 0) return 1;
  const std::size_t block = static_cast<std::size_t>(at) / 64;
  if (block >= blockReturns.size()) return lines;
  int before = 0;
  for (std::size_t b = 0; b < block; ++b) before += countBits(blockReturns[b]);
  return before + countBits(blockReturns[block] & ((std::uint64_t{1} << (at % 64)) - 1)) + 1;
}

}  // namespace oop
