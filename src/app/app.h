// Program entry, start-up and the command loops of every mode.
#pragma once

#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <string>
#include <vector>

// Runs the program with the command-line argument text; returns the exit
// status (fatal messages are printed by the caller of runProgram).
int runProgram(const std::string &argument);
// Why the program cannot run without one.
extern const char *const NeedsTerminal;
// Start-up without the terminal: used by main and by tests.
void startUp(const std::string &argument);
// Connects the lower modules to the screen: the board operations' display
// (drawTile and the panels, failed writes on a cleared screen) and the
// cleared screen before a session mismatch ends the program.  startUp
// does it; tests that call the operations alone do it first.
void installDisplay();
// The command-line text without its leading and trailing blanks, upper-cased.
std::string normaliseArgument(const std::string &text);
// The answers the command line gets before any world is looked at, on the
// normalised argument: --help, -h and /? print the usage on out, --version
// the program's name and version (status 0); any other argument that begins
// with '-' prints the usage on err (status 2).  -1 for every other argument.
int answerOptions(const std::string &argument, std::ostream &out, std::ostream &err);
std::string usageText();
std::string versionText();  // "tolvek VERSION" and a line break
// The message for a world file that is not there, naming the file looked
// for (NAME.ZZT); for TOWN.ZZT.ZZT, when TOWN.ZZT is a file, it tells how
// to name the world instead ("tolvek " + command + "TOWN").  Start-up and
// every command that reads a world give it.
std::string worldNotFound(const std::string &lookedFor, const std::string &command = "");
// The picture commands /PNG and /MAP (on the normalised argument): they
// run without a terminal, print the names of the files they wrote on out
// and why they stopped on err, and return the exit status.
bool isPictureCommand(const std::string &argument);
int runPictureCommand(const std::string &argument, std::ostream &out, std::ostream &err);
// The session kept in TOLVEK.DIR as a new start finds it, compared with
// its own world file as Ctrl-S would write it: a board differs when its
// tiles, stats, programs, information or name differ from the world
// file's board of that number, or the file has no such board (or cannot
// be read); the world information when a field saving keeps differs.
// Nothing is written.
struct KeptSession {
  bool resumable = false;          // /RESTORE would resume it
  std::string worldFileName;       // the world it was started on
  int boards = 0;
  std::vector<int> differing;      // its boards that differ from the world file
  bool informationDiffers = false;
  std::string worldProblem;        // why the world file could not be read ("" when it could)
  std::time_t lastChanged = 0;     // the newest change to a file of the session
  bool hasChanges() const;
};
KeptSession examineKeptSession();
// Before a new start drops a session with changes: the screen that names
// the session and asks.  R resumes it, N starts anew, Q and Esc end the
// program with the session as it was (a hang-up meanwhile too).  A session
// without changes asks nothing: StartNew.
enum class KeptSessionAnswer { Resume, StartNew };
KeptSessionAnswer askAboutKeptSession(const std::string &newWorld);
// "Session kept in TOLVEK.DIR; tolvek /r resumes it.": what Ctrl-Q and a
// signal that stores the session print once the terminal is given back.
std::string sessionKeptLine();

// On a fatal exit once the session exists: stores the current board and
// writes the session state as Ctrl-Q does, unless the session on disk is
// another editor's, so that /RESTORE comes back to the last edit.
void keepSessionAfterFatal();

// /play NAME [BOARD] --seed S --ticks N [--speed V] [--keys SCRIPT] --save
// OUT.SAV (argument as typed: the key script's letters keep their case):
// the world played headless in virtual time, one line on out per text
// window opened, the game saved to OUT.SAV; returns the exit status (0,
// 1 with the error on err, 2 for a usage error).  Without --ticks, --keys
// and --save (/play NAME [BOARD] [--seed S] [--speed V]) the world is
// played in the terminal until the game ends.
bool isPlayArgument(const std::string &argument);
int playCommand(const std::string &text, std::ostream &out, std::ostream &err);

// /check [--json] [-q] NAME...: an argument (normalised) that asks for it;
// the check of each NAME.ZZT in turn printed to out as one line (or JSON
// object) per finding and a summary (-q: the summary alone), and what
// stopped a check to errors (standard error without it); returns the
// worst exit status (0 no limit passed, 1 a limit passed, 3 a world could
// not be checked, 2 usage).  The boards are checked on up to `workers`
// threads (-1: as checkWorld chooses); run, when given, learns how.
struct WorldCheck;
struct CheckRun;
bool isCheckArgument(const std::string &argument);
int checkCommand(const std::string &argument, std::ostream &out, int workers = -1, CheckRun *run = nullptr);
int checkCommand(const std::string &argument, std::ostream &out, std::ostream &errors, int workers = -1,
                 CheckRun *run = nullptr);
// One line per finding, each ended by a line break:
// "FILE[:BOARD[:STAT[:LINE]]]: limit|note: [\"NAME\": ]MESSAGE".
std::string checkLines(const std::string &fileName, const WorldCheck &check);
// "N limits passed, N notes on N boards".
std::string checkSummary(const WorldCheck &check);
// After a save: names how many boards pass the game's limits and waits for
// a key, or does nothing when none does.
void reportGameLimits(int boardsPastLimits);

// The world commands.  Each says what it does on the screen; the caller
// redraws.  Those that return text return the line that says what they
// did where the screen afterwards cannot show it ("Saved TOWN.ZZT: ..."),
// for the caller to show with showFeedback; it is empty when they did
// nothing or said so themselves (a refusal, a failure, the game's limits).
// Splits the world file named in the session into TOLVEK.DIR.
void splitWorld();
std::string saveWorld();
void newWorld();
// Board exchange.
std::string exportBoard();
std::string importBoard();
void addBoard();
// Ctrl-Q: stores the board, writes the state file and ends the program.
// When either cannot be written it says so and returns: editing goes on.
void saveSession();
// Run once at the end of a save that replaced the world file, with the
// number of boards of the world written that pass the game's limits; the
// program entry sets it to tell of them.
extern void (*afterWorldSaved)(int boardsPastLimits);
// True when the current board fits; otherwise shows "Board size too long:"
// (and the refusal), waits for a key and returns false.
bool checkBoardSize(const std::string &refusal = "");
// Writes the current board as one record; false (after checkBoardSize's
// message) if it is over the limit, in which case nothing is written.
class BinaryFile;
bool encodeBoard(BinaryFile &out);

// The command loop (never returns; ends through ProgramExit).
[[noreturn]] void commandLoop();
// One cursor step: marker, poll, redraw.
struct Key;
Key cursorStep();
// Runs the command of one key in normal mode, and every mode it leads
// into until the editor is back in normal mode: one action of the user.
void runNormalCommand(const Key &k);
void switchBoard(int number);
void countDigit(int digit);
// What an undo or redo tells on the feedback line: nothing when it changed
// the board as asked, otherwise the reason or "Nothing to undo on this
// board.".
struct HistoryOutcome;
void tellHistoryOutcome(const HistoryOutcome &outcome);

// The pen (Tab): while it is on, each cursor move of normal mode plots the
// clip on the cell the cursor arrives at.  A stroke, from pen on to pen
// off, is undone as one step: its keys' steps make one group in the
// history.  Turning it on plots on the cursor cell.
void togglePen();
// Turns the pen off and ends its stroke as one step; the rest of the key
// that turned it off is a step of its own.  Nothing when it is off.
void penOff();
// After a cursor move from (fromX, fromY): with the pen on, the clip on the
// cell the cursor arrived at, when it moved.
void penFollowsCursor(int fromX, int fromY);

// Modes.  Each returns once the user is back in normal mode.
void textMode();
void blockMode();
void massMode();
void macroMode();
void bwalkMode();
// The normal-mode keys `t` and `v`: text colour and left margin, or the
// block anchor, then the mode.
void enterTextMode();
void enterBlockMode();
// BWALK: the board through an exit (0 north, 1 south, 2 west, 3 east),
// the board left becoming the target.  The caller stores the board first.
void followExit(int direction);
// Cursor jumps every mode shares with normal mode's `<`, `>` and Ctrl-Z.
void jumpHome();
void jumpEnd();
void jumpToPlayer();
// Board switches by the count: back, on (both at least one), to the last.
void boardBack();
void boardForward();
void boardLast();

// Every mode's key table as the help pages see it.
struct KeyTableHelp;
std::vector<KeyTableHelp> modeKeyTables();
