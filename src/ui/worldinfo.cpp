// The world information form: start board, the player's counters, the
// seven keys, the saved-game switch and the ten flags, by hot keys.
#include "screen/console.h"
#include "session/session.h"
#include "ui/dialog.h"
#include "ui/ui.h"
#include "world/world.h"

namespace {
constexpr int FlagCapacity = WorldHeader::FlagSize - 1;

// A counter row: label text around its hot key, the number's picture and
// the field's limits.
struct Counter {
  int row;
  const char *before;   // label text before the hot key
  const char *letter;   // the hot key as drawn
  const char *after;    // the rest of the label with the number's places
  char key;             // lower-case key that edits it
  const char *prompt;
  std::size_t field;
  int maximum;
};

const Counter Counters[] = {
    {5, "", "H", "ealth:   ######", 'h', "Health:", WorldHeader::Health, 32767},
    {6, "", "A", "mmo:     ######", 'a', "Ammo:", WorldHeader::Ammo, 32767},
    {7, "", "G", "ems:     ######", 'g', "Gems:", WorldHeader::Gems, 32767},
    {8, "", "T", "orches:  ######", 't', "Torches:", WorldHeader::Torches, 32767},
    {9, "", "S", "core:    ######", 's', "Score:", WorldHeader::Score, 32767},
    {10, "", "L", "ight:    ######", 'l', "Light:", WorldHeader::TorchCycles, 200},
    {11, "", "E", "nergy:   ######", 'e', "Energy:", WorldHeader::EnergizerCycles, 32767},
    {12, "Ti", "m", "e:     ######", 'm', "Time:", WorldHeader::Time, 32767},
    {13, "Tic", "k", "s:    ######", 'k', "Ticks:", WorldHeader::TimeTicks, 32767},
};

void grey() { setColor(7, 0); }

void label(int row, const char *before, const char *letter) {
  moveTo(row, 1);
  grey();
  printText(before);
  setColor(15, 0);
  printText(letter);
  grey();
}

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
    printUsing(c.after, {h.i16(c.field)});
  }
  moveTo(14, 1);
  printText("Keys:");
  for (int i = 1; i <= 7; ++i) {
    bool held = h.u8(WorldHeader::Keys + i - 1) != 0;
    putCell(14, 13 + i, held ? 12 : 250, held ? 8 + i : i);
  }
  label(15, "Sa", "v");
  printText("ed game:   ");
  printText(h.u8(WorldHeader::SavedGame) != 0 ? "Yes" : "No ");
  for (int i = 0; i < 10; ++i) {
    moveTo(3 + i, 40);
    grey();
    printText(std::string(" <") + "1234567890"[i] + ">   ");
    setColor(11, 1);
    printText(countedToText(h.flag(i), FlagCapacity));
    grey();
  }
  moveTo(16, 1);
}

void toggle(std::size_t field) {
  worldHeader.setU8(field, worldHeader.u8(field) == 0 ? 1 : 0);
}

void editFlag(int index) {
  std::uint8_t *flag = worldHeader.flag(index);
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

// Runs the command of one key; false if the key has none.
bool runKey(const Key &k) {
  WorldHeader &h = worldHeader;
  if (k.length == 2) {
    if (k.code >= 120 && k.code <= 129) {
      editFlag(k.code - 120);
      return true;
    }
    if (k.code == 68) {
      showHelp(9);
      return true;
    }
    return false;
  }
  int c = k.code;
  if (c >= '1' && c <= '7') {
    toggle(WorldHeader::Keys + (c - '1'));
    return true;
  }
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c == 'b') {
    h.setI16(WorldHeader::StartBoard, static_cast<std::int16_t>(pickBoard(h.i16(WorldHeader::StartBoard), 0)));
    return true;
  }
  if (c == 'v') {
    toggle(WorldHeader::SavedGame);
    return true;
  }
  for (const auto &counter : Counters) {
    if (c != counter.key) continue;
    std::int16_t v = editNumber(counter.prompt, h.i16(counter.field), counter.maximum);
    // Health left at 0 would start the game dead.
    if (counter.field == WorldHeader::Health && v == 0) v = 100;
    h.setI16(counter.field, v);
    return true;
  }
  return false;
}
}  // namespace

void editWorldInfo() {
  drawForm();
  for (;;) {
    Key k = waitKey();
    if (k.is(13) || k.is(27)) return;
    if (runKey(k)) drawForm();
  }
}
