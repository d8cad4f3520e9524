// Checking a world against what the game (ZZT 3.2) plays: the limits past
// which it fails, and the likely mistakes it plays on.
#pragma once

#include <cstdint>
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

// The findings of board `number` as the reader decodes it (each cell names the
// highest stat standing on it) of a world whose last board is lastBoard,
// appended to out in a fixed order: limits, exits, stats, cells, programs.
// Without notes, only the limits are looked at.
void checkBoard(const BoardRecord &b, int number, const ProgramTexts &programs, int lastBoard,
                std::vector<CheckFinding> &out, bool notes = true);

// The findings of one object or scroll program: unknown commands and
// labels it sends to itself that it lacks.  Each message starts with the
// line number ("line 7: ...").
void checkProgram(const std::uint8_t *text, std::size_t length, std::vector<std::string> &out);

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
// Reads a world file held in memory, as start-up reads it, and checks every
// board.  Findings are kept only when the whole world could be read.
WorldCheck checkWorldBytes(const std::vector<std::uint8_t> &bytes, const std::string &fileName, bool notes = true);

