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

inline void appendCell(std::string &s, int x, int y) {
  s += '(';
  appendNumber(s, x);
  s += ',';
  appendNumber(s, y);
  s += ')';
}

inline std::string cellText(int x, int y) {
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
void appendKind(std::string &s, KindNames &names, int kind);
std::string kindName(KindNames &names, int kind);
// "Object stat 5 at (12,7)", or "stat 5 at (0,0)" for a stat off the board
// (every program with a finding starts its messages with one).
void appendStat(std::string &s, KindNames &names, const BoardRecord &b, int i);
std::string statText(KindNames &names, const BoardRecord &b, int i);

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

// checkBoard with the scratch of the thread it runs on.
void checkBoardWith(CheckScratch &scratch, const BoardRecord &b, int number, const ProgramViews &programs,
                    const RecordFacts &facts, int lastBoard, FindingSink &out, bool notes);

}  // namespace worldcheck
