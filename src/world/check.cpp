// Checking a world against what the game plays: board count, board record
// size, stat count and the player's stat are limits past which the game
// fails; broken exits, passages and binds, stacked or misplaced stats and
// faults in object programs are notes.
#include "world/check.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data/elements.h"

namespace {

// ---- The game's element table ---------------------------------------------------

// Per kind of ZZT 3.2: whether the game gives it a stat, and whether it
// misbehaves without one (touching it reads a stat that is not there).
// Creatures, duplicators and the like without a stat simply stand still,
// which authors use on purpose.
struct GameKind {
  bool hasStat;
  bool needsStat;
};
constexpr std::array<GameKind, ElementKinds> GameKinds = {{
    {false, false},  // 0 empty
    {false, false},  // 1 board edge
    {true, false},   // 2 messenger
    {true, false},   // 3 monitor
    {true, false},   // 4 player
    {false, false},  // 5 ammo
    {false, false},  // 6 torch
    {false, false},  // 7 gem
    {false, false},  // 8 key
    {false, false},  // 9 door
    {true, true},    // 10 scroll
    {true, true},    // 11 passage
    {true, false},   // 12 duplicator
    {true, true},    // 13 bomb
    {false, false},  // 14 energizer
    {true, false},   // 15 star
    {true, false},   // 16 clockwise conveyor
    {true, false},   // 17 counter-clockwise conveyor
    {true, false},   // 18 bullet
    {false, false},  // 19 water
    {false, false},  // 20 forest
    {false, false},  // 21 solid
    {false, false},  // 22 normal
    {false, false},  // 23 breakable
    {false, false},  // 24 boulder
    {false, false},  // 25 slider north-south
    {false, false},  // 26 slider east-west
    {false, false},  // 27 fake
    {false, false},  // 28 invisible
    {true, false},   // 29 blink wall
    {true, true},    // 30 transporter
    {false, false},  // 31 line
    {false, false},  // 32 ricochet
    {false, false},  // 33 horizontal blink ray
    {true, false},   // 34 bear
    {true, false},   // 35 ruffian
    {true, true},    // 36 object
    {true, false},   // 37 slime
    {true, false},   // 38 shark
    {true, false},   // 39 spinning gun
    {true, false},   // 40 pusher
    {true, false},   // 41 lion
    {true, false},   // 42 tiger
    {false, false},  // 43 vertical blink ray
    {true, false},   // 44 centipede head
    {true, false},   // 45 centipede segment
    {false, false},  // 46 (unused)
    {false, false},  // 47 blue text
    {false, false},  // 48 green text
    {false, false},  // 49 cyan text
    {false, false},  // 50 red text
    {false, false},  // 51 purple text
    {false, false},  // 52 yellow text
    {false, false},  // 53 white text
}};

// A kind outside the game's table has no stat there either.
GameKind gameKind(int kind) { return kind >= 0 && kind < ElementKinds ? GameKinds[static_cast<std::size_t>(kind)] : GameKind{}; }

// The kinds that need a stat, one bit each, for a look at every cell.
constexpr std::uint64_t NeedsStatKinds = [] {
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < GameKinds.size(); ++k)
    if (GameKinds[k].needsStat) bits |= std::uint64_t{1} << k;
  return bits;
}();
bool needsStat(int kind) { return static_cast<unsigned>(kind) < 64 && (NeedsStatKinds >> kind & 1) != 0; }

// The decimal form of n, in at most 11 characters of digits[12]: where it
// starts (it ends at digits + 12).
const char *decimal(int n, char (&digits)[12]) {
  char *at = digits + 12;
  unsigned u = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  do {
    *--at = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (n < 0) *--at = '-';
  return at;
}

void appendNumber(std::string &s, int n) {
  char digits[12];
  const char *at = decimal(n, digits);
  s.append(at, static_cast<std::size_t>(digits + 12 - at));
}

// A message put together from pieces and appended to a string at once
// (an append of each piece would cost a call, and growing the string
// first would clear what the pieces then overwrite).  The pieces take at
// most what the constructor is told.
class Pieces {
 public:
  Pieces(std::string &s, std::size_t most) : s_(s) {
    if (most > sizeof near_) {
      far_.resize(most);
      start_ = far_.data();
    }
    p_ = start_;
  }
  ~Pieces() { s_.append(start_, static_cast<std::size_t>(p_ - start_)); }
  Pieces(const Pieces &) = delete;
  Pieces &operator=(const Pieces &) = delete;

  void put(std::string_view v) {
    std::memcpy(p_, v.data(), v.size());
    p_ += v.size();
  }
  void put(const std::uint8_t *bytes, std::size_t n) {
    std::memcpy(p_, bytes, n);
    p_ += n;
  }
  void put(char c) { *p_++ = c; }
  // A number of at most 11 characters.
  void number(int n) {
    char digits[12];
    const char *at = decimal(n, digits);
    put(std::string_view(at, static_cast<std::size_t>(digits + 12 - at)));
  }

 private:
  std::string &s_;
  char near_[512];
  std::string far_;  // for a message too long for near_
  char *start_ = near_;
  char *p_;
};

void appendCell(std::string &s, int x, int y) {
  s += '(';
  appendNumber(s, x);
  s += ',';
  appendNumber(s, y);
  s += ')';
}

std::string cellText(int x, int y) {
  std::string s;
  appendCell(s, x, y);
  return s;
}

// The element table's names as one check of a world needs them: the first
// finding that names a kind, on whichever thread, runs beforeKindNames (and
// clears it) while the others wait; once that has failed, every finding
// that names a kind fails as it did.
class KindNames {
 public:
  const std::string &of(int kind) {
    if (!ready_.load(std::memory_order_acquire)) prepare();
    return elementNameOf(kind);
  }

 private:
  void prepare() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) std::rethrow_exception(failed_);
    if (ready_.load(std::memory_order_relaxed)) return;
    void (*load)() = beforeKindNames;
    beforeKindNames = nullptr;
    if (load) {
      try {
        load();
      } catch (...) {
        failed_ = std::current_exception();
        throw;
      }
    }
    ready_.store(true, std::memory_order_release);
  }
  std::atomic<bool> ready_{false};
  std::mutex mutex_;
  std::exception_ptr failed_;
};

// The name the element table gives a kind, or "kind N" for one it does
// not name (a kind past the table, or no table loaded).
void appendKind(std::string &s, KindNames &names, int kind) {
  const std::string &name = names.of(kind);
  if (kind >= 0 && kind < ElementKinds && !name.empty()) {
    s += name;
  } else {
    s += "kind ";
    appendNumber(s, kind);
  }
}

std::string kindName(KindNames &names, int kind) {
  std::string s;
  appendKind(s, names, kind);
  return s;
}

// "Object stat 5 at (12,7)", or "stat 5 at (0,0)" for a stat off the board.
// (Every program with a finding starts its messages with one.)
void appendStat(std::string &s, KindNames &names, const BoardRecord &b, int i) {
  const StatRecord &st = b.stats[static_cast<std::size_t>(i)];
  const int kind = st.onBoard() ? b.kind[st.y() - 1][st.x() - 1] : -1;
  const std::string_view name = kind >= 0 ? std::string_view(names.of(kind)) : std::string_view();
  Pieces m(s, name.size() + 64);
  if (kind >= 0) {
    if (kind < ElementKinds && !name.empty()) {
      m.put(name);
    } else {
      m.put("kind ");
      m.number(kind);
    }
    m.put(' ');
  }
  m.put("stat ");
  m.number(i);
  m.put(" at (");
  m.number(st.x());
  m.put(',');
  m.number(st.y());
  m.put(')');
}

std::string statText(KindNames &names, const BoardRecord &b, int i) {
  std::string s;
  appendStat(s, names, b, i);
  return s;
}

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
  ProgramChecker(const std::uint8_t *text, std::size_t length, FindingSink &sink, Scratch &scratch,
                 const BoardRecord *owner = nullptr, int ownerNumber = -1, int index = 0)
      : text_(text), length_(length), sink_(sink), s_(scratch), owner_(owner), ownerNumber_(ownerNumber), index_(index) {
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
  // has thousands of programs), and the names of the kinds as the check
  // of the world gets them.  A thread has its own, so that threads that
  // check the boards of one world share nothing but the names.
  struct Scratch {
    explicit Scratch(KindNames &kindNames) : names(kindNames) {}
    KindNames &names;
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
        appendStat(s_.start, s_.names, *owner_, index_);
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

// A finding whose message is the texts and numbers given, one after the other.
template <typename... Parts> void add(FindingSink &out, bool limit, int board, const Parts &...parts) {
  std::string &m = out.begin(limit, board);
  auto append = [&m](const auto &part) {
    if constexpr (std::is_integral_v<std::decay_t<decltype(part)>>) appendNumber(m, part);
    else m += part;
  };
  (append(parts), ...);
  out.end();
}

using Scratch = ProgramChecker::Scratch;

// checkBoard with the scratch of the thread it runs on.
void checkBoardWith(Scratch &scratch, const BoardRecord &b, int number, const ProgramViews &programs,
                    const RecordFacts &facts, int lastBoard, FindingSink &out, bool notes) {
  KindNames &names = scratch.names;
  const int n = number;
  const int count = b.statsInUse() - 1;  // the last stat in use; -1 for none

  // Limits.
  if (facts.savedSize > GameMaxBoardSize)
    add(out, true, n, facts.savedSize, " bytes; the game plays at most ", GameMaxBoardSize);
  if (count > GameMaxStatCount)
    add(out, true, n, count, " stats; the game plays at most ", GameMaxStatCount, " besides the player");
  if (count < 0) {
    add(out, true, n, "no stat 0; the game needs one on the player");
  } else {
    const StatRecord &p = b.stats[0];
    if (!p.onBoard())
      add(out, true, n, "stat 0 at ", cellText(p.x(), p.y()), " is off the board; the game needs it on the player");
    else if (b.kind[p.y() - 1][p.x() - 1] != KindPlayer)
      add(out, true, n, "stat 0 at ", cellText(p.x(), p.y()), " is on ", kindName(names, b.kind[p.y() - 1][p.x() - 1]),
          "; the game needs it on the player");
  }

  if (!notes) return;

  // Exits and passages to boards the world lacks.
  for (const BoardExit &e : BoardExits) {
    int to = b.info.u8(e.field);
    if (to > lastBoard) add(out, false, n, "exit ", e.name, " leads to board ", to, ", which the world does not have");
  }

  // Stats one by one.
  for (int i = 0; i <= count; ++i) {
    const StatRecord &s = b.stats[static_cast<std::size_t>(i)];
    int length = s.programLength();
    if (length < 0 && -length > count)
      add(out, false, n, statText(names, b, i), " runs the program of stat ", -length, ", which the board does not have");
    if (!s.onBoard()) {
      if (i > 0) add(out, false, n, statText(names, b, i), " is off the board");
      continue;
    }
    int kind = b.kind[s.y() - 1][s.x() - 1];
    if (kind == KindPassage && s.u8(StatRecord::P3) > lastBoard)
      add(out, false, n, statText(names, b, i), " leads to board ", s.u8(StatRecord::P3), ", which the world does not have");
    if (i > 0 && !gameKind(kind).hasStat)
      add(out, false, n, "stat ", i, " at ", cellText(s.x(), s.y()), " is on ", kindName(names, kind), ", which has no stat in the game");
  }
  // Cells: stacked stats, and kinds that need a stat without one.  The
  // reader leaves on each cell the highest stat standing there, so a stat
  // that is not its cell's own shares the cell.
  const std::int16_t *kinds = &b.kind[0][0], *cellStats = &b.statAt[0][0];
  auto cellOf = [&b](int i) {
    const StatRecord &s = b.stats[static_cast<std::size_t>(i)];
    return s.onBoard() ? (s.y() - 1) * BoardWidth + (s.x() - 1) : -1;
  };
  std::vector<int> shared;  // cells of more than one stat, by their lowest stat
  for (int i = 0; i <= count; ++i) {
    int cell = cellOf(i);
    if (cell >= 0 && cellStats[cell] != i && std::find(shared.begin(), shared.end(), cell) == shared.end())
      shared.push_back(cell);
  }
  // A long stack names its first three stats.
  constexpr int Named = 3;
  for (int cell : shared) {
    std::string list = "stats ";
    int many = 0;
    for (int i = 0; i <= count; ++i)
      if (cellOf(i) == cell) ++many;
    const int named = many > Named + 1 ? Named : many;
    for (int i = 0, k = 0; i <= count && k < named; ++i) {
      if (cellOf(i) != cell) continue;
      if (k > 0) list += k + 1 == named && named == many ? " and " : ", ";
      appendNumber(list, i);
      ++k;
    }
    if (named < many) {
      list += " and ";
      appendNumber(list, many - named);
      list += " more";
    }
    list += many == 2 ? " are both at " : " are all at ";
    appendCell(list, cell % BoardWidth + 1, cell / BoardWidth + 1);
    add(out, false, n, std::string_view(list));
  }
  // One note per kind: a board may use a whole wall of them as decoration.
  // A cell has one highest stat, so the cells of a kind less those with a
  // stat are those without; only then are the cells looked through.
  std::array<int, ElementKinds> missing{}, firstMissing{};
  for (int i = 0; i <= count; ++i) {
    int cell = cellOf(i);
    if (cell >= 0 && cellStats[cell] == i && needsStat(kinds[cell])) --missing[static_cast<std::size_t>(kinds[cell])];
  }
  for (int kind = 0; kind < ElementKinds; ++kind) {
    if (!needsStat(kind)) continue;
    int &many = missing[static_cast<std::size_t>(kind)];
    many += facts.cellsOfKind[static_cast<std::size_t>(kind)];
    if (many <= 0) continue;
    int cell = 0;
    while (cell < BoardWidth * BoardHeight && (kinds[cell] != kind || cellStats[cell] >= 0)) ++cell;
    firstMissing[static_cast<std::size_t>(kind)] = cell;
  }
  for (int kind = 0; kind < ElementKinds; ++kind) {
    int many = missing[static_cast<std::size_t>(kind)], cell = firstMissing[static_cast<std::size_t>(kind)];
    if (many <= 0) continue;
    std::string where = cellText(cell % BoardWidth + 1, cell / BoardWidth + 1);
    if (many == 1)
      add(out, false, n, kindName(names, kind), " at ", where, " has no stat; the game needs one there");
    else
      add(out, false, n, many, " cells of ", kindName(names, kind), " have no stat, the first at ", where, "; the game needs one on each");
  }

  // Object and scroll programs.
  for (const ProgramView &p : programs) {
    if (p.index < 0 || p.index > count) continue;
    const StatRecord &s = b.stats[static_cast<std::size_t>(p.index)];
    if (!s.onBoard()) continue;
    int kind = b.kind[s.y() - 1][s.x() - 1];
    if (kind != KindObject && kind != KindScroll) continue;
    ProgramChecker(p.text, static_cast<std::size_t>(p.length), out, scratch, &b, n, p.index).run();
  }
}
}  // namespace

void checkProgram(const std::uint8_t *text, std::size_t length, std::vector<std::string> &out) {
  struct Sink : FindingSink {
    std::vector<std::string> &out;
    explicit Sink(std::vector<std::string> &o) : out(o) {}
    std::string &begin(bool, int) override { return out.emplace_back(); }
  } sink(out);
  KindNames names;
  Scratch scratch(names);
  ProgramChecker(text, length, sink, scratch).run();
}

void checkBoard(const BoardRecord &b, int number, const ProgramViews &programs, const RecordFacts &facts, int lastBoard,
                FindingSink &out, bool notes) {
  KindNames names;
  Scratch scratch(names);
  checkBoardWith(scratch, b, number, programs, facts, lastBoard, out, notes);
}

int WorldCheck::limits() const {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(), [](const CheckFinding &f) { return f.limit; }));
}

int WorldCheck::notes() const { return static_cast<int>(findings.size()) - limits(); }

int WorldCheck::boardsPastLimits() const {
  std::vector<bool> past(static_cast<std::size_t>(std::max(boards, 0)), false);
  for (int b = GameLastBoard + 1; b < boards; ++b) past[static_cast<std::size_t>(b)] = true;
  for (const auto &f : findings)
    if (f.limit && f.board >= 0 && f.board < boards) past[static_cast<std::size_t>(f.board)] = true;
  return static_cast<int>(std::count(past.begin(), past.end(), true));
}

namespace {
// Findings kept to be handed on later, each as the sink would have had it:
// begun, its message, and ended (a check that throws leaves its last
// finding perhaps not ended).
class KeptFindings : public FindingSink {
 public:
  std::string &begin(bool limit, int board) override {
    entries_.push_back(Entry{limit, board, text_.size(), Open});
    return text_;
  }
  void end() override { entries_.back().end = text_.size(); }
  void clear() {
    entries_.clear();
    text_.clear();
  }
  void handOn(FindingSink &out) const {
    for (const Entry &e : entries_) {
      out.begin(e.limit, e.board).append(text_, e.start, (e.end == Open ? text_.size() : e.end) - e.start);
      if (e.end != Open) out.end();
    }
  }

 private:
  static constexpr std::size_t Open = ~std::size_t{0};
  struct Entry {
    bool limit;
    int board;
    std::size_t start, end;  // of its message in text_; end Open: not ended
  };
  std::vector<Entry> entries_;
  std::string text_;  // the messages one after the other
};

// The threads that check the boards of a world.  Only /check, which runs
// in place of the editor, checks on threads: the editor's loop never comes
// here (its check of a save runs on its own thread, one board after the
// other), and the threads share nothing with it.  Each board is decoded
// where its record starts and checked by whichever thread takes it, into
// a slot of its own, with that thread's scratch.  The calling thread,
// which takes boards too while the next to hand on is not ready, hands the
// findings on in board order, stopping at the first board that cannot be
// read, so that they are those of one thread reading the world in order,
// in the same order, and the message is the same.  The threads run at most
// a few boards ahead of the findings handed on, so that a large world's
// boards and findings do not pile up in memory.
class CheckingPool {
 public:
  // The boards that start at starts of the world in bytes whose last board
  // is lastBoard, their findings for out, on the calling thread and up to
  // threads - 1 more.
  CheckingPool(const std::vector<std::uint8_t> &bytes, const std::string &fileName, const std::vector<std::size_t> &starts,
               int lastBoard, std::size_t threads, KindNames &names, bool notes, FindingSink &out)
      : bytes_(bytes), fileName_(fileName), starts_(starts), lastBoard_(lastBoard), names_(names), notes_(notes),
        mine_(names) {
    ahead_ = 4 * threads;
    for (std::size_t i = 0; i < ahead_; ++i) {
      slots_.push_back(std::make_unique<Slot>());
      slots_.back()->part = out.newPart();
    }
    remember(mine_);
    for (std::size_t t = 1; t < threads; ++t) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error &) {
        break;  // fewer threads, or none: the calling thread checks the rest
      }
    }
  }
  ~CheckingPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wanted_.notify_all();
    for (auto &t : threads_) t.join();
  }
  CheckingPool(const CheckingPool &) = delete;
  CheckingPool &operator=(const CheckingPool &) = delete;

  int threads() const { return static_cast<int>(threads_.size()) + 1; }
  int finishedEarly() const { return finishedEarly_; }

  // Hands on the findings of the boards in order, the world's own (given
  // by world) before board 0's, up to the first board that cannot be read;
  // returns its message, or "".  What a board's check threw is thrown
  // once the findings before it have gone.
  std::string handOn(FindingSink &out, const std::function<void()> &world) {
    for (std::size_t i = 0; i < starts_.size(); ++i) {
      Slot &slot = *slots_[i % ahead_];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!slot.done) {
          if (next_ < starts_.size() && next_ < handed_ + ahead_) {
            const std::size_t j = next_++;
            lock.unlock();
            run(mine_, j);
            lock.lock();
          } else {
            done_.wait(lock);
          }
        }
      }
      if (i > 0 && slot.finishedAs < lastFinished_) ++finishedEarly_;
      lastFinished_ = std::max(lastFinished_, slot.finishedAs);
      if (!slot.error.empty()) return slot.error;
      if (i == 0) world();
      if (slot.part) {
        out.takePart(*slot.part);
      } else {
        out.board(slot.board, static_cast<int>(i));
        slot.found.handOn(out);
      }
      if (slot.thrown) std::rethrow_exception(slot.thrown);
      bool waited;  // a thread waits for the board that may now be taken
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.done = false;
        waited = next_ == handed_ + ahead_ && next_ < starts_.size();
        ++handed_;
      }
      if (waited) wanted_.notify_one();
    }
    return "";
  }

 private:
  struct Slot {
    BoardRecord board;
    ProgramViews programs;
    RecordFacts facts;
    std::string error;  // the reader's message for the board
    std::unique_ptr<FindingSink> part;  // the findings, when the sink makes parts
    KeptFindings found;                 // the findings, when it does not
    std::exception_ptr thrown;
    bool done = false;
    std::size_t finishedAs = 0;  // how many boards were checked before it
  };

  // Worlds repeat their lines across boards: each thread remembers those it
  // has read.
  void remember(Scratch &scratch) {
    if (!notes_) return;
    try {
      scratch.rememberLines(bytes_.size() / 256);
    } catch (const std::bad_alloc &) {
      // Each line is then read anew.
    }
  }

  void work() {
    Scratch scratch(names_);
    remember(scratch);
    for (;;) {
      std::size_t i;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wanted_.wait(lock, [&] { return stop_ || next_ >= starts_.size() || next_ < handed_ + ahead_; });
        if (stop_ || next_ >= starts_.size()) return;
        i = next_++;
      }
      run(scratch, i);
    }
  }

  // Board i, taken by this thread, checked into its slot.
  void run(Scratch &scratch, std::size_t i) {
    Slot &slot = *slots_[i % ahead_];
    try {
      check(scratch, slot, i);
    } catch (...) {
      slot.thrown = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.done = true;
      slot.finishedAs = finished_++;
    }
    done_.notify_one();
  }

  // Board i decoded, as a reading in order decodes it, and checked.
  void check(Scratch &scratch, Slot &slot, std::size_t i) {
    slot.programs.clear();
    slot.found.clear();
    slot.thrown = nullptr;
    slot.error.clear();
    slot.board = BoardRecord{};
    std::size_t pos = starts_[i];
    ProgramViews &views = slot.programs;
    slot.error = decodeBoardBytes(
        bytes_.data(), bytes_.size(), pos, slot.board,
        [&views](int index, const std::uint8_t *text, int length) { views.push_back(ProgramView{index, text, length}); },
        fileName_, &slot.facts);
    if (!slot.error.empty()) return;
    if (slot.part) slot.part->board(slot.board, static_cast<int>(i));
    checkBoardWith(scratch, slot.board, static_cast<int>(i), slot.programs, slot.facts, lastBoard_,
                   slot.part ? *slot.part : slot.found, notes_);
  }

  const std::vector<std::uint8_t> &bytes_;
  const std::string &fileName_;
  const std::vector<std::size_t> &starts_;
  const int lastBoard_;
  KindNames &names_;
  const bool notes_;
  Scratch mine_;  // the calling thread's
  std::size_t ahead_ = 0;
  std::vector<std::unique_ptr<Slot>> slots_;  // board i's is slots_[i % ahead_]
  // Under mutex_ (handed_ is changed by the calling thread alone):
  std::size_t next_ = 0, handed_ = 0, finished_ = 0;
  bool stop_ = false;
  // The calling thread's own:
  std::size_t lastFinished_ = 0;
  int finishedEarly_ = 0;
  std::mutex mutex_;
  std::condition_variable wanted_, done_;
  std::vector<std::thread> threads_;
};
}  // namespace

std::string checkWorld(const std::vector<std::uint8_t> &bytes, const std::string &fileName, FindingSink &out,
                       int &boards, bool notes, int workers, CheckRun *run) {
  if (run) *run = CheckRun{};
  KindNames names;
  auto worldFinding = [&](int last) {
    if (last > GameLastBoard)
      add(out, true, -1, last + 1, " boards; the game plays at most ", GameLastBoard + 1, " (0 to ", GameLastBoard, ")");
  };
  if (workers != 1) {
    WorldHeader header;
    std::vector<std::size_t> starts;
    std::string error = worldRecordStarts(bytes, fileName, header, starts);
    const int last = header.i16(WorldHeader::LastBoard);
    std::size_t threads = static_cast<std::size_t>(workers);
    if (workers < 0) {
      // Starting a thread and handing boards to it costs about what
      // checking a few hundred kilobytes does: a small world is checked
      // on the calling thread alone.
      constexpr std::size_t BytesPerThread = std::size_t{512} << 10;
      threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), bytes.size() / BytesPerThread);
    }
    threads = std::min(threads, starts.size());
    if (error.empty() && threads >= 2) {
      CheckingPool pool(bytes, fileName, starts, last, threads, names, notes, out);
      error = pool.handOn(out, [&] { worldFinding(last); });
      if (run) *run = CheckRun{pool.threads(), pool.finishedEarly()};
      boards = error.empty() ? last + 1 : 0;
      return error;
    }
  }

  int last = -1;
  Scratch scratch(names);
  // Worlds repeat their lines across boards: the memo goes with the check.
  if (notes) scratch.rememberLines(bytes.size() / 256);
  std::string error = decodeWorldRecords(
      bytes, fileName, [&](const WorldHeader &header, int number, BoardRecord &decoded, const ProgramViews &programs, const RecordFacts &facts) {
        last = header.i16(WorldHeader::LastBoard);
        if (number == 0) worldFinding(last);
        out.board(decoded, number);
        checkBoardWith(scratch, decoded, number, programs, facts, last, out, notes);
      });
  boards = error.empty() ? last + 1 : 0;
  return error;
}

WorldCheck checkWorldBytes(const std::vector<std::uint8_t> &bytes, const std::string &fileName, bool notes) {
  struct Keep : FindingSink {
    WorldCheck &c;
    explicit Keep(WorldCheck &check) : c(check) {}
    void board(const BoardRecord &b, int) override {
      c.boardNames.push_back(countedToText(b.header.at(BoardHeader::Name), BoardHeader::NameCapacity));
    }
    std::string &begin(bool limit, int board) override {
      return c.findings.emplace_back(CheckFinding{limit, board, {}}).message;
    }
  };
  WorldCheck result;
  Keep keep(result);
  result.error = checkWorld(bytes, fileName, keep, result.boards, notes);
  if (!result.error.empty()) {
    result.findings.clear();
    result.boardNames.clear();
  }
  return result;
}

void (*beforeKindNames)() = nullptr;
