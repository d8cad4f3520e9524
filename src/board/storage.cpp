// The current board and its files: loading and storing it in the session,
// the state /RESTORE comes back to, reading a board record from an open
// file into it, and its measure as saving would write it.
#include <chrono>
#include <memory>
#include <vector>

#include "base/files.h"
#include "board/board.h"
#include "board/history.h"
#include "session/session.h"
#include "world/world.h"

// The global board travels between memory and its session file here, with board.number choosing
// the file and session.boardHeld recording which board was last loaded or stored. A number outside
// the world's range falls back to board 0. restoreSession brings back only the number, cursor,
// tools and header, so the tiles still have to come from loadBoard.
void loadBoard() {
  int last = worldHeader.i16(WorldHeader::LastBoard);
  if (board.number > last || board.number < 0) board.number = 0;
  readBoardFile(board.number, board);
  session.boardHeld = board.number;
  historyBoardLoaded();
}

bool storeBoard() {
  historyBoardStoring();
  // On failure boardHeld keeps its old value, though the history has already been told of the
  // store.
  if (!writeBoardFile(board.number, board)) return false;
  session.boardHeld = board.number;
  return true;
}

SavedState currentState() {
  SavedState s;
  s.worldFileName = session.worldFileName;
  s.worldHeader = worldHeader;
  s.board = board.number;
  s.cursorX = board.cursorX;
  s.cursorY = board.cursorY;
  s.clipColour = tool.clipColour;
  s.clipKind = tool.clipKind;
  s.clipStat = tool.clipStat;
  s.currentColour = tool.currentColour;
  s.statView = editor.statView;
  s.defaultColours = editor.defaultColours;
  s.patternColour = tool.patternColour;
  s.patternKind = tool.patternKind;
  s.patternCount = tool.patternCount;
  return s;
}

namespace {
// The state file as this process last wrote it, and when the session was
// last flushed to disk.
std::vector<std::uint8_t> stateWritten;
std::chrono::steady_clock::time_point lastFlush;
bool lastFlushFailed = false;

bool writeState(const std::vector<std::uint8_t> &bytes) {
  if (!writeStateBytes(bytes)) return false;
  stateWritten = bytes;
  return true;
}
}  // namespace

bool writeSessionState() { return storeBoard() && writeState(stateFileBytes(currentState())); }

bool writeStartState() {
  lastFlush = std::chrono::steady_clock::now();
  lastFlushFailed = false;
  return writeState(stateFileBytes(currentState()));
}

void flushSession(bool idle) {
  if (!session.active) return;
  const auto now = std::chrono::steady_clock::now();
  // While keys come, at most once a second; a failure is tried again as
  // seldom, idle or not.
  if ((!idle || lastFlushFailed) && now - lastFlush < FlushInterval) return;
  const std::vector<std::uint8_t> state = stateFileBytes(currentState());
  const bool stateChanged = state != stateWritten;
  if (!stateChanged && !historyUnflushed() && !sessionFilesUnflushed()) return;
  lastFlush = now;
  // The steps first: they are what a board file left behind is brought
  // up to date with.
  bool good = flushHistory();
  good = flushSessionFiles() && good;
  if (stateChanged) good = writeState(state) && good;
  lastFlushFailed = !good;
}

void restoreSession() {
  const SavedState s = readStateFile();
  session.worldFileName = s.worldFileName;
  session.worldFilePath = resolvePath(session.worldFileName);
  worldHeader = s.worldHeader;
  board.number = s.board;
  board.cursorX = s.cursorX;
  board.cursorY = s.cursorY;
  tool.clipColour = s.clipColour;
  tool.clipKind = s.clipKind;
  tool.clipStat = s.clipStat;
  tool.currentColour = s.currentColour;
  editor.statView = s.statView;
  editor.defaultColours = s.defaultColours;
  tool.patternColour = s.patternColour;
  tool.patternKind = s.patternKind;
  tool.patternCount = s.patternCount;
}

void bringSessionUpToDate() {
  struct Fix {
    int number;
    std::unique_ptr<BoardRecord> record;
    BoardRepair repair;
  };
  // Everything is read before anything is written.
  std::vector<Fix> fixes;
  const int last = worldHeader.i16(WorldHeader::LastBoard);
  for (int b = 0; b <= last; ++b) {
    if (!fileExists(historyFileName(b))) continue;
    auto record = std::make_unique<BoardRecord>();
    if (b == board.number) *record = board;
    else readBoardFile(b, *record);
    BoardRepair repair = repairFromHistory(b, *record);
    if (repair.boardChanged || !repair.programs.empty()) fixes.push_back({b, std::move(record), std::move(repair)});
  }
  for (Fix &f : fixes) {
    std::vector<std::pair<int, const std::vector<std::uint8_t> *>> bodies;
    for (auto &[index, body] : f.repair.programs) bodies.emplace_back(index, body ? &*body : nullptr);
    // A board goes with its programs or not at all; one left behind is
    // brought up to date by the next /RESTORE.
    if (!writeProgramFileBodies(f.number, bodies) || !f.repair.boardChanged) continue;
    if (f.number == board.number) static_cast<BoardRecord &>(board) = *f.record;
    writeBoardFile(f.number, *f.record);
  }
  alignDirectoryWithBoardFiles(last);
  historyBoardLoaded();
}

void decodeBoard(BinaryFile &in, bool writePrograms) {
  long start = in.tell();
  std::vector<std::uint8_t> bytes = in.readRest();
  std::size_t pos = 0;
  ProgramSink sink;
  // Programs are filed under board.number, so it must be set before the call. Without
  // writePrograms the sink stays empty.
  if (writePrograms) sink = [](int i, const std::uint8_t *text, int length) { writeSplitProgram(board.number, i, text, length); };
  std::string error = decodeBoardBytes(bytes.data(), bytes.size(), pos, board, sink, baseName(in.path()));
  if (!error.empty()) fatal(error);
  // Everything to the file's end was read, so the position goes back to just past this record:
  // start 512 and 300 bytes decoded give 812.
  in.seek(start + static_cast<long>(pos));
}

std::int32_t measureBoard() { return measureBoardState(board); }
