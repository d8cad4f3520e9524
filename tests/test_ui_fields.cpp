// Input fields and counted strings: the row-25 line and number fields
// driven by key scripts, and the two conversions.
#include "support.h"

namespace {
std::vector<std::uint8_t> counted(std::size_t capacity, const std::string &text) {
  std::vector<std::uint8_t> b(capacity + 1, 0);
  textToCounted(b.data(), capacity, text);
  return b;
}
}  // namespace

TEST(CountedStrings, ConversionsKeepToTheBuffer) {
  std::uint8_t empty[5] = {0, 'a', 'b', 'c', 'd'};
  EXPECT_EQ(countedToText(empty, 4), "");

  std::uint8_t three[5] = {3, 'a', 'b', 'c', 'd'};
  EXPECT_EQ(countedToText(three, 4), "abc");

  // A length byte beyond the capacity stops at the end of the buffer.
  std::uint8_t overlong[5] = {200, 'w', 'x', 'y', 'z'};
  EXPECT_EQ(countedToText(overlong, 4), "wxyz");

  auto b = counted(8, "hi");
  EXPECT_EQ(b, (std::vector<std::uint8_t>{2, 'h', 'i', ' ', ' ', ' ', ' ', ' ', ' '}));

  auto cut = counted(8, "TOOLONGNAME");
  EXPECT_EQ(cut[0], 8);
  EXPECT_EQ(countedToText(cut.data(), 8), "TOOLONGN");

  // No counted string holds more than 255 characters, whatever its size.
  auto huge = counted(300, std::string(400, 'q'));
  EXPECT_EQ(huge[0], 255);
  EXPECT_EQ(huge[255], 'q');
  EXPECT_EQ(huge[256], ' ');
  EXPECT_EQ(huge.size(), 301u);
}

class EditLineTest : public UiTest {};

TEST_F(EditLineTest, KeysChangeTheText) {
  // The given is the text before and the field's capacity.
  struct Field {
    const char *start;
    std::size_t capacity;
  };
  const KeyCase<Field, std::string> cases[] = {
      {"Backspace in an empty field", {"", 10}, "<bs><enter>", ""},
      {"typed characters", {"", 10}, "abc<enter>", "abc"},
      {"Backspace takes the last character", {"abc", 10}, "<bs><bs>x<enter>", "ax"},
      {"Esc empties the field", {"hello", 10}, "<esc><enter>", ""},
      {"Ctrl-Z empties the field", {"hello", 10}, "<c-z>yo<enter>", "yo"},
      {"the ninth character of eight places is dropped", {"", 8}, "123456789<enter>", "12345678"},
      {"extended keys and control codes type nothing", {"", 10}, "<up><f1><c-a><tab>a<a-q><enter>", "a"},
      {"codes 32 to 255 are typed", {"", 4}, "\xB0\xFF z<enter>", "\xB0\xFF z"},
      {"a full field takes nothing", {"full", 4}, "!<enter>", "full"},
  };
  Bytes b;
  runKeyCases(
      cases, [&](const Field &f) { b = counted(f.capacity, f.start); },
      [&](const auto &c) { runToEnd(c.keys, [&] { editLine(b.data(), c.given.capacity); }); },
      [&](const auto &c) {
        EXPECT_EQ(b.size(), c.given.capacity + 1);
        return countedToText(b.data(), c.given.capacity);
      });
}

TEST_F(EditLineTest, BackspaceLeavesTheByteAndEscBlanksThem) {
  auto b = counted(10, "");
  runToEnd("abc<bs><enter>", [&] { editLine(b.data(), 10); });
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[3], 'c');

  runToEnd("<esc><enter>", [&] { editLine(b.data(), 10); });
  EXPECT_EQ(b[0], 0);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(b[i], ' ') << i;
}

TEST_F(EditLineTest, FieldIsDrawnOnRow25) {
  auto b = counted(5, "ab");
  runUntilKeysEnd("", [&] { editLine(b.data(), 5); });
  EXPECT_EQ(row(25, 2, 3), "ab");
  EXPECT_EQ(attrAt(25, 2), 0x1F);
  for (int c = 4; c <= 6; ++c) {
    EXPECT_EQ(chAt(25, c), 250) << c;
    EXPECT_EQ(attrAt(25, c), 0x17) << c;
  }
  EXPECT_NE(chAt(25, 7), 250);  // five places, no more
  EXPECT_EQ(screen.col, 4);  // the cursor stands after the text

  runUntilKeysEnd("c<bs><bs>", [&] { editLine(b.data(), 5); });
  EXPECT_EQ(chAt(25, 3), 250);
  EXPECT_EQ(attrAt(25, 3), 0x17);
  EXPECT_EQ(screen.col, 3);
}

TEST_F(EditLineTest, EnterClearsColumnsOneTo78) {
  for (int c = 1; c <= 80; ++c) putCell(25, c, 'Z', 0x4E);
  auto b = counted(50, "name");
  runToEnd("<enter>", [&] { editLine(b.data(), 50); });
  EXPECT_EQ(row(25, 1, 78), std::string(78, ' '));
  EXPECT_EQ(attrAt(25, 1), 0x07);
  EXPECT_EQ(attrAt(25, 78), 0x07);
  EXPECT_EQ(row(25, 79, 80), "ZZ");
  EXPECT_EQ(attrAt(25, 80), 0x4E);
}

TEST_F(EditLineTest, OverlongLengthByteIsNotReadPastTheBuffer) {
  std::vector<std::uint8_t> b = {9, 'a', 'b', 'c'};
  runToEnd("<bs>z<enter>", [&] { editLine(b.data(), 3); });
  EXPECT_EQ(countedToText(b.data(), 3), "abz");
}

class EditNumberTest : public UiTest {};

TEST_F(EditNumberTest, KeysChangeTheValueWithinItsBounds) {
  // The given is the value before and the maximum.
  struct Field {
    int value, maximum;
  };
  const KeyCase<Field, int> cases[] = {
      {"259 is past the maximum: the digit is refused", {25, 255}, "9<enter>", 25},
      {"a digit is appended", {25, 255}, "2<enter>", 252},
      {"-, Down and _ stop at 0", {0, 255}, "-<down>_<enter>", 0},
      {"+, Up and = stop at the maximum", {255, 255}, "+<up>=<enter>", 255},
      {"+, Up and = add one each", {5, 300}, "++<up>=<enter>", 9},
      {"-, _ and Down take one each", {5, 300}, "-_<down><enter>", 2},
      {"Backspace takes the last digit", {123, 999}, "<bs><enter>", 12},
      {"Backspace on one digit leaves 0", {7, 999}, "<bs><enter>", 0},
      {"Space clears the value", {50, 100}, "<space><enter>", 0},
      {"Esc clears the value", {50, 100}, "<esc><enter>", 0},
      {"Ctrl-Z clears the value", {50, 100}, "<c-z><enter>", 0},
      {"digits after 0", {0, 255}, "12<enter>", 12},
      {"a digit up to the maximum", {3276, 32767}, "7<enter>", 32767},
      {"32768 is compared without overflowing", {3276, 32767}, "8<enter>", 3276},
      {"201 is past the maximum 200", {20, 200}, "1<enter>", 20},
      {"other keys change nothing", {4, 9}, "ab<left><f10>x<enter>", 4},
  };
  int got = 0;
  runKeyCases(
      cases, [](const Field &) {},
      [&](const auto &c) { runToEnd(c.keys, [&] { got = editNumber("Test:", c.given.value, c.given.maximum); }); },
      [&](const auto &) { return got; });
}

TEST_F(EditNumberTest, PromptAndValueOnRow25) {
  runUntilKeysEnd("", [] { editNumber("Shots:", 25, 255); });
  EXPECT_EQ(row(25, 1, 34), " Shots:" + std::string(22, ' ') + "   25");
  EXPECT_EQ(attrAt(25, 2), 0x0D);
  EXPECT_EQ(attrAt(25, 29), 0x0D);
  EXPECT_EQ(attrAt(25, 30), 0x1E);
  EXPECT_EQ(attrAt(25, 34), 0x1E);

  // Every key redraws the value, a refused one too.
  runUntilKeysEnd("2q", [] { editNumber("Shots:", 25, 255); });
  EXPECT_EQ(row(25, 30, 34), "  252");

  runToEnd("<enter>", [] { editNumber("Shots:", 25, 255); });
  EXPECT_EQ(row(25, 1, 78), std::string(78, ' '));
}

// A value of six places (a negative one read from a file) that becomes
// shorter leaves no digit behind: the cell after the five places shows
// again what it held before the field.
TEST_F(EditNumberTest, ShorterValueLeavesNoDigitBehind) {
  // The given is the value before; the expected columns 30 to 35 of row
  // 25, where column 35 held a Z before the field.
  const KeyCase<int, std::string> cases[] = {
      {"six places are shown", -32768, "", "-32768"},
      {"-32768 less one wraps to 32767", -32768, "-", "32767Z"},
      {"and less one more", -32768, "-_", "32766Z"},
      {"Backspace", -10000, "<bs>", "-1000Z"},
      {"Space", -10000, "<space>", "    0Z"},
      {"Backspace, then one more", -10000, "<bs>+", " -999Z"},
      {"five places leave the Z", -9999, "", "-9999Z"},
  };
  runKeyCases(
      cases, [](int) { putCell(25, 35, 'Z', 0x4E); },
      [&](const auto &c) { runUntilKeysEnd(c.keys, [&] { editNumber("Time limit:", c.given, 32767); }); },
      [](const auto &) {
        if (row(25, 35, 35) == "Z") {
          EXPECT_EQ(attrAt(25, 35), 0x4E);
        }
        return row(25, 30, 35);
      });
}
