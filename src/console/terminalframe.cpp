// Terminal output of video memory: the bytes that bring the terminal from
// the frame it shows to the next one, in VGA colours.
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/terminal.h"

namespace {

// DOS numbers blue 1 and red 4; ANSI the other way round.
constexpr int AnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The xterm 256-colour entry nearest to each VGA colour, among the cube
// and the grey ramp (16 to 255); entries 0 to 15 follow the user's theme.
struct CubeTable {
  int index[16]{};
  constexpr CubeTable() {
    constexpr int Levels[6] = {0, 95, 135, 175, 215, 255};
    for (int c = 0; c < 16; ++c) {
      long best = -1;
      for (int i = 16; i < 256; ++i) {
        int rgb[3];
        if (i < 232) {
          int n = i - 16;
          rgb[0] = Levels[n / 36];
          rgb[1] = Levels[(n / 6) % 6];
          rgb[2] = Levels[n % 6];
        } else {
          rgb[0] = rgb[1] = rgb[2] = 8 + 10 * (i - 232);
        }
        long d = 0;
        for (int k = 0; k < 3; ++k) d += static_cast<long>(rgb[k] - VgaPalette[c][k]) * (rgb[k] - VgaPalette[c][k]);
        if (best < 0 || d < best) {
          best = d;
          index[c] = i;
        }
      }
    }
  }
};
constexpr CubeTable Cube;

void appendColour(std::string &out, int colour, bool background, ColourMode mode) {
  switch (mode) {
    case ColourMode::Standard16:
      if (background) out += std::to_string(40 + AnsiOrder[colour & 7]);
      else out += std::to_string((colour < 8 ? 30 : 90) + AnsiOrder[colour & 7]);
      break;
    case ColourMode::Cube256:
      out += background ? "48;5;" : "38;5;";
      out += std::to_string(Cube.index[colour]);
      break;
    case ColourMode::TrueColour:
      out += background ? "48;2;" : "38;2;";
      out += std::to_string(VgaPalette[colour][0]) + ';' + std::to_string(VgaPalette[colour][1]) + ';' +
             std::to_string(VgaPalette[colour][2]);
      break;
  }
}

int fgOf(int attr) { return attr & 15; }
int bgOf(int attr) { return (attr >> 4) & 7; }
bool blinkOf(int attr) { return (attr & 128) != 0; }

// The SGR sequence from the pen's attribute to another; empty if equal.
std::string sgr(int from, int to, ColourMode mode) {
  if (from == to) return {};
  std::string s = "\x1b[";
  if (from < 0) {
    // Unknown state: reset first, so no stray bold or underline survives.
    s += blinkOf(to) ? "0;5;" : "0;";
    appendColour(s, fgOf(to), false, mode);
    s += ';';
    appendColour(s, bgOf(to), true, mode);
    return s + 'm';
  }
  bool first = true;
  auto sep = [&] {
    if (!first) s += ';';
    first = false;
  };
  if (blinkOf(from) != blinkOf(to)) {
    sep();
    s += blinkOf(to) ? "5" : "25";
  }
  if (fgOf(from) != fgOf(to)) {
    sep();
    appendColour(s, fgOf(to), false, mode);
  }
  if (bgOf(from) != bgOf(to)) {
    sep();
    appendColour(s, bgOf(to), true, mode);
  }
  return s + 'm';
}

// Absolute cursor moves, shortest form: a column alone on the same row.
// Rows are always known exactly (autowrap is off and nothing scrolls);
// columns are not after a wide-drawn glyph.
std::string positionFor(const TerminalPen &pen, int row, int col) {
  if (pen.row == row && pen.col == col) return {};
  if (pen.row == row) return col == 1 ? "\x1b[G" : "\x1b[" + std::to_string(col) + "G";
  if (col == 1 && pen.row == row - 1 && row > 1) return "\r\n";
  if (col == 1) return row == 1 ? "\x1b[H" : "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
}

void writeCell(std::string &out, TerminalPen &pen, int col, std::uint8_t ch, std::uint8_t attr, ColourMode mode) {
  out += sgr(pen.attr, attr, mode);
  pen.attr = attr;
  out += cp437Glyph(ch);
  // Only ASCII is narrow everywhere; most other cp437 glyphs are of
  // ambiguous width, and with autowrap off the last column holds the cursor.
  if (ch >= 32 && ch < 127 && col < ScreenCols) pen.col = col + 1;
  else pen.col = 0;
}

// What writing cells [from, to) of a row costs, from the given pen.
std::size_t costOfWriting(const TerminalFrame &target, int r, int from, int to, TerminalPen pen, ColourMode mode) {
  std::size_t n = 0;
  for (int c = from; c < to; ++c) {
    n += sgr(pen.attr, target.attr[r][c], mode).size() + std::strlen(cp437Glyph(target.ch[r][c]));
    pen.attr = target.attr[r][c];
  }
  return n;
}

}  // namespace

bool setsPalette(ColourMode mode) { return mode == ColourMode::Standard16; }

std::string vgaPaletteSequence() {
  static const char Hex[] = "0123456789abcdef";
  std::string s = "\x1b]4";
  for (int ansi = 0; ansi < 16; ++ansi) {
    const std::uint8_t *rgb = VgaPalette[AnsiOrder[ansi & 7] | (ansi & 8)];
    s += ';' + std::to_string(ansi) + ";rgb:";
    for (int k = 0; k < 3; ++k) {
      if (k > 0) s += '/';
      s += Hex[rgb[k] >> 4];
      s += Hex[rgb[k] & 15];
    }
  }
  return s + "\x1b\\";
}

ColourMode colourModeFromEnv() {
  const char *colorterm = std::getenv("COLORTERM");
  if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return ColourMode::TrueColour;
  const char *term = std::getenv("TERM");
  if (term) {
    std::string t = term;
    const std::string suffix = "-256color";
    if (t.size() >= suffix.size() && t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0)
      return ColourMode::Cube256;
  }
  return ColourMode::Standard16;
}

std::string diffFrames(const TerminalFrame &shown, const TerminalFrame &target, int cursorRow, int cursorCol,
                       ColourMode mode, bool fullRepaint, TerminalPen &pen) {
  std::string out;
  auto changed = [&](int r, int c) {
    return fullRepaint || shown.ch[r][c] != target.ch[r][c] || shown.attr[r][c] != target.attr[r][c];
  };
  for (int r = 0; r < ScreenRows; ++r) {
    int c = 0;
    while (c < ScreenCols) {
      if (!changed(r, c)) {
        ++c;
        continue;
      }
      // A run of changed cells; short stretches of unchanged cells inside
      // it are sent again when that is cheaper than a cursor move.
      out += positionFor(pen, r + 1, c + 1);
      pen.row = r + 1;
      pen.col = c + 1;
      while (c < ScreenCols) {
        writeCell(out, pen, c + 1, target.ch[r][c], target.attr[r][c], mode);
        ++c;
        int next = c;
        while (next < ScreenCols && !changed(r, next)) ++next;
        if (next == c) continue;
        if (next == ScreenCols) break;
        TerminalPen jump{pen.attr, r + 1, 0};
        std::size_t move = positionFor(jump, r + 1, next + 1).size();
        if (costOfWriting(target, r, c, next, pen, mode) > move) break;
        for (; c < next; ++c) writeCell(out, pen, c + 1, target.ch[r][c], target.attr[r][c], mode);
      }
    }
  }
  if (cursorRow >= 1 && cursorRow <= ScreenRows && cursorCol >= 1 && cursorCol <= ScreenCols) {
    out += positionFor(pen, cursorRow, cursorCol);
    pen.row = cursorRow;
    pen.col = cursorCol;
  }
  return out;
}

std::string diffFrames(const TerminalFrame &shown, const TerminalFrame &target, int cursorRow, int cursorCol,
                       ColourMode mode, bool fullRepaint) {
  TerminalPen pen;
  return diffFrames(shown, target, cursorRow, cursorCol, mode, fullRepaint, pen);
}
