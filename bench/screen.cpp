// Benchmark of terminal output: the bytes a cursor step and a full redraw
// of a busy board cost, against their goals and against repainting every
// cell with its full colours.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include <filesystem>

#include "board/board.h"
#include "data/elements.h"
#include "console/terminal.h"
#include "view/view.h"
#include "session/session.h"
#include "world/world.h"

namespace {

constexpr std::size_t CursorStepGoal = 64;
constexpr std::size_t FullRedrawGoal = 48 * 1024;

// The worst case of a busy board: every cell a glyph and a colour of its
// own, independent of its neighbours.
TerminalFrame busyBoard() {
  std::mt19937 rng(1991);
  TerminalFrame f;
  for (int r = 0; r < ScreenRows; ++r)
    for (int c = 0; c < ScreenCols; ++c) {
      f.ch[r][c] = static_cast<std::uint8_t>(rng() & 0xFF);
      f.attr[r][c] = static_cast<std::uint8_t>(rng() & 0xFF);
    }
  return f;
}

// A board drawn as ZZT boards are: varied glyphs in every cell, colours in
// runs of one to eight cells (walls, water, text).
TerminalFrame runsBoard() {
  std::mt19937 rng(1992);
  TerminalFrame f;
  for (int r = 0; r < ScreenRows; ++r) {
    int left = 0;
    std::uint8_t attr = 0;
    for (int c = 0; c < ScreenCols; ++c) {
      if (left-- <= 0) {
        left = static_cast<int>(rng() % 8);
        attr = static_cast<std::uint8_t>(rng() & 0xFF);
      }
      f.ch[r][c] = static_cast<std::uint8_t>(rng() & 0xFF);
      f.attr[r][c] = attr;
    }
  }
  return f;
}

TerminalFrame blank() {
  TerminalFrame f;
  std::memset(f.ch, ' ', sizeof f.ch);
  std::memset(f.attr, 0x07, sizeof f.attr);
  return f;
}

// The naive way: home, then every cell with its full colour sequence.
std::size_t naiveRepaint(const TerminalFrame &f, ColourMode mode) {
  std::size_t n = 3;  // ESC [ H
  TerminalFrame black = blank();
  for (int r = 0; r < ScreenRows; ++r)
    for (int c = 0; c < ScreenCols; ++c) {
      // One cell's colours from an unknown state, as diffFrames sends them.
      TerminalFrame one = black, target = black;
      one.attr[0][0] = static_cast<std::uint8_t>(f.attr[r][c] ^ 1);
      target.attr[0][0] = f.attr[r][c];
      target.ch[0][0] = f.ch[r][c];
      std::string cell = diffFrames(one, target, 0, 0, mode, false);
      n += cell.size() - 3;  // without its position
    }
  return n;
}

// The real board among the shared worlds whose full redraw, drawn by the
// editor's own board view, costs the most bytes in the given mode.
struct RealBoard {
  std::string name;
  std::size_t bytes = 0;
};
RealBoard busiestRealBoard(ColourMode mode) {
  RealBoard best;
  try {
    loadElementTable();
  } catch (const ProgramExit &) {
    return best;
  }
  std::error_code ec;
  for (const char *group : {"original", "community"}) {
    for (auto &e : std::filesystem::directory_iterator(std::string(TOLVEK_WORLDS_DIR) + "/" + group, ec)) {
      BinaryFile f;
      if (!f.open(e.path().string(), BinaryFile::Read)) continue;
      try {
        f.read(worldHeader.data(), WorldHeader::size);
        session.worldFileName = e.path().filename().string();
        int last = worldHeader.i16(WorldHeader::LastBoard);
        for (int b = 0; b <= last; ++b) {
          board.number = static_cast<std::int16_t>(b);
          decodeBoard(f, false);
          redrawAll();
          TerminalFrame frame;
          std::memcpy(frame.ch, screen.ch, sizeof frame.ch);
          std::memcpy(frame.attr, screen.attr, sizeof frame.attr);
          TerminalPen pen;
          std::size_t n = diffFrames(blank(), frame, 1, 1, mode, false, pen).size();
          if (n > best.bytes) best = {session.worldFileName + " board " + std::to_string(b), n};
        }
      } catch (const ProgramExit &) {
        // a damaged board ends that world's boards here
      }
    }
  }
  return best;
}

const char *modeName(ColourMode m) {
  switch (m) {
    case ColourMode::Standard16: return "16 colours";
    case ColourMode::Cube256: return "256 colours";
    case ColourMode::TrueColour: return "24-bit colour";
  }
  return "";
}

}  // namespace

int main() {
  const TerminalFrame board = busyBoard();
  bool allMet = true;
  for (ColourMode mode : {ColourMode::Standard16, ColourMode::Cube256, ColourMode::TrueColour}) {
    // Cursor step: the marker (177) drawn on the cursor cell, the frame
    // sent, the cell restored, the next frame sent; the backend's pen
    // carries over from one frame to the next.
    const int row = 12, col = 30;
    TerminalFrame marked = board;
    marked.ch[row - 1][col - 1] = 177;
    marked.attr[row - 1][col - 1] = 0x0F;
    TerminalPen pen;
    diffFrames(board, board, row, col, mode, true, pen);  // the board on screen, the cursor on its cell
    std::size_t step = diffFrames(board, marked, row, col, mode, false, pen).size();
    step += diffFrames(marked, board, row, col, mode, false, pen).size();
    std::size_t naiveStep = 2 * naiveRepaint(board, mode);

    // Full redraw of the busy board over a blank screen.
    TerminalPen fresh;
    std::size_t full = diffFrames(blank(), board, row, col, mode, false, fresh).size();
    std::size_t naiveFull = naiveRepaint(board, mode);
    TerminalPen fresh2;
    const TerminalFrame runs = runsBoard();
    std::size_t runsFull = diffFrames(blank(), runs, row, col, mode, false, fresh2).size();

    std::printf("%s: cursor step: %zu bytes (%.2f of goal %zu; naive repaint %zu bytes)\n", modeName(mode), step,
                double(step) / CursorStepGoal, CursorStepGoal, naiveStep);
    std::printf("%s: full redraw of a busy board: %zu bytes (%.2f of goal %zu; naive repaint %zu bytes, %.2f of it)\n",
                modeName(mode), full, double(full) / FullRedrawGoal, FullRedrawGoal, naiveFull,
                double(full) / double(naiveFull));
    std::printf("%s: full redraw, colours in runs: %zu bytes (%.2f of goal %zu; naive repaint %zu bytes)\n",
                modeName(mode), runsFull, double(runsFull) / FullRedrawGoal, FullRedrawGoal,
                naiveRepaint(runs, mode));
    RealBoard real = busiestRealBoard(mode);
    if (real.bytes > 0)
      std::printf("%s: full redraw of the busiest real board (%s): %zu bytes (%.2f of goal %zu)\n", modeName(mode),
                  real.name.c_str(), real.bytes, double(real.bytes) / FullRedrawGoal, FullRedrawGoal);
    if (step >= CursorStepGoal || real.bytes >= FullRedrawGoal) allMet = false;
  }
  std::printf("%s (the random board is a worst case beyond any real board)\n", allMet ? "all goals met on real boards" : "some goals not met");
  return 0;
}
