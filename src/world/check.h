// Checking a world against what the game (ZZT 3.2) plays: the limits past
// which it fails, and the likely mistakes it plays on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "world/world.h"

// What the game plays at most.
constexpr int GameLastBoard = 100;              // boards 0 to 100
constexpr int GameMaxStatCount = 150;           // stats besides the player
constexpr std::int32_t GameMaxBoardSize = 20000;  // bytes of a record after its size field
// A board this close to GameMaxBoardSize may pass it in play: the game adds
// stats (a message alone, 33 bytes) and measures the board when it leaves.
constexpr std::int32_t GameBoardSizeMargin = 100;

// What a finding is about.  Its code is a stable short name for scripts
// ("board-size", "missing-label"; the README lists them all).
struct FindingPlace {
  bool limit = false;     // true: the game fails; false: a note, the game plays on
  const char *code = "";
  int board = -1;         // -1: the world as a whole
  int stat = -1;          // -1: no stat
  int x = -1, y = -1;     // the cell it names (a stat's own, a first cell); -1: none
  int line = 0;           // a line of the stat's program, from 1; 0: none
};

struct CheckFinding {
  bool limit;
  int board;            // the board it is about; -1 for the world as a whole
  std::string message;  // without the file and board in front
  std::string code;
  int stat = -1, x = -1, y = -1, line = 0;  // as FindingPlace has them
};

// Where findings go as they are found.
class FindingSink {
 public:
  virtual ~FindingSink() = default;
  // The findings of this board (decoded as far as its record reads, and its
  // number) follow.
  virtual void board(const BoardRecord &, int /*number*/) {}
  // A new finding: its message is appended to the string returned, and
  // end() follows once it is whole.
  virtual std::string &begin(const FindingPlace &place) = 0;
  virtual void end() {}
  // For a check on several threads: an empty sink of the same kind, for
  // the findings of one board on one thread; takePart(part) then hands on
  // all that the part was handed, as if it had been handed here, and
  // leaves the part empty for another board.  None (the default): the
  // findings are kept as they come and handed on one by one.
  virtual std::unique_ptr<FindingSink> newPart() { return nullptr; }
  virtual void takePart(FindingSink & /*part*/) {}
};

// The findings of board `number` as the reader decodes it (each cell names the
// highest stat standing on it, facts are its record's) of a world whose
// last board is lastBoard, in a fixed order: limits, then notes on the
// board, its exits, its stats, its cells and its programs.  Without notes,
// only the limits are looked at.
void checkBoard(const BoardRecord &b, int number, const ProgramViews &programs, const RecordFacts &facts, int lastBoard,
                FindingSink &out, bool notes = true);

// The findings of one object or scroll program: what the game rejects in
// it, and the labels it sends to itself that it lacks.  Each message starts
// with the line number ("line 7: ...").
void checkProgram(const std::uint8_t *text, std::size_t length, std::vector<std::string> &out);

// How checkWorld went about a world: the threads that checked its boards,
// the calling thread among them (1: it alone), the boards whose check ended
// before that of an earlier board, and whether every board record decodes
// to the end its size field gives (as start-up needs to open the world).
struct CheckRun {
  int threads = 1;
  int finishedEarly = 0;
  bool recordsWhole = true;
};

// Reads a world file held in memory, as the game loads it, and checks every
// board, handing on the findings in board order, the world's own first.  A
// board whose record cannot be decoded is a limit on that board, and the
// others are checked all the same.  Returns "" and sets boards to the
// number the world has, or, when the header or a size field cannot be
// followed, the reader's message naming the file and the board (nothing
// handed on, boards 0).  The boards are checked on up to `workers` threads
// (-1: as many as the world's size is worth, up to one per processor),
// never more than the world has boards; out is called from the calling
// thread alone, with what one thread would hand on, in the same order.
// More than one worker is for a caller outside the editor's loop.
std::string checkWorld(const std::vector<std::uint8_t> &bytes, const std::string &fileName, FindingSink &out,
                       int &boards, bool notes = true, int workers = 1, CheckRun *run = nullptr);

struct WorldCheck {
  // What start-up ends with for this world: "" when it opens it, the
  // reader's message otherwise (a save reads its bytes back by it).
  std::string error;
  bool checked = false;                 // the check ran: the world's header and size fields could be followed
  int boards = 0;                       // boards the world has
  std::vector<std::string> boardNames;  // each board's name as stored (code page 437)
  std::vector<CheckFinding> findings;   // in board order, the world's own first
  int limits() const;
  int notes() const;
  // Boards the game cannot play as they are: those with a limit finding,
  // and every board past the game's last.
  int boardsPastLimits() const;
};
// checkWorld's findings kept, checked on the calling thread.
WorldCheck checkWorldBytes(const std::vector<std::uint8_t> &bytes, const std::string &fileName, bool notes = true);

// When set, run (and cleared) before a finding first names a kind: a caller
// that has not loaded the element table loads it only for the names.  A
// check on several threads runs it on one of them while the others wait;
// what it throws ends the check.  Set it only between checks.
extern void (*beforeKindNames)();
