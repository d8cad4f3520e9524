// The tile inspector: the raw kind, colour byte and stat index of the cell
// under the editor cursor, with the cursor moved and the cell changed in
// place, bypassing all stat bookkeeping.
#include <algorithm>

#include "board/board.h"
#include "data/elements.h"
#include "console/console.h"
#include "session/session.h"
#include "ui/dialog.h"
#include "ui/ui.h"

namespace {
// Shows one cell on a full-screen page and runs a key loop over it. A placement key writes its
// kind straight into the cell; other keys are looked up in the table and passed to runCommand. The
// position is the board's own cursor, so moves made here remain after the page closes. After each
// handled key except Done, the cursor is clamped and the page redrawn from the board. Changes land
// at once, and leaving undoes none.
enum class TileCommand { Done, Up, Down, Left, Right, ToPlayer, TextKind, Recolour, HelpPlacement, HelpKeys };

const KeyRow<TileCommand> TileKeys[] = {
    {Esc, TileCommand::Done, "Done"},
    {Enter, TileCommand::Done, "Done", "Esc"},
    {key('e'), TileCommand::Done, "Done", "Esc"},
    {key('k'), TileCommand::Up, "Cursor up"},
    {Up, TileCommand::Up, "Cursor up", "k"},
    {key('j'), TileCommand::Down, "Cursor down"},
    {Down, TileCommand::Down, "Cursor down", "j"},
    {key('h'), TileCommand::Left, "Cursor left"},
    {Left, TileCommand::Left, "Cursor left", "h"},
    {key('l'), TileCommand::Right, "Cursor right"},
    {Right, TileCommand::Right, "Cursor right", "l"},
    {ctrl('z'), TileCommand::ToPlayer, "Cursor to the player"},
    // The digit names the text kind: 1 blue to 7 white.
    {key('1'), TileCommand::TextKind, "Text kind 1", "1-7"},
    {key('2'), TileCommand::TextKind, "Text kind 2", "1-7"},
    {key('3'), TileCommand::TextKind, "Text kind 3", "1-7"},
    {key('4'), TileCommand::TextKind, "Text kind 4", "1-7"},
    {key('5'), TileCommand::TextKind, "Text kind 5", "1-7"},
    {key('6'), TileCommand::TextKind, "Text kind 6", "1-7"},
    {key('7'), TileCommand::TextKind, "Text kind 7", "1-7"},
    {key('c'), TileCommand::Recolour, "Colour, or text character"},
    {key(' '), TileCommand::Recolour, "Colour, or text character"},
    {F(9), TileCommand::HelpPlacement, "The placement keys"},
    {F(10), TileCommand::HelpKeys, "This page"},
};

// Must run before the cell is read or written: runCommand steps without a bounds check, so Left
// from column 1 gives 0, which comes back here as 1.
void clampCursor() {
  board.cursorY = static_cast<std::int16_t>(std::clamp<int>(board.cursorY, 1, BoardHeight));
  board.cursorX = static_cast<std::int16_t>(std::clamp<int>(board.cursorX, 1, BoardWidth));
}

void drawTileInfo() {
  int x = board.cursorX, y = board.cursorY;
  setColor(7, 0);
  clearScreen();
  drawTitleRow(true);
  moveTo(1, 66);
  printUsing("(##_,##)", {x, y});
  drawRule();

  moveTo(3, 1);
  setColor(7, 0);
  printText("Kind:   ");
  setColor(15, 0);
  printText(elementNameOf(board.kindAt(x, y)));
  moveTo(4, 1);
  setColor(7, 0);
  printText("Color:  ");
  setColor(15, 0);
  printText(twoHex(board.colourAt(x, y)));
  moveTo(5, 1);
  setColor(7, 0);
  printText("Stat:   ");
  int s = board.statIndexAt(x, y);
  // A negative index means the cell has no stat. Index 0 is a real one, the player's, and prints
  // as a number.
  if (s < 0) {
    setColor(4, 0);
    printText("NIL");
  } else {
    setColor(10, 0);
    printUsing("###", {s});
  }
}

void runCommand(TileCommand command, const Key &k) {
  // Both references are bound to the cell under the cursor on entry; the moves below do not rebind
  // them.
  std::int16_t &kind = board.kindAt(board.cursorX, board.cursorY);
  std::int16_t &colour = board.colourAt(board.cursorX, board.cursorY);
  switch (command) {
    case TileCommand::Done: break;
    case TileCommand::Up: --board.cursorY; break;
    case TileCommand::Down: ++board.cursorY; break;
    case TileCommand::Left: --board.cursorX; break;
    case TileCommand::Right: ++board.cursorX; break;
    case TileCommand::ToPlayer:
      board.cursorX = static_cast<std::int16_t>(board.stats[0].x());
      board.cursorY = static_cast<std::int16_t>(board.stats[0].y());
      break;
    // The digit's character code gives the kind: '1' is 49 and becomes 47, '7' is 55 and becomes
    // 53. The colour byte stays, and from then on counts as a character.
    case TileCommand::TextKind: kind = static_cast<std::int16_t>(k.code - 2); break;
    // The pickers have no cancel: Esc takes the marked code, so leaving at once stores the old low
    // byte again.
    case TileCommand::Recolour:
      // Above the last ordinary kind the colour byte holds a character.
      colour = static_cast<std::int16_t>(kind > 46 ? pickCharacter(colour & 255) : pickColor(colour & 255));
      break;
    case TileCommand::HelpPlacement: showHelp(4); break;
    case TileCommand::HelpKeys: showHelp(8); break;
  }
}
}  // namespace

KeyTableHelp inspectorKeyTable() { return {"tile inspector", {8}, keyHelpOf(TileKeys), "Alt", ""}; }

void inspectTile() {
  clampCursor();
  drawTileInfo();
  for (;;) {
    Key k = waitKey();
    // Two-byte keys that are not placement keys, such as the arrows, still reach the table.
    if (k.length == 2 && isPlacementScan(k.code)) {
      board.kindAt(board.cursorX, board.cursorY) = static_cast<std::int16_t>(keyKindOf(k.code));
    } else {
      const KeyRow<TileCommand> *b = findKey(TileKeys, k);
      if (!b) continue;
      // Done ends here with the page still on screen, so its case in runCommand has nothing to do.
      if (b->command == TileCommand::Done) return;
      runCommand(b->command, k);
    }
    clampCursor();
    drawTileInfo();
  }
}
