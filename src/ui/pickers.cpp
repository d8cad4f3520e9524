// The character and colour pickers: a 16 x 16 grid of every code, chosen
// by moving a marked cell or by typing its two hexadecimal digits.
#include "console/console.h"
#include "ui/dialog.h"
#include "ui/ui.h"

namespace {
constexpr int GridTop = 5;   // row of codes 0x00..0x0F
constexpr int GridLeft = 6;  // column of codes 0x?0

const char HexDigits[] = "0123456789ABCDEF";

int rowOf(int s) { return GridTop + s / 16; }
int colOf(int s) { return GridLeft + s % 16; }

// The four arrows around the selection are characters only, so they keep
// the grey on black of the cleared screen.
void drawMarkers(int s, bool visible) {
  putChar(GridTop - 1, colOf(s), visible ? 25 : ' ');
  putChar(GridTop + 16, colOf(s), visible ? 24 : ' ');
  putChar(rowOf(s), GridLeft - 1, visible ? 26 : ' ');
  putChar(rowOf(s), GridLeft + 16, visible ? 27 : ' ');
}

void drawGrid(const std::string &title, bool colours) {
  setColor(7, 0);
  clearScreen();
  moveTo(1, 1);
  setColor(15, 0);
  printText(title);
  setColor(3, 0);
  moveTo(3, GridLeft);
  printText(HexDigits);
  moveTo(GridTop + 17, GridLeft);
  printText(HexDigits);
  for (int high = 0; high < 16; ++high) {
    std::string digit(1, HexDigits[high]);
    moveTo(GridTop + high, GridLeft - 2);
    printText(digit);
    moveTo(GridTop + high, GridLeft + 17);
    printText(digit);
  }
  for (int d = 0; d < 256; ++d) {
    if (colours) putCell(rowOf(d), colOf(d), 7, d);
    else putCell(rowOf(d), colOf(d), d, 15);
  }
}

enum class PickCommand { Done, Back, On, RowUp, RowDown, TypeCode };

// Any hexadecimal digit shifts the code one place to the left and becomes
// its last digit.
const KeyRow<PickCommand> PickKeys[] = {
    {Enter, PickCommand::Done, "Take the code"},
    {Esc, PickCommand::Done, "Take the code"},
    {key(' '), PickCommand::Done, "Take the code"},
    {key('h'), PickCommand::Back, "One code back"},
    {Left, PickCommand::Back, "One code back"},
    {key('l'), PickCommand::On, "One code on"},
    {Right, PickCommand::On, "One code on"},
    {key('k'), PickCommand::RowUp, "Sixteen codes back"},
    {Up, PickCommand::RowUp, "Sixteen codes back"},
    {key('j'), PickCommand::RowDown, "Sixteen codes on"},
    {Down, PickCommand::RowDown, "Sixteen codes on"},
    {Tab, PickCommand::TypeCode, "Characters: the next key typed is the code"},
};

int hexValue(const Key &k) {
  if (k.length != 1) return -1;
  int c = k.code;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int pick(int start, bool characters) {
  int s = start & 255;
  drawGrid(characters ? "Select Character:" : "Select Color:", !characters);
  drawMarkers(s, true);
  moveTo(rowOf(s), colOf(s));
  for (;;) {
    Key k = waitKey();
    drawMarkers(s, false);
    const KeyRow<PickCommand> *row = findKey(PickKeys, k);
    if (row && row->command == PickCommand::Done) return s;
    if (int digit = hexValue(k); digit >= 0) {
      s = (s % 16) * 16 + digit;
    } else if (row) {
      switch (row->command) {
        case PickCommand::Done: break;
        case PickCommand::Back: s = (s + 255) & 255; break;
        case PickCommand::On: s = (s + 1) & 255; break;
        case PickCommand::RowUp: s = (s + 240) & 255; break;
        case PickCommand::RowDown: s = (s + 16) & 255; break;
        case PickCommand::TypeCode: {
          if (!characters) break;
          // Any key typed now is taken as the character itself, so codes
          // entered with Alt on the numeric pad reach the grid; an extended
          // key gives its first byte, 0.
          moveTo(1, 19);
          const Key typed = waitKey();
          s = typed.length == 1 ? typed.code : 0;
          break;
        }
      }
    }
    drawMarkers(s, true);
    moveTo(rowOf(s), colOf(s));
  }
}
}  // namespace

KeyTableHelp pickerKeyTable() {
  return {"character and colour pickers", {}, keyHelpOf(PickKeys), "",
          "the pickers open from many places and have no page of their own"};
}

int pickCharacter(int start) { return pick(start, true); }
int pickColor(int start) { return pick(start, false); }
