// The session directory TOLVEK.DIR: the session identifier, the names of
// session files, program files, board files with the board directory, and
// the saved editor state that /RESTORE reads back.  Nothing here draws:
// failures end the program or are returned for the caller to show.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "world/boardrecord.h"
#include "world/records.h"

constexpr std::int32_t FirstSessionId = 0x544C5600;  // "\0VLT": any fixed value serves
constexpr int BoardFileNumber = 999;
constexpr int BoardDirectoryNumber = 900;
constexpr int StateFileNumber = 800;
constexpr int ClipProgramNumber = 1000;

struct Session {
  std::int32_t id = 0;          // SessionId stamped on every session file
  std::string worldFileName;    // upper-cased, as typed plus ".ZZT"
  std::string worldFilePath;    // the file actually opened (case resolved)
  bool active = false;          // start-up finished: there is a session to keep
  int boardHeld = -1;           // the board whose latest state memory holds (-1: none)
  std::string writeError;       // why the last store or state write failed
};
extern Session session;

// "TOLVEK.DIR", or the name of an existing folder that differs from it only
// in case (chosen by useSessionDirectory).
std::string sessionDirectory();
// Picks the session folder's name and, when the folder exists, takes the
// lock on it: a folder in use by another running editor ends the program
// with "TOLVEK.DIR is in use by another TOLVEK (process N).".
void useSessionDirectory();
// Takes the lock on the session folder (idempotent); the folder must exist.
void lockSessionDirectory();
// Gives the lock up and goes back to the name "TOLVEK.DIR": for a process
// that leaves one folder's session for another's (tests do).
void releaseSessionDirectory();
std::string sessionFileName(int board, int number);
std::string sessionIdFileName();                // TOLVEK.DIR/SESSION.ID

void allocateSessionId();
void readSessionId();
// Run just before a file of another session ends the program with
// "Session mismatch; program terminated."; the program entry clears the
// screen with it.
extern void (*beforeSessionMismatch)();
// Reads the 4-byte stamp at the file's position and ends the program with
// "Session mismatch; program terminated." if it is not ours.
void checkSessionId(BinaryFile &file);
// Opens a session file that must exist for reading (ends the program with
// "Session file missing: NAME" otherwise) and checks its stamp.
void openSessionFile(BinaryFile &file, const std::string &path);
// Reads the whole of a session file that must exist, with the same ends
// as openSessionFile when it is missing or another session's; `out` holds
// every byte, the stamp first.
void readSessionFile(const std::string &path, std::vector<std::uint8_t> &out);
// True when SESSION.ID still carries this session's stamp.
bool sessionStampIsOurs();

// ---- Program files ---------------------------------------------------------
//
// Program file `number` of board `board` (ClipProgramNumber: the clipboard
// program file) holds the stamp, the length of the text (int16) and the
// text.

// A program file's bytes.
std::vector<std::uint8_t> programFileBytes(const std::uint8_t *text, int length);
// How much of a program file's text readProgramText takes.
struct ProgramRead {
  int length = -1;        // this many bytes; negative: as many as its length field says
  bool cutShort = false;  // a file shorter than that gives what it holds
};
// Appends the text of a program file to `out`.  A missing file ends the
// program with "Session file missing: NAME", another session's with the
// mismatch, and a file shorter than the text (without cutShort) with
// "Unexpected end of file: NAME".  A negative length field reads as no
// text.
void readProgramText(int board, int number, std::vector<std::uint8_t> &out, ProgramRead how = {});
// Replaces a program file through a temporary file; false with the reason
// in `error`, the old file as it was.
bool writeProgramFile(int board, int number, const std::uint8_t *text, int length, std::string &error);
// A new session's program files are written in place: a failure ends
// start-up, and there is no older file to keep.
void writeSplitProgram(int board, int number, const std::uint8_t *text, int length);
void removeProgramFile(int board, int number);
// Several program files of a board replaced together: all are written, or
// (false, with the reason in error) none.
bool writeProgramFiles(int board, const std::vector<std::pair<int, std::vector<std::uint8_t>>> &texts,
                       std::string &error);
// Told before a program file of a board's stat is written or removed by
// the functions above (the undo history notes what it held); set by the
// board module, none by default.
extern void (*programFileChanging)(int board, int number);
// The text length stored in a program file when the file exists, carries
// this session's stamp and holds the whole text; -1 otherwise.  Never ends
// the program.
int storedProgramLength(int board, int number);
// For the undo history, which keeps a program file's bytes after the stamp
// as they stand: those bytes, or nothing when the file is missing or not
// this session's.  Never ends the program.
bool readProgramFileBody(int board, int number, std::vector<std::uint8_t> &body);
// Writes program files from their bytes after the stamp, each (number,
// body) pair one file; a pair without a body removes its file.  Every
// file is written whole before any is replaced, and the removals, which
// need no room on the disk, come last: a failed write changes no file.
// False when something failed, session.writeError saying what.
bool writeProgramFileBodies(int board, const std::vector<std::pair<int, const std::vector<std::uint8_t> *>> &bodies);

// ---- Board files and the board directory -----------------------------------

// Where the entry of board n (its BoardHeader) stands in the board
// directory, after the stamp and the last board number.
constexpr std::size_t directoryEntryOffset(int n) { return 6 + BoardHeader::size * static_cast<std::size_t>(n); }

// Reads board n's board file into `into` completely before anything in
// `into` changes, so a missing or damaged file leaves the board that was
// there.  Ends the program on such a file.
void readBoardFile(int n, BoardRecord &into);
// Writes board n's board file and its board directory entry; false when
// either cannot be written (session.writeError says why), in which case
// both files are as they were.
bool writeBoardFile(int n, const BoardRecord &b);
// Board n's entry of the board directory alone; false as writeBoardFile.
bool writeDirectoryEntry(int n, const BoardHeader &header);
// For a new session being split, board by board from 0: the board file is
// written in place and its directory entry kept; writeSplitDirectory then
// writes the directory once.  A failure ends start-up.
void writeSplitBoard(int n, const BoardRecord &b);
void writeSplitDirectory();
// Reads the board name of board n from the board directory (open file).
std::string boardNameFromDirectory(BinaryFile &directory, int n);

// ---- The state file ----------------------------------------------------------

constexpr int PatternSlots = 19;  // the pattern slots of the tool state

// What the state file keeps of the editor.
struct SavedState {
  std::string worldFileName;
  WorldHeader worldHeader;
  std::int16_t board = 0, cursorX = 0, cursorY = 0;
  std::int16_t clipColour = 0, clipKind = 0;
  StatRecord clipStat;
  std::int16_t currentColour = 0, statView = 0, defaultColours = 0;
  std::array<std::int16_t, PatternSlots> patternColour{}, patternKind{};
  std::int16_t patternCount = 0;
};

// The state file's fields, at their offsets.
namespace StateFile {
enum : std::size_t {
  Stamp = 0, WorldFileName = 4, WorldHeaderAt = 25, Board = 537, CursorX = 539, CursorY = 541,
  ClipColour = 543, ClipKind = 545, ClipStat = 547, CurrentColour = 580, StatView = 582,
  DefaultColours = 584, Patterns = 586, PatternCount = 662, Size = 664
};
constexpr std::size_t WorldFileNameCapacity = 20;
// Slot i's colour and kind.
constexpr std::size_t patternColour(int i) { return Patterns + 4 * static_cast<std::size_t>(i); }
constexpr std::size_t patternKind(int i) { return patternColour(i) + 2; }
}  // namespace StateFile
constexpr int StateFileSize = StateFile::Size;

// Writes the state file through a temporary file, durably; false when it
// cannot be written (session.writeError says why).
bool writeStateFile(const SavedState &state);
// The state file's bytes, and writing them as writeStateFile does.
std::vector<std::uint8_t> stateFileBytes(const SavedState &state);
bool writeStateBytes(const std::vector<std::uint8_t> &bytes);
// Reads the state file back; a file whose fields cannot be a saved state
// ends the program before anything is written.
SavedState readStateFile();
// Why a state file's bytes (StateFileSize of them) cannot be restored, or
// "" when they can.
std::string stateFileProblem(const std::uint8_t *bytes);

// ---- The session as a whole ----------------------------------------------------

// Whether the session holds the boards a state file with this world
// header claims: its board directory, of this session, has an entry for
// every one.  The message is the damaged-state message, or the one the
// directory would end the program with; mismatch: the directory is
// another session's.  (A board file found missing or damaged later ends
// the program when it is met, with the session kept.)
struct SessionProblem {
  std::string message;
  bool mismatch = false;
  bool any() const { return mismatch || !message.empty(); }
};
SessionProblem sessionFilesProblem(const WorldHeader &header);
// Ends the program with that message (a mismatch as checkSessionId does);
// /RESTORE calls it before it writes anything.
void checkSessionFiles(const WorldHeader &header);

// Puts the board directory's entries of boards 0 to last right where they
// differ from the board files' own headers, as an editor that ended
// between writing the one and the other (a name typed into the board
// information) leaves them; false when the directory cannot be written.
bool alignDirectoryWithBoardFiles(int last);

// Board, directory and program files are replaced through temporary files
// without waiting for the disk; these flush the ones written since the
// last flush, and the session folder, to disk.
bool sessionFilesUnflushed();
bool flushSessionFiles();
