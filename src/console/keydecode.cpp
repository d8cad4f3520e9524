// Decoding terminal input bytes into PC keys: escape sequences, Alt by Esc
// prefix, and UTF-8 characters turned into code page 437 bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/terminal.h"

namespace {

constexpr std::uint8_t EscByte = Esc.code;

// One step of decoding: how many bytes were used (0: more are needed)
// and the key they gave (empty when the bytes are dropped).
struct Step {
  std::size_t used = 0;
  Key key;
  TerminalReply reply = TerminalReply::None;  // the bytes were the terminal's answer to a query
};

// ---- Key tables -------------------------------------------------------------

// CSI number ~ keys: the number, then which key it is.
struct TildeKey {
  int number;
  Key key;
};
constexpr TildeKey TildeKeys[] = {
    {1, Home},   {2, Insert}, {3, Delete}, {4, End},    {5, PgUp},   {6, PgDn},   {7, Home},
    {8, End},    {11, F(1)},  {12, F(2)},  {13, F(3)},  {14, F(4)},  {15, F(5)},  {17, F(6)},
    {18, F(7)},  {19, F(8)},  {20, F(9)},  {21, F(10)}, {23, F(11)}, {24, F(12)},
};

// Final letters of CSI and SS3 sequences.
struct LetterKey {
  char letter;
  Key key;
};
constexpr LetterKey LetterKeys[] = {
    {'A', Up},   {'B', Down}, {'C', Right}, {'D', Left}, {'H', Home},
    {'F', End},  {'P', F(1)}, {'Q', F(2)},  {'R', F(3)}, {'S', F(4)},
};

// Alt with a key: the scan code of its position (the names' table).
Key altKey(std::uint8_t c) { return alt(static_cast<char>(c)); }

Key withShift(Key k, bool shift) {
  if (!k.empty()) k.shift = shift;
  return k;
}

// Modifier parameter of xterm-style sequences: 1 + a bit set of
// Shift 1, Alt 2, Ctrl 4.
struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
};
Modifiers modifiersFrom(int parameter) {
  Modifiers m;
  if (parameter < 2) return m;
  int bits = parameter - 1;
  m.shift = bits & 1;
  m.alt = bits & 2;
  m.ctrl = bits & 4;
  return m;
}

// A cursor, editing or function key with the modifiers of its sequence;
// Ctrl wins over Alt, Alt over Shift, and the Shift flag is kept in any case.
Key modifiedKey(Key k, Modifiers m) {
  return withShift(m.ctrl ? ctrl(k) : m.alt ? alt(k) : m.shift ? shift(k) : k, m.shift);
}

Key letterKey(std::uint8_t letter, Modifiers m) {
  for (const LetterKey &k : LetterKeys)
    if (letter == static_cast<std::uint8_t>(k.letter)) return modifiedKey(k.key, m);
  return Key{};
}

// The kitty keyboard protocol reports a key as its Unicode code point
// (unshifted) and the modifiers: Esc as 27 with no Alt window, and Alt,
// Ctrl and Shift exactly.
Key kittyKey(int code, Modifiers m) {
  if (code <= 0 || code >= 0xE000) return Key{};  // keypad and media keys: private use
  if (code == Tab.code && m.shift) return shift(Tab);
  if (code < 32 || code == 127) {
    // Only Esc, Enter, Tab and Backspace are reported by their control code.
    const Key k = code == Esc.code ? Esc : code == Enter.code ? Enter : code == Tab.code ? Tab
                : code == 127 ? Backspace : Key{};
    return withShift(k, m.shift);
  }
  if (m.alt && code < 128) {
    Key k = altKey(static_cast<std::uint8_t>(code));
    if (!k.empty() && m.shift) k.shift = true;
    return k;
  }
  if (m.ctrl && code < 128) {
    int c = code >= 'a' && code <= 'z' ? code - 32 : code;
    if (c >= '@' && c <= '_') return Key::byte(c - '@', m.shift);
    return Key{};
  }
  int byte = cp437FromUnicode(static_cast<std::uint32_t>(code));
  if (byte < 0) return Key{};
  if (m.shift && byte >= 'a' && byte <= 'z') byte -= 32;
  return Key::byte(byte, m.shift || (byte >= 'A' && byte <= 'Z'));
}

// ---- Sequences --------------------------------------------------------------

// CSI parameters: numbers separated by ';'; sub-parameters after ':' are
// ignored.  Values are capped so that long digit strings cannot overflow.
std::vector<int> parameters(const std::uint8_t *p, std::size_t n) {
  std::vector<int> out(1, 0);
  bool sub = false;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t c = p[i];
    if (c == ';') {
      out.push_back(0);
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
      if (out.back() < 100000) out.back() = out.back() * 10 + (c - '0');
    }
  }
  return out;
}

// The event of a key in the kitty keyboard protocol: the sub-parameter
// after the modifiers ("CSI 1;1:3A" releases Up); a press without one.
KeyEvent eventOf(const std::uint8_t *p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && p[i] != ';') ++i;
  ++i;
  while (i < n && p[i] != ':' && p[i] != ';') ++i;
  if (i + 1 >= n || p[i] != ':') return KeyEvent::Press;
  switch (p[i + 1]) {
    case '2': return KeyEvent::Repeat;
    case '3': return KeyEvent::Release;
    default: return KeyEvent::Press;
  }
}

Key withEvent(Key k, KeyEvent event) {
  if (!k.empty()) k.event = event;
  return k;
}

// What a private CSI sequence (ESC [ ? parameters intermediates final)
// answers: the kitty protocol query (CSI ? flags u), the report of mode
// 2026 (CSI ? 2026 ; state $ y: 1 set, 2 reset, 3 always set, 0 or 4 not
// to be had) or the primary device attributes (CSI ? ... c).
TerminalReply replyOf(const std::uint8_t *params, std::size_t n, const std::uint8_t *between, std::size_t betweenLength,
                      std::uint8_t last) {
  if (last == 'u' && betweenLength == 0) return TerminalReply::Kitty;
  if (last == 'c' && betweenLength == 0) return TerminalReply::DeviceAttributes;
  if (last == 'y' && betweenLength == 1 && between[0] == '$') {
    std::vector<int> p = parameters(params, n);
    if (p.size() == 2 && p[0] == 2026)
      return p[1] >= 1 && p[1] <= 3 ? TerminalReply::SyncUpdate : TerminalReply::NoSyncUpdate;
  }
  return TerminalReply::None;
}

// A CSI sequence longer than this without its final byte is not a key.
constexpr std::size_t MaxSequence = 64;

// Bytes after ESC [ : parameters 0x30-0x3F, intermediates 0x20-0x2F, then
// a final byte 0x40-0x7E.
Step decodeCsi(const std::uint8_t *b, std::size_t n, bool final) {
  std::size_t i = 2;
  // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E.
  if (n >= 3 && b[2] == '[') {
    if (n < 4) return final ? Step{3, Key{}} : Step{};
    if (b[3] >= 'A' && b[3] <= 'E') return Step{4, F(b[3] - 'A' + 1)};
    return Step{4, Key{}};
  }
  std::size_t paramStart = i;
  while (i < n && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
  std::size_t paramEnd = i;
  while (i < n && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
  if (i >= n) {
    if (i > MaxSequence) return Step{i, Key{}};
    if (!final) return Step{};
    // Alt-[ on its own; a sequence cut short is dropped.
    if (n == 2) return Step{2, altKey('[')};
    return Step{n, Key{}};
  }
  std::uint8_t last = b[i];
  if (last < 0x40 || last > 0x7E) {
    // Not a sequence: ESC [ was Alt-[ and what follows is typed on.
    if (i == 2) return Step{2, altKey('[')};
    return Step{i, Key{}};
  }
  std::size_t used = i + 1;
  if (paramEnd > paramStart && b[paramStart] >= 0x3C) {
    // Private: replies and mouse reports, never keys.
    if (b[paramStart] != '?') return Step{used, Key{}};
    return Step{used, Key{}, replyOf(b + paramStart + 1, paramEnd - paramStart - 1, b + paramEnd, i - paramEnd, last)};
  }
  if (i != paramEnd) return Step{used, Key{}};                                    // intermediates: not a key
  std::vector<int> p = parameters(b + paramStart, paramEnd - paramStart);
  Modifiers m = p.size() >= 2 ? modifiersFrom(p[1]) : Modifiers{};
  const KeyEvent event = eventOf(b + paramStart, paramEnd - paramStart);
  if (last == '~') {
    for (const TildeKey &k : TildeKeys)
      if (k.number == p[0]) return Step{used, withEvent(modifiedKey(k.key, m), event)};
    return Step{used, Key{}};  // 200~ and 201~ (paste) and the unknown
  }
  if (last == 'u') return Step{used, withEvent(kittyKey(p[0], m), event)};
  if (last == 'Z') return Step{used, shift(Tab)};
  // A cursor position report also ends in R; only 1;mR is F3.
  if (last == 'R' && p[0] > 1) return Step{used, Key{}};
  return Step{used, withEvent(letterKey(last, m), event)};
}

// ESC O: a final letter, possibly after a modifier digit (old xterm).
Step decodeSs3(const std::uint8_t *b, std::size_t n, bool final) {
  std::size_t i = 2;
  while (i < n && b[i] >= '0' && b[i] <= '9' && i < 4) ++i;
  if (i >= n) {
    if (!final) return Step{};
    if (n == 2) return Step{2, altKey('O')};
    return Step{n, Key{}};
  }
  std::uint8_t last = b[i];
  if (last < 0x40 || last > 0x7E) {
    if (i == 2) return Step{2, altKey('O')};
    return Step{i, Key{}};
  }
  Modifiers m = i > 2 ? modifiersFrom(b[i - 1] - '0') : Modifiers{};
  if (last == 'M') return Step{i + 1, Enter};  // keypad Enter
  return Step{i + 1, letterKey(last, m)};
}

// A UTF-8 character, kept when code page 437 has its glyph.
Step decodeUtf8(const std::uint8_t *b, std::size_t n, bool final) {
  std::uint8_t lead = b[0];
  std::size_t length;
  std::uint32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return Step{1, Key{}};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= n) return final ? Step{n, Key{}} : Step{};
    if ((b[i] & 0xC0) != 0x80) return Step{i, Key{}};  // broken: resume at the stray byte
    cp = (cp << 6) | (b[i] & 0x3F);
  }
  static constexpr std::uint32_t Least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < Least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Step{length, Key{}};
  int byte = cp437FromUnicode(cp);
  if (byte < 0) return Step{length, Key{}};
  return Step{length, Key::byte(byte)};
}

Key plainKey(std::uint8_t c) {
  if (c == 127) return Backspace;
  if (c == 0) return ctrl('@');
  return Key::byte(c, c >= 'A' && c <= 'Z');
}

Step decodeOne(const std::uint8_t *b, std::size_t n, bool final) {
  std::uint8_t c = b[0];
  if (c >= 0x80) return decodeUtf8(b, n, final);
  if (c != EscByte) return Step{1, plainKey(c)};
  if (n < 2) return final ? Step{1, Esc} : Step{};
  if (b[1] == '[') return decodeCsi(b, n, final);
  if (b[1] == 'O') return decodeSs3(b, n, final);
  Key alt = altKey(b[1]);
  if (!alt.empty()) return Step{2, alt};
  // Esc before a key that has no Alt scan code (another Esc, Enter, a
  // control key): the Esc stands alone.
  return Step{1, Esc};
}

}  // namespace

void KeyDecoder::feed(const std::uint8_t *bytes, std::size_t n) {
  buffer_.insert(buffer_.end(), bytes, bytes + n);
  decode(false);
}

Key KeyDecoder::next() {
  if (ready_.empty()) return Key{};
  Key k = ready_.front();
  ready_.erase(ready_.begin());
  return k;
}

void KeyDecoder::flushPending() { decode(true); }

void KeyDecoder::decode(bool final) {
  std::size_t i = 0;
  while (i < buffer_.size()) {
    Step s = decodeOne(buffer_.data() + i, buffer_.size() - i, final);
    if (s.used == 0) break;
    if (!s.key.empty()) ready_.push_back(s.key);
    switch (s.reply) {
      case TerminalReply::Kitty: kittyReplied_ = true; break;
      case TerminalReply::SyncUpdate: syncReplied_ = syncSupported_ = true; break;
      case TerminalReply::NoSyncUpdate: syncReplied_ = true; break;
      case TerminalReply::DeviceAttributes: attributesReplied_ = true; break;
      case TerminalReply::None: break;
    }
    i += s.used;
  }
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(i));
}
