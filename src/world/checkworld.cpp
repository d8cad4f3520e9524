// The world check's driver: a world's boards decoded one after the other,
// or on several threads for a large world, each checked by the rules, the
// findings handed on in board order.
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "world/checkrules.h"

using namespace worldcheck;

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
  std::string &begin(const FindingPlace &place) override {
    entries_.push_back(Entry{place, text_.size(), Open});
    return text_;
  }
  void end() override { entries_.back().end = text_.size(); }
  void clear() {
    entries_.clear();
    text_.clear();
  }
  void handOn(FindingSink &out) const {
    for (const Entry &e : entries_) {
      out.begin(e.place).append(text_, e.start, (e.end == Open ? text_.size() : e.end) - e.start);
      if (e.end != Open) out.end();
    }
  }

 private:
  static constexpr std::size_t Open = ~std::size_t{0};
  struct Entry {
    FindingPlace place;
    std::size_t start, end;  // of its message in text_; end Open: not ended
  };
  std::vector<Entry> entries_;
  std::string text_;  // the messages one after the other
};

// Where a board record starts (its size field) and the size that field
// gives, read as the game reads it: unsigned.
struct RecordSpan {
  std::size_t start;
  std::size_t size;
};

// The records of a world by their size fields, as the game loads them: ""
// and one span per board, or the message for a header or a size field
// that cannot be followed, naming the file and the board.
std::string locateRecords(const std::vector<std::uint8_t> &bytes, const std::string &fileName, WorldHeader &header,
                          std::vector<RecordSpan> &spans) {
  spans.clear();
  std::string problem = readWorldHeader(bytes, fileName, header);
  if (problem == "Invalid ZZT world file") problem += ": " + fileName;
  if (!problem.empty()) return problem;
  const int last = header.i16(WorldHeader::LastBoard);
  const std::size_t size = bytes.size();
  std::size_t pos = WorldHeader::size;  // never past size
  for (int b = 0; b <= last; ++b) {
    if (size - pos < 2) return "Unexpected end of file: " + fileName + ": the file ends before board " + std::to_string(b);
    const std::size_t stored = static_cast<std::uint16_t>(getI16(bytes.data() + pos));
    if (stored > size - pos - 2)
      return "Unexpected end of file: " + fileName + ": board " + std::to_string(b) + " has a size field of " +
             std::to_string(stored) + " bytes, and " + std::to_string(size - pos - 2) + " are left";
    spans.push_back(RecordSpan{pos, stored});
    pos += 2 + stored;
  }
  return "";
}

// What one board needs while it is checked.
struct BoardParts {
  BoardRecord board;
  ProgramViews programs;
  RecordFacts facts;
};

// Board `number`, decoded within its record as the game reads it, and
// checked; false when start-up would not read the record (it does not
// decode to the end its size field gives, or that size is past what the
// field holds as a signed number).
bool checkRecord(CheckScratch &scratch, const std::vector<std::uint8_t> &bytes, const RecordSpan &span, int number,
                 int lastBoard, bool notes, BoardParts &parts, FindingSink &out) {
  // A record that decodes writes every cell and every stat in use; one
  // that does not is named, so its header goes first.
  parts.board.header = BoardHeader{};
  parts.programs.clear();
  std::size_t pos = span.start;
  // The rules look at kinds and stats, never at colours.
  const RecordProblem problem =
      decodeBoardRecord(bytes.data(), span.start + 2 + span.size, pos, parts.board, &parts.programs, &parts.facts, false);
  out.board(parts.board, number);
  if (problem.fault != RecordFault::None && problem.fault != RecordFault::SizeMismatch) {
    checkRecordFault(problem, number, out);
    return false;
  }
  const long unread = static_cast<long>(span.start + 2 + span.size - pos);
  checkBoardWith(scratch, parts.board, number, parts.programs, parts.facts, lastBoard, out, notes, unread);
  return problem.fault == RecordFault::None;
}

void worldFindings(int last, FindingSink &out) {
  if (last > GameLastBoard)
    add(out, worldPlace(true, code::BoardCount), last + 1, " boards; the game plays at most ", GameLastBoard + 1, " (0 to ",
        GameLastBoard, ")");
}

// The threads that check the boards of a world.  Only /check, which runs
// in place of the editor, checks on threads: the editor's loop never comes
// here (its check of a save runs on its own thread, one board after the
// other), and the threads share nothing with it.  Each board is decoded
// where its record starts and checked by whichever thread takes it, into
// a slot of its own, with that thread's scratch.  The calling thread,
// which takes boards too while the next to hand on is not ready, hands the
// findings on in board order, so that they are those of one thread reading
// the world in order, in the same order.  The threads run at most a few
// boards ahead of the findings handed on, so that a large world's boards
// and findings do not pile up in memory.
class CheckingPool {
 public:
  // The boards of the world in bytes at spans, whose last board is
  // lastBoard, their findings for out, on the calling thread and up to
  // threads - 1 more.
  CheckingPool(const std::vector<std::uint8_t> &bytes, const std::vector<RecordSpan> &spans, int lastBoard,
               std::size_t threads, KindNames &names, bool notes, FindingSink &out)
      : bytes_(bytes), spans_(spans), lastBoard_(lastBoard), names_(names), notes_(notes), mine_(names) {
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

  // Hands on the findings of the boards in order, the world's own before
  // board 0's; true when every record is whole.  What a board's check
  // threw is thrown once the findings before it have gone.
  bool handOn(FindingSink &out) {
    bool whole = true;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
      Slot &slot = *slots_[i % ahead_];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!slot.done) {
          if (next_ < spans_.size() && next_ < handed_ + ahead_) {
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
      if (i == 0) worldFindings(lastBoard_, out);
      if (slot.part) {
        out.takePart(*slot.part);
      } else {
        out.board(slot.parts.board, static_cast<int>(i));
        slot.found.handOn(out);
      }
      if (slot.thrown) std::rethrow_exception(slot.thrown);
      whole = whole && slot.whole;
      bool waited;  // a thread waits for the board that may now be taken
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.done = false;
        waited = next_ == handed_ + ahead_ && next_ < spans_.size();
        ++handed_;
      }
      if (waited) wanted_.notify_one();
    }
    return whole;
  }

 private:
  struct Slot {
    BoardParts parts;
    std::unique_ptr<FindingSink> part;  // the findings, when the sink makes parts
    KeptFindings found;                 // the findings, when it does not
    std::exception_ptr thrown;
    bool whole = true;
    bool done = false;
    std::size_t finishedAs = 0;  // how many boards were checked before it
  };

  // Worlds repeat their lines across boards: each thread remembers those it
  // has read.
  void remember(CheckScratch &scratch) {
    if (!notes_) return;
    try {
      scratch.rememberLines(bytes_.size() / 512);
    } catch (const std::bad_alloc &) {
      // Each line is then read anew.
    }
  }

  void work() {
    CheckScratch scratch(names_);
    remember(scratch);
    for (;;) {
      std::size_t i;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wanted_.wait(lock, [&] { return stop_ || next_ >= spans_.size() || next_ < handed_ + ahead_; });
        if (stop_ || next_ >= spans_.size()) return;
        i = next_++;
      }
      run(scratch, i);
    }
  }

  // Board i, taken by this thread, checked into its slot.
  void run(CheckScratch &scratch, std::size_t i) {
    Slot &slot = *slots_[i % ahead_];
    slot.found.clear();
    slot.thrown = nullptr;
    try {
      FindingSink &into = slot.part ? *slot.part : static_cast<FindingSink &>(slot.found);
      slot.whole = checkRecord(scratch, bytes_, spans_[i], static_cast<int>(i), lastBoard_, notes_, slot.parts, into);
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

  const std::vector<std::uint8_t> &bytes_;
  const std::vector<RecordSpan> &spans_;
  const int lastBoard_;
  KindNames &names_;
  const bool notes_;
  CheckScratch mine_;  // the calling thread's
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
  boards = 0;
  WorldHeader header;
  std::vector<RecordSpan> spans;
  const std::string error = locateRecords(bytes, fileName, header, spans);
  if (!error.empty()) return error;
  const int last = header.i16(WorldHeader::LastBoard);
  KindNames names;
  std::size_t threads = static_cast<std::size_t>(std::max(workers, 1));
  if (workers < 0) {
    // Starting a thread and handing boards to it costs about what checking
    // a few hundred kilobytes does: a small world is checked on the
    // calling thread alone (and the processors are not even counted).
    constexpr std::size_t BytesPerThread = std::size_t{512} << 10;
    threads = bytes.size() / BytesPerThread;
    if (threads >= 2) threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), threads);
  }
  threads = std::min(threads, spans.size());
  bool whole = true;
  if (threads >= 2) {
    CheckingPool pool(bytes, spans, last, threads, names, notes, out);
    whole = pool.handOn(out);
    if (run) *run = CheckRun{pool.threads(), pool.finishedEarly(), whole};
  } else {
    CheckScratch scratch(names);
    // Worlds repeat their lines across boards: the memo goes with the check.
    if (notes) scratch.rememberLines(bytes.size() / 512);
    auto parts = std::make_unique<BoardParts>();  // a world of 251 boards needs one decoded board at a time
    worldFindings(last, out);
    for (std::size_t i = 0; i < spans.size(); ++i)
      whole = checkRecord(scratch, bytes, spans[i], static_cast<int>(i), last, notes, *parts, out) && whole;
    if (run) run->recordsWhole = whole;
  }
  boards = last + 1;
  return "";
}

WorldCheck checkWorldBytes(const std::vector<std::uint8_t> &bytes, const std::string &fileName, bool notes) {
  struct Keep : FindingSink {
    WorldCheck &c;
    explicit Keep(WorldCheck &check) : c(check) {}
    void board(const BoardRecord &b, int) override {
      c.boardNames.push_back(countedToText(b.header.at(BoardHeader::Name), BoardHeader::NameCapacity));
    }
    std::string &begin(const FindingPlace &p) override {
      return c.findings.emplace_back(CheckFinding{p.limit, p.board, {}, p.code, p.stat, p.x, p.y, p.line}).message;
    }
  };
  WorldCheck result;
  Keep keep(result);
  CheckRun run;
  const std::string error = checkWorld(bytes, fileName, keep, result.boards, notes, 1, &run);
  result.checked = error.empty();
  // Only a world whose records are not all whole needs start-up's own
  // reading for its message.
  if (!result.checked || !run.recordsWhole) result.error = decodeWorldBytes(bytes, fileName);
  return result;
}

void (*beforeKindNames)() = nullptr;
