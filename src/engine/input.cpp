// The game's input: keys typed into the PC's buffer, the game's own read
// with its buffer rule, and what reads keys inside a pass: text windows,
// the sidebar prompts and the end-of-game question.  Each of those reads
// lets one timer tick pass first; a read that finds no key acts as Esc.
#include <algorithm>

#include "engine/game.h"

TypedKey typedCharacter(std::uint8_t c) { return TypedKey{c, 0, false}; }
TypedKey typedExtended(std::uint8_t scan, bool shift) { return TypedKey{0, scan, shift}; }

void typeKey(GameState &g, const TypedKey &k) {
  // The PC's buffer holds 15 keys; it drops what is typed into a full one.
  if (g.input.keyboard.size() < KeyboardBufferSize) g.input.keyboard.push_back(k);
}

namespace {

// Keys of the script whose tick the clock has reached go into the buffer.
void typeDueKeys(GameState &g) {
  while (g.scriptNext < g.script.size() && g.script[g.scriptNext].tick <= g.clock) {
    const ScriptedKey &k = g.script[g.scriptNext++];
    if (g.scriptEnd < 0 || k.tick < g.scriptEnd) typeKey(g, k.key);
  }
}

constexpr std::size_t GameBufferSize = 255;

std::uint8_t upperCase(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; }

}  // namespace

void readInput(GameState &g) {
  typeDueKeys(g);
  GameInput &in = g.input;
  in.deltaX = 0;
  in.deltaY = 0;
  in.shift = false;
  // The keys come out of the PC's buffer as characters, an extended key as
  // 0 and its scan code.  The game takes 0, 1 and 2 alike as the prefix of
  // a scan code: Ctrl-A and Ctrl-B turn the next key into one.
  std::vector<BufferedKey> bytes;
  for (const TypedKey &k : in.keyboard) {
    if (k.character == 0) bytes.push_back({0, k.shift});
    bytes.push_back({k.character == 0 ? k.scan : k.character, k.shift});
  }
  in.keyboard.clear();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    BufferedKey b = bytes[i];
    if (b.code <= 2) {
      // A prefix with nothing after it (the game would wait for a key) is
      // dropped.
      if (++i == bytes.size()) break;
      b = BufferedKey{static_cast<std::uint8_t>(bytes[i].code | 0x80), bytes[i].shift};
    }
    if (in.buffer.size() < GameBufferSize) in.buffer.push_back(b);
  }
  if (in.buffer.empty()) {
    in.key = GameKeyNone;
    return;
  }
  const BufferedKey taken = in.buffer.front();
  // With more than one key waiting, the game keeps only the one before the
  // last: of "a, b" it reads a now and a again next time.
  if (in.buffer.size() == 1)
    in.buffer.clear();
  else
    in.buffer = {in.buffer[in.buffer.size() - 2]};
  in.key = taken.code;
  switch (in.key) {
    case GameKeyUp: case '8': in.deltaY = -1; break;
    case GameKeyLeft: case '4': in.deltaX = -1; break;
    case GameKeyRight: case '6': in.deltaX = 1; break;
    case GameKeyDown: case '2': in.deltaY = 1; break;
    default: break;
  }
  if (in.deltaX != 0 || in.deltaY != 0) in.shift = taken.shift;
}

void readModalInput(GameState &g) {
  if (g.hooks.waitForKey)
    g.hooks.waitForKey(g);
  else
    advanceClock(g);
  readInput(g);
  // Nobody pressed anything: taken as Esc.
  if (g.input.key == GameKeyNone) g.input.key = GameKeyEscape;
}

// ---- Text windows ---------------------------------------------------------------

namespace {

std::vector<std::string> windowLines(const std::vector<std::string> &lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string &l : lines) out.push_back(l.substr(0, 50));
  return out;
}

bool isLink(const std::string &line) { return !line.empty() && line[0] == '!'; }

// The line of a help window that starts with ":label", letters of either case.
int labelLine(const std::vector<std::string> &lines, const std::string &label) {
  const std::string wanted = ":" + label;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string &l = lines[i];
    if (l.size() < wanted.size()) continue;
    bool same = true;
    for (std::size_t c = 0; c < wanted.size() && same; ++c)
      same = upperCase(static_cast<std::uint8_t>(l[c])) == upperCase(static_cast<std::uint8_t>(wanted[c]));
    if (same) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace

std::string windowTitle(const GameState &g) {
  const GameWindow &w = g.window;
  if (!w.linkTitle) return w.title;
  const char *text = w.kind == GameWindowKind::Object ? "Press ENTER to select this" : "Press ENTER for more info";
  return std::string(1, static_cast<char>(174)) + text + std::string(1, static_cast<char>(175));
}

std::string runTextWindow(GameState &g, const std::string &title, const std::vector<std::string> &lines,
                          GameWindowKind kind) {
  if (lines.empty()) return "";
  GameWindow &w = g.window;
  w = GameWindow{};
  w.open = true;
  w.kind = kind;
  w.title = title.substr(0, 50);
  w.lines = windowLines(lines);
  w.position = 1;
  if (g.hooks.windowOpened) g.hooks.windowOpened(g);
  GameInput &in = g.input;
  std::string chosen;
  do {
    readModalInput(g);
    int next = w.position;
    if (in.deltaY != 0) {
      next += in.deltaY;
    } else if (in.shift || in.key == GameKeyEnter) {
      const std::string &line = w.lines[static_cast<std::size_t>(w.position - 1)];
      if (isLink(line)) {
        std::string link = line.substr(1, 20);
        link = link.substr(0, link.find(';'));
        if (!link.empty() && link[0] == '-') {
          std::string file = link.substr(1);
          if (file.find('.') == std::string::npos) file += ".HLP";
          std::vector<std::string> other;
          if (g.hooks.helpFile) other = g.hooks.helpFile(g, file);
          if (other.empty()) {
            w.open = false;
            return "";
          }
          w.lines = windowLines(other);
          w.position = 1;
          w.linkTitle = false;
          next = 1;
          in.key = GameKeyNone;
        } else if (w.kind == GameWindowKind::Object) {
          chosen = link;
        } else if (const int at = labelLine(w.lines, link); at > 0) {
          next = at;
          in.key = GameKeyNone;
        }
      }
    } else if (in.key == GameKeyPageUp) {
      next -= 14;
    } else if (in.key == GameKeyPageDown) {
      next += 14;
    }
    next = std::clamp(next, 1, static_cast<int>(w.lines.size()));
    if (next != w.position) {
      w.position = next;
      w.linkTitle = isLink(w.lines[static_cast<std::size_t>(next - 1)]);
    }
  } while (in.key != GameKeyEscape && in.key != GameKeyEnter && !in.shift);
  if (in.key == GameKeyEscape) {
    in.key = GameKeyNone;
    chosen.clear();
  }
  w.open = false;
  return chosen;
}

// ---- Prompts and the question -----------------------------------------------------

bool runPrompt(GameState &g, GamePromptKind kind, std::string &text, int width) {
  const std::string old = text;
  g.prompt.kind = kind;
  g.prompt.text = text;
  GameInput &in = g.input;
  bool first = true;
  do {
    readModalInput(g);
    const std::uint8_t k = in.key;
    if (static_cast<int>(text.size()) < width && k >= 32 && k < 128) {
      // The first key typed replaces the text shown, even one refused.
      if (first) text.clear();
      const std::uint8_t u = upperCase(k);
      if (kind == GamePromptKind::Debug)
        text += static_cast<char>(k);
      else if ((u >= 'A' && u <= 'Z') || (k >= '0' && k <= '9') || k == '-')
        text += static_cast<char>(u);
    } else if (k == GameKeyLeft || k == GameKeyBackspace) {
      if (!text.empty()) text.pop_back();
    }
    first = false;
    g.prompt.text = text;
  } while (in.key != GameKeyEnter && in.key != GameKeyEscape);
  g.prompt = GamePrompt{};
  if (in.key == GameKeyEscape) {
    text = old;
    return false;
  }
  return true;
}

void endGameQuestion(GameState &g) {
  GameInput &in = g.input;
  if (g.world.health <= 0) {
    g.exitRequested = true;
    drawBorder(g);
  } else {
    g.prompt = GamePrompt{GamePromptKind::EndGame, ""};
    for (;;) {
      readModalInput(g);
      const std::uint8_t k = upperCase(in.key);
      if (k == 'Y') {
        g.exitRequested = true;
        break;
      }
      if (k == 'N' || k == GameKeyEscape) break;
    }
    g.prompt = GamePrompt{};
  }
  in.key = GameKeyNone;
}

void saveGamePrompt(GameState &g) {
  std::string name = g.saveName;
  // An empty name saves nothing and is not kept: the next prompt offers
  // the last name saved under.
  if (!runPrompt(g, GamePromptKind::SaveName, name, 8) || name.empty()) return;
  g.saveName = name;
  packBoard(g);
  const std::vector<std::uint8_t> bytes = savedGameFileBytes(g);
  const std::string problem =
      g.hooks.writeSave ? g.hooks.writeSave(g, name + ".SAV", bytes) : std::string("Saving is not possible here");
  if (!problem.empty()) runTextWindow(g, "Error", {problem}, GameWindowKind::Help);
  unpackBoard(g, g.world.currentBoard);
}
