// The /check command: a world checked against what the game plays, from
// the command line, without a terminal and without the session; and what
// a save says when boards of the world pass the game's limits.
#include <ostream>

#include "app/app.h"
#include "data/elements.h"
#include "screen/console.h"
#include "screen/terminal.h"
#include "session/session.h"
#include "world/check.h"

namespace {
const std::string CheckWord = "/CHECK";

// A board name for a line of text: each byte as its code page 437 glyph.
std::string glyphs(const std::string &cp437) {
  std::string out;
  for (unsigned char c : cp437) out += cp437Glyph(c);
  return out;
}

std::string counted(int n, const char *one, const char *many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// The whole file, or false when it cannot be opened.  The size it
// reports only sets aside room: a directory or a special file may report
// anything.
bool readWorldFile(const std::string &path, std::vector<std::uint8_t> &bytes) {
  BinaryFile in;
  if (!in.open(path, BinaryFile::Read)) return false;
  long size = in.size();
  constexpr std::size_t Chunk = 1 << 16;
  bytes.reserve((size > 0 && size < (1L << 26) ? static_cast<std::size_t>(size) : 0) + Chunk);
  for (;;) {
    std::size_t at = bytes.size();
    bytes.resize(at + Chunk);
    std::size_t got = in.readSome(bytes.data() + at, Chunk);
    bytes.resize(at + got);
    if (got == 0) return true;
  }
}
}  // namespace

bool isCheckArgument(const std::string &argument) {
  return argument.rfind(CheckWord, 0) == 0 && (argument.size() == CheckWord.size() || argument[CheckWord.size()] == ' ');
}

std::string checkLines(const std::string &fileName, const WorldCheck &check) {
  std::vector<std::string> names;
  names.reserve(check.boardNames.size());
  for (const auto &n : check.boardNames) names.push_back(glyphs(n));
  std::size_t size = 0;
  for (const auto &f : check.findings)
    size += fileName.size() + f.message.size() + 24 + (f.board >= 0 && f.board < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(f.board)].size() + 12 : 0);
  std::string text;
  text.reserve(size);
  for (const auto &f : check.findings) {
    text += fileName;
    text += ": ";
    if (f.board >= 0 && f.board < static_cast<int>(names.size())) {
      text += "board ";
      text += std::to_string(f.board);
      text += " \"";
      text += names[static_cast<std::size_t>(f.board)];
      text += "\": ";
    }
    if (!f.limit) text += "note: ";
    text += f.message;
    text += '\n';
  }
  return text;
}

std::string checkSummary(const WorldCheck &check) {
  return counted(check.limits(), "limit", "limits") + " passed, " + counted(check.notes(), "note", "notes") + " on " +
         counted(check.boards, "board", "boards");
}

int checkCommand(const std::string &argument, std::ostream &out) {
  std::size_t start = argument.find_first_not_of(' ', CheckWord.size());
  if (start == std::string::npos) {
    out << "Usage: TOLVEK /check filename" << std::endl;
    return 2;
  }
  try {
    loadElementTable();
    std::string path = resolvePath(argument.substr(start) + ".ZZT");
    std::vector<std::uint8_t> bytes;
    if (!fileExists(path) || !readWorldFile(path, bytes)) fatal("File not found");
    WorldCheck check = checkWorldBytes(bytes, baseName(path));
    if (!check.error.empty()) fatal(check.error);
    out << checkLines(path, check) << checkSummary(check) << std::endl;
    return check.limits() > 0 ? 1 : 0;
  } catch (const ProgramExit &e) {
    out << e.message << std::endl;
    return e.status;
  }
}

void reportGameLimits(int past) {
  if (past == 0) return;
  setColor(14, 0);
  printLine("Saved. " + counted(past, "board passes", "boards pass") + " the game's limits; tolvek /check " +
            worldNameFromFile(session.worldFileName) + (past == 1 ? " lists it." : " lists them."));
  setColor(7, 0);
  waitKey();
}
