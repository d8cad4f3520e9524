// The program editor: the object program of one stat edited as lines of
// text on the full screen, coloured by what the object-language reader
// says each part of a line is, imported from and exported to text files,
// and written back to its program file on Esc.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "board/board.h"
#include "console/console.h"
#include "oop/oop.h"
#include "session/session.h"
#include "ui/dialog.h"
#include "ui/ui.h"
#include "world/records.h"
#include "world/world.h"

namespace {

constexpr char LineEnd = 13;
constexpr int TextTopRow = 2;
constexpr int VisibleLines = 24;

// How much longer the text may already be before an edit that lengthens it
// is refused.
constexpr int TypingLimit = 30000;   // characters, picked characters, new lines
constexpr int CharLineLimit = 29985;
constexpr int TabLimit = 29950;
constexpr int PasteLimit = 30000;    // less the line buffer's length
constexpr std::size_t ImportLimit = 10000;
// The program length is an int16 in every record and file.
constexpr std::size_t MaxProgram = 32767;
constexpr int TabWidth = 42;
constexpr int WidthLimit = 66;       // cursor column plus characters to line end
constexpr std::size_t SearchCapacity = 69;
constexpr std::size_t FileNameCapacity = 12;
constexpr int HelpTopic = 5;

constexpr int Square = 254;     // line start marker
constexpr int Pilcrow = 20;     // line end marker
constexpr int MoreBelow = 31;   // down triangle: text goes on below the screen
constexpr int MarkerAttr = 3;
constexpr int TextAttr = 7;

// Colouring, by what the object-language reader says each byte is: light
// colours on black, each readable in the 16 standard colours; red is kept
// for what the game rejects.
constexpr int CommandAttr = 14;    // '#' and the command words
constexpr int ArgumentAttr = 11;   // the words a command reads
constexpr int MoveAttr = 10;       // '/', '?' and their directions
constexpr int LabelAttr = 13;      // labels, defined and sent to
constexpr int ZappedAttr = 5;      // a label #zap turned off
constexpr int CentredAttr = 15;    // '$' and its text
constexpr int ChoiceAttr = 9;      // '!', ';' and the choice's text
constexpr int NameAttr = 6;        // '@name'
constexpr int CommentAttr = 8;     // comments, and what the game never reads
constexpr int RejectedAttr = 12;   // what the game rejects
constexpr int MessageAttr = 0x4F;  // the check's message on the top row: white on red
constexpr int MessageColumn = 1;

// Everything the editor holds while it runs.  Positions are 1-based, as the
// status row shows them.
struct ProgramEditor {
  int stat = 0;              // stat whose program is edited
  std::string text;          // lines, each ended by a carriage return
  int p = 1;                 // cursor position, 1..text length
  int top = 1;               // start of the first line shown
  std::string lineBuffer;    // cut text, pasted text and search text alike
  int cursorRow = 0;         // screen cell of p at the last drawing; 0: not on screen
  int cursorCol = 0;
  bool done = false;         // Esc was pressed and the program written
  bool open = false;         // the editor is on screen with the text loaded
  bool messageShown = false; // the top row holds a line's message, not the status
};
ProgramEditor ed;

int length() { return static_cast<int>(ed.text.size()); }
char at(int q) { return ed.text[static_cast<std::size_t>(q - 1)]; }

// ---- Lines ---------------------------------------------------------------

// The first position of the line holding q (q may be one past the end).
int lineStart(int q) {
  while (q > 1 && at(q - 1) != LineEnd) --q;
  return q;
}

// The carriage return ending the line holding q; the text always ends with
// one, so there is always one to find.
int lineEnd(int q) {
  auto e = ed.text.find(LineEnd, static_cast<std::size_t>(q - 1));
  return e == std::string::npos ? length() : static_cast<int>(e) + 1;
}

int previousLineStart(int q) {
  int s = lineStart(q);
  return s == 1 ? 1 : lineStart(s - 1);
}

int nextLineStart(int q) { return lineEnd(q) + 1; }

// The screen column of position q when its line is drawn from a line start:
// the text starts in column 2 and wraps after column 80 to column 1.
int screenColumn(int q) { return (q - lineStart(q) + 1) % ScreenCols + 1; }

void insertAt(int q, const std::string &s) { ed.text.insert(static_cast<std::size_t>(q - 1), s); }
void eraseAt(int q, int n) { ed.text.erase(static_cast<std::size_t>(q - 1), static_cast<std::size_t>(n)); }

// The text is never empty and ends with a carriage return wherever there
// is room for one.  A program that fills all the bytes its length can count
// without one keeps every byte: its last line then ends at the text's end,
// until an edit makes room for the line end.  The cursor stays on the text.
void keepFinalLineEnd() {
  if (ed.text.empty() || (ed.text.back() != LineEnd && ed.text.size() < MaxProgram)) ed.text += LineEnd;
  ed.p = std::clamp(ed.p, 1, length());
}

// On entry and after an import.
void startText() {
  ed.p = 1;
  ed.top = 1;
  keepFinalLineEnd();
}

// The cursor on the start of a line, from 1 (past the last, the last); the
// screen starts up to half a screen above it, so that the lines before it
// show too.
void startOnLine(int line) {
  int q = 1;
  for (int n = 1; n < line && nextLineStart(q) <= length(); ++n) q = nextLineStart(q);
  ed.p = q;
  int t = q;
  for (int n = 0; n < VisibleLines / 2 && t > 1; ++n) t = previousLineStart(t);
  ed.top = t;
}

// Only the last line of a full-length text can lack its carriage return.
bool endsUnterminated(int e) { return at(e) != LineEnd; }

// ---- Colours -------------------------------------------------------------

// One line's attributes, its first byte at position begin, and what the
// check says the game rejects on it ("" for nothing).
struct LineColours {
  int begin = 0;
  std::vector<std::uint8_t> attr;
  std::string message;
};

oop::Program program() {
  return {reinterpret_cast<const std::uint8_t *>(ed.text.data()), length()};
}

int partAttr(const oop::Program &p, const oop::Line &line, const oop::Span &span, bool &inMove) {
  using oop::LineKind;
  using oop::Part;
  switch (span.part) {
    case Part::Mark:
      switch (line.kind) {
        case LineKind::Label: return LabelAttr;
        case LineKind::ZappedLabel: return ZappedAttr;
        case LineKind::Comment: return CommentAttr;
        case LineKind::Name: return NameAttr;
        case LineKind::CentredText: return CentredAttr;
        case LineKind::Choice: return ChoiceAttr;
        default: break;
      }
      // The marks of a command or move line: each starts an instruction,
      // or a comment the game passes over.
      switch (p.text[span.begin]) {
        case '#': inMove = false; return CommandAttr;
        case '/':
        case '?': inMove = true; return MoveAttr;
        default: return CommentAttr;
      }
    case Part::Command: return CommandAttr;
    case Part::Label: return line.kind == LineKind::ZappedLabel ? ZappedAttr : LabelAttr;
    case Part::Target:
    case Part::File: return LabelAttr;
    case Part::Direction: return inMove ? MoveAttr : ArgumentAttr;
    case Part::Condition:
    case Part::Flag:
    case Part::Counter:
    case Part::Number:
    case Part::Colour:
    case Part::Element:
    case Part::Word:
    case Part::Music: return ArgumentAttr;
    case Part::Text:
      return line.kind == LineKind::CentredText ? CentredAttr : line.kind == LineKind::Choice ? ChoiceAttr : TextAttr;
    case Part::Name: return NameAttr;
    case Part::Comment:
    case Part::Ignored: return CommentAttr;
    case Part::Blank: return TextAttr;
    case Part::Unknown: return RejectedAttr;
  }
  return TextAttr;
}

// The colours of the line that starts at position q.
void colourLine(const oop::Program &p, const oop::LabelIndex &labels, int q, LineColours &out) {
  oop::Line line;
  oop::readLine(p, q - 1, line);
  out.begin = line.begin + 1;
  out.attr.assign(static_cast<std::size_t>(line.end - line.begin), TextAttr);
  out.message.clear();
  auto paint = [&](int begin, int end, int attr) {
    for (int i = std::max(begin, line.begin); i < std::min(end, line.end); ++i)
      out.attr[static_cast<std::size_t>(i - line.begin)] = static_cast<std::uint8_t>(attr);
  };
  bool inMove = false;
  for (const oop::Span &span : line.spans) paint(span.begin, span.end, partAttr(p, line, span, inMove));
  if (line.hasProblem) {
    const oop::Problem &problem = line.problem;
    // A fault without a word of its own (nothing follows, #put's own cell)
    // is the instruction's.
    if (problem.begin < problem.end) paint(problem.begin, problem.end, RejectedAttr);
    else paint(problem.from, problem.end, RejectedAttr);
    out.message = oop::describe(p, problem);
  } else if (line.hasTarget) {
    const oop::LabelVerdict verdict = oop::judgeTarget(labels, line.target);
    if (verdict == oop::LabelVerdict::Missing || verdict == oop::LabelVerdict::OnFirstLine) {
      paint(line.target.begin, line.target.end, RejectedAttr);
      out.message = oop::describe(p, line.target, verdict);
    }
  }
}

// ---- Drawing -------------------------------------------------------------

// The program and its labels, read once for a drawing with colours.
struct Colouring {
  oop::Program program;
  oop::LabelIndex labels;
};

// Lays the text out from top, writing the cells when draw is set (in the
// colours of `colours` when given); records the cursor cell and tells
// whether p was on screen.
bool layOutText(bool draw, const Colouring *colours = nullptr) {
  auto cell = [draw](int r, int c, int ch, int attr) {
    if (draw) putCell(r, c, ch, attr);
  };
  // Each line is read as it is reached.
  LineColours line;
  auto textAttr = [&](int q) {
    if (!colours) return TextAttr;
    if (q == ed.top || at(q - 1) == LineEnd || line.attr.empty())
      colourLine(colours->program, colours->labels, lineStart(q), line);
    const int i = q - line.begin;
    return i >= 0 && i < static_cast<int>(line.attr.size()) ? int{line.attr[static_cast<std::size_t>(i)]} : TextAttr;
  };
  int row = TextTopRow, col = 1;
  cell(row, col, Square, MarkerAttr);
  col = 2;
  ed.cursorRow = 0;
  int q = ed.top;
  const int len = length();
  while (q <= len && row <= ScreenRows) {
    if (q == ed.p) {
      ed.cursorRow = row;
      ed.cursorCol = col;
    }
    if (at(q) == LineEnd) {
      cell(row, col, Pilcrow, MarkerAttr);
      // A carriage return pushed into column 1 by a full row keeps that
      // row; the next line's square covers it.
      if (col != 1) ++row;
      col = 1;
      if (q < len) {
        cell(row, col, Square, MarkerAttr);
        col = 2;
      }
    } else {
      cell(row, col, static_cast<unsigned char>(at(q)), textAttr(q));
      if (++col > ScreenCols) {
        col = 1;
        ++row;
      }
    }
    ++q;
  }
  if (draw && q <= len) putChar(ScreenRows, 1, MoreBelow);
  return ed.cursorRow != 0;
}

void drawTopRow() {
  moveTo(1, 1);
  setColor(15, 1);
  printText("TOLVEK   ");
  moveTo(1, 10);
  setColor(14, 1);
  std::string name = session.worldFileName.substr(0, 20);
  printText(name + std::string(20 - name.size(), ' '));
  moveTo(1, 30);
  setColor(11, 1);
  printUsing("###", {board.number});
  moveTo(1, 40);
  setColor(10, 1);
  printUsing("###", {ed.stat});
}

void drawStatus() {
  moveTo(1, 43);
  setColor(7, 1);
  printUsing("    #####    #####    #####", {ed.p, ed.top, length()});
  printText(std::string(ScreenCols - 69, ' '));
}

// What the check says of the cursor's line.
std::string cursorLineMessage(const Colouring &colours) {
  LineColours line;
  colourLine(colours.program, colours.labels, lineStart(ed.p), line);
  return line.message;
}

// The message over the whole row, cut at its end.
void drawMessage(const std::string &message) {
  for (int c = MessageColumn; c <= ScreenCols; ++c) {
    const std::size_t i = static_cast<std::size_t>(c - MessageColumn);
    putCell(1, c, i < message.size() ? static_cast<unsigned char>(message[i]) : ' ', MessageAttr);
  }
  ed.messageShown = true;
}

enum class Redraw { None, Partial, Full };

void redraw(Redraw kind) {
  if (kind == Redraw::None) return;
  bool full = kind == Redraw::Full;
  // Scrolling: top moves a line at a time until the cursor is on screen.
  // Each step is a full redraw; only the last one can be seen, so the
  // steps are laid out without drawing.
  while (ed.top > ed.p) {
    ed.top = previousLineStart(ed.top);
    full = true;
  }
  while (!layOutText(false)) {
    // A line longer than the screen can hide the cursor even from its own
    // start; moving top past that line would only bring it back, forever.
    // Top only ever moves forward here, so the loop ends.
    int next = nextLineStart(ed.top);
    if (next > ed.p || next <= ed.top) break;
    ed.top = next;
    full = true;
  }
  if (full) {
    setColor(7, 0);
    clearScreen();
    drawTopRow();
    ed.messageShown = false;
  }
  // While the cursor is on a line the game rejects, the top row says why,
  // over the status; once it leaves, the status comes back.
  std::optional<Colouring> colours;
  if (programColouring) {
    colours.emplace();
    colours->program = program();
    colours->labels.build(colours->program);
  }
  const std::string message = colours ? cursorLineMessage(*colours) : "";
  if (!message.empty()) {
    drawMessage(message);
  } else {
    if (ed.messageShown) {
      // The row as a full redraw leaves it.
      for (int c = MessageColumn; c <= ScreenCols; ++c) putCell(1, c, ' ', TextAttr);
      drawTopRow();
    }
    ed.messageShown = false;
    drawStatus();
  }
  if (layOutText(true, colours ? &*colours : nullptr)) moveTo(ed.cursorRow, ed.cursorCol);
  else moveTo(ScreenRows, 1);  // on the down triangle: the cursor is further on
}

// Blanks over the cursor's row so that a line drawn shorter leaves nothing
// behind; column 80 is left as it is.
void clearCursorRow() {
  if (ed.cursorRow == 0) return;
  setColor(7, 0);
  moveTo(ed.cursorRow, 1);
  printText(std::string(ScreenCols - 1, ' '));
}

// A message after a file name field, where the field left the print
// position; one that would not fit before the screen's edge starts the
// row instead, as a printed line that does not fit starts a new one.
void fieldMessage(const std::string &message) {
  if (screen.col + static_cast<int>(message.size()) - 1 > ScreenCols) moveTo(screen.row, 1);
  printText(message);
}

// ---- Editing commands ------------------------------------------------------
// Each returns false when it refused the edit: nothing is redrawn then.

bool insertCharacter(int c) {
  if (length() > TypingLimit) return false;
  if (screenColumn(ed.p) + (lineEnd(ed.p) - ed.p) > WidthLimit) return false;
  insertAt(ed.p, std::string(1, static_cast<char>(c)));
  ++ed.p;
  return true;
}

bool textStart() {
  ed.top = 1;
  ed.p = 1;
  return true;
}

bool textEnd() {
  ed.p = length();
  return true;
}

bool toLineStart() {
  ed.p = lineStart(ed.p);
  return true;
}

bool lineUp() {
  int s = lineStart(ed.p);
  ed.p = s == 1 ? 1 : lineStart(s - 1);
  return true;
}

bool left() {
  if (ed.p > 1) --ed.p;
  return true;
}

bool right() {
  if (ed.p < length()) ++ed.p;
  return true;
}

bool toLineEnd() {
  ed.p = lineEnd(ed.p);
  return true;
}

bool lineDown() {
  ed.p = std::min(nextLineStart(ed.p), length());
  return true;
}

bool backspace() {
  clearCursorRow();
  if (ed.p > 1 && at(ed.p - 1) != LineEnd) {
    eraseAt(ed.p - 1, 1);
    --ed.p;
  }
  return true;
}

bool deleteCharacter() {
  clearCursorRow();
  if (at(ed.p) != LineEnd) eraseAt(ed.p, 1);
  return true;
}

// The characters from q to the end of their line with its carriage return,
// as the line buffer holds them; a line without one gets one, so that
// pasting it never joins it to the next line.
std::string lineFrom(int q, int e) {
  std::string s = ed.text.substr(static_cast<std::size_t>(q - 1), static_cast<std::size_t>(e - q + 1));
  if (endsUnterminated(e)) s += LineEnd;
  return s;
}

bool cutToLineEnd() {
  clearCursorRow();
  int e = lineEnd(ed.p);
  ed.lineBuffer = lineFrom(ed.p, e);
  eraseAt(ed.p, endsUnterminated(e) ? e - ed.p + 1 : e - ed.p);
  return true;
}

bool cutLine() {
  ed.p = lineStart(ed.p);
  int e = lineEnd(ed.p);
  ed.lineBuffer = lineFrom(ed.p, e);
  eraseAt(ed.p, e - ed.p + 1);
  if (ed.p > length()) --ed.p;
  if (ed.text.empty()) {
    ed.text = std::string(1, LineEnd);
    ed.p = 1;
  }
  return true;
}

bool paste() {
  if (length() > PasteLimit - static_cast<int>(ed.lineBuffer.size())) return false;
  ed.p = lineStart(ed.p);
  insertAt(ed.p, ed.lineBuffer);
  return true;
}

bool newLineBelow() {
  if (length() > TypingLimit) return false;
  int e = lineEnd(ed.p);
  insertAt(e + 1, std::string(1, LineEnd));
  ed.p = e + 1;
  return true;
}

bool newLineAbove() {
  if (length() > TypingLimit) return false;
  ed.p = lineStart(ed.p);
  insertAt(ed.p, std::string(1, LineEnd));
  return true;
}

bool padLine() {
  if (length() > TabLimit) return false;
  ed.p = lineEnd(ed.p);
  int width = ed.p - lineStart(ed.p);
  if (width < TabWidth) insertAt(ed.p, std::string(static_cast<std::size_t>(TabWidth - width), ' '));
  return true;
}

bool insertPicked() {
  int c = pickCharacter(0);
  // The picker took the screen: the full redraw follows even when the
  // character is refused or is one a program line cannot hold.
  if (c != 0 && c != 10 && c != 13) insertCharacter(c);
  return true;
}

bool insertCharLine() {
  bool emptyLine = (ed.p == 1 || at(ed.p - 1) == LineEnd) && at(ed.p) == LineEnd;
  if (!emptyLine || length() > CharLineLimit) return false;
  int n = pickCharacter(0);
  insertAt(ed.p, "#CHAR " + std::to_string(n));
  ed.p = lineEnd(ed.p);
  return true;
}

bool scrollBack() {
  ed.top = previousLineStart(ed.top);
  return true;
}

bool scrollOn() {
  int next = nextLineStart(ed.top);
  if (next < length()) ed.top = next;
  return true;
}

bool pageDown() {
  for (int i = 0; i < VisibleLines; ++i) lineDown();
  return true;
}

bool pageUp() {
  for (int i = 0; i < VisibleLines; ++i) ed.top = previousLineStart(ed.top);
  ed.p = ed.top;
  return true;
}

bool searchAgain() {
  // An empty search text matches nowhere rather than everywhere.
  if (ed.lineBuffer.empty()) return true;
  auto found = ed.text.find(ed.lineBuffer, static_cast<std::size_t>(ed.p));
  if (found != std::string::npos) ed.p = static_cast<int>(found) + 1;
  return true;
}

bool search() {
  std::uint8_t field[SearchCapacity + 1] = {};
  moveTo(ScreenRows, 1);
  editLine(field, SearchCapacity);
  ed.lineBuffer = countedToText(field, SearchCapacity);
  return searchAgain();
}

bool help() {
  showHelp(HelpTopic);
  return true;
}

bool toggleColours() {
  programColouring = !programColouring;
  return true;
}

// The title row of the import and export screens, then a file name typed
// on the bottom row; empty when the user typed none.
std::string askFileName(const std::string &title) {
  setColor(3, 0);
  clearScreen();
  moveTo(1, 1);
  printText(title);
  std::uint8_t field[FileNameCapacity + 1] = {};
  editLine(field, FileNameCapacity);
  return countedToText(field, FileNameCapacity);
}

bool importText() {
  std::string name = askFileName("Import text");
  if (name.empty()) return true;
  BinaryFile in;
  if (fileExists(name) && !isRegularFile(name)) {
    fieldMessage("Not a regular file: " + baseName(name));
    waitKey();
    return true;
  }
  if (!fileExists(name) || !in.open(resolvePath(name), BinaryFile::Read)) {
    fieldMessage("File not found");
    waitKey();
    return true;
  }
  ed.text.clear();
  char chunk[4096];
  bool full = false;
  while (!full) {
    std::size_t n = in.readSome(chunk, sizeof chunk);
    if (n == 0) break;
    for (std::size_t i = 0; i < n && !full; ++i) {
      if (chunk[i] == 10) continue;  // line feeds; carriage returns end the lines
      ed.text += chunk[i];
      full = ed.text.size() >= ImportLimit;
    }
  }
  in.close();
  if (full) {
    fieldMessage("Too big");
    waitKey();
  }
  startText();
  return true;
}

bool exportText() {
  std::string name = askFileName("Export text");
  if (name.empty()) return true;
  if (isReadOnlyFile(name)) {
    fieldMessage("File is read-only: " + name);
    waitKey();
    return true;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(ed.text.size() * 2);
  for (char c : ed.text) {
    if (c == LineEnd) bytes.insert(bytes.end(), {'\r', '\n'});
    else bytes.push_back(static_cast<std::uint8_t>(c));
  }
  // The file is replaced only once the whole text is written.
  std::string error;
  if (!writeWholeFile(name, bytes, error, true, name)) {
    fieldMessage(error);
    waitKey();
  }
  return true;
}

// Esc: the text goes back to the program file, stamped, even when empty.
// A file that cannot be written keeps the editor open with the text, and
// the stat's length as it was.
bool writeBack(bool quiet) {
  if (ed.text == std::string(1, LineEnd)) ed.text.clear();
  std::string error;
  if (!writeProgramFile(board.number, ed.stat, reinterpret_cast<const std::uint8_t *>(ed.text.data()), length(), error)) {
    if (quiet) return false;
    setColor(12, 0);
    moveTo(ScreenRows, 1);
    printText(error);
    waitKey();
    redraw(Redraw::Full);
    return false;
  }
  board.stats[static_cast<std::size_t>(ed.stat)].setProgramLength(length());
  ed.done = true;
  return true;
}

bool save() { return writeBack(false); }

// Only a stat that owns a program has one to load.  A file at its index
// is otherwise what an earlier stat left there: it is neither shown nor,
// on Esc, given to this stat.
void load() {
  ed.text.clear();
  if (board.stats[static_cast<std::size_t>(ed.stat)].programLength() <= 0) return;
  if (!fileExists(sessionFileName(board.number, ed.stat))) return;
  // A damaged length reads as no program.
  std::vector<std::uint8_t> text;
  readProgramText(board.number, ed.stat, text);
  ed.text.assign(text.begin(), text.end());
}

// ---- Keys ----------------------------------------------------------------

// A command, and what is redrawn after it unless it refused the edit.
struct ProgramAction {
  bool (*run)();
  Redraw redraw;
};

// Every command has a control key; the cursor and editing keys do what
// the control key they are listed with does.
const KeyRow<ProgramAction> ProgramKeys[] = {
    {Esc, {save, Redraw::None}, "Save the program and leave"},
    {ctrl('q'), {textStart, Redraw::Full}, "Top of the text"},
    {ctrl(Home), {textStart, Redraw::Full}, "Top of the text", "^Q"},
    {ctrl('u'), {textEnd, Redraw::Full}, "Bottom of the text"},
    {ctrl(End), {textEnd, Redraw::Full}, "Bottom of the text", "^U"},
    {ctrl('a'), {toLineStart, Redraw::Partial}, "Start of the line"},
    {Home, {toLineStart, Redraw::Partial}, "Start of the line", "^A"},
    {ctrl('e'), {lineUp, Redraw::Partial}, "Start of the line above"},
    {Up, {lineUp, Redraw::Partial}, "Start of the line above", "^E"},
    {ctrl('s'), {left, Redraw::Partial}, "One character left"},
    {Left, {left, Redraw::Partial}, "One character left", "^S"},
    {ctrl('d'), {right, Redraw::Partial}, "One character right"},
    {Right, {right, Redraw::Partial}, "One character right", "^D"},
    {ctrl('f'), {toLineEnd, Redraw::Partial}, "End of the line"},
    {End, {toLineEnd, Redraw::Partial}, "End of the line", "^F"},
    {ctrl('x'), {lineDown, Redraw::Partial}, "Start of the line below"},
    {Down, {lineDown, Redraw::Partial}, "Start of the line below", "^X"},
    {Backspace, {backspace, Redraw::Partial}, "Delete the character before"},
    {ctrl('g'), {deleteCharacter, Redraw::Partial}, "Delete the character"},
    {Delete, {deleteCharacter, Redraw::Partial}, "Delete the character", "^G"},
    {ctrl('t'), {cutToLineEnd, Redraw::Partial}, "Cut from the cursor to line end"},
    {ctrl('y'), {cutLine, Redraw::Full}, "Cut the whole line"},
    {ctrl('v'), {paste, Redraw::Full}, "Paste before the line"},
    {ctrl(Insert), {paste, Redraw::Full}, "Paste before the line", "^V"},
    {Enter, {newLineBelow, Redraw::Full}, "Open a new line below"},
    {ctrl('o'), {newLineAbove, Redraw::Full}, "Open a new line above"},
    {Tab, {padLine, Redraw::Partial}, "Pad the line to 42 wide"},
    {ctrl('p'), {insertPicked, Redraw::Full}, "Insert a picked character"},
    {ctrl('k'), {insertCharLine, Redraw::Full}, "Empty line: #CHAR and a pick"},
    {ctrl('w'), {scrollBack, Redraw::Full}, "Show one more line above"},
    {ctrl('z'), {scrollOn, Redraw::Full}, "Show one more line below"},
    {ctrl('c'), {pageDown, Redraw::Full}, "24 lines on"},
    {PgDn, {pageDown, Redraw::Full}, "24 lines on", "^C"},
    {ctrl('r'), {pageUp, Redraw::Full}, "24 lines back"},
    {PgUp, {pageUp, Redraw::Full}, "24 lines back", "^R"},
    {ctrl('b'), {search, Redraw::Partial}, "Search for a text"},
    {ctrl('j'), {searchAgain, Redraw::Partial}, "Search again"},
    {F(10), {help, Redraw::Full}, "This page"},
    {F(2), {toggleColours, Redraw::Full}, "Colours on or off"},
    {ctrl('l'), {importText, Redraw::Full}, "Import a text file"},
    {ctrl('n'), {exportText, Redraw::Full}, "Export to a text file"},
};

}  // namespace

bool programColouring = true;

void saveOpenProgram() {
  // Nothing waits for a key here: the terminal may be gone.  A text that
  // cannot be written leaves the stat as it was.
  if (ed.open && !ed.done) writeBack(true);
  ed.done = true;
}

// Chr: any other character is typed in.
KeyTableHelp programEditorKeyTable() { return {"program editor", {5}, keyHelpOf(ProgramKeys), "Chr", ""}; }

void editProgram(int index, int line) {
  if (index < 0 || index > MaxStatIndex) return;
  ed = ProgramEditor{};
  ed.stat = index;
  load();
  startText();
  startOnLine(line);
  ed.open = true;
  redraw(Redraw::Full);
  while (!ed.done) {
    Key k = pollKey();
    if (k.empty()) continue;
    if (const KeyRow<ProgramAction> *b = findKey(ProgramKeys, k)) {
      if (!b->command.run()) continue;
      if (ed.done) break;
      keepFinalLineEnd();
      redraw(b->command.redraw);
    } else if (k.length == 1 && k.code >= 32) {
      if (insertCharacter(k.code)) redraw(Redraw::Partial);
    }
  }
  ed = ProgramEditor{};  // the text and the line buffer are gone once it returns
}
