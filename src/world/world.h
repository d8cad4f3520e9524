// Reading and writing ZZT world files and single board records, and
// exchanging boards with .BRD files.
#pragma once

#include <cstdint>
#include <string>

#include "session/files.h"
#include "world/records.h"

extern WorldHeader worldHeader;  // the world header held for the session

constexpr long MaxBoardSize = 32000;

// Reads one board record from the open file into the current board and
// writes the program files of its stats.  Ends the program on a damaged
// record.
void decodeBoard(BinaryFile &in, bool writePrograms = true);
// Bytes the current board's record will have after its size field.
std::int32_t measureBoard();
// Writes the current board as one record; false (after showing "Board size
// too long:") if it is over the limit, in which case nothing is written.
bool encodeBoard(BinaryFile &out);
// As encodeBoard's check alone: true when the board fits, otherwise shows
// the message, waits for a key and returns false.
bool checkBoardSize(const std::string &refusal = "");
// Writes the current board alone to a .BRD file, replacing the file only
// when the whole record was written.  A board over the limit is refused
// with its message; false only when the file could not be written.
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
