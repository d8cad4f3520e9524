// Fixture for the dialog tests: a fresh directory with a session and a
// board directory, a small element table, and helpers that run a dialog on
// a key script and read the in-memory screen back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/files.h"
#include "board/board.h"
#include "data/elements.h"
#include "screen/console.h"
#include "session/session.h"
#include "ui/ui.h"
#include "world/world.h"
#include "support.h"

// A scripted console that runs a hook before the first key is read, so a
// test can mark the screen after a dialog's first drawing.
struct HookedConsole : MemoryConsole {
  std::function<void()> beforeFirstKey;
  Key wait() override {
    if (beforeFirstKey) {
      auto hook = std::move(beforeFirstKey);
      beforeFirstKey = nullptr;
      hook();
    }
    return MemoryConsole::wait();
  }
};

class UiTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    session.worldFileName = "TEST.ZZT";
    elements = ElementTable{};
    const char *names[] = {"Empty", "Board edge", "Messenger", "Monitor", "Player", "Ammo"};
    for (int k = 0; k < 6; ++k) elements.elementName[k] = names[k];
    elements.elementName[KindObject] = "Object";
    elements.elementName[41] = "Lion";
    elements.elementName[49] = "Cyan text";
    elements.keyKind[30] = 5;   // Alt-A
    elements.keyKind[16] = 41;  // Alt-Q
    board.stats[0].setU8(StatRecord::X, 1);
    board.stats[0].setU8(StatRecord::Y, 1);
    board.stats[0].setI16(StatRecord::Follower, -1);
    board.stats[0].setI16(StatRecord::Leader, -1);
    board.kindAt(1, 1) = KindPlayer;
    board.statIndexAt(1, 1) = 0;
  }

  void TearDown() override {
    setConsole(nullptr);
    TempDirTest::TearDown();
  }

  // A session whose board directory names the boards; the last board is
  // the last name.
  void makeSession(const std::vector<std::string> &names, std::int32_t id = 77) {
    makeDirectory(sessionDirectory());
    session.id = id;
    worldHeader.setI16(WorldHeader::LastBoard, static_cast<std::int16_t>(names.size() - 1));
    std::vector<std::uint8_t> d(6 + 53 * names.size(), 0);
    putI32(d.data(), id);
    putI16(d.data() + 4, static_cast<std::int16_t>(names.size() - 1));
    for (std::size_t n = 0; n < names.size(); ++n) {
      putI16(d.data() + 6 + 53 * n, 100);
      textToCounted(d.data() + 8 + 53 * n, 50, names[n]);
    }
    writeFile(sessionFileName(0, BoardDirectoryNumber), d);
  }

  static void writeFile(const std::string &path, const std::vector<std::uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<std::uint8_t> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  // The program file of stat index on the current board (stamp, length,
  // text); the stat gets its length, as the session keeps them together.
  void writeProgram(int index, const std::string &text) {
    board.stats[static_cast<std::size_t>(index)].setProgramLength(static_cast<int>(text.size()));
    std::vector<std::uint8_t> f(6);
    putI32(f.data(), session.id);
    putI16(f.data() + 4, static_cast<std::int16_t>(text.size()));
    f.insert(f.end(), text.begin(), text.end());
    writeFile(sessionFileName(board.number, index), f);
  }

  // Adds a stat at (x, y) to the current board; returns its index.
  int addStat(int x, int y, int kind) {
    int i = board.statCount() + 1;
    board.info.setStatCount(i);
    StatRecord &s = board.stats[i];
    s = StatRecord{};
    s.setU8(StatRecord::X, x);
    s.setU8(StatRecord::Y, y);
    s.setI16(StatRecord::Follower, -1);
    s.setI16(StatRecord::Leader, -1);
    if (onBoard(x, y)) {
      board.kindAt(x, y) = static_cast<std::int16_t>(kind);
      board.statIndexAt(x, y) = static_cast<std::int16_t>(i);
    }
    return i;
  }

  void keys(const std::string &script) {
    memoryConsole().keys.clear();
    memoryConsole().type(script);
  }

  // Runs a dialog that must return within the script and leave no key.
  void runToEnd(const std::string &script, const std::function<void()> &dialog) {
    keys(script);
    ASSERT_NO_THROW(dialog()) << script;
    EXPECT_TRUE(memoryConsole().keys.empty()) << "keys left over: " << script;
  }
  // Runs a dialog until the script is used up, for looking at the screen
  // while the dialog is still open.
  void runUntilKeysEnd(const std::string &script, const std::function<void()> &dialog) {
    keys(script);
    EXPECT_THROW(dialog(), ScriptEnded) << script;
  }

  // Whether the keys after the first drawing drew the cell (r, c) again:
  // a sentinel put there before the first key read is gone.
  bool redraws(const std::string &script, const std::function<void()> &dialog, int r, int c) {
    HookedConsole hooked;
    hooked.type(script);
    hooked.beforeFirstKey = [r, c] { putCell(r, c, 0xEE, 0x4F); };
    setConsole(&hooked);
    bool ended = false;
    try {
      dialog();
    } catch (const ScriptEnded &) {
      ended = true;
    }
    setConsole(nullptr);
    EXPECT_TRUE(ended) << script;
    return !(chAt(r, c) == 0xEE && attrAt(r, c) == 0x4F);
  }

  static std::string row(int r, int from = 1, int to = ScreenCols) { return screenRow(r, from, to); }
  static int attrAt(int r, int c) { return screen.attr[r - 1][c - 1]; }
  static int chAt(int r, int c) { return screen.ch[r - 1][c - 1]; }
  // A screen row made of texts at given columns, trailing blanks cut.
  static std::string cells(std::initializer_list<std::pair<int, std::string>> parts) {
    std::string s(ScreenCols, ' ');
    for (const auto &[col, text] : parts) s.replace(static_cast<std::size_t>(col - 1), text.size(), text);
    return trimmed(s);
  }
  // Trailing blanks cut, for comparing row texts.
  static std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};
