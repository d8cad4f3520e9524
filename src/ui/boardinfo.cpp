// The board information form: name, shots, exits, darkness, restart on
// zap, re-entry point and time limit of the current board, by hot keys.
#include "board/board.h"
#include "console/console.h"
#include "session/session.h"
#include "ui/dialog.h"
#include "ui/ui.h"
#include "world/check.h"
#include "world/world.h"

namespace {
enum class InfoCommand { Done, Name, Exit, Toggle, Number, Help };

// The members after the command have defaults, so a key row gives just what its command needs:
// Done and Help stop at the command, and Exit and Toggle add the field offset.
struct InfoAction {
  InfoCommand command;
  std::size_t field = 0;        // BoardInfo offset the command works on
  const char *prompt = nullptr;  // for the number fields
  int maximum = 0;
};

// Letters in lower case: the capitals select the same field.
const KeyRow<InfoAction> InfoKeys[] = {
    {Esc, {InfoCommand::Done}, "Done"},
    {Enter, {InfoCommand::Done}, "Done", "Esc"},
    {key('a'), {InfoCommand::Name}, "Board name"},
    {key('o'), {InfoCommand::Number, BoardInfo::MaxShots, "Shots:", 255}, "Shots the player may fire"},
    {key('n'), {InfoCommand::Exit, BoardInfo::ExitNorth}, "North exit"},
    {key('s'), {InfoCommand::Exit, BoardInfo::ExitSouth}, "South exit"},
    {key('w'), {InfoCommand::Exit, BoardInfo::ExitWest}, "West exit"},
    {key('e'), {InfoCommand::Exit, BoardInfo::ExitEast}, "East exit"},
    {key('d'), {InfoCommand::Toggle, BoardInfo::Dark}, "Dark or lit"},
    {key('z'), {InfoCommand::Toggle, BoardInfo::RestartOnZap}, "Restart when zapped, yes or no"},
    {key('x'), {InfoCommand::Number, BoardInfo::EnterX, "Enter X:", 255}, "Re-entry column"},
    {key('y'), {InfoCommand::Number, BoardInfo::EnterY, "Enter Y:", 255}, "Re-entry row"},
    {key('t'), {InfoCommand::Number, BoardInfo::TimeLimit, "Time limit:", 32767}, "Time limit"},
    {F(10), {InfoCommand::Help}, "This page"},
};

const KeyRow<InfoAction> *lookUp(Key k) {
  // The key is a copy, so folding it leaves the caller's key alone. A key whose length is not 1
  // passes unchanged even when its code lies between 'A' and 'Z'.
  if (k.length == 1 && k.code >= 'A' && k.code <= 'Z') k.code += 'a' - 'A';
  return findKey(InfoKeys, k);
}

void grey() { setColor(7, 0); }

// Ends in grey, so the rest of a label can follow without setting the colour again.
void hotKey(const char *letter) {
  setColor(15, 0);
  printText(letter);
  grey();
}

// The blank after "No" gives both answers the same width.
void printYesNo(int value) { printText(value != 0 ? "Yes" : "No "); }

// How the board stands against a limit of the game: light red once past it.
void limitText(bool past, const std::string &text) {
  if (past) setColor(12, 0);
  printText(text);
  grey();
}

// Draws the whole form from the current board's header and info, so a command just changes the
// data and lets the next call show it. The directory must be open, as the names of the exits'
// boards are read from it.
void drawForm(BinaryFile &directory) {
  std::int32_t estimate = measureBoard();
  const BoardInfo &info = board.info;
  grey();
  clearScreen();
  drawTitleRow(true);
  drawRule();

  moveTo(3, 1);
  printUsing("Board size: #######  [######]", {estimate, board.header.i16(BoardHeader::Size)});
  moveTo(3, 32);
  // The comparison is strict: a board of exactly GameMaxBoardSize bytes still shows in grey.
  limitText(estimate > GameMaxBoardSize,
            std::to_string(estimate) + " of " + std::to_string(GameMaxBoardSize) + " bytes the game plays");

  moveTo(4, 1);
  printText("N");
  hotKey("a");
  printText("me: ");
  setColor(11, 1);
  printText(countedToText(board.header.at(BoardHeader::Name), BoardHeader::NameCapacity));
  // Back to black before the blanks that run up to column 70, so the coloured background ends with
  // the name itself.
  grey();
  while (screen.col <= 70) printText(" ");

  moveTo(5, 1);
  printText("Sh");
  hotKey("o");
  printUsing("ts: ###", {info.u8(BoardInfo::MaxShots)});

  // Rows 6 to 9: "North: ###" and so on, the initial the key.
  for (int d = 0; d < 4; ++d) {
    const BoardExit &e = BoardExits[d];
    const int row = 6 + d;
    const std::string name = e.name;
    // Padding to five characters lines the numbers up: "north" leaves "orth:", and "east" leaves
    // "ast:" plus one blank.
    std::string rest = name.substr(1) + ":";
    rest.resize(5, ' ');
    int target = info.u8(e.field);
    moveTo(row, 1);
    // The arithmetic needs a name that begins with a lower-case letter: 'n' - 'a' + 'A' gives 'N'.
    // The 0 ends the string for hotKey.
    const char initial[2] = {static_cast<char>(name[0] - 'a' + 'A'), 0};
    hotKey(initial);
    printUsing(rest + " ###", {target});
    // Target 0 means no exit, so board 0's name is not looked up for it.
    if (target != 0) {
      moveTo(row, 18);
      setColor(2, 0);
      printText(boardNameFromDirectory(directory, target));
      grey();
    }
  }

  moveTo(10, 1);
  hotKey("D");
  printText("ark: ");
  printYesNo(info.u8(BoardInfo::Dark));

  moveTo(11, 1);
  printText("Restart if ");
  hotKey("z");
  printText("apped: ");
  printYesNo(info.u8(BoardInfo::RestartOnZap));

  moveTo(12, 1);
  printText("Enter ");
  hotKey("X");
  printUsing(": ###", {info.u8(BoardInfo::EnterX)});

  moveTo(13, 1);
  printText("Enter ");
  hotKey("Y");
  printUsing(": ###", {info.u8(BoardInfo::EnterY)});

  moveTo(14, 1);
  hotKey("T");
  printUsing("ime limit: ######", {info.i16(BoardInfo::TimeLimit)});

  moveTo(15, 1);
  printText("Stats: ");
  limitText(board.statCount() > GameMaxStatCount, std::to_string(board.statCount()) + " of " +
                                                       std::to_string(GameMaxStatCount) + " the game plays besides the player");
}

// The board list reads names from the board directory, so a new name is
// written there at once instead of waiting for the board to be stored.
// The directory is replaced by the write: the form reads the new one.
void writeNameThrough(BinaryFile &directory) {
  directory.close();
  // A failed write is reported and the form goes on: the new name stays in board.header, while the
  // directory file keeps the old one.
  if (!writeDirectoryEntry(board.number, board.header))
    reportOnClearedScreen(session.writeError, "The name is kept with the board.");
  // Reopened whether or not the write succeeded, because the caller draws the form from this
  // handle next.
  openSessionFile(directory, sessionFileName(0, BoardDirectoryNumber));
}
}  // namespace

KeyTableHelp boardInfoKeyTable() { return {"board information", {6}, keyHelpOf(InfoKeys), "", ""}; }

// Edits go straight into the board in memory, so there is nothing to cancel: Esc and Enter both
// just leave. The directory stays open for the whole loop, apart from its replacement in
// writeNameThrough.
void editBoardInfo() {
  BinaryFile directory;
  openSessionFile(directory, sessionFileName(0, BoardDirectoryNumber));
  drawForm(directory);
  for (;;) {
    const KeyRow<InfoAction> *row = lookUp(waitKey());
    // A key outside the table changes nothing, so the form is not redrawn.
    if (!row) continue;
    const InfoAction *b = &row->command;
    BoardInfo &info = board.info;
    switch (b->command) {
      case InfoCommand::Done:
        directory.close();
        return;
      case InfoCommand::Name:
        editLine(board.header.at(BoardHeader::Name), BoardHeader::NameCapacity);
        writeNameThrough(directory);
        break;
      case InfoCommand::Number:
        // The time limit is a 16-bit field and the other numbers are single bytes, which is why
        // their maximum in the key table is 255 and this one's is 32767. A new number field needs
        // the accessor that fits its width.
        if (b->field == BoardInfo::TimeLimit)
          info.setI16(b->field, editNumber(b->prompt, info.i16(b->field), b->maximum));
        else
          info.setU8(b->field, editNumber(b->prompt, info.u8(b->field), b->maximum));
        break;
      case InfoCommand::Exit:
        // Mode 1 makes board 0 in the list stand for no exit. The list opens the directory through
        // a handle of its own.
        info.setU8(b->field, pickBoard(info.u8(b->field), 1));
        break;
      case InfoCommand::Toggle:
        // A nonzero value counts as set, so a stored 2 becomes 0 and the next press gives 1.
        info.setU8(b->field, info.u8(b->field) == 0 ? 1 : 0);
        break;
      case InfoCommand::Help:
        showHelp(6);
        break;
    }
    // Needed even when no value changed, since the board list and the help page take over the
    // screen.
    drawForm(directory);
  }
}
