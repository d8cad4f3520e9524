// Benchmark of terminal output: the bytes the editor sends for a cursor
// step and for a full redraw, board and panels, against the floor of what
// the terminal's escape codes need for the same change, worked out in the
// same run.
//
// The editor runs as it does on a terminal: its command loop draws into
// video memory, and each time it reads the keyboard the frame diff sends
// what changed since the last frame, its pen carried from frame to frame.
// The floor counts, for each cell that changed, its glyph in UTF-8 and the
// shortest colour change from the cell sent before it, plus the shortest
// cursor move (or the unchanged cells between sent again, when that is
// shorter) where the cell does not follow the one before, and the move
// that leaves the cursor where the editor shows it.  Colours are spelled
// as the frame diff spells them; a parameter may be left off only where
// it ends a sequence.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/files.h"
#include "benchutil.h"
#include "bigworld.h"
#include "board/board.h"
#include "console/console.h"
#include "console/glyphs.h"
#include "console/terminal.h"
#include "data/elements.h"
#include "picture/picture.h"
#include "session/session.h"
#include "view/view.h"
#include "world/world.h"

namespace fs = std::filesystem;
using namespace benchutil;

namespace {

constexpr double CursorStepGoal = 1.25, FullRedrawGoal = 1.1;
// What the terminal backend sends before it repaints every cell (after a
// resize or a suspension): the colours reset and the screen cleared.
constexpr char RepaintClear[] = "\x1b[0m\x1b[2J";
const std::size_t SyncWrapper = std::strlen(SyncBegin) + std::strlen(SyncEnd);

const ColourMode Modes[] = {ColourMode::Standard16, ColourMode::Cube256, ColourMode::TrueColour};

const char *modeName(ColourMode m) {
  switch (m) {
    case ColourMode::Standard16: return "16 colours";
    case ColourMode::Cube256: return "256 colours";
    case ColourMode::TrueColour: return "24-bit colour";
  }
  return "";
}

// ---- The floor ------------------------------------------------------------------

// The SGR parameters of each colour in a mode, read from the frame diff
// itself: one cell whose foreground (or background) alone differs from
// the pen's.
struct Spelling {
  std::string fg[16], bg[8];
};

std::string parameterOf(ColourMode mode, int penAttr, int attr) {
  TerminalFrame shown{}, target{};
  target.ch[0][0] = 'X';
  target.attr[0][0] = static_cast<std::uint8_t>(attr);
  shown.ch[0][0] = 'Y';
  TerminalPen pen{penAttr, 1, 1};
  const std::string out = diffFrames(shown, target, 0, 0, mode, false, pen);
  if (out.size() < 5 || out.compare(0, 2, "\x1b[") != 0 || out.compare(out.size() - 2, 2, "mX") != 0)
    throw std::runtime_error("cannot read a colour's parameter from the frame diff");
  return out.substr(2, out.size() - 4);
}

Spelling spellingOf(ColourMode mode) {
  Spelling s;
  for (int c = 0; c < 16; ++c) s.fg[c] = parameterOf(mode, c == 0 ? 0x01 : 0x00, c);
  for (int b = 0; b < 8; ++b) s.bg[b] = parameterOf(mode, b == 0 ? 0x10 : 0x00, b << 4);
  return s;
}

std::size_t digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }
// ESC [ n and a final byte; n is left off when it is 1.
std::size_t counted(int n) { return n == 1 ? 3 : 3 + digits(n); }

// The floor's idea of the terminal: the attribute last set (-1: just
// reset) and where the next glyph goes (row 0: not known).
struct FloorPen {
  int attr = -1;
  int row = 0, col = 0;
};

std::size_t sgrCost(int from, int to, const Spelling &s) {
  if (from == to) return 0;
  const bool blink = (to & 128) != 0;
  const std::string &fg = s.fg[to & 15], &bg = s.bg[(to >> 4) & 7];
  const std::size_t all = (blink ? 2 : 0) + fg.size() + 1 + bg.size();
  if (from < 0) return 3 + all;
  std::size_t changed = 0;
  int params = 0;
  auto add = [&](std::size_t bytes) {
    changed += bytes;
    ++params;
  };
  if (((from ^ to) & 128) != 0) add(blink ? 1 : 2);
  if (((from ^ to) & 15) != 0) add(fg.size());
  if (((from ^ to) & 0x70) != 0) add(bg.size());
  // Or a reset, and everything set again.
  return std::min(3 + changed + (params - 1), 3 + 2 + all);
}

std::size_t positionCost(int r, int c) {  // CUP
  if (c == 1) return r == 1 ? 3 : 3 + digits(r);
  return 4 + digits(r) + digits(c);
}

std::size_t columnMove(int from, int to) {
  if (from == to) return 0;
  std::size_t best = to == 1 ? 1 : counted(to);  // CR, or CHA
  if (to > from) return std::min(best, counted(to - from));  // CUF
  return std::min({best, static_cast<std::size_t>(from - to), counted(from - to)});  // BS, CUB
}

std::size_t rowMove(int from, int to) {
  if (from == to) return 0;
  std::size_t best = counted(to);  // VPA
  if (to > from) return std::min({best, static_cast<std::size_t>(to - from), counted(to - from)});  // LF, CUD
  return std::min(best, counted(from - to));  // CUU
}

std::size_t moveCost(const FloorPen &p, int r, int c) {
  if (p.row == r && p.col == c) return 0;
  if (p.row == 0) return positionCost(r, c);
  return std::min(positionCost(r, c), rowMove(p.row, r) + columnMove(p.col, c));
}

std::size_t glyphBytes(int ch) { return std::strlen(cp437Glyph(ch)); }

std::size_t floorOf(const TerminalFrame &shown, const TerminalFrame &target, bool everyCell, int cursorRow,
                    int cursorCol, const Spelling &s, FloorPen &pen) {
  std::size_t n = 0;
  for (int r = 0; r < ScreenRows; ++r)
    for (int c = 0; c < ScreenCols; ++c) {
      const int attr = target.attr[r][c];
      if (!everyCell && shown.ch[r][c] == target.ch[r][c] && shown.attr[r][c] == attr) continue;
      const int row = r + 1, col = c + 1;
      std::size_t cost = moveCost(pen, row, col) + sgrCost(pen.attr, attr, s);
      if (pen.row == row && pen.col > 0 && pen.col < col) {
        std::size_t again = 0;
        int a = pen.attr;
        for (int k = pen.col - 1; k < c; ++k) {
          again += sgrCost(a, target.attr[r][k], s) + glyphBytes(target.ch[r][k]);
          a = target.attr[r][k];
        }
        cost = std::min(cost, again + sgrCost(a, attr, s));
      }
      n += cost + glyphBytes(target.ch[r][c]);
      pen = FloorPen{attr, row, std::min(col + 1, ScreenCols)};  // no autowrap: the last column holds
    }
  if (cursorRow >= 1 && cursorRow <= ScreenRows && cursorCol >= 1 && cursorCol <= ScreenCols) {
    n += moveCost(pen, cursorRow, cursorCol);
    pen.row = cursorRow;
    pen.col = cursorCol;
  }
  return n;
}

// ---- The editor on a metered terminal ---------------------------------------------

struct Tally {
  std::size_t sent = 0, floor = 0, frames = 0;  // frames: those that sent anything
};

// The scripted keyboard, with a frame sent each time the keyboard is read,
// as the terminal backend sends one when no key is waiting: keys typed one
// at a time.
class Meter : public MemoryConsole {
 public:
  ColourMode mode = ColourMode::Standard16;
  Spelling spelling;
  Tally tally;

  // The next frame repaints every cell, from a terminal in no known state.
  void repaint(ColourMode m) {
    mode = m;
    spelling = spellingOf(m);
    everyCell = true;
    pen = TerminalPen{};
    floorPen = FloorPen{};
    tally = Tally{};
  }
  Key poll() override {
    frame();
    return MemoryConsole::poll();
  }
  Key wait() override {
    frame();
    return MemoryConsole::wait();
  }

 private:
  TerminalFrame shown{};
  TerminalPen pen;
  FloorPen floorPen;
  bool everyCell = true;

  void frame() {
    TerminalFrame target;
    std::memcpy(target.ch, screen.ch, sizeof target.ch);
    std::memcpy(target.attr, screen.attr, sizeof target.attr);
    std::string out = everyCell ? RepaintClear : "";
    out += diffFrames(shown, target, screen.row, screen.col, mode, everyCell, pen);
    tally.floor += floorOf(shown, target, everyCell, screen.row, screen.col, spelling, floorPen);
    tally.sent += out.size();
    if (!out.empty()) ++tally.frames;
    shown = target;
    everyCell = false;
  }
};
Meter meter;

// Runs the command loop until the keys typed are used up.
void runKeys(const std::string &script) {
  meter.keys.clear();
  meter.emptyPolls = 0;
  meter.type(script);
  try {
    commandLoop();
  } catch (const ScriptEnded &) {
  }
}

// A walk over the board: along rows both ways, along columns, and
// diagonally, from column 15 row 7.
std::string walk(int &steps) {
  std::string keys;
  steps = 0;
  auto go = [&](const char *key, int n) {
    for (int i = 0; i < n; ++i, ++steps) keys += key;
  };
  go("<right>", 30);
  go("<down>", 10);
  go("<left>", 30);
  go("<up>", 10);
  for (int i = 0; i < 10; ++i) {
    go("<right>", 1);
    go("<down>", 1);
  }
  return keys;
}
constexpr int WalkX = 15, WalkY = 7;

struct Figures {
  Tally full, steps;
  int stepCount = 0;
};

// The editor started on a world in a scratch directory, on one board, and
// measured in each colour mode: a repaint of every cell, then the walk.
std::vector<Figures> measure(const fs::path &world, int boardNumber) {
  ScratchDir scratch;
  const std::string name = upper(world.stem().string());
  writeWhole(scratch.path / (name + ".ZZT"), readWhole(world));
  resetState();
  worldHeader = WorldHeader{};
  session = Session{};
  screen = ScreenState{};
  dismissFeedback();
  setConsole(&meter);
  meter.keys.clear();
  std::vector<Figures> figures;
  try {
    startUp(name);
    switchBoard(boardNumber);
    for (ColourMode mode : Modes) {
      board.cursorX = WalkX;
      board.cursorY = WalkY;
      redrawAll();
      Figures f;
      meter.repaint(mode);
      runKeys("");
      f.full = meter.tally;
      meter.tally = Tally{};
      runKeys(walk(f.stepCount));
      f.steps = meter.tally;
      figures.push_back(f);
    }
  } catch (...) {
    setConsole(nullptr);
    releaseSessionDirectory();
    throw;
  }
  setConsole(nullptr);
  releaseSessionDirectory();
  return figures;
}

// ---- The boards -------------------------------------------------------------------

// A world of one board whose every cell is a random element of those that
// need no stat, in a random colour, or text of a random character.
Bytes randomWorld() {
  static const std::uint8_t kinds[] = {5,  6,  7,  8,  9,  14, 19, 20, 21, 22, 23, 24, 25,
                                       26, 27, 28, 31, 32, 47, 48, 49, 50, 51, 52, 53};
  bigworld::Random r(1991);
  std::vector<bigworld::Tile> tiles(bigworld::Cells);
  for (auto &t : tiles) t = {kinds[r.below(sizeof kinds)], static_cast<std::uint8_t>(r.below(256))};
  const int px = 30, py = 12;
  tiles[static_cast<std::size_t>((py - 1) * bigworld::Width + px - 1)] = {4, 0x1F};
  std::vector<std::uint8_t> runs = bigworld::encodeRuns(tiles);

  Bytes body(BoardHeader::size, 0);
  textToCounted(body.data() + BoardHeader::Name, BoardHeader::NameCapacity, "Random board");
  body.insert(body.end(), runs.begin(), runs.end());
  BoardInfo info;
  info.setU8(BoardInfo::MaxShots, 255);
  info.setU8(BoardInfo::EnterX, px);
  info.setU8(BoardInfo::EnterY, py);
  info.setStatCount(0);
  body.insert(body.end(), info.bytes.begin(), info.bytes.end());
  StatRecord player;
  player.setU8(StatRecord::X, px);
  player.setU8(StatRecord::Y, py);
  player.setI16(StatRecord::Follower, -1);
  player.setI16(StatRecord::Leader, -1);
  player.setU8(StatRecord::UnderColour, 0x0F);
  player.setCycle(1);
  body.insert(body.end(), player.bytes.begin(), player.bytes.end());
  putI16(body.data() + BoardHeader::Size, static_cast<std::int16_t>(body.size() - 2));

  WorldHeader h;
  h.setI16(WorldHeader::WorldType, -1);
  h.setI16(WorldHeader::LastBoard, 0);
  h.setI16(WorldHeader::Health, 100);
  textToCounted(h.at(WorldHeader::WorldName), 20, "RANDOM");
  Bytes w(h.bytes.begin(), h.bytes.end());
  w.insert(w.end(), body.begin(), body.end());
  return w;
}

struct RealBoard {
  fs::path world;
  int board = -1;
  std::size_t floor = 0;
};

// The board of the shared worlds whose cells cost the most to send in
// 24-bit colour.
RealBoard busiestRealBoard() {
  RealBoard best;
  const Spelling s = spellingOf(ColourMode::TrueColour);
  for (const char *group : {"original", "community"}) {
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(fs::path(TOLVEK_WORLDS_DIR) / group, ec)) {
      if (upper(e.path().extension().string()) != ".ZZT") continue;
      decodeWorldBytes(readWhole(e.path()), e.path().filename().string(),
                       [&](const WorldHeader &, int number, BoardRecord &b, const ProgramTexts &) {
                         BoardCells cells;
                         lookOfBoard(b, cells);
                         TerminalFrame f{};
                         std::memset(f.ch, ' ', sizeof f.ch);
                         for (int y = 0; y < BoardHeight; ++y)
                           for (int x = 0; x < BoardWidth; ++x) {
                             f.ch[y][x] = cells.ch[y][x];
                             f.attr[y][x] = cells.attr[y][x];
                           }
                         FloorPen pen;
                         const std::size_t n = floorOf(f, f, true, 0, 0, s, pen);
                         if (n > best.floor) best = {e.path(), number, n};
                       });
    }
  }
  return best;
}

void report(const std::string &label, const std::vector<Figures> &figures, Verdicts &verdicts) {
  for (std::size_t m = 0; m < figures.size(); ++m) {
    const Figures &f = figures[m];
    const double steps = f.stepCount, stepRatio = double(f.steps.sent) / double(f.steps.floor);
    const double fullRatio = double(f.full.sent) / double(f.full.floor);
    std::printf("screen %s, %s: cursor step %.1f bytes, floor %.1f, ratio %.2f (%s)"
                "  [mean of %d steps; with synchronized update %.1f bytes, ratio %.2f]\n",
                label.c_str(), modeName(Modes[m]), f.steps.sent / steps, f.steps.floor / steps, stepRatio,
                verdicts.judge(stepRatio, GoalKind::AtMost, CursorStepGoal).c_str(), f.stepCount,
                (f.steps.sent + SyncWrapper * f.steps.frames) / steps,
                double(f.steps.sent + SyncWrapper * f.steps.frames) / double(f.steps.floor));
    std::printf("screen %s, %s: full redraw %zu bytes, floor %zu, ratio %.3f (%s)"
                "  [with synchronized update %zu bytes]\n",
                label.c_str(), modeName(Modes[m]), f.full.sent, f.full.floor, fullRatio,
                verdicts.judge(fullRatio, GoalKind::AtMost, FullRedrawGoal).c_str(), f.full.sent + SyncWrapper);
    std::fflush(stdout);
  }
}

}  // namespace

int main() {
  return guarded([&] {
    loadElementTable();
    Verdicts verdicts;
    const RealBoard real = busiestRealBoard();
    if (real.board < 0) {
      std::printf("no world under %s/original or community opens\n", TOLVEK_WORLDS_DIR);
      return 1;
    }
    report(real.world.filename().string() + " board " + std::to_string(real.board), measure(real.world, real.board),
           verdicts);

    InputDir input;
    const fs::path random = input.path / "RANDOM.ZZT";
    writeWhole(random, randomWorld());
    report("random board", measure(random, 0), verdicts);

    std::printf("(not in the figures: synchronized update, %zu bytes a frame, is sent only to a terminal that "
                "has it, and is shown beside; the palette, %zu bytes, is sent once as the editor starts in 16 "
                "colours, in no frame)\n",
                SyncWrapper, vgaPaletteSequence().size());
    verdicts.summary();
    return 0;
  });
}
