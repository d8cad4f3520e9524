// The /play command: headless, a world played for a number of timer ticks
// of virtual time from a seed, with the keys of a key script, and the
// game's state written as a saved game; without --ticks, the world played
// in the terminal.
#include <csignal>
#include <ostream>
#include <sstream>

#include "app/app.h"
#include "base/files.h"
#include "console/console.h"
#include "console/glyphs.h"
#include "console/terminal.h"
#include "engine/engine.h"
#include "play/play.h"

namespace {

const std::string PlayWord = "/PLAY";
const char *const PlayUsage =
    "Usage: TOLVEK /PLAY name [board] [--seed s] [--speed v]\n"
    "       TOLVEK /PLAY name [board] --seed s --ticks n [--speed v] [--keys script] --save out.SAV";

struct PlayRequest {
  std::string name;
  int board = -1;  // the world's own start board
  std::uint32_t seed = 0;
  std::int64_t ticks = -1;
  int speed = 4;
  std::string keys;
  std::string save;
  bool haveSeed = false;
  bool terminal = false;  // no --ticks, --keys or --save: played in the terminal
};

// What ends the command: its message, and the status (1 an error, 2 a
// usage error).
struct PlayStop {
  int status;
  std::string message;
};

std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// A decimal number of at most `digits` digits, or with hex a hexadecimal
// one after "0x"; false for anything else.
bool number(const std::string &word, std::size_t digits, std::uint64_t &value, bool hex = false) {
  std::string s = word;
  int base = 10;
  if (hex && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s = s.substr(2);
    base = 16;
    digits = 8;
  }
  const char *allowed = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
  if (s.empty() || s.size() > digits || s.find_first_not_of(allowed) != std::string::npos) return false;
  value = std::stoull(s, nullptr, base);
  return true;
}

PlayRequest parseRequest(const std::string &text) {
  std::vector<std::string> words;
  {
    std::istringstream in(text);
    std::string word;
    while (in >> word) words.push_back(word);
  }
  PlayRequest r;
  std::vector<std::string> rest;
  for (std::size_t i = 1; i < words.size(); ++i) {  // words[0] is the command
    const std::string option = upper(words[i]);
    if (option.rfind("--", 0) != 0) {
      rest.push_back(words[i]);
      continue;
    }
    if (++i == words.size()) throw PlayStop{2, PlayUsage};
    const std::string &value = words[i];
    std::uint64_t v = 0;
    if (option == "--SEED") {
      if (!number(value, 10, v, true) || v > 0xFFFFFFFFull) throw PlayStop{2, "The seed is a number from 0 to 4294967295"};
      r.seed = static_cast<std::uint32_t>(v);
      r.haveSeed = true;
    } else if (option == "--TICKS") {
      if (!number(value, 9, v)) throw PlayStop{2, "The ticks are a number from 0 to 999999999"};
      r.ticks = static_cast<std::int64_t>(v);
    } else if (option == "--SPEED") {
      if (!number(value, 1, v) || v > 8) throw PlayStop{2, "The speed is a number from 0 to 8"};
      r.speed = static_cast<int>(v);
    } else if (option == "--KEYS") {
      // A script written with blanks after its commas ("0:up, 5:left")
      // comes in pieces: the pieces that are keys join it.
      r.keys = value;
      while (i + 1 < words.size() && words[i + 1].rfind("--", 0) != 0 && words[i + 1].find(':') != std::string::npos)
        r.keys += " " + words[++i];
    } else if (option == "--SAVE") {
      r.save = value;
    } else {
      throw PlayStop{2, PlayUsage};
    }
  }
  r.terminal = r.ticks < 0 && r.keys.empty() && r.save.empty();
  if (rest.empty() || rest.size() > 2) throw PlayStop{2, PlayUsage};
  if (!r.terminal && (!r.haveSeed || r.ticks < 0 || r.save.empty())) throw PlayStop{2, PlayUsage};
  r.name = rest[0];
  if (rest.size() == 2) {
    std::uint64_t v = 0;
    if (!number(rest[1], 5, v)) throw PlayStop{2, PlayUsage};
    r.board = static_cast<int>(v);
  }
  return r;
}

std::string glyphs(const std::string &cp437) {
  std::string out;
  for (unsigned char c : cp437) out += cp437Glyph(c);
  return out;
}

// The folder part of a path, with its separator ("" for none).
std::string folderOf(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The terminal's game: started as the headless one is, then in real time
// until it ends.  A hang-up or a signal ends it with the terminal given
// back: there is no session to keep.
int playInTerminal(GameState &g, const PlayRequest &r, const std::string &worldPath) {
  // A file size limit makes saving a game fail like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  ConsoleBackend *terminal = startTerminal(false);
  if (!terminal) throw PlayStop{1, NeedsTerminal};
  setConsole(terminal);
  try {
    startPlay(g, r.board, r.haveSeed ? r.seed : playSeed(), r.speed);
    playOnConsole(g, {::folderOf(worldPath)});
  } catch (...) {
    stopTerminal();
    setConsole(nullptr);
    throw;
  }
  stopTerminal();
  setConsole(nullptr);
  return 0;
}

int play(const PlayRequest &r, std::ostream &out) {
  const std::string lookedFor = upper(r.name) + ".ZZT";
  const std::string worldPath = resolvePath(r.name + ".ZZT");
  if (!isRegularFile(worldPath)) throw PlayStop{1, worldNotFound(lookedFor, "/play ")};
  std::vector<std::uint8_t> bytes;
  {
    BinaryFile in;
    if (!in.open(worldPath, BinaryFile::Read)) throw PlayStop{1, worldNotFound(lookedFor, "/play ")};
    bytes = in.readRest();
  }
  GameState g;
  std::string problem = loadGame(g, bytes, baseName(worldPath));
  if (!problem.empty()) throw PlayStop{1, problem};
  if (r.board > lastBoard(g)) throw PlayStop{1, baseName(worldPath) + " has no board " + std::to_string(r.board)};
  if (r.terminal) return playInTerminal(g, r, worldPath);
  // The script is the option's text, or the file it names.
  std::string script = r.keys;
  if (!script.empty() && isRegularFile(script)) {
    BinaryFile in;
    if (in.open(resolvePath(script), BinaryFile::Read)) {
      const std::vector<std::uint8_t> text = in.readRest();
      script.assign(text.begin(), text.end());
    }
  }
  problem = parseKeyScript(script, g.script);
  if (!problem.empty()) throw PlayStop{2, problem};
  // Keys due once the run is over are never typed: a window open then
  // closes at its first read.
  g.scriptEnd = r.ticks;
  g.hooks.windowOpened = [&out](GameState &game) { out << game.clock << ' ' << glyphs(game.window.title) << '\n'; };
  const std::string folder = folderOf(worldPath);
  g.hooks.writeSave = [folder](GameState &, const std::string &fileName, const std::vector<std::uint8_t> &file) {
    std::string error;
    return writeWholeFile(folder + fileName, file, error) ? std::string() : error;
  };

  startPlay(g, r.board, r.seed, r.speed);
  bool ended = false;
  while (g.clock < r.ticks) {
    const GameWait wait = runPass(g);
    if (wait == GameWait::Exit) {
      ended = true;
      break;
    }
    if (wait == GameWait::Clock) advanceClock(g);
  }
  if (ended) endPlay(g);
  const std::vector<std::uint8_t> saved = savedGameBytes(g);
  if (const int board = oversizedBoard(g); board >= 0)
    throw PlayStop{1, "Board " + std::to_string(board) + " has grown past 32767 bytes and cannot be saved"};
  std::string error;
  if (!writeWholeFile(r.save, saved, error)) throw PlayStop{1, error};
  out.flush();
  return 0;
}

}  // namespace

bool isPlayArgument(const std::string &argument) {
  return argument.rfind(PlayWord, 0) == 0 && (argument.size() == PlayWord.size() || argument[PlayWord.size()] == ' ');
}

int playCommand(const std::string &text, std::ostream &out, std::ostream &err) {
  try {
    return play(parseRequest(text), out);
  } catch (const PlayStop &stop) {
    out.flush();
    err << stop.message << std::endl;
    return stop.status;
  } catch (const ProgramExit &e) {
    out.flush();
    if (!e.message.empty()) err << e.message << std::endl;
    return e.status;
  }
}
