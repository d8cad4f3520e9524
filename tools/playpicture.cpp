// Writes a picture of a game in progress, as the terminal shows it: a
// world played headless from a seed with a key script for a number of
// timer ticks, or until a text window opens, then its 80 x 25 play screen
// drawn with the editor's glyphs in the 16 VGA colours.  For the README's
// screenshot:
//   playpicture WORLD.ZZT OUT.png SEED TICKS [KEYS]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/files.h"
#include "console/console.h"
#include "engine/engine.h"
#include "picture/picture.h"
#include "play/play.h"

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "Usage: playpicture WORLD.ZZT OUT.png SEED TICKS [KEYS]\n");
    return 2;
  }
  std::vector<std::uint8_t> world;
  if (!readWholeFile(argv[1], world)) {
    std::fprintf(stderr, "Cannot read %s\n", argv[1]);
    return 1;
  }
  auto g = std::make_unique<GameState>();
  std::string problem = loadGame(*g, world, baseName(argv[1]));
  if (problem.empty() && argc > 5) problem = parseKeyScript(argv[5], g->script);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  startPlay(*g, -1, static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 0)), 4);
  const long long ticks = std::atoll(argv[4]);
  struct WindowOpen {};
  g->hooks.windowOpened = [](GameState &) { throw WindowOpen{}; };
  try {
    while (g->clock < ticks) {
      const GameWait w = runPass(*g);
      if (w == GameWait::Exit) break;
      if (w == GameWait::Clock) advanceClock(*g);
    }
  } catch (const WindowOpen &) {
  }
  PlayScreen shown;
  drawPlayScreen(*g, shown);

  GlyphTable glyphs;
  problem = loadGlyphs(glyphs);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  Picture p(ScreenCols * GlyphWidth, ScreenRows * GlyphHeight);
  for (int r = 0; r < ScreenRows; ++r)
    for (int c = 0; c < ScreenCols; ++c) {
      const int attr = screen.attr[r][c];
      // Blinking cells in their steady colours.
      drawGlyph(p, c * GlyphWidth, r * GlyphHeight, glyphs[screen.ch[r][c]], attr & 15, (attr >> 4) & 7);
    }
  std::vector<std::uint8_t> png;
  problem = encodePng(p, png);
  std::string error;
  if (problem.empty() && !writeWholeFile(argv[2], png, error)) problem = error;
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  return 0;
}
