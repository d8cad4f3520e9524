// Board exchange with .BRD files and adding boards to the world.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "board/board.h"
#include "macro/macro.h"
#include "screen/console.h"
#include "session/session.h"
#include "ui/ui.h"
#include "world/world.h"

namespace {
// The name prompt shared by export and import; empty when nothing was typed.
std::string askBoardFileName(const std::string &title) {
  setColor(3, 0);
  clearScreen();
  printLine(title);
  setColor(15);
  moveTo(25, 10);
  printText(".BRD");
  std::uint8_t name[9] = {};
  editLine(name, 8);
  std::string text = countedToText(name, 8);
  return text.empty() ? text : text + ".BRD";
}

// Messages go below the title: the name field leaves the print position
// at the end of row 25, where they would not fit.
void messageArea() {
  setColor(7, 0);
  moveTo(3, 1);
}
}  // namespace

void exportBoard() {
  std::string name = askBoardFileName("Export board");
  if (name.empty()) return;
  messageArea();
  writeBoardFile(name);
}

void importBoard() {
  std::string name = askBoardFileName("Import board");
  if (name.empty()) return;
  BinaryFile f;
  if (fileExists(name) && !isRegularFile(name)) {
    messageArea();
    printText("Not a regular file: " + name);
    waitKey();
    return;
  }
  if (!f.open(name, BinaryFile::Read)) {
    messageArea();
    printText("File not found");
    waitKey();
    return;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(0L, f.size())));
  bytes.resize(f.readSome(bytes.data(), bytes.size()));
  f.close();
  // The record is decoded into a copy and its programs written together:
  // a damaged file or a program file that cannot be written leaves the
  // current board, its edits and its program files as they were.
  auto decoded = std::make_unique<BoardState>(board);
  std::vector<std::pair<int, std::vector<std::uint8_t>>> programs;
  std::size_t pos = 0;
  std::string error = decodeBoardBytes(
      bytes.data(), bytes.size(), pos, *decoded,
      [&](int i, const std::uint8_t *text, int length) { programs.emplace_back(i, programFileBytes(text, length)); },
      baseName(f.path()));
  if (!error.empty()) {
    messageArea();
    std::size_t start = 0;
    while (start <= error.size()) {
      std::size_t nl = error.find('\n', start);
      printLine(error.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    printLine("Board not imported.");
    waitKey();
    return;
  }
  FileBatch batch;
  for (const auto &[i, file] : programs) batch.add(sessionFileName(board.number, i), file);
  if (!batch.commit()) {
    messageArea();
    reportWriteFailure(batch.error(), "Board not imported.");
    return;
  }
  board = *decoded;
  runMacro("*I");
}

void addBoard() {
  setColor(3, 0);
  clearScreen();
  printLine("Add board");
  setColor(7);
  printNumber(worldHeader.i16(WorldHeader::LastBoard) + 1);
  printLine();
  // The name is typed into a field of its own: until it is confirmed the
  // current board is as it was, also for a hang-up in the middle.
  std::uint8_t name[BoardHeader::NameCapacity + 1];
  textToCounted(name, BoardHeader::NameCapacity, "");
  editLine(name, BoardHeader::NameCapacity);
  if (countedToText(name, BoardHeader::NameCapacity).empty()) return;

  auto before = std::make_unique<BoardState>(board);
  const int last = worldHeader.i16(WorldHeader::LastBoard) + 1;
  board.header.setI16(BoardHeader::Size, 1);
  std::copy(name, name + sizeof name, board.header.at(BoardHeader::Name));
  worldHeader.setI16(WorldHeader::LastBoard, static_cast<std::int16_t>(last));
  board.number = static_cast<std::int16_t>(last);
  board.info.setStatCount(0);
  board.info.setI16(BoardInfo::TimeLimit, 0);
  for (auto e : {BoardInfo::ExitNorth, BoardInfo::ExitSouth, BoardInfo::ExitWest, BoardInfo::ExitEast})
    board.info.setU8(e, 0);
  clearTiles();
  StatRecord &player = board.stats[0];
  player.setProgramLength(0);
  player.setCycle(1);
  player.setU8(StatRecord::UnderKind, 0);
  player.setU8(StatRecord::UnderColour, 0);
  if (player.onBoard()) {
    board.kindAt(player.x(), player.y()) = KindPlayer;
    board.colourAt(player.x(), player.y()) = PlayerColour;
    board.statIndexAt(player.x(), player.y()) = 0;
  }
  runMacro("*A");
  if (!storeBoard()) {
    // Nothing was added, and the board comes back before the message
    // waits, so that a hang-up meanwhile stores the board as it was.
    worldHeader.setI16(WorldHeader::LastBoard, static_cast<std::int16_t>(last - 1));
    board = *before;
    messageArea();
    reportWriteFailure(session.writeError, "Board not added.");
  }
}
