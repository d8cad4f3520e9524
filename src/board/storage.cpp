// The current board and its files: loading and storing it in the session,
// the state /RESTORE comes back to, reading a board record from an open
// file into it, and its measure as saving would write it.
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

// The board goes first: if it cannot be stored, the state file is not written.
bool writeSessionState() { return storeBoard() && writeStateFile(currentState()); }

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
