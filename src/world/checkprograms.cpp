// The program rules of the world check: what the game rejects on a line of
// an object's or scroll's program (a direction, an element or a counter it
// does not know, a label on the first line), and the labels a program
// sends to itself that the game does not find in it.  The object-language
// reader says what each line is; this judges it and words the notes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "oop/oop.h"
#include "world/checkrules.h"

namespace worldcheck {

namespace {

// What reading a running line came to, in a few bytes, by offsets from
// the line's start (a line has at most ProgramMax bytes): most lines have
// neither a target nor a problem, and a world has hundreds of thousands.
struct LineFacts {
  bool hasTarget = false, hasProblem = false;
  oop::Via via = oop::Via::Send;
  oop::Command after = oop::Command::None;
  bool cut = false;  // the game kept only the first WordMax bytes of the target
  oop::Fault fault = oop::Fault::BadDirection;
  // What judging the target needs of the program: nothing (the verdict
  // stands), or a label whose message is at messageAt (from the line's
  // start) for messageLength.
  oop::LabelVerdict verdict = oop::LabelVerdict::NotChecked;
  bool needsLabels = false;
  std::uint8_t messageLength = 0;
  std::int16_t targetBegin = 0, targetEnd = 0, messageAt = 0;
  std::int16_t from = 0, begin = 0, end = 0;  // the problem's
  // A line the program must be judged for.
  bool any() const { return hasProblem || needsLabels; }
};

LineFacts factsOf(const oop::Line &l) {
  LineFacts f;
  auto at = [&l](int offset) { return static_cast<std::int16_t>(offset - l.begin); };
  if (l.hasTarget) {
    f.hasTarget = true;
    f.via = l.target.via;
    f.after = l.target.after;
    f.cut = l.target.cut;
    f.targetBegin = at(l.target.begin);
    f.targetEnd = at(l.target.end);
    const oop::LabelQuery q = oop::queryOf(l.target);
    f.verdict = q.verdict;
    f.needsLabels = q.needsLabels;
    f.messageAt = static_cast<std::int16_t>(f.targetBegin + q.offset);
    f.messageLength = static_cast<std::uint8_t>(q.length);
  }
  if (l.hasProblem) {
    f.hasProblem = true;
    f.fault = l.problem.fault;
    f.from = at(l.problem.from);
    f.begin = at(l.problem.begin);
    f.end = at(l.problem.end);
  }
  return f;
}

oop::Problem problemOf(int at, const LineFacts &f) { return oop::Problem{f.fault, at + f.from, at + f.begin, at + f.end}; }

// Eight bytes of a text, the first in the lowest byte.
std::uint64_t load8(const std::uint8_t *p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}


const char *codeOf(oop::Fault f) {
  switch (f) {
    case oop::Fault::BadDirection: return code::BadDirection;
    case oop::Fault::PutNowhere:
    case oop::Fault::BadPut: return code::BadPut;
    case oop::Fault::BadBecome: return code::BadBecome;
    case oop::Fault::BadChange: return code::BadChange;
    case oop::Fault::BadKind: return code::BadKind;
    case oop::Fault::BadCounter: return code::BadCounter;
    case oop::Fault::FirstLineLabel: return code::FirstLineLabel;
  }
  return "";
}
}  // namespace

// What one thread's program checks keep from one program to the next.
struct ProgramScratch {
  oop::LineScan scan;
  oop::Line line;
  oop::LabelIndex labels;
  // The lines of a program with a target or a problem, in order.
  struct Entry {
    int line, at;
    LineFacts facts;
    int slot;  // the line's memo slot, -1 for none
    std::uint32_t taken;  // which line of that slot it was
  };
  std::vector<Entry> entries;
  std::string start;  // what each message of the program starts with
  std::string words;  // a problem's, as the reader words it

  // What reading a line of at most MemoLength bytes came to, kept by its
  // bytes: most lines of a world's programs are repeated ("#end", "#walk
  // n"), and each new one costs the reader a guess at every turn.
  static constexpr std::size_t MemoWords = 5, MemoLength = 8 * MemoWords;
  // For a line of n bytes, what of each of its words of eight is the line.
  static constexpr auto MemoMasks = [] {
    std::array<std::array<std::uint64_t, MemoWords>, MemoLength + 1> t{};
    for (std::size_t n = 0; n <= MemoLength; ++n)
      for (std::size_t i = 0; i < MemoWords; ++i) {
        const std::size_t bytes = n > 8 * i ? std::min<std::size_t>(n - 8 * i, 8) : 0;
        t[n][i] = bytes == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
      }
    return t;
  }();
  // One cache line each.
  struct alignas(64) LineMemo {
    std::uint64_t bytes[MemoWords];  // the line, zeros after it
    LineFacts facts;
    std::uint8_t length = 0;  // 0: a free entry
  };
  static_assert(sizeof(LineMemo) == 64);
  std::vector<LineMemo> memos;
  int memoBits = 0;  // memos has 1 << memoBits entries, or none

  // What a remembered line's finding says after "line N: ", once worded:
  // the same line gives the same words in every program (but for which
  // of the two a missing label is).  By memo slot; a slot that takes
  // another line forgets them, and counts the lines it has held, for a
  // line of a program may lose its slot to a later line of the same
  // program before its findings are worded.
  enum Tail { MissingTail, FirstLineTail, ProblemTail, Tails };
  struct Worded {
    std::uint32_t at = 0, length = 0;  // in tailText; length 0: not worded yet
  };
  struct SlotTails {
    std::uint32_t taken = 0;
    Worded words[Tails];
  };
  std::vector<SlotTails> tails;
  std::string tailText;
  int slot = -1;  // the slot of the line read last, -1 for none

  // What the running line at..end came to, from its memo when it has one.
  LineFacts read(const oop::Program &p, int at, int end) {
    const std::size_t pos = static_cast<std::size_t>(at), length = static_cast<std::size_t>(p.length);
    // Only a line that ends with its carriage return reads the same
    // wherever it stands (the last one without reads its last byte twice).
    const int bytes = end - at;
    if (memos.empty() || end >= p.length || bytes == 0 || bytes > static_cast<int>(MemoLength)) return readAnew(p, at, end);
    // The line's bytes of each eight, with no test of its length that the
    // processor would have to guess; near the program's end from a copy.
    const std::uint8_t *line = p.text + pos;
    std::uint8_t copy[MemoLength];
    if (pos + MemoLength > length) {
      std::memset(copy, 0, sizeof copy);
      std::memcpy(copy, line, static_cast<std::size_t>(bytes));
      line = copy;
    }
    const std::uint64_t *masks = MemoMasks[bytes].data();
    // Each word multiplied apart, so that the products need not wait for
    // one another.
    constexpr std::uint64_t Multipliers[MemoWords] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u,
                                                      0xD6E8FEB86659FD93u, 0xFF51AFD7ED558CCDu};
    std::uint64_t w[MemoWords];
    std::uint64_t hash = static_cast<std::uint64_t>(bytes), differs = 0;
    for (std::size_t i = 0; i < MemoWords; ++i) {
      w[i] = load8(line + 8 * i) & masks[i];
      hash ^= w[i] * Multipliers[i];
    }
    hash *= 0x9E3779B97F4A7C15u;
    const std::size_t index = static_cast<std::size_t>(hash >> (64 - memoBits));
    LineMemo &memo = memos[index];
    for (std::size_t i = 0; i < MemoWords; ++i) differs |= memo.bytes[i] ^ w[i];
    slot = static_cast<int>(index);
    if ((differs | (memo.length ^ static_cast<unsigned>(bytes))) == 0) return memo.facts;
    const LineFacts f = readAnew(p, at, end);
    slot = static_cast<int>(index);
    std::copy(w, w + MemoWords, memo.bytes);
    memo.facts = f;
    memo.length = static_cast<std::uint8_t>(bytes);
    SlotTails &t = tails[index];
    t = SlotTails{t.taken + 1, {}};
    return f;
  }
  LineFacts readAnew(const oop::Program &p, int at, int end) {
    slot = -1;
    oop::readLine(p, at, end, line, false);
    return factsOf(line);
  }
};

namespace {
// A thread's program scratch, kept from one of its checks to the next: its
// tables are a few hundred kilobytes, which a process that checks world
// after world (the editor's saves, a benchmark) would otherwise take from
// the system and give back each time, page by page.
thread_local std::unique_ptr<ProgramScratch> spareScratch;
}  // namespace

CheckScratch::CheckScratch(KindNames &kindNames)
    : names(kindNames), programs(spareScratch ? std::move(spareScratch) : std::make_unique<ProgramScratch>()) {}
CheckScratch::~CheckScratch() {
  if (!spareScratch) spareScratch = std::move(programs);
}

void CheckScratch::rememberLines(std::size_t entries) {
  const std::size_t size = entries > 0 ? std::bit_ceil(std::clamp<std::size_t>(entries, 256, 2048)) : 0;
  // None kept from an earlier check, in the room it had.
  programs->memos.assign(size, ProgramScratch::LineMemo{});
  programs->tails.assign(size, ProgramScratch::SlotTails{});
  programs->tailText.clear();
  programs->memoBits = size > 0 ? std::countr_zero(size) : 0;
}

namespace {

// The bits set in v.  (std::popcount is a library call where the machine
// has no instruction for it.)
constexpr int countBits(std::uint64_t v) {
  v -= (v >> 1) & 0x5555555555555555u;
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((v * 0x0101010101010101u) >> 56);
}

// Line numbers of offsets that only grow, from the scan's carriage returns.
class LineCounter {
 public:
  explicit LineCounter(const oop::LineScan &scan) : scan_(scan) {}
  int of(int at) {
    const std::size_t block = static_cast<std::size_t>(at) / 64;
    if (block >= scan_.blockReturns.size()) return scan_.lineOf(at);
    for (; block_ < block; ++block_) before_ += countBits(scan_.blockReturns[block_]);
    return before_ + countBits(scan_.blockReturns[block] & ((std::uint64_t{1} << (at % 64)) - 1)) + 1;
  }

 private:
  const oop::LineScan &scan_;
  std::size_t block_ = 0;
  int before_ = 0;  // lines ended before block_
};

// The notes of one program, worded.
class ProgramNotes {
 public:
  ProgramNotes(const oop::Program &p, ProgramScratch &s, KindNames &names, FindingSink &sink, const BoardRecord *owner,
               int ownerNumber, int index)
      : p_(p), s_(s), names_(names), sink_(sink), owner_(owner), ownerNumber_(ownerNumber), index_(index) {}

  void problem(int line, const ProgramScratch::Entry &e, const oop::Problem &problem) {
    start(line);
    worded(e, ProgramScratch::ProblemTail, [&](std::string &words) { oop::describe(p_, problem, words); });
    finish(line, codeOf(problem.fault));
  }

  // The line at `at` sends to a label the program lacks.
  void missing(int line, const ProgramScratch::Entry &e, oop::LabelVerdict verdict) {
    const LineFacts &f = e.facts;
    const bool self = f.messageAt > f.targetBegin;
    const char *code = self || f.via != oop::Via::Jump ? code::MissingLabel : code::BadCommand;
    const auto tail = verdict == oop::LabelVerdict::OnFirstLine ? ProgramScratch::FirstLineTail : ProgramScratch::MissingTail;
    start(line);
    worded(e, tail, [&](std::string &words) {
      oop::TargetWords t;
      t.via = f.via;
      t.after = f.after;
      t.cut = f.cut;
      t.begin = e.at + f.targetBegin;
      t.end = e.at + f.targetEnd;
      t.labelBegin = e.at + f.messageAt;
      t.labelEnd = t.labelBegin + f.messageLength;
      oop::describe(p_, t, verdict, words);
    });
    finish(line, code);
  }

 private:
  const oop::Program &p_;
  ProgramScratch &s_;
  KindNames &names_;
  FindingSink &sink_;
  const BoardRecord *owner_;
  int ownerNumber_, index_;
  bool started_ = false;  // s_.start holds this program's

  Message message_;  // the finding being worded
  std::size_t tailFrom_ = 0;  // where its words after "line N: " begin

  // The words of the entry's line after the head: those kept for it, or
  // the reader's (program bytes as they are) with each byte shown.
  template <typename Describe> void worded(const ProgramScratch::Entry &e, ProgramScratch::Tail t, Describe describe) {
    if (cached(e, t)) return;
    std::string &words = s_.words;
    words.clear();
    describe(words);
    message_.shown(reinterpret_cast<const std::uint8_t *>(words.data()), words.size());
    keep(e, t);
  }

  // The words of the entry's line, once worded, put after the head.
  bool cached(const ProgramScratch::Entry &e, ProgramScratch::Tail t) {
    if (e.slot < 0) return false;
    const ProgramScratch::SlotTails &held = s_.tails[static_cast<std::size_t>(e.slot)];
    const ProgramScratch::Worded &w = held.words[t];
    if (held.taken != e.taken || w.length == 0) return false;
    message_ << std::string_view(s_.tailText).substr(w.at, w.length);
    return true;
  }
  void keep(const ProgramScratch::Entry &e, ProgramScratch::Tail t) {
    if (e.slot < 0) return;
    ProgramScratch::SlotTails &held = s_.tails[static_cast<std::size_t>(e.slot)];
    if (held.taken != e.taken) return;
    const std::string_view words = message_.view().substr(tailFrom_);
    // A world's words of its lines are a small part of its bytes; past
    // what a position can hold they are worded anew.
    if (words.empty() || s_.tailText.size() + words.size() > 0xFFFFFFFFu) return;
    held.words[t] = {static_cast<std::uint32_t>(s_.tailText.size()), static_cast<std::uint32_t>(words.size())};
    s_.tailText += words;
  }

  // A finding of this program begins with the stat and the line.
  Message &start(int line) {
    if (!started_) {
      s_.start.clear();
      if (owner_) {
        appendStat(s_.start, names_, *owner_, index_);
        s_.start += ", ";
      }
      s_.start += "line ";
      started_ = true;
    }
    message_.clear();
    message_ << s_.start << line << ": ";
    tailFrom_ = message_.view().size();
    return message_;
  }
  void finish(int line, const char *code) {
    FindingPlace place{false, code, -1, -1, -1, -1, line};
    if (owner_) place = FindingPlace{false, code, ownerNumber_, index_, owner_->stats[static_cast<std::size_t>(index_)].x(),
                                     owner_->stats[static_cast<std::size_t>(index_)].y(), line};
    message_.appendTo(sink_.begin(place));
    sink_.end();
  }
};

}  // namespace

void checkProgramWith(CheckScratch &scratch, const std::uint8_t *text, std::size_t length, FindingSink &sink,
                      const BoardRecord *owner, int ownerNumber, int index) {
  ProgramScratch &s = *scratch.programs;
  const oop::Program p{text, static_cast<int>(std::min<std::size_t>(length, oop::ProgramMax))};
  oop::scanLines(p, s.scan);
  s.entries.clear();
  if (!s.scan.labels.empty() && s.scan.labels.front().begin == 0) {
    oop::readLine(p, 0, s.line, false);
    if (s.line.hasProblem) s.entries.push_back({1, 0, factsOf(s.line), -1, 0});
  }
  bool labels = false;
  for (const oop::LineScan::Run &run : s.scan.runs) {
    const LineFacts f = s.read(p, run.begin, run.end);
    if (!f.any()) continue;
    s.entries.push_back({0, run.begin, f, s.slot, s.slot >= 0 ? s.tails[static_cast<std::size_t>(s.slot)].taken : 0});
    labels = labels || f.needsLabels;
  }
  if (s.entries.empty()) return;
  if (labels) s.labels.build(p, s.scan);
  ProgramNotes notes(p, s, scratch.names, sink, owner, ownerNumber, index);
  // The entries come in order: their line numbers are counted as they go.
  LineCounter lines(s.scan);
  for (auto &e : s.entries) {
    const LineFacts &f = e.facts;
    if (f.hasProblem) {
      notes.problem(e.line != 0 ? e.line : lines.of(e.at), e, problemOf(e.at, f));
      continue;
    }
    // The message as written: the game's search takes no heed of case.
    const std::string_view message(reinterpret_cast<const char *>(text) + e.at + f.messageAt, f.messageLength);
    const oop::LabelVerdict v = oop::judgeQuery(s.labels, oop::LabelQuery{f.verdict, f.needsLabels, 0, 0}, message);
    if (v == oop::LabelVerdict::Missing || v == oop::LabelVerdict::OnFirstLine) notes.missing(lines.of(e.at), e, v);
  }
}

}  // namespace worldcheck

using namespace worldcheck;

void checkProgram(const std::uint8_t *text, std::size_t length, std::vector<std::string> &out) {
  struct Sink : FindingSink {
    std::vector<std::string> &out;
    explicit Sink(std::vector<std::string> &o) : out(o) {}
    std::string &begin(const FindingPlace &) override { return out.emplace_back(); }
  } sink(out);
  KindNames names;
  CheckScratch scratch(names);
  checkProgramWith(scratch, text, length, sink);
}
