// Dialogs and editors: input fields, pickers, the full-screen editors and
// lists, the help viewer and the program editor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A failed write: the error in light red, then what was kept, at the
// print position; waits for a key.
void reportWriteFailure(const std::string &error, const std::string &consequence);
// The same on a cleared screen.  The caller redraws.
void reportOnClearedScreen(const std::string &error, const std::string &consequence);
// storeBoard, and on failure a message on a cleared screen naming the file,
// the reason and the consequence, then a key.  The caller redraws.
bool storeBoardOrReport(const std::string &consequence);

// Input fields on row 25.
void editLine(std::uint8_t *buffer, std::size_t capacity);
std::int16_t editNumber(const std::string &prompt, int value, int maximum);

// Pickers.
int pickCharacter(int start);
int pickColor(int start);
int pickBoard(int start, int mode);

// Full-screen editors and lists.
void editBoardInfo();
void editWorldInfo();
void editStat(int index);
void inspectTile();
void listStats();
void showHelp(int topic);
void showHelpFrom(const std::string &path, int topic);
// Whether the program editor colours a program by what each part of a line
// is (F2 there switches it); it holds for the rest of the run.
extern bool programColouring;
// The program of stat index, the cursor on the start of the given line
// (from 1; past the last line, on the last).
void editProgram(int index, int line = 1);
// Writes the text of a program being edited back as Esc would; does
// nothing when no program is open.  For a hang-up in the middle of editing.
void saveOpenProgram();

// Find in the world: the text asked for on a screen of its own ("" when
// none was typed); "No match" for it, until a key; the list of hits, which
// returns the index of the one chosen with Enter, or -1 for Esc.
struct WorldFind;
std::string askFindText();
void showNoMatch(const std::string &text);
int pickWorldHit(const WorldFind &found, const std::string &text);

// Every dialog's key table as the help pages see it.
struct KeyTableHelp;
std::vector<KeyTableHelp> dialogKeyTables();
