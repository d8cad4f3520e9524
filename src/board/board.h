// The current board in memory, the tool state and the editor state, with
// the stat table operations that keep stats, cells and program files in
// step, the current board's files in the session, and the display hooks
// the operations show their changes through.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "session/session.h"
#include "world/boardrecord.h"
#include "world/records.h"

class BinaryFile;

constexpr int ClipProgram = ClipProgramNumber;  // copyProgram's name for the clipboard program file
constexpr int InClipFile = -ClipProgram;        // the clip's program length while the file holds its program

// The board being edited: its record, where it stands in the world, the
// cursor and the marks.
struct BoardState : BoardRecord {
  std::int16_t number = 0;        // current board number
  std::int16_t cursorX = 0;       // cursor cell, 1..60 once clamped
  std::int16_t cursorY = 0;       // 1..25 once clamped
  std::int16_t mark[BoardHeight][BoardWidth]{};     // 0 = unmarked, indexed [y - 1][x - 1]

  std::int16_t &markAt(int x, int y) { return mark[y - 1][x - 1]; }
};

// The pen and the saved tiles the user draws from.
struct ToolState {
  std::int16_t clipKind = 0;      // kind plotClip puts down
  std::int16_t clipColour = 0;    // colour plotClip puts down
  StatRecord clipStat;            // cycle -1: the clip holds no stat
  std::int16_t currentColour = 14;
  std::array<std::int16_t, PatternSlots> patternColour{};
  std::array<std::int16_t, PatternSlots> patternKind{};
  std::int16_t patternCount = 1;  // slots 0..patternCount-1 are in use
};

// The modes by the number editor.mode holds: the panel shows it, the mode
// loops set it, and macros read and set it as a plain number.
enum ModeValue : int { ModeNormal = 0, ModeText = 1, ModeMass = 2, ModeBlock = 3, ModeMacro = 4, ModeBwalk = 5 };
constexpr std::int16_t modeNumber(ModeValue m) { return static_cast<std::int16_t>(m); }

// Editor-wide state shared by every mode.
struct EditorState {
  std::int16_t count = 0;         // count prefix; 0 = none
  std::int16_t mode = 0;          // a ModeValue, or whatever a macro put there
  std::int16_t anchorX = 0;       // block anchor
  std::int16_t anchorY = 0;
  std::int16_t aux = 0;           // TEXT margin, BWALK target, macro second register
  std::int16_t statView = 0;      // Ctrl-V switch: 0 off, -1 on
  std::int16_t defaultColours = -1;  // Ctrl-D switch
  bool pen = false;               // Tab: normal mode's cursor moves plot the clip
};

extern BoardState board;
extern ToolState tool;
extern EditorState editor;

// The count prefix, which it clears: every command that uses the count, or
// ends it, takes it here.
std::int16_t takeCount();

// What the board operations show, installed by the program entry at
// start-up: the board module draws nothing and reads no key itself.  Each
// is called at the point where the operation shows its change (some macro
// commands rely on a cell being drawn before the next one changes);
// unset, nothing is shown.
struct BoardDisplay {
  void (*cell)(int x, int y) = nullptr;  // a cell of the current board
  void (*cursorPanel)() = nullptr;       // the panel rows of the cursor cell
  void (*clipPanel)() = nullptr;         // the panel rows of the clip and the colour
  // A write that failed, told on a cleared screen (with a key to wait
  // for); the caller redraws.
  void (*writeFailure)(const std::string &error, const std::string &consequence) = nullptr;
};
extern BoardDisplay boardDisplay;
void showCell(int x, int y);
void showCursorPanel();
void showClipPanel();
void showWriteFailure(const std::string &error, const std::string &consequence);

inline std::int16_t wrap16(long v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }

// Resets board, tool and editor state to their start-up values.
void resetState();
// Empties every cell of the current board: kind 0, colour 0, no stat.
void clearTiles();

// The cursor by (dx, dy) times the count (which is used up), held on the
// board; the cursor panel is shown.
void moveCursor(int dx, int dy);
// Every mark flipped.
void invertMarks();
// The clip and the pattern slots in use turn by one: the clip takes slot
// 0, each slot the next one's, the last slot the clip.
void rotatePatterns();

// Stat table operations.
int createStat(int x, int y);
void deleteStat(int i);
void renumberStat(int a, int b);
void copyProgram(int source, int destination);
// The text length stored in program file n of the current board
// (ClipProgram: the clipboard program file) when the file exists, carries
// this session's stamp and holds the whole text; -1 otherwise.  Never ends
// the program.
int programFileLength(int n);
// Program files follow the stat table at once, the board file only when
// the board is stored: a board read back over edits that were not stored
// may have stats claiming programs whose files have since been moved or
// removed.  Each such stat takes the program its file holds now, or none.
void settleProgramClaims();
// Stat s as the clip takes it (yank, and the macro command S): a program
// of the stat's own becomes a binding to s, and no length makes the clip
// claim the clipboard program file.
StatRecord clipCopyOf(int s);
void plotClip(int x, int y);
// The element of a placement key on the cursor cell; with Shift only its
// kind and the current colour.
void placeElement(int scanCode, bool shift);

// The current board in the session.  loadBoard reads its board file
// completely before anything in memory changes, so a missing or damaged
// file leaves the board that was there.
void loadBoard();
// Writes the board file and the board directory entry; false when either
// cannot be written (session.writeError says why), in which case both
// files are as they were.
bool storeBoard();
// Ctrl-Q's state writing without ending, for the hang-up path: stores the
// board and writes the state file; false when something could not be
// written (session.writeError says why).
bool writeSessionState();
// The state file of a session just made, written at the end of start-up
// so that /RESTORE comes back to it from then on; false as
// writeSessionState.
bool writeStartState();
// Keeps the session on disk for an editor that ends without a word (a
// kill, a power cut): every step is in its history file as soon as it is
// made, and this flushes those files and the board and program files to
// disk and writes the state file when it changed since.  While keys come
// (idle false) it does so at most once every FlushInterval; when the
// editor falls idle, at once.  Failures are tried again later.
void flushSession(bool idle);
constexpr auto FlushInterval = std::chrono::seconds(1);
// Reads the state file back into the session, the world header and the
// board, tool and editor state; a file whose fields cannot be a saved
// state ends the program before anything is written.
void restoreSession();
// For /RESTORE once the current board is loaded: boards and program files
// that an editor which ended without storing them left behind their
// histories are brought up to date (the current board in memory too).
// Every file is read before any is written.
void bringSessionUpToDate();

// Reads one board record from the open file into the current board and
// writes the program files of its stats.  Ends the program on a damaged
// record.
void decodeBoard(BinaryFile &in, bool writePrograms = true);
// Bytes the current board's record will have after its size field.
std::int32_t measureBoard();
