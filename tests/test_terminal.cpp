// Terminal output and the terminal backend: frame differences, colour
// modes, and the backend run on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"

#if defined(TOLVEK_HAVE_VTERM) && __has_include(<vterm.h>)
#include <vterm.h>
// Set when the build flag TOLVEK_HAVE_VTERM is defined and the header can be found. Without both,
// the emulator tests are compiled out and the remaining tests still build.
#define TOLVEK_VTERM_TESTS 1
#endif

namespace {

// memset stores the low byte of attr in each cell, so an attribute such as 0x1F fills the colour
// plane directly. The default 0x07 is light grey on black, the colour that the diff tests expect
// as 37;40.
TerminalFrame blankFrame(int attr = 0x07) {
  TerminalFrame f;
  std::memset(f.ch, ' ', sizeof f.ch);
  std::memset(f.attr, attr, sizeof f.attr);
  return f;
}

// A board-like frame: every cell a different glyph and colour.
TerminalFrame busyFrame(unsigned seed) {
  // The standard fixes the output of mt19937 for a given seed, so the same seed gives the same
  // frame on every run and a failure can be repeated. Glyph and colour take one draw each in that
  // order; changing the order changes the frames.
  std::mt19937 rng(seed);
  TerminalFrame f;
  for (int r = 0; r < ScreenRows; ++r)
    for (int c = 0; c < ScreenCols; ++c) {
      f.ch[r][c] = static_cast<std::uint8_t>(rng() & 0xFF);
      f.attr[r][c] = static_cast<std::uint8_t>(rng() & 0xFF);
    }
  return f;
}

// Counts overlapping matches too, since the search resumes one character after the last hit: "aa"
// is found twice in "aaa". The needles used here cannot overlap themselves.
std::size_t count(const std::string &hay, const std::string &needle) {
  std::size_t n = 0;
  for (auto p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

}  // namespace

// ---- diffFrames ---------------------------------------------------------------

TEST(DiffFrames, UnchangedFrameSendsOnlyTheCursor) {
  // The same frame is passed as old and new, so no cell differs and what remains is the closing
  // cursor move. Row and column count from 1; a position outside 25 by 80 sends no move. Without a
  // pen the current position is unknown, so the move to 12;30 is sent; a pen already standing
  // there makes the output empty.
  TerminalFrame f = busyFrame(1);
  EXPECT_EQ(diffFrames(f, f, 12, 30, ColourMode::Standard16, false), "\x1b[12;30H");
  EXPECT_EQ(diffFrames(f, f, 0, 0, ColourMode::Standard16, false), "");     // cursor off screen
  EXPECT_EQ(diffFrames(f, f, 25, 81, ColourMode::Standard16, false), "");   // past the last column
  TerminalPen pen;
  pen.row = 12;
  pen.col = 30;
  EXPECT_EQ(diffFrames(f, f, 12, 30, ColourMode::TrueColour, false, pen), "");
}

TEST(DiffFrames, OneChangedCellCostsTensOfBytes) {
  for (ColourMode mode : {ColourMode::Standard16, ColourMode::Cube256, ColourMode::TrueColour}) {
    TerminalFrame a = busyFrame(2), b = a;
    // Index [9][39] is row 10, column 40 on the wire. In true colour the whole output is 8 bytes
    // of position, 34 of colour, 3 for the UTF-8 glyph and 5 for the closing column move: 50
    // bytes, under the limit of 64.
    b.ch[9][39] = 177;
    b.attr[9][39] = 0x1F;
    std::string out = diffFrames(a, b, 10, 40, mode, false);
    EXPECT_LT(out.size(), 64u);
    EXPECT_EQ(out.find("\x1b[10;40H"), 0u) << out;
    EXPECT_NE(out.find("▒"), std::string::npos);
    // The cursor goes back to the cell by column alone: the row is known.
    EXPECT_EQ(out.substr(out.size() - 5), "\x1b[40G");
  }
}

// The low four bits of an attribute are the foreground, the next three the background and the top
// bit blink. So 0x8C is foreground 12 on background 0, blinking, and 0xF0 is black on colour 7,
// not on bright white. In the 256-colour cases, yellow is 16 + 36*5 + 6*5 + 1 = 227 and brown is
// 16 + 36*3 + 6*1 = 130, while the two greys of 0x78 come from the grey ramp above the cube.
TEST(DiffFrames, ColoursInEachMode) {
  struct Case {
    int attr;
    ColourMode mode;
    const char *sgr;
  };
  const Case cases[] = {
      {0x1E, ColourMode::Standard16, "\x1b[0;93;44m"},  // yellow on blue
      {0x06, ColourMode::Standard16, "\x1b[0;33;40m"},  // brown
      {0x41, ColourMode::Standard16, "\x1b[0;34;41m"},  // blue on red: DOS and ANSI orders differ
      {0x8C, ColourMode::Standard16, "\x1b[0;5;91;40m"},  // blinking light red, no bold
      {0x1E, ColourMode::Cube256, "\x1b[0;38;5;227;48;5;19m"},
      {0x06, ColourMode::Cube256, "\x1b[0;38;5;130;48;5;16m"},
      {0x78, ColourMode::Cube256, "\x1b[0;38;5;240;48;5;248m"},
      {0x1E, ColourMode::TrueColour, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
      {0x06, ColourMode::TrueColour, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
      {0xF0, ColourMode::TrueColour, "\x1b[0;5;38;2;0;0;0;48;2;170;170;170m"},
  };
  for (const Case &c : cases) {
    // Cell [0][0] gives the short home sequence instead of 1;1. The cursor argument 0, 0
    // suppresses the closing move, so the expected string can end at the glyph. The colour starts
    // with 0, a reset, because no pen tells what the terminal has set.
    TerminalFrame a = blankFrame(), b = a;
    b.ch[0][0] = 'X';
    b.attr[0][0] = static_cast<std::uint8_t>(c.attr);
    EXPECT_EQ(diffFrames(a, b, 0, 0, c.mode, false), std::string("\x1b[H") + c.sgr + "X") << c.attr;
  }
}

// With a known pen no reset is needed: the foreground, background and blink are sent just where
// they differ. From 0x87 to 0x1A all three change, giving 25 to end the blink, 92 for light green
// and 44 for blue.
TEST(DiffFrames, KnownPenSendsOnlyWhatChanges) {
  struct Case {
    int from, to;
    const char *sgr;
  };
  const Case cases[] = {
      {0x07, 0x07, ""},
      {0x07, 0x0F, "\x1b[97m"},
      {0x07, 0x17, "\x1b[44m"},
      {0x07, 0x87, "\x1b[5m"},
      {0x87, 0x07, "\x1b[25m"},
      {0x87, 0x1A, "\x1b[25;92;44m"},
  };
  for (const Case &c : cases) {
    TerminalFrame a = blankFrame(), b = a;
    b.ch[4][0] = 'X';
    b.attr[4][0] = static_cast<std::uint8_t>(c.to);
    // The pen holds attribute, row and column. Row 5, column 1 is cell [4][0], so no position is
    // sent and the output is colour plus glyph. The pen is passed by reference and must come back
    // with the new attribute, or the next diff would start from a stale colour.
    TerminalPen pen{c.from, 5, 1};
    EXPECT_EQ(diffFrames(a, b, 0, 0, ColourMode::Standard16, false, pen), std::string(c.sgr) + "X") << c.to;
    EXPECT_EQ(pen.attr, c.to);
  }
}

TEST(DiffFrames, NoSequenceRepeatsAlongARun) {
  // Printing a glyph moves the terminal's cursor one column on, so twenty neighbours of one colour
  // need a single move and a single colour. Any sequence repeated per cell would raise the count
  // above 2.
  TerminalFrame a = blankFrame(), b = a;
  for (int c = 10; c < 30; ++c) {
    b.ch[3][c] = 'A' + static_cast<char>(c % 26);
    b.attr[3][c] = 0x1E;
  }
  std::string out = diffFrames(a, b, 0, 0, ColourMode::TrueColour, false);
  EXPECT_EQ(count(out, "\x1b["), 2u) << out;  // one position, one colour
}

TEST(DiffFrames, ShortGapsAreSentAgainLongOnesSkipped) {
  TerminalFrame a = blankFrame(), b = a;
  // After 'x' the cursor stands on the blank at column 12; resending it costs one byte, a column
  // move to 13 costs five. After 'y' it stands at column 14, and reaching 'z' at column 41 would
  // take 27 blanks, so the five-byte move wins. The colour stays 0x07 throughout and is sent once.
  b.ch[0][10] = 'x';
  b.ch[0][12] = 'y';  // one unchanged blank between: cheaper to send than a move
  b.ch[0][40] = 'z';  // far: a column move
  std::string out = diffFrames(a, b, 0, 0, ColourMode::Standard16, false);
  EXPECT_EQ(out, "\x1b[1;11H\x1b[0;37;40mx y\x1b[41Gz");
}

// Old and new are the same frame, so only the repaint flag can make cells go out. With 25 rows of
// 80 that is 1999 blanks plus the 'E', and 24 line breaks between the rows. The escape sequences
// contain no blank, so the count of blanks is exact.
TEST(DiffFrames, FullRepaintSendsEveryCell) {
  TerminalFrame f = blankFrame(0x1F);
  f.ch[24][79] = 'E';
  std::string out = diffFrames(f, f, 1, 1, ColourMode::Standard16, true);
  EXPECT_EQ(count(out, " "), static_cast<std::size_t>(ScreenRows * ScreenCols - 1));
  EXPECT_EQ(count(out, "m"), 1u);  // one colour for the whole screen
  EXPECT_NE(out.find('E'), std::string::npos);
  // Rows after the first start with a line break, not a full position.
  EXPECT_EQ(count(out, "\r\n"), static_cast<std::size_t>(ScreenRows - 1));
}

TEST(DiffFrames, GlyphsAreUtf8) {
  TerminalFrame a = blankFrame(), b = a;
  const std::uint8_t glyphs[] = {1, 3, 176, 219, 127, 0, 255};
  // Glyphs go into every second column with blanks between, which is why the expected text has
  // spaces. It must start at offset 13, right after the 3 bytes of home and the 10 of colour.
  for (int i = 0; i < 7; ++i) b.ch[0][2 * i] = glyphs[i];
  b.ch[0][0] = 1;
  std::string out = diffFrames(a, b, 0, 0, ColourMode::Standard16, true);
  EXPECT_EQ(out.find("☺ ♥ ░ █ ⌂"), std::string("\x1b[H\x1b[0;37;40m").size()) << out;
}

// A COLORTERM of truecolor or 24bit decides before TERM is looked at; an empty or unset one leaves
// the choice to TERM. There "xterm-256color" gives the cube, while a bare "256color" falls back to
// the sixteen standard colours, as does an unset TERM.
TEST(ColourMode, FromEnvironment) {
  struct Case {
    const char *colorterm, *term;
    ColourMode mode;
  };
  const Case cases[] = {
      {"truecolor", "xterm", ColourMode::TrueColour},
      {"24bit", "xterm-256color", ColourMode::TrueColour},
      {nullptr, "xterm-256color", ColourMode::Cube256},
      {"", "tmux-256color", ColourMode::Cube256},
      {nullptr, "xterm", ColourMode::Standard16},
      {nullptr, "256color", ColourMode::Standard16},
      {nullptr, nullptr, ColourMode::Standard16},
  };
  const char *oldColortermValue = getenv("COLORTERM"), *oldTermValue = getenv("TERM");
  bool hadColorterm = oldColortermValue != nullptr, hadTerm = oldTermValue != nullptr;
  // Copied into strings before the loop, because setenv and unsetenv may invalidate the pointers
  // getenv returned. The two flags keep an unset variable apart from an empty one, so that each is
  // put back as it was.
  std::string oldColorterm = hadColorterm ? oldColortermValue : "", oldTerm = hadTerm ? oldTermValue : "";
  for (const Case &c : cases) {
    if (c.colorterm) setenv("COLORTERM", c.colorterm, 1);
    else unsetenv("COLORTERM");
    if (c.term) setenv("TERM", c.term, 1);
    else unsetenv("TERM");
    // EXPECT and not ASSERT: an ASSERT would return at the first mismatch and skip the restoring
    // below, leaving a changed environment to later tests in the same process.
    EXPECT_EQ(colourModeFromEnv(), c.mode) << (c.term ? c.term : "(none)");
  }
  if (hadColorterm) setenv("COLORTERM", oldColorterm.c_str(), 1);
  else unsetenv("COLORTERM");
  if (hadTerm) setenv("TERM", oldTerm.c_str(), 1);
  else unsetenv("TERM");
}

// ---- Through a terminal emulator ------------------------------------------------

#ifdef TOLVEK_VTERM_TESTS
namespace {

// Owns one VTerm, released in the destructor; the screen belongs to it and is not freed
// separately. Helpers take the emulator by reference, since a copy would share the same pointer.
struct Emulator {
  VTerm *vt;
  VTermScreen *scr;
  Emulator(int rows = ScreenRows, int cols = ScreenCols) {
    vt = vterm_new(rows, cols);
    // Needed before any input: the frames carry glyphs as multi-byte UTF-8, which would otherwise
    // be taken byte by byte.
    vterm_set_utf8(vt, 1);
    scr = vterm_obtain_screen(vt);
    vterm_screen_reset(scr, 1);
  }
  ~Emulator() { vterm_free(vt); }
  void feed(const std::string &s) { vterm_input_write(vt, s.data(), s.size()); }
  VTermScreenCell cell(int r, int c) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(scr, VTermPos{r, c}, &cell);
    return cell;
  }
  // libvterm counts rows and columns from 0, the escape sequences from 1, so a cursor sent to 5;9
  // is read back here as 4, 8.
  VTermPos cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
    return p;
  }
};

// Indexed by the colour number in an attribute: 0 to 15 for the foreground, 0 to 7 for the
// background. Entry 6 is 170, 85, 0, the same brown that ColoursInEachMode expects in true colour.
constexpr std::uint8_t VgaRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
// Maps a DOS colour number to its ANSI one by swapping bits 0 and 2 and keeping the brightness
// bit: 1 becomes 4, 3 becomes 6, 9 becomes 12, while 0, 2, 5 and 7 stay.
constexpr int AnsiOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Decodes the UTF-8 text of a glyph to the code point the emulator reports, choosing one, two or
// three bytes by the lead byte. For ░, bytes E2 96 91, this gives 0x2000 | 0x580 | 0x11 = 0x2591.
// There is no four-byte case, as code page 437 needs none. The cast to unsigned char matters: with
// a signed char each lead byte would be negative and pass the first test.
std::uint32_t codePointOf(int byte) {
  const auto *s = reinterpret_cast<const unsigned char *>(cp437Glyph(byte));
  if (s[0] < 0x80) return s[0];
  if (s[0] < 0xE0) return ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
  return ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
}

// Compares every cell the emulator shows with the frame.
::testing::AssertionResult showsFrame(const Emulator &e, const TerminalFrame &f, ColourMode mode) {
  // Stops at the first cell that differs and names it with row and column counted from 1, as in
  // the escape sequences. The glyph, blink and bold are compared in every mode, the colours
  // according to the mode.
  for (int r = 0; r < ScreenRows; ++r)
    for (int c = 0; c < ScreenCols; ++c) {
      VTermScreenCell cell = e.cell(r, c);
      // The background keeps three bits because bit 7 is blink: 0x9E is yellow on blue, blinking,
      // not a bright background.
      int fg = f.attr[r][c] & 15, bg = (f.attr[r][c] >> 4) & 7;
      auto where = [&] { return " at row " + std::to_string(r + 1) + " col " + std::to_string(c + 1); };
      std::uint32_t want = codePointOf(f.ch[r][c]);
      // The emulator reports 0 for a cell that holds no character, for instance after an erase.
      // That looks the same as a blank, so it is accepted where a blank is wanted.
      if (cell.chars[0] != want && !(want == ' ' && cell.chars[0] == 0))
        return ::testing::AssertionFailure() << "glyph " << cell.chars[0] << " for byte " << int(f.ch[r][c]) << where();
      if (cell.attrs.blink != ((f.attr[r][c] & 128) != 0)) return ::testing::AssertionFailure() << "blink" << where();
      // Bright foregrounds must come from the colour codes 90 to 97 and not from bold, which a
      // terminal may show as a heavier font.
      if (cell.attrs.bold) return ::testing::AssertionFailure() << "bold" << where();
      if (mode == ColourMode::TrueColour) {
        if (!VTERM_COLOR_IS_RGB(&cell.fg) || cell.fg.rgb.red != VgaRgb[fg][0] || cell.fg.rgb.green != VgaRgb[fg][1] ||
            cell.fg.rgb.blue != VgaRgb[fg][2])
          return ::testing::AssertionFailure() << "foreground" << where();
        if (!VTERM_COLOR_IS_RGB(&cell.bg) || cell.bg.rgb.red != VgaRgb[bg][0] || cell.bg.rgb.green != VgaRgb[bg][1] ||
            cell.bg.rgb.blue != VgaRgb[bg][2])
          return ::testing::AssertionFailure() << "background" << where();
      } else if (mode == ColourMode::Standard16) {
        if (!VTERM_COLOR_IS_INDEXED(&cell.fg) || cell.fg.indexed.idx != AnsiOf[fg])
          return ::testing::AssertionFailure() << "foreground" << where();
        if (!VTERM_COLOR_IS_INDEXED(&cell.bg) || cell.bg.indexed.idx != AnsiOf[bg])
          return ::testing::AssertionFailure() << "background" << where();
      } else {
        // In cube mode the test asks just that the foreground lies outside the first sixteen
        // entries, the ones terminal themes commonly redefine. The exact numbers are pinned in
        // ColoursInEachMode.
        if (!VTERM_COLOR_IS_INDEXED(&cell.fg) || cell.fg.indexed.idx < 16)
          return ::testing::AssertionFailure() << "foreground" << where();
      }
    }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(DiffFramesOnEmulator, SequenceOfFramesShowsEachFrame) {
  for (ColourMode mode : {ColourMode::Standard16, ColourMode::Cube256, ColourMode::TrueColour}) {
    Emulator e;
    // Turns automatic wrapping off, as the backend does when it takes the terminal. Without it a
    // glyph in the last column would leave a wrap pending for the next one.
    e.feed("\x1b[?7l");
    // One pen lives through the whole sequence, so each diff relies on the colour and position the
    // previous one left. An error in that bookkeeping shows up in a later step even if the first
    // frame was right.
    TerminalPen pen;
    TerminalFrame shown = blankFrame();
    TerminalFrame target = busyFrame(7);
    // The first frame is a full repaint, because `shown` does not yet describe what the emulator
    // holds. From then on `shown` must equal the emulator's contents exactly, or a diff would skip
    // cells that are wrong.
    e.feed(diffFrames(shown, target, 5, 9, mode, true, pen));
    ASSERT_TRUE(showsFrame(e, target, mode));
    EXPECT_EQ(e.cursor().row, 4);
    EXPECT_EQ(e.cursor().col, 8);
    std::mt19937 rng(11);
    for (int step = 0; step < 60; ++step) {
      shown = target;
      // A few scattered changes, a changed run, sometimes a whole row.
      for (int k = 0; k < 5; ++k) {
        int r = rng() % ScreenRows, c = rng() % ScreenCols;
        target.ch[r][c] = static_cast<std::uint8_t>(rng());
        target.attr[r][c] = static_cast<std::uint8_t>(rng());
      }
      int r = rng() % ScreenRows;
      // The run starts in columns 0 to 39 and is 20 long, so it ends at column 58 at the latest
      // and needs no bounds check.
      for (int c = rng() % 40, n = 0; n < 20; ++n, ++c) target.ch[r][c] = static_cast<std::uint8_t>(rng());
      if (step % 10 == 0)
        for (int c = 0; c < ScreenCols; ++c) target.attr[rng() % ScreenRows][c] = 0x4F;
      int cr = 1 + static_cast<int>(rng() % ScreenRows), cc = 1 + static_cast<int>(rng() % ScreenCols);
      e.feed(diffFrames(shown, target, cr, cc, mode, false, pen));
      // ASSERT, since each diff builds on the frame before it: after one mismatch the later steps
      // would report nothing new.
      ASSERT_TRUE(showsFrame(e, target, mode)) << "step " << step;
      ASSERT_EQ(e.cursor().row, cr - 1);
      ASSERT_EQ(e.cursor().col, cc - 1);
    }
  }
}

TEST(DiffFramesOnEmulator, LastCellDoesNotScroll) {
  Emulator e;
  e.feed("\x1b[?7l");
  TerminalFrame shown = blankFrame(), target = shown;
  // A marker in the top left corner. If writing the bottom right cell scrolled the screen, 'T'
  // would leave row 1 and showsFrame would report it.
  target.ch[0][0] = 'T';
  e.feed(diffFrames(shown, target, 1, 1, ColourMode::Standard16, true));
  shown = target;
  target.ch[24][79] = 'Z';
  target.ch[24][78] = 'Y';
  e.feed(diffFrames(shown, target, 25, 80, ColourMode::Standard16, false));
  e.feed("\x1b[25;80HZ");  // written again in place, as a later frame may
  EXPECT_TRUE(showsFrame(e, target, ColourMode::Standard16));
}
#endif

// ---- The backend on a pseudo-terminal ---------------------------------------------

namespace {

// Runs `body` in a child process whose standard input and output are a new
// pseudo-terminal of the given size; the child reports on `reportFd`.
struct PtyChild {
  // Stays -1 when the pipe or the fork failed, which is why tests assert that it is above 0 first.
  // exitStatus sets it back to -1 once the child has been reaped.
  pid_t pid = -1;
  int master = -1;
  int report = -1;   // read end of the child's report pipe
  std::string output; // everything the child wrote to the terminal

  // forkpty copies the process, so `body` works on its own copy of globals such as `screen` and
  // nothing it changes there reaches the parent; results travel through the pipe. The child leaves
  // by _exit, which skips the exit handlers and unflushed buffers inherited from the test runner.
  PtyChild(const std::function<void(int reportFd)> &body, int rows = ScreenRows, int cols = ScreenCols) {
    int fds[2];
    if (pipe(fds) != 0) return;
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
      close(fds[0]);
      body(fds[1]);
      _exit(0);
    }
    // The parent gives up its copy of the write end, so that nextReport sees end of file when the
    // child dies instead of waiting out its five seconds.
    close(fds[1]);
    report = fds[0];
  }
  ~PtyChild() {
    // A result of 0 means the child still runs, as after a failed ASSERT in a test; it is then
    // killed and waited for. A child that has already ended is reaped by this same call, so no
    // zombie stays.
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
    if (report >= 0) close(report);
  }

  // Reads terminal output until it contains `text` (after `from`), or 5 s.
  bool outputUntil(const std::string &text, std::size_t from = 0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Searches the collected output rather than the last read, as a sequence may arrive split over
    // two reads. Passing `from` hides matches older than a mark. The 50 ms poll lets the deadline
    // be checked while the terminal is silent.
    while (output.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[8192];
        ssize_t n = read(master, buf, sizeof buf);
        // On Linux, reading the master fails once the child's side is closed. That is no error
        // here: what has been collected decides.
        if (n <= 0) return output.find(text, from) != std::string::npos;
        output.append(buf, static_cast<std::size_t>(n));
      }
    }
    return true;
  }

  // Takes what the terminal has to give without waiting.
  void drain() {
    char buf[8192];
    pollfd p{master, POLLIN, 0};
    // The timeout of 0 makes poll return at once. A hangup with no data left sets POLLHUP without
    // POLLIN and ends the loop.
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return;
      output.append(buf, static_cast<std::size_t>(n));
    }
  }

  // The next line the child reported, or "" after 5 s.
  std::string nextReport() {
    std::string line;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      drain();  // so that the child never blocks on output
      pollfd p{report, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char c;
      // Reads one byte at a time, so that nothing beyond the newline is taken and the next report
      // stays in the pipe. If the child dies or the time runs out in the middle of a line, the
      // part received is returned, and the comparison in the test fails.
      if (read(report, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  // ASSERT needs a function returning void and leaves just this function, so the calling test goes
  // on after a failed write.
  void type(const std::string &bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  // Returns the raw wait status, to be taken apart with WIFEXITED and its relatives, or -1 after
  // five seconds. It drains while waiting, since a child blocked on a full terminal would never
  // end. Clearing pid keeps the destructor from signalling a number the system may have given to
  // another process.
  int exitStatus() {
    int status = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      drain();
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return status;
      }
    }
    return -1;
  }
};

void say(int fd, const std::string &s) {
  // Text and newline go out in one write, so a report reaches the pipe whole; nextReport splits on
  // the newline.
  std::string line = s + "\n";
  ssize_t ignored = write(fd, line.data(), line.size());
  (void)ignored;
}

// Turns a key into text for the report pipe. Length 2 marks an extended key: the Up arrow reads
// "ext 72", a capital J "byte 74 shift".
std::string keyText(const Key &k) {
  if (k.empty()) return "none";
  return std::string(k.length == 2 ? "ext " : "byte ") + std::to_string(k.code) + (k.shift ? " shift" : "");
}

// Fills the global screen that the backend shows. Called inside the child, mostly before
// startTerminal, so that the first frame already contains HELLO for the parent to wait for.
void drawHello() {
  std::memset(screen.ch, ' ', sizeof screen.ch);
  std::memset(screen.attr, 0x07, sizeof screen.attr);
  const char *text = "HELLO";
  for (int i = 0; i < 5; ++i) {
    screen.ch[0][i] = static_cast<std::uint8_t>(text[i]);
    screen.attr[0][i] = 0x1E;
  }
  screen.ch[0][5] = 2;  // ☻
  screen.row = 1;
  screen.col = 7;
}

// The few tests below also run outside a terminal of their own: each child
// gets a fresh pseudo-terminal.
int reportFd = -1;
// Handed over as a plain function, which cannot capture the report descriptor; hence the global
// reportFd, set in the child. It gives the terminal back before reporting and ends with status 0,
// which tells this path from the status 1 of a hangup without a handler.
void reportHangup(bool gone) {
  stopTerminal();
  say(reportFd, gone ? "hangup gone" : "hangup stays");
  _exit(0);
}

}  // namespace

TEST(TerminalBackend, TakesTheTerminalReadsKeysAndGivesItBack) {
  PtyChild child([](int fd) {
    termios before{};
    tcgetattr(STDIN_FILENO, &before);
    drawHello();
    ConsoleBackend *b = startTerminal(false);
    termios during{};
    tcgetattr(STDIN_FILENO, &during);
    // Canonical input, echo, signal keys, extended processing and flow control must all be off, so
    // that keys such as Ctrl-C, Ctrl-S and a lone Esc arrive as plain bytes.
    say(fd, (during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (during.c_iflag & IXON) == 0 ? "raw" : "cooked");
    say(fd, b->lineMode() ? "line" : "screen");
    // Five waits for the five keys the parent types: Up, Esc, Alt-Q, Backspace and J. A change on
    // one side needs the same change on the other, or the reports go out of step.
    for (int i = 0; i < 5; ++i) say(fd, keyText(b->wait()));
    // An idle poll comes back empty after a short wait.
    auto t0 = std::chrono::steady_clock::now();
    Key k = b->poll();
    long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    say(fd, keyText(k) + (ms < 200 ? " quick" : " slow"));
    stopTerminal();
    stopTerminal();  // a second call does nothing
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    say(fd, std::memcmp(&before, &after, sizeof before) == 0 ? "restored" : "not restored");
  });
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(child.nextReport(), "raw");
  EXPECT_EQ(child.nextReport(), "screen");
  ASSERT_TRUE(child.outputUntil("HELLO"));
  // The alternate screen, wrapping off, and Alt sent as an Esc prefix. The first two must be
  // undone at the end, which the checks for 1049l and 7h confirm.
  EXPECT_NE(child.output.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(child.output.find("\x1b[?7l"), std::string::npos);
  EXPECT_NE(child.output.find("\x1b[?1036h"), std::string::npos);
  EXPECT_NE(child.output.find("☻"), std::string::npos);
  child.type("\x1b[A");
  EXPECT_EQ(child.nextReport(), "ext 72");
  // The report is awaited before anything else is typed. Bytes sent sooner could fall within the
  // Esc window and be read as an Alt key, as the next case shows on purpose.
  child.type("\x1b");  // alone: Esc once the window has passed
  EXPECT_EQ(child.nextReport(), "byte 27");
  child.type("\x1bq");  // together: Alt-Q
  EXPECT_EQ(child.nextReport(), "ext 16");
  child.type("\x7fJ");
  EXPECT_EQ(child.nextReport(), "byte 8");
  EXPECT_EQ(child.nextReport(), "byte 74 shift");
  EXPECT_EQ(child.nextReport(), "none quick");
  EXPECT_EQ(child.nextReport(), "restored");
  EXPECT_NE(child.output.find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(child.output.find("\x1b[?7h"), std::string::npos);
  EXPECT_EQ(child.exitStatus(), 0);
}

TEST(TerminalBackend, FramesCarryOnlyChanges) {
  PtyChild child([](int fd) {
    drawHello();
    ConsoleBackend *b = startTerminal(false);
    b->poll();
    // Child and parent move in step: the child reports, then waits for a key, so the parent can
    // mark the output between two frames.
    say(fd, "first");
    b->wait();
    b->poll();  // nothing changed: nothing sent
    say(fd, "second");
    b->wait();
    screen.ch[10][20] = 177;
    b->poll();
    say(fd, "third");
    b->wait();
    stopTerminal();
  });
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(child.nextReport(), "first");
  ASSERT_TRUE(child.outputUntil("HELLO"));
  child.type("x");
  EXPECT_EQ(child.nextReport(), "second");
  std::size_t mark = child.output.size();
  child.type("x");
  EXPECT_EQ(child.nextReport(), "third");
  ASSERT_TRUE(child.outputUntil("▒", mark));
  std::string frame = child.output.substr(mark);
  EXPECT_LT(frame.size(), 40u) << frame;
  // The frame must begin exactly at the mark. Had the second poll sent anything late, it would
  // stand before this position, so the check also covers the unchanged frame. Cell [10][20] is
  // 11;21 on the wire.
  EXPECT_EQ(frame.find("\x1b[11;21H"), 0u) << frame;
  child.type("x");
  EXPECT_EQ(child.exitStatus(), 0);
}

TEST(TerminalBackend, KittyProtocolWhenTheTerminalAnswers) {
  PtyChild child([](int fd) {
    drawHello();
    ConsoleBackend *b = startTerminal(false);
    say(fd, keyText(b->wait()));
    say(fd, keyText(b->wait()));
    stopTerminal();
  });
  ASSERT_GT(child.pid, 0);
  // The backend asks with ?u and must not switch the protocol on until an answer has come; a
  // terminal that does not know it stays silent. The parent plays the terminal and answers with
  // flags 0, upon which >1u is pushed.
  ASSERT_TRUE(child.outputUntil("\x1b[?u"));
  EXPECT_EQ(child.output.find("\x1b[>1u"), std::string::npos);
  child.type("\x1b[?0u");
  ASSERT_TRUE(child.outputUntil("\x1b[>1u"));
  child.type("\x1b[27u");
  EXPECT_EQ(child.nextReport(), "byte 27");
  // Code 97 is 'a'; the modifier is 1 plus shift 1 plus alt 2, so 4 means Alt-Shift-A, reported as
  // extended key 30 with shift.
  child.type("\x1b[97;4u");
  EXPECT_EQ(child.nextReport(), "ext 30 shift");
  ASSERT_TRUE(child.outputUntil("\x1b[?1049l"));
  // Popped on the alternate screen, whose stack it was pushed on.
  EXPECT_LT(child.output.find("\x1b[<u"), child.output.find("\x1b[?1049l"));
  EXPECT_EQ(child.exitStatus(), 0);
}

// Play asks for the repeats and releases of keys; the editor never sees
// a release, also one sent before it asked for presses again.
TEST(TerminalBackend, KeyEventsForPlayOnly) {
  PtyChild child([](int fd) {
    drawHello();
    ConsoleBackend *b = startTerminal(false);
    auto event = [](const Key &k) {
      return keyText(k) + (k.event == KeyEvent::Release ? " release" : k.event == KeyEvent::Repeat ? " repeat" : "");
    };
    say(fd, event(b->wait()));
    b->keyEvents(true);
    screen.cursorHidden = true;
    say(fd, "events");
    say(fd, event(b->waitFor(5000)));
    say(fd, event(b->waitFor(5000)));
    // Nothing typed: the wait lasts its time and no more.
    auto t0 = std::chrono::steady_clock::now();
    Key none = b->waitFor(120);
    long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    say(fd, event(none) + (ms >= 110 && ms < 1000 ? " on time" : " after " + std::to_string(ms) + " ms"));
    b->keyEvents(false);
    screen.cursorHidden = false;
    say(fd, "presses");
    say(fd, event(b->wait()));
    say(fd, event(b->poll()));
    stopTerminal();
  });
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(child.outputUntil("\x1b[?u"));
  child.type("\x1b[?0u");
  ASSERT_TRUE(child.outputUntil("\x1b[>1u"));
  child.type("\x1b[1;1:3Ax");
  EXPECT_EQ(child.nextReport(), "byte 120");
  EXPECT_EQ(child.nextReport(), "events");
  ASSERT_TRUE(child.outputUntil("\x1b[=3;1u"));
  child.type("\x1b[1;2:2C");
  EXPECT_EQ(child.nextReport(), "ext 77 shift repeat");
  child.type("\x1b[1;1:3C");
  EXPECT_EQ(child.nextReport(), "ext 77 release");
  EXPECT_EQ(child.nextReport(), "none on time");
  ASSERT_TRUE(child.outputUntil("\x1b[?25l"));
  EXPECT_EQ(child.nextReport(), "presses");
  ASSERT_TRUE(child.outputUntil("\x1b[=1;1u"));
  child.type("\x1b[1;1:2A\x1b[1;1:3A");
  EXPECT_EQ(child.nextReport(), "ext 72");
  EXPECT_EQ(child.nextReport(), "none");
  ASSERT_TRUE(child.outputUntil("\x1b[?25h"));
  EXPECT_EQ(child.exitStatus(), 0);
}

TEST(TerminalBackend, SmallTerminalAsksForMoreAndRepaintsWhenResized) {
  PtyChild child(
      [](int fd) {
        drawHello();
        ConsoleBackend *b = startTerminal(false);
        say(fd, keyText(b->wait()));
        say(fd, keyText(b->wait()));
        stopTerminal();
      },
      24, 80);
  // The child starts with 24 rows, one too few, and gets the request for 80 x 25 instead of the
  // frame.
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(child.outputUntil("80 x 25"));
  EXPECT_EQ(child.output.find("HELLO"), std::string::npos);
  child.type("a");  // keys are still read
  EXPECT_EQ(child.nextReport(), "byte 97");
  std::size_t mark = child.output.size();
  winsize ws{};
  ws.ws_row = 30;
  ws.ws_col = 100;
  ioctl(child.master, TIOCSWINSZ, &ws);  // the child's process group gets SIGWINCH
  ASSERT_TRUE(child.outputUntil("HELLO", mark));
  // A clear must come with the repaint: the larger screen still shows the old message, and a diff
  // against the last frame would leave parts of it standing.
  EXPECT_NE(child.output.find("\x1b[2J", mark), std::string::npos);
  child.type("b");
  EXPECT_EQ(child.nextReport(), "byte 98");
  EXPECT_EQ(child.exitStatus(), 0);
}

TEST(TerminalBackend, HangupAndTerminateReachTheHandler) {
  struct Case {
    int signal;
    const char *report;
  };
  std::vector<Case> cases = {{SIGTERM, "hangup stays"}, {SIGHUP, "hangup gone"}};
  // Every other signal that would end the program asks for the same end.
  for (int sig : {SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGPWR, SIGVTALRM, SIGPROF, SIGIO, SIGPIPE,
                  SIGRTMIN, SIGRTMAX})
    cases.push_back({sig, "hangup stays"});
  for (Case c : cases) {
    PtyChild child([](int fd) {
      reportFd = fd;
      drawHello();
      ConsoleBackend *b = startTerminal(false);
      setHangupHandler(reportHangup);
      say(fd, "waiting");
      b->wait();
      say(fd, "no handler call");
    });
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.nextReport(), "waiting");
    ASSERT_TRUE(child.outputUntil("HELLO"));
    // Answered, so that the end does not wait for an answer.
    ASSERT_TRUE(child.outputUntil(TerminalQueries));
    child.type("\x1b[?0u\x1b[?2026;0$y\x1b[?62c");
    ASSERT_TRUE(child.outputUntil("\x1b[>1u"));
    kill(child.pid, c.signal);
    EXPECT_EQ(child.nextReport(), c.report) << strsignal(c.signal);
    EXPECT_EQ(child.exitStatus(), 0);
  }
}

TEST(TerminalBackend, WithoutHandlerHangupRestoresAndExits) {
  PtyChild child([](int fd) {
    drawHello();
    ConsoleBackend *b = startTerminal(false);
    say(fd, "waiting");
    b->wait();
  });
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(child.nextReport(), "waiting");
  ASSERT_TRUE(child.outputUntil("HELLO"));
  kill(child.pid, SIGTERM);
  int status = child.exitStatus();
  // Status 1 from a normal exit shows that the signal was caught and the terminal restored; the
  // default action of SIGTERM would show as WIFSIGNALED.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(child.output.find("\x1b[?1049l"), std::string::npos);
}

TEST(TerminalBackend, CrashRestoresTheTerminal) {
  PtyChild child([](int fd) {
    drawHello();
    ConsoleBackend *b = startTerminal(false);
    b->poll();
    say(fd, "crashing");
    abort();
  });
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(child.nextReport(), "crashing");
  int status = child.exitStatus();
  // The process must still die of SIGABRT after the terminal is restored, so that the shell or a
  // core dump shows the true cause and not an ordinary exit.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
  EXPECT_NE(child.output.find("\x1b[?1049l"), std::string::npos);
}

TEST(TerminalBackend, SuspendGivesTheTerminalBackAndRepaintsAfter) {
  PtyChild child([](int fd) {
    drawHello();
    ConsoleBackend *b = startTerminal(false);
    b->poll();
    say(fd, "shown");
    say(fd, keyText(b->wait()));
    stopTerminal();
  });
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(child.nextReport(), "shown");
  ASSERT_TRUE(child.outputUntil("HELLO"));
  std::size_t mark = child.output.size();
  // The child leads an orphaned process group, which the kernel does not
  // stop: it gives the terminal back and takes it again at once.
  kill(child.pid, SIGTSTP);
  ASSERT_TRUE(child.outputUntil("\x1b[?1049l", mark));
  ASSERT_TRUE(child.outputUntil("HELLO", mark));
  // The order counts: leaving the alternate screen after the mark, then entering it again.
  // Searching for 1049h from `left` skips the one sent at the start.
  std::size_t left = child.output.find("\x1b[?1049l", mark);
  EXPECT_NE(child.output.find("\x1b[?1049h", left), std::string::npos);
  child.type("z");
  EXPECT_EQ(child.nextReport(), "byte 122");
  EXPECT_EQ(child.exitStatus(), 0);
}

// ---- The palette and synchronized update ---------------------------------

TEST(Palette, SetsEachOfTheSixteenEntriesToItsVgaColour) {
  const std::string seq = vgaPaletteSequence();
  ASSERT_EQ(seq.rfind("\x1b]4;", 0), 0u) << seq;
  ASSERT_EQ(seq.substr(seq.size() - 2), "\x1b\\");
  // The ANSI entry each DOS colour is drawn with, as diffFrames sends them.
  const int ansiOfDos[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  std::string body = seq.substr(4, seq.size() - 6) + ";";
  for (int dos = 0; dos < 16; ++dos) {
    char entry[32];
    std::snprintf(entry, sizeof entry, ";%d;rgb:%02x/%02x/%02x;", ansiOfDos[dos], VgaPalette[dos][0], VgaPalette[dos][1],
                  VgaPalette[dos][2]);
    EXPECT_NE((";" + body).find(entry), std::string::npos) << entry;
  }
  EXPECT_NE(seq.find(";3;rgb:aa/55/00"), std::string::npos);  // brown, not dark yellow
  EXPECT_EQ(std::count(seq.begin(), seq.end(), ';'), 32);      // 16 entries, nothing else
  EXPECT_TRUE(setsPalette(ColourMode::Standard16));
  EXPECT_FALSE(setsPalette(ColourMode::Cube256));
  EXPECT_FALSE(setsPalette(ColourMode::TrueColour));
}

namespace {
void colourEnvironment(const char *term, const char *colorterm) {
  setenv("TERM", term, 1);
  if (colorterm) setenv("COLORTERM", colorterm, 1);
  else unsetenv("COLORTERM");
}
}  // namespace

// In 16-colour mode the palette is set on entry and given back on every way
// out the terminal is still there for; in the other modes it is not touched.
TEST(TerminalBackend, PaletteSetOnEntryAndGivenBackOnEveryWayOut) {
  const std::string palette = vgaPaletteSequence();
  struct Way {
    const char *name;
    std::function<void(PtyChild &)> end;
    bool suspended;  // gave the terminal back and took it again first
  };
  const Way ways[] = {
      {"stop", [](PtyChild &c) { c.type("q"); }, false},
      {"crash", [](PtyChild &c) { c.type("c"); }, false},
      {"SIGTERM", [](PtyChild &c) { kill(c.pid, SIGTERM); }, false},
      {"SIGINT", [](PtyChild &c) { kill(c.pid, SIGINT); }, false},
      {"suspend, then stop",
       [](PtyChild &c) {
         std::size_t mark = c.output.size();
         kill(c.pid, SIGTSTP);
         ASSERT_TRUE(c.outputUntil("\x1b[?1049h", mark));
         c.type("q");
       },
       true},
  };
  for (const Way &w : ways) {
    SCOPED_TRACE(w.name);
    PtyChild child([](int fd) {
      colourEnvironment("xterm", nullptr);
      drawHello();
      ConsoleBackend *b = startTerminal(false);
      say(fd, "shown");
      for (;;) {
        Key k = b->wait();
        if (k.is('c')) abort();
        if (k.is('q')) break;
      }
      stopTerminal();
    });
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.nextReport(), "shown");
    ASSERT_TRUE(child.outputUntil("HELLO"));
    w.end(child);
    child.exitStatus();
    const std::string &out = child.output;
    const std::size_t entered = out.find("\x1b[?1049h");
    const std::size_t set = out.find(palette);
    ASSERT_NE(entered, std::string::npos);
    ASSERT_NE(set, std::string::npos) << "no palette on entry";
    EXPECT_LT(entered, set);
    EXPECT_LT(set, out.find("HELLO")) << "the palette comes before the first frame";
    std::size_t reset = out.find(PaletteReset, set);
    ASSERT_NE(reset, std::string::npos) << "the palette was not given back";
    if (w.suspended) {
      const std::size_t again = out.find(palette, reset);
      ASSERT_NE(again, std::string::npos) << "not set again on the way back";
      reset = out.find(PaletteReset, again);
      ASSERT_NE(reset, std::string::npos) << "not given back at the end";
    }
    EXPECT_EQ(out.find(palette, reset), std::string::npos) << "set again after the end";
    EXPECT_LT(reset, out.rfind("\x1b[?1049l"));
    EXPECT_LT(out.rfind(SyncEnd), out.rfind("\x1b[?1049l")) << "no frame is left held back";
  }
  // The 256-colour cube and 24-bit colour name their colours exactly.
  for (const char *colorterm : {static_cast<const char *>(nullptr), "truecolor"}) {
    PtyChild child([colorterm](int fd) {
      colourEnvironment("xterm-256color", colorterm);
      drawHello();
      ConsoleBackend *b = startTerminal(false);
      say(fd, keyText(b->wait()));
      stopTerminal();
    });
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.outputUntil("HELLO"));
    child.type("q");
    EXPECT_EQ(child.nextReport(), "byte 113");
    EXPECT_EQ(child.exitStatus(), 0);
    EXPECT_EQ(child.output.find("\x1b]4;"), std::string::npos) << (colorterm ? colorterm : "256");
    EXPECT_EQ(child.output.find(PaletteReset), std::string::npos);
  }
  // Line mode (the key codes) takes no colours.
  PtyChild child([](int fd) {
    colourEnvironment("xterm", nullptr);
    ConsoleBackend *b = startTerminal(true);
    say(fd, keyText(b->wait()));
    stopTerminal();
  });
  ASSERT_GT(child.pid, 0);
  child.type("q");
  EXPECT_EQ(child.nextReport(), "byte 113");
  EXPECT_EQ(child.exitStatus(), 0);
  EXPECT_EQ(child.output.find("\x1b]"), std::string::npos);
}

// Frames go in synchronized update mode once the terminal reports it has
// the mode; the answer to the device attributes, which comes last, ends
// the wait for answers on the way out at once.
TEST(TerminalBackend, FramesInSynchronizedUpdateWhereTheTerminalHasIt) {
  struct Case {
    const char *terminal;
    std::string answers;
    bool synchronized;
    bool quickEnd;
  };
  const Case cases[] = {
      {"kitty", "\x1b[?0u\x1b[?2026;2$y\x1b[?62;22c", true, true},
      {"answers mode 2026 set", "\x1b[?2026;1$y\x1b[?62c", true, true},
      {"xterm", "\x1b[?2026;0$y\x1b[?64;1;2;22c", false, true},
      {"answers nothing", "", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.terminal);
    PtyChild child([](int fd) {
      drawHello();
      ConsoleBackend *b = startTerminal(false);
      say(fd, keyText(b->wait()));
      b->wait();
      screen.ch[10][20] = 177;
      b->poll();
      say(fd, "changed");
      b->wait();
      auto t0 = std::chrono::steady_clock::now();
      stopTerminal();
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
      say(fd, ms < 150 ? "quick" : "slow");
    });
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.outputUntil(TerminalQueries));
    child.type(c.answers + "x");
    EXPECT_EQ(child.nextReport(), "byte 120");
    std::size_t mark = child.output.size();
    child.type("z");
    EXPECT_EQ(child.nextReport(), "changed");
    ASSERT_TRUE(child.outputUntil("▒", mark));
    std::string frame = child.output.substr(mark);
    if (c.synchronized) {
      EXPECT_EQ(frame.find(SyncBegin), 0u) << frame;
      ASSERT_TRUE(child.outputUntil(SyncEnd, mark + frame.find("▒")));
    } else {
      EXPECT_EQ(child.output.find(SyncBegin), std::string::npos) << frame;
    }
    child.type("y");
    EXPECT_EQ(child.nextReport(), c.quickEnd ? "quick" : "slow");
    EXPECT_EQ(child.exitStatus(), 0);
  }
}

TEST(TerminalBackend, LineModeWritesLinesWithoutTakingTheScreen) {
  PtyChild child([](int fd) {
    ConsoleBackend *b = startTerminal(true);
    say(fd, b->lineMode() ? "line" : "screen");
    // The literal is split because a hex escape takes every hex digit that follows: "\x01B" would
    // be one character and not byte 1 followed by 'B'. Both bytes 1 and 0xB0 must come out as
    // their glyphs.
    b->writeLine(std::string("A\x01") + "B\xB0");
    say(fd, keyText(b->wait()));
    stopTerminal();
  });
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(child.nextReport(), "line");
  ASSERT_TRUE(child.outputUntil("A☺B░\r\n"));
  child.type("\x1b[21~");
  EXPECT_EQ(child.nextReport(), "ext 68");
  EXPECT_EQ(child.exitStatus(), 0);
  EXPECT_EQ(child.output.find("\x1b[?1049h"), std::string::npos);
}

// Text printed while no key is read (a world split, a save) reaches the
// terminal: a line at once, and later text once the last frame is a few
// tens of milliseconds old; a burst of lines is not sent line by line.
TEST(TerminalBackend, PrintedTextIsShownWithoutAKeyRead) {
  PtyChild child([](int fd) {
    ConsoleBackend *b = startTerminal(false);
    // From here on printLine, printText and clearScreen go to the backend, until
    // setConsole(nullptr) detaches it again before the terminal is given back.
    setConsole(b);
    say(fd, keyText(b->wait()));
    setColor(7, 0);
    clearScreen();
    printLine("Saving TOWN.ZZT ...");
    say(fd, "printed");
    // Held here, reading the terminal behind the backend's back, so that
    // only printing can have sent the screen.
    char c;
    ssize_t ignored = read(STDIN_FILENO, &c, 1);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= 20; ++i) printLine("line" + std::to_string(i) + "...");
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    say(fd, ms < 20 ? "burst quick" : "burst slow");
    ignored = read(STDIN_FILENO, &c, 1);
    // Lets the last frame grow older than the few tens of milliseconds that hold back a new one,
    // so that "done" is sent at once and takes the held lines with it.
    usleep(50000);
    printText("done");
    say(fd, "after");
    ignored = read(STDIN_FILENO, &c, 1);
    (void)ignored;
    setConsole(nullptr);
    stopTerminal();
  });
  ASSERT_GT(child.pid, 0);
  child.type("x");
  EXPECT_EQ(child.nextReport(), "byte 120");
  EXPECT_EQ(child.nextReport(), "printed");
  EXPECT_TRUE(child.outputUntil("TOWN.ZZT"));
  std::size_t mark = child.output.size();
  child.type("g");
  std::string burst = child.nextReport();
  child.drain();
  // Checked just when the burst took under 20 ms. On a slow machine the last frame may have grown
  // old enough during the burst for line20 to be sent rightly.
  if (burst == "burst quick") {
    EXPECT_EQ(child.output.find("line20", mark), std::string::npos);
  }
  child.type("g");
  EXPECT_EQ(child.nextReport(), "after");
  EXPECT_TRUE(child.outputUntil("line20...", mark));
  EXPECT_TRUE(child.outputUntil("done", mark));
  child.type("g");
  EXPECT_EQ(child.exitStatus(), 0);
}

// The kitty keyboard protocol query goes out only once the keyboard is
// read; an editor that ends right after asking reads the answer itself, so
// that the shell is not left to read it.
TEST(TerminalBackend, KittyQueryWaitsForTheKeyboardAndItsAnswerIsRead) {
  {
    PtyChild child([](int fd) {
      drawHello();
      startTerminal(false);
      stopTerminal();
      say(fd, "stopped");
    });
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(child.nextReport(), "stopped");
    EXPECT_EQ(child.exitStatus(), 0);
    EXPECT_NE(child.output.find("\x1b[?1049h"), std::string::npos);
    EXPECT_EQ(child.output.find("\x1b[?u"), std::string::npos);
  }
  {
    PtyChild child([](int fd) {
      drawHello();
      ConsoleBackend *b = startTerminal(false);
      b->poll();
      stopTerminal();
      // Whatever the terminal sends from now on, the shell would read.
      termios raw{};
      tcgetattr(STDIN_FILENO, &raw);
      // The restored terminal hands over input line by line, and the answer has no newline, so
      // leftover bytes would stay invisible; raw mode makes them readable. TCSANOW is needed, as
      // TCSAFLUSH would throw away the very input being looked for.
      cfmakeraw(&raw);
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      std::string left;
      pollfd p{STDIN_FILENO, POLLIN, 0};
      // Collects until the terminal has been silent for 300 ms, long enough for the answer the
      // parent sends about 50 ms after the query.
      while (poll(&p, 1, 300) > 0) {
        char buf[64];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;
        left.append(buf, static_cast<std::size_t>(n));
      }
      say(fd, left.empty() ? "clean" : "left " + std::to_string(left.size()) + " bytes");
    });
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.outputUntil("\x1b[?u"));
    auto seen = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a terminal at some distance
    child.type("\x1b[?0u");
    auto late = std::chrono::steady_clock::now() - seen > std::chrono::milliseconds(200);
    std::string report = child.nextReport();
    // An answer later than the editor waits for (a loaded machine) proves
    // nothing either way.
    if (!late) {
      EXPECT_EQ(report, "clean");
    }
    EXPECT_EQ(child.exitStatus(), 0);
  }
}

// ---- The program on a terminal and off one ------------------------------------------

namespace {
// A fresh directory for one run of the program, removed afterwards.
struct RunDir {
  std::string path;
  RunDir() {
    // A writable array, because mkdtemp replaces the X characters in place. If it fails, path
    // stays empty and the destructor removes nothing.
    char name[] = "/tmp/tolvek-term-XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~RunDir() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  void write(const std::string &name, const std::string &text) const {
    FILE *f = std::fopen((path + "/" + name).c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
};

// Runs in a forked child and never returns. The program starts inside the fresh directory, so a
// TOLVEK.DAT written there is the one it finds. Statuses 120 and 121 mark a failed chdir or exec,
// apart from the 1 and 2 the tests expect.
[[noreturn]] void execProgram(const std::string &dir, const char *argument) {
  if (chdir(dir.c_str()) != 0) _exit(120);
  if (argument) execl(TOLVEK_BINARY, "tolvek", argument, static_cast<char *>(nullptr));
  else execl(TOLVEK_BINARY, "tolvek", static_cast<char *>(nullptr));
  _exit(121);
}

// A death by signal maps below -1000, for example -1009 for SIGKILL, and the -1 of a timeout
// becomes -999, so neither can pass for an exit status.
int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - status; }
}  // namespace

// A start that ends at once never asks the terminal anything (a terminal
// that answers would leave its answer typed into the shell); without a
// terminal on standard input and output the program says so in one plain
// line and ends with status 1, writing no escape sequence.
TEST(Program, QuickEndsAskNothingAndATerminalIsRequired) {
  struct QuickEnd {
    const char *argument;
    bool badElementTable;
    const char *message;
    int status;
  };
  const QuickEnd quick[] = {
      {nullptr, false, "Usage: TOLVEK filename", 2},
      {"nosuch", false, "File not found", 1},
      {"one", true, "TOLVEK.DAT", 1},
  };
  for (const auto &q : quick) {
    RunDir dir;
    if (q.badElementTable) dir.write("TOLVEK.DAT", "2000FThing\r\n");
    PtyChild child([&](int) { execProgram(dir.path, q.argument); });
    ASSERT_GT(child.pid, 0);
    // Played as a terminal that knows the kitty protocol.
    child.outputUntil(q.message);
    // Answers a query if one was sent, so that the program ends without waiting. The last check of
    // the loop then still fails, as the query is in the output.
    if (child.output.find("\x1b[?u") != std::string::npos) child.type("\x1b[?0u");
    EXPECT_EQ(exitCode(child.exitStatus()), q.status) << q.message;
    EXPECT_NE(child.output.find(q.message), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("\x1b[?u"), std::string::npos) << q.message;
  }

  const std::string needs = "TOLVEK needs a terminal: standard input and output must be one.";
  // Neither is a terminal: the line is all there is.
  {
    RunDir dir;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      close(out[0]);
      execProgram(dir.path, "one");
    }
    // Without this close the read loop would never see end of file, as the parent itself would
    // hold the pipe open. Reading to the end before waitpid keeps the child from blocking on a
    // full pipe.
    close(out[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(exitCode(status), 1);
    EXPECT_EQ(text, needs + "\n");
  }
  // One of the two is a terminal: the line shows there, and nothing else.
  for (bool inputIsTerminal : {true, false}) {
    RunDir dir;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    PtyChild child([&](int) {
      // Replaces one of the two streams; standard error stays on the pseudo-terminal, so the line
      // can be seen there while the pipe stays empty.
      if (inputIsTerminal) {
        dup2(out[1], STDOUT_FILENO);
      } else {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
      }
      close(out[0]);
      execProgram(dir.path, "one");
    });
    close(out[1]);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(exitCode(child.exitStatus()), 1) << inputIsTerminal;
    std::string piped;
    char buf[512];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) piped.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    // Picks up what the child wrote between the last drain inside exitStatus and its end. The
    // expected text ends in "\r\n" because the terminal driver turns a newline into both; through
    // the plain pipe above it stays "\n".
    child.drain();
    EXPECT_EQ(child.output, needs + "\r\n") << inputIsTerminal;
    EXPECT_EQ(piped, "") << inputIsTerminal;
  }
}
