// The game in real time on the console: the engine's passes run until it
// waits for the clock, the screen is drawn, and the keys that arrive until
// the next timer tick are typed into the game's keyboard buffer.
#include <algorithm>
#include <chrono>
#include <memory>

#include "base/files.h"
#include "console/console.h"
#include "engine/engine.h"
#include "play/play.h"

int playSpeed = 4;

namespace {

constexpr int TickMs = 55;           // one timer tick of the PC
constexpr int SpeedShownMs = 2000;   // the slider stays this long after a change
// Behind the clock by more than this (a stopped process, a slow machine),
// the game does not race to catch up: it takes the time as one tick, as
// its own clock would.
constexpr int StallMs = 3 * TickMs;

struct Run {
  Run(GameState &game, ConsoleBackend &c) : g(game), con(c) {}
  GameState &g;
  ConsoleBackend &con;
  PlayScreen screen;
  Typematic typematic;
  std::vector<TimedKey> typed;  // keys typed since the last tick
  long long startMs = 0;        // when tick 0 was
};

// A key as the PC's keyboard types it.
TypedKey typedOf(const Key &k) {
  TypedKey t = k.length == 2 ? typedExtended(k.code, k.shift) : typedCharacter(k.code);
  t.shift = k.shift;
  return t;
}

bool modal(const GameState &g) { return g.window.open || g.prompt.kind != GamePromptKind::None; }

void changeSpeed(Run &r, int by, long long now) {
  GameState &g = r.g;
  g.tickSpeed = static_cast<std::int16_t>(std::clamp(g.tickSpeed + by, 0, 8));
  // A dead player's game runs without waiting; it sets that each cycle.
  if (g.world.health > 0) g.tickTimeDuration = static_cast<std::int16_t>(2 * g.tickSpeed);
  playSpeed = g.tickSpeed;
  r.screen.speedShownUntilMs = now + SpeedShownMs;
}

void arrive(Run &r, const Key &k, long long now) {
  if (!modal(r.g) && k.event != KeyEvent::Release && (k.is(FasterKey) || k.is(SlowerKey))) {
    changeSpeed(r, k.is(FasterKey) ? -1 : 1, now);
    return;
  }
  typematicEvent(r.typematic, now, k, r.typed);
}

void draw(Run &r) { drawPlayScreen(r.g, r.screen, r.con.clockMs()); }

// Sleeps until the next timer tick, taking the keys that arrive; then the
// tick passes and they are typed, in the order the keyboard typed them.
void nextTick(Run &r) {
  const long long target = r.startMs + (r.g.clock + 1) * TickMs;
  for (long long now = r.con.clockMs(); now < target; now = r.con.clockMs()) {
    const Key k = r.con.waitFor(static_cast<int>(target - now));
    if (!k.empty()) arrive(r, k, r.con.clockMs());
  }
  const long long now = r.con.clockMs();
  if (now > target + StallMs) r.startMs = now - (r.g.clock + 1) * TickMs;
  advanceClock(r.g);
  typematicDue(r.typematic, r.startMs + r.g.clock * TickMs, r.typed);
  for (const TimedKey &t : r.typed) typeKey(r.g, typedOf(t.key));
  r.typed.clear();
}

std::vector<std::string> helpLines(const std::string &folder, const std::string &name) {
  std::vector<std::uint8_t> bytes;
  const std::string path = resolvePath(folder + "/" + name);
  if (!isRegularFile(path) || !readWholeFile(path, bytes)) return {};
  std::vector<std::string> lines;
  std::string line;
  for (std::uint8_t b : bytes) {
    if (b == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (b != '\r') {
      line += static_cast<char>(b);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The console is the game's while it runs: its own cursorless screen and
// the keys' releases; both are given back however play ends.
struct ConsoleForPlay {
  ConsoleBackend &con;
  bool cursorHidden = screen.cursorHidden;
  explicit ConsoleForPlay(ConsoleBackend &c) : con(c) {
    screen.cursorHidden = true;
    con.keyEvents(true);
  }
  ~ConsoleForPlay() {
    con.keyEvents(false);
    screen.cursorHidden = cursorHidden;
  }
  ConsoleForPlay(const ConsoleForPlay &) = delete;
  ConsoleForPlay &operator=(const ConsoleForPlay &) = delete;
};

// The hooks hold the run; they go with it.
struct HooksOfRun {
  GameState &g;
  ~HooksOfRun() { g.hooks = GameHooks{}; }
};

}  // namespace

void playOnConsole(GameState &g, const PlayPlace &place) {
  ConsoleForPlay taken(console());
  Run r(g, console());
  r.startMs = r.con.clockMs() - g.clock * TickMs;
  HooksOfRun hooks{g};
  // A window, prompt or question waits for a key as the game's do; the
  // clock goes on meanwhile, a tick at a time.
  g.hooks.waitForKey = [&r](GameState &game) {
    do {
      draw(r);
      nextTick(r);
    } while (game.input.keyboard.empty() && game.input.buffer.empty());
  };
  const std::string folder = place.folder.empty() ? "." : place.folder;
  g.hooks.helpFile = [folder](GameState &, const std::string &name) { return helpLines(folder, name); };
  g.hooks.writeSave = [folder](GameState &, const std::string &fileName, const std::vector<std::uint8_t> &bytes) {
    std::string error;
    return writeWholeFile(folder + "/" + fileName, bytes, error, true, fileName) ? std::string() : error;
  };
  for (;;) {
    const GameWait wait = runPass(g);
    if (wait == GameWait::Exit) break;
    if (wait == GameWait::Clock) {
      draw(r);
      nextTick(r);
    }
  }
  endPlay(g);
}

std::uint32_t playSeed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  return static_cast<std::uint32_t>(ns ^ (ns >> 32));
}

std::string playWorldFile(const std::string &path, int speed) {
  const std::string resolved = resolvePath(path);
  if (!isRegularFile(resolved)) return "File not found";
  std::vector<std::uint8_t> bytes;
  if (!readWholeFile(resolved, bytes)) return "File not found";
  auto g = std::make_unique<GameState>();
  std::string problem = loadGame(*g, bytes, baseName(resolved));
  if (!problem.empty()) return problem;
  startPlay(*g, -1, playSeed(), speed);
  playOnConsole(*g, {folderOf(resolved)});
  return "";
}
