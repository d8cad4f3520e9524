// The fuzz targets' scratch folder, console and fresh session.
#include "support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/app.h"
#include "board/board.h"
#include "data/elements.h"
#include "macro/macro.h"
#include "session/session.h"
#include "world/world.h"

namespace fuzz {

namespace {
Console theConsole;

// Keys a dialog is given, in turn.  Enter and Esc close every dialog a
// macro can open; the rest move or type before they do.
const Key DialogKeys[] = {key('l'), Enter, key('a'), Esc, Down, Enter, key('5'), ctrl('c'), key(' '), Enter};
constexpr long MaxWaits = 200;     // keys one input may read from dialogs
constexpr long LooksBeforeEsc = 4;  // break checks before the "user" presses Esc

// The world every session starts from: board 0 with the player, an object
// that owns a program and one bound to it; board 1 with a passage.
std::vector<std::uint8_t> worldBytes() {
  resetState();
  worldHeader = WorldHeader{};
  worldHeader.setI16(WorldHeader::WorldType, -1);
  worldHeader.setI16(WorldHeader::LastBoard, 1);
  worldHeader.setI16(WorldHeader::Health, 100);
  std::vector<std::uint8_t> bytes(worldHeader.bytes.begin(), worldHeader.bytes.end());
  for (int b = 0; b <= 1; ++b) {
    resetState();
    board.number = static_cast<std::int16_t>(b);
    textToCounted(board.header.at(BoardHeader::Name), BoardHeader::NameCapacity, b == 0 ? "Title" : "Second");
    board.info.setU8(BoardInfo::MaxShots, 255);
    board.info.setStatCount(0);
    board.kindAt(30, 12) = KindPlayer;
    board.colourAt(30, 12) = PlayerColour;
    board.statIndexAt(30, 12) = 0;
    board.stats[0].setU8(StatRecord::X, 30);
    board.stats[0].setU8(StatRecord::Y, 12);
    board.stats[0].setCycle(1);
    if (b == 0) {
      for (int x = 5; x <= 6; ++x) {
        int n = createStat(x, 5);
        board.kindAt(x, 5) = KindObject;
        board.colourAt(x, 5) = 14;
        board.stats[n].setCycle(3);
      }
      board.stats[2].setProgramLength(-1);
      board.kindAt(10, 3) = 22;
      board.colourAt(10, 3) = 14;
    } else {
      int n = createStat(20, 20);
      board.kindAt(20, 20) = KindPassage;
      board.colourAt(20, 20) = 15;
      board.stats[n].setU8(StatRecord::P3, 0);
    }
    // The board record, with the program text the object owns.
    const std::string program = "@guard\r#cycle 1\r:touch\r#give gems 1\r#end\r";
    std::vector<std::uint8_t> record(board.header.bytes.begin(), board.header.bytes.end());
    int runKind = -1, runColour = -1, run = 0;
    auto flush = [&] {
      if (run == 0) return;
      record.insert(record.end(), {static_cast<std::uint8_t>(run), static_cast<std::uint8_t>(runKind), static_cast<std::uint8_t>(runColour)});
    };
    for (int y = 1; y <= BoardHeight; ++y)
      for (int x = 1; x <= BoardWidth; ++x) {
        int k = board.kindAt(x, y), c = board.colourAt(x, y);
        if (k == runKind && c == runColour && run < 255) {
          ++run;
          continue;
        }
        flush();
        runKind = k;
        runColour = c;
        run = 1;
      }
    flush();
    record.insert(record.end(), board.info.bytes.begin(), board.info.bytes.end());
    for (int i = 0; i <= board.statCount(); ++i) {
      StatRecord s = board.stats[i];
      if (b == 0 && i == 1) s.setProgramLength(static_cast<std::int16_t>(program.size()));
      record.insert(record.end(), s.bytes.begin(), s.bytes.end());
      if (b == 0 && i == 1) record.insert(record.end(), program.begin(), program.end());
    }
    putI16(record.data(), static_cast<std::int16_t>(record.size() - 2));
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}
}  // namespace

Console &console() { return theConsole; }

Key Console::poll() { return wait(); }

Key Console::wait() {
  if (++waits_ > MaxWaits) throw KeysUsedUp{};
  if (!script_.empty()) {
    Key k = script_.front();
    script_.pop_front();
    return k;
  }
  return DialogKeys[static_cast<std::size_t>(waits_) % std::size(DialogKeys)];
}

void Console::script(const std::string &keys) {
  for (unsigned char c : keys) script_.push_back(Key::byte(c));
}

Key Console::pollTyped() { return ++looks_ % LooksBeforeEsc == 0 ? Key::byte(27) : Key{}; }

void Console::reset() {
  script_.clear();
  waits_ = 0;
  looks_ = 0;
}

void writeFile(const std::string &path, const std::uint8_t *data, std::size_t size) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void writeFile(const std::string &path, const std::string &text) {
  writeFile(path, reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
}

void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  static char dir[] = "/tmp/tolvek-fuzz-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
  // A clean end leaves nothing behind; a crash leaves the folder to look at.
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  setConsole(&theConsole);
  loadElementTable();
  const std::vector<std::uint8_t> world = worldBytes();
  writeFile("W.ZZT.SEED", world.data(), world.size());
}

void freshSession() {
  theConsole.reset();
  discardHeldKeys();
  macroBreak = MacroBreak{16, 0};
  std::error_code ec;
  std::filesystem::remove_all("TOLVEK.DIR", ec);
  // A seed world that is not there is the harness's fault, not the
  // program's: it says so and stops, where an abort would look like a
  // finding.
  if (!std::filesystem::copy_file("W.ZZT.SEED", "W.ZZT", std::filesystem::copy_options::overwrite_existing, ec) ||
      ec) {
    std::fprintf(stderr, "fuzz harness: cannot copy the seed world: %s\n", ec.message().c_str());
    std::exit(2);
  }
  // Start-up's "*N" must find no macro here.
  writeFile("TOLVEK.MAC", "");
  resetState();
  worldHeader = WorldHeader{};
  session = Session{};
  screen = ScreenState{};
  releaseSessionDirectory();
  try {
    startUp("W");
  } catch (const ProgramExit &e) {
    // The seed is a sound world: a start-up that ends on it is the
    // program's fault, reported with its message.
    std::fprintf(stderr, "fuzz finding: start-up on the seed world ended the program: %s\n", e.message.c_str());
    std::abort();
  }
}

}  // namespace fuzz
