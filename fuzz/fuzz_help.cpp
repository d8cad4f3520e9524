// Fuzz target: the help file TOLVEK.HLP, shown for a topic taken from the
// input's first byte.
#include <cstdint>

#include "support.h"
#include "ui/ui.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::console().reset();
  fuzz::writeFile("H.HLP", data + 1, size - 1);
  try {
    showHelpFrom("H.HLP", data[0] % 20);
  } catch (const fuzz::KeysUsedUp &) {
  }
  return 0;
}
