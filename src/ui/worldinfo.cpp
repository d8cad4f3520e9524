// The world information form: start board, the player's counters, the
// seven keys, the saved-game switch and the ten flags, by hot keys.
#include "console/console.h"
#include "session/session.h"
#include "ui/dialog.h"
#include "ui/ui.h"
#include "world/world.h"

namespace {
// One byte of each flag's field is its length, which leaves the rest for characters; these are
// bytes 1 to FlagCapacity in editFlag.
constexpr int FlagCapacity = WorldHeader::FlagSize - 1;

// A counter row: label text around its hot key, the number's picture and
// the field's limits.
struct Counter {
  int row;
  const char *before;   // label text before the hot key
  const char *letter;   // the hot key as drawn
  // Goes to printUsing as its picture, so the # places take the value and the text before them
  // completes the word begun by before and letter.
  const char *after;    // the rest of the label with the number's places
  const char *prompt;
  std::size_t field;
  // The largest value editNumber is asked to accept; 32767 is the top of the signed 16-bit field,
  // and Light stops earlier at 200.
  int maximum;
};

// These are positions in Counters, so both must keep the same order: Ammo is 1 and must name the
// row with the A. A counter inserted in one alone would make keys edit the wrong field.
enum CounterIndex { Health, Ammo, Gems, Torches, Score, Light, Energy, Time, Ticks };
const Counter Counters[] = {
    {5, "", "H", "ealth:   ######", "Health:", WorldHeader::Health, 32767},
    {6, "", "A", "mmo:     ######", "Ammo:", WorldHeader::Ammo, 32767},
    {7, "", "G", "ems:     ######", "Gems:", WorldHeader::Gems, 32767},
    {8, "", "T", "orches:  ######", "Torches:", WorldHeader::Torches, 32767},
    {9, "", "S", "core:    ######", "Score:", WorldHeader::Score, 32767},
    {10, "", "L", "ight:    ######", "Light:", WorldHeader::TorchCycles, 200},
    {11, "", "E", "nergy:   ######", "Energy:", WorldHeader::EnergizerCycles, 32767},
    {12, "Ti", "m", "e:     ######", "Time:", WorldHeader::Time, 32767},
    {13, "Tic", "k", "s:    ######", "Ticks:", WorldHeader::TimeTicks, 32767},
};

// One command serves a whole group of keys, and WorldAction's index tells its members apart; Done,
// StartBoard, SavedGame and Help leave the index at 0.
enum class WorldCommand { Done, StartBoard, Counter, HeldKey, SavedGame, Flag, Help };

struct WorldAction {
  WorldCommand command;
  int index = 0;  // the counter, the key 0 to 6 or the flag 0 to 9
};

// Letters in lower case: the capitals do the same.
const KeyRow<WorldAction> WorldKeys[] = {
    {Esc, {WorldCommand::Done}, "Done"},
    {Enter, {WorldCommand::Done}, "Done", "Esc"},
    {key('b'), {WorldCommand::StartBoard}, "Start board"},
    {key('h'), {WorldCommand::Counter, Health}, "Health (0 gives 100)"},
    {key('a'), {WorldCommand::Counter, Ammo}, "Ammo"},
    {key('g'), {WorldCommand::Counter, Gems}, "Gems"},
    {key('t'), {WorldCommand::Counter, Torches}, "Torches"},
    {key('s'), {WorldCommand::Counter, Score}, "Score"},
    {key('l'), {WorldCommand::Counter, Light}, "Light: torch cycles, up to 200"},
    {key('e'), {WorldCommand::Counter, Energy}, "Energizer cycles"},
    {key('m'), {WorldCommand::Counter, Time}, "Time"},
    {key('k'), {WorldCommand::Counter, Ticks}, "Time ticks"},
    {key('1'), {WorldCommand::HeldKey, 0}, "Key 1 held or not", "1-7"},
    {key('2'), {WorldCommand::HeldKey, 1}, "Key 2 held or not", "1-7"},
    {key('3'), {WorldCommand::HeldKey, 2}, "Key 3 held or not", "1-7"},
    {key('4'), {WorldCommand::HeldKey, 3}, "Key 4 held or not", "1-7"},
    {key('5'), {WorldCommand::HeldKey, 4}, "Key 5 held or not", "1-7"},
    {key('6'), {WorldCommand::HeldKey, 5}, "Key 6 held or not", "1-7"},
    {key('7'), {WorldCommand::HeldKey, 6}, "Key 7 held or not", "1-7"},
    {key('v'), {WorldCommand::SavedGame}, "Saved game, yes or no"},
    // With Shift, the flag is emptied instead.
    {alt('1'), {WorldCommand::Flag, 0}, "Edit flag 1"},
    {alt('2'), {WorldCommand::Flag, 1}, "Edit flag 2", "A-1"},
    {alt('3'), {WorldCommand::Flag, 2}, "Edit flag 3", "A-1"},
    {alt('4'), {WorldCommand::Flag, 3}, "Edit flag 4", "A-1"},
    {alt('5'), {WorldCommand::Flag, 4}, "Edit flag 5", "A-1"},
    {alt('6'), {WorldCommand::Flag, 5}, "Edit flag 6", "A-1"},
    {alt('7'), {WorldCommand::Flag, 6}, "Edit flag 7", "A-1"},
    {alt('8'), {WorldCommand::Flag, 7}, "Edit flag 8", "A-1"},
    {alt('9'), {WorldCommand::Flag, 8}, "Edit flag 9", "A-1"},
    {alt('0'), {WorldCommand::Flag, 9}, "Edit flag 10", "A-1"},
    {F(10), {WorldCommand::Help}, "This page"},
};

// Takes the key by value, so folding the case does not touch the caller's: 'H' is 72 + 32 = 104,
// 'h'. Only one-byte keys are folded; a longer key may have a code in the same range and must stay
// as it is.
const KeyRow<WorldAction> *lookUp(Key k) {
  if (k.length == 1 && k.code >= 'A' && k.code <= 'Z') k.code += 'a' - 'A';
  return findKey(WorldKeys, k);
}

void grey() { setColor(7, 0); }

// Leaves the print position just after the hot key and the colour grey, so the caller prints the
// rest of the label straight on.
void label(int row, const char *before, const char *letter) {
  moveTo(row, 1);
  grey();
  printText(before);
  setColor(15, 0);
  printText(letter);
  grey();
}

// Redraws everything from worldHeader, which is where each edit is stored, so no screen state has
// to be kept in step.
void drawForm() {
  WorldHeader &h = worldHeader;
  grey();
  clearScreen();
  drawTitleRow(false);
  drawRule();
  moveTo(3, 1);
  grey();
  printUsing("Max board:     ######", {h.i16(WorldHeader::LastBoard)});
  label(4, "Start ", "b");
  printUsing("oard:    #####", {h.i16(WorldHeader::StartBoard)});
  for (const auto &c : Counters) {
    label(c.row, c.before, c.letter);
    // Relies on the position left by label: for Time, "Ti", "m" and "e:" join to one word with the
    // hot key in the middle.
    printUsing(c.after, {h.i16(c.field)});
  }
  moveTo(14, 1);
  printText("Keys:");
  for (int i = 1; i <= 7; ++i) {
    // Keys are numbered from 1 on the screen but from 0 in the header, hence the - 1.
    bool held = h.u8(WorldHeader::Keys + i - 1) != 0;
    // Held and missing keys differ in both character and colour: key 3 stands in column 16, with
    // colour 11 when held and 3 when not.
    putCell(14, 13 + i, held ? 12 : 250, held ? 8 + i : i);
  }
  label(15, "Sa", "v");
  printText("ed game:   ");
  printText(h.u8(WorldHeader::SavedGame) != 0 ? "Yes" : "No ");
  for (int i = 0; i < 10; ++i) {
    moveTo(3 + i, 40);
    grey();
    // The tenth flag, index 9, is labelled 0, as its Alt key is.
    printText(std::string(" <") + "1234567890"[i] + ">   ");
    setColor(11, 1);
    printText(countedToText(h.flag(i), FlagCapacity));
    grey();
  }
  moveTo(16, 1);
}

void toggle(std::size_t field) {
  // Any nonzero byte counts as set and becomes 0, so a stored 5 goes to 0 and then to 1, never
  // back to 5.
  worldHeader.setU8(field, worldHeader.u8(field) == 0 ? 1 : 0);
}

void editFlag(int index) {
  // Points into the header itself, so the edit needs no step to store it.
  std::uint8_t *flag = worldHeader.flag(index);
  // Alt-1 with or without Shift reaches the same row of WorldKeys, so the Shift state is asked for
  // here; the flag is emptied without opening the input field.
  if (shiftHeld()) {
    textToCounted(flag, FlagCapacity, "");
    return;
  }
  editLine(flag, FlagCapacity);
  // Every character byte, the unused ones too, so the stored flag is upper
  // case whatever the length byte says.
  for (int i = 1; i <= FlagCapacity; ++i)
    if (flag[i] >= 'a' && flag[i] <= 'z') flag[i] = static_cast<std::uint8_t>(flag[i] - 'a' + 'A');
}

void runCommand(const WorldAction &action) {
  WorldHeader &h = worldHeader;
  switch (action.command) {
    case WorldCommand::Done: break;
    case WorldCommand::StartBoard:
      h.setI16(WorldHeader::StartBoard, static_cast<std::int16_t>(pickBoard(h.i16(WorldHeader::StartBoard), 0)));
      break;
    case WorldCommand::Counter: {
      const Counter &counter = Counters[action.index];
      // The result is held in v first, since a health of 0 is replaced before it is stored,
      // whether it was typed or already there.
      std::int16_t v = editNumber(counter.prompt, h.i16(counter.field), counter.maximum);
      // Health left at 0 would start the game dead.
      if (counter.field == WorldHeader::Health && v == 0) v = 100;
      h.setI16(counter.field, v);
      break;
    }
    // The index 0 to 6 is added to the first key's offset, so the seven key bytes must lie next to
    // each other.
    case WorldCommand::HeldKey: toggle(WorldHeader::Keys + action.index); break;
    case WorldCommand::SavedGame: toggle(WorldHeader::SavedGame); break;
    case WorldCommand::Flag: editFlag(action.index); break;
    // The topic number is also given in worldInfoKeyTable and must match it.
    case WorldCommand::Help: showHelp(9); break;
  }
}
}  // namespace

KeyTableHelp worldInfoKeyTable() {
  // SA-1: the Shift variant of the flag keys.
  return {"world information", {9}, keyHelpOf(WorldKeys), "SA-1", ""};
}

void editWorldInfo() {
  drawForm();
  for (;;) {
    const KeyRow<WorldAction> *row = lookUp(waitKey());
    if (!row) continue;
    // Returns without drawing; the form stays on the screen for the caller to replace. Edits have
    // already gone into worldHeader, so leaving by Esc does not undo them.
    if (row->command.command == WorldCommand::Done) return;
    runCommand(row->command);
    drawForm();
  }
}
