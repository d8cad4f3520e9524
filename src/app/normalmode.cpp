// Normal mode: its commands, its key table and the cursor step every mode
// loop takes.
#include <algorithm>
#include <array>

#include "app/app.h"
#include "app/mode.h"
#include "board/board.h"
#include "board/find.h"
#include "board/history.h"
#include "board/region.h"
#include "data/elements.h"
#include "macro/macro.h"
#include "console/console.h"
#include "play/play.h"
#include "view/view.h"
#include "session/session.h"
#include "ui/ui.h"
#include "world/world.h"

namespace {
const char *const BoardKept = "Board not switched; it stays in memory.";


int lastBoard() { return worldHeader.i16(WorldHeader::LastBoard); }
int countOr1() { return editor.count != 0 ? editor.count : 1; }
int cx() { return board.cursorX; }
int cy() { return board.cursorY; }
std::int16_t &cellKind() { return board.kindAt(cx(), cy()); }
std::int16_t &cellColour() { return board.colourAt(cx(), cy()); }
std::int16_t &cellStat() { return board.statIndexAt(cx(), cy()); }

// ---- Cursor and count -------------------------------------------------------

void nextMarked() {
  editor.aux = static_cast<std::int16_t>(nextMarkedCell());
  drawCursorPanel();
}

void clearCount() {
  takeCount();
  penOff();
  drawCursorPanel();
}

// ---- Boards and files --------------------------------------------------------

void boardToCount() {
  int n = std::min(lastBoard(), static_cast<int>(takeCount()));
  switchBoard(n);
}


void boardPick() {
  if (!storeBoardOrReport(BoardKept)) {
    takeCount();
    redrawAll();
    return;
  }
  int n = editor.count != 0 ? takeCount() : pickBoard(board.number, 0);
  takeCount();
  board.number = static_cast<std::int16_t>(n);
  loadBoard();
  redrawAll();
}

void boardAdd() {
  if (!storeBoardOrReport(BoardKept)) {
    redrawAll();
    return;
  }
  if (lastBoard() < 250) addBoard();
  loadBoard();
  redrawAll();
}

void boardStore() {
  if (storeBoardOrReport("The board stays in memory; editing goes on."))
    showFeedback("Board " + std::to_string(board.number) + " stored in the session.");
  else
    redrawAll();
}
void worldSave() {
  const std::string said = saveWorld();
  redrawAll();
  if (!said.empty()) showFeedback(said);
}
void sessionQuit() {
  // The stroke is kept in the history with the session.
  penOff();
  saveSession();  // returns only when the session could not be written
  redrawAll();
}
void boardImport() {
  const std::string said = importBoard();
  redrawAll();
  if (!said.empty()) showFeedback(said);
}
void boardExport() {
  const std::string said = exportBoard();
  redrawAll();
  if (!said.empty()) showFeedback(said);
}

// Find in the world: the text, then the hits of the boards as stored, the
// board on screen stored first as a board switch stores it; Enter on a hit
// goes to its board and, for a program, opens it on the line.
void findCommand() {
  const std::string text = askFindText();
  if (text.empty() || !storeBoardOrReport("Nothing was searched; the board stays in memory.")) {
    redrawAll();
    return;
  }
  const WorldFind found = findInWorld(text);
  if (found.hits.empty()) showNoMatch(text);
  const int chosen = pickWorldHit(found, text);
  if (chosen < 0) {
    redrawAll();
    return;
  }
  const WorldHit &hit = found.hits[static_cast<std::size_t>(chosen)];
  if (hit.board != board.number) switchBoard(hit.board);
  if (board.number != hit.board || hit.where != WorldHit::Program) {
    redrawAll();
    return;
  }
  // The board is the one searched, as its file had it.
  if (hit.stat < board.statsInUse()) {
    const StatRecord &st = board.stats[static_cast<std::size_t>(hit.stat)];
    if (st.onBoard()) {
      board.cursorX = static_cast<std::int16_t>(st.x());
      board.cursorY = static_cast<std::int16_t>(st.y());
    }
    editProgram(hit.stat, hit.line);
  }
  clearScreen();
  redrawAll();
}

// ---- Editing cells -------------------------------------------------------------

void plotHere() {
  plotClip(cx(), cy());
  drawClipPanel();
  drawCursorPanel();
}

void yankHere() {
  tool.clipKind = cellKind();
  tool.clipColour = cellColour();
  int s = cellStat();
  if (s >= 0) {
    tool.clipStat = clipCopyOf(s);
  } else {
    tool.clipStat.setCycle(-1);
  }
  drawClipPanel();
}

void releaseClipStat() {
  tool.clipStat.setCycle(-1);
  drawClipPanel();
}

void grabColour() {
  tool.currentColour = cellColour();
  drawClipPanel();
}

void chooseColour() {
  if (const int n = takeCount(); n != 0) {
    tool.currentColour = static_cast<std::int16_t>((n & 7) + 8);
    drawClipPanel();
    drawCursorPanel();
  } else {
    tool.currentColour = static_cast<std::int16_t>(pickColor(tool.currentColour & 255));
    redrawAll();
  }
}

void recolourCell() {
  if (isTextKind(cellKind())) {
    if (const int n = takeCount(); n != 0) {
      cellColour() = static_cast<std::int16_t>(n & 255);  // a colour value is one byte
    } else {
      cellColour() = static_cast<std::int16_t>(pickCharacter(cellColour() & 255));
      redrawAll();
    }
  } else if (const int n = takeCount(); n != 0) {
    cellColour() = static_cast<std::int16_t>((n & 7) + 8);
  } else {
    cellColour() = static_cast<std::int16_t>(pickColor(cellColour() & 255));
    redrawAll();
  }
  drawCursorPanel();
}

void textCell() {
  int t = takeCount();
  if (t == 0) t = tool.currentColour & 7;
  if (t == 0) t = 7;
  // The cell changes only once the character is picked: a hang-up in the
  // picker stores the cell as it was.
  const int character = pickCharacter(32);
  cellKind() = static_cast<std::int16_t>((46 + t) & 255);  // kinds are bytes
  cellColour() = static_cast<std::int16_t>(character);
  redrawAll();
}

void eraseCell() {
  if (cellStat() == 0) return;
  deleteStat(cellStat());
  cellKind() = 0;
  cellColour() = 0;
  drawCursorPanel();
  drawClipPanel();
}

void deleteStatCommand() {
  if (editor.count != 0) {
    deleteStat(editor.count);
    takeCount();
  } else if (cellStat() != 0) {
    deleteStat(cellStat());
  }
  drawCursorPanel();
  drawClipPanel();
}

void newStatHere() {
  if (cellStat() != -1) return;
  editor.aux = static_cast<std::int16_t>(createStat(cx(), cy()));
  if (editor.aux > 0) {
    board.stats[editor.aux].setU8(StatRecord::UnderKind, 0);
    board.stats[editor.aux].setU8(StatRecord::UnderColour, 0);
  }
  drawCursorPanel();
  drawClipPanel();
}

void aimStat() {
  int n = editor.count;
  if (n < 1 || n >= board.statsInUse()) return;
  StatRecord &s = board.stats[n];
  s.setI16(StatRecord::StepX, static_cast<std::int16_t>(cx() - s.x()));
  s.setI16(StatRecord::StepY, static_cast<std::int16_t>(cy() - s.y()));
  if (s.onBoard()) drawTile(s.x(), s.y());
  takeCount();
  drawCursorPanel();
}

void movePlayer() {
  if (cellStat() != -1) return;
  StatRecord &p = board.stats[0];
  // A player standing outside the board leaves no cell to restore.
  if (p.onBoard()) {
    board.kindAt(p.x(), p.y()) = p.u8(StatRecord::UnderKind);
    board.colourAt(p.x(), p.y()) = p.u8(StatRecord::UnderColour);
    board.statIndexAt(p.x(), p.y()) = -1;
    drawTile(p.x(), p.y());
  }
  p.setU8(StatRecord::X, cx());
  p.setU8(StatRecord::Y, cy());
  p.setU8(StatRecord::UnderKind, cellKind());
  p.setU8(StatRecord::UnderColour, cellColour());
  cellKind() = KindPlayer;
  cellColour() = PlayerColour;
  cellStat() = 0;
  board.info.setU8(BoardInfo::EnterX, cx());
  board.info.setU8(BoardInfo::EnterY, cy());
  drawCursorPanel();
}

void editStatCommand() {
  bool ran = false;
  bool counted = editor.count != 0;
  if (counted) {
    int n = editor.count;
    if (n >= 0 && n < board.statsInUse()) {
      editStat(n);
      ran = true;
    }
    takeCount();
  } else if (cellStat() != -1) {
    editStat(cellStat());
    ran = true;
  }
  if (ran || counted) {
    clearScreen();
    redrawAll();
  }
}

void programCommand() {
  int n = editor.count != 0 ? editor.count : cellStat();
  if (n >= 1 && n < board.statsInUse()) {
    int length = board.stats[n].programLength();
    if (length < 0) n = -length;
    // A binding to a stat the board does not have names no program.
    if (n >= 0 && n < board.statsInUse()) editProgram(n);
  }
  takeCount();
  clearScreen();
  redrawAll();
}

void inspectCommand() {
  inspectTile();
  clearScreen();
  redrawAll();
}

// ---- Marks ---------------------------------------------------------------------

void toggleMark() {
  board.markAt(cx(), cy()) = static_cast<std::int16_t>(~board.markAt(cx(), cy()));
  drawCursorPanel();
}

void clearMarks() {
  for (auto &row : board.mark) std::fill(std::begin(row), std::end(row), 0);
  redrawAll();
}

void invertCommand() {
  invertMarks();
  redrawAll();
}
void markLike() {
  markLikeTiles(false);
  redrawAll();
}
void markLikeKind() {
  markLikeTiles(true);
  redrawAll();
}
void floodLike() {
  floodMark(true);
  redrawAll();
}
void floodLikeKind() {
  floodMark(false);
  redrawAll();
}
void pasteBlock() {
  pasteBlockClipboard();
  redrawAll();
}

// ---- Clip and pattern slots ------------------------------------------------------

void setPatternCount() {
  if (editor.count > 0) tool.patternCount = editor.count;
  tool.patternCount = static_cast<std::int16_t>(std::min<int>(tool.patternCount, PatternSlots));
  takeCount();
  drawPatternRow();
  drawCursorPanel();
}

// The slot a count names, or -1 when it names none.
int countSlot() {
  int n = editor.count;
  return (n >= 0 && n < PatternSlots) ? n : -1;
}

void storePattern() {
  int n = countSlot();
  if (n >= 0) {
    tool.patternColour[n] = cellColour();
    tool.patternKind[n] = cellKind();
  }
  takeCount();
  drawPatternRow();
  drawCursorPanel();
}

void takePattern() {
  int n = countSlot();
  if (n >= 0) {
    tool.clipColour = tool.patternColour[n];
    tool.clipKind = tool.patternKind[n];
    tool.clipStat.setCycle(-1);
  }
  takeCount();
  drawPatternRow();
  drawClipPanel();
  drawCursorPanel();
}

void clipToPattern() {
  int n = countSlot();
  if (n >= 0) {
    tool.patternColour[n] = tool.clipColour;
    tool.patternKind[n] = tool.clipKind;
  }
  takeCount();
  drawPatternRow();
  drawCursorPanel();
}

void rotateCommand() {
  rotatePatterns();
  drawClipPanel();
  drawPatternRow();
}

// ---- Dialogs, switches, macros and help --------------------------------------------

void worldInfo() {
  const WorldHeader before = worldHeader;
  editWorldInfo();
  redrawAll();
  if (!(worldHeader == before)) showFeedback("World information changed.");
}
void statList() {
  listStats();
  redrawAll();
}
void toggleStatView() {
  editor.statView = static_cast<std::int16_t>(~editor.statView);
  redrawAll();
}
void toggleDefaultColours() {
  editor.defaultColours = static_cast<std::int16_t>(~editor.defaultColours);
  redrawAll();
}
// Undo and redo move through the current board's history by the count
// (one step without one).  They run inside the boundaries of a normal-mode
// key like every command, but are no change to record themselves.
template <HistoryOutcome (*Move)(int)> void historyCommand() {
  // A stroke under way is the last change: it ends, and is undone whole.
  penOff();
  cancelStep();
  const int n = countOr1();
  takeCount();
  const HistoryOutcome done = Move(n);
  if (done.steps > 0) redrawAll();
  else drawCursorPanel();
  tellHistoryOutcome(done);
}
void undoCommand() { historyCommand<undoChanges>(); }
void redoCommand() { historyCommand<redoChanges>(); }

template <int N> void functionMacro() {
  runMacro("F" + std::to_string(N));
  redrawAll();
}
void playHere() {
  playSession();
  redrawAll();
}

template <int Topic> void help() {
  showHelp(Topic);
  redrawAll();
}

// `m` and `=` set nothing before their mode.
void nothing() {}

// The digits, the placement keys.
ModeValue normalFallback(const Key &k) {
  if (k.length == 1 && k.code >= '0' && k.code <= '9') countDigit(k.code - '0');
  else if (k.length == 2 && isPlacementScan(k.code)) placeElement(k.code, shiftHeld());
  return Stays;
}

const ModeRow NormalRows[] = {
    {ctrl('z'), cursorMove<jumpToPlayer>, "Cursor to the player"},
    {key('n'), cursorMove<nextMarked>, "Next marked cell"},
    {Esc, clearCount, "Clear the count"},

    {key('{'), boardToCount, "Board n"},
    {key('b'), boardPick, "Pick a board"},
    {key('A'), boardAdd, "Add a board"},
    {ctrl('k'), boardStore, "Store the board"},
    {ctrl('s'), worldSave, "Save the world file"},
    {ctrl('q'), sessionQuit, "Save the session and quit"},
    {ctrl('l'), boardImport, "Import a board file"},
    {ctrl('n'), boardExport, "Export the board"},
    {key('f'), findCommand, "Find a text in the world"},

    {key('p'), plotHere, "Plot the clip on the cell"},
    {Tab, togglePen, "Pen on or off"},
    {key('y'), yankHere, "Copy the cell into the clip"},
    {key('r'), releaseClipStat, "Take the stat out of the clip"},
    {key('g'), grabColour, "Take the colour of the cell"},
    {key('c'), chooseColour, "Pick colour"},
    {key('C'), recolourCell, "Recolour the cell"},
    {key('T'), textCell, "Write one text character"},
    {key('d'), eraseCell, "Erase the cell and its stat"},
    {key('D'), deleteStatCommand, "Delete the stat"},
    {key('S'), newStatHere, "Give the cell a new stat"},
    {key('X'), aimStat, "n X: stat n steps to cursor"},
    {key('Z'), movePlayer, "Move the player here"},
    {key('s'), editStatCommand, "Edit the stat"},
    {ctrl('p'), programCommand, "Edit the stat's program"},
    {key('e'), inspectCommand, "Inspect the tile"},
    {key('U'), undoCommand, "Undo the last change"},
    {ctrl('r'), redoCommand, "Redo what was undone"},

    {key(' '), toggleMark, "Mark or unmark the cell"},
    {key('u'), clearMarks, "Unmark every cell"},
    {key('i'), invertCommand, "Invert every mark"},
    {key('/'), markLike, "Mark cells like this one"},
    {key('?'), markLikeKind, "Mark cells of this kind"},
    {ctrl('f'), floodLike, "Flood mark: kind and colour"},
    {key('F'), floodLikeKind, "Flood mark: kind only"},
    {key('M'), pasteBlock, "Paste the block clipboard"},

    {ctrl('g'), setPatternCount, "n ^G: use n pattern slots"},
    {key('Y'), storePattern, "Cell into pattern slot n"},
    {key('q'), takePattern, "Pattern slot n into the clip"},
    {key('Q'), clipToPattern, "Clip into pattern slot n"},
    {key('x'), rotateCommand, "Rotate the clip and the slots"},

    {ctrl('w'), worldInfo, "World information"},
    {ctrl('o'), statList, "List the board's stats"},
    {ctrl('v'), toggleStatView, "Stat view on or off"},
    {ctrl('d'), toggleDefaultColours, "Default colours on or off"},
    {F(1), functionMacro<1>, "Run macro F1"},
    {F(2), functionMacro<2>, "Run macro F2", "F1"},
    {F(3), functionMacro<3>, "Run macro F3", "F1"},
    {F(4), functionMacro<4>, "Run macro F4", "F1"},
    {F(5), functionMacro<5>, "Run macro F5", "F1"},
    {F(6), playHere, "Play the world from this board"},
    {F(8), help<15>, "Boards, marks, clip and patterns"},
    {F(9), help<4>, "The placement keys"},

    {key('t'), {textEntry, ModeText}, "TEXT mode: type text cells"},
    {key('m'), {nothing, ModeMass}, "MASS mode: work on the marks"},
    {key('v'), {blockEntry, ModeBlock}, "BLOCK mode: mark a rectangle"},
    {key('='), {nothing, ModeMacro}, "MACRO mode: a macro per key"},
    {key('w'), {bwalkEntry, ModeBwalk}, "BWALK mode: walk and link boards"},
};

}  // namespace

// The cursor moves, the board switches and F10 are the shared rows; the
// F1 to F5 macros run in normal mode whatever mode value they leave.
constinit const Mode NormalMode{
    .value = ModeNormal,
    .keys = ModeTable(NormalRows, &BoardRows),
    .fallback = normalFallback,
    .helpTopic = 0,
    .name = "normal mode",
    .otherTopic = 15,
    // ^C: the key that stops a running macro, said on the main page.
    .pageLabels = "0-9 Alt ^C",
};

void jumpHome() {
  board.cursorX = 0;
  board.cursorY = 0;
  moveCursor(0, 0);
  takeCount();
}

void jumpEnd() {
  board.cursorX = BoardWidth;
  board.cursorY = BoardHeight;
  moveCursor(0, 0);
}

void jumpToPlayer() {
  board.cursorX = 0;
  board.cursorY = 0;
  takeCount();
  moveCursor(board.stats[0].x(), board.stats[0].y());
}

void boardBack() {
  int n = std::max(0, board.number - countOr1());
  takeCount();
  switchBoard(n);
}

void boardForward() {
  int n = std::min(lastBoard(), board.number + countOr1());
  takeCount();
  switchBoard(n);
}

void boardLast() {
  takeCount();
  switchBoard(lastBoard());
}

void switchBoard(int number) {
  // A board that cannot be stored is not left: it stays in memory.
  if (!storeBoardOrReport(BoardKept)) {
    redrawAll();
    return;
  }
  board.number = static_cast<std::int16_t>(number);
  loadBoard();
  redrawAll();
}

void countDigit(int digit) {
  if (editor.count < 1000) {
    editor.count = wrap16(editor.count * 10L + digit);
    drawCursorPanel();
  }
}

Key cursorStep() {
  refreshStatCount();
  drawCursorMarker();
  Key k = pollKey();
  drawTile(board.cursorX, board.cursorY);
  if (!k.empty()) dismissFeedback();
  return k;
}

// ---- What undo and redo tell -------------------------------------------------------

void tellHistoryOutcome(const HistoryOutcome &outcome) {
  if (!outcome.reason.empty()) showFeedback(outcome.reason);
  else if (outcome.what == HistoryOutcome::NothingToUndo) showFeedback("Nothing to undo on this board.");
  else if (outcome.what == HistoryOutcome::NothingToRedo) showFeedback("Nothing to redo on this board.");
}

