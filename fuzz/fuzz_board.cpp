// Fuzz target: a .BRD file imported with Ctrl-L (its check, then the
// board taken in), shown, stored in the session and exported again.
#include <cstdint>

#include "app/app.h"
#include "board/board.h"
#include "view/view.h"
#include "session/session.h"
#include "support.h"
#include "world/world.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::freshSession();
  fuzz::writeFile("X.BRD", data, size);
  try {
    fuzz::console().script("X\r");
    importBoard();
    redrawAll();
    storeBoard();
    loadBoard();
    redrawAll();
    measureBoard();
    // Export's encoding, without the flush to disk of a real export.
    BinaryFile out("Y.BRD", BinaryFile::Truncate);
    encodeBoard(out);
  } catch (const ProgramExit &) {
  } catch (const fuzz::KeysUsedUp &) {
  }
  return 0;
}
