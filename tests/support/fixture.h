// TempDirTest: every test runs in its own empty directory with fresh
// editor state and an empty key script.  Its helpers run key scripts from
// normal mode, tell how a call ended (the program's exit, or the key
// script running out) and read the in-memory screen back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/files.h"
#include "board/board.h"
#include "macro/macro.h"
#include "console/console.h"
#include "session/session.h"
#include "view/view.h"
#include "ui/ui.h"
#include "bytes.h"
#include "records.h"
#include "world/world.h"

// An exit compares and prints as its status and message, so that
// EXPECT_EQ(exitOf(...), (ProgramExit{1, "..."})) says what it checks.
inline bool operator==(const ProgramExit &a, const ProgramExit &b) {
  return a.status == b.status && a.message == b.message;
}
inline void PrintTo(const ProgramExit &e, std::ostream *out) {
  *out << "exit status " << e.status << ", message \"" << e.message << "\"";
}

// What a shell command prints on standard output.
inline std::string shell(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// What belongs to a board in the session: its board file and the program
// files of its stats.
struct BoardFiles {
  Bytes boardFile;
  std::map<int, Bytes> programs;
  bool operator==(const BoardFiles &) const = default;
};

class TempDirTest : public ::testing::Test {
 public:
  std::string dir, oldDir;
  void SetUp() override {
    char buf[] = "/tmp/tolvek-test-XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    dir = buf;
    oldDir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    resetEditor();
  }
  void TearDown() override {
    releaseSessionDirectory();
    writeFault = WriteFault{};
    std::filesystem::current_path(oldDir);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The state every test starts from: no session, no write fault, an
  // empty key script on the in-memory console, a blank screen.
  static void resetEditor() {
    resetState();
    worldHeader = WorldHeader{};
    session = Session{};
    writeFault = WriteFault{};
    releaseSessionDirectory();
    memoryConsole().keys.clear();
    memoryConsole().emptyPolls = 0;
    discardHeldKeys();
    setConsole(nullptr);
    dismissFeedback();
    screen = ScreenState{};
    keyboardRead = nullptr;
    programColouring = true;
    installDisplay();
  }

  // A session directory with a stamp, ready for session files.
  void makeSession(std::int32_t id = 77) {
    makeDirectory(sessionDirectory());
    session.id = id;
  }
  // A session whose board directory names the boards; the last board is
  // the last name.
  void makeSession(const std::vector<std::string> &names, std::int32_t id = 77) {
    makeSession(id);
    worldHeader.setI16(WorldHeader::LastBoard, static_cast<std::int16_t>(names.size() - 1));
    Bytes d(6 + 53 * names.size(), 0);
    putI32(d.data(), id);
    putI16(d.data() + 4, static_cast<std::int16_t>(names.size() - 1));
    for (std::size_t n = 0; n < names.size(); ++n) {
      putI16(d.data() + 6 + 53 * n, 100);
      textToCounted(d.data() + 8 + 53 * n, 50, names[n]);
    }
    writeBytes(sessionFileName(0, BoardDirectoryNumber), d);
  }

  // ---- Key scripts -------------------------------------------------------

  void keys(const std::string &script) { memoryConsole().type(script); }
  // Runs keys from normal mode until the script ends, in whatever mode.
  void runKeys(const std::string &script) {
    editor.mode = 0;
    keys(script);
    untilKeysEnd(commandLoop);
  }
  // The run() of key-case rows whose keys run from normal mode.
  auto inNormalMode() {
    return [this](const auto &row) { runKeys(row.keys); };
  }
  void cursor(int x, int y) {
    board.cursorX = static_cast<std::int16_t>(x);
    board.cursorY = static_cast<std::int16_t>(y);
  }

  // ---- How a call ends ---------------------------------------------------

  // Runs f until the key script runs out; false when f returned first.
  static bool untilKeysEnd(const std::function<void()> &f) {
    try {
      f();
    } catch (const ScriptEnded &) {
      return true;
    }
    return false;
  }
  // Runs f until it ends the program: the exit it ends with, or status -1
  // and no message when f returns.
  static ProgramExit exitOf(const std::function<void()> &f) {
    try {
      f();
    } catch (const ProgramExit &e) {
      return e;
    }
    return ProgramExit{-1, ""};
  }
  // The message f ends the program with, or "(no exit)" when it returns.
  static std::string exitMessage(const std::function<void()> &f) {
    try {
      f();
    } catch (const ProgramExit &e) {
      return e.message;
    }
    return "(no exit)";
  }

  // ---- Files and the board -----------------------------------------------

  // The current board's files, after storing it.
  static BoardFiles boardFiles() {
    EXPECT_TRUE(storeBoard());
    BoardFiles f{readBytes(sessionFileName(board.number, BoardFileNumber)), {}};
    for (int i = 0; i <= MaxStatIndex; ++i) {
      const std::string p = sessionFileName(board.number, i);
      if (std::filesystem::exists(p)) f.programs[i] = readBytes(p);
    }
    return f;
  }

  static void writeText(const std::string &path, const std::string &text) {
    writeBytes(path, Bytes(text.begin(), text.end()));
  }
  static int markedCount() {
    int n = 0;
    for (auto &row : board.mark)
      for (auto m : row) n += m != 0;
    return n;
  }
  static std::string boardName() {
    return countedToText(board.header.at(BoardHeader::Name), BoardHeader::NameCapacity);
  }

  // Runs lines of macro commands as the macro T1 of a TOLVEK.MAC here,
  // from the count and aux value given.
  static void runLines(const std::vector<std::string> &lines, int countBefore = 0, int auxBefore = 0) {
    std::string text;
    for (const auto &l : lines) text += "T1:" + l + "\n";
    writeText("TOLVEK.MAC", text);
    editor.count = static_cast<std::int16_t>(countBefore);
    editor.aux = static_cast<std::int16_t>(auxBefore);
    runMacro("T1");
  }

  // ---- The screen --------------------------------------------------------

  static bool screenHas(const std::string &text) {
    for (int r = 1; r <= ScreenRows; ++r)
      if (screenRow(r).find(text) != std::string::npos) return true;
    return false;
  }
  // The text when a screen row holds it: what rows that expect a text on
  // the screen compare.
  static std::string onScreen(const std::string &text) { return screenHas(text) ? text : "(not on the screen)"; }
  // Every row after a bar, for showing the screen in a failure.
  static std::string screenDump() {
    std::string s;
    for (int r = 1; r <= ScreenRows; ++r) s += "|" + screenRow(r) + "\n";
    return s;
  }
};
