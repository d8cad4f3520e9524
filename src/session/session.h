// The session directory TOLVEK.DIR: the session identifier, the names of
// session files, board files with the board directory, and the saved
// editor state that /RESTORE reads back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/files.h"

struct BoardState;

constexpr std::int32_t FirstSessionId = 0x544C5600;  // "\0VLT": any fixed value serves
constexpr int BoardFileNumber = 999;
constexpr int BoardDirectoryNumber = 900;
constexpr int StateFileNumber = 800;
constexpr int ClipProgramNumber = 1000;
constexpr int StateFileSize = 664;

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

// A program file's bytes: the stamp, the length, the text.
std::vector<std::uint8_t> programFileBytes(const std::uint8_t *text, int length);
// A new session's program files are written in place: a failure ends
// start-up, and there is no older file to keep.
void writeSplitProgram(int board, int number, const std::uint8_t *text, int length);

// Reads the board file completely before anything in memory changes, so a
// missing or damaged file leaves the board that was there.
void loadBoard();
// Reads board n's board file into `into` as loadBoard does, leaving the
// current board alone.
void readBoardFile(int n, BoardState &into);
// Writes the board file and the board directory entry; false when either
// cannot be written (session.writeError says why), in which case both
// files are as they were.
bool storeBoard();
// The current board's entry of the board directory alone; false as
// storeBoard.
bool storeDirectoryEntry();
// For a new session being split, board by board from 0: the board file is
// written in place and its directory entry kept; writeSplitDirectory then
// writes the directory once.  A failure ends start-up.
void storeSplitBoard();
void writeSplitDirectory();
// storeBoard, and on failure a message on a cleared screen naming the file,
// the reason and the consequence, then a key.  The caller redraws.
bool storeBoardOrReport(const std::string &consequence);
// Shows a failed write: the error in light red, then what was kept, at the
// print position; waits for a key.
void reportWriteFailure(const std::string &error, const std::string &consequence);

// Ctrl-Q's state writing without ending, for the hang-up path; false when
// something could not be written (session.writeError says why).
bool writeSessionState();
// The state file alone, through a temporary file.
bool writeStateFile();
// Reads the state file back; a file whose fields cannot be a saved state
// ends the program before anything is written.
void restoreSession();
// Why a state file's bytes (StateFileSize of them) cannot be restored, or
// "" when they can.
std::string stateFileProblem(const std::uint8_t *bytes);
// True when SESSION.ID still carries this session's stamp.
bool sessionStampIsOurs();

// Reads the board name of board n from the board directory (open file).
std::string boardNameFromDirectory(BinaryFile &directory, int n);
