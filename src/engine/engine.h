// The game engine: a world held in memory, advanced one pass of the game's
// loop at a time by the game's own rules, with virtual time and the game's
// random generator.  It needs no terminal and no session: everything a game
// is lives in one GameState, and every function takes it, so two games can
// run side by side.
//
// A driver (the headless replay, the play screen) calls runPass until it
// returns GameWait::Exit; on GameWait::Clock it lets one timer tick pass
// (advanceClock) and types the keys of that tick (typeKey, or a key script).
// Text windows, prompts and questions run inside a pass, as they do in the
// game; each of their reads calls the driver's waitForKey hook first.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "oop/oop.h"

// ---- Sizes ----------------------------------------------------------------

constexpr int GameWidth = 62;   // the board in play, the edge ring included
constexpr int GameHeight = 27;
constexpr int GameStatSlots = 152;  // stats 0..151 as the game holds them
constexpr int GameMaxStatCount = 150;  // adding a stat stops here (151 stats)
constexpr int GameElementCount = 54;   // kinds 0..53

// ---- The board in play ----------------------------------------------------

struct GameTile {
  std::uint8_t element = 0;
  std::uint8_t colour = 0;
  bool operator==(const GameTile &) const = default;
};

// A program as it lies in memory: stats bound together share one.
using GameProgram = std::shared_ptr<std::vector<std::uint8_t>>;

// One stat, field for field as the game keeps it.  X and Y are bytes;
// whatever is stored there wraps modulo 256.
struct GameStat {
  std::uint8_t x = 0, y = 0;
  std::int16_t stepX = 0, stepY = 0;
  std::int16_t cycle = 0;
  std::uint8_t p1 = 0, p2 = 0, p3 = 0;
  std::int16_t follower = -1, leader = -1;
  GameTile under;
  std::array<std::uint8_t, 4> data{};   // the program pointer's bytes: written back as read
  std::int16_t dataPos = 0;             // program position; -1 = ended
  std::int16_t dataLen = 0;             // program length (positive while the program is held)
  std::array<std::uint8_t, 8> unused{};  // copied along, never read
  GameProgram program;                  // dataLen bytes (or more); null without a program
};

// The board information, in file order.  Counted strings keep the bytes
// past their length, as the game's string assignments leave them.
struct GameBoardInfo {
  std::uint8_t maxShots = 255;
  std::uint8_t isDark = 0;
  std::array<std::uint8_t, 4> neighbours{};  // north, south, west, east; 0 = none
  std::uint8_t reenterWhenZapped = 0;
  std::array<std::uint8_t, 59> message{};    // length byte + 58
  std::uint8_t startPlayerX = 0, startPlayerY = 0;
  std::int16_t timeLimitSec = 0;
  std::array<std::uint8_t, 16> padding{};
};

struct GameBoard {
  std::array<std::uint8_t, 51> name{};  // length byte + 50
  GameTile tiles[GameWidth][GameHeight];  // [x][y]
  std::int16_t statCount = 0;
  // Slots above statCount keep what was last there (the stale copy a
  // removal leaves, and stats of an earlier board): the game reads them.
  std::array<GameStat, GameStatSlots> stats;
  GameBoardInfo info;
};

// The world information kept for the whole game, in file order.
struct GameWorldInfo {
  std::int16_t ammo = 0, gems = 0;
  std::array<std::uint8_t, 7> keys{};  // blue .. white; non-zero = held
  std::int16_t health = 100;
  std::int16_t currentBoard = 0;
  std::int16_t torches = 0, torchTicks = 0, energizerTicks = 0;
  std::int16_t unused = 0;
  std::int16_t score = 0;
  std::array<std::uint8_t, 21> name{};                      // length byte + 20
  std::array<std::array<std::uint8_t, 21>, 10> flags{};     // each length byte + 20
  std::int16_t boardTimeSec = 0;
  std::int16_t boardTimeHsec = 0;  // clock stamp of the last second counted
  std::uint8_t isSave = 0;
  std::array<std::uint8_t, 14> padding{};
};

// ---- Keys -----------------------------------------------------------------

// Key codes as the game's own input buffer holds them: characters as they
// are, extended keys as their scan code + 128.
enum GameKeyCode : std::uint8_t {
  GameKeyNone = 0, GameKeyBackspace = 8, GameKeyTab = 9, GameKeyEnter = 13, GameKeyEscape = 27, GameKeySpace = 32,
  GameKeyUp = 200, GameKeyPageUp = 201, GameKeyLeft = 203, GameKeyRight = 205, GameKeyDown = 208,
  GameKeyPageDown = 209
};

// A key typed on the PC: its character (0 for an extended key) and scan
// code, and whether Shift was held when it is read.
struct TypedKey {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  bool shift = false;
};
TypedKey typedCharacter(std::uint8_t c);
TypedKey typedExtended(std::uint8_t scan, bool shift = false);  // 0x48 up, 0x4B left, 0x4D right, 0x50 down

struct BufferedKey {
  std::uint8_t code = 0;
  bool shift = false;
};

// What the game's input reads see.
struct GameInput {
  std::int16_t deltaX = 0, deltaY = 0;  // the direction read
  bool shift = false;                   // Shift held with the direction
  std::uint8_t key = GameKeyNone;       // the key read, none = 0
  // The PC's keyboard buffer: keys typed and not yet taken by a read.  It
  // holds 15, as the PC's does; a key typed into a full buffer is lost.
  std::vector<TypedKey> keyboard;
  // The game's own buffer, filled from the keyboard buffer by each read.
  std::vector<BufferedKey> buffer;
};
constexpr std::size_t KeyboardBufferSize = 15;

// A key of a key script: typed when the clock reaches its tick.
struct ScriptedKey {
  std::int64_t tick = 0;
  TypedKey key;
};

// ---- Text windows, prompts and questions ------------------------------------

enum class GameWindowKind { Object, Help };
// A text window while it is open: what the play screen draws.
struct GameWindow {
  bool open = false;
  GameWindowKind kind = GameWindowKind::Object;
  std::string title;               // as it opened; windowTitle gives it as it shows now
  std::vector<std::string> lines;  // each at most 50 characters (code page 437)
  int position = 1;                // the current line, 1..lines
  bool linkTitle = false;          // the title reads "Press ENTER ..." (the line moved onto a link)
};

enum class GamePromptKind { None, EndGame, SaveName, Debug };
// A prompt or question on the sidebar while it waits for a key.
struct GamePrompt {
  GamePromptKind kind = GamePromptKind::None;
  std::string text;  // the text typed so far (prompts)
};

struct GameState;

// What the engine asks of whoever drives it.  Every hook may be empty.
struct GameHooks {
  // Before each read of a text window, prompt or question: let one timer
  // tick pass and type its keys (g.window or g.prompt says what waits; a
  // play screen draws it and waits for a key).  Empty: advanceClock alone
  // (the key script types them).  A read that then finds no key acts as Esc.
  std::function<void(GameState &)> waitForKey;
  // A text window has just opened (g.window holds it).
  std::function<void(GameState &)> windowOpened;
  // The lines of a help file the game opens by name ("GAME.HLP"); none
  // when it has none, and the game then opens no window.
  std::function<std::vector<std::string>(GameState &, const std::string &name)> helpFile;
  // Writes a saved game; returns "" or what went wrong.  Empty: the save
  // fails with "Saving is not possible here".
  std::function<std::string(GameState &, const std::string &fileName, const std::vector<std::uint8_t> &bytes)>
      writeSave;
};

// ---- The whole game ---------------------------------------------------------

struct GameState {
  GameWorldInfo world;
  GameBoard board;  // the board in play, unpacked
  // Every board of the world as a packed record (the bytes after its size
  // field); the one in play is brought up to date only when it is packed.
  std::vector<std::vector<std::uint8_t>> boards;

  std::uint32_t seed = 0;  // the random generator's state

  // Virtual time: timer ticks of 55 ms since play began.  The game's clock
  // reads (clock x 55) div 10 hundredths, modulo 6000.
  std::int64_t clock = 0;
  std::int16_t cycleStamp = 0;      // hundredths when the last cycle began (the pause blink shares it)
  std::vector<ScriptedKey> script;  // keys to type, by tick
  std::size_t scriptNext = 0;
  std::int64_t scriptEnd = -1;      // keys from this tick on are not typed (-1: all are)

  // The loop.
  std::int16_t currentTick = 0;         // the cycle counter, 1..420
  std::int16_t currentStatTicked = 0;   // the stat whose turn it is
  bool paused = false;
  bool exitRequested = false;
  std::int16_t tickSpeed = 4;           // 0..8
  std::int16_t tickTimeDuration = 8;    // hundredths a cycle lasts; 0 once the player is dead
  bool blinkOn = false;                 // the pause blink's phase (display)

  // The player.
  std::int16_t playerDirX = 0, playerDirY = 0;  // last move or aim, for Space
  std::uint8_t playerChar = 2;                   // the player's glyph (2, or 1 while energized)
  bool soundEnabled = true;
  bool soundBlocked = false;                     // after death

  // One-time hints: true while the message has not been shown.
  struct Hints {
    bool ammo = true, outOfAmmo = true, noShooting = true, torch = true, outOfTorches = true, roomNotDark = true,
         darkRoom = true, forest = true, fake = true, gem = true, energizer = true;
  } hints;

  GameInput input;
  GameWindow window;
  GamePrompt prompt;
  std::string saveName = "SAVED";  // the last save name

  // The interpreter's shared reading state: the last character read by any
  // reading routine, the current word and number.
  oop::State oop;

  // What a stat-less tile reads and writes as "its stat" (the game's slot
  // -1): the values the memory before stat 0 holds in the game, kept for
  // the whole game.
  GameStat noStat;
  GameTile outside;  // what a cell off the 62 x 27 board reads as; writes there are dropped
  std::int16_t returnBoard = 0;  // the start board the world file names

  GameHooks hooks;
};

// ---- Starting and running -----------------------------------------------------

// Reads a world file held in memory (with the editor's world reader, which
// refuses what start-up refuses): "" when it can be played, otherwise the
// reader's message.  The world's start board is unpacked as the board in
// play has not started yet; call startPlay next.
std::string loadGame(GameState &g, const std::vector<std::uint8_t> &worldBytes, const std::string &fileName);
// The same from a world held apart: its 512-byte header and each board's
// record (the bytes after its size field, as the world writer makes them),
// for playing what the editor holds.
void loadGameBoards(GameState &g, const std::uint8_t *header, std::vector<std::vector<std::uint8_t>> boards);
// Starts play as the game does from the title screen, on `startBoard`
// (-1: the world's own): changes to it, enters it, and enters the play
// loop paused, with `seed` as the generator's state just before the loop
// draws its first number.  speed 0..8.
void startPlay(GameState &g, int startBoard, std::uint32_t seed, int speed = 4);

enum class GameWait {
  None,   // the pass ran; call runPass again
  Clock,  // the game waits for the clock: let one tick pass, then call again
  Exit,   // play has ended
};
// One pass of the game's loop: a stat's turn or a pause step, then the
// start of a new cycle when its time has come.
GameWait runPass(GameState &g);
// One timer tick passes; keys of the script due at the new tick are typed.
void advanceClock(GameState &g);
// A key typed on the keyboard (into the PC's buffer).
void typeKey(GameState &g, const TypedKey &k);
// The clock in hundredths, as the game's time functions read it.
int clockHundredths(const GameState &g);
// What happens after the loop ends: the player's tile is put back.
void endPlay(GameState &g);

// The number of the world's last board.
int lastBoard(const GameState &g);
// The first board whose record has grown too large for a file's size field
// (32767 bytes); -1 when none has.
int oversizedBoard(const GameState &g);

// The saved game as the game's save writes it: the board in play packed,
// the header, every board.  The board in play is packed into its record
// and unpacked again, as the game does.
std::vector<std::uint8_t> savedGameBytes(GameState &g);

// ---- The key script -------------------------------------------------------------

// "TICK:KEY,TICK:KEY,..." (a KEY without "TICK:" takes the tick before it).
// Keys: up down left right, shift-up shift-down shift-left shift-right,
// space, enter, esc, and characters as typed.  Returns "" or what is wrong.
std::string parseKeyScript(const std::string &text, std::vector<ScriptedKey> &out);

// ---- Looking at the game --------------------------------------------------------

struct GameCellLook {
  std::uint8_t character = ' ';
  std::uint8_t colour = 0x0F;
};
// What the board cell (x, y), 1..60 x 1..25, shows now: dark rooms, the
// torch light, every element's drawing; no state changes.
GameCellLook cellLook(const GameState &g, int x, int y);
// The flashing message now showing (empty when none) and its colour.
struct FlashingMessage {
  std::string text;  // with the spaces around it, as the bottom row shows it
  int column = 0;    // screen column of its first character
  std::uint8_t colour = 0;
};
FlashingMessage flashingMessage(const GameState &g);
// The title of the open text window as it shows now.
std::string windowTitle(const GameState &g);
// The board's name and message as texts.
std::string boardName(const GameState &g);
std::string boardMessage(const GameState &g);
bool keyHeld(const GameState &g, int key);  // 1..7; 0 is the game's black key
