// The command line's own answers, given before any world is looked at (the
// usage, the version, an option the program does not have), and the one
// message every command gives for a world it cannot find.
#include <ostream>

#include "app/app.h"
#include "base/files.h"

#ifndef TOLVEK_VERSION
#define TOLVEK_VERSION "unknown"
#endif

namespace {
const char *const UsageText =
    "Usage: tolvek NAME               edit the world NAME.ZZT (named without .ZZT)\n"
    "       tolvek +NAME              create NAME.ZZT with a title board and edit it\n"
    "       tolvek /r                 resume the kept session (/restore)\n"
    "       tolvek /check NAME... [--json] [-q]\n"
    "                                 check each world against what the game plays\n"
    "       tolvek /png NAME [BOARD] [--scale N]\n"
    "                                 each board, or BOARD alone, as NAME-N.png\n"
    "       tolvek /map NAME [--scale N]\n"
    "                                 how the boards join, as NAME-map.png\n"
    "       tolvek /play NAME [BOARD] [--seed S] [--speed V]\n"
    "                                 play NAME.ZZT in the terminal\n"
    "       tolvek /play NAME [BOARD] --seed S --ticks N [--speed V] [--keys SCRIPT]\n"
    "              --save OUT.SAV     play N ticks without a terminal, save the game\n"
    "       tolvek /keycodes          print the code of each key typed, until Space\n"
    "       tolvek --help, -h, /?     this summary\n"
    "       tolvek --version          the program's name and version\n"
    "The session is kept in TOLVEK.DIR in the current folder.  The editor needs a\n"
    "terminal of at least 80 x 25.  Exit status: 0 done, 1 failed, 2 a usage error;\n"
    "/check: 0 no limit passed, 1 a limit passed, 3 the check could not run.\n"
    "man tolvek tells more.\n";

bool endsWithWorldExtension(const std::string &name) {
  constexpr std::size_t n = 4;
  if (name.size() <= n) return false;
  std::string end = name.substr(name.size() - n);
  for (auto &c : end)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return end == ".ZZT";
}
}  // namespace

std::string usageText() { return UsageText; }
std::string versionText() { return std::string("tolvek ") + TOLVEK_VERSION + "\n"; }

int answerOptions(const std::string &argument, std::ostream &out, std::ostream &err) {
  if (argument == "--HELP" || argument == "-H" || argument == "/?") {
    out << UsageText << std::flush;
    return 0;
  }
  if (argument == "--VERSION") {
    out << versionText() << std::flush;
    return 0;
  }
  if (!argument.empty() && argument[0] == '-') {
    std::string option = argument.substr(0, argument.find(' '));
    for (auto &c : option)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    err << "Unknown option: " << option << "\n" << UsageText << std::flush;
    return 2;
  }
  return -1;
}

std::string worldNotFound(const std::string &lookedFor, const std::string &command) {
  std::string message = "File not found: " + lookedFor;
  // TOWN.ZZT typed (as tab completion types it) looks for TOWN.ZZT.ZZT.
  if (endsWithWorldExtension(lookedFor)) {
    const std::string typed = lookedFor.substr(0, lookedFor.size() - 4);
    if (endsWithWorldExtension(typed) && isRegularFile(typed))
      message += " (name the world without .ZZT: tolvek " + command + typed.substr(0, typed.size() - 4) + ")";
  }
  return message;
}
