// The terminal backend of the console: raw input decoded to PC keys, and
// video memory sent as UTF-8 code page 437 glyphs in VGA colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/glyphs.h"

// What the terminal answered among the bytes it sent.
enum class TerminalReply { None, Kitty, SyncUpdate, NoSyncUpdate, DeviceAttributes };

// Incremental decoder from terminal input bytes to Keys.  Bytes are fed as
// they arrive; keys come out once complete.  A lone Esc is only decided
// when no further byte follows within the Alt window: call flushPending()
// when the window has passed.
class KeyDecoder {
 public:
  void feed(const std::uint8_t *bytes, std::size_t n);
  void feed(const std::string &s) { feed(reinterpret_cast<const std::uint8_t *>(s.data()), s.size()); }
  bool hasKey() const { return !ready_.empty(); }
  Key next();                  // the oldest decoded key (empty if none)
  bool pending() const { return !buffer_.empty(); }
  void flushPending();         // the Alt window passed: decode what is held
  // The terminal answered the kitty keyboard protocol query (CSI ? u);
  // keys in that protocol (CSI code;modifiers u) are decoded in any case.
  bool kittyReplied() const { return kittyReplied_; }
  // The terminal reported synchronized update mode (DEC private mode 2026),
  // and whether it has it.
  bool syncReplied() const { return syncReplied_; }
  bool syncSupported() const { return syncSupported_; }
  // The terminal answered the device attributes query, which every
  // terminal answers after the queries sent before it.
  bool attributesReplied() const { return attributesReplied_; }
 private:
  void decode(bool final);
  std::vector<std::uint8_t> buffer_;
  std::vector<Key> ready_;
  bool kittyReplied_ = false;
  bool syncReplied_ = false, syncSupported_ = false;
  bool attributesReplied_ = false;
};

// Colour mode of the terminal output.
enum class ColourMode { Standard16, Cube256, TrueColour };
ColourMode colourModeFromEnv();

// Builds the bytes that bring a terminal showing `shown` to `target`:
// only changed cells, with colours and cursor position tracked so that no
// sequence repeats.  Both grids are [row][col] character and attribute.
struct TerminalFrame {
  std::uint8_t ch[ScreenRows][ScreenCols];
  std::uint8_t attr[ScreenRows][ScreenCols];
};
std::string diffFrames(const TerminalFrame &shown, const TerminalFrame &target,
                       int cursorRow, int cursorCol, ColourMode mode, bool fullRepaint);
// What the terminal holds between two frames: the attribute its colours
// were last set to (-1: unknown) and the cursor position (0: unknown).
// The backend keeps one across frames so that a frame starting where the
// last one left off sends no sequence twice; the form above starts from
// an unknown pen.
struct TerminalPen {
  int attr = -1;
  int row = 0, col = 0;
};
std::string diffFrames(const TerminalFrame &shown, const TerminalFrame &target,
                       int cursorRow, int cursorCol, ColourMode mode, bool fullRepaint,
                       TerminalPen &pen);

// In 16-colour mode the terminal's palette is what the colours look like:
// its 16 entries are set to the VGA colours (OSC 4) while the editor runs
// and given back to the terminal's own (OSC 104) on the way out.
bool setsPalette(ColourMode mode);
std::string vgaPaletteSequence();
inline constexpr char PaletteReset[] = "\x1b]104\x1b\\";
// The queries sent once the keyboard is read: the kitty keyboard protocol,
// synchronized update mode (DECRQM for mode 2026) and, last, the device
// attributes, whose answer says the others have come if they ever will.
inline constexpr char TerminalQueries[] = "\x1b[?u\x1b[?2026$p\x1b[c";
// A frame is sent between these where the terminal has the mode, so that
// it shows at once and never half drawn.
inline constexpr char SyncBegin[] = "\x1b[?2026h";
inline constexpr char SyncEnd[] = "\x1b[?2026l";

// Starts the terminal backend on standard input and output.  In line mode
// (the key-code diagnostic) the screen is not taken over: printed lines
// scroll as usual.  Null, with nothing written, when standard input or
// output is not a terminal.
ConsoleBackend *startTerminal(bool lineMode);
// Restores the terminal (idempotent); called on every way out.
void stopTerminal();

// SIGHUP, SIGTERM and every other signal that would end the program only
// set a flag; the key-reading path then calls this handler (which stores
// the session and ends the program).
void setHangupHandler(void (*handler)(bool terminalGone));
