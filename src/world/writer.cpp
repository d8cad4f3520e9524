// Writing ZZT worlds: the board size estimate, the board encoder, saving
// the session back into its world file and creating a new world.
#include <array>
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

// Encodes the current board into a byte buffer; false if it is too large
// (the buffer is then as it was).  The runs are formed once: the size comes
// from the bytes they took.
bool encodeBoardTo(std::vector<std::uint8_t> &out, const std::string &refusal = "") {
  const std::size_t start = out.size();
  out.insert(out.end(), board.header.bytes.begin(), board.header.bytes.end());
  forEachRun(board, [&](int n, int k, int c) {
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(k));
    out.push_back(static_cast<std::uint8_t>(c));
  });
  const int count = board.statCount();
  std::int32_t size = 139 + 33 * (count + 1) + static_cast<std::int32_t>(out.size() - start - BoardHeader::size);
  for (int i = 0; i <= count && i <= MaxStatIndex; ++i)
    if (board.stats[i].programLength() > 0) size += board.stats[i].programLength();
  if (size > MaxBoardSize) {
    out.resize(start);
    return checkBoardSize(refusal);
  }
  board.header.setI16(BoardHeader::Size, static_cast<std::int16_t>(size & 0xFFFF));
  putI16(out.data() + start, board.header.i16(BoardHeader::Size));
  out.insert(out.end(), board.info.bytes.begin(), board.info.bytes.end());
  for (int i = 0; i <= count && i <= MaxStatIndex; ++i) {
    const StatRecord &s = board.stats[i];
    out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    int length = s.programLength();
    if (length > 0) {
      BinaryFile f;
      openSessionFile(f, sessionFileName(board.number, i));
      f.readI16();  // the stat's own length decides how much is copied
      std::size_t at = out.size();
      out.resize(at + static_cast<std::size_t>(length));
      f.read(out.data() + at, static_cast<std::size_t>(length));
    }
  }
  return true;
}

bool writeBuffer(BinaryFile &f, const std::vector<std::uint8_t> &bytes) {
  f.write(bytes.data(), bytes.size());
  return true;
}
}  // namespace

std::int32_t measureBoardState(const BoardState &b, std::array<std::uint16_t, 256> *cellsOfKind) {
  std::int32_t size = 139 + 33 * (b.statCount() + 1);
  for (int i = 0; i <= b.statCount() && i <= MaxStatIndex; ++i)
    if (b.stats[i].programLength() > 0) size += b.stats[i].programLength();
  if (cellsOfKind)
    forEachRun(b, [&](int n, int k, int) {
      size += 3;
      (*cellsOfKind)[static_cast<std::size_t>(k & 0xFF)] = static_cast<std::uint16_t>((*cellsOfKind)[static_cast<std::size_t>(k & 0xFF)] + n);
    });
  else
    forEachRun(b, [&](int, int, int) { size += 3; });
  return size;
}

std::int32_t measureBoard() { return measureBoardState(board); }

bool checkBoardSize(const std::string &refusal) {
  std::int32_t size = measureBoard();
  if (size <= MaxBoardSize) return true;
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
  return false;
}

bool encodeBoard(BinaryFile &out) {
  std::vector<std::uint8_t> bytes;
  if (!encodeBoardTo(bytes)) return false;
  return writeBuffer(out, bytes);
}

bool writeBoardFile(const std::string &path) {
  std::vector<std::uint8_t> bytes;
  if (!encodeBoardTo(bytes, "Board not exported.")) return true;  // refused and said so
  SafeWriter w(path);
  return w.ok() && writeBuffer(w.file(), bytes) && w.commit();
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
  runMacro("*S");
  fillReservedArea(worldHeader);
  textToCounted(worldHeader.at(WorldHeader::WorldName), 20, worldNameFromFile(session.worldFileName));
  int remembered = board.number;
  storeBoard();

  // Every board is encoded before the world file is touched, so a board
  // that is too large or a failure half-way leaves the old file as it was.
  std::vector<std::uint8_t> bytes(worldHeader.bytes.begin(), worldHeader.bytes.end());
  {
    BinaryFile old;
    if (old.open(session.worldFilePath, BinaryFile::Read)) bytes.reserve(static_cast<std::size_t>(old.size()) + 4096);
  }
  int last = worldHeader.i16(WorldHeader::LastBoard);
  bool complete = true;
  for (int b = 0; b <= last; ++b) {
    board.number = static_cast<std::int16_t>(b);
    printNumber(b);
    loadBoard();
    printText("...");
    if (!encodeBoardTo(bytes, "World not saved; the old file is kept.")) {
      complete = false;
      break;
    }
    printLine();
  }
  board.number = static_cast<std::int16_t>(remembered);
  if (complete) {
    SafeWriter w(session.worldFilePath);
    if (!w.ok() || !writeBuffer(w.file(), bytes) || !w.commit()) {
      setColor(28, 0);
      printLine("Cannot write " + session.worldFileName + "; the old file is kept.");
      setColor(7, 0);
      waitKey();
      complete = false;
    }
  }
  loadBoard();
  if (complete && afterWorldSaved) afterWorldSaved(bytes);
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
  if (!encodeBoardTo(bytes)) fatal("World not created: the title board is too large");
  SafeWriter w(session.worldFilePath);
  if (!w.ok() || !writeBuffer(w.file(), bytes) || !w.commit()) fatal("Cannot write " + session.worldFileName);
}
