// The stat editor: every field of one stat of the current board on a full
// screen, changed by single keys, with the binding of its program.
#include "board/board.h"
#include "data/elements.h"
#include "console/console.h"
#include "session/session.h"
#include "ui/dialog.h"
#include "ui/ui.h"

namespace {
// StatKeys maps keys to these, often two keys to one command. Done is handled in editStat, so its
// case in runCommand does nothing, and the Alt placement keys never become a command: editStat
// tests for them before the table.
enum class StatCommand {
  Done, StepUp, StepDown, StepLeft, StepRight, Idle, North, South, East, West,
  UnderColour, PickP1, PickP3, EditP1, EditP2, EditP3, EditCycle, Bind, Unbind,
  DropProgram, ClearFollower, ClearLeader, ResetPointer, EditFollower, EditLeader,
  HelpFields, HelpPlacement, HelpKeys
};

// Letters are case-sensitive here: F, L and I are not f, l and i.
const KeyRow<StatCommand> StatKeys[] = {
    {Esc, StatCommand::Done, "Done"},
    {Enter, StatCommand::Done, "Done", "Esc"},
    {key('k'), StatCommand::StepUp, "Step one more north"},
    {Up, StatCommand::StepUp, "Step one more north", "k"},
    {key('j'), StatCommand::StepDown, "Step one more south"},
    {Down, StatCommand::StepDown, "Step one more south", "j"},
    {key('h'), StatCommand::StepLeft, "Step one more west"},
    {Left, StatCommand::StepLeft, "Step one more west", "h"},
    {key('l'), StatCommand::StepRight, "Step one more east"},
    {Right, StatCommand::StepRight, "Step one more east", "l"},
    {key('i'), StatCommand::Idle, "Idle: no step"},
    {key('n'), StatCommand::North, "Step north"},
    {key('s'), StatCommand::South, "Step south"},
    {key('e'), StatCommand::East, "Step east"},
    {key('w'), StatCommand::West, "Step west"},
    {key('c'), StatCommand::UnderColour, "Colour underneath"},
    {key('v'), StatCommand::PickP1, "Pick P1 as a character"},
    {key('b'), StatCommand::PickP3, "Pick P3 as a board"},
    {key('1'), StatCommand::EditP1, "Edit P1"},
    {key('2'), StatCommand::EditP2, "Edit P2"},
    {key('3'), StatCommand::EditP3, "Edit P3"},
    {key('y'), StatCommand::EditCycle, "Cycle"},
    {key('p'), StatCommand::Bind, "Bind to the program of stat n"},
    {key('*'), StatCommand::Unbind, "Own copy of the bound program"},
    {ctrl('d'), StatCommand::DropProgram, "Drop the program"},
    {key('F'), StatCommand::ClearFollower, "No follower"},
    {key('L'), StatCommand::ClearLeader, "No leader"},
    {key('I'), StatCommand::ResetPointer, "Program position back to 0"},
    {ctrl('f'), StatCommand::EditFollower, "Follower"},
    {ctrl('l'), StatCommand::EditLeader, "Leader"},
    {F(8), StatCommand::HelpFields, "What the fields mean"},
    {F(9), StatCommand::HelpPlacement, "The placement keys"},
    {F(10), StatCommand::HelpKeys, "This page"},
};

// The exit a step leads through, in capitals; IDLE without a step.
std::string directionName(int dx, int dy) {
  if (dx == 0 && dy == 0) return "IDLE";
  // The step must equal an exit's dx and dy exactly; a step that matches no exit falls through to
  // ABNORMAL.
  for (const BoardExit &e : BoardExits) {
    if (e.dx != dx || e.dy != dy) continue;
    std::string name = e.name;
    // Works on the copy, not on the table's name, and needs plain lower-case letters: 'n' is 110 -
    // 97 + 65 = 78, 'N'. Any other character would be shifted by 32 as well.
    for (char &c : name) c = static_cast<char>(c - 'a' + 'A');
    return name;
  }
  return "ABNORMAL";
}

// The kind at a stat's position; a stat may stand off the board (ZZT keeps
// some at 0, 0), where there is no cell to read.
std::string kindNameAt(const StatRecord &st) {
  if (!st.onBoard()) return "(outside board)";
  return elementNameOf(board.kindAt(st.x(), st.y()));
}

// The value follows the label directly and nothing pads the row, so a shorter value would leave
// old characters behind; drawStat clears the screen first. The colour stays at fg on return.
void labelled(int row, const std::string &label, const std::string &value, int fg) {
  moveTo(row, 1);
  setColor(7, 0);
  printText(label);
  setColor(fg, 0);
  printText(value);
}

// A link to another stat: NIL in red, or its index.
void linkRow(int row, const std::string &label, int link) {
  // Any negative link counts as NIL, not just -1, while 0 is a real link to stat 0 and is shown as
  // a number.
  if (link < 0) labelled(row, label, "NIL", 4);
  else labelled(row, label, numberText(link), 11);
}

// Draws the whole page anew from the record, so editStat can call it after any change without
// knowing which field changed. The index is not checked here.
void drawStat(int index) {
  const StatRecord &st = board.stats[index];
  setColor(7, 0);
  clearScreen();
  drawTitleRow(true);
  moveTo(1, 63);
  printUsing("StatIndex: ###", {index});
  drawRule();

  moveTo(3, 1);
  setColor(7, 0);
  printUsing("X/Y:  (##_,##)", {st.x(), st.y()});
  labelled(4, "Kind:   ", kindNameAt(st), 7);
  labelled(5, "Dir:    ", "", 7);
  // The label is eight characters from column 1, so the numbers start at 9; their picture is 19
  // wide, which puts the direction name at 28. Changing either text means moving these columns.
  moveTo(5, 9);
  setColor(15, 0);
  printUsing("+#####   +#####    ", {st.stepX(), st.stepY()});
  moveTo(5, 28);
  setColor(11, 0);
  printText(directionName(st.stepX(), st.stepY()));
  labelled(6, "Under Kind:   ", elementNameOf(st.u8(StatRecord::UnderKind)), 15);
  labelled(7, "Under Color:  ", twoHex(st.u8(StatRecord::UnderColour)), 15);
  labelled(8, "Cycle:   ", numberText(st.cycle()), 15);
  labelled(9, "P1:   ", numberText(st.u8(StatRecord::P1)), 15);
  // P1 is shown a second time as the character with that code, which is how PickP1 chooses it.
  putCell(9, 31, st.u8(StatRecord::P1), 30);
  labelled(10, "P2:   ", numberText(st.u8(StatRecord::P2)), 15);
  labelled(11, "P3:   ", numberText(st.u8(StatRecord::P3)), 15);
  linkRow(12, "Follower:   ", st.follower());
  linkRow(13, "Leader:   ", st.leader());
  // The sign tells three cases apart: 120 is a program of 120 bytes owned by this stat, -3 means
  // it runs the program of stat 3, and 0 means no program.
  long length = st.programLength();
  if (length < 0) labelled(14, "Program:  ", "Bound to" + numberText(-length), 14);
  else if (length > 0) labelled(14, "Program:  ", numberText(length) + "bytes", 10);
  else labelled(14, "Program:  ", "NIL", 4);
  labelled(15, "Instruction pointer:  ", numberText(st.instructionPointer()), 7);
}

// Takes long so that a step one past the field's range arrives whole: StepRight at 32767 passes
// 32768, and wrap16 then brings it into 16 bits.
void setStep(StatRecord &st, long dx, long dy) {
  st.setI16(StatRecord::StepX, wrap16(dx));
  st.setI16(StatRecord::StepY, wrap16(dy));
}

// The present value is the field's starting text, and 255 is the most that a byte can hold.
void editByte(StatRecord &st, std::size_t field, const char *prompt) {
  st.setU8(field, editNumber(prompt, st.u8(field), 255));
}

void editLink(StatRecord &st, std::size_t field, const char *prompt) {
  // A NIL link is stored as 0 before the prompt opens, so the input starts from a valid index
  // instead of a negative number. F and L are the keys that set a link to NIL.
  if (st.i16(field) < 0) st.setI16(field, 0);
  st.setI16(field, editNumber(prompt, st.i16(field), 255));
}

// A bound stat takes over the program it runs: its own copy when the other
// stat owns one, or the other stat's binding when that one is bound too.
void unbind(int index) {
  StatRecord &st = board.stats[index];
  // Negating the length gives the stat bound to: -5 gives 5. A stat with its own program or none
  // gives 0 or less and is left alone, as is one bound to an index past the table.
  int source = -st.programLength();
  if (source <= 0 || source >= board.statsInUse()) return;
  copyProgram(source, index);
  // The source's length carries its meaning along: 120 makes this stat the owner of a 120-byte
  // copy, while -2 makes it bound to stat 2 directly. Leaving the old length would keep it bound
  // to the source.
  st.setProgramLength(board.stats[source].programLength());
}

// Changes only what the command names and draws nothing; editStat redraws afterwards. The
// reference st stays in use across the pickers and prompts, so the table's entries must not move
// meanwhile.
void runCommand(StatCommand command, int index) {
  StatRecord &st = board.stats[index];
  switch (command) {
    case StatCommand::Done: break;
    // The four Step commands add to the present step, so repeated presses build up larger ones; y
    // grows southwards, hence the minus for north.
    case StatCommand::StepUp: setStep(st, st.stepX(), st.stepY() - 1L); break;
    case StatCommand::StepDown: setStep(st, st.stepX(), st.stepY() + 1L); break;
    case StatCommand::StepLeft: setStep(st, st.stepX() - 1L, st.stepY()); break;
    case StatCommand::StepRight: setStep(st, st.stepX() + 1L, st.stepY()); break;
    case StatCommand::Idle: setStep(st, 0, 0); break;
    // The compass commands replace both parts of the step, so North after a step of (3,2) gives
    // (0,-1), not (3,1).
    case StatCommand::North: setStep(st, 0, -1); break;
    case StatCommand::South: setStep(st, 0, 1); break;
    case StatCommand::East: setStep(st, 1, 0); break;
    case StatCommand::West: setStep(st, -1, 0); break;
    case StatCommand::UnderColour:
      st.setU8(StatRecord::UnderColour, pickColor(st.u8(StatRecord::UnderColour)));
      break;
    case StatCommand::PickP1: st.setU8(StatRecord::P1, pickCharacter(st.u8(StatRecord::P1))); break;
    case StatCommand::PickP3: st.setU8(StatRecord::P3, pickBoard(st.u8(StatRecord::P3), 0)); break;
    case StatCommand::EditP1: editByte(st, StatRecord::P1, "P1"); break;
    case StatCommand::EditP2: editByte(st, StatRecord::P2, "P2"); break;
    case StatCommand::EditP3: editByte(st, StatRecord::P3, "P3"); break;
    case StatCommand::EditCycle: st.setCycle(editNumber("Cycle", st.cycle(), 255)); break;
    case StatCommand::Bind:
      // A stat with a program of its own keeps it; only Ctrl-D lets it go.
      if (st.programLength() > 0) break;
      // The prompt shows the stat number, the field holds its negative: -3 is offered as 3, and an
      // answer of 4 is stored as -4. An answer of 0 leaves no program, so a binding to stat 0
      // cannot be expressed.
      st.setProgramLength(-editNumber("Bind to:", -st.programLength(), board.statCount()));
      // The old position belonged to whatever the stat ran before, so the newly bound program
      // starts from its beginning.
      st.setI16(StatRecord::InstructionPointer, 0);
      break;
    case StatCommand::Unbind: unbind(index); break;
    case StatCommand::DropProgram:
      // The file is found by board number and stat index. It goes together with the length, so
      // that no text is left behind for a stat that claims no program.
      removeProgramFile(board.number, index);
      st.setProgramLength(0);
      break;
    case StatCommand::ClearFollower: st.setI16(StatRecord::Follower, -1); break;
    case StatCommand::ClearLeader: st.setI16(StatRecord::Leader, -1); break;
    case StatCommand::ResetPointer: st.setI16(StatRecord::InstructionPointer, 0); break;
    case StatCommand::EditFollower: editLink(st, StatRecord::Follower, "Follower:"); break;
    case StatCommand::EditLeader: editLink(st, StatRecord::Leader, "Leader:"); break;
    case StatCommand::HelpFields: showHelp(14); break;
    case StatCommand::HelpPlacement: showHelp(4); break;
    // The same topic number stands in statEditorKeyTable; the two must change together.
    case StatCommand::HelpKeys: showHelp(7); break;
  }
}
}  // namespace

// The keys' page; the F8 page explains the fields, not keys, and the
// placement keys (Alt) have a page of their own.
KeyTableHelp statEditorKeyTable() { return {"stat editor", {7}, keyHelpOf(StatKeys), "Alt", ""}; }

void editStat(int index) {
  // The one range check for the editor: drawStat, runCommand and the placement branch below all
  // index the table without another.
  if (index < 0 || index >= board.statsInUse()) return;
  drawStat(index);
  for (;;) {
    Key k = waitKey();
    // Placement keys are two-byte keys, tested before the table is searched. Here they set the
    // kind underneath the stat, and the change is drawn at once.
    if (k.length == 2 && isPlacementScan(k.code)) {
      board.stats[index].setU8(StatRecord::UnderKind, keyKindOf(k.code));
      drawStat(index);
      continue;
    }
    const KeyRow<StatCommand> *b = findKey(StatKeys, k);
    // A key without a row changes nothing, so the page is not redrawn.
    if (!b) continue;
    // Leaves the editor's page on the screen; the stat list, for one, clears and redraws after the
    // call.
    if (b->command == StatCommand::Done) return;
    runCommand(b->command, index);
    drawStat(index);
  }
}
