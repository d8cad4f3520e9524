// Reading and writing ZZT world files and single board records, in
// memory: decoding, measuring and encoding.  Nothing here touches the
// session or the screen; results and messages are returned.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "world/boardrecord.h"
#include "world/records.h"

constexpr long MaxBoardSize = 32000;

// A program text of a decoded board as it lies in the bytes read.
struct ProgramView {
  int index;  // the stat's
  const std::uint8_t *text;
  int length;
};
using ProgramViews = std::vector<ProgramView>;
// Receives the program text of stat `index` as a board record is decoded.
using ProgramSink = std::function<void(int index, const std::uint8_t *text, int length)>;
// What a record's tile runs tell beyond its cells, learnt while they are
// read.  Saving forms its own runs (each stretch of equal cells in runs of
// at most 255), which a record written elsewhere need not have.
struct RecordFacts {
  std::int32_t savedSize = 0;                    // bytes saving would write after the size field
  std::array<std::uint16_t, 256> cellsOfKind{};  // cells of each kind
  std::array<std::int16_t, 256> firstCellOfKind{};  // the first of them, (y - 1) * 60 + x - 1; -1 for none
};
// Decodes the board record at `pos` of data[0..size) into `into` (header,
// tiles, information, stats; unused stat entries are left alone), hands
// every program text to `programs` (may be empty) and leaves `pos` just
// past the record.  Returns "" on success, or the message a damaged record
// ends the program with; fileName names the file in "Unexpected end of
// file: NAME".  Never reads outside data.  facts, when given, is filled in
// for a record that decodes.
std::string decodeBoardBytes(const std::uint8_t *data, std::size_t size, std::size_t &pos, BoardRecord &into,
                             const ProgramSink &programs, const std::string &fileName, RecordFacts *facts = nullptr);
// What keeps a board record from decoding.
enum class RecordFault : std::uint8_t {
  None,
  EndsInHeader, EndsInRuns, EndsInInformation, EndsInStat, EndsInProgram,  // the bytes end first
  RunsPastBoard,  // the runs cover more cells than the board has
  TooManyStats,   // a stat count past MaxStatIndex
  SizeMismatch,   // decoded, but not to the end its size field gives
};
struct RecordProblem {
  RecordFault fault = RecordFault::None;
  int stat = -1;              // EndsInStat, EndsInProgram: the stat; TooManyStats: the count
  long stored = 0, measured = 0;  // SizeMismatch: the size field, and what the contents took
};
// The message decodeBoardBytes gives for a problem ("" for none).
std::string recordProblemMessage(const RecordProblem &problem, const std::string &fileName);
// decodeBoardBytes' decoding, with what went wrong as a record: the program
// texts go to programs (may be null) in place, and facts is filled in
// for a record whose contents decode, its size field right or not.
// Without colours, the colour grid is left as it was (a reader that needs
// only kinds and stats decodes faster).
RecordProblem decodeBoardRecord(const std::uint8_t *data, std::size_t size, std::size_t &pos, BoardRecord &into,
                                ProgramViews *programs, RecordFacts *facts = nullptr, bool colours = true);
// The program texts of one decoded board: (stat index, text) in stat order.
using ProgramTexts = std::vector<std::pair<int, std::vector<std::uint8_t>>>;
// Copies the header of a world held in memory into header: "" when it is
// a world's header, otherwise the message start-up ends with.
std::string readWorldHeader(const std::vector<std::uint8_t> &bytes, const std::string &fileName, WorldHeader &header);

// Called once per board, in order, with its number.
using WorldBoardSink =
    std::function<void(const WorldHeader &header, int number, BoardRecord &decoded, const ProgramTexts &programs)>;
// Reads a whole world file held in memory, as start-up reads it, without
// touching the session: "" when every board decodes, otherwise the message
// start-up would end with.
std::string decodeWorldBytes(const std::vector<std::uint8_t> &bytes, const std::string &fileName,
                             const WorldBoardSink &each = {});
using WorldRecordSink = std::function<void(const WorldHeader &header, int number, BoardRecord &decoded,
                                           const ProgramViews &programs, const RecordFacts &facts)>;
// The same reading, handing each board on with its programs in place (valid
// while bytes is) and the facts of its record.
std::string decodeWorldRecords(const std::vector<std::uint8_t> &bytes, const std::string &fileName,
                               const WorldRecordSink &each);
// Where the board records of a world held in memory start, so that they
// can be decoded apart, each with decodeBoardBytes, to the same end as
// decodeWorldRecords: a record decodes only when it ends 2 + its size field
// bytes after it starts, which is where the next one starts.  starts gets
// one place per board, up to the first whose size field puts its end
// before its start or past the file (it cannot decode: a reading in order
// stops there).  Returns the message for a header that is not a world's
// ("" otherwise) and fills in header.
std::string worldRecordStarts(const std::vector<std::uint8_t> &bytes, const std::string &fileName, WorldHeader &header,
                              std::vector<std::size_t> &starts);

// The bytes saving would write for a board after its size field (its
// stats' program lengths stand for their texts).  cellsOfKind, when given,
// gets the number of cells of each kind (by its low byte, as it is
// written) added to it.  (A type of its own: its counts cannot then alias
// the size being summed.)
std::int32_t measureBoardState(const BoardRecord &b, std::array<std::uint16_t, 256> *cellsOfKind = nullptr);
// Appends `length` bytes of the program text of stat `index` to out, as a
// board record is encoded (stats with a positive program length only).
using ProgramSource = std::function<void(int index, int length, std::vector<std::uint8_t> &out)>;
// Appends b's board record to out, its programs from `programs`, and
// returns the size in its size field; -1 (nothing appended) when the board
// is over the limit.  The size field is taken from the bytes really
// appended.
std::int32_t appendBoardRecord(const BoardRecord &b, const ProgramSource &programs, std::vector<std::uint8_t> &out);

// Encodes a whole world into out (emptied first): the header, then boards
// 0 to last, each read into scratch by fetch and appended with its
// programs from programsOf; encoded(n) follows the append of board n,
// refused or not.  Returns -1, or the number of the first board over the
// limit, which is then left in scratch.
using BoardFetch = std::function<void(int number, BoardRecord &into)>;
int encodeWorld(const WorldHeader &header, int last, BoardRecord &scratch, const BoardFetch &fetch,
                const std::function<ProgramSource(int number)> &programsOf, const std::function<void(int number)> &encoded,
                std::vector<std::uint8_t> &out);

// The world name stored in the header: the file name without its folder
// and its last four characters.
std::string worldNameFromFile(const std::string &fileName);
void fillReservedArea(WorldHeader &h);
