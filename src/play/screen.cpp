// The game's screen: the board in columns 0 to 59, the sidebar in columns
// 60 to 79, the text window over the board.  Columns and rows here are the
// game's, counted from 0.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "engine/engine.h"
#include "play/play.h"

namespace {

void put(int col, int row, int attr, const std::string &text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    putCell(row + 1, col + 1 + static_cast<int>(i), static_cast<unsigned char>(text[i]), attr);
}
void putOne(int col, int row, int attr, int ch) { putCell(row + 1, col + 1, ch, attr); }

// A sidebar row cleared: a bar and blanks, blue on blue.
void clearSidebarRow(int row) {
  putOne(60, row, 0x11, 179);
  put(61, row, 0x11, std::string(19, ' '));
}

std::string chars(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

// ---- The board ---------------------------------------------------------------

void drawBoard(const GameState &g) {
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 60; ++x) {
      const GameCellLook look = cellLook(g, x, y);
      putOne(x - 1, y - 1, look.colour, look.character);
    }
  const FlashingMessage m = flashingMessage(g);
  // The message is written on the bottom row and cut at the board's edge.
  for (std::size_t i = 0; i < m.text.size(); ++i) {
    const int col = m.column + static_cast<int>(i);
    if (col >= 0 && col < 60) putOne(col, 24, m.colour, static_cast<unsigned char>(m.text[i]));
  }
}

// ---- The sidebar -------------------------------------------------------------

// What the game writes on the sidebar when play starts: column, row,
// attribute, text (code page 437).
struct SidebarText {
  int col, row, attr;
  const char *text;
};
constexpr SidebarText SidebarFrame[] = {
    {61, 0, 0x1F, "    - - - - -      "},
    {62, 1, 0x70, "      ZZT      "},
    {61, 2, 0x1F, "    - - - - -      "},
    {62, 7, 0x1F, "\x02"},
    {64, 7, 0x1E, " Health:"},
    {62, 8, 0x1B, "\x84"},
    {64, 8, 0x1E, "   Ammo:"},
    {62, 9, 0x16, "\x9D"},
    {64, 9, 0x1E, "Torches:"},
    {62, 10, 0x1B, "\x04"},
    {64, 10, 0x1E, "   Gems:"},
    {64, 11, 0x1E, "  Score:"},
    {62, 12, 0x1F, "\x0C"},
    {64, 12, 0x1E, "   Keys:"},
    {62, 14, 0x70, " T "},
    {65, 14, 0x1F, " Torch"},
    {62, 15, 0x30, " B "},
    {62, 16, 0x70, " H "},
    {65, 16, 0x1F, " Help"},
    {67, 18, 0x30, " \x18\x19\x1A\x1B "},
    {72, 18, 0x1F, " Move"},
    {61, 19, 0x70, " Shift \x18\x19\x1A\x1B "},
    {72, 19, 0x1F, " Shoot"},
    {62, 21, 0x70, " S "},
    {65, 21, 0x1F, " Save game"},
    {62, 22, 0x30, " P "},
    {65, 22, 0x1F, " Pause"},
    {62, 23, 0x70, " Q "},
    {65, 23, 0x1F, " Quit"},
};

void drawSidebarFrame() {
  for (int row = 0; row < 25; ++row) clearSidebarRow(row);
  for (const SidebarText &t : SidebarFrame) put(t.col, t.row, t.attr, t.text);
}

// The numbers of rows 7 to 11 as the game writes them: over what the row
// held, so that a number grown shorter leaves the old digits past it.
void drawValues(const GameState &g, PlayScreen &s) {
  if (!s.valuesShown) {
    for (auto &row : s.values) std::fill(std::begin(row), std::end(row), ' ');
    s.valuesShown = true;
  }
  // Every update of the sidebar sets a negative health to 0 before it
  // writes it.
  const int health = std::max<int>(0, g.world.health);
  const std::string texts[5] = {std::to_string(health) + " ", std::to_string(g.world.ammo) + "  ",
                                std::to_string(g.world.torches) + " ", std::to_string(g.world.gems) + " ",
                                std::to_string(g.world.score) + " "};
  for (int i = 0; i < 5; ++i) {
    for (std::size_t c = 0; c < texts[i].size() && c < 8; ++c) s.values[i][c] = static_cast<std::uint8_t>(texts[i][c]);
    for (int c = 0; c < 8; ++c) putOne(72 + c, 7 + i, 0x1E, s.values[i][c]);
  }
}

void drawSidebarValues(const GameState &g, PlayScreen &s) {
  if (g.board.info.timeLimitSec > 0) {
    put(64, 6, 0x1E, "   Time:");
    put(72, 6, 0x1E, std::to_string(g.board.info.timeLimitSec - g.world.boardTimeSec) + " ");
  } else {
    clearSidebarRow(6);
  }
  drawValues(g, s);
  // The torch bar: four blocks, lit by the fifth of the torch's time left.
  // The game writes it when the torch is lit and then every 40 of its
  // ticks: it shows the time left at the last of those.
  const int shownTicks = (g.world.torchTicks + 39) / 40 * 40;
  for (int i = 2; i <= 5; ++i) {
    int ch = ' ';
    if (g.world.torchTicks > 0) ch = i <= shownTicks * 5 / 200 ? 177 : 176;
    putOne(73 + i, 9, 0x16, ch);
  }
  for (int i = 1; i <= 7; ++i) {
    if (keyHeld(g, i)) putOne(71 + i, 12, 0x18 + i, 12);
    else putOne(71 + i, 12, 0x1F, ' ');
  }
  put(65, 15, 0x1F, g.soundEnabled ? " Be quiet" : " Be noisy");
}

// The speed as the title screen's slider shows it: fast at F, slow at S.
void drawSpeed(const GameState &g) {
  put(66, 3, 0x1E, "Game speed:");
  std::string slider = "F....:....S";
  const int speed = std::clamp<int>(g.tickSpeed, 0, 8);
  slider[static_cast<std::size_t>(speed + 1)] = static_cast<char>(254);
  put(66, 4, 0x1F, slider);
}

void drawPrompt(const GameState &g, long long nowMs) {
  // The blinking cursor of the game's prompts, as the blink attribute.
  const int cursorAttr = 0x9F;
  switch (g.prompt.kind) {
    case GamePromptKind::None:
      break;
    case GamePromptKind::EndGame:
      put(63, 5, 0x1F, "End this game? ");
      putOne(78, 5, cursorAttr, '_');
      break;
    case GamePromptKind::SaveName: {
      put(65, 3, 0x1F, "Save game:");
      put(63, 5, 0x0F, std::string(8, ' ') + ".SAV");
      const std::string text = g.prompt.text.substr(0, 8);
      put(63, 5, 0x0F, text);
      if (text.size() < 8) putOne(63 + static_cast<int>(text.size()), 5, cursorAttr, '_');
      break;
    }
    case GamePromptKind::Debug: {
      const std::string text = g.prompt.text.substr(0, 11);
      put(63, 5, 0x0F, std::string(11, ' '));
      put(63, 5, 0x0F, text);
      if (text.size() < 11) putOne(63 + static_cast<int>(text.size()), 5, cursorAttr, '_');
      break;
    }
  }
  (void)nowMs;
}

// ---- The text window -----------------------------------------------------------

constexpr int WindowLeft = 5, WindowTop = 3, WindowWidth = 50;
constexpr int TextRows = 15, CurrentRow = 13;  // screen rows 6..20; the current line on 13
constexpr int FrameAttr = 0x0F, TextAttr = 0x1E;

void frameRow(int row, int left, int fill, int right, int innerLeft, int innerRight) {
  putOne(WindowLeft, row, FrameAttr, left);
  putOne(WindowLeft + 1, row, FrameAttr, innerLeft);
  for (int c = WindowLeft + 2; c <= WindowLeft + WindowWidth - 4; ++c) putOne(c, row, FrameAttr, fill);
  putOne(WindowLeft + WindowWidth - 3, row, FrameAttr, innerRight);
  putOne(WindowLeft + WindowWidth - 2, row, FrameAttr, right);
}

// A row of the text area: the sides and blanks.
void blankRow(int row) {
  putOne(WindowLeft, row, FrameAttr, ' ');
  putOne(WindowLeft + 1, row, FrameAttr, 179);
  for (int c = WindowLeft + 2; c <= WindowLeft + WindowWidth - 4; ++c) putOne(c, row, TextAttr, ' ');
  putOne(WindowLeft + WindowWidth - 3, row, FrameAttr, 179);
  putOne(WindowLeft + WindowWidth - 2, row, FrameAttr, ' ');
}

// Text inside the area, cut at its right side.
constexpr int AreaLeft = WindowLeft + 2, AreaRight = WindowLeft + WindowWidth - 4;  // columns 7..51
void areaText(int col, int row, int attr, const std::string &text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (c >= AreaLeft && c <= AreaRight) putOne(c, row, attr, static_cast<unsigned char>(text[i]));
  }
}
void centred(int row, int attr, const std::string &text) {
  areaText(WindowLeft + (WindowWidth - static_cast<int>(text.size())) / 2, row, attr, text);
}

// What follows the first ';' of a link or label line, or the whole line.
std::string afterSemicolon(const std::string &line) {
  const std::size_t semi = line.find(';');
  return semi == std::string::npos ? line : line.substr(semi + 1);
}

void drawLine(const GameWindow &w, int index, int row) {
  const int count = static_cast<int>(w.lines.size());
  if (index == 0 || index == count + 1) {
    for (int c = AreaLeft + 2; c <= AreaRight; c += 5) putOne(c, row, TextAttr, 7);
    return;
  }
  if (w.kind == GameWindowKind::Help && index == -1) {
    centred(row, TextAttr, "Alt-P to print.");
    return;
  }
  if (w.kind == GameWindowKind::Help && index == -2) {
    centred(row, TextAttr, "Use " + chars({24, 25}) + ", Enter to view text,");
    return;
  }
  if (index < 1 || index > count) return;
  const std::string &line = w.lines[static_cast<std::size_t>(index - 1)];
  const int textCol = WindowLeft + 4;  // column 9
  if (!line.empty() && line[0] == '!') {
    putOne(WindowLeft + 6, row, 0x1D, 16);
    const std::size_t semi = line.find(';');
    areaText(WindowLeft + 9, row, 0x1F, semi == std::string::npos ? line : line.substr(semi + 1));
  } else if (!line.empty() && line[0] == ':') {
    areaText(textCol, row, 0x1F, afterSemicolon(line));
  } else if (!line.empty() && line[0] == '$') {
    centred(row, 0x1F, line.substr(1));
  } else {
    areaText(textCol, row, TextAttr, line);
  }
}

void drawWindow(const GameWindow &w, const std::string &title) {
  const int top = WindowTop, bottom = WindowTop + TextRows + 3;
  frameRow(top, 198, 205, 181, 209, 209);
  blankRow(top + 1);
  centred(top + 1, TextAttr, title);
  frameRow(top + 2, ' ', 205, ' ', 198, 181);
  for (int i = 0; i < TextRows; ++i) {
    const int row = top + 3 + i;
    blankRow(row);
    drawLine(w, w.position + row - CurrentRow, row);
  }
  putOne(WindowLeft + 2, CurrentRow, 0x1C, 175);
  putOne(WindowLeft + WindowWidth - 4, CurrentRow, 0x1C, 174);
  frameRow(bottom, 198, 205, 181, 207, 207);
}

}  // namespace

void drawPlayScreen(const GameState &g, PlayScreen &s, long long nowMs) {
  drawBoard(g);
  drawSidebarFrame();
  drawSidebarValues(g, s);
  if (g.prompt.kind != GamePromptKind::None) drawPrompt(g, nowMs);
  else if (g.paused) put(64, 5, 0x1F, "Pausing...");
  if (g.prompt.kind == GamePromptKind::None && nowMs < s.speedShownUntilMs) drawSpeed(g);
  if (g.window.open) drawWindow(g.window, windowTitle(g));
}
