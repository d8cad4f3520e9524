// Board exchange with .BRD files and adding boards to the world.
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
  if (!writeBoardFile(name)) {
    messageArea();
    printLine("Cannot write " + name);
    waitKey();
  }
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
  // A damaged file is found before anything changes: the current board's
  // edits and program files stay as they were.
  BoardState saved = board;
  try {
    decodeBoard(f, false);
  } catch (const ProgramExit &e) {
    board = saved;
    messageArea();
    std::string msg = e.message;
    std::size_t start = 0;
    while (start <= msg.size()) {
      std::size_t nl = msg.find('\n', start);
      printLine(msg.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    printLine("Board not imported.");
    waitKey();
    return;
  }
  board = saved;
  f.seek(0);
  decodeBoard(f);
  f.close();
  runMacro("*I");
}

void addBoard() {
  setColor(3, 0);
  clearScreen();
  printLine("Add board");
  setColor(7);
  printNumber(worldHeader.i16(WorldHeader::LastBoard) + 1);
  printLine();
  board.header.setI16(BoardHeader::Size, 1);
  textToCounted(board.header.at(BoardHeader::Name), 50, "");
  editLine(board.header.at(BoardHeader::Name), 50);
  if (countedToText(board.header.at(BoardHeader::Name), 50).empty()) return;

  int last = worldHeader.i16(WorldHeader::LastBoard) + 1;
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
  storeBoard();
}
