// The session directory TOLVEK.DIR: the session identifier, the names of
// session files, board files with the board directory, and the saved
// editor state that /RESTORE reads back.
#pragma once

#include <cstdint>
#include <string>

#include "session/files.h"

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
};
extern Session session;

std::string sessionDirectory();                 // "TOLVEK.DIR"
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

void loadBoard();
void storeBoard();

// Writes the session state file and ends the program.
[[noreturn]] void saveSession();
// The same state writing without ending, for the hang-up path.
void writeSessionState();
void restoreSession();

// Reads the board name of board n from the board directory (open file).
std::string boardNameFromDirectory(BinaryFile &directory, int n);
