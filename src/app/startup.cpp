// Program entry and start-up: the key-code diagnostic, a new session split
// from a world file, or the restore of a saved session.
#include <cstdio>
#include <iostream>

#include "app/app.h"
#include "board/board.h"
#include "data/elements.h"
#include "macro/macro.h"
#include "screen/console.h"
#include "screen/terminal.h"
#include "screen/view.h"
#include "session/session.h"
#include "ui/ui.h"
#include "world/world.h"

namespace {
constexpr std::size_t MaxWorldFileName = 20;

[[noreturn]] void keyCodes() {
  for (;;) {
    Key k = pollKey();
    if (k.empty()) continue;
    if (k.is(' ')) endProgram(0);
    std::string line = numberText(k.length);
    if (line.size() < 14) line.resize(14, ' ');
    printLine(line + numberText(k.code));
  }
}

// Set once the session exists: from then on a hang-up has a session to keep.
bool sessionStarted = false;

void newSession(const std::string &argument) {
  tool.clipStat.setCycle(-1);
  tool.currentColour = 14;
  if (argument.empty()) endProgram(2, "Usage: TOLVEK filename");
  std::string name = argument + ".ZZT";
  bool create = argument[0] == '+';
  if (create) name = name.substr(1);
  if (name.size() > MaxWorldFileName)
    fatal("World file name too long (at most 20 characters): " + name);
  session.worldFileName = name;
  session.worldFilePath = resolvePath(name);
  if (create) newWorld();
  session.worldFilePath = resolvePath(name);
  if (!fileExists(session.worldFilePath)) fatal("File not found");
  // A FIFO would block the read, a device would never end it.
  if (!isRegularFile(session.worldFilePath)) fatal("Not a regular file: " + name);
  allocateSessionId();
  splitWorld();
  // From here on a hang-up, also one while "*N" runs, keeps the session.
  sessionStarted = true;
  editor.defaultColours = -1;
  tool.patternCount = 1;
  runMacro("*N");
  editor.count = 0;
  board.number = worldHeader.i16(WorldHeader::StartBoard);
  editor.statView = 0;
  loadBoard();
  redrawAll();
  editor.mode = 0;
  drawCursorPanel();
}

void restore() {
  if (!fileExists(sessionFileName(0, StateFileNumber)) || !fileExists(sessionIdFileName()))
    fatal("Session not found");
  printLine("Restoring session...");
  readSessionId();
  restoreSession();
  sessionStarted = true;
  clearScreen();
  editor.count = 0;
  loadBoard();
  redrawAll();
}

// Ctrl-Q's work for a closed terminal or a shutdown: nothing is lost.
// Before the session exists there is nothing to keep.
void hangUp(bool terminalGone) {
  (void)terminalGone;
  if (!sessionStarted) endProgram(1);
  saveOpenProgram();
  writeSessionState();
  endProgram(0);
}
}  // namespace

std::string normaliseArgument(const std::string &text) {
  std::size_t start = text.find_first_not_of(' ');
  std::string a = start == std::string::npos ? std::string() : text.substr(start);
  for (auto &c : a)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return a;
}

void startUp(const std::string &argument) {
  showBlockCursor();
  if (argument == "/KEYCODES") keyCodes();
  loadElementTable();
  if (argument == "/R" || argument == "/RESTORE") restore();
  else newSession(argument);
}

int runProgram(const std::string &text) {
  std::string argument = normaliseArgument(text);
  bool lineMode = argument == "/KEYCODES";
  bool inSession = false;
  try {
    setConsole(startTerminal(lineMode));
    setHangupHandler(hangUp);
    startUp(argument);
    inSession = true;
    commandLoop();
  } catch (const ProgramExit &e) {
    (void)inSession;
    stopTerminal();
    if (!e.message.empty()) std::cout << e.message << std::endl;
    return e.status;
  }
}
