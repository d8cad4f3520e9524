// The macro interpreter: choosing and reading macro files, the loop over
// a macro's lines, and the commands of the language itself (arithmetic on
// the count and aux value, control flow and the text register).
#include "macro/macro.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "base/random.h"
#include "board/board.h"
#include "board/region.h"
#include "data/elements.h"
#include "console/console.h"
#include "session/session.h"
#include "ui/ui.h"

MacroBreak macroBreak;

namespace {

// Whether the run in progress has a session; see macroRunHasSession.
bool runHasSession = true;

constexpr std::size_t FirstCommand = 3;  // after the name and ':'

std::int16_t &count() { return editor.count; }
std::int16_t &aux() { return editor.aux; }
void setCount(long v) { editor.count = wrap16(v); }

// ---------------------------------------------------------------- files

void closeFile(MacroRun &run) {
  if (run.file) std::fclose(run.file);
  run.file = nullptr;
}

// A macro file that is there but is no regular file (a FIFO would block
// the open, a device would never end) is refused, and the user told so.
void refuseFile(const std::string &path) {
  moveTo(ScreenRows, 1);
  setColor(15, 4);
  printText(" Not a regular file: " + baseName(path) + " ");
  setColor(7, 0);
  waitKey();
}

// Closes the open file and opens another; false (nothing open) when it
// cannot be opened.
bool openFile(MacroRun &run, const std::string &path) {
  closeFile(run);
  if (path.empty()) return false;
  const std::string resolved = resolvePath(path);
  if (!isRegularFile(resolved)) {
    if (fileExists(resolved)) refuseFile(resolved);
    return false;
  }
  run.file = std::fopen(resolved.c_str(), "rb");
  return run.file != nullptr;
}

// The next line of the open file without its line break (LF or CR LF),
// cut at MaxMacroLine characters; false at the end of the file.  While the
// rest of a long line is passed over, tick() is called every few thousand
// bytes; when it returns true the reading stops there.
template <typename Tick> bool readLine(MacroRun &run, Tick tick) {
  run.line.clear();
  if (!run.file) return false;
  int c = std::getc(run.file);
  if (c == EOF) return false;
  long passed = 0;
  for (; c != EOF && c != '\n'; c = std::getc(run.file)) {
    if (run.line.size() < MaxMacroLine)
      run.line.push_back(static_cast<char>(c));
    else if (++passed % 4096 == 0 && tick())
      break;
  }
  if (!run.line.empty() && run.line.back() == '\r') run.line.pop_back();
  return true;
}

bool belongs(const std::string &line, const std::string &name) {
  return name.size() == 2 && line.size() >= FirstCommand && line.compare(0, 2, name) == 0 && line[2] == ':';
}

// ---------------------------------------------------------------- break key

class BreakWatch {
 public:
  // Called after every command and every line passed over: true when the
  // user asked the run to end.  Reading the keys also lets the terminal
  // act on a hang-up.
  bool breakRequested() {
    if (++ticks_ % std::max(1L, macroBreak.commandsPerCheck) != 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - since_ < std::chrono::milliseconds(macroBreak.pollMilliseconds)) return false;
    const bool stop = breakKeyTyped();
    since_ = std::chrono::steady_clock::now();
    return stop;
  }

 private:
  long ticks_ = 0;
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

// Keys typed while the run goes on wait for its end.
struct HeldKeys {
  HeldKeys() { holdTypedKeys(); }
  ~HeldKeys() { releaseTypedKeys(); }
  HeldKeys(const HeldKeys &) = delete;
  HeldKeys &operator=(const HeldKeys &) = delete;
};

// ---------------------------------------------------------------- dispatch

using Handler = void (*)(MacroRun &);
struct CommandTable {
  std::array<Handler, 256> plain{};
  std::array<Handler, 256> caret{};
};

void enter(std::array<Handler, 256> &table, std::span<const MacroCommand> commands) {
  for (const auto &c : commands) {
    Handler &slot = table[static_cast<unsigned char>(c.name)];
    if (slot) throw std::logic_error(std::string("macro command defined twice: ") + c.name);
    slot = c.run;
  }
}

const CommandTable &commandTable() {
  static const CommandTable table = [] {
    CommandTable t;
    for (auto part : {languageCommands(), dataCommands(), editCommands()}) enter(t.plain, part);
    for (auto part : {languageCaretCommands(), dataCaretCommands(), editCaretCommands()}) enter(t.caret, part);
    return t;
  }();
  return table;
}

void execute(MacroRun &run) {
  const char c = run.line[run.pos];
  if (c == ',' || c == '`' || c == '.') {
    const int letter = run.takeNext();
    if (letter >= 0) runValueCommand(c, static_cast<char>(letter));
    return;
  }
  if (c == '^') {
    const int letter = run.takeNext();
    if (letter < 0) return;
    if (Handler h = commandTable().caret[static_cast<unsigned char>(letter)]) h(run);
    return;
  }
  if (Handler h = commandTable().plain[static_cast<unsigned char>(c)]) h(run);
}

// The loop over the lines of the run's macro.
void interpret(MacroRun &run) {
  BreakWatch watch;
  // As Esc in normal mode, a break clears the count prefix.
  auto broken = [&] {
    if (!watch.breakRequested()) return false;
    takeCount();
    run.flow = MacroRun::EndRun;
    return true;
  };
  while (run.flow != MacroRun::EndRun && readLine(run, broken)) {
    if (run.flow == MacroRun::EndRun) break;
    if (!belongs(run.line, run.name)) {
      broken();
      continue;
    }
    run.flow = MacroRun::Go;
    run.pos = FirstCommand;
    while (run.pos < run.line.size()) {
      execute(run);
      if (run.flow != MacroRun::EndRun) broken();
      if (run.flow == MacroRun::Restart) {
        run.flow = MacroRun::Go;
        run.pos = FirstCommand;
        continue;
      }
      if (run.flow != MacroRun::Go) break;
      ++run.pos;
    }
  }
}

// ---------------------------------------------------------------- language

// The decimal text of n as printed: a blank before a number that is not
// negative.
std::string printedNumber(int n) { return n < 0 ? std::to_string(n) : " " + std::to_string(n); }

std::string trailingBlanksRemoved(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void digit(MacroRun &run) { setCount(count() * 10L + (run.line[run.pos] - '0')); }

const MacroCommand LanguageCommands[] = {
    {'0', digit}, {'1', digit}, {'2', digit}, {'3', digit}, {'4', digit},
    {'5', digit}, {'6', digit}, {'7', digit}, {'8', digit}, {'9', digit},
    {'-', [](MacroRun &) { setCount(-long{count()}); }},
    {'+', [](MacroRun &) { setCount(long{count()} + aux()); }},
    {'*', [](MacroRun &) { setCount(long{count()} * aux()); }},
    // A zero divisor leaves the count as it was.  -32768 / -1 wraps back
    // to -32768 like every other overflow.
    {'%', [](MacroRun &) { if (count() != 0) setCount(long{aux()} % count()); }},
    {'/', [](MacroRun &) { if (count() != 0) setCount(long{aux()} / count()); }},
    {'(', [](MacroRun &) { setCount(long{count()} - 1); }},
    {')', [](MacroRun &) { setCount(long{count()} + 1); }},
    {';', [](MacroRun &) { count() = 0; }},
    {'[', [](MacroRun &) { count() = -1; }},
    {']', [](MacroRun &) { count() = 1; }},
    {'~', [](MacroRun &) { count() = static_cast<std::int16_t>(~count()); }},
    {'=', [](MacroRun &) { count() = aux() == count() ? -1 : 0; }},
    {'D', [](MacroRun &) { setCount(long{count()} * 2); }},
    {'H', [](MacroRun &) { count() = static_cast<std::int16_t>(count() / 2); }},
    {'G', [](MacroRun &) { count() = static_cast<std::int16_t>((count() > 0) - (count() < 0)); }},
    {'R', [](MacroRun &) { setCount(static_cast<long>(std::floor(randomUnit() * count()))); }},
    {'{', [](MacroRun &) { aux() = -1; }},
    {'}', [](MacroRun &) { aux() = 1; }},
    {'\'', [](MacroRun &) { aux() = 0; }},
    {'\\', [](MacroRun &) { aux() = count(); count() = 0; }},
    {'|', [](MacroRun &) { std::swap(count(), aux()); }},
    {'a', [](MacroRun &) { count() = aux(); }},
    {'A', [](MacroRun &) { aux() = count(); }},

    {'?', [](MacroRun &run) { if (count() == 0) run.flow = MacroRun::EndLine; }},
    {'!', [](MacroRun &run) { if (count() != 0) run.flow = MacroRun::EndLine; }},
    {'$', [](MacroRun &run) { run.flow = MacroRun::Restart; }},
    {'L', [](MacroRun &run) {
       if (aux() <= 0) return;
       aux() = static_cast<std::int16_t>(aux() - 1);
       run.flow = MacroRun::Restart;
     }},
    {'Z', [](MacroRun &run) { if (count() == 0) run.flow = MacroRun::EndRun; }},
    // A cursor set right of the board by a macro counts as past the end of
    // its row, so the walk always reaches the board again.
    {'q', [](MacroRun &run) {
       board.cursorX = wrap16(board.cursorX + 1L);
       if (board.cursorX > BoardWidth) {
         board.cursorX = 1;
         board.cursorY = wrap16(board.cursorY + 1L);
       }
       if (board.cursorY > BoardHeight)
         board.cursorY = 1;
       else
         run.flow = MacroRun::Restart;
     }},
    {'n', [](MacroRun &run) { if (nextMarkedCell() == -1) run.flow = MacroRun::Restart; }},
    // A name cut short by the line's end matches no line.
    {':', [](MacroRun &run) {
       run.name = run.line.substr(run.pos + 1, 2);
       run.pos += run.name.size();
     }},
    {'g', [](MacroRun &run) {
       const std::string s = printedNumber(count());
       run.name = s.substr(s.size() - 2);
     }},
    {'h', [](MacroRun &run) { run.name = twoHex(count()); }},
    {'r', [](MacroRun &run) {
       run.flow = openFile(run, chooseMacroFile()) ? MacroRun::EndLine : MacroRun::EndRun;
     }},
    {'&', [](MacroRun &run) {
       const std::string path = trailingBlanksRemoved(run.line.substr(run.pos + 1));
       if (path.empty()) {
         closeFile(run);
         run.flow = MacroRun::EndRun;
       } else {
         run.flow = openFile(run, path) ? MacroRun::EndLine : MacroRun::EndRun;
       }
     }},
    // Without a second '_' the skip reaches the line's end: the rest of the
    // line is skipped.
    {'_', [](MacroRun &run) {
       const std::size_t close = run.line.find('_', run.pos + 1);
       if (close == std::string::npos) {
         run.flow = MacroRun::EndLine;
         return;
       }
       run.line[run.pos] = ' ';
       run.line[close] = ' ';
       run.pos = close;
     }},

    {'"', [](MacroRun &run) {
       run.appendText(run.line.substr(run.pos + 1));
       run.flow = MacroRun::EndLine;
     }},
    {'t', [](MacroRun &run) { run.text.clear(); }},
    {'I', [](MacroRun &run) { run.appendText(std::to_string(count())); }},
    {'J', [](MacroRun &run) {
       if (count() >= 0 && count() <= 255) run.appendText(std::string(1, static_cast<char>(count())));
     }},
};

const MacroCommand LanguageCaretCommands[] = {
    {'&', [](MacroRun &) { count() = static_cast<std::int16_t>(aux() & count()); }},
    {'|', [](MacroRun &) { count() = static_cast<std::int16_t>(aux() | count()); }},
    {'R', [](MacroRun &) { reseedRandom(); }},
    {'#', [](MacroRun &run) { count() = static_cast<std::int16_t>(run.text.size()); }},
    {'$', [](MacroRun &run) {
       if (!run.text.empty()) count() = static_cast<unsigned char>(run.text[0]);
     }},
    {'i', [](MacroRun &run) {
       int at = 0;
       for (std::size_t k = 0; k < run.text.size() && at == 0; ++k)
         if (static_cast<unsigned char>(run.text[k]) == count()) at = static_cast<int>(k) + 1;
       count() = static_cast<std::int16_t>(at);
     }},
    // A count below 1 drops nothing; one past the end leaves it empty.
    {'m', [](MacroRun &run) {
       if (count() > 1) run.text.erase(0, std::min<std::size_t>(static_cast<std::size_t>(count() - 1), run.text.size()));
     }},
    {'n', [](MacroRun &run) {
       run.text.resize(std::min<std::size_t>(run.text.size(), static_cast<std::size_t>(std::max<int>(count(), 0))));
     }},
    // A capacity outside what a counted string can hold edits nothing.
    {'e', [](MacroRun &run) {
       if (count() < 0 || count() > 255) return;
       std::string field(static_cast<std::size_t>(count()) + 1, '\0');
       editLine(reinterpret_cast<std::uint8_t *>(field.data()), static_cast<std::size_t>(count()));
       run.text = field;
     }},
    {'g', [](MacroRun &run) {
       if (run.text.empty()) return;
       run.text = countedToText(reinterpret_cast<const std::uint8_t *>(run.text.data()), run.text.size() - 1);
     }},
    // The new line's end is its own length, so the whole register runs.
    {'^', [](MacroRun &run) {
       run.line = "  :" + run.text;
       run.text.clear();
       run.flow = MacroRun::Restart;
     }},
};

}  // namespace

int MacroRun::takeNext() {
  if (pos + 1 >= line.size()) return -1;
  ++pos;
  return static_cast<unsigned char>(line[pos]);
}

void MacroRun::appendText(const std::string &more) {
  text += more.substr(0, MaxMacroText - std::min(text.size(), MaxMacroText));
}

std::span<const MacroCommand> languageCommands() { return LanguageCommands; }
std::span<const MacroCommand> languageCaretCommands() { return LanguageCaretCommands; }

std::string chooseMacroFile() {
  const std::string &world = session.worldFileName;
  if (world.size() >= 3) {
    const std::string own = world.substr(0, world.size() - 3) + "MAC";
    if (fileExists(own)) return resolvePath(own);
  }
  const std::string shared = dataFilePath("TOLVEK.MAC");
  return fileExists(shared) ? shared : "";
}

bool macroRunHasSession() { return runHasSession; }

void runMacro(const std::string &name, bool withSession) {
  HeldKeys held;
  MacroRun run;
  run.name = name;
  runHasSession = withSession;
  try {
    // Without a macro file no macro is defined, and the run does nothing.
    if (openFile(run, chooseMacroFile())) interpret(run);
  } catch (const BreakKey &) {
    // Ctrl-C in a dialog the run opened: the dialog is left as it stood.
    takeCount();
  }
  closeFile(run);
}
