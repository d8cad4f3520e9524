// Key scripts: the keys of a recorded game, each with the timer tick at
// which it is typed.
#include <algorithm>
#include <cctype>

#include "engine/engine.h"

namespace {

struct KeyName {
  const char *name;
  TypedKey key;
};

const KeyName keyNames[] = {
    {"up", {0, 0x48, false}},         {"down", {0, 0x50, false}},         {"left", {0, 0x4B, false}},
    {"right", {0, 0x4D, false}},      {"shift-up", {0, 0x48, true}},      {"shift-down", {0, 0x50, true}},
    {"shift-left", {0, 0x4B, true}},  {"shift-right", {0, 0x4D, true}},   {"space", {' ', 0x39, false}},
    {"enter", {13, 0x1C, false}},     {"esc", {27, 0x01, false}},         {"escape", {27, 0x01, false}},
    {"backspace", {8, 0x0E, false}},  {"pageup", {0, 0x49, false}},       {"pagedown", {0, 0x51, false}},
};

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(const std::string &s) {
  const std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

}  // namespace

std::string parseKeyScript(const std::string &text, std::vector<ScriptedKey> &out) {
  out.clear();
  std::int64_t tick = -1;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find_first_of(",\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string item = trimmed(text.substr(at, end - at));
    at = end + 1;
    if (item.empty()) continue;
    std::string key = item;
    const std::size_t colon = item.find(':');
    if (colon != std::string::npos && colon > 0 &&
        std::all_of(item.begin(), item.begin() + static_cast<long>(colon), [](char c) { return c >= '0' && c <= '9'; })) {
      if (colon > 12) return "Tick too large in the key script: " + item;
      tick = std::stoll(item.substr(0, colon));
      key = item.substr(colon + 1);
    }
    if (tick < 0) return "A key of the key script without its tick: " + item;
    if (key.empty()) return "A tick of the key script without its key: " + item;
    TypedKey typed;
    bool known = false;
    if (key.size() == 1 && static_cast<unsigned char>(key[0]) > ' ' && static_cast<unsigned char>(key[0]) < 127) {
      typed = typedCharacter(static_cast<std::uint8_t>(key[0]));
      known = true;
    } else {
      for (const KeyName &n : keyNames)
        if (lower(key) == n.name) {
          typed = n.key;
          known = true;
        }
    }
    if (!known) return "Unknown key in the key script: " + key;
    out.push_back(ScriptedKey{tick, typed});
  }
  std::stable_sort(out.begin(), out.end(), [](const ScriptedKey &a, const ScriptedKey &b) { return a.tick < b.tick; });
  return "";
}
