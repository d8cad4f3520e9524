// The program rules of the world check: the # commands of object and
// scroll programs the game does not know, and the labels a program sends
// to itself that it lacks.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "world/checkrules.h"

namespace worldcheck {

namespace {

// ---- Object programs ---------------------------------------------------------------

// What the game takes as part of a word: letters, digits, '_' and ':'.
constexpr std::array<bool, 256> WordChars = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<std::size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
  return t;
}();

char lowerCase(std::uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool isLabelChar(std::uint8_t c) { return c != ':' && WordChars[c]; }

// The first eight letters of a word in lower case, one per byte, so that
// a word is told from the commands by one comparison.  A longer word gets
// LongWord, which no word of eight letters or fewer packs to.
constexpr std::uint64_t LongWord = ~std::uint64_t{0};
constexpr std::uint64_t pack(std::string_view lower) {
  if (lower.size() > 8) return LongWord;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < lower.size(); ++i) v |= std::uint64_t{static_cast<std::uint8_t>(lower[i])} << (8 * i);
  return v;
}

// A word of a program: a place in its text, compared without regard to case.
struct Word {
  const std::uint8_t *p = nullptr;
  std::size_t n = 0;
  std::uint64_t key = 0;  // pack() of the word in lower case
  bool empty() const { return n == 0; }
  std::string text() const { return std::string(reinterpret_cast<const char *>(p), n); }
};

// The key readWord gives a word of word characters.
Word makeWord(const std::uint8_t *p, std::size_t n) {
  if (n > 8) return Word{p, n, LongWord};
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < n; ++i) key |= std::uint64_t{static_cast<std::uint8_t>(p[i] | 0x20)} << (8 * i);
  return Word{p, n, key};
}

// True when w is `lower` (written in lower case) in any case.
bool is(const Word &w, std::string_view lower) {
  if (w.n != lower.size()) return false;
  if (w.n <= 8) return w.key == pack(lower);
  for (std::size_t i = 0; i < w.n; ++i)
    if (lowerCase(w.p[i]) != lower[i]) return false;
  return true;
}

bool lessWord(const Word &a, const Word &b) {
  for (std::size_t i = 0; i < a.n && i < b.n; ++i) {
    char x = lowerCase(a.p[i]), y = lowerCase(b.p[i]);
    if (x != y) return x < y;
  }
  return a.n < b.n;
}

// Labels the game sends on events; a program may leave them out.
bool isEventLabel(const Word &w) {
  switch (w.key) {
    case pack("touch"): case pack("shot"): case pack("bombed"): case pack("thud"): case pack("energize"):
    case pack("restart"):
      return true;
  }
  return false;
}

bool isColour(const Word &w) {
  switch (w.key) {
    case pack("blue"): case pack("green"): case pack("cyan"): case pack("red"): case pack("purple"):
    case pack("yellow"): case pack("white"):
      return true;
  }
  return false;
}

// ---- Eight bytes at a time ---------------------------------------------------------
// Lines and words are looked for a machine word at a time: most lines of a
// program are short, and a loop per byte would guess wrong about where it
// ends at nearly every line.

constexpr std::uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;

// The first n bytes of a word of eight, for n from 0 to 8.
constexpr std::array<std::uint64_t, 9> FirstBytes = [] {
  std::array<std::uint64_t, 9> t{};
  for (int n = 1; n <= 8; ++n) t[static_cast<std::size_t>(n)] = t[static_cast<std::size_t>(n) - 1] << 8 | 0xFF;
  return t;
}();

// The bits set in v.  (std::popcount is a library call where the machine
// has no instruction for it.)
constexpr int countBits(std::uint64_t v) {
  v -= (v >> 1) & 0x5555555555555555u;
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((v * Ones) >> 56);
}

// Eight bytes of a text, the first in the lowest byte.
std::uint64_t load8(const std::uint8_t *p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// The high bit of each byte of v that lies in lo..hi (both below 128); no
// byte of 128 or more does.  Adding 128 - lo to the low seven bits carries
// into the high bit exactly from lo on, adding 127 - hi exactly past hi,
// and neither sum carries into the next byte.
constexpr std::uint64_t bytesWithin(std::uint64_t v, unsigned lo, unsigned hi) {
  const std::uint64_t low7 = v & ~Highs;
  return (low7 + (128 - lo) * Ones) & ~(low7 + (127 - hi) * Ones) & ~v & Highs;
}

// The high bit of each byte of v that is part of a word: letters (bit 5
// set lowers them), digits, ':' (just after '9') and '_'.
constexpr std::uint64_t wordBytes(std::uint64_t v) {
  return bytesWithin(v | 0x2020202020202020u, 'a', 'z') | bytesWithin(v, '0', ':') | bytesWithin(v, '_', '_');
}

// The bytes of 64 of a text that the line scan looks for, one bit each.
struct Marks {
  std::uint64_t returns;   // carriage returns
  std::uint64_t labels;    // ':' and '\''
  std::uint64_t commands;  // '#', '/' and '?'
};

// The marks of the 64 bytes at p.
Marks marksOf64(const std::uint8_t *p) {
  Marks m{};
#if defined(__SSE2__)
  auto bits = [](__m128i eq, int at) { return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(eq))} << at; };
  const __m128i cr = _mm_set1_epi8('\r'), hash = _mm_set1_epi8('#'), colon = _mm_set1_epi8(':'),
                quote = _mm_set1_epi8('\''), question = _mm_set1_epi8('?'), bit4 = _mm_set1_epi8(0x10);
  for (int i = 0; i < 64; i += 16) {
    __m128i v;
    std::memcpy(&v, p + i, 16);
    m.returns |= bits(_mm_cmpeq_epi8(v, cr), i);
    m.labels |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, quote)), i);
    // '/' and '?' differ in bit 4 alone.
    m.commands |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, hash), _mm_cmpeq_epi8(_mm_or_si128(v, bit4), question)), i);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const std::uint8_t c = p[i];
    if (c == '\r') m.returns |= bit;
    if (c == ':' || c == '\'') m.labels |= bit;
    if (c == '#' || c == '/' || c == '?') m.commands |= bit;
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
    return Marks{m.returns >> past, m.labels >> past, m.commands >> past};
  }
  // Zeros past the end: no byte the scan looks for.
  std::uint8_t padded[64] = {};
  std::memcpy(padded, p, n);
  return marksOf64(padded);
}

// ---- Reading a line ------------------------------------------------------------------

// A place on a line of a program.  Nothing that reads on passes the line's
// carriage return, which is no blank, no word character, no digit and no
// '#', '/' or '?'; the text's end bounds the last line.
struct Line {
  const std::uint8_t *text;
  std::size_t size;   // of the whole text
  std::size_t pos;
  std::size_t start;  // of the line
};

// A word as the game reads one: blanks skipped, then letters, digits, '_'
// and ':' (nothing when it starts with a digit).  The place is left on the
// first character after it.
// (The place is copied into locals: the text's bytes could alias it, and
// the compiler would store it back after every byte.  Inlined, the word
// stays in registers; returned through memory, it is stored in halves and
// read back whole, which the processor cannot forward.)
[[gnu::always_inline]] inline Word readWord(Line &l) {
  const std::uint8_t *text = l.text;
  const std::size_t size = l.size;
  std::size_t pos = l.pos;
  if (pos + 8 <= size) {
    const std::uint64_t other = ~bytesWithin(load8(text + pos), ' ', ' ') & Highs;
    pos += other ? static_cast<std::size_t>(std::countr_zero(other)) / 8 : 8;
  }
  while (pos < size && text[pos] == ' ') ++pos;
  const std::size_t start = pos;
  if (start + 8 <= size) {
    // A word of eight or more is left to the loop below.
    const std::uint64_t v = load8(text + start);
    const std::uint64_t ends = ~wordBytes(v) & Highs;
    const std::size_t n = isDigit(text[start]) ? 0 : ends ? static_cast<std::size_t>(std::countr_zero(ends)) / 8 : 8;
    if (n < 8) {
      l.pos = start + n;
      // Setting bit 5 lowers the letters and leaves the digits and ':'
      // alone ('_' becomes 127, which no word holds).
      return Word{text + start, n, (v | 0x2020202020202020u) & ((std::uint64_t{1} << (8 * n)) - 1)};
    }
  }
  if (pos < size && !isDigit(text[pos]))
    while (pos < size && WordChars[text[pos]]) ++pos;
  l.pos = pos;
  return makeWord(text + start, pos - start);
}

void readValue(Line &l) {
  const std::uint8_t *text = l.text;
  std::size_t pos = l.pos;
  while (pos < l.size && text[pos] == ' ') ++pos;
  while (pos < l.size && isDigit(text[pos])) ++pos;
  l.pos = pos;
}

// Directions that take another direction after them: cw, ccw, opp, rndp.
void readDirection(Line &l) {
  // Each round takes a word, so a line of modifiers ends with the line.
  for (;;) {
    std::uint64_t k = readWord(l).key;
    if (k != pack("cw") && k != pack("ccw") && k != pack("opp") && k != pack("rndp")) return;
  }
}

// What a command does with the rest of its line.
enum class Command : std::uint8_t {
  Jump,                // no command: a jump to the label of that name
  Ends,                // takes the rest of the line
  If, Give, Take, Try,  // run another command after their own words
  Send, Zap, Restore,   // name a label
};

struct CommandName {
  std::string_view name;
  Command command;
};
// "throwstar" has nine letters and is looked for apart.
constexpr CommandName CommandNames[] = {
    {"if", Command::If},         {"give", Command::Give},     {"take", Command::Take},     {"try", Command::Try},
    {"send", Command::Send},     {"zap", Command::Zap},       {"restore", Command::Restore}, {"become", Command::Ends},
    {"bind", Command::Ends},     {"change", Command::Ends},   {"char", Command::Ends},     {"clear", Command::Ends},
    {"cycle", Command::Ends},    {"die", Command::Ends},      {"end", Command::Ends},      {"endgame", Command::Ends},
    {"go", Command::Ends},       {"idle", Command::Ends},     {"lock", Command::Ends},     {"play", Command::Ends},
    {"put", Command::Ends},      {"restart", Command::Ends},  {"set", Command::Ends},      {"shoot", Command::Ends},
    {"unlock", Command::Ends},   {"walk", Command::Ends},
};

// The commands by the top bits of their key times a multiplier chosen so
// that no two share a slot: one look tells a command from any other word.
constexpr int CommandSlotBits = 7;
constexpr std::size_t commandSlot(std::uint64_t key, std::uint64_t multiplier) {
  return static_cast<std::size_t>(key * multiplier >> (64 - CommandSlotBits));
}
constexpr std::uint64_t CommandMultiplier = [] {
  for (std::uint64_t m = 0x9E3779B97F4A7C15u;; m = m * 6364136223846793005u + 1442695040888963407u) {
    std::array<bool, std::size_t{1} << CommandSlotBits> used{};
    bool clash = false;
    for (const auto &c : CommandNames) {
      const std::size_t slot = commandSlot(pack(c.name), m);
      clash = clash || used[slot];
      used[slot] = true;
    }
    if (!clash) return m;
  }
}();
struct CommandSlot {
  std::uint64_t key = 0;  // 0, the key of no word, for a free slot
  Command command = Command::Jump;
};
constexpr auto CommandSlots = [] {
  std::array<CommandSlot, std::size_t{1} << CommandSlotBits> t{};
  for (const auto &c : CommandNames) t[commandSlot(pack(c.name), CommandMultiplier)] = CommandSlot{pack(c.name), c.command};
  return t;
}();

Command commandOf(const Word &w) {
  const CommandSlot &slot = CommandSlots[commandSlot(w.key, CommandMultiplier)];
  if (slot.key == w.key && !w.empty()) return slot.command;
  return w.key == LongWord && is(w, "throwstar") ? Command::Ends : Command::Jump;
}

std::string_view commandName(Command c) {
  switch (c) {
    case Command::If: return "if";
    case Command::Give: return "give";
    case Command::Take: return "take";
    case Command::Try: return "try";
    case Command::Send: return "send";
    case Command::Zap: return "zap";
    case Command::Restore: return "restore";
    default: return "";
  }
}

class ProgramChecker {
 public:
  struct Scratch;
  // The findings go to sink as notes on the board of `owner` (then each
  // starts with the stat's text) or, without one, as they are.
  ProgramChecker(const std::uint8_t *text, std::size_t length, FindingSink &sink, Scratch &scratch, KindNames &names,
                 const BoardRecord *owner = nullptr, int ownerNumber = -1, int index = 0)
      : text_(text), length_(length), sink_(sink), s_(scratch), names_(names), owner_(owner), ownerNumber_(ownerNumber),
        index_(index) {
    s_.labels.clear();
    s_.references.clear();
    s_.blocks.clear();
  }

  // The text is scanned once for the ends of its lines and the lines that
  // hold a label or a command; the labels are collected, then the commands
  // read in order, and what they send to is looked up.
  void run() {
    const std::uint8_t *text = text_;
    const std::size_t length = length_;
    std::uint64_t carry = 1;  // the text's first byte starts a line
    int lines = 0;
    for (std::size_t at = 0; at < length; at += 64) {
      const std::size_t n = std::min<std::size_t>(64, length - at);
      const Marks m = n == 64 ? marksOf64(text + at) : marksOfLast(text, length, text + at, n);
      const std::uint64_t starts = m.returns << 1 | carry;
      carry = m.returns >> 63;
      s_.blocks.push_back(Block{m.returns, starts & m.labels, starts & m.commands, lines});
      lines += countBits(m.returns);
    }
    const std::size_t count = s_.blocks.size();
    for (std::size_t b = 0; b < count; ++b)
      for (std::uint64_t starts = s_.blocks[b].labels; starts != 0; starts &= starts - 1)
        readLabels(64 * b + static_cast<std::size_t>(std::countr_zero(starts)) + 1);
    for (std::size_t b = 0; b < count; ++b) {
      for (std::uint64_t starts = s_.blocks[b].commands; starts != 0; starts &= starts - 1) {
        const int bit = std::countr_zero(starts);
        const std::size_t pos = 64 * b + static_cast<std::size_t>(bit);
        if (text[pos] == '#') {
          readCommandLine(b, bit);
        } else if (std::memchr(text + pos, '#', lineEnd(b, bit) - pos)) {
          // Moves alone send nothing: only a line with a command is read.
          Line l{text, length, pos, pos};
          runLine(l);
        }
      }
    }
    sorted_ = s_.labels.size() > 16;
    if (sorted_) std::sort(s_.labels.begin(), s_.labels.end(), lessWord);
    for (const Reference &r : s_.references) resolve(r);
  }

 private:
  // A label sent to: by #send, #zap or #restore (sender names it), or a
  // jump to it written as a command (sender Jump; after names the command
  // it follows on the line when it has no '#' of its own).
  struct Reference {
    Word word;
    Word label;  // what the program must have: the word, less a "self:" in front
    int line;
    Command sender;
    Command after;
  };

  // What reading a command line of at most MemoLength bytes came to, kept
  // by its bytes: most lines of a world's programs are repeated ("#end",
  // "#walk n"), and each new one costs the processor a guess at every turn.
  // A line refers to at most one label.
  static constexpr std::size_t MemoLength = 24;
  struct LineMemo {
    std::uint64_t bytes[3];    // the line, zeros after it
    std::uint8_t length = 0;   // 0: a free entry
    bool refers;
    std::uint8_t wordAt, wordLength, labelAt;
    Command sender, after;
  };

  // What the scan found in each 64 bytes of the text.
  struct Block {
    std::uint64_t returns;   // carriage returns
    std::uint64_t labels;    // starts of lines that start with ':' or '\''
    std::uint64_t commands;  // starts of lines that start with '#', '/' or '?'
    int linesBefore;         // lines ended before the block
  };

 public:
  // What one thread's checks keep from one program to the next (a world
  // has thousands of programs).
  struct Scratch {
    std::vector<Word> labels;
    std::vector<Reference> references;
    std::vector<Block> blocks;
    std::string start;  // what each message of the program starts with
    std::vector<LineMemo> memos;
    int memoBits = 0;  // memos has 1 << memoBits entries, or none

    // Short command lines are remembered by their bytes from here on, in a
    // table of about `entries` lines (none: each line is read anew).
    void rememberLines(std::size_t entries) {
      const std::size_t size = entries > 0 ? std::bit_ceil(std::clamp<std::size_t>(entries, 256, 4096)) : 0;
      std::vector<LineMemo>(size).swap(memos);  // none kept from an earlier check
      memoBits = size > 0 ? std::countr_zero(size) : 0;
    }
  };

 private:
  const std::uint8_t *text_;
  std::size_t length_;
  FindingSink &sink_;
  Scratch &s_;
  KindNames &names_;
  const BoardRecord *owner_;
  int ownerNumber_;
  int index_;
  bool sorted_ = false;   // s_.labels is sorted
  bool started_ = false;  // s_.start holds this program's

  // The command line that starts at bit of block b, from its memo when it
  // has one.
  void readCommandLine(std::size_t b, int bit) {
    const std::uint8_t *text = text_;
    const std::size_t pos = 64 * b + static_cast<std::size_t>(bit);
    Line l{text, length_, pos, pos};
    if (s_.memos.empty() || pos + MemoLength > length_) {
      runLine(l);
      return;
    }
    // The carriage return ends the line within MemoLength bytes, perhaps in
    // the next block.
    std::uint64_t returns = s_.blocks[b].returns >> bit;
    if (bit > 0 && b + 1 < s_.blocks.size()) returns |= s_.blocks[b + 1].returns << (64 - bit);
    const std::size_t length = returns != 0 ? static_cast<std::size_t>(std::countr_zero(returns)) : 64;
    if (length > MemoLength) {
      runLine(l);
      return;
    }
    // The line's bytes of each eight, with no test of its length that the
    // processor would have to guess.
    const int bytes = static_cast<int>(length);
    auto part = [&](int at) { return load8(text + pos + static_cast<std::size_t>(at)) & FirstBytes[std::clamp(bytes - at, 0, 8)]; };
    const std::uint64_t w0 = part(0), w1 = part(8), w2 = part(16);
    const std::uint64_t hash = (w0 * 0x9E3779B97F4A7C15u) ^ (w1 * 0xC2B2AE3D27D4EB4Fu) ^ (w2 * 0x165667B19E3779F9u) ^ length;
    LineMemo &memo = s_.memos[static_cast<std::size_t>((hash * 0xD6E8FEB86659FD93u) >> (64 - s_.memoBits))];
    if (((memo.bytes[0] ^ w0) | (memo.bytes[1] ^ w1) | (memo.bytes[2] ^ w2) | (memo.length ^ length)) == 0) {
      if (memo.refers) {
        const std::uint8_t *word = text + pos + memo.wordAt;
        s_.references.push_back(Reference{makeWord(word, memo.wordLength),
                                          makeWord(word + memo.labelAt, static_cast<std::size_t>(memo.wordLength - memo.labelAt)),
                                          lineNumber(pos), memo.sender, memo.after});
      }
      return;
    }
    const std::size_t before = s_.references.size();
    runLine(l);
    memo = LineMemo{{w0, w1, w2}, static_cast<std::uint8_t>(length), s_.references.size() > before, 0, 0, 0,
                    Command::Jump, Command::Jump};
    if (memo.refers) {
      const Reference &r = s_.references.back();
      memo.wordAt = static_cast<std::uint8_t>(r.word.p - (text + pos));
      memo.wordLength = static_cast<std::uint8_t>(r.word.n);
      memo.labelAt = static_cast<std::uint8_t>(r.label.p - r.word.p);
      memo.sender = r.sender;
      memo.after = r.after;
    }
  }

  // The carriage return after the byte at bit of block b, or the text's end.
  std::size_t lineEnd(std::size_t b, int bit) const {
    const std::uint64_t after = s_.blocks[b].returns & (~std::uint64_t{0} << bit);
    if (after != 0) return 64 * b + static_cast<std::size_t>(std::countr_zero(after));
    for (std::size_t next = b + 1; next < s_.blocks.size(); ++next)
      if (s_.blocks[next].returns != 0) return 64 * next + static_cast<std::size_t>(std::countr_zero(s_.blocks[next].returns));
    return length_;
  }

  // The number of the line that starts at pos.
  int lineNumber(std::size_t pos) const {
    const Block &b = s_.blocks[pos / 64];
    return b.linesBefore + countBits(b.returns & ((std::uint64_t{1} << (pos % 64)) - 1)) + 1;
  }

  // The labels of a line that starts with ':' or '\'', read from just after
  // that.  The game takes a label sent to as found where the line starts
  // with it and goes on with anything but a letter or '_': ":door2" is
  // found for "door" as well.  (A carriage return is no label character.)
  void readLabels(std::size_t from) {
    const std::uint8_t *text = text_;
    const std::size_t length = length_;
    if (from + 8 <= length) {
      const std::uint64_t v = load8(text + from);
      const std::uint64_t ends =
          ~(bytesWithin(v | 0x2020202020202020u, 'a', 'z') | bytesWithin(v, '0', '9') | bytesWithin(v, '_', '_')) & Highs;
      if (ends != 0) {
        const int n = std::countr_zero(ends) / 8;
        const std::uint64_t lower = v | 0x2020202020202020u;
        auto first = [](int bytes) { return (std::uint64_t{1} << (8 * bytes)) - 1; };
        for (std::uint64_t digits = bytesWithin(v, '0', '9') & first(n) & ~first(1); digits != 0; digits &= digits - 1) {
          const int d = std::countr_zero(digits) / 8;
          s_.labels.push_back(Word{text + from, static_cast<std::size_t>(d), lower & first(d)});
        }
        if (n > 0) s_.labels.push_back(Word{text + from, static_cast<std::size_t>(n), lower & first(n)});
        return;
      }
    }
    std::size_t n = from;
    while (n < length && isLabelChar(text[n])) {
      if (n > from && isDigit(text[n])) s_.labels.push_back(makeWord(text + from, n - from));
      ++n;
    }
    if (n > from) s_.labels.push_back(makeWord(text + from, n - from));
  }

  // Most programs have a handful of labels: a search costs less than a sort.
  bool hasLabel(const Word &label) const {
    if (sorted_) return std::binary_search(s_.labels.begin(), s_.labels.end(), label, lessWord);
    for (const Word &w : s_.labels)
      if (w.n == label.n && (w.n > 8 ? !lessWord(w, label) && !lessWord(label, w) : w.key == label.key)) return true;
    return false;
  }

  void resolve(const Reference &r) {
    const Word &label = r.label;
    if (hasLabel(label)) return;
    if (!started_) {
      s_.start.clear();
      if (owner_) {
        appendStat(s_.start, names_, *owner_, index_);
        s_.start += ", ";
      }
      s_.start += "line ";
      started_ = true;
    }
    {
      constexpr std::string_view NoLabel = ": the program has no label ",
                                 NoCommand = " is no command the game knows and no label of the program";
      Pieces m(sink_.begin(false, owner_ ? ownerNumber_ : -1),
               s_.start.size() + 11 + r.word.n + label.n + 32 + NoLabel.size() + NoCommand.size());
      m.put(s_.start);
      m.number(r.line);
      if (r.sender != Command::Jump) {
        m.put(": #");
        m.put(commandName(r.sender));
        m.put(' ');
        m.put(r.word.p, r.word.n);
        m.put(NoLabel);
        m.put(label.p, label.n);
      } else {
        if (r.after != Command::Jump) {
          m.put(": \"");
          m.put(r.word.p, r.word.n);
          m.put("\" after #");
          m.put(commandName(r.after));
        } else {
          m.put(": #");
          m.put(r.word.p, r.word.n);
        }
        m.put(NoCommand);
      }
    }
    sink_.end();
  }

  // A label sent to that can be checked.
  void refer(const Word &word, const Line &l, Command sender, Command after) {
    Word label = word;
    if (label.n > 5 && is(makeWord(label.p, 5), "self:")) label = makeWord(label.p + 5, label.n - 5);
    // "name:label", "all:label" and "others:label" reach other objects;
    // only the program's own labels can be checked.
    if (label.empty() || std::memchr(label.p, ':', label.n) || isEventLabel(label)) return;
    s_.references.push_back(Reference{word, label, lineNumber(l.start), sender, after});
  }

  // Runs through a line as the game reads it: at the start of an
  // instruction, moves, then a command or the end of what runs on this
  // line (a label, comment, name or text line); a command may run another
  // command after it on the same line.
  void runLine(Line &l) {
    bool atCommand = false;
    Command after = Command::Jump;  // the command this one follows without a '#'
    for (;;) {
      if (!atCommand) {
        if (l.pos >= l.size) return;
        std::uint8_t c = l.text[l.pos];
        if (c != '/' && c != '?' && c != '#') return;
        ++l.pos;
        if (c == '#') atCommand = true;
        else readDirection(l);
        after = Command::Jump;
        continue;
      }
      Word word = readWord(l);
      if (word.key == pack("then")) word = readWord(l);
      if (word.empty()) {
        // "#if blocked n #walk s": the '#' of the next command follows.
        atCommand = false;
        continue;
      }
      const Command command = commandOf(word);
      switch (command) {
        case Command::If: {
          Word condition = readWord(l);
          while (condition.key == pack("not")) condition = readWord(l);
          if (condition.key == pack("blocked")) {
            readDirection(l);
          } else if (condition.key == pack("any")) {
            if (isColour(readWord(l))) readWord(l);
          }
          after = command;
          continue;  // the command run when the condition holds
        }
        case Command::Give:
        case Command::Take:
          after = command;
          readWord(l);
          readValue(l);
          continue;  // the command run when the counter would go below zero
        case Command::Try:
          readDirection(l);
          after = command;
          continue;  // the command run when the way is blocked
        case Command::Send:
        case Command::Zap:
        case Command::Restore:
          refer(readWord(l), l, command, Command::Jump);
          return;
        case Command::Ends:
          return;
        case Command::Jump:
          // Any other word is a jump to that label: the game stops the
          // object with "Bad command" when the label is not there.
          refer(word, l, Command::Jump, after);
          return;
      }
      return;
    }
  }
};

}  // namespace

struct ProgramScratch {
  ProgramChecker::Scratch lines;
};

CheckScratch::CheckScratch(KindNames &kindNames) : names(kindNames), programs(std::make_unique<ProgramScratch>()) {}
CheckScratch::~CheckScratch() = default;

void CheckScratch::rememberLines(std::size_t entries) { programs->lines.rememberLines(entries); }

void checkProgramWith(CheckScratch &scratch, const std::uint8_t *text, std::size_t length, FindingSink &sink,
                      const BoardRecord *owner, int ownerNumber, int index) {
  ProgramChecker(text, length, sink, scratch.programs->lines, scratch.names, owner, ownerNumber, index).run();
}

}  // namespace worldcheck

using namespace worldcheck;

void checkProgram(const std::uint8_t *text, std::size_t length, std::vector<std::string> &out) {
  struct Sink : FindingSink {
    std::vector<std::string> &out;
    explicit Sink(std::vector<std::string> &o) : out(o) {}
    std::string &begin(bool, int) override { return out.emplace_back(); }
  } sink(out);
  KindNames names;
  CheckScratch scratch(names);
  checkProgramWith(scratch, text, length, sink);
}

