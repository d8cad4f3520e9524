// Inside the engine: the element table and the operations the elements,
// the loop and the object-language interpreter share.  Stats are always
// addressed by their slot number, never held by reference across a call
// that may add or remove stats: a removal shifts the slots above it, and
// the game goes on with whatever stat then stands in the slot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

// ---- Element numbers --------------------------------------------------------

enum GameElement : std::uint8_t {
  EEmpty = 0, EBoardEdge = 1, EMessageTimer = 2, EMonitor = 3, EPlayer = 4, EAmmo = 5, ETorch = 6, EGem = 7,
  EKey = 8, EDoor = 9, EScroll = 10, EPassage = 11, EDuplicator = 12, EBomb = 13, EEnergizer = 14, EStar = 15,
  EClockwise = 16, ECounter = 17, EBullet = 18, EWater = 19, EForest = 20, ESolid = 21, ENormal = 22,
  EBreakable = 23, EBoulder = 24, ESliderNS = 25, ESliderEW = 26, EFake = 27, EInvisible = 28, EBlinkWall = 29,
  ETransporter = 30, ELine = 31, ERicochet = 32, EBlinkRayH = 33, EBear = 34, ERuffian = 35, EObject = 36,
  ESlime = 37, EShark = 38, ESpinningGun = 39, EPusher = 40, ELion = 41, ETiger = 42, EBlinkRayV = 43,
  EHead = 44, ESegment = 45, ETextBlue = 47, ETextWhite = 53
};

// ---- The element table ----------------------------------------------------------

// The character an element's own drawing gives the tile at (x, y).
using DrawFunction = std::uint8_t (*)(const GameState &g, int x, int y);
using TickFunction = void (*)(GameState &g, int statIndex);
// Touched at (x, y) by stat `source` (always 0, the player) moving (dx, dy):
// the references are the input direction itself, which a touch may clear.
using TouchFunction = void (*)(GameState &g, int x, int y, int source, std::int16_t &dx, std::int16_t &dy);

struct ElementDef {
  std::uint8_t character;
  std::uint8_t colour;  // default colour; 0xFF choice on black, 0xFE white on choice
  bool destructible, pushable, visibleInDark, placeableOnTop, walkable;
  std::int16_t cycle;   // default cycle; -1 = the game never makes a stat of it
  std::int16_t score;
  const char *name;     // as the game names it ("" for none)
  DrawFunction draw;    // null: the table character
  TickFunction tick;    // null: does nothing
  TouchFunction touch;  // null: does nothing
};
extern const ElementDef gameElements[GameElementCount];
// Kinds past 53 (only in damaged or foreign worlds) read as one inert row:
// no flags, no actions, drawn as '?'.
const ElementDef &elementOf(int element);

// ---- Tiles and stats ------------------------------------------------------------

// The tile at (x, y) of the 62 x 27 board.  A cell outside it (a stat's
// byte coordinates can point anywhere) reads as board edge, and what is
// written there is dropped.
GameTile &tileAt(GameState &g, int x, int y);
const GameTile &tileAt(const GameState &g, int x, int y);
// Stat slot i, 0..151; -1 (and any slot outside the table) is the
// stat-less tile's stand-in, g.noStat.
GameStat &statSlot(GameState &g, int i);
const GameStat &statSlot(const GameState &g, int i);
// The lowest stat 0..statCount at (x, y); -1 for none.
int statAt(const GameState &g, int x, int y);
// The template a new stat is made from when no other is given.
GameStat defaultStat();

// Adds a stat at (x, y): element, colour, cycle and a copy of `from` (its
// program copied, not shared).  Nothing at all when 151 stats exist.
void addStat(GameState &g, int x, int y, int element, int colour, int cycle, const GameStat &from);
// Removes stat i: its tile becomes what was under it, followers and
// leaders are renumbered, the slots above shift down, the loop's counter
// follows when i is below it.  The running stat removing itself is not
// made up for here.
void removeStat(GameState &g, int i);
// Moves stat i to (x, y) without any check, with the game's colour rules.
void moveStat(GameState &g, int i, int x, int y);
// Moves whatever is on (ox, oy) to (nx, ny): its stat, or the bare tile.
void moveTile(GameState &g, int ox, int oy, int nx, int ny);
// Pushes the tile at (x, y) one step by (dx, dy), as boulders are pushed.
void pushTile(GameState &g, int x, int y, int dx, int dy);
// Damage: a stat (the player loses health; any other stat dies), or the
// tile at a cell (its stat, or the bare tile becomes empty).
void damageStat(GameState &g, int i);
void damageTile(GameState &g, int x, int y);
// Stat `attacker` runs into (x, y).
void attack(GameState &g, int attacker, int x, int y);
// Shoots a bullet or a star from (x, y) one step by (dx, dy); source 0 the
// player, 1 an enemy.  True when something was shot.
bool shoot(GameState &g, int element, int x, int y, int dx, int dy, int source);
// The transporter at (x + dx, y + dy) carries what stands at (x, y).
void transporterCarry(GameState &g, int x, int y, int dx, int dy);

// ---- Directions and chance ------------------------------------------------------

// The game's random generator: 0..n-1 (0 for n = 0); every call counts.
int gameRandom(GameState &g, int n);
void randomDirection(GameState &g, std::int16_t &dx, std::int16_t &dy);
// Toward the player from (x, y), or away while the energizer runs.
void seekDirection(GameState &g, int x, int y, std::int16_t &dx, std::int16_t &dy);
inline int sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// ---- Drawing (only what changes state) -----------------------------------------

// Draws the cell as the game does: a visible star advances its colour.
void drawTile(GameState &g, int x, int y);
// The playfield's border cells, as a message's start and end redraw them.
void drawBorder(GameState &g);
// The board-change transition: the border, then every cell.
void drawTransition(GameState &g);
// The cells around (x, y), as a torch and the bomb's blast visit them:
// phase 0 draws, 1 explodes, 2 cleans up.
void blast(GameState &g, int x, int y, int phase);
// Whether (x, y) is shown (not dark, or visible in the dark, or lit).
bool cellVisible(const GameState &g, int x, int y);

// ---- Messages, the sidebar, counters ---------------------------------------------

// The flashing message: `text` for `duration` (in the game's units).
void showMessage(GameState &g, int duration, const std::string &text);
// A one-time hint: shown only while notShown is set, which it clears.
void showHint(GameState &g, bool &notShown, int duration, const std::string &text);
// The sidebar's values; while playing, a negative health becomes 0 here.
void updateSidebar(GameState &g);
void setKey(GameState &g, int key, bool held);  // 1..7; 0 is the game's black key
// The world's flags, as the object language and the debug prompt use them.
bool flagSet(const GameState &g, std::string_view name);
void setFlag(GameState &g, std::string_view name);
void clearFlag(GameState &g, std::string_view name);
// Counted strings: `text` stored as the game stores it (the bytes past the
// new length stay as they were).
void assignCounted(std::uint8_t *counted, std::size_t capacity, std::string_view text);
std::string countedText(const std::uint8_t *counted, std::size_t capacity);

// ---- Boards --------------------------------------------------------------------

// The board in play into its record, and a record into the board in play
// (a number past the world's last board reopens the board in play).
void packBoard(GameState &g);
void unpackBoard(GameState &g, int number);
// Changes to board `number`: the player's tile put back, the board packed,
// the other unpacked.
void changeBoard(GameState &g, int number);
// Entering a board: where the player entered, the dark-room hint, the time
// count restarted, the sidebar.
void enterBoard(GameState &g);
// The saved-game file of the boards as they are packed now.
std::vector<std::uint8_t> savedGameFileBytes(const GameState &g);

// ---- Input, windows and prompts ------------------------------------------------

// The game's input read: keyboard buffer into the game's buffer, one key
// taken, the direction it gives.
void readInput(GameState &g);
// A read inside a window, prompt or question: the driver lets a tick pass
// first.
void readModalInput(GameState &g);
// "Time elapsed" on the game's clock: true, and the stamp set to now, when
// at least `hundredths` have passed since the stamp (modulo a minute).
bool timeElapsed(GameState &g, std::int16_t &stamp, int hundredths);
// A prompt on the sidebar (save name: letters, digits and '-', 8 at most;
// debug: anything, 11 at most), text holding what it starts with: true
// with the text entered after Enter, false after Esc (text as it was).
bool runPrompt(GameState &g, GamePromptKind kind, std::string &text, int width);
// Esc or Q in play: "End this game?" (at once when the player is dead).
void endGameQuestion(GameState &g);
// S in play: the save name, then the saved game written through the hook.
void saveGamePrompt(GameState &g);
// Runs a text window until it closes and returns the label of the link
// chosen ("" for none).  Objects and scrolls open Object windows; a link
// to "-FILE" shows that help file in the same window.
std::string runTextWindow(GameState &g, const std::string &title, const std::vector<std::string> &lines,
                          GameWindowKind kind = GameWindowKind::Object);

// ---- The object-language interpreter (src/engine/oop.cpp) ----------------------

// Runs the program of stat `statIndex` from its position: an object's turn
// and a scroll's touch.  defaultTitle names its window when the program has
// no "@name" line ("Interaction", "Scroll").
void runStatProgram(GameState &g, int statIndex, const char *defaultTitle);
// Sends `message` ("LABEL" or "TARGET:LABEL") from stat `sender`.  A
// negative sender is the game sending to stat -sender (THUD, TOUCH, SHOT,
// BOMBED): the receiver's lock holds.  A stat's own sends to itself reach it
// even when locked.  True when the sender itself received it.
bool sendMessage(GameState &g, int sender, std::string_view message, bool ignoreLock = false);
