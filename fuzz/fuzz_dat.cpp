// Fuzz target: the element table file TOLVEK.DAT, read and then used to
// place every placement key and draw the board.
#include <cstdint>

#include "app/app.h"
#include "base/files.h"
#include "board/board.h"
#include "data/elements.h"
#include "view/view.h"
#include "support.h"

// Loads the input as an element table and, if it is accepted, queries it with values just outside
// the byte range as well as inside, then runs the placement commands against it.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::freshSession();
  fuzz::writeFile("D.DAT", data, size);
  try {
    loadElementTableFrom("D.DAT");
  } catch (const ProgramExit &) {
    // A refused table is an ordinary outcome, so the input ends here.
    return 0;
  }
  try {
    long seen = 0;
    for (int k = -1; k <= 256; ++k) seen += displayCharOf(k) + static_cast<long>(elementNameOf(k).size());
    for (int scan = 0; scan <= 140; ++scan) seen += keyKindOf(scan);
    for (int scan = FirstPlacementScan; scan <= LastPlacementScan; ++scan) {
      if (!isPlacementScan(scan)) continue;
      // Board coordinates start at 1, and the remainder keeps the cursor within the width.
      board.cursorX = static_cast<std::int16_t>(1 + scan % BoardWidth);
      board.cursorY = static_cast<std::int16_t>(1 + scan % BoardHeight);
      runNormalCommand(Key::ext(scan, scan % 3 == 0));
    }
    redrawAll();
    // Using the sum keeps the lookups from being optimised away.
    if (seen == -1) return 1;
  } catch (const ProgramExit &) {
  } catch (const fuzz::KeysUsedUp &) {
  }
  return 0;
}
