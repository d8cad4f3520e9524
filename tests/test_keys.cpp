// Terminal key decoding: escape sequences, Alt, UTF-8 and the cp437 table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal.h"

namespace {

// Feeds raw terminal bytes to the key decoder and compares the keys that come out, then checks the
// cp437 table in both directions. Keys are turned into text by describe() and describeAll(), so a
// failure shows readable names and a wrong shift flag counts as a difference. The table-driven
// tests go through decodeAll(), which feeds, flushes and drains a new decoder for each case. Tests
// of split input and of the Esc window call feed(), pending() and flushPending() themselves,
// because there the order of the calls is what matters.
std::string describe(const Key &k) {
  if (k.empty()) return "none";
  std::string s = k.length == 2 ? "ext " : "byte ";
  s += std::to_string(k.code);
  if (k.shift) s += " shift";
  return s;
}

std::string describeAll(const std::vector<Key> &keys) {
  std::string s;
  for (const Key &k : keys) s += "[" + describe(k) + "]";
  return s;
}

// Empties the decoder's queue, so later checks on the same decoder see just the keys fed after
// this point.
std::vector<Key> drain(KeyDecoder &d) {
  std::vector<Key> out;
  while (d.hasKey()) out.push_back(d.next());
  return out;
}

// Feeds the bytes at once, then lets the Alt window pass.
std::vector<Key> decodeAll(const std::string &bytes) {
  KeyDecoder d;
  d.feed(bytes);
  // Without this a trailing Esc or an unfinished sequence would stay pending and give no key.
  d.flushPending();
  return drain(d);
}

Key ext(int scan, bool shift = false) { return Key::ext(scan, shift); }
Key byte(int b, bool shift = false) { return Key::byte(b, shift); }

struct Case {
  const char *name;
  // A std::string rather than a char pointer, because the ctrl-@ case holds a zero byte, which
  // would end a C string at once.
  std::string bytes;
  std::vector<Key> keys;
};

}  // namespace

// The second parameter is 1 plus the modifier bits: shift 1, alt 2, ctrl 4. In "1;6H" 6 - 1 = 5,
// so ctrl and shift: ctrl-home's own code 119 with the shift flag. Shifted arrows keep their plain
// code and add the flag, while shift-F1 has a code of its own, 84. The numbers before "~" have
// gaps: F5 is 15 but F6 is 17.
TEST(KeyDecoder, SequencesGiveScanCodes) {
  const Case cases[] = {
      {"up", "\x1b[A", {ext(72)}},
      {"down", "\x1b[B", {ext(80)}},
      {"right", "\x1b[C", {ext(77)}},
      {"left", "\x1b[D", {ext(75)}},
      {"up ss3", "\x1bOA", {ext(72)}},
      {"home csi", "\x1b[H", {ext(71)}},
      {"home ss3", "\x1bOH", {ext(71)}},
      {"home 1~", "\x1b[1~", {ext(71)}},
      {"home 7~", "\x1b[7~", {ext(71)}},
      {"end csi", "\x1b[F", {ext(79)}},
      {"end ss3", "\x1bOF", {ext(79)}},
      {"end 4~", "\x1b[4~", {ext(79)}},
      {"end 8~", "\x1b[8~", {ext(79)}},
      {"insert", "\x1b[2~", {ext(82)}},
      {"delete", "\x1b[3~", {ext(83)}},
      {"pgup", "\x1b[5~", {ext(73)}},
      {"pgdn", "\x1b[6~", {ext(81)}},
      {"f1 ss3", "\x1bOP", {ext(59)}},
      {"f4 ss3", "\x1bOS", {ext(62)}},
      {"f1 11~", "\x1b[11~", {ext(59)}},
      {"f4 14~", "\x1b[14~", {ext(62)}},
      {"f5", "\x1b[15~", {ext(63)}},
      {"f6", "\x1b[17~", {ext(64)}},
      {"f7", "\x1b[18~", {ext(65)}},
      {"f8", "\x1b[19~", {ext(66)}},
      {"f9", "\x1b[20~", {ext(67)}},
      {"f10", "\x1b[21~", {ext(68)}},
      {"f1 linux console", "\x1b[[A", {ext(59)}},
      {"ctrl-home", "\x1b[1;5H", {ext(119)}},
      {"ctrl-end", "\x1b[1;5F", {ext(117)}},
      {"ctrl-insert", "\x1b[2;5~", {ext(146)}},
      {"shift-up", "\x1b[1;2A", {ext(72, true)}},
      {"shift-end", "\x1b[1;2F", {ext(79, true)}},
      {"ctrl-shift-home", "\x1b[1;6H", {ext(119, true)}},
      {"shift-delete", "\x1b[3;2~", {ext(83, true)}},
      {"shift-f1", "\x1b[1;2P", {ext(84, true)}},
      {"shift-tab", "\x1b[Z", {ext(15, true)}},
      {"sub-parameters ignored", "\x1b[1;2:1A", {ext(72, true)}},
  };
  for (const Case &c : cases) EXPECT_EQ(describeAll(decodeAll(c.bytes)), describeAll(c.keys)) << c.name;
}

// The codes follow the place of the key on a US keyboard, not the alphabet: q to p are 16 to 25. A
// shifted character gives the code of its key with the shift flag, so "!" is 120 like "1". Esc
// with "[" or "O" also opens longer sequences, so these become Alt keys when the window passes
// with nothing after them.
TEST(KeyDecoder, AltGivesKeyPositionScanCodes) {
  // Some literals are split after \x1b because a hex escape takes in every hex digit that follows:
  // "\x1ba" would be one escape, not Esc and a.
  const Case cases[] = {
      {"alt-q", "\x1bq", {ext(16)}},
      {"alt-p", "\x1bp", {ext(25)}},
      {"alt-[", "\x1b[", {ext(26)}},
      {"alt-]", "\x1b]", {ext(27)}},
      {"alt-a", "\x1b" "a", {ext(30)}},
      {"alt-;", "\x1b;", {ext(39)}},
      {"alt-'", "\x1b'", {ext(40)}},
      {"alt-`", "\x1b`", {ext(41)}},
      {"alt-backslash", "\x1b\\", {ext(43)}},
      {"alt-z", "\x1bz", {ext(44)}},
      {"alt-/", "\x1b/", {ext(53)}},
      {"alt-1", "\x1b" "1", {ext(120)}},
      {"alt-0", "\x1b" "0", {ext(129)}},
      {"alt--", "\x1b-", {ext(130)}},
      {"alt-=", "\x1b=", {ext(131)}},
      {"alt-shift-1", "\x1b!", {ext(120, true)}},
      {"alt-shift-0", "\x1b)", {ext(129, true)}},
      {"alt-shift-[", "\x1b{", {ext(26, true)}},
      {"alt-shift-a", "\x1b" "A", {ext(30, true)}},
      {"alt-shift-o", "\x1bO", {ext(24, true)}},
      {"alt-shift-;", "\x1b:", {ext(39, true)}},
      {"alt-shift-/", "\x1b?", {ext(53, true)}},
      {"alt-shift-=", "\x1b+", {ext(131, true)}},
      // No Alt scan code for these: the Esc stands alone.
      {"esc enter", "\x1b\r", {byte(27), byte(13)}},
      {"esc esc", "\x1b\x1b", {byte(27), byte(27)}},
      {"esc esc up", "\x1b\x1b[A", {byte(27), ext(72)}},
  };
  for (const Case &c : cases) EXPECT_EQ(describeAll(decodeAll(c.bytes)), describeAll(c.keys)) << c.name;
}

// A character is decoded from UTF-8 to its code point and then to a cp437 byte. Where that fails
// or no glyph exists, nothing comes out, and the x behind it shows that decoding picks up at the
// right byte. In "\xc3x" the x is no continuation byte, so the lead byte is dropped and x is kept.
// Backspace arrives as 0x7f or 0x08 and is 8 either way, while the house character gives 127.
TEST(KeyDecoder, PlainBytesAndUtf8) {
  const Case cases[] = {
      {"letter", "j", {byte('j')}},
      {"upper-case letter carries shift", "J", {byte('J', true)}},
      {"backspace", "\x7f", {byte(8)}},
      {"ctrl-h", "\x08", {byte(8)}},
      {"enter", "\r", {byte(13)}},
      {"tab", "\t", {byte(9)}},
      {"ctrl-s ctrl-q ctrl-z", "\x13\x11\x1a", {byte(19), byte(17), byte(26)}},
      {"ctrl-@", std::string(1, '\0'), {ext(3)}},
      {"e acute", "\xc3\xa9", {byte(130)}},
      {"light shade", "\xe2\x96\x91", {byte(176)}},
      {"smiley", "\xe2\x98\xba", {byte(1)}},
      {"house", "\xe2\x8c\x82", {byte(127)}},
      {"greek beta as sharp s", "\xce\xb2", {byte(225)}},
      {"no glyph: euro dropped", "\xe2\x82\xac" "x", {byte('x')}},
      {"no glyph: emoji dropped", "\xf0\x9f\x98\x80" "x", {byte('x')}},
      {"overlong dropped", "\xc0\xaf" "x", {byte('x')}},
      {"stray continuation dropped", "\x80x", {byte('x')}},
      {"broken sequence resumes", "\xc3x", {byte('x')}},
      {"surrogate dropped", "\xed\xa0\x80x", {byte('x')}},
  };
  for (const Case &c : cases) EXPECT_EQ(describeAll(decodeAll(c.bytes)), describeAll(c.keys)) << c.name;
}

// The x after a sequence shows where the decoder thinks it ends: stopping early would let the tail
// out as keys, stopping late would swallow the x. The long number is beyond 64 bits and must not
// wrap round to a known key. The last case is cut off by the flush and gives nothing, unlike a
// bare "\x1b[", which becomes Alt-[.
TEST(KeyDecoder, UnknownSequencesNeverLeak) {
  const Case cases[] = {
      {"paste markers", "\x1b[200~ab\x1b[201~", {byte('a'), byte('b')}},
      {"unknown tilde", "\x1b[99~x", {byte('x')}},
      {"unknown final", "\x1b[5ux", {byte('x')}},
      {"private reply", "\x1b[?1;2cx", {byte('x')}},
      {"sgr mouse", "\x1b[<0;10;5Mx", {byte('x')}},
      {"cursor report", "\x1b[12;40Rx", {byte('x')}},
      {"intermediate", "\x1b[1 qx", {byte('x')}},
      {"unknown ss3", "\x1bOzx", {byte('x')}},
      {"long digits", "\x1b[99999999999999999999~x", {byte('x')}},
      {"cut short at the window", "\x1b[1;5", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(describeAll(decodeAll(c.bytes)), describeAll(c.keys)) << c.name;
}

// Here the number before "u" is the key's code point in decimal, followed by the same modifier
// parameter as above. "97;4u" is a with 4 - 1 = 3, shift and alt, so scan code 30 with the shift
// flag. Ctrl turns a letter into its control byte, 97 to 1, and shift turns 106, j, into J.
TEST(KeyDecoder, KittyProtocolKeys) {
  const Case cases[] = {
      {"esc", "\x1b[27u", {byte(27)}},
      {"alt-a", "\x1b[97;3u", {ext(30)}},
      {"alt-shift-a", "\x1b[97;4u", {ext(30, true)}},
      {"alt-shift-1", "\x1b[49;4u", {ext(120, true)}},
      {"alt-[", "\x1b[91;3u", {ext(26)}},
      {"ctrl-a", "\x1b[97;5u", {byte(1)}},
      {"ctrl-shift-s", "\x1b[115;6u", {byte(19, true)}},
      {"shift-tab", "\x1b[9;2u", {ext(15, true)}},
      {"shift-enter", "\x1b[13;2u", {byte(13, true)}},
      {"backspace", "\x1b[127u", {byte(8)}},
      {"shift-letter", "\x1b[106;2u", {byte('J', true)}},
      {"e acute", "\x1b[233u", {byte(130)}},
      {"keypad key: private use", "\x1b[57399ux", {byte('x')}},
      {"event type ignored", "\x1b[97;3:1u", {ext(30)}},
  };
  for (const Case &c : cases) EXPECT_EQ(describeAll(decodeAll(c.bytes)), describeAll(c.keys)) << c.name;

  // Esc in the protocol needs no window; the query's answer is no key.
  KeyDecoder d;
  d.feed("\x1b[?1u\x1b[27u");
  EXPECT_TRUE(d.kittyReplied());
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(describeAll(drain(d)), describeAll({byte(27)}));
  KeyDecoder plain;
  // This reply ends in "c", not "u": a terminal describing itself, which says nothing about the
  // protocol.
  plain.feed("\x1b[?1;2c");
  EXPECT_FALSE(plain.kittyReplied());
}

// Asked for during play, the protocol reports repeats and releases as the
// sub-parameter of the modifiers; keys without one are presses.
TEST(KeyDecoder, KittyEventTypes) {
  struct EventCase {
    const char *name;
    std::string bytes;
    Key key;
    KeyEvent event;
  };
  const EventCase cases[] = {
      {"up pressed", "\x1b[A", ext(72), KeyEvent::Press},
      {"up pressed, said so", "\x1b[1;1:1A", ext(72), KeyEvent::Press},
      {"up repeated", "\x1b[1;1:2A", ext(72), KeyEvent::Repeat},
      {"up released", "\x1b[1;1:3A", ext(72), KeyEvent::Release},
      {"shift-right repeated", "\x1b[1;2:2C", ext(77, true), KeyEvent::Repeat},
      {"page down released", "\x1b[6;1:3~", ext(81), KeyEvent::Release},
      {"esc released", "\x1b[27;1:3u", byte(27), KeyEvent::Release},
      {"letter released", "\x1b[97;1:3u", byte('a'), KeyEvent::Release},
      {"unknown event: a press", "\x1b[1;1:9B", ext(80), KeyEvent::Press},
      {"sub-parameter of the code is no event", "\x1b[97:65;1u", byte('a'), KeyEvent::Press},
  };
  for (const EventCase &c : cases) {
    const std::vector<Key> keys = decodeAll(c.bytes);
    ASSERT_EQ(keys.size(), 1u) << c.name;
    EXPECT_EQ(describe(keys[0]), describe(c.key)) << c.name;
    EXPECT_EQ(static_cast<int>(keys[0].event), static_cast<int>(c.event)) << c.name;
  }
}

// The terminal's answers to the queries sent at start are no keys; each
// says what it answers, and the keys around them decode as ever.
TEST(KeyDecoder, AnswersToTheQueriesAreNoKeys) {
  struct Case {
    const char *name, *bytes;
    bool kitty, syncReplied, syncSupported, attributes;
  };
  const Case cases[] = {
      {"kitty flags", "\x1b[?1u", true, false, false, false},
      {"mode 2026 reset", "\x1b[?2026;2$y", false, true, true, false},
      {"mode 2026 set", "\x1b[?2026;1$y", false, true, true, false},
      {"mode 2026 always set", "\x1b[?2026;3$y", false, true, true, false},
      {"mode 2026 not known", "\x1b[?2026;0$y", false, true, false, false},
      {"mode 2026 never set", "\x1b[?2026;4$y", false, true, false, false},
      {"another mode's report", "\x1b[?1049;1$y", false, false, false, false},
      {"device attributes", "\x1b[?62;22c", false, false, false, true},
      {"all three in order", "\x1b[?0u\x1b[?2026;2$y\x1b[?65;1c", true, true, true, true},
      {"xterm: no kitty, no 2026", "\x1b[?2026;0$y\x1b[?64;1;2;6;9;15;18;21;22c", false, true, false, true},
  };
  for (const Case &c : cases) {
    KeyDecoder d;
    d.feed(std::string("a") + c.bytes + "b");
    EXPECT_FALSE(d.pending()) << c.name;
    EXPECT_EQ(describeAll(drain(d)), describeAll({byte('a'), byte('b')})) << c.name;
    EXPECT_EQ(d.kittyReplied(), c.kitty) << c.name;
    EXPECT_EQ(d.syncReplied(), c.syncReplied) << c.name;
    EXPECT_EQ(d.syncSupported(), c.syncSupported) << c.name;
    EXPECT_EQ(d.attributesReplied(), c.attributes) << c.name;
  }
}

TEST(KeyDecoder, SeveralKeysInOneRead) {
  // The q straight after ctrl-home stays a plain letter, and the q behind its own Esc is Alt-q
  // (16).
  EXPECT_EQ(describeAll(decodeAll("3l\x1b[A\x1b[1;5Hq\x1bq")),
            describeAll({byte('3'), byte('l'), ext(72), ext(119), byte('q'), ext(16)}));
}

TEST(KeyDecoder, IncompleteInputWaits) {
  KeyDecoder d;
  // A sequence split across reads completes on the next read.
  d.feed("\x1b[");
  EXPECT_FALSE(d.hasKey());
  EXPECT_TRUE(d.pending());
  d.feed("1;5");
  EXPECT_FALSE(d.hasKey());
  // H completes "\x1b[1;5H", gathered over three reads, and j in the same read is a key of its
  // own.
  d.feed("Hj");
  EXPECT_EQ(describeAll(drain(d)), describeAll({ext(119), byte('j')}));
  EXPECT_FALSE(d.pending());

  // A UTF-8 character split across reads.
  d.feed("\xe2\x96");
  EXPECT_FALSE(d.hasKey());
  // The third byte completes U+2591, the light shade, which is byte 176.
  d.feed("\x91");
  EXPECT_EQ(describeAll(drain(d)), describeAll({byte(176)}));
}

// No clock is needed: calling flushPending() stands for the window running out, and not calling it
// means the window is still open.
TEST(KeyDecoder, LoneEscIsDecidedByTheWindow) {
  KeyDecoder d;
  d.feed("\x1b");
  EXPECT_FALSE(d.hasKey());
  EXPECT_TRUE(d.pending());
  d.flushPending();
  EXPECT_EQ(describeAll(drain(d)), describeAll({byte(27)}));
  EXPECT_FALSE(d.pending());

  // Esc, then the window passes, then a letter: two keys, not Alt.
  d.feed("\x1b");
  // The flush settles the Esc as a key, so the q fed next has nothing to join.
  d.flushPending();
  d.feed("q");
  EXPECT_EQ(describeAll(drain(d)), describeAll({byte(27), byte('q')}));

  // Esc and the letter within the window (separate reads): Alt.
  d.feed("\x1b");
  d.feed("q");
  EXPECT_EQ(describeAll(drain(d)), describeAll({ext(16)}));

  // Keys before a trailing Esc come out at once.
  d.feed("ab\x1b");
  EXPECT_EQ(describeAll(drain(d)), describeAll({byte('a'), byte('b')}));
  EXPECT_TRUE(d.pending());
  d.flushPending();
  EXPECT_EQ(describeAll(drain(d)), describeAll({byte(27)}));
}

// Asking for a key when none is queued is allowed and gives an empty key.
TEST(KeyDecoder, NextOnEmptyIsEmpty) {
  KeyDecoder d;
  EXPECT_TRUE(d.next().empty());
}

// Bytes below 32 have glyphs too, and numbers outside 0 to 255, here -1 and 256, must give a
// blank.
TEST(Cp437, GlyphsOfTheChart) {
  struct G {
    int byte;
    const char *glyph;
  };
  const G glyphs[] = {
      {0, " "},     {1, "☺"},   {2, "☻"},   {3, "♥"},   {7, "•"},   {10, "◙"},  {13, "♪"},
      {16, "►"},    {24, "↑"},  {27, "←"},  {30, "▲"},  {31, "▼"},  {32, " "},  {65, "A"},
      {126, "~"},   {127, "⌂"}, {128, "Ç"}, {130, "é"}, {158, "₧"}, {176, "░"}, {178, "▓"},
      {179, "│"},   {196, "─"}, {201, "╔"}, {219, "█"}, {224, "α"}, {225, "ß"}, {227, "π"},
      {236, "∞"},   {249, "∙"}, {250, "·"}, {254, "■"}, {255, " "}, {-1, " "},  {256, " "},
  };
  for (const G &g : glyphs) EXPECT_STREQ(cp437Glyph(g.byte), g.glyph) << g.byte;
}

TEST(Cp437, EveryGlyphMapsBack) {
  // The table is one-to-one apart from the two blanks.
  for (int b = 1; b < 255; ++b) {
    // Read as unsigned, since plain char may be signed and bytes from 0x80 up would then be
    // negative and pass the ASCII test below.
    const auto *s = reinterpret_cast<const unsigned char *>(cp437Glyph(b));
    std::uint32_t cp;
    // Undoes UTF-8 of one to three bytes, enough for this chart. For é, C3 A9: (3 << 6) | 0x29 =
    // 0xE9.
    if (s[0] < 0x80) cp = s[0];
    else if (s[0] < 0xE0) cp = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    else cp = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    // The round trip alone would pass with another glyph in this place, so the house's code point
    // is pinned.
    if (b == 127) {
      EXPECT_EQ(cp, 0x2302u);
    }
    EXPECT_EQ(cp437FromUnicode(cp), b) << b;
  }
  // -1 says that the character has no cp437 byte.
  EXPECT_EQ(cp437FromUnicode(0x20AC), -1);   // euro sign
  EXPECT_EQ(cp437FromUnicode(0x1F600), -1);  // emoji
  EXPECT_EQ(cp437FromUnicode(0x00A0), 255);  // no-break space
}
