// Program entry and start-up: the key-code diagnostic, a new session split
// from a world file, or the restore of a saved session.
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>

#include "app/app.h"
#include "board/board.h"
#include "board/history.h"
#include "data/elements.h"
#include "macro/macro.h"
#include "console/console.h"
#include "console/terminal.h"
#include "view/view.h"
#include "session/session.h"
#include "ui/ui.h"
#include "world/check.h"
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

void restore();

// A new start over a session with changes its world file does not have
// asks first; true when the answer was to resume that session, which is
// then done.  A start that is going to end with its own message (a world
// to create that exists, one to open that does not) asks nothing.
bool keptSessionResumed(const std::string &name, bool create) {
  if (create ? fileExists(session.worldFilePath) : !isRegularFile(session.worldFilePath)) return false;
  if (askAboutKeptSession(name) == KeptSessionAnswer::StartNew) return false;
  setColor(7, 0);
  clearScreen();
  restore();
  return true;
}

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
  // Before anything is written, the world file included: a folder in use
  // by another editor ends here.
  useSessionDirectory();
  if (keptSessionResumed(name, create)) return;
  if (create) newWorld();
  session.worldFilePath = resolvePath(name);
  if (!fileExists(session.worldFilePath)) fatal(worldNotFound(name));
  // A FIFO would block the read, a device would never end it.
  if (!isRegularFile(session.worldFilePath)) fatal("Not a regular file: " + name);
  allocateSessionId();
  // A new session starts without history; the files of an earlier one go.
  clearHistory();
  splitWorld();
  // From here on a hang-up, also one while "*N" runs, keeps the session.
  session.active = true;
  editor.defaultColours = -1;
  tool.patternCount = 1;
  // The board in memory is the world's last board, but splitting left the
  // number one past it: "*N" gets the number of the board it has, so that
  // '<' and '>' address that board rather than board 0 or a board the
  // world does not have.
  const int last = worldHeader.i16(WorldHeader::LastBoard);
  if (board.number == last + 1) board.number = static_cast<std::int16_t>(last);
  runMacro("*N");
  takeCount();
  board.number = worldHeader.i16(WorldHeader::StartBoard);
  editor.statView = 0;
  loadBoard();
  redrawAll();
  editor.mode = modeNumber(ModeNormal);
  drawCursorPanel();
  // From here on /RESTORE resumes the session (the redraw has put the
  // cursor on the board).
  if (!writeStartState()) fatal(session.writeError);
}

void restore() {
  useSessionDirectory();
  if (!fileExists(sessionFileName(0, StateFileNumber)) || !fileExists(sessionIdFileName()))
    fatal("Session not found");
  printLine("Restoring session...");
  readSessionId();
  restoreSession();
  // Every board the state names is looked at before anything is written:
  // one the editor would end on later ends it now, with the session as it
  // was.
  checkSessionFiles(worldHeader);
  // The history comes back from its files, board by board, as it is used.
  resetHistory();
  clearScreen();
  takeCount();
  // A clip stat never owns a program of its own (it is bound to a stat or
  // keeps it in the clipboard file); a state file that says otherwise would
  // let plotting create stats claiming programs that do not exist.
  if (tool.clipStat.programLength() > 0) tool.clipStat.setProgramLength(0);
  loadBoard();
  // The session is loaded.  An editor that ended without storing its
  // boards left them behind their histories, which bring them up to date.
  bringSessionUpToDate();
  // What no history knows of: stats claiming program files that changed
  // since the board was stored.
  settleProgramClaims();
  redrawAll();
  session.active = true;
}

// Ctrl-Q's work for a closed terminal or a shutdown: nothing is lost.
// Before the session exists there is nothing to keep.
void hangUp(bool terminalGone) {
  (void)terminalGone;
  if (!session.active) endProgram(1);
  // Whatever happens now, the session is not written a second time on
  // the way out.
  session.active = false;
  saveOpenProgram();
  // The action under way is as far as it got: it is kept as a step.
  endStep();
  if (!writeSessionState()) endProgram(1, session.writeError + "; the session was not saved.");
  endProgram(0, sessionKeptLine());
}
}  // namespace

void keepSessionAfterFatal() {
  if (!session.active) return;
  session.active = false;
  // Another editor's session on disk is not ours to overwrite.
  if (!sessionStampIsOurs()) return;
  try {
    saveOpenProgram();
    // A load that failed changed the board number but not the board.
    if (session.boardHeld >= 0) board.number = static_cast<std::int16_t>(session.boardHeld);
    endStep();
    writeSessionState();
  } catch (...) {
    // What failed first is what is reported.
  }
}

std::string normaliseArgument(const std::string &text) {
  std::size_t start = text.find_first_not_of(' ');
  // A trailing blank is no part of a file name either.
  std::string a = start == std::string::npos ? std::string() : text.substr(start, text.find_last_not_of(' ') - start + 1);
  for (auto &c : a)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return a;
}

void installDisplay() {
  boardDisplay.cell = drawTile;
  boardDisplay.cursorPanel = drawCursorPanel;
  boardDisplay.clipPanel = drawClipPanel;
  boardDisplay.writeFailure = reportOnClearedScreen;
  beforeSessionMismatch = [] {
    setColor(7, 0);
    clearScreen();
  };
}

void startUp(const std::string &argument) {
  installDisplay();
  showBlockCursor();
  if (argument == "/KEYCODES") keyCodes();
  loadElementTable();
  afterWorldSaved = reportGameLimits;
  if (argument == "/R" || argument == "/RESTORE") restore();
  else newSession(argument);
  // From here on every action of the user is recorded.
  setHistoryEnabled(true);
}

const char *const NeedsTerminal = "TOLVEK needs a terminal: standard input and output must be one.";

int runProgram(const std::string &text) {
  std::string argument = normaliseArgument(text);
  if (int status = answerOptions(argument, std::cout, std::cerr); status >= 0) return status;
  if (isPictureCommand(argument)) return runPictureCommand(argument, std::cout, std::cerr);
  if (isCheckArgument(argument)) return checkCommand(argument, std::cout);
  if (isPlayArgument(argument)) return playCommand(text, std::cout, std::cerr);
  bool lineMode = argument == "/KEYCODES";
  // A file size limit makes a write fail like a full disk instead of
  // killing the editor with the terminal still raw.
  std::signal(SIGXFSZ, SIG_IGN);
  ConsoleBackend *terminal = startTerminal(lineMode);
  if (!terminal) {
    std::cerr << NeedsTerminal << std::endl;
    return 1;
  }
  try {
    setConsole(terminal);
    setHangupHandler(hangUp);
    keyboardRead = flushSession;
    startUp(argument);
    commandLoop();
  } catch (const ProgramExit &e) {
    if (e.status == 1) keepSessionAfterFatal();
    stopTerminal();
    if (!e.message.empty()) std::cerr << e.message << std::endl;
    return e.status;
  } catch (const std::exception &e) {
    // A fault of the editor itself (memory, a library) ends it as a fatal
    // message does: the session is kept and the terminal given back.
    keepSessionAfterFatal();
    stopTerminal();
    std::cerr << "Internal error: " << e.what() << std::endl;
    return 1;
  }
}
