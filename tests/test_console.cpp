// Console: picture formatting, printing and the in-memory backend.
#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"

// A run of # is a field with the number set to the right, and an underscore makes the next
// character literal: "_#### " with 7 is a plain #, a field of three and a space. A minus sign
// takes up a place of the field, and a leading + adds one place and puts the sign right before the
// digits.
TEST(PrintUsing, Pictures) {
  struct Case { const char *picture; std::initializer_list<long> values; const char *out; };
  const Case cases[] = {
      {"(##_,##)", {5, 3}, "( 5, 3)"},
      {"_#### ", {7}, "#  7 "},
      {"###/### ", {3, 12}, "  3/ 12 "},
      {"+#####", {1}, "    +1"},
      {"+#####", {-1}, "    -1"},
      {"ST###", {255}, "ST255"},
      {"####", {9999}, "9999"},
      {" ###", {-5}, "  -5"},
      {"#######  [######]", {1234, -1}, "   1234  [    -1]"},
  };
  for (const auto &c : cases) EXPECT_EQ(formatUsing(c.picture, c.values), c.out) << c.picture;
}

// The key names against the codes the PC gives: a name that drifted would
// make every table that uses it answer another key.
TEST(KeyNames, GiveThePcCodes) {
  struct Case {
    const char *what;
    // Written out as raw codes, so that a wrong constant or helper cannot agree with itself.
    Key named, pc;
  };
  // Key::byte holds a character code and Key::ext an extended one; a second argument of true means
  // shift was held. Key{} is the answer for combinations without a code, such as ctrl('1') or
  // F(13). F(1) to F(10) run from 59 to 68, but F(11) jumps to 133. Alt codes follow the place on
  // the keyboard, not the alphabet: 'q' is 16 and 'a' is 30. A shifted character shares the code
  // of its key, so alt('!') is 120 like alt('1'), with shift set.
  const Case cases[] = {
      {"key('h')", key('h'), Key::byte('h')},        {"key(219)", key(219), Key::byte(219)},
      {"Esc", Esc, Key::byte(27)},                   {"Enter", Enter, Key::byte(13)},
      {"Tab", Tab, Key::byte(9)},                    {"Backspace", Backspace, Key::byte(8)},
      {"ctrl('s')", ctrl('s'), Key::byte(19)},       {"ctrl('S')", ctrl('S'), Key::byte(19)},
      {"ctrl('a')", ctrl('a'), Key::byte(1)},        {"ctrl('z')", ctrl('z'), Key::byte(26)},
      {"ctrl('[')", ctrl('['), Key::byte(27)},       {"ctrl('_')", ctrl('_'), Key::byte(31)},
      {"ctrl('@')", ctrl('@'), Key::ext(3)},         {"ctrl('1')", ctrl('1'), Key{}},
      {"Up", Up, Key::ext(72)},                      {"Down", Down, Key::ext(80)},
      {"Left", Left, Key::ext(75)},                  {"Right", Right, Key::ext(77)},
      {"Home", Home, Key::ext(71)},                  {"End", End, Key::ext(79)},
      {"PgUp", PgUp, Key::ext(73)},                  {"PgDn", PgDn, Key::ext(81)},
      {"Insert", Insert, Key::ext(82)},              {"Delete", Delete, Key::ext(83)},
      {"ctrl(Home)", ctrl(Home), Key::ext(119)},     {"ctrl(End)", ctrl(End), Key::ext(117)},
      {"ctrl(Insert)", ctrl(Insert), Key::ext(146)}, {"ctrl(Up)", ctrl(Up), Key::ext(141)},
      {"alt(Left)", alt(Left), Key::ext(155)},       {"alt(Delete)", alt(Delete), Key::ext(163)},
      {"F(1)", F(1), Key::ext(59)},                  {"F(10)", F(10), Key::ext(68)},
      {"F(11)", F(11), Key::ext(133)},               {"F(12)", F(12), Key::ext(134)},
      {"F(0)", F(0), Key{}},                         {"F(13)", F(13), Key{}},
      {"shift(F(1))", shift(F(1)), Key::ext(84, true)}, {"ctrl(F(10))", ctrl(F(10)), Key::ext(103)},
      {"alt(F(12))", alt(F(12)), Key::ext(140)},     {"shift(Tab)", shift(Tab), Key::ext(15, true)},
      {"shift(Up)", shift(Up), Key::ext(72, true)},  {"ctrl(Tab)", ctrl(Tab), Key{}},
      {"alt('q')", alt('q'), Key::ext(16)},          {"alt('p')", alt('p'), Key::ext(25)},
      {"alt(']')", alt(']'), Key::ext(27)},          {"alt('a')", alt('a'), Key::ext(30)},
      {"alt('\\'')", alt('\''), Key::ext(40)},       {"alt('z')", alt('z'), Key::ext(44)},
      {"alt('/')", alt('/'), Key::ext(53)},          {"alt('1')", alt('1'), Key::ext(120)},
      {"alt('0')", alt('0'), Key::ext(129)},         {"alt('=')", alt('='), Key::ext(131)},
      {"alt('!')", alt('!'), Key::ext(120, true)},   {"alt('{')", alt('{'), Key::ext(26, true)},
      {"alt(' ')", alt(' '), Key{}},
  };
  for (const auto &c : cases) EXPECT_EQ(c.named, c.pc) << c.what;
}

// Every name key scripts accept, with the key it stands for.
TEST(KeyNames, ScriptNames) {
  struct Case {
    const char *name;
    Key key;
  };
  // The prefixes c-, a- and s- stand for ctrl, alt and shift, with s- in front when combined.
  // Names are stricter than the key helpers: ctrl('S') works but "a-Q" is refused, and "f11" is no
  // name although F(11) has a code.
  const Case cases[] = {
      {"esc", Key::byte(27)},       {"enter", Key::byte(13)},    {"cr", Key::byte(13)},
      {"bs", Key::byte(8)},         {"tab", Key::byte(9)},       {"space", Key::byte(32)},
      {"lt", Key::byte('<')},       {"gt", Key::byte('>')},      {"up", Key::ext(72)},
      {"down", Key::ext(80)},       {"left", Key::ext(75)},      {"right", Key::ext(77)},
      {"home", Key::ext(71)},       {"end", Key::ext(79)},       {"pgup", Key::ext(73)},
      {"pgdn", Key::ext(81)},       {"ins", Key::ext(82)},       {"del", Key::ext(83)},
      {"c-home", Key::ext(119)},    {"c-end", Key::ext(117)},    {"c-ins", Key::ext(146)},
      {"f1", Key::ext(59)},         {"f5", Key::ext(63)},        {"f9", Key::ext(67)},
      {"f10", Key::ext(68)},        {"c-a", Key::byte(1)},       {"c-z", Key::byte(26)},
      {"c-[", Key::byte(27)},       {"s-c-i", Key::byte(9, true)}, {"a-q", Key::ext(16)},
      {"a-]", Key::ext(27)},        {"a-'", Key::ext(40)},       {"a-/", Key::ext(53)},
      {"a-1", Key::ext(120)},       {"a-=", Key::ext(131)},      {"s-a-w", Key::ext(17, true)},
      {"s-a-5", Key::ext(124, true)},
      // Not names: typed as their characters.
      {"c-1", Key{}},               {"a-Q", Key{}},              {"a-!", Key{}},
      {"s-esc", Key{}},             {"f11", Key{}},              {"x", Key{}},
  };
  for (const auto &c : cases) EXPECT_EQ(parseKeyName(c.name), c.key) << c.name;
  // f1 is 58 + 1 = 59 and f10 is 68, without a gap.
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(parseKeyName("f" + std::to_string(n)), Key::ext(58 + n)) << n;
  // The letter's place in the alphabet: c-a is 1, c-z is 26.
  for (char c = 'a'; c <= 'z'; ++c) EXPECT_EQ(parseKeyName(std::string("c-") + c), Key::byte(c - 'a' + 1)) << c;

  MemoryConsole console;
  console.type("aA<up><x><none><s-a-a>");
  const std::vector<Key> want = {Key::byte('a'), Key::byte('A', true), Key::ext(72), Key::byte('<'),
                                 Key::byte('x'), Key::byte('>'),       Key{},        Key::ext(30, true)};
  // Comparing the whole queue also catches a lost key, an extra one or a changed order.
  EXPECT_EQ(std::vector<Key>(console.keys.begin(), console.keys.end()), want);
}

TEST(KeyNames, HelpLabels) {
  struct Case {
    Key key;
    const char *label;
  };
  // An empty label means the key has none to show, as for ctrl(Home), the code 200 or the empty
  // key. Letters under ctrl and alt are shown as capitals, plain ones as typed. Shift is dropped
  // from an alt key, so shift(alt('1')) is still "A-1", but a shifted F(1) gets no label and does
  // not pass for plain F1.
  const Case cases[] = {
      {Esc, "Esc"},        {Enter, "Ent"},       {Tab, "Tab"},         {Backspace, "BS"},
      {key(' '), "Spc"},   {key('h'), "h"},      {key('?'), "?"},      {key('~'), "~"},
      {ctrl('s'), "^S"},   {ctrl('a'), "^A"},    {F(1), "F1"},         {F(10), "F10"},
      {Up, "Up"},          {Right, "Rght"},      {PgDn, "PgDn"},       {Delete, "Del"},
      {alt('q'), "A-Q"},   {alt('1'), "A-1"},    {alt('-'), "A--"},    {shift(alt('1')), "A-1"},
      {ctrl(Home), ""},    {shift(F(1)), ""},    {key(200), ""},       {Key{}, ""},
  };
  for (const auto &c : cases) EXPECT_EQ(helpLabel(c.key), c.label) << c.label;
}
