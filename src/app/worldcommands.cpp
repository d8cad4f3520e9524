// The world commands: splitting the world into a new session, saving it
// back into its world file, creating a new world, exchanging boards with
// .BRD files, adding a board, and saving the session on Ctrl-Q.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app/app.h"
#include "board/board.h"
#include "macro/macro.h"
#include "console/console.h"
#include "session/session.h"
#include "ui/ui.h"
#include "world/check.h"
#include "world/world.h"

void (*afterWorldSaved)(int boardsPastLimits) = nullptr;

namespace {
std::size_t savedWorldBytes = 0;  // the size of the world the last save wrote
const char *const WorldKept = "World not saved; the old file is kept.";

// The program texts of board n's stats, from its program files.
ProgramSource sessionPrograms(int n) {
  return [n](int index, int length, std::vector<std::uint8_t> &out) { readProgramText(n, index, out, {length}); };
}

// The current board's record with its programs appended to out; -1 as
// appendBoardRecord.
std::int32_t appendCurrentBoard(std::vector<std::uint8_t> &out) {
  return appendBoardRecord(board, sessionPrograms(board.number), out);
}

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

// Writes the current board alone to a .BRD file, replacing the file only
// when the whole record was written and reads back; returns how many bytes
// it wrote.  Every refusal (a board over the limit, a read-only file, a
// failed write) is shown at the print position with a key to wait for; -1
// then, and the old file is as it was.
long writeBrdFile(const std::string &path) {
  const std::string kept = "Board not exported.";
  // Messages name the file as it was typed, folder and all.
  const std::string &name = path;
  if (!checkBoardSize(kept)) return -1;
  std::vector<std::uint8_t> bytes;
  std::int32_t size = appendCurrentBoard(bytes);
  if (size < 0) {
    showTooLarge(measureBoard(), kept);
    return -1;
  }
  board.header.setI16(BoardHeader::Size, static_cast<std::int16_t>(size));
  std::size_t pos = 0;
  auto check = std::make_unique<BoardRecord>();
  if (!readsBack(decodeBoardBytes(bytes.data(), bytes.size(), pos, *check, {}, name), name, kept)) return -1;
  if (isReadOnlyFile(path)) {
    reportWriteFailure("Board file is read-only: " + name, kept);
    return -1;
  }
  std::string error;
  if (!writeWholeFile(path, bytes, error, true, name)) {
    reportWriteFailure(error, kept);
    return -1;
  }
  return static_cast<long>(bytes.size());
}

std::string counted(long n, const char *one, const char *many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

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

// ---- Checking and encoding the current board ----------------------------------

bool checkBoardSize(const std::string &refusal) {
  std::int32_t size = measureBoard();
  if (size <= MaxBoardSize) return true;
  showTooLarge(size, refusal);
  return false;
}

bool encodeBoard(BinaryFile &out) {
  if (!checkBoardSize()) return false;
  std::vector<std::uint8_t> bytes;
  std::int32_t size = appendCurrentBoard(bytes);
  if (size < 0) return false;
  board.header.setI16(BoardHeader::Size, static_cast<std::int16_t>(size));
  out.write(bytes.data(), bytes.size());
  return true;
}

// ---- The world file --------------------------------------------------------------

void splitWorld() {
  BinaryFile in;
  if (!in.open(session.worldFilePath, BinaryFile::Read)) fatal(worldNotFound(session.worldFileName));
  std::vector<std::uint8_t> bytes = in.readRest();
  in.close();
  const std::string name = baseName(in.path());
  std::string problem = readWorldHeader(bytes, name, worldHeader);
  if (!problem.empty()) fatal(problem);
  const int last = worldHeader.i16(WorldHeader::LastBoard);
  clearScreen();
  std::size_t pos = WorldHeader::size;
  auto sink = [](int i, const std::uint8_t *text, int length) { writeSplitProgram(board.number, i, text, length); };
  for (int b = 0; b <= last; ++b) {
    board.number = static_cast<std::int16_t>(b);
    printNumber(b);
    std::string error = decodeBoardBytes(bytes.data(), bytes.size(), pos, board, sink, name);
    if (!error.empty()) fatal(error);
    printText("...");
    writeSplitBoard(board.number, board);
    printLine();
  }
  writeSplitDirectory();
  board.number = static_cast<std::int16_t>(last + 1);
}

std::string saveWorld() {
  setColor(7, 0);
  clearScreen();
  printLine("Saving " + session.worldFileName + " ...");
  removeStaleTemporary(session.worldFilePath);
  runMacro("*S");
  fillReservedArea(worldHeader);
  textToCounted(worldHeader.at(WorldHeader::WorldName), 20, worldNameFromFile(session.worldFileName));
  if (isReadOnlyFile(session.worldFilePath)) {
    reportWriteFailure("World file is read-only: " + session.worldFileName, "World not saved.");
    return "";
  }
  if (!storeBoard()) {
    reportWriteFailure(session.writeError, WorldKept);
    return "";
  }

  // Every board is read from its board file into a board of its own and
  // encoded before the world file is touched: the board being edited stays
  // in memory as it is, and a board that is too large, a failure half-way
  // or bytes that would not read back leave the old file as it was.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(savedWorldBytes + 4096);  // about what the last save wrote
  auto one = std::make_unique<BoardRecord>();
  auto fetch = [](int b, BoardRecord &into) {
    printNumber(b);
    readBoardFile(b, into);
    printText("...");
  };
  if (encodeWorld(worldHeader, worldHeader.i16(WorldHeader::LastBoard), *one, fetch, sessionPrograms,
                  [](int) { printLine(); }, bytes) >= 0) {
    showTooLarge(measureBoardState(*one), WorldKept);
    return "";
  }
  // The read-back check and the game's limits come from one decoding.
  const WorldCheck checked = checkWorldBytes(bytes, session.worldFileName, false);
  if (!readsBack(checked.error, session.worldFileName, WorldKept)) return "";
  std::string error;
  if (!writeWholeFile(session.worldFilePath, bytes, error, true, session.worldFileName)) {
    reportWriteFailure(error, WorldKept);
    return "";
  }
  savedWorldBytes = bytes.size();
  const int past = checked.boardsPastLimits();
  if (afterWorldSaved) afterWorldSaved(past);
  // Boards past the game's limits have been named, and a key waited for.
  if (past > 0) return "";
  return "Saved " + session.worldFileName + ": " + counted(worldHeader.i16(WorldHeader::LastBoard) + 1L, "board", "boards") +
         ", " + counted(static_cast<long>(bytes.size()), "byte", "bytes") + ".";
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
  // The new world exists only in memory, before any session file.
  runMacro("*W", false);

  std::vector<std::uint8_t> bytes(worldHeader.bytes.begin(), worldHeader.bytes.end());
  std::int32_t size = appendCurrentBoard(bytes);
  if (size < 0) fatal("World not created: the title board is too large");
  board.header.setI16(BoardHeader::Size, static_cast<std::int16_t>(size));
  std::string problem = decodeWorldBytes(bytes, session.worldFileName);
  if (!problem.empty()) fatal("World not created: " + problem);
  std::string error;
  if (!writeWholeFile(session.worldFilePath, bytes, error, true, session.worldFileName)) fatal(error);
}

// ---- Board exchange and new boards ------------------------------------------------

std::string exportBoard() {
  std::string name = askBoardFileName("Export board");
  if (name.empty()) return "";
  messageArea();
  const long bytes = writeBrdFile(name);
  if (bytes < 0) return "";
  return "Board " + std::to_string(board.number) + " exported to " + name + ": " + counted(bytes, "byte", "bytes") + ".";
}

std::string importBoard() {
  std::string name = askBoardFileName("Import board");
  if (name.empty()) return "";
  BinaryFile f;
  if (fileExists(name) && !isRegularFile(name)) {
    messageArea();
    printText("Not a regular file: " + name);
    waitKey();
    return "";
  }
  if (!f.open(name, BinaryFile::Read)) {
    messageArea();
    printText("File not found");
    waitKey();
    return "";
  }
  std::vector<std::uint8_t> bytes = f.readRest();
  f.close();
  // The record is decoded into a copy and its programs written together:
  // a damaged file or a program file that cannot be written leaves the
  // current board, its edits and its program files as they were.
  auto decoded = std::make_unique<BoardState>(board);
  std::vector<std::pair<int, std::vector<std::uint8_t>>> programs;
  std::size_t pos = 0;
  std::string error = decodeBoardBytes(
      bytes.data(), bytes.size(), pos, *decoded,
      [&](int i, const std::uint8_t *text, int length) { programs.emplace_back(i, std::vector<std::uint8_t>(text, text + length)); },
      baseName(f.path()));
  if (!error.empty()) {
    messageArea();
    printLines(error);
    printLine("Board not imported.");
    waitKey();
    return "";
  }
  if (!writeProgramFiles(board.number, programs, error)) {
    messageArea();
    reportWriteFailure(error, "Board not imported.");
    return "";
  }
  const int number = board.number;
  board = *decoded;
  runMacro("*I");
  return baseName(f.path()) + " imported into board " + std::to_string(number) + ".";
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
  for (const BoardExit &e : BoardExits) board.info.setU8(e.field, 0);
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

// ---- The session ------------------------------------------------------------------

void saveSession() {
  setColor(7, 0);
  clearScreen();
  printLine("Saving session...");
  if (!writeSessionState()) {
    reportWriteFailure(session.writeError, "Session not saved; editing goes on.");
    return;
  }
  setColor(7, 0);
  clearScreen();
  endProgram(0, sessionKeptLine());
}
