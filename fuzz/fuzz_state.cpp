// Fuzz target: the session state file that /RESTORE reads.  The input
// overlays a state file the editor wrote (after its stamp); the session is
// then restored and used as /RESTORE and the first keys use it.
#include <cstdint>
#include <vector>

#include "app/app.h"
#include "board/board.h"
#include "view/view.h"
#include "session/session.h"
#include "support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::freshSession();
  writeSessionState();
  const std::string path = sessionFileName(0, StateFileNumber);
  std::vector<std::uint8_t> state(StateFileSize);
  {
    BinaryFile f(path, BinaryFile::Read);
    f.read(state.data(), state.size());
  }
  for (std::size_t i = 0; i < size && 4 + i < state.size(); ++i) state[4 + i] = data[i];
  // A byte past the state's end cuts the file short.
  if (size > state.size() - 4) state.resize(4 + data[state.size() - 4] * (state.size() - 4) / 255);
  fuzz::writeFile(path, state.data(), state.size());
  try {
    readSessionId();
    restoreSession();
    clearScreen();
    loadBoard();
    redrawAll();
    for (int key : {'y', 'x', 'q', 'l', 'h', 'j', 'k'}) runNormalCommand(Key::byte(key));
    redrawAll();
    writeSessionState();
  } catch (const ProgramExit &) {
  } catch (const fuzz::KeysUsedUp &) {
  }
  return 0;
}
