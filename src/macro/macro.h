// Macro files and the macro interpreter.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>

// Runs the macro of that name.  Without a session (a new world, before any
// session file exists) the commands that read or write session files do
// nothing.
void runMacro(const std::string &name, bool withSession = true);

// The macro file a run starts with: the world macro file beside the world
// (its name with the last three characters replaced by "MAC") if it
// exists, else TOLVEK.MAC from the data folders; "" when neither exists.
std::string chooseMacroFile();

// How a macro that never ends is stopped.  Every commandsPerCheck commands
// (and lines passed over) the run looks at the clock; once
// pollMilliseconds have passed since the run began or since the last look
// at the keyboard, it reads the keys typed meanwhile (breakKeyTyped): Esc
// or Ctrl-C ends the run with the count prefix cleared, and other keys wait
// for after the run.  Ctrl-C also ends the run from inside a dialog the
// run opened.  A run shorter than pollMilliseconds reads no key.  Tests
// lower both.
struct MacroBreak {
  long commandsPerCheck = 64;
  long pollMilliseconds = 250;
};
extern MacroBreak macroBreak;

// ---- For the command files of the interpreter ------------------------------

// The text register never grows beyond what a count can measure.
constexpr std::size_t MaxMacroText = 32767;
// A line read from a macro file keeps at most this many characters; the
// rest of a longer line is passed over.
constexpr std::size_t MaxMacroLine = 32767;

// One run of the interpreter: the open file, the line being executed and
// the text register.  Positions are 0-based; commands start at 3.
struct MacroRun {
  enum Flow { Go, EndLine, Restart, EndRun };
  std::string name;           // the macro whose lines are executed
  std::string text;           // the text register, bytes
  std::string line;           // the line being executed; commands may change it
  std::size_t pos = 0;        // the command being executed
  Flow flow = Go;             // what happens after the command
  std::FILE *file = nullptr;  // the open macro file

  MacroRun() = default;
  MacroRun(const MacroRun &) = delete;
  MacroRun &operator=(const MacroRun &) = delete;
  ~MacroRun() {
    if (file) std::fclose(file);
  }

  // The character after the command and advances past it, or -1 at the
  // line's end.
  int takeNext();
  void appendText(const std::string &more);
};

// A command: its character (after the prefix for the ^ family) and its work.
struct MacroCommand {
  char name;
  void (*run)(MacroRun &);
};

// The commands of each part of the language, by family: plain characters
// and the ^ family.
std::span<const MacroCommand> languageCommands();
std::span<const MacroCommand> languageCaretCommands();
std::span<const MacroCommand> dataCommands();
std::span<const MacroCommand> dataCaretCommands();
std::span<const MacroCommand> editCommands();
std::span<const MacroCommand> editCaretCommands();
// False while a run without a session goes on: the commands that read or
// write session files do nothing.
bool macroRunHasSession();

// The three families of stored values: prefix ',', '`' or '.', then a
// letter, lower case to read into the count and upper case to write it.
void runValueCommand(char prefix, char letter);
