// Fuzz target: a world file, read in memory as a save checks it and then
// opened as start-up opens it (split into a session, start board shown).
#include <cstdint>
#include <vector>

#include "app/app.h"
#include "base/files.h"
#include "board/board.h"
#include "view/view.h"
#include "support.h"
#include "world/world.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  long cells = 0;
  const std::string error = decodeWorldBytes(bytes, "F.ZZT", [&](const WorldHeader &, int, BoardRecord &b, const ProgramTexts &texts) {
    for (const auto &row : b.statAt)
      for (std::int16_t s : row) cells += s >= 0;
    cells += static_cast<long>(texts.size());
  });
  if (!error.empty()) return 0;

  fuzz::freshSession();
  fuzz::writeFile("F.ZZT", data, size);
  try {
    startUp("F");
    redrawAll();
    for (int i = 0; i < 3; ++i) runNormalCommand(Key::byte(']'));
  } catch (const ProgramExit &) {
    // A world the reader accepts opens; only a write may still fail.
  } catch (const fuzz::KeysUsedUp &) {
  }
  return cells < 0;
}
