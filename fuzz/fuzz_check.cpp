// Fuzz target: the world check and the object-language reader.  The input
// is checked as a world file, on one thread and on two (the findings must
// be the same), and read as one program: every line by the line reader,
// whose spans must cover the line's bytes in order, and every label
// search of the index against the game's own search.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "oop/oop.h"
#include "support.h"
#include "world/check.h"

namespace {

// Every finding as one line, in the order handed on.
class Lines : public FindingSink {
 public:
  std::string text;
  std::string &begin(const FindingPlace &place) override {
    text += place.limit ? "L " : "N ";
    text += place.code;
    text += ' ' + std::to_string(place.board) + ':' + std::to_string(place.stat) + ':' + std::to_string(place.line) + ' ';
    return text;
  }
  void end() override { text += '\n'; }
  std::unique_ptr<FindingSink> newPart() override { return std::make_unique<Lines>(); }
  void takePart(FindingSink &part) override {
    auto &lines = static_cast<Lines &>(part);
    text += lines.text;
    lines.text.clear();
  }
};

void fail() { std::abort(); }

void readAsProgram(const std::uint8_t *data, std::size_t size) {
  const oop::Program p{data, static_cast<int>(std::min<std::size_t>(size, oop::ProgramMax))};
  oop::LineScan scan;
  oop::scanLines(p, scan);
  oop::Line line;
  for (int at = 0; at < p.length;) {
    oop::readLine(p, at, line);
    int covered = at;
    for (const oop::Span &s : line.spans) {
      if (s.begin != covered || s.end < s.begin) fail();
      covered = s.end;
    }
    if (covered != line.end) fail();
    const int next = oop::nextLine(p, at);
    if (next <= at) fail();
    at = next;
  }
  oop::LabelIndex index, scanned;
  index.build(p);
  scanned.build(p, scan);
  // Messages made of the word bytes of the input, as sends carry them, so
  // that its own labels are asked for now and then.
  std::string message;
  int asked = 0;
  for (std::size_t at = 0; at < size && asked < 24; ++at) {
    const std::uint8_t c = data[at];
    const bool wordByte = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (wordByte && message.size() < static_cast<std::size_t>(oop::WordMax)) {
      message += static_cast<char>(c);
      continue;
    }
    if (message.empty()) continue;
    std::string upper = message;
    for (char &u : upper) u = static_cast<char>(u >= 'a' && u <= 'z' ? u - 32 : u);
    if (upper == oop::RestartMessage) {  // a search of its own
      message.clear();
      continue;
    }
    oop::State state;
    const bool searched = oop::findLabel(state, p, oop::LabelMark, message) >= 0 ||
                          oop::findLabel(state, p, oop::ZappedMark, message) >= 0;
    if (index.finds(message) != searched || scanned.finds(message) != searched) fail();
    if (index.onFirstLine(message) != scanned.onFirstLine(message)) fail();
    message.clear();
    ++asked;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  Lines one, two;
  int boardsOne = 0, boardsTwo = 0;
  const std::string a = checkWorld(bytes, "F.ZZT", one, boardsOne, true, 1);
  const std::string b = checkWorld(bytes, "F.ZZT", two, boardsTwo, true, 2);
  if (a != b || boardsOne != boardsTwo || one.text != two.text) fail();
  readAsProgram(data, size);
  return 0;
}
