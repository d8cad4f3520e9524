// Writing ZZT worlds: the board size estimate, the board encoder, saving
// the session back into its world file and creating a new world.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "board/board.h"
#include "macro/macro.h"
#include "screen/console.h"
#include "session/session.h"
#include "world/check.h"
#include "world/world.h"

namespace {
const std::uint8_t Banner[16] = {0xB0, 0xB1, 0xB2, 0xDB, 0x20, 'T', 'O', 'L',
                                 'V', 'E', 'K', 0x20, 0xDB, 0xB2, 0xB1, 0xB0};

const char *const WorldKept = "World not saved; the old file is kept.";

// Hands every tile run of a board, in reading order, to emit.  Runs are at
// most 255 long, so a stretch of equal cells makes as many runs of 255 as
// it holds and one of what is left.  The stretches are found first, with
// no branch that depends on the cells: on a board of short runs such a
// branch would be mispredicted at nearly every cell.
template <typename Emit> void forEachRun(const BoardState &b, Emit emit) {
  constexpr int Cells = BoardWidth * BoardHeight;
  const std::int16_t *kinds = &b.kind[0][0], *colours = &b.colour[0][0];
  auto cell = [&](int i) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(kinds[i])) << 16 | static_cast<std::uint16_t>(colours[i]);
  };
  std::array<std::int16_t, Cells + 1> starts;  // where each stretch starts, then the end
  int stretches = 1;
  starts[0] = 0;
  std::uint32_t previous = cell(0);
  for (int i = 1; i < Cells; ++i) {
    std::uint32_t v = cell(i);
    starts[static_cast<std::size_t>(stretches)] = static_cast<std::int16_t>(i);
    stretches += v != previous;
    previous = v;
  }
  starts[static_cast<std::size_t>(stretches)] = Cells;
  for (int s = 0; s < stretches; ++s) {
    const int at = starts[static_cast<std::size_t>(s)];
    const int kind = kinds[at], colour = colours[at];
    int length = starts[static_cast<std::size_t>(s) + 1] - at;
    for (; length > 255; length -= 255) emit(255, kind, colour);
    emit(length, kind, colour);
  }
}

// The stat records a record of b holds: stat count + 1, none at all for a
// count below zero (the reader reads none for any negative count).
int recordCount(const BoardState &b) { return std::clamp(b.statCount() + 1, 0, MaxStatIndex + 1); }

std::int32_t measure(const BoardState &b) {
  const int records = recordCount(b);
  std::int32_t size = 139 + 33 * records;
  for (int i = 0; i < records; ++i)
    if (b.stats[i].programLength() > 0) size += b.stats[i].programLength();
  forEachRun(b, [&](int, int, int) { size += 3; });
  return size;
}

}  // namespace

std::int32_t measureBoardState(const BoardState &b, std::array<std::uint16_t, 256> *cellsOfKind) {
  if (!cellsOfKind) return measure(b);
  const int records = recordCount(b);
  std::int32_t size = 139 + 33 * records;
  for (int i = 0; i < records; ++i)
    if (b.stats[i].programLength() > 0) size += b.stats[i].programLength();
  forEachRun(b, [&](int n, int k, int) {
    size += 3;
    (*cellsOfKind)[static_cast<std::size_t>(k & 0xFF)] = static_cast<std::uint16_t>((*cellsOfKind)[static_cast<std::size_t>(k & 0xFF)] + n);
  });
  return size;
}

namespace {
void showTooLarge(std::int32_t size, const std::string &refusal) {
  setColor(28, 0);
  printText("Board size too long:");
  printNumber(size);
  printLine();
  if (!refusal.empty()) {
    setColor(7, 0);
    printLine(refusal);
  }
  waitKey();
  setColor(7, 0);
}

// Appends b's board record to out, its programs read from the program
// files of board b.number, and returns the size in its size field; -1
// (nothing appended) when the board is over the limit.  The size field is
// taken from the bytes really appended.
std::int32_t appendRecord(const BoardState &b, std::vector<std::uint8_t> &out) {
  if (measure(b) > MaxBoardSize) return -1;
  const std::size_t start = out.size();
  out.insert(out.end(), b.header.bytes.begin(), b.header.bytes.end());
  forEachRun(b, [&](int n, int k, int c) {
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(k));
    out.push_back(static_cast<std::uint8_t>(c));
  });
  out.insert(out.end(), b.info.bytes.begin(), b.info.bytes.end());
  const int records = recordCount(b);
  for (int i = 0; i < records; ++i) {
    const StatRecord &s = b.stats[i];
    out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    int length = s.programLength();
    if (length > 0) {
      // The stat's own length decides how much is copied, after the
      // stamp and the file's length field.
      static std::vector<std::uint8_t> file;
      const std::string path = sessionFileName(b.number, i);
      readSessionFile(path, file);
      if (file.size() < 6 + static_cast<std::size_t>(length)) fatal("Unexpected end of file: " + baseName(path));
      out.insert(out.end(), file.begin() + 6, file.begin() + 6 + length);
    }
  }
  const std::size_t written = out.size() - start - 2;
  if (written > static_cast<std::size_t>(MaxBoardSize)) {
    out.resize(start);
    return -1;
  }
  putI16(out.data() + start, static_cast<std::int16_t>(written));
  return static_cast<std::int32_t>(written);
}

// Prints a reader's message, which may run over several lines.
void printLines(const std::string &text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    printLine(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}

// The bytes about to replace a file, read back as the editor would read
// them; false (after saying why and what was kept) when they do not.
bool readsBack(const std::string &problem, const std::string &name, const std::string &kept) {
  if (problem.empty()) return true;
  setColor(12, 0);
  printLine(name + " would not read back:");
  setColor(7, 0);
  printLines(problem);
  printLine(kept);
  waitKey();
  return false;
}
}  // namespace

std::int32_t measureBoard() { return measure(board); }

bool checkBoardSize(const std::string &refusal) {
  std::int32_t size = measureBoard();
  if (size <= MaxBoardSize) return true;
  showTooLarge(size, refusal);
  return false;
}

bool encodeBoard(BinaryFile &out) {
  if (!checkBoardSize()) return false;
  std::vector<std::uint8_t> bytes;
  std::int32_t size = appendRecord(board, bytes);
  if (size < 0) return false;
  board.header.setI16(BoardHeader::Size, static_cast<std::int16_t>(size));
  out.write(bytes.data(), bytes.size());
  return true;
}

bool writeBoardFile(const std::string &path) {
  const std::string kept = "Board not exported.";
  if (!checkBoardSize(kept)) return false;
  std::vector<std::uint8_t> bytes;
  std::int32_t size = appendRecord(board, bytes);
  if (size < 0) {
    showTooLarge(measureBoard(), kept);
    return false;
  }
  board.header.setI16(BoardHeader::Size, static_cast<std::int16_t>(size));
  std::size_t pos = 0;
  auto check = std::make_unique<BoardState>();
  if (!readsBack(decodeBoardBytes(bytes.data(), bytes.size(), pos, *check, {}, baseName(path)), baseName(path), kept))
    return false;
  SafeWriter w(path, baseName(path));
  if (w.targetReadOnly()) {
    w.abandon();
    reportWriteFailure("Board file is read-only: " + baseName(path), kept);
    return false;
  }
  if (!w.write(bytes) || !w.commit(true)) {
    reportWriteFailure(w.error(), kept);
    return false;
  }
  return true;
}

std::string worldNameFromFile(const std::string &fileName) {
  return fileName.size() > 4 ? fileName.substr(0, fileName.size() - 4) : std::string();
}

void fillReservedArea(WorldHeader &h) {
  std::uint8_t *r = h.at(WorldHeader::Reserved);
  std::fill(r, r + 231, ' ');
  std::copy(Banner, Banner + 16, r + 231);
}

void saveWorld() {
  setColor(7, 0);
  clearScreen();
  printLine("Saving " + session.worldFileName + " ...");
  removeStaleTemporary(session.worldFilePath);
  runMacro("*S");
  fillReservedArea(worldHeader);
  textToCounted(worldHeader.at(WorldHeader::WorldName), 20, worldNameFromFile(session.worldFileName));
  if (isReadOnlyFile(session.worldFilePath)) {
    reportWriteFailure("World file is read-only: " + session.worldFileName, "World not saved.");
    return;
  }
  if (!storeBoard()) {
    reportWriteFailure(session.writeError, WorldKept);
    return;
  }

  // Every board is read from its board file into a board of its own and
  // encoded before the world file is touched: the board being edited stays
  // in memory as it is, and a board that is too large, a failure half-way
  // or bytes that would not read back leave the old file as it was.
  std::vector<std::uint8_t> bytes(worldHeader.bytes.begin(), worldHeader.bytes.end());
  auto one = std::make_unique<BoardState>();
  int last = worldHeader.i16(WorldHeader::LastBoard);
  for (int b = 0; b <= last; ++b) {
    printNumber(b);
    readBoardFile(b, *one);
    printText("...");
    if (appendRecord(*one, bytes) < 0) {
      printLine();
      showTooLarge(measure(*one), WorldKept);
      return;
    }
    printLine();
  }
  // The read-back check and the game's limits come from one decoding.
  const WorldCheck checked = checkWorldBytes(bytes, session.worldFileName, false);
  if (!readsBack(checked.error, session.worldFileName, WorldKept)) return;
  SafeWriter w(session.worldFilePath, session.worldFileName);
  if (!w.write(bytes) || !w.commit(true)) {
    reportWriteFailure(w.error(), WorldKept);
    return;
  }
  if (afterWorldSaved) afterWorldSaved(checked.boardsPastLimits());
}

void newWorld() {
  if (fileExists(session.worldFilePath)) fatal("File already exists");
  worldHeader = WorldHeader{};
  worldHeader.setI16(WorldHeader::WorldType, -1);
  worldHeader.setI16(WorldHeader::Health, 100);
  worldHeader.setU8(WorldHeader::SavedGame, 0);
  textToCounted(worldHeader.at(WorldHeader::WorldName), 20, worldNameFromFile(session.worldFileName));
  std::fill(worldHeader.at(WorldHeader::Flags), worldHeader.at(WorldHeader::Flags) + 210, 0);

  board.number = 0;
  clearTiles();
  for (auto &s : board.stats) s = StatRecord{};
  board.kindAt(1, 1) = KindPlayer;
  board.colourAt(1, 1) = PlayerColour;
  board.statIndexAt(1, 1) = 0;
  board.stats[0].setU8(StatRecord::X, 1);
  board.stats[0].setU8(StatRecord::Y, 1);
  board.stats[0].setCycle(1);
  board.header = BoardHeader{};
  textToCounted(board.header.at(BoardHeader::Name), 50, "TITLE SCREEN");
  board.info.setU8(BoardInfo::MaxShots, 255);
  runMacro("*W");

  std::vector<std::uint8_t> bytes(worldHeader.bytes.begin(), worldHeader.bytes.end());
  std::int32_t size = appendRecord(board, bytes);
  if (size < 0) fatal("World not created: the title board is too large");
  board.header.setI16(BoardHeader::Size, static_cast<std::int16_t>(size));
  std::string problem = decodeWorldBytes(bytes, session.worldFileName);
  if (!problem.empty()) fatal("World not created: " + problem);
  std::string error;
  if (!writeWholeFile(session.worldFilePath, bytes, error, true, session.worldFileName)) fatal(error);
}
