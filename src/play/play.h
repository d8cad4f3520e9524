// Playing a world in the terminal: the game's board, sidebar and text
// windows drawn on the console, and the game's keys read from it in real
// time, one timer tick of the game every 55 ms, a held key repeating as the
// PC's keyboard repeats it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/keys.h"

struct GameState;

// ---- Held keys ----------------------------------------------------------------
//
// The game has no repeat of its own: a held key reaches it through the
// PC keyboard's typematic repeat, which types the key again into the
// keyboard buffer after a delay and then at a steady rate.  Where the
// terminal reports a key's releases (the kitty keyboard protocol, asked
// for during play), the repeats are made here from its press and release;
// for every other key the terminal's own repeats arrive as presses, and
// those are let through no faster than the PC would type them.

constexpr int RepeatDelayMs = 500;        // the PC's delay before the first repeat
constexpr int RepeatIntervalUs = 91743;   // then 10.9 repeats a second
// Two presses of one key closer than this are the terminal repeating it:
// no one taps a key twice that fast, and terminals repeat faster.
constexpr int RepeatGapMs = 100;
// A terminal's own delay before it repeats is at most this: a press this
// soon after the last one may have been its first repeat.
constexpr int TerminalDelayMs = 1000;
// A held key whose terminal sent repeats and then fell silent for this
// long has been let go without its release reaching us.
constexpr int LostReleaseMs = 600;

// A key typed into the PC's keyboard buffer, and when.
struct TimedKey {
  long long ms = 0;
  Key key;
  bool operator==(const TimedKey &) const = default;
};

struct Typematic {
  // Keys whose releases the terminal has reported: their repeats are made
  // here.  Held as (length, code) pairs.
  std::vector<std::uint16_t> releasing;
  // The key the PC repeats: the last one pressed, while it is held.
  bool holding = false;
  Key held;
  long long nextRepeatUs = 0;   // when the PC types it again
  long long lastEventMs = 0;    // the terminal's last word on it
  bool terminalRepeats = false; // the terminal has sent repeats of this hold
  // The terminal's own repeats of a key without releases.
  bool runOpen = false;         // the last arrival can be repeated
  Key runKey;
  long long runPressMs = 0;     // when it last arrived as a press
  long long runHeldSinceMs = -1; // the press before, if that one may be its first repeat
  long long runLastMs = 0;      // when it last arrived
  long long runDueUs = 0;       // when a repeat of it may next be typed
};

// A key event from the terminal at `ms`: what it types at once goes to out.
void typematicEvent(Typematic &t, long long ms, const Key &k, std::vector<TimedKey> &out);
// The repeats of a held key due by `ms`, in order, to out.
void typematicDue(Typematic &t, long long ms, std::vector<TimedKey> &out);

// ---- The play screen ----------------------------------------------------------

// What the screen keeps between frames: the sidebar's numbers are written
// over what was there, as the game writes them (a shorter number leaves
// the old digits past it), and the speed shows for a while after a change.
struct PlayScreen {
  bool valuesShown = false;
  std::uint8_t values[5][8]{};       // rows 7..11, columns 72..79: health, ammo, torches, gems, score
  long long speedShownUntilMs = -1;  // the speed slider's time on the sidebar
};

// The whole 80 x 25 screen of the game now: the board (dark rooms, the
// torch, the pause blink, the flashing message), the sidebar with its
// values, prompt or question, and the open text window.
void drawPlayScreen(const GameState &g, PlayScreen &s, long long nowMs = 0);

// ---- Playing -------------------------------------------------------------------

// The keys of the play screen itself, read only while no text window,
// prompt or question is open (there they are typed as any other key).
constexpr Key FasterKey = key('+');
constexpr Key SlowerKey = key('-');

// The game's speed for the next play (0 fastest .. 8 slowest; 4 as the
// game starts).
extern int playSpeed;

struct PlayPlace {
  std::string folder;  // where saved games are written and help files found
};

// Plays a started game (loadGame and startPlay done) on the console until
// it ends: one timer tick every 55 ms of the console's clock, the keys read
// meanwhile typed into the game's keyboard buffer, the screen drawn before
// each wait.  The console's screen is the game's while it runs; the caller
// redraws afterwards.
void playOnConsole(GameState &g, const PlayPlace &place);

// The generator's state for a new game: from the clock, as the game's own
// start takes it.
std::uint32_t playSeed();

// A world file played from its start board, as the game's title screen
// plays it: "" once the game has ended, otherwise why it could not start.
std::string playWorldFile(const std::string &path, int speed);

// F6 in the editor: the session as it stands played from the current
// board, where its player stands (the board in memory with its edits, the
// others from their board files, the programs from the program files, the
// world header); nothing of the editor is changed and nothing is written
// to the session or the world.  The caller redraws the editor.
void playSession();
