// Character and colour pickers: selection arithmetic modulo 256, hex digit
// entry, Tab in the character picker, and the grid and markers on screen.
#include "support.h"

class PickerTest : public UiTest {};

// Left and right change the selection by 1, up and down by 16, modulo 256: 255 + 16 = 271 gives
// 15. A hex digit makes it sixteen times itself plus the digit: 0x41 and 7 make 0x417, of which
// 0x17 remains.
TEST_F(PickerTest, KeysMoveTheSelectionModulo256) {
  // The given is the selection before.  Each row runs in the colour
  // picker, and in the character picker unless it types Tab, which the
  // character picker takes for a character.
  const KeyCase<int, int> cases[] = {
      {"h wraps below 0", 0, "h<enter>", 255},
      {"Left as h", 0, "<left><enter>", 255},
      {"k wraps above the top row", 0, "k<enter>", 240},
      {"Up as k", 0, "<up><enter>", 240},
      {"l wraps past 255", 255, "l<enter>", 0},
      {"Right as l", 255, "<right><enter>", 0},
      {"j wraps below the bottom row", 255, "j<enter>", 15},
      {"Down as j", 255, "<down><enter>", 15},
      {"a hex digit shifts in", 0x41, "7<enter>", 0x17},
      {"two hex digits", 0x41, "7f<enter>", 0x7F},
      {"upper-case hex; Esc takes the selection too", 0x41, "7F<esc>", 0x7F},
      {"Space takes the selection", 0, "c9<space>", 0xC9},
      {"moves add up", 0x30, "jjl<esc>", 0x51},
      {"other keys change nothing", 16, "q<tab>z<enter>", 16},
      {"j from the bottom row to the top", 0xF0, "j<enter>", 0x00},
      {"l from a row's end to the next row", 0x0F, "l<enter>", 0x10},
  };
  int colour = -1;
  runKeyCases(
      cases, [](int) {},
      [&](const auto &c) {
        // In the character picker, the row with Tab would take the z after it as the character and
        // not keep 16. That row runs in the colour picker alone.
        if (c.keys.find("<tab>") == std::string::npos) {
          int character = -1;
          runToEnd(c.keys, [&] { character = pickCharacter(c.given); });
          EXPECT_EQ(character, c.expected) << "the character picker";
        }
        runToEnd(c.keys, [&] { colour = pickColor(c.given); });
      },
      [&](const auto &) { return colour; });
}

TEST_F(PickerTest, TabTakesTheNextKeyAsTheCharacter) {
  // From selection 5.
  const KeyCase<AsLeft, int> cases[] = {
      {"a letter", {}, "<tab>Q<enter>", 'Q'},
      {"the next key is taken, whatever it is", {}, "<tab><esc><enter>", 27},
      {"an extended key gives its first byte", {}, "<tab><up><enter>", 0},
  };
  // Starting at -1 keeps the expected 0 of the extended key apart from a picker that returned
  // nothing.
  int got = -1;
  runKeyCases(cases, [](AsLeft) {}, dialogToEnd([&] { got = pickCharacter(5); }), [&](const auto &) { return got; });

  // Stopped after Tab, the picker waits for the character with the cursor behind its title: 17
  // letters, a blank, then column 19.
  runUntilKeysEnd("<tab>", [] { pickCharacter(5); });
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(screen.col, 19);
}

TEST_F(PickerTest, GridShowsEveryCode) {
  // Code s stands on row 5 + s / 16 and in column 6 + s % 16, so 0x41 is on row 9 in column 7. Hex
  // digits frame the grid on its four sides.
  runUntilKeysEnd("", [] { pickCharacter(0x41); });
  EXPECT_EQ(trimmed(row(1)), "Select Character:");
  EXPECT_EQ(attrAt(1, 1), 0x0F);
  EXPECT_EQ(row(3, 6, 21), "0123456789ABCDEF");
  EXPECT_EQ(row(22, 6, 21), "0123456789ABCDEF");
  EXPECT_EQ(attrAt(3, 6), 0x03);
  EXPECT_EQ(chAt(5, 4), '0');
  EXPECT_EQ(chAt(20, 23), 'F');
  EXPECT_EQ(attrAt(20, 23), 0x03);
  EXPECT_EQ(chAt(5 + 4, 6 + 1), 'A');
  EXPECT_EQ(attrAt(5 + 4, 6 + 1), 15);
  // The corners hold the first and last code. Code 0 is stored as itself and not as a blank.
  EXPECT_EQ(chAt(5, 6), 0);
  EXPECT_EQ(chAt(20, 21), 255);

  runUntilKeysEnd("", [] { pickColor(0x41); });
  EXPECT_EQ(trimmed(row(1)), "Select Color:");
  // The colour grid repeats character 7 and shows each code as the attribute of its cell.
  EXPECT_EQ(chAt(5 + 9, 6 + 12), 7);
  EXPECT_EQ(attrAt(5 + 9, 6 + 12), 0x9C);  // codes from 128 carry the blink bit
  EXPECT_EQ(attrAt(5, 6), 0x00);
}

TEST_F(PickerTest, MarkersFollowTheSelection) {
  // Four arrows point at the selected cell from outside the grid: down from row 4, up from row 21,
  // right from column 5 and left from column 22. The cursor is on the cell itself.
  auto expectMarkers = [](int s) {
    int r = 5 + s / 16, c = 6 + s % 16;
    EXPECT_EQ(chAt(4, c), 25) << s;
    EXPECT_EQ(chAt(21, c), 24) << s;
    EXPECT_EQ(chAt(r, 5), 26) << s;
    EXPECT_EQ(chAt(r, 22), 27) << s;
    EXPECT_EQ(attrAt(4, c), 0x07) << s;
    EXPECT_EQ(screen.row, r);
    EXPECT_EQ(screen.col, c);
  };
  runUntilKeysEnd("", [] { pickColor(0x41); });
  expectMarkers(0x41);

  // j adds 16 and l adds 1, so 0x41 becomes 0x52. Both row and column change, so all four arrows
  // have to move.
  runUntilKeysEnd("jl", [] { pickColor(0x41); });
  expectMarkers(0x52);
  // The old markers are blanked.
  EXPECT_EQ(chAt(4, 7), ' ');
  EXPECT_EQ(chAt(21, 7), ' ');
  EXPECT_EQ(chAt(9, 5), ' ');
  EXPECT_EQ(chAt(9, 22), ' ');
}
