// The world search: the session's board files and program files read one
// after another, each text matched without regard to ASCII case.
#include "board/find.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>

#include "session/session.h"
#include "world/boardrecord.h"
#include "world/records.h"
#include "world/world.h"

namespace {

constexpr char LineEnd = 13;
constexpr std::size_t MessageCapacity = BoardInfo::EnterX - BoardInfo::Message - 1;  // 58

char folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string foldedText(std::string_view s) {
  std::string f(s);
  for (char &c : f) c = folded(c);
  return f;
}

// Where the folded needle first stands in s, or npos.
std::size_t findFolded(std::string_view s, const std::string &needle, std::string &scratch) {
  scratch.assign(s);
  for (char &c : scratch) c = folded(c);
  return scratch.find(needle);
}

// The text of a program file: its length field says how much of what
// follows it is text.
bool programText(int b, int stat, std::vector<std::uint8_t> &body, std::string_view &text) {
  if (!readProgramFileBody(b, stat, body) || body.size() < 2) return false;
  const int length = getI16(body.data());
  if (length <= 0) return false;
  const std::size_t n = std::min(static_cast<std::size_t>(length), body.size() - 2);
  text = std::string_view(reinterpret_cast<const char *>(body.data() + 2), n);
  return true;
}

void searchProgram(int b, int stat, std::string_view text, const std::string &needle, std::vector<WorldHit> &hits) {
  // The whole text is folded once; lines are then found in the copy.
  const std::string f = foldedText(text);
  int line = 1;
  std::size_t start = 0;
  while (start < f.size()) {
    std::size_t end = f.find(LineEnd, start);
    if (end == std::string::npos) end = f.size();
    const std::size_t at = std::string_view(f).substr(start, end - start).find(needle);
    if (at != std::string_view::npos)
      hits.push_back({WorldHit::Program, b, stat, line, std::string(text.substr(start, end - start)), at});
    start = end + 1;
    ++line;
  }
}

}  // namespace

WorldFind findInWorld(const std::string &text) {
  WorldFind found;
  const int last = worldHeader.i16(WorldHeader::LastBoard);
  if (last < 0) return found;
  found.boardNames.reserve(static_cast<std::size_t>(last) + 1);
  const std::string needle = foldedText(text);
  auto record = std::make_unique<BoardRecord>();
  std::vector<std::uint8_t> body;
  std::string scratch;
  for (int b = 0; b <= last; ++b) {
    readBoardFile(b, *record);
    const std::string name = countedToText(record->header.at(BoardHeader::Name), BoardHeader::NameCapacity);
    found.boardNames.push_back(name);
    if (needle.empty()) continue;
    if (std::size_t at = findFolded(name, needle, scratch); at != std::string::npos)
      found.hits.push_back({WorldHit::BoardName, b, -1, 0, name, at});
    const std::string message = countedToText(record->info.at(BoardInfo::Message), MessageCapacity);
    if (std::size_t at = findFolded(message, needle, scratch); at != std::string::npos)
      found.hits.push_back({WorldHit::BoardMessage, b, -1, 0, message, at});
    const int used = record->statsInUse();
    for (int s = 0; s < used; ++s) {
      // A bound stat runs its owner's program, which is searched there.
      if (record->stats[static_cast<std::size_t>(s)].programLength() <= 0) continue;
      std::string_view program;
      if (programText(b, s, body, program)) searchProgram(b, s, program, needle, found.hits);
    }
  }
  return found;
}
