// Checking a world against what the game plays: board count, board record
// size, stat count and the player's stat are limits past which the game
// fails; broken exits, passages and binds, stacked or misplaced stats and
// faults in object programs are notes.
#include "world/check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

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

void appendNumber(std::string &s, int n) {
  char digits[12];
  int at = 12;
  unsigned u = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  do {
    digits[--at] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (n < 0) digits[--at] = '-';
  s.append(digits + at, static_cast<std::size_t>(12 - at));
}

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

// The name the element table gives a kind, or "kind N" for one it does
// not name (a kind past the table, or no table loaded).
void appendKind(std::string &s, int kind) {
  const std::string &name = elementNameOf(kind);
  if (kind >= 0 && kind < ElementKinds && !name.empty()) {
    s += name;
  } else {
    s += "kind ";
    appendNumber(s, kind);
  }
}

std::string kindName(int kind) {
  std::string s;
  appendKind(s, kind);
  return s;
}

// "Object stat 5 at (12,7)", or "stat 5 at (0,0)" for a stat off the board.
void appendStat(std::string &s, const BoardRecord &b, int i) {
  const StatRecord &st = b.stats[static_cast<std::size_t>(i)];
  if (st.onBoard()) {
    appendKind(s, b.kind[st.y() - 1][st.x() - 1]);
    s += ' ';
  }
  s += "stat ";
  appendNumber(s, i);
  s += " at ";
  appendCell(s, st.x(), st.y());
}

std::string statText(const BoardRecord &b, int i) {
  std::string s;
  appendStat(s, b, i);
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

// One line of a program (without its carriage return) and a place in it.
struct Line {
  const std::uint8_t *text;
  std::size_t length;  // where the line ends
  std::size_t pos;
  int number;          // 1-based
  std::size_t size;    // where the whole text ends
};

// A word as the game reads one: blanks skipped, then letters, digits, '_'
// and ':' (nothing when it starts with a digit).  The place is left on the
// first character after it.
// (The place is copied into locals: the text's bytes could alias it, and
// the compiler would store it back after every byte.)
Word readWord(Line &l) {
  const std::uint8_t *text = l.text;
  const std::size_t length = l.length;
  std::size_t pos = l.pos;
  while (pos < length && text[pos] == ' ') ++pos;
  const std::size_t start = pos;
  if (pos < length && !isDigit(text[pos]))
    while (pos < length && WordChars[text[pos]]) ++pos;
  l.pos = pos;
  const std::size_t n = pos - start;
  if (n > 8) return Word{text + start, n, LongWord};
  if (start + 8 > l.size) return makeWord(text + start, n);
  // Eight bytes at once: setting bit 5 lowers the letters and leaves the
  // digits and ':' alone ('_' becomes 127, which no word holds).
  std::uint64_t key;
  std::memcpy(&key, text + start, 8);
  if constexpr (std::endian::native == std::endian::big) key = __builtin_bswap64(key);
  const std::uint64_t mask = n == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
  return Word{text + start, n, (key | 0x2020202020202020u) & mask};
}

void readValue(Line &l) {
  const std::uint8_t *text = l.text;
  std::size_t pos = l.pos;
  while (pos < l.length && text[pos] == ' ') ++pos;
  while (pos < l.length && isDigit(text[pos])) ++pos;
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

// Where the findings of a program go: add() makes a new message, which
// starts as begin() made the first one.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual std::string &add() = 0;
  virtual void begin(std::string &) {}
};

class ProgramChecker {
 public:
  ProgramChecker(const std::uint8_t *text, std::size_t length, MessageSink &sink)
      : text_(text), length_(length), sink_(sink) {
    labels_.clear();
    references_.clear();
  }

  // One pass over the lines collects the labels and what is sent to them;
  // the sends are then looked up.
  void run() {
    const std::uint8_t *text = text_;
    const std::size_t length = length_;
    std::size_t pos = 0;
    int number = 1;
    while (pos < length) {
      const void *cr = std::memchr(text + pos, '\r', length - pos);
      const std::size_t end = cr ? static_cast<std::size_t>(static_cast<const std::uint8_t *>(cr) - text) : length;
      const std::uint8_t c = pos < end ? text[pos] : '\r';
      if (c == ':' || c == '\'') {
        // The game takes a label sent to as found where the line starts
        // with it and goes on with anything but a letter or '_': ":door2"
        // is found for "door" as well.
        const std::size_t from = pos + 1;
        std::size_t n = from;
        while (n < end && isLabelChar(text[n])) {
          if (n > from && isDigit(text[n])) labels_.push_back(makeWord(text + from, n - from));
          ++n;
        }
        if (n > from) labels_.push_back(makeWord(text + from, n - from));
      } else if (c == '#' || ((c == '/' || c == '?') && std::memchr(text + pos, '#', end - pos))) {
        // Moves alone send nothing: only a line with a command is read.
        Line l{text, end, pos, number, length};
        runLine(l);
      }
      pos = end + 1;
      ++number;
    }
    sorted_ = labels_.size() > 16;
    if (sorted_) std::sort(labels_.begin(), labels_.end(), lessWord);
    for (const Reference &r : references_) resolve(r);
  }

 private:
  // A label sent to: by #send, #zap or #restore (command names it), or a
  // jump to it written as a command (after names the command it follows on
  // the line, when it has no '#' of its own).
  struct Reference {
    Word word;
    int line;
    const char *command;
    const char *after;
  };

  const std::uint8_t *text_;
  std::size_t length_;
  MessageSink &sink_;
  std::string start_;  // what every message starts with, once asked for
  bool started_ = false;
  bool sorted_ = false;  // labels_ is sorted
  // Kept from one program to the next: a world has thousands of programs.
  // (The editor has a single thread.)
  static inline std::vector<Word> labels_;
  static inline std::vector<Reference> references_;

  // Most programs have a handful of labels: a search costs less than a sort.
  bool hasLabel(const Word &label) const {
    if (sorted_) return std::binary_search(labels_.begin(), labels_.end(), label, lessWord);
    for (const Word &w : labels_)
      if (w.n == label.n && (w.n > 8 ? !lessWord(w, label) && !lessWord(label, w) : w.key == label.key)) return true;
    return false;
  }

  void resolve(const Reference &r) {
    Word label = r.word;
    if (label.n > 5 && is(makeWord(label.p, 5), "self:")) label = makeWord(label.p + 5, label.n - 5);
    // "name:label", "all:label" and "others:label" reach other objects;
    // only the program's own labels can be checked.
    if (label.empty() || std::memchr(label.p, ':', label.n) || isEventLabel(label) || hasLabel(label)) return;
    if (!started_) {
      sink_.begin(start_);
      started_ = true;
    }
    std::string &m = sink_.add();
    m.reserve(start_.size() + 96);
    m += start_;
    m += "line ";
    appendNumber(m, r.line);
    m += ": ";
    if (r.command) {
      m += '#';
      m += r.command;
      m += ' ';
      appendWord(m, r.word);
      m += ": the program has no label ";
      appendWord(m, label);
    } else {
      if (r.after) m += '"';
      else m += '#';
      appendWord(m, r.word);
      if (r.after) {
        m += "\" after #";
        m += r.after;
      }
      m += " is no command the game knows and no label of the program";
    }
  }

  static void appendWord(std::string &m, const Word &w) { m.append(reinterpret_cast<const char *>(w.p), w.n); }

  // Runs through a line as the game reads it: at the start of an
  // instruction, moves, then a command or the end of what runs on this
  // line (a label, comment, name or text line); a command may run another
  // command after it on the same line.
  void runLine(Line &l) {
    bool atCommand = false;
    const char *after = nullptr;  // the command this one follows without a '#'
    for (;;) {
      if (!atCommand) {
        if (l.pos >= l.length) return;
        std::uint8_t c = l.text[l.pos];
        if (c != '/' && c != '?' && c != '#') return;
        ++l.pos;
        if (c == '#') atCommand = true;
        else readDirection(l);
        after = nullptr;
        continue;
      }
      Word word = readWord(l);
      if (word.key == pack("then")) word = readWord(l);
      if (word.empty()) {
        // "#if blocked n #walk s": the '#' of the next command follows.
        atCommand = false;
        continue;
      }
      switch (word.key) {
        case pack("if"): {
          Word condition = readWord(l);
          while (condition.key == pack("not")) condition = readWord(l);
          if (condition.key == pack("blocked")) {
            readDirection(l);
          } else if (condition.key == pack("any")) {
            if (isColour(readWord(l))) readWord(l);
          }
          after = "if";
          continue;  // the command run when the condition holds
        }
        case pack("give"):
        case pack("take"):
          after = word.key == pack("give") ? "give" : "take";
          readWord(l);
          readValue(l);
          continue;  // the command run when the counter would go below zero
        case pack("try"):
          readDirection(l);
          after = "try";
          continue;  // the command run when the way is blocked
        case pack("send"):
        case pack("zap"):
        case pack("restore"): {
          const char *sender = word.key == pack("send") ? "send" : word.key == pack("zap") ? "zap" : "restore";
          references_.push_back(Reference{readWord(l), l.number, sender, nullptr});
          return;
        }
        case pack("become"): case pack("bind"): case pack("change"): case pack("char"): case pack("clear"):
        case pack("cycle"): case pack("die"): case pack("end"): case pack("endgame"): case pack("go"):
        case pack("idle"): case pack("lock"): case pack("play"): case pack("put"): case pack("restart"):
        case pack("set"): case pack("shoot"): case pack("unlock"): case pack("walk"):
          return;
      }
      if (is(word, "throwstar")) return;
      // Any other word is a jump to that label: the game stops the object
      // with "Bad command" when the label is not there.
      references_.push_back(Reference{word, l.number, nullptr, after});
      return;
    }
  }
};

void add(std::vector<CheckFinding> &out, bool limit, int board, const std::string &message) {
  out.push_back(CheckFinding{limit, board, message});
}

}  // namespace

void checkProgram(const std::uint8_t *text, std::size_t length, std::vector<std::string> &out) {
  struct Sink : MessageSink {
    std::vector<std::string> &out;
    explicit Sink(std::vector<std::string> &o) : out(o) {}
    std::string &add() override { return out.emplace_back(); }
  } sink(out);
  ProgramChecker(text, length, sink).run();
}

void checkBoard(const BoardRecord &b, int number, const ProgramTexts &programs, int lastBoard,
                std::vector<CheckFinding> &out, bool notes) {
  const int n = number;
  const int count = b.statsInUse() - 1;  // the last stat in use; -1 for none

  // Limits.
  std::array<std::uint16_t, 256> cellsOfKind{};
  std::int32_t size = measureBoardState(b, &cellsOfKind);
  if (size > GameMaxBoardSize)
    add(out, true, n, std::to_string(size) + " bytes; the game plays at most " + std::to_string(GameMaxBoardSize));
  if (count > GameMaxStatCount)
    add(out, true, n, std::to_string(count) + " stats; the game plays at most " + std::to_string(GameMaxStatCount) +
                          " besides the player");
  if (count < 0) {
    add(out, true, n, "no stat 0; the game needs one on the player");
  } else {
    const StatRecord &p = b.stats[0];
    if (!p.onBoard())
      add(out, true, n, "stat 0 at " + cellText(p.x(), p.y()) + " is off the board; the game needs it on the player");
    else if (b.kind[p.y() - 1][p.x() - 1] != KindPlayer)
      add(out, true, n, "stat 0 at " + cellText(p.x(), p.y()) + " is on " + kindName(b.kind[p.y() - 1][p.x() - 1]) +
                            "; the game needs it on the player");
  }

  if (!notes) return;

  // Exits and passages to boards the world lacks.
  for (const BoardExit &e : BoardExits) {
    int to = b.info.u8(e.field);
    if (to > lastBoard)
      add(out, false, n, std::string("exit ") + e.name + " leads to board " + std::to_string(to) + ", which the world does not have");
  }

  // Stats one by one.
  for (int i = 0; i <= count; ++i) {
    const StatRecord &s = b.stats[static_cast<std::size_t>(i)];
    int length = s.programLength();
    if (length < 0 && -length > count)
      add(out, false, n, statText(b, i) + " runs the program of stat " + std::to_string(-length) +
                             ", which the board does not have");
    if (!s.onBoard()) {
      if (i > 0) add(out, false, n, statText(b, i) + " is off the board");
      continue;
    }
    int kind = b.kind[s.y() - 1][s.x() - 1];
    if (kind == KindPassage && s.u8(StatRecord::P3) > lastBoard)
      add(out, false, n, statText(b, i) + " leads to board " + std::to_string(s.u8(StatRecord::P3)) +
                             ", which the world does not have");
    if (i > 0 && !gameKind(kind).hasStat)
      add(out, false, n, "stat " + std::to_string(i) + " at " + cellText(s.x(), s.y()) + " is on " + kindName(kind) +
                             ", which has no stat in the game");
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
    add(out, false, n, list);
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
    many += cellsOfKind[static_cast<std::size_t>(kind)];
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
      add(out, false, n, kindName(kind) + " at " + where + " has no stat; the game needs one there");
    else
      add(out, false, n, std::to_string(many) + " cells of " + kindName(kind) + " have no stat, the first at " + where +
                             "; the game needs one on each");
  }

  // Object and scroll programs.
  struct Sink : MessageSink {
    std::vector<CheckFinding> &out;
    const BoardRecord &b;
    int number;
    int index = 0;
    Sink(std::vector<CheckFinding> &o, const BoardRecord &board, int n) : out(o), b(board), number(n) {}
    std::string &add() override { return out.emplace_back(CheckFinding{false, number, {}}).message; }
    void begin(std::string &s) override {
      appendStat(s, b, index);
      s += ", ";
    }
  } sink(out, b, n);
  for (const auto &[index, text] : programs) {
    if (index < 0 || index > count) continue;
    const StatRecord &s = b.stats[static_cast<std::size_t>(index)];
    if (!s.onBoard()) continue;
    int kind = b.kind[s.y() - 1][s.x() - 1];
    if (kind != KindObject && kind != KindScroll) continue;
    sink.index = index;
    ProgramChecker(text.data(), text.size(), sink).run();
  }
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

WorldCheck checkWorldBytes(const std::vector<std::uint8_t> &bytes, const std::string &fileName, bool notes) {
  WorldCheck result;
  int last = -1;
  result.error = decodeWorldBytes(bytes, fileName, [&](const WorldHeader &header, int number, BoardRecord &decoded, const ProgramTexts &programs) {
    last = header.i16(WorldHeader::LastBoard);
    if (number == 0 && last > GameLastBoard)
      add(result.findings, true, -1, std::to_string(last + 1) + " boards; the game plays at most " +
                                         std::to_string(GameLastBoard + 1) + " (0 to " + std::to_string(GameLastBoard) + ")");
    result.boardNames.push_back(countedToText(decoded.header.at(BoardHeader::Name), BoardHeader::NameCapacity));
    checkBoard(decoded, number, programs, last, result.findings, notes);
  });
  if (!result.error.empty()) {
    result.findings.clear();
    result.boardNames.clear();
    return result;
  }
  result.boards = last + 1;
  return result;
}

