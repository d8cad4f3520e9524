// F6: the session played as it stands.  The world is put together in
// memory as Ctrl-S would write it, the board being edited taken from
// memory; the game gets a copy of everything, so that nothing it does can
// reach the editor, the session or the world file.
#include <memory>

#include "board/board.h"
#include "console/console.h"
#include "engine/engine.h"
#include "play/play.h"
#include "session/session.h"
#include "world/world.h"

namespace {

// A problem told on a cleared screen, with a key to wait for; the caller
// puts the editor's screen back.
void tell(const std::string &problem) {
  setColor(7, 0);
  clearScreen();
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = problem.find('\n', start);
    printLine(problem.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  printLine("The world cannot be played.");
  waitKey();
}

// The world as the session holds it now; "" or why it cannot be had.
std::string sessionWorld(std::vector<std::uint8_t> &bytes) {
  WorldHeader header = worldHeader;
  fillReservedArea(header);
  textToCounted(header.at(WorldHeader::WorldName), 20, worldNameFromFile(session.worldFileName));
  auto scratch = std::make_unique<BoardRecord>();
  const int current = board.number;
  auto fetch = [current](int b, BoardRecord &into) {
    if (b == current) into = board;
    else readBoardFile(b, into);
  };
  auto programsOf = [](int b) -> ProgramSource {
    return [b](int index, int length, std::vector<std::uint8_t> &out) { readProgramText(b, index, out, {length}); };
  };
  const int tooLarge = encodeWorld(header, header.i16(WorldHeader::LastBoard), *scratch, fetch, programsOf, {}, bytes);
  if (tooLarge >= 0)
    return "Board " + std::to_string(tooLarge) + " is too large: " + std::to_string(measureBoardState(*scratch)) +
           " bytes.";
  return "";
}

}  // namespace

void playSession() {
  const ScreenState editorScreen = screen;
  std::vector<std::uint8_t> bytes;
  std::string problem = sessionWorld(bytes);
  auto g = std::make_unique<GameState>();
  if (problem.empty()) problem = loadGame(*g, bytes, session.worldFileName);
  if (!problem.empty()) {
    tell(problem);
  } else {
    startPlay(*g, board.number, playSeed(), playSpeed);
    playOnConsole(*g, {folderOf(session.worldFilePath)});
  }
  screen = editorScreen;
}
