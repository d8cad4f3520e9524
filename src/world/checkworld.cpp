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
  void remember(CheckScratch &scratch) {
    if (!notes_) return;
    try {
      scratch.rememberLines(bytes_.size() / 256);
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
        wanted_.wait(lock, [&] { return stop_ || next_ >= starts_.size() || next_ < handed_ + ahead_; });
        if (stop_ || next_ >= starts_.size()) return;
        i = next_++;
      }
      run(scratch, i);
    }
  }

  // Board i, taken by this thread, checked into its slot.
  void run(CheckScratch &scratch, std::size_t i) {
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
  void check(CheckScratch &scratch, Slot &slot, std::size_t i) {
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
  CheckScratch scratch(names);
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
