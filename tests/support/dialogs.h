// UiTest: the dialogs on a key script.  A fresh directory with a small
// element table and the player at (1, 1); helpers that run a dialog on a
// key script, tell whether keys redrew a cell, read the in-memory screen
// back, and set up the scenes the dialogs are tried in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "board/board.h"
#include "data/elements.h"
#include "console/console.h"
#include "session/session.h"
#include "fixture.h"
#include "ui/ui.h"
#include "world/world.h"

class UiTest : public TempDirTest {
 public:
  void SetUp() override {
    TempDirTest::SetUp();
    dialogState();
  }
  void TearDown() override {
    setConsole(nullptr);
    TempDirTest::TearDown();
  }
  // What every dialog test starts from besides the fresh directory: the
  // world's name, a few element names and placement keys, the player's
  // stat at (1, 1).
  static void dialogState() {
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
  // Starts again as SetUp left things, in the same directory emptied: for
  // table rows that each need a scene of their own.
  void freshStart() {
    releaseSessionDirectory();
    for (const auto &e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
    resetEditor();
    dialogState();
  }

  // ---- Scenes ------------------------------------------------------------

  // Board information: four boards, on board 2 "Lake" whose size field
  // says 1234.
  void boardInfoScene() {
    makeSession({"Title", "Field", "Lake", "Cave"});
    board.number = 2;
    textToCounted(board.header.at(BoardHeader::Name), 50, "Lake");
    board.header.setI16(BoardHeader::Size, 1234);
  }
  // World information: three boards, health 100.
  void worldInfoScene() {
    makeSession({"Title", "Field", "Lake"});
    worldHeader.setI16(WorldHeader::Health, 100);
  }
  // The stat editor: four boards, on board 1 a lion at (10, 5); returns its
  // stat index.
  int statEditorScene() {
    makeSession({"Title", "Field", "Lake", "Cave"});
    board.number = 1;
    return addStat(10, 5, 41);
  }
  // The tile inspector: board 3, the cursor at (5, 3).
  static void inspectorScene() {
    board.number = 3;
    board.cursorX = 5;
    board.cursorY = 3;
  }
  // The program editor: one board, an object at (10, 5); returns its stat
  // index.
  int programEditorScene() {
    makeSession({"Town"});
    return addStat(10, 5, KindObject);
  }

  // ---- The board ---------------------------------------------------------

  // The program file of stat index on the current board (stamp, length,
  // text); the stat gets its length, as the session keeps them together.
  static void writeProgram(int index, const std::string &text) {
    board.stats[static_cast<std::size_t>(index)].setProgramLength(static_cast<int>(text.size()));
    writeBytes(sessionFileName(board.number, index), programFileOf(session.id, text));
  }
  // Adds a stat at (x, y) to the current board; returns its index.
  static int addStat(int x, int y, int kind) {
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

  // ---- Running a dialog --------------------------------------------------

  // Runs a dialog that must return within the script and leave no key.
  void runToEnd(const std::string &script, const std::function<void()> &dialog) {
    memoryConsole().keys.clear();
    keys(script);
    ASSERT_NO_THROW(dialog()) << script;
    EXPECT_TRUE(memoryConsole().keys.empty()) << "keys left over: " << script;
  }
  // Runs a dialog until the script is used up, for looking at the screen
  // while the dialog is still open.
  void runUntilKeysEnd(const std::string &script, const std::function<void()> &dialog) {
    memoryConsole().keys.clear();
    keys(script);
    EXPECT_TRUE(untilKeysEnd(dialog)) << "the dialog returned before the keys ran out: " << script;
  }
  // For key-case tables: runs each row's keys through the dialog, to its
  // end or until they run out.
  auto dialogToEnd(std::function<void()> dialog) {
    return [this, dialog](const auto &row) { runToEnd(row.keys, dialog); };
  }
  auto dialogUntilKeysEnd(std::function<void()> dialog) {
    return [this, dialog](const auto &row) { runUntilKeysEnd(row.keys, dialog); };
  }

  // Whether the keys after the first drawing drew the cell (r, c) again:
  // a sentinel put there before the first key read is gone.
  static bool redraws(const std::string &script, const std::function<void()> &dialog, int r, int c) {
    HookedConsole hooked;
    hooked.type(script);
    hooked.beforeFirstKey = [r, c] { putCell(r, c, 0xEE, 0x4F); };
    setConsole(&hooked);
    const bool ended = untilKeysEnd(dialog);
    setConsole(nullptr);
    EXPECT_TRUE(ended) << script;
    return !(chAt(r, c) == 0xEE && attrAt(r, c) == 0x4F);
  }

  // ---- The screen --------------------------------------------------------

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

 private:
  // A scripted console that runs a hook before the first key is read, so
  // a test can mark the screen after a dialog's first drawing.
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
};
