// Fuzz target: a world file played by the engine, from its start board and
// from its last, for a few hundred ticks with keys drawn from the input:
// whatever the file holds, nothing is read or written outside a table and
// the game never hangs.
#include <cstdint>
#include <vector>

#include "engine/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  // Keys every few ticks, from the input's own bytes.
  static const TypedKey keys[] = {typedExtended(0x48),       typedExtended(0x50),       typedExtended(0x4B),
                                  typedExtended(0x4D),       typedExtended(0x48, true), typedExtended(0x4D, true),
                                  typedCharacter(' '),       typedCharacter('t'),       typedCharacter(13),
                                  typedCharacter(27),        typedCharacter('p'),       typedCharacter('s')};
  for (int from : {-1, 1 << 15}) {
    GameState g;
    if (!loadGame(g, bytes, "FUZZ.ZZT").empty()) return 0;
    std::int64_t tick = 0;
    for (std::size_t i = 0; i < size && tick < 600; i += 97) {
      g.script.push_back(ScriptedKey{tick, keys[data[i] % (sizeof keys / sizeof *keys)]});
      tick += 1 + data[i] % 5;
    }
    g.hooks.writeSave = [](GameState &, const std::string &, const std::vector<std::uint8_t> &) { return std::string(); };
    startPlay(g, from < 0 ? -1 : lastBoard(g), static_cast<std::uint32_t>(size), 4);
    while (g.clock < 600) {
      const GameWait w = runPass(g);
      if (w == GameWait::Exit) break;
      if (w == GameWait::Clock) advanceClock(g);
    }
    savedGameBytes(g);
  }
  return 0;
}
