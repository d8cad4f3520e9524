// Keys by name: the PC keys as a keyboard read gives them, named once for
// the terminal's decoder, every key table and the key scripts of tests;
// and the row type of every key table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What happened to a key.  Terminals report presses only, their own
// repeats looking like presses, unless play asks for every event of a key
// that has them (see ConsoleBackend::keyEvents).
enum class KeyEvent : std::uint8_t { Press, Repeat, Release };

// A keyboard read: empty, one byte, or 0 followed by a scan code.
struct Key {
  std::uint8_t length = 0;   // 0 empty, 1 ordinary, 2 extended
  std::uint8_t code = 0;     // the byte, or the scan code of an extended key
  bool shift = false;        // Shift was reported with this key
  KeyEvent event = KeyEvent::Press;
  constexpr bool empty() const { return length == 0; }
  constexpr bool is(int byte) const { return length == 1 && code == byte; }
  constexpr bool isExt(int scan) const { return length == 2 && code == scan; }
  // The same key, whatever either Shift flag says.
  constexpr bool is(const Key &k) const { return length == k.length && code == k.code; }
  static constexpr Key byte(int b, bool shift = false) { return Key{1, static_cast<std::uint8_t>(b), shift}; }
  static constexpr Key ext(int scan, bool shift = false) { return Key{2, static_cast<std::uint8_t>(scan), shift}; }
  bool operator==(const Key &) const = default;
};

// ---- The names ---------------------------------------------------------------
// Tables and scripts write keys with these; the codes below are the only
// place the PC's numbers stand.

namespace keycodes {
// A key of the editing and cursor block: its scan code alone, with Ctrl
// and with Alt.  Shift only sets the Shift flag.
struct NavScans {
  int plain, ctrl, alt;
};
constexpr NavScans Up{72, 141, 152}, Down{80, 145, 160}, Right{77, 116, 157}, Left{75, 115, 155};
constexpr NavScans Home{71, 119, 151}, End{79, 117, 159}, PgUp{73, 132, 153}, PgDn{81, 118, 161};
constexpr NavScans Insert{82, 146, 162}, Delete{83, 147, 163};
constexpr NavScans Navigation[] = {Up, Down, Right, Left, Home, End, PgUp, PgDn, Insert, Delete};

// F1 to F12 change their scan code with Shift as well.
struct FunctionScans {
  int plain, shift, ctrl, alt;
};
constexpr FunctionScans Function[12] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
};

// Alt with a key gives the scan code of the key's position.  Each row is
// the unshifted and the shifted character of consecutive scan codes.
struct AltRow {
  const char *plain;
  const char *shifted;
  int firstScan;
};
constexpr AltRow AltRows[] = {
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
    {"\\", "|", 43},
    {"zxcvbnm,./", "ZXCVBNM<>?", 44},
    {"1234567890-=", "!@#$%^&*()_+", 120},
};

constexpr int CtrlAtScan = 3;     // Ctrl-@ (Ctrl-2): 0 and this scan code on the PC
constexpr int ShiftTabScan = 15;  // Shift-Tab: 0 and this scan code
}  // namespace keycodes

// A character as typed: letters, digits, punctuation, and the code page 437
// bytes above 127.
constexpr Key key(unsigned char c) { return Key::byte(c); }

constexpr Key Backspace = Key::byte(8);
constexpr Key Tab = Key::byte(9);
constexpr Key Enter = Key::byte(13);
constexpr Key Esc = Key::byte(27);

constexpr Key Up = Key::ext(keycodes::Up.plain), Down = Key::ext(keycodes::Down.plain);
constexpr Key Left = Key::ext(keycodes::Left.plain), Right = Key::ext(keycodes::Right.plain);
constexpr Key Home = Key::ext(keycodes::Home.plain), End = Key::ext(keycodes::End.plain);
constexpr Key PgUp = Key::ext(keycodes::PgUp.plain), PgDn = Key::ext(keycodes::PgDn.plain);
constexpr Key Insert = Key::ext(keycodes::Insert.plain), Delete = Key::ext(keycodes::Delete.plain);

// F1 to F12; the empty key for any other number.
constexpr Key F(int n) { return n >= 1 && n <= 12 ? Key::ext(keycodes::Function[n - 1].plain) : Key{}; }

// Ctrl with a letter (either case) or with [ \ ] ^ _: the control byte
// (so ctrl('i') is Tab and ctrl('[') is Esc).  Ctrl-@ is an extended key.
constexpr Key ctrl(char c) {
  if (c == '@') return Key::ext(keycodes::CtrlAtScan);
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c > '@' && c <= '_') return Key::byte(c - '@');
  return Key{};
}

// Alt with the key that types c: the scan code of that key's position,
// with the Shift flag for a shifted character (alt('!') is Alt-1 with
// Shift).  The empty key for a character on no such key.
constexpr Key alt(char c) {
  for (const keycodes::AltRow &row : keycodes::AltRows)
    for (int i = 0; row.plain[i] != '\0'; ++i) {
      if (c == row.plain[i]) return Key::ext(row.firstScan + i);
      if (c == row.shifted[i]) return Key::ext(row.firstScan + i, true);
    }
  return Key{};
}

// Ctrl and Alt with a cursor, editing or function key (ctrl(Home) is
// Ctrl-Home); the empty key for a key that has no such scan code.
constexpr Key ctrl(Key k) {
  if (k.length != 2) return Key{};
  for (const auto &n : keycodes::Navigation)
    if (k.code == n.plain) return Key::ext(n.ctrl);
  for (const auto &f : keycodes::Function)
    if (k.code == f.plain) return Key::ext(f.ctrl);
  return Key{};
}
constexpr Key alt(Key k) {
  if (k.length != 2) return Key{};
  for (const auto &n : keycodes::Navigation)
    if (k.code == n.plain) return Key::ext(n.alt);
  for (const auto &f : keycodes::Function)
    if (k.code == f.plain) return Key::ext(f.alt);
  return Key{};
}

// Shift with a key: the function keys and Tab have scan codes of their own
// with Shift; every other key keeps its code and carries the Shift flag.
constexpr Key shift(Key k) {
  if (k.is(Tab)) return Key::ext(keycodes::ShiftTabScan, true);
  if (k.length == 2)
    for (const auto &f : keycodes::Function)
      if (k.code == f.plain) return Key::ext(f.shift, true);
  k.shift = true;
  return k;
}

// ---- Key tables -----------------------------------------------------------------

// The label a help page gives a key: "^S", "F10", "Esc", "Ent", "BS",
// "Tab", "Spc", "Up", "Down", "Left", "Rght", "Home", "End", "PgUp",
// "PgDn", "Ins", "Del", "A-Q", or the character itself; "" for a key no
// page names on its own (Ctrl-Home, Shift-F1).
std::string helpLabel(const Key &k);

// A row of a key table: the key, what it runs, and what it does.  The
// description is the text of the key's line on the help page of the table,
// the line that has the key's helpLabel; a line may go on after it in
// parentheses, with the keys that share it or what a count does ("Cursor
// left" for " h Cursor left (Left arrow)").  A key that has no line of its
// own names the label of the line it shares in listedAs (Left: "h").
template <typename Command>
struct KeyRow {
  Key key;
  Command command;
  const char *does;
  const char *listedAs = nullptr;
};

// The row of a key in a table (the Shift flag is ignored), or null.
template <typename Row, std::size_t N>
constexpr const Row *findKey(const Row (&table)[N], const Key &k) {
  for (const auto &row : table)
    if (row.key.is(k)) return &row;
  return nullptr;
}

// A key table as its help pages see it, for the test that holds every
// table and TOLVEK.HLP together.
struct KeyHelp {
  Key key;
  std::string does;
  std::string listedAs;  // empty: the key has a line of its own
};
struct KeyTableHelp {
  std::string name;         // "normal mode", "board information"
  std::vector<int> topics;  // the help pages that list the keys; none: see unlisted
  std::vector<KeyHelp> rows;
  // Labels those pages hold besides the rows', blank-separated: keys the
  // table reads outside its rows (digits typed as a number, placement keys,
  // typed text) and lines that are no key of this table.
  std::string pageLabels;
  std::string unlisted;     // why no help page lists the keys of a table without topics
};

template <typename Row, std::size_t N>
std::vector<KeyHelp> keyHelpOf(const Row (&table)[N]) {
  std::vector<KeyHelp> rows;
  for (const auto &row : table) rows.push_back({row.key, row.does, row.listedAs ? row.listedAs : ""});
  return rows;
}
