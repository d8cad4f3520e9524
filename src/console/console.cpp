// Video memory, positioned printing and picture formatting, shared by both
// backends, and the in-memory backend that tests drive.
#include "console/console.h"

#include <chrono>
#include <cstring>
#include <map>

ScreenState screen;

namespace {
MemoryConsole defaultConsole;
ConsoleBackend *active = &defaultConsole;

void scrollUp() {
  std::memmove(screen.ch[0], screen.ch[1], sizeof(screen.ch[0]) * (ScreenRows - 1));
  std::memmove(screen.attr[0], screen.attr[1], sizeof(screen.attr[0]) * (ScreenRows - 1));
  int a = currentAttribute();
  for (int c = 0; c < ScreenCols; ++c) {
    screen.ch[ScreenRows - 1][c] = ' ';
    screen.attr[ScreenRows - 1][c] = static_cast<std::uint8_t>(a);
  }
}

void lineBreak() {
  screen.col = 1;
  if (screen.row >= ScreenRows) {
    scrollUp();
    screen.row = ScreenRows;
  } else {
    ++screen.row;
  }
}

std::string lineBuffer;  // text of the current line in line mode

// Keys typed while a macro runs, kept for after it.
struct TypedKeys {
  std::deque<Key> held;  // in the order they were typed
  int runs = 0;          // runs in progress: keys are held while above 0
};
TypedKeys typed;

// A key read from the backend.  While a run holds keys, Ctrl-C breaks it
// from inside whatever dialog is reading.
Key fromBackend(Key k) {
  if (typed.runs > 0 && k.is(BreakKeyCode)) throw BreakKey{};
  return k;
}

bool takeHeld(Key &k) {
  if (typed.runs > 0 || typed.held.empty()) return false;
  k = typed.held.front();
  typed.held.pop_front();
  return true;
}
}  // namespace

long long ConsoleBackend::clockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ConsoleBackend &console() { return *active; }
void setConsole(ConsoleBackend *backend) { active = backend ? backend : &defaultConsole; }
MemoryConsole &memoryConsole() { return defaultConsole; }

int currentAttribute() {
  return (screen.fg & 15) | ((screen.bg & 7) << 4) | (screen.fg >= 16 ? 128 : 0);
}

void clearScreen() {
  int a = currentAttribute();
  for (int r = 0; r < ScreenRows; ++r)
    for (int c = 0; c < ScreenCols; ++c) {
      screen.ch[r][c] = ' ';
      screen.attr[r][c] = static_cast<std::uint8_t>(a);
    }
  screen.row = 1;
  screen.col = 1;
}

void moveTo(int row, int col) {
  screen.row = row;
  screen.col = col;
}

void setColor(int fg, int bg) {
  screen.fg = fg & 31;
  screen.bg = bg & 7;
}
void setColor(int fg) { screen.fg = fg & 31; }

namespace {
void writeText(const std::string &text) {
  int a = currentAttribute();
  for (unsigned char c : text) {
    if (screen.row < 1 || screen.row > ScreenRows || screen.col < 1 || screen.col > ScreenCols)
      continue;  // off screen: dropped, never scrolled
    screen.ch[screen.row - 1][screen.col - 1] = c;
    screen.attr[screen.row - 1][screen.col - 1] = static_cast<std::uint8_t>(a);
    if (screen.col < ScreenCols) {
      ++screen.col;
    } else if (screen.row < ScreenRows) {
      screen.col = 1;
      ++screen.row;
    } else {
      screen.col = ScreenCols + 1;  // the last cell never scrolls
    }
  }
}
}  // namespace

void printText(const std::string &text) {
  if (console().lineMode()) {
    lineBuffer += text;
    return;
  }
  writeText(text);
  console().printed(false);
}

void printLine(const std::string &text) {
  if (console().lineMode()) {
    lineBuffer += text;
    console().writeLine(lineBuffer);
    lineBuffer.clear();
    return;
  }
  writeText(text);
  lineBreak();
  console().printed(true);
}

void printNumber(long n) { printText(numberText(n)); }

std::string formatUsing(const std::string &picture, std::initializer_list<long> values) {
  std::string out;
  auto next = values.begin();
  std::size_t i = 0;
  while (i < picture.size()) {
    char c = picture[i];
    if (c == '_') {
      if (i + 1 < picture.size()) out += picture[i + 1];
      i += 2;
      continue;
    }
    bool plus = c == '+' && i + 1 < picture.size() && picture[i + 1] == '#';
    if (c == '#' || plus) {
      std::size_t start = i;
      if (plus) ++i;
      while (i < picture.size() && picture[i] == '#') ++i;
      std::size_t width = i - start;
      long v = 0;
      if (next != values.end()) v = *next++;
      std::string digits = std::to_string(v < 0 ? -v : v);
      std::string field;
      if (plus) field = (v < 0 ? "-" : "+") + digits;
      else field = (v < 0 ? "-" : "") + digits;
      if (field.size() < width) field.insert(0, width - field.size(), ' ');
      out += field;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

void printUsing(const std::string &picture, std::initializer_list<long> values) {
  printText(formatUsing(picture, values));
}

void putCell(int row, int col, int ch, int attr) {
  if (row < 1 || row > ScreenRows || col < 1 || col > ScreenCols) return;
  screen.ch[row - 1][col - 1] = static_cast<std::uint8_t>(ch);
  screen.attr[row - 1][col - 1] = static_cast<std::uint8_t>(attr);
}
void putChar(int row, int col, int ch) {
  if (row < 1 || row > ScreenRows || col < 1 || col > ScreenCols) return;
  screen.ch[row - 1][col - 1] = static_cast<std::uint8_t>(ch);
}
void putAttr(int row, int col, int attr) {
  if (row < 1 || row > ScreenRows || col < 1 || col > ScreenCols) return;
  screen.attr[row - 1][col - 1] = static_cast<std::uint8_t>(attr);
}

void (*keyboardRead)(bool idle) = nullptr;

namespace {
// The user has stopped typing once no key came for this long; keys held
// down repeat faster.
constexpr auto QuietBeforeIdle = std::chrono::milliseconds(50);
std::chrono::steady_clock::time_point lastKeyRead;

void keyRead() {
  lastKeyRead = std::chrono::steady_clock::now();
  if (keyboardRead) keyboardRead(false);
}
}  // namespace

void keyboardIdle(bool blocking) {
  if (!keyboardRead) return;
  const bool quiet = typed.runs == 0 && std::chrono::steady_clock::now() - lastKeyRead >= QuietBeforeIdle;
  keyboardRead(blocking || quiet);
}

Key pollKey() {
  Key k;
  if (!takeHeld(k)) k = fromBackend(console().poll());
  if (!k.empty()) {
    screen.shift = k.shift;
    keyRead();
  }
  return k;
}

Key waitKey() {
  Key k;
  if (!takeHeld(k)) k = fromBackend(console().wait());
  screen.shift = k.shift;
  keyRead();
  return k;
}

void holdTypedKeys() { ++typed.runs; }
void releaseTypedKeys() {
  if (typed.runs > 0) --typed.runs;
}

bool breakKeyTyped() {
  if (keyboardRead) keyboardRead(false);
  for (;;) {
    const Key k = console().pollTyped();
    if (k.empty()) return false;
    if (k.is(Esc) || k.is(BreakKeyCode)) return true;
    typed.held.push_back(k);
  }
}

std::size_t keysHeld() { return typed.held.size(); }
void discardHeldKeys() { typed = TypedKeys{}; }

bool shiftHeld() { return screen.shift; }
void showBlockCursor() { screen.blockCursor = true; }

std::string screenRow(int row, int fromCol, int toCol) {
  std::string s;
  if (row < 1 || row > ScreenRows) return s;
  for (int c = fromCol; c <= toCol && c <= ScreenCols; ++c)
    if (c >= 1) s += static_cast<char>(screen.ch[row - 1][c - 1]);
  return s;
}

// ---- In-memory backend ----------------------------------------------------

// A script that runs out leaves the editor waiting for a user who has
// stopped typing: idle.
Key MemoryConsole::poll() {
  ++polls;
  if (keys.empty()) {
    if (emptyPolls > 0) {
      keyboardIdle(false);
      --emptyPolls;
      return Key{};
    }
    keyboardIdle(true);
    throw ScriptEnded{};
  }
  Key k = keys.front();
  keys.pop_front();
  return k;
}

// Unlike poll, the end of the script is no end of the test here: keys
// typed during a run may be the script's last.
Key MemoryConsole::pollTyped() {
  ++polls;
  if (keys.empty()) return Key{};
  Key k = keys.front();
  keys.pop_front();
  return k;
}

Key MemoryConsole::wait() {
  for (;;) {
    if (keys.empty()) {
      keyboardIdle(true);
      throw ScriptEnded{};
    }
    Key k = keys.front();
    keys.pop_front();
    if (!k.empty()) return k;  // an empty entry stands for a pause
  }
}

// A script's empty entry is a wait that lasts its whole time; a key comes
// at once.
Key MemoryConsole::waitFor(int timeoutMs) {
  ++polls;
  if (keys.empty()) throw ScriptEnded{};
  Key k = keys.front();
  keys.pop_front();
  if (k.empty() && timeoutMs > 0) timeMs += timeoutMs;
  return k;
}

Key parseKeyName(const std::string &name) {
  static const std::map<std::string, Key> named = {
      {"esc", Esc},         {"enter", Enter},     {"cr", Enter},           {"bs", Backspace},
      {"tab", Tab},         {"space", key(' ')},  {"lt", key('<')},        {"gt", key('>')},
      {"none", Key{}},      {"up", Up},           {"down", Down},          {"left", Left},
      {"right", Right},     {"home", Home},       {"end", End},            {"pgup", PgUp},
      {"pgdn", PgDn},       {"ins", Insert},      {"del", Delete},         {"c-home", ctrl(Home)},
      {"c-end", ctrl(End)}, {"c-ins", ctrl(Insert)}, {"f1", F(1)},         {"f2", F(2)},
      {"f3", F(3)},         {"f4", F(4)},         {"f5", F(5)},            {"f6", F(6)},
      {"f7", F(7)},         {"f8", F(8)},         {"f9", F(9)},            {"f10", F(10)},
  };
  auto it = named.find(name);
  if (it != named.end()) return it->second;
  // <c-x>: control letter; <a-x>: Alt with the key of an unshifted
  // character; <s-a-x>: with Shift.
  bool shifted = false;
  std::string n = name;
  if (n.rfind("s-", 0) == 0) {
    shifted = true;
    n = n.substr(2);
  }
  Key k;
  if (n.size() == 3 && n.rfind("c-", 0) == 0 && ((n[2] >= 'a' && n[2] <= 'z') || n[2] == '[')) k = ctrl(n[2]);
  else if (n.size() == 3 && n.rfind("a-", 0) == 0 && !alt(n[2]).shift) k = alt(n[2]);
  if (shifted && !k.empty()) k.shift = true;
  return k;
}

void MemoryConsole::type(const std::string &script) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    char c = script[i];
    if (c == '<') {
      auto end = script.find('>', i + 1);
      if (end != std::string::npos && end > i + 1) {
        std::string name = script.substr(i + 1, end - i - 1);
        bool ok = name == "none" || !parseKeyName(name).empty();
        if (ok) {
          keys.push_back(parseKeyName(name));
          i = end;
          continue;
        }
      }
    }
    // A capital letter comes with Shift, as from the keyboard.
    const Key typed = key(static_cast<unsigned char>(c));
    keys.push_back(c >= 'A' && c <= 'Z' ? shift(typed) : typed);
  }
}
