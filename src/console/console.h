// The 80 x 25 text console: video memory, positioned printing and the
// keyboard, with a terminal backend and an in-memory backend for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/text.h"
#include "console/keys.h"

constexpr int ScreenRows = 25;
constexpr int ScreenCols = 80;

// Video memory and print state.  Drawing writes only here; a backend
// shows it.
struct ScreenState {
  std::uint8_t ch[ScreenRows][ScreenCols]{};
  std::uint8_t attr[ScreenRows][ScreenCols]{};
  int row = 1, col = 1;         // print position, where the visible cursor stands
  int fg = 7, bg = 0;           // current colours (fg 16..31 blink)
  bool blockCursor = false;
  bool cursorHidden = false;    // no visible cursor (the play screen)
  bool shift = false;           // Shift flag of the key read last
};
extern ScreenState screen;

// What a backend provides beyond video memory.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Returns a key if one is waiting, else the empty Key (after a short
  // idle wait on a terminal).
  virtual Key poll() = 0;
  // Blocks until a key arrives.
  virtual Key wait() = 0;
  // A key already typed, or the empty Key; for the break check of a run,
  // which must not stop a script or a terminal that has nothing to say.
  virtual Key pollTyped() { return poll(); }
  // Line mode: text written with printText goes straight to the scrolling
  // output instead of video memory (the key-code diagnostic).
  virtual bool lineMode() const { return false; }
  virtual void writeLine(const std::string &) {}
  // Text was printed into video memory, ending in a line break when
  // lineEnded.  A backend that shows video memory when the keyboard is
  // read shows it now too, at most every few tens of milliseconds, so that
  // what is printed during long work (a world split or saved) is seen.
  virtual void printed(bool lineEnded) { (void)lineEnded; }
  // Leaves full-screen mode and gives the terminal back.
  virtual void shutdown() {}

  // Timed reading, for play: a key, or the empty Key once timeoutMs have
  // passed without one (a terminal sleeps meanwhile).
  virtual Key waitFor(int timeoutMs) {
    (void)timeoutMs;
    return poll();
  }
  // The backend's clock in milliseconds: real time on a terminal, the
  // script's own time in memory.
  virtual long long clockMs();
  // Asks for the repeat and release events of keys besides their presses
  // (true), or for presses alone (false, the editor's way).  Only a
  // terminal speaking the kitty keyboard protocol has them, and then only
  // for keys that send sequences; every other key, and every key on other
  // terminals, comes as presses, the terminal's own repeats among them.
  virtual void keyEvents(bool on) { (void)on; }
};

// The backend in use; the in-memory one unless the terminal was started.
ConsoleBackend &console();
void setConsole(ConsoleBackend *backend);

// Console operations.
void clearScreen();
void moveTo(int row, int col);
void setColor(int fg, int bg);
void setColor(int fg);
void printText(const std::string &text);
void printLine(const std::string &text = "");  // text, then a line break
void printNumber(long n);  // numberText(n)
void printUsing(const std::string &picture, std::initializer_list<long> values);
std::string formatUsing(const std::string &picture, std::initializer_list<long> values);
void putCell(int row, int col, int ch, int attr);
void putChar(int row, int col, int ch);   // character only
void putAttr(int row, int col, int attr); // attribute only
Key pollKey();
Key waitKey();

// Told each time the keyboard is read: with idle set when the editor has
// caught up with a user who has stopped typing (no key is waiting and
// none came for a moment, or a dialog waits for one), otherwise with each
// key read, each look a macro run takes for a key and each poll that finds
// none while keys still come.  The program entry keeps the session on
// disk from here; unset, nothing is told.
extern void (*keyboardRead)(bool idle);
// Called by a backend that has no key to give and is about to wait for
// one, once the screen is sent (blocking: waitKey's wait).  Polls during
// a macro run are no idleness of the editor.
void keyboardIdle(bool blocking);

// Keys typed while a macro runs.  holdTypedKeys and releaseTypedKeys
// bracket a run (they nest).  In between, the run's break check calls
// breakKeyTyped, which reads every key typed so far: Esc or Ctrl-C asks
// the run to end, and every other key is kept, in order, for pollKey and
// waitKey once the run is over.  Dialogs the run opens read the keys typed
// after that, as they come; Ctrl-C there throws BreakKey, so that a run
// which keeps reopening a dialog can be ended too.
struct BreakKey {};
constexpr int BreakKeyCode = 3;  // Ctrl-C
void holdTypedKeys();
void releaseTypedKeys();
bool breakKeyTyped();
// Keys kept for after the run, and dropping them (for tests).
std::size_t keysHeld();
void discardHeldKeys();

bool shiftHeld();
void showBlockCursor();
int currentAttribute();

// In-memory backend: scripted keys, read cell by cell by tests.  When the
// script runs out, reading a key throws ScriptEnded.
struct ScriptEnded {};
class MemoryConsole : public ConsoleBackend {
 public:
  std::deque<Key> keys;
  int emptyPolls = 0;      // polls answered with no key once the script is empty
  long polls = 0;
  long long timeMs = 0;    // the clock: an empty key read by waitFor lets its time pass
  bool events = false;     // what keyEvents asked for last
  Key poll() override;
  Key wait() override;
  Key pollTyped() override;
  Key waitFor(int timeoutMs) override;
  long long clockMs() override { return timeMs; }
  void keyEvents(bool on) override { events = on; }
  void push(const Key &k) { keys.push_back(k); }
  // Queues keys written with readable names: plain characters, and
  // <esc> <enter> <bs> <tab> <space> <up> <down> <left> <right> <f1>..<f10>
  // <home> <end> <pgup> <pgdn> <ins> <del> <c-x> <a-x> <s-a-x> <lt> <gt>.
  void type(const std::string &script);
};
Key parseKeyName(const std::string &name);
MemoryConsole &memoryConsole();  // the default in-memory backend

// Reading video memory back, for tests and the screen benchmark.
std::string screenRow(int row, int fromCol = 1, int toCol = ScreenCols);
