// Reading and writing ZZT world files and single board records, and
// exchanging boards with .BRD files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "world/records.h"

extern WorldHeader worldHeader;  // the world header held for the session

constexpr long MaxBoardSize = 32000;

struct BoardState;

// Receives the program text of stat `index` as a board record is decoded.
using ProgramSink = std::function<void(int index, const std::uint8_t *text, int length)>;
// Decodes the board record at `pos` of data[0..size) into `into` (header,
// tiles, information, stats; the mark grid, cursor and unused stat entries
// are left alone), hands every program text to `programs` (may be empty)
// and leaves `pos` just past the record.  Returns "" on success, or the
// message a damaged record ends the program with; fileName names the file
// in "Unexpected end of file: NAME".  Never reads outside data.
std::string decodeBoardBytes(const std::uint8_t *data, std::size_t size, std::size_t &pos, BoardState &into,
                             const ProgramSink &programs, const std::string &fileName);
// The program texts of one decoded board: (stat index, text) in stat order.
using ProgramTexts = std::vector<std::pair<int, std::vector<std::uint8_t>>>;
// Called once per board, in order, with the board number set in `decoded`.
using WorldBoardSink = std::function<void(const WorldHeader &header, BoardState &decoded, const ProgramTexts &programs)>;
// Reads a whole world file held in memory, as start-up reads it, without
// touching the session: "" when every board decodes, otherwise the message
// start-up would end with.
std::string decodeWorldBytes(const std::vector<std::uint8_t> &bytes, const std::string &fileName,
                             const WorldBoardSink &each = {});

// A program file's bytes: the stamp, the length, the text.
std::vector<std::uint8_t> programFileBytes(const std::uint8_t *text, int length);

// Reads one board record from the open file into the current board and
// writes the program files of its stats.  Ends the program on a damaged
// record.
void decodeBoard(BinaryFile &in, bool writePrograms = true);
// Bytes the current board's record will have after its size field.
std::int32_t measureBoard();
// The same for any board in memory: the bytes saving would write for it
// after its size field (its stats' program lengths stand for their texts).
// cellsOfKind, when given, gets the number of cells of each kind (by its
// low byte, as it is written) added to it.  (A type of its own: its counts
// cannot then alias the size being summed.)
std::int32_t measureBoardState(const BoardState &b, std::array<std::uint16_t, 256> *cellsOfKind = nullptr);
// Writes the current board as one record; false (after showing "Board size
// too long:") if it is over the limit, in which case nothing is written.
bool encodeBoard(BinaryFile &out);
// As encodeBoard's check alone: true when the board fits, otherwise shows
// the message, waits for a key and returns false.
bool checkBoardSize(const std::string &refusal = "");
// Writes the current board alone to a .BRD file, replacing the file only
// when the whole record was written and reads back.  Every refusal (a
// board over the limit, a read-only file, a failed write) is shown at the
// print position with a key to wait for; false then, and the old file is
// as it was.
bool writeBoardFile(const std::string &path);

// Splits the world file named in the session into TOLVEK.DIR.
void splitWorld();
void saveWorld();
void newWorld();

// Board exchange.
void exportBoard();
void importBoard();
void addBoard();

// The world name stored in the header: the file name without its last four
// characters.
std::string worldNameFromFile(const std::string &fileName);
void fillReservedArea(WorldHeader &h);
