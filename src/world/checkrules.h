// What the rules of the world check share with its driver: how findings
// are worded, the element names as one check of a world gets them, and
// what a thread keeps from one board to the next.
#pragma once

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include "data/elements.h"
#include "world/check.h"

// Only the check's own files include this header.
namespace worldcheck {

// The decimal form of n, in at most 11 characters of digits[12]: where it
// starts (it ends at digits + 12).
inline const char *decimal(int n, char (&digits)[12]) {
  char *at = digits + 12;
  unsigned u = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  do {
    *--at = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (n < 0) *--at = '-';
  return at;
}

inline void appendNumber(std::string &s, int n) {
  char digits[12];
  const char *at = decimal(n, digits);
  s.append(at, static_cast<std::size_t>(digits + 12 - at));
}


inline void appendCell(std::string &s, int x, int y) {
  s += '(';
  appendNumber(s, x);
  s += ',';
  appendNumber(s, y);
  s += ')';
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
void appendKind(std::string &s, KindNames &names, int kind);
std::string kindName(KindNames &names, int kind);
// "Object stat 5 at (12,7)", or "stat 5 at (0,0)" for a stat off the board
// (every program with a finding starts its messages with one).
void appendStat(std::string &s, KindNames &names, const BoardRecord &b, int i);
std::string statText(KindNames &names, const BoardRecord &b, int i);

// The findings' codes.
namespace code {
// Limits.
inline constexpr const char BoardCount[] = "board-count", UnreadableRecord[] = "unreadable-record", BoardSize[] = "board-size",
                            StatCount[] = "stat-count", NoPlayer[] = "no-player", PlayerPlace[] = "player-place",
                            PlayerCycle[] = "player-cycle", UnknownKind[] = "unknown-kind", UnknownUnder[] = "unknown-under",
                            TransporterCycle[] = "transporter-cycle", TransporterStep[] = "transporter-step";
// Notes.
inline constexpr const char NearBoardSize[] = "near-board-size", RecordSize[] = "record-size", Exit[] = "exit",
                            Passage[] = "passage", BindMissing[] = "bind-missing", BindOrder[] = "bind-order",
                            StatOffBoard[] = "stat-off-board", StatOnKind[] = "stat-on-kind", StackedStats[] = "stacked-stats",
                            MissingStat[] = "missing-stat";
// Notes on programs.
inline constexpr const char BadCommand[] = "bad-command", MissingLabel[] = "missing-label",
                            FirstLineLabel[] = "first-line-label", BadDirection[] = "bad-direction", BadPut[] = "bad-put",
                            BadBecome[] = "bad-become", BadChange[] = "bad-change", BadKind[] = "bad-kind",
                            BadCounter[] = "bad-counter";
}  // namespace code

// The places of findings, by what they are about.
inline FindingPlace worldPlace(bool limit, const char *code) { return FindingPlace{limit, code, -1, -1, -1, -1, 0}; }
inline FindingPlace boardPlace(bool limit, const char *code, int board) { return FindingPlace{limit, code, board, -1, -1, -1, 0}; }
inline FindingPlace cellPlace(bool limit, const char *code, int board, int x, int y) {
  return FindingPlace{limit, code, board, -1, x, y, 0};
}
inline FindingPlace statPlace(bool limit, const char *code, int board, int stat, const StatRecord &s) {
  return FindingPlace{limit, code, board, stat, s.x(), s.y(), 0};
}

// Bytes of a program for a message: printable ASCII as it is, any other
// byte as its code page 437 glyph.
void appendShown(std::string &s, const std::uint8_t *bytes, std::size_t n);

// A message put together in a buffer of its own and appended at once: a
// world may have tens of thousands of findings, and each append of a
// piece costs a call.
class Message {
 public:
  [[gnu::always_inline]] Message &operator<<(std::string_view v) {
    if (!far_.empty() || n_ + v.size() > sizeof near_) {
      spill().append(v);
      return *this;
    }
    // Pieces are short and of every length: copies of eight bytes at a
    // time cost less than a call whose way depends on the length.
    char *to = near_ + n_;
    const char *from = v.data();
    std::size_t i = 0;
    for (; i + 8 <= v.size(); i += 8) std::memcpy(to + i, from + i, 8);
    for (; i < v.size(); ++i) to[i] = from[i];
    n_ += v.size();
    return *this;
  }
  Message &operator<<(char c) { return *this << std::string_view(&c, 1); }
  // A literal's length is known where it is written.
  template <std::size_t N>
  [[gnu::always_inline]] Message &operator<<(const char (&text)[N]) {
    return *this << std::string_view(text, N - 1);
  }
  void clear() {
    n_ = 0;
    far_.clear();
  }
  Message &operator<<(int n) {
    char digits[12];
    const char *at = decimal(n, digits);
    return *this << std::string_view(at, static_cast<std::size_t>(digits + 12 - at));
  }
  // As appendShown.
  void shown(const std::uint8_t *bytes, std::size_t n) {
    // Words of programs are plain ASCII nearly always: eight bytes at a
    // time are seen to be, before any is looked at alone.
    std::size_t plain = 0;
    while (plain + 8 <= n) {
      std::uint64_t v;
      std::memcpy(&v, bytes + plain, 8);
      // A byte below 32 or of 127 and more sets its high bit here.
      if (((v - 0x2020202020202020u) | (v + 0x0101010101010101u) | v) & 0x8080808080808080u) break;
      plain += 8;
    }
    if (plain > 0) *this << std::string_view(reinterpret_cast<const char *>(bytes), plain);
    bytes += plain;
    n -= plain;
    std::size_t i = 0;
    while (i < n) {
      std::size_t plain = i;
      while (plain < n && bytes[plain] >= 32 && bytes[plain] < 127) ++plain;
      *this << std::string_view(reinterpret_cast<const char *>(bytes) + i, plain - i);
      if (plain < n) *this << std::string_view(glyphOf(bytes[plain++]));
      i = plain;
    }
  }
  std::string_view view() const { return far_.empty() ? std::string_view(near_, n_) : std::string_view(far_); }
  void appendTo(std::string &s) const {
    if (far_.empty()) s.append(near_, n_);
    else s += far_;
  }

 private:
  char near_[256];
  std::size_t n_ = 0;
  std::string far_;  // once the message is too long for near_, all of it
  std::string &spill() {
    if (far_.empty()) far_.assign(near_, n_);
    return far_;
  }
  static const char *glyphOf(std::uint8_t c);
};

// A cell as a message names it: "(12,7)".
struct Cell {
  int x, y;
};
inline Message &operator<<(Message &m, Cell c) { return m << '(' << c.x << ',' << c.y << ')'; }

// A finding whose message is the texts and numbers given, one after the other.
template <typename... Parts> void add(FindingSink &out, const FindingPlace &place, const Parts &...parts) {
  Message m;
  auto put = [&m](const auto &part) {
    using Part = std::decay_t<decltype(part)>;
    if constexpr (std::is_integral_v<Part> && !std::is_same_v<Part, char>) m << static_cast<int>(part);
    else m << part;
  };
  (put(parts), ...);
  m.appendTo(out.begin(place));
  out.end();
}


// What the program check keeps from one program to the next.
struct ProgramScratch;

// What one thread's checks keep from one board to the next (a world has
// thousands of programs), and the names of the kinds as the check of the
// world gets them.  A thread has its own, so that threads that check the
// boards of one world share nothing but the names.
struct CheckScratch {
  explicit CheckScratch(KindNames &kindNames);
  ~CheckScratch();
  CheckScratch(const CheckScratch &) = delete;
  CheckScratch &operator=(const CheckScratch &) = delete;
  KindNames &names;
  std::unique_ptr<ProgramScratch> programs;
  // Short command lines are remembered by their bytes from here on, in a
  // table of about `entries` lines (none: each line is read anew).
  void rememberLines(std::size_t entries);
};

// The findings of one object or scroll program, as notes on the board of
// `owner` (each then starts with the stat's text) or, without one, as they
// are.
void checkProgramWith(CheckScratch &scratch, const std::uint8_t *text, std::size_t length, FindingSink &sink,
                      const BoardRecord *owner = nullptr, int ownerNumber = -1, int index = 0);

// checkBoard with the scratch of the thread it runs on, for a record that
// holds `unread` bytes past its last stat.
void checkBoardWith(CheckScratch &scratch, const BoardRecord &b, int number, const ProgramViews &programs,
                    const RecordFacts &facts, int lastBoard, FindingSink &out, bool notes, long unread);
// The limit on a board whose record cannot be decoded (a problem that is
// none, or only a size that does not match, gives none).
void checkRecordFault(const RecordProblem &problem, int number, FindingSink &out);

}  // namespace worldcheck
