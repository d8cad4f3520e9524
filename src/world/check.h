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

struct CheckFinding {
  bool limit;           // true: the game fails; false: a note, the game plays on
  int board;            // the board it is about; -1 for the world as a whole
  std::string message;  // plain ASCII, without the file and board in front
};

// Where findings go as they are found.
class FindingSink {
 public:
  virtual ~FindingSink() = default;
  // The findings of this board (decoded, and its number) follow.
  virtual void board(const BoardRecord &, int /*number*/) {}
  // A new finding: its message is appended to the string returned, and
  // end() follows once it is whole.
  virtual std::string &begin(bool limit, int board) = 0;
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
// last board is lastBoard, in a fixed order: limits, exits, stats, cells,
// programs.  Without notes, only the limits are looked at.
void checkBoard(const BoardRecord &b, int number, const ProgramViews &programs, const RecordFacts &facts, int lastBoard,
                FindingSink &out, bool notes = true);

// The findings of one object or scroll program: unknown commands and
// labels it sends to itself that it lacks.  Each message starts with the
// line number ("line 7: ...").
void checkProgram(const std::uint8_t *text, std::size_t length, std::vector<std::string> &out);

// How checkWorld went about a world: the threads that checked its boards,
// the calling thread among them (1: it alone), and the boards whose check
// ended before that of an earlier board.
struct CheckRun {
  int threads = 1;
  int finishedEarly = 0;
};

// Reads a world file held in memory, as start-up reads it, and checks every
// board, handing on the findings in board order, the world's own first.
// Returns the reader's message ("" when every board was read; findings
// handed on before a board that cannot be read are not the world's) and
// sets boards to the number the world has.  The boards are checked on up
// to `workers` threads (-1: as many as the world's size is worth, up to
// one per processor), never more than the world has boards; out is called
// from the calling thread alone, with what one thread would hand on, in
// the same order.  More than one worker is for a caller outside the
// editor's loop.
std::string checkWorld(const std::vector<std::uint8_t> &bytes, const std::string &fileName, FindingSink &out,
                       int &boards, bool notes = true, int workers = 1, CheckRun *run = nullptr);

struct WorldCheck {
  std::string error;                    // the reader's message; "" when every board was read
  int boards = 0;                       // boards the world has
  std::vector<std::string> boardNames;  // each board's name as stored (code page 437)
  std::vector<CheckFinding> findings;   // in board order, the world's own first
  int limits() const;
  int notes() const;
  // Boards the game cannot play as they are: those with a limit finding,
  // and every board past the game's last.
  int boardsPastLimits() const;
};
// checkWorld's findings kept, checked on the calling thread.  Findings are
// kept only when the whole world could be read.
WorldCheck checkWorldBytes(const std::vector<std::uint8_t> &bytes, const std::string &fileName, bool notes = true);

// When set, run (and cleared) before a finding first names a kind: a caller
// that has not loaded the element table loads it only for the names.  A
// check on several threads runs it on one of them while the others wait;
// what it throws ends the check.  Set it only between checks.
extern void (*beforeKindNames)();
