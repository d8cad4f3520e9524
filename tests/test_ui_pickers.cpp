// Character and colour pickers: selection arithmetic modulo 256, hex digit
// entry, Tab in the character picker, and the grid and markers on screen.
#include "support.h"

class PickerTest : public UiTest {};

TEST_F(PickerTest, KeysMoveTheSelectionModulo256) {
  struct Case {
    int start;
    const char *script;
    int result;
  };
  const Case cases[] = {
      {0, "h<enter>", 255},        {0, "<left><enter>", 255},
      {0, "k<enter>", 240},        {0, "<up><enter>", 240},
      {255, "l<enter>", 0},        {255, "<right><enter>", 0},
      {255, "j<enter>", 15},       {255, "<down><enter>", 15},
      {0x41, "7<enter>", 0x17},    {0x41, "7f<enter>", 0x7F},
      {0x41, "7F<esc>", 0x7F},     {0, "c9<space>", 0xC9},
      {0x30, "jjl<esc>", 0x51},    {16, "q<tab>z<enter>", 16},  // other keys change nothing
      {0xF0, "j<enter>", 0x00},    {0x0F, "l<enter>", 0x10},
  };
  for (const auto &c : cases) {
    int got = -1;
    runToEnd(c.script, [&] { got = pickCharacter(c.start); });
    if (std::string(c.script).find("<tab>") == std::string::npos) {
      EXPECT_EQ(got, c.result) << "character " << c.start << " " << c.script;
    }
    runToEnd(c.script, [&] { got = pickColor(c.start); });
    EXPECT_EQ(got, c.result) << "colour " << c.start << " " << c.script;
  }
}

TEST_F(PickerTest, TabTakesTheNextKeyAsTheCharacter) {
  int got = -1;
  runToEnd("<tab>Q<enter>", [&] { got = pickCharacter(5); });
  EXPECT_EQ(got, 'Q');
  runToEnd("<tab><esc><enter>", [&] { got = pickCharacter(5); });
  EXPECT_EQ(got, 27);  // the next key is taken, whatever it is
  runToEnd("<tab><up><enter>", [&] { got = pickCharacter(5); });
  EXPECT_EQ(got, 0);  // an extended key gives its first byte

  runUntilKeysEnd("<tab>", [] { pickCharacter(5); });
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(screen.col, 19);
}

TEST_F(PickerTest, GridShowsEveryCode) {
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
  EXPECT_EQ(chAt(5, 6), 0);
  EXPECT_EQ(chAt(20, 21), 255);

  runUntilKeysEnd("", [] { pickColor(0x41); });
  EXPECT_EQ(trimmed(row(1)), "Select Color:");
  EXPECT_EQ(chAt(5 + 9, 6 + 12), 7);
  EXPECT_EQ(attrAt(5 + 9, 6 + 12), 0x9C);  // codes from 128 carry the blink bit
  EXPECT_EQ(attrAt(5, 6), 0x00);
}

TEST_F(PickerTest, MarkersFollowTheSelection) {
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

  runUntilKeysEnd("jl", [] { pickColor(0x41); });
  expectMarkers(0x52);
  // The old markers are blanked.
  EXPECT_EQ(chAt(4, 7), ' ');
  EXPECT_EQ(chAt(21, 7), ' ');
  EXPECT_EQ(chAt(9, 5), ' ');
  EXPECT_EQ(chAt(9, 22), ' ');
}
