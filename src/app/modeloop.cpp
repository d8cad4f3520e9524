// The one loop of every mode, the dispatch of every command, the hand-over
// between modes, and the rows modes share.
#include "app/mode.h"

#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "board/history.h"
#include "console/console.h"
#include "view/view.h"
#include "ui/ui.h"

namespace {

const Mode *running = nullptr;  // the mode of the command being run

// Sets the running mode for one command; a mode entered from it (normal
// mode's `t`) runs after it, once the outer mode is back.
struct RunningMode {
  const Mode *outer;
  explicit RunningMode(const Mode &mode) : outer(running) { running = &mode; }
  ~RunningMode() { running = outer; }
  RunningMode(const RunningMode &) = delete;
  RunningMode &operator=(const RunningMode &) = delete;
};

void boardInfo() {
  const BoardHeader header = board.header;
  const BoardInfo info = board.info;
  editBoardInfo();
  redrawAll();
  if (!(board.header == header) || !(board.info == info)) showFeedback("Board information changed.");
}

void modeHelp() {
  showHelp(runningMode().helpTopic);
  redrawAll();
}

const ModeRow HelpRowList[] = {
    {F(10), modeHelp, "This page"},
};

void left() { moveCursor(-1, 0); }
void down() { moveCursor(0, 1); }
void up() { moveCursor(0, -1); }
void right() { moveCursor(1, 0); }

const ModeRow CursorRowList[] = {
    {key('h'), cursorMove<left>, "Cursor left"},
    {Left, cursorMove<left>, "Cursor left", "h"},
    {key('j'), cursorMove<down>, "Cursor down"},
    {Down, cursorMove<down>, "Cursor down", "j"},
    {key('k'), cursorMove<up>, "Cursor up"},
    {Up, cursorMove<up>, "Cursor up", "k"},
    {key('l'), cursorMove<right>, "Cursor right"},
    {Right, cursorMove<right>, "Cursor right", "l"},
    {key('<'), cursorMove<jumpHome>, "Cursor to the top left corner"},
    {key('>'), cursorMove<jumpEnd>, "Cursor to the bottom right"},
};

const ModeRow BoardRowList[] = {
    {key('['), boardBack, "Previous board"},
    {key(']'), boardForward, "Next board"},
    {key('}'), boardLast, "Last board"},
    {ctrl('b'), boardInfo, "Board information"},
};

const ModeRow *findRow(const Mode &mode, const Key &k) {
  for (const ModeTable *t = &mode.keys; t; t = t->parent)
    for (std::size_t i = 0; i < t->size; ++i)
      if (t->rows[i].key.is(k)) return &t->rows[i];
  return nullptr;
}

// The record of a mode value; null for a value no mode has.
const Mode *modeOf(int value) {
  static const Mode *const modes[] = {&NormalMode, &TextMode, &MassMode, &BlockMode, &MacroMode, &BwalkMode};
  if (value < 0 || value >= static_cast<int>(std::size(modes))) return nullptr;
  return modes[value];
}

}  // namespace

constinit const ModeTable HelpRows{HelpRowList, nullptr};
constinit const ModeTable CursorRows{CursorRowList, &HelpRows};
constinit const ModeTable BoardRows{BoardRowList, &CursorRows};

const Mode &runningMode() { return running ? *running : NormalMode; }

ModeValue runCommand(const Mode &mode, const Key &k) {
  RunningMode scope(mode);
  if (const ModeRow *row = findRow(mode, k)) {
    row->command.run();
    return row->command.next;
  }
  return mode.fallback ? mode.fallback(k) : Stays;
}

// One key of normal mode with every mode its command leads into: the call
// returns once the editor is back in normal mode.  Each call is one action
// of the user, whatever modes it went through (`v`, the block, `m` and a
// MASS command are one), so work done once per action, an undo step, goes
// around this call; runCommand sees every command within it.  A pen stroke
// is one action over many keys: each key is still a step, and the steps
// of a stroke are grouped so that undo takes them together.
void runNormalCommand(const Key &k) {
  beginStep();
  const ModeValue next = runCommand(NormalMode, k);
  if (next != Stays && next != ModeNormal) {
    penOff();
    runModes(next);
  }
  endStep();
}

ModeValue runMode(const Mode &mode) {
  for (;;) {
    const Key k = cursorStep();
    ModeValue next = Stays;
    if (!k.empty()) {
      if (mode.beforeCommand) mode.beforeCommand();
      // Normal mode is where every other mode comes back to: the modes a
      // normal-mode command leads into run within runNormalCommand.
      if (mode.value == ModeNormal) runNormalCommand(k);
      else next = runCommand(mode, k);
      if (next == Stays && mode.afterCommand) mode.afterCommand();
    }
    moveTo(board.cursorY, board.cursorX);
    if (next == Stays && mode.afterPass) next = mode.afterPass();
    if (next != Stays) return next;
  }
}

void runModes(ModeValue first) {
  for (ModeValue value = first; value != ModeNormal;) {
    const Mode *mode = modeOf(value);
    if (!mode) break;
    editor.mode = static_cast<std::int16_t>(value);
    drawCursorPanel();
    value = runMode(*mode);
  }
  editor.mode = ModeNormal;
  drawCursorPanel();
}

ModeValue countDigitKey(const Key &k) {
  if (k.length == 1 && k.code >= '0' && k.code <= '9') countDigit(k.code - '0');
  return Stays;
}

void commandLoop() {
  for (;;) runMode(NormalMode);
}

void textMode() { runModes(ModeText); }
void blockMode() { runModes(ModeBlock); }
void massMode() { runModes(ModeMass); }
void macroMode() { runModes(ModeMacro); }

void enterTextMode() {
  textEntry();
  textMode();
}

void enterBlockMode() {
  blockEntry();
  blockMode();
}

void bwalkMode() {
  bwalkEntry();
  runModes(ModeBwalk);
}

// ---- The tables as the help pages see them ------------------------------------

std::vector<KeyTableHelp> modeKeyTables() {
  std::vector<KeyTableHelp> tables;
  for (int value = ModeNormal; value <= ModeBwalk; ++value) {
    const Mode &mode = *modeOf(value);
    KeyTableHelp t;
    t.name = mode.name;
    t.topics.push_back(mode.helpTopic);
    if (mode.otherTopic >= 0) t.topics.push_back(mode.otherTopic);
    t.pageLabels = mode.pageLabels;
    // The rows a key reaches: a row of a nearer table hides a shared one.
    for (const ModeTable *table = &mode.keys; table; table = table->parent)
      for (std::size_t i = 0; i < table->size; ++i) {
        const ModeRow &row = table->rows[i];
        if (findRow(mode, row.key) != &row) continue;
        KeyHelp h{row.key, row.does, row.listedAs ? row.listedAs : ""};
        // "j=h": the page lists the key under h, as j's line.
        const std::string label = h.listedAs.empty() ? helpLabel(row.key) : h.listedAs;
        const std::string shared = std::string(" ") + mode.sharedLines + " ";
        const auto at = shared.find(" " + label + "=");
        if (at != std::string::npos) {
          const auto start = at + label.size() + 2;
          h.listedAs = shared.substr(start, shared.find(' ', start) - start);
        }
        t.rows.push_back(h);
      }
    tables.push_back(t);
  }
  return tables;
}
