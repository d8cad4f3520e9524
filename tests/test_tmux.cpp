// The real binary in a real terminal: tmux at 80 x 25 runs the editor on a
// shared world, and the screen is read back.
#include "support.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {
class TmuxTest : public TempDirTest {
 protected:
  std::string server;
  void SetUp() override {
    TempDirTest::SetUp();
    if (shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    server = "tolvektest" + std::to_string(getpid());
  }
  void TearDown() override {
    if (!server.empty()) shell(tmux("kill-server") + " 2>/dev/null");
    TempDirTest::TearDown();
  }
  std::string tmux(const std::string &args) { return "LC_ALL=C.UTF-8 tmux -u -L " + server + " -f /dev/null " + args; }
  void start(const std::string &command) {
    shell(tmux("new-session -d -x 80 -y 25 -c " + dir + " \"" + command + "; echo EXIT=\\$?; sleep 30\""));
    shell(tmux("set -sg escape-time 10"));
  }
  std::vector<std::string> screenText() {
    std::string s = shell(tmux("capture-pane -p -t 0"));
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < s.size()) {
      std::size_t nl = s.find('\n', start);
      if (nl == std::string::npos) nl = s.size();
      rows.push_back(s.substr(start, nl - start));
      start = nl + 1;
    }
    return rows;
  }
  // Waits until some row contains the text; returns the rows.
  std::vector<std::string> waitFor(const std::string &text, int ms = 10000) {
    std::vector<std::string> rows;
    for (int waited = 0; waited < ms; waited += 50) {
      rows = screenText();
      for (auto &r : rows)
        if (r.find(text) != std::string::npos) return rows;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "never saw \"" << text << "\"";
    for (auto &r : rows) std::cerr << "|" << r << "\n";
    return rows;
  }
  void send(const std::string &keys) { shell(tmux("send-keys -t 0 " + keys)); }

  // What a screen row shows right of the board: columns 61 to 80 follow
  // 60 board glyphs, counted by their code points.
  static std::string pastTheBoard(const std::string &r) {
    std::size_t i = 0;
    for (int cells = 0; cells < 60 && i < r.size(); ++cells) {
      ++i;
      while (i < r.size() && (static_cast<unsigned char>(r[i]) & 0xC0) == 0x80) ++i;
    }
    return r.substr(i);
  }

  // The editor on TOWN.ZZT with a solid wall placed at (6, 1) and not
  // stored; false (the test skipped) without the world.
  bool startTownWithAWall() {
    std::string town = worldsDir() + "/original/TOWN.ZZT";
    if (!std::filesystem::exists(town)) return false;
    std::filesystem::create_symlink(town, "TOWN.ZZT");
    start(std::string(TOLVEK_BINARY) + " town");
    waitFor("TOWN.ZZT");
    send("5 l");
    waitFor("( 6, 1)");
    send("M-s");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
  }
  // The pid of the program the test started in the pane.
  std::string programPid() {
    std::string shellPid = shell(tmux("display -p -t 0 '#{pane_pid}'"));
    std::string pid = shell("pgrep -P " + shellPid);
    pid.erase(pid.find_last_not_of('\n') + 1);
    return pid;
  }
  // The session the editor stored: the cursor at (6, 1) and the wall in the
  // board file; the number of its board.
  int expectTheWallStored() {
    Bytes state = readBytes("TOLVEK.DIR/0.800");
    EXPECT_EQ(state.size(), 664u);
    if (state.size() != 664u) return -1;
    EXPECT_EQ(getI16(state.data() + 539), 6);  // cursor X
    int current = getI16(state.data() + 537);
    Bytes boardFile = readBytes(sessionFileName(current, 999));
    EXPECT_GE(boardFile.size(), 9145u);
    if (boardFile.size() >= 9145u) {
      EXPECT_EQ(getI16(boardFile.data() + 145 + 6 * 5 + 2), 21);  // the wall
    }
    return current;
  }
};
}  // namespace

TEST_F(TmuxTest, OpensAWorldAndShowsThePanel) {
  std::string town = worldsDir() + "/original/TOWN.ZZT";
  if (!std::filesystem::exists(town)) GTEST_SKIP() << "no TOWN.ZZT";
  std::filesystem::create_symlink(town, "town.zzt");
  start(std::string(TOLVEK_BINARY) + " town");
  auto rows = waitFor("TOWN.ZZT");
  ASSERT_EQ(rows.size(), 25u);
  // Panel rows, read as the terminal shows them (one glyph per cell).
  auto panel = [&](int row) { return pastTheBoard(rows[row - 1]); };
  EXPECT_EQ(panel(1), "\u258CTOLVEK");
  EXPECT_EQ(panel(2), "\u258C TOWN.ZZT");
  EXPECT_EQ(panel(3).substr(0, 12), "\u258C   1/ 33 ");
  EXPECT_EQ(panel(5).substr(0, 10), "\u258C( 1, 1)");
  send("5 l");
  rows = waitFor("( 6, 1)");
  // Board information, then back, then Ctrl-Q stores the session and ends.
  send("C-b");
  rows = waitFor("World: TOWN.ZZT");
  EXPECT_EQ(rows[0].rfind("TOLVEK        World: TOWN.ZZT", 0), 0u) << rows[0];
  send("Escape");
  waitFor("\u258CTOLVEK");
  send("C-q");
  waitFor("EXIT=0");
  EXPECT_EQ(readBytes("TOLVEK.DIR/0.800").size(), 664u);
}

TEST_F(TmuxTest, KeyCodesWithoutTheElementTable) {
  // Run from a directory without TOLVEK.DAT, under a name that finds no
  // data folder either.
  std::filesystem::copy_file(TOLVEK_BINARY, "tk");
  start("./tk /keycodes");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  send("F1");
  waitFor(" 59");
  send("Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  send("M-a");
  waitFor(" 30");
  send("a");
  send("Space");
  auto rows = waitFor("EXIT=0");
  std::vector<std::string> lines;
  for (auto &r : rows)
    if (!r.empty() && r.find("EXIT") == std::string::npos && r.find("tk") == std::string::npos) lines.push_back(r);
  ASSERT_GE(lines.size(), 4u);
  // The second number starts at column 15 (its sign blank), after blanks.
  EXPECT_EQ(lines[0], " 2             59");
  EXPECT_EQ(lines[1], " 1             27");
  EXPECT_EQ(lines[2], " 2             30");
  EXPECT_EQ(lines[3], " 1             97");
}

TEST_F(TmuxTest, TerminationKeepsTheSession) {
  if (!startTownWithAWall()) GTEST_SKIP() << "no TOWN.ZZT";
  std::string pid = programPid();
  ASSERT_FALSE(pid.empty());
  shell("kill -TERM " + pid);
  waitFor("EXIT=0");
  expectTheWallStored();
  shell(tmux("kill-server"));
  // And /RESTORE comes back to it, on a server of its own: a new one under
  // the old name can meet the old one still on its way out.
  server += "r";
  start(std::string(TOLVEK_BINARY) + " /r");
  waitFor("( 6, 1)");
}

TEST_F(TmuxTest, TerminationInTheProgramEditorKeepsTheText) {
  BoardSpec b = playerBoard("Only", 1, 1);
  b.runs.clear();
  b.runs.insert(b.runs.end(), {1, 4, 31, 1, 36, 14, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 223, 0, 0});
  b.statCount = 1;
  b.stats.push_back(statAt(2, 1, 3));
  b.programs = {"", "@x\r"};
  writeBytes("ONE.ZZT", worldFile({b}));
  start(std::string(TOLVEK_BINARY) + " one");
  waitFor("ONE.ZZT");
  send("l");
  waitFor("( 2, 1)");
  send("C-p");
  waitFor("@x");
  send("HELLO");
  waitFor("HELLO@x");
  std::string shellPid = shell(tmux("display -p -t 0 '#{pane_pid}'"));
  std::string pid = shell("pgrep -P " + shellPid);
  ASSERT_FALSE(pid.empty());
  shell("kill -TERM " + pid);
  waitFor("EXIT=0");
  Bytes p = readBytes("TOLVEK.DIR/0.001");
  ASSERT_GE(p.size(), 6u);
  EXPECT_EQ(std::string(p.begin() + 6, p.end()), "HELLO@x\r");
  // The stat's new length reached the board file with the session state.
  Bytes f = readBytes("TOLVEK.DIR/0.999");
  ASSERT_GE(f.size(), 9145u + 66u);
  EXPECT_EQ(getI16(f.data() + 9145 + 33 + 23), 8);
}

// Every signal that would end the editor (and can be caught) ends it as
// SIGTERM does: the last edit is stored with the session, and the shell
// gets its terminal back, cooked and off the alternate screen.  One editor
// per signal, side by side in sessions of one tmux server.
TEST_F(TmuxTest, EverySignalThatWouldEndTheEditorKeepsTheSession) {
  std::string town = worldsDir() + "/original/TOWN.ZZT";
  if (!std::filesystem::exists(town)) GTEST_SKIP() << "no TOWN.ZZT";
  struct Case {
    const char *name;
    int signal;
  };
  const Case cases[] = {
      {"INT", SIGINT},   {"QUIT", SIGQUIT},     {"USR1", SIGUSR1},   {"USR2", SIGUSR2},
      {"ALRM", SIGALRM}, {"XCPU", SIGXCPU},     {"PWR", SIGPWR},     {"VTALRM", SIGVTALRM},
      {"PROF", SIGPROF}, {"IO", SIGIO},         {"PIPE", SIGPIPE},   {"RTMIN", SIGRTMIN},
      {"RTMAX", SIGRTMAX},
  };
  auto target = [](const Case &c) { return std::string(" -t ") + c.name; };
  auto screenOf = [&](const Case &c) { return shell(tmux("capture-pane -p" + target(c))); };
  auto waitIn = [&](const Case &c, const std::string &text) {
    for (int waited = 0; waited < 15000; waited += 50) {
      if (screenOf(c).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << c.name << ": never saw \"" << text << "\"\n" << screenOf(c);
    return false;
  };
  const std::string after = "; echo EXIT=\\$?; stty -a | grep -q -- ' -icanon' && echo RAW || echo COOKED; sleep 30";
  for (const auto &c : cases) {
    std::filesystem::create_directory(c.name);
    std::filesystem::create_symlink(town, std::string(c.name) + "/TOWN.ZZT");
    shell(tmux("new-session -d -s " + std::string(c.name) + " -x 80 -y 25 -c " + dir + "/" + c.name + " \"" +
               TOLVEK_BINARY + " town" + after + "\""));
  }
  shell(tmux("set -sg escape-time 10"));
  for (const auto &c : cases) {
    if (!waitIn(c, "TOWN.ZZT")) return;
    shell(tmux("send-keys" + target(c) + " 5 l"));
  }
  for (const auto &c : cases) {
    if (!waitIn(c, "( 6, 1)")) return;
    shell(tmux("send-keys" + target(c) + " M-s"));  // a solid wall at (6, 1)
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const auto &c : cases) {
    std::string shellPid = shell(tmux("display -p" + target(c) + " '#{pane_pid}'"));
    std::string pid = shell("pgrep -P " + shellPid);
    ASSERT_FALSE(pid.empty()) << c.name;
    ASSERT_EQ(kill(std::stoi(pid), c.signal), 0) << c.name;
  }
  for (const auto &c : cases) {
    if (!waitIn(c, "EXIT=0")) continue;
    waitIn(c, "COOKED");
    EXPECT_EQ(shell(tmux("display -p" + target(c) + " '#{alternate_on}'")), "0\n") << c.name;
    std::string d = std::string(c.name) + "/";
    Bytes state = readBytes(d + "TOLVEK.DIR/0.800");
    ASSERT_EQ(state.size(), 664u) << c.name;
    EXPECT_EQ(getI16(state.data() + 539), 6) << c.name;  // cursor X
    int current = getI16(state.data() + 537);
    Bytes boardFile = readBytes(d + sessionFileName(current, 999));
    ASSERT_GE(boardFile.size(), 9145u) << c.name;
    EXPECT_EQ(getI16(boardFile.data() + 145 + 6 * 5 + 2), 21) << c.name;  // the wall reached the board file
  }
}

// A hang-up while a prompt or a refusal waits stores the session as it was
// before the prompt: nothing half typed, and the board that was current.
TEST_F(TmuxTest, AHangUpInAPromptStoresTheStateBeforeIt) {
  BoardSpec big = playerBoard("Big", 1, 1);
  big.statCount = 1;
  big.stats.push_back(statAt(2, 1, 32000));  // too large to save
  big.programs = {"", std::string(32000, 'x')};
  const Bytes world = worldFile({playerBoard("Zero", 1, 1), big});
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, std::string>> steps;  // keys, then the text to wait for
    int cellKind;  // kind of cell (2, 1) on board 0 afterwards
  };
  const Case cases[] = {
      {"add board", {{"A", "Add board"}, {"HALF", "HALF"}}, 0},
      {"board name", {{"C-b", "World: ONE.ZZT"}, {"a", ""}, {"HALF", "HALF"}}, 0},
      {"refused save", {{"C-s", "Board size too long"}}, 0},
      {"text cell", {{"l", "( 2, 1)"}, {"T", "Select Character:"}}, 0},
  };
  const std::string firstServer = server;
  int run = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    server = firstServer + "_" + std::to_string(run++);  // a server per run, as above
    std::filesystem::remove_all("TOLVEK.DIR");
    writeBytes("ONE.ZZT", world);
    start(std::string(TOLVEK_BINARY) + " one");
    waitFor("ONE.ZZT");
    for (const auto &[keys, text] : c.steps) {
      send(keys);
      if (!text.empty()) waitFor(text);
      else std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::string shellPid = shell(tmux("display -p -t 0 '#{pane_pid}'"));
    std::string pid = shell("pgrep -P " + shellPid);
    ASSERT_FALSE(pid.empty());
    shell("kill -HUP " + pid);
    waitFor("EXIT=0");
    shell(tmux("kill-server"));
    Bytes state = readBytes("TOLVEK.DIR/0.800");
    ASSERT_EQ(state.size(), 664u);
    EXPECT_EQ(getI16(state.data() + 537), 0);       // the current board
    EXPECT_EQ(getI16(state.data() + 25 + 2), 1);    // no board was added
    EXPECT_FALSE(std::filesystem::exists("TOLVEK.DIR/2.999"));
    Bytes b0 = readBytes("TOLVEK.DIR/0.999");
    ASSERT_GE(b0.size(), 9145u);
    EXPECT_EQ(countedToText(b0.data() + 4 + 2, 50), "Zero");
    EXPECT_EQ(getI16(b0.data() + 4), getI16(boardRecord(playerBoard("Zero", 1, 1)).data()));  // the size field
    EXPECT_EQ(getI16(b0.data() + 145 + 6 + 2), c.cellKind);
    Bytes d = readBytes("TOLVEK.DIR/0.900");
    ASSERT_GE(d.size(), 6u + 53u);
    EXPECT_EQ(countedToText(d.data() + 8, 50), "Zero");
    EXPECT_EQ(readBytes("ONE.ZZT"), world);
  }
}

// A termination while a macro runs, from the start-up macro on, stores the
// session within a second, also while the run keeps reopening a dialog.
TEST_F(TmuxTest, TerminationDuringAMacroRunKeepsTheSession) {
  struct Case {
    const char *macros;
    const char *keys;     // typed once the editor is on screen
    const char *shownBy;  // on screen once the run is under way
  };
  const Case cases[] = {
      {"*N:$\n", "", "..."},
      {"F1:v$\n", "F1", "Select Character:"},
      {"F1:)$\n", "F1", "W.ZZT"},
  };
  const std::string firstServer = server;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.macros);
    server = firstServer + "c" + std::to_string(&c - cases);  // a fresh server for each case
    std::filesystem::remove_all("TOLVEK.DIR");
    writeBytes("W.ZZT", worldFile({playerBoard("Only", 5, 5)}));
    std::ofstream("TOLVEK.MAC") << c.macros;
    start(std::string(TOLVEK_BINARY) + " w");
    if (*c.keys) {
      waitFor("W.ZZT");
      send(c.keys);
    }
    waitFor(c.shownBy);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string shellPid = shell(tmux("display -p -t 0 '#{pane_pid}'"));
    std::string pid = shell("pgrep -P " + shellPid);
    ASSERT_FALSE(pid.empty());
    const auto sent = std::chrono::steady_clock::now();
    shell("kill -TERM " + pid);
    waitFor("EXIT=0", 3000);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1000));
    EXPECT_EQ(readBytes("TOLVEK.DIR/0.800").size(), 664u);
    shell(tmux("kill-server"));
  }
}

// A closed terminal keeps the undo history with the session: after /r the
// edits made before the hang-up are undone one by one.
TEST_F(TmuxTest, UndoComesBackAfterAHangUp) {
  writeBytes("U.ZZT", worldFile({playerBoard("Only", 1, 1)}));
  start(std::string(TOLVEK_BINARY) + " u");
  waitFor("U.ZZT");
  // The last step only shows that the wall before it was placed: the
  // keys are taken in order.
  for (const char *k : {"5", "l", "M-s", "l", "M-n", "l"}) {
    send(k);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  waitFor("( 8, 1)");
  std::string shellPid = shell(tmux("display -p -t 0 '#{pane_pid}'"));
  std::string pid = shell("pgrep -P " + shellPid);
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(kill(std::stoi(pid), SIGHUP), 0);
  waitFor("EXIT=0");
  shell(tmux("kill-server"));
  Bytes stored = readBytes("TOLVEK.DIR/0.999");
  ASSERT_GE(stored.size(), 9145u);
  EXPECT_EQ(getI16(stored.data() + 145 + 6 * 6 + 2), 22);  // the normal wall reached the board file

  server += "r";  // a server of the old name may still be on its way out
  start(std::string(TOLVEK_BINARY) + " /r");
  waitFor("U.ZZT");
  send("U");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  send("C-k");  // stores the board for the test to read
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Bytes once = readBytes("TOLVEK.DIR/0.999");
  ASSERT_GE(once.size(), 9145u);
  EXPECT_EQ(getI16(once.data() + 145 + 6 * 6 + 2), 0);   // the normal wall is undone
  EXPECT_EQ(getI16(once.data() + 145 + 6 * 5 + 2), 21);  // the solid wall is still there
  send("U");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  send("C-k");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Bytes twice = readBytes("TOLVEK.DIR/0.999");
  ASSERT_GE(twice.size(), 9145u);
  EXPECT_EQ(getI16(twice.data() + 145 + 6 * 5 + 2), 0);
  send("C-q");
  waitFor("EXIT=0");
}

// ---- Playing in the terminal --------------------------------------------------

namespace {
// The CPU time a process has used, in clock ticks (user and system).
long cpuTicks(const std::string &pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The fields after the command's name, which ends with the last ')'.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string f;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> f; ++i) {
    if (i == 14) utime = std::stol(f);
    if (i == 15) {
      stime = std::stol(f);
      break;
    }
  }
  return utime + stime;
}
}  // namespace

// /play NAME plays in the terminal: the game's screen with its sidebar,
// the game's keys, no session, and a process that sleeps between ticks.
TEST_F(TmuxTest, PlayShowsTheGameAndItsSidebar) {
  std::string town = worldsDir() + "/original/TOWN.ZZT";
  if (!std::filesystem::exists(town)) GTEST_SKIP() << "no TOWN.ZZT";
  std::filesystem::create_symlink(town, "TOWN.ZZT");
  start(std::string(TOLVEK_BINARY) + " /play town");
  auto rows = waitFor("Pausing...");
  ASSERT_EQ(rows.size(), 25u);
  auto sidebar = [&](int row) { return pastTheBoard(rows[row]); };
  EXPECT_EQ(sidebar(0), "\u2502    - - - - -");
  EXPECT_EQ(sidebar(1), "\u2502       ZZT");
  EXPECT_EQ(sidebar(7), "\u2502 \u263B  Health:100");
  EXPECT_EQ(sidebar(8), "\u2502 \u00E4    Ammo:0");
  EXPECT_EQ(sidebar(12), "\u2502 \u2640    Keys:");
  EXPECT_EQ(sidebar(23), "\u2502  Q  Quit");
  // Paused, the game reads the keyboard every tick and sleeps between.
  std::string pid = programPid();
  ASSERT_FALSE(pid.empty());
  const long before = cpuTicks(pid);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long used = cpuTicks(pid) - before;
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 2) << "CPU ticks in 2 s of play: " << used;
  // A move ends the pause; Q asks, Y ends the game.
  send("Down");
  rows = waitFor("Be quiet");
  for (int waited = 0; waited < 5000 && screenText()[5].find("Pausing") != std::string::npos; waited += 50)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(screenText()[5].find("Pausing"), std::string::npos);
  send("q");
  waitFor("End this game?");
  send("y");
  waitFor("EXIT=0");
  EXPECT_FALSE(std::filesystem::exists("TOLVEK.DIR"));
}

// A hang-up during play stores the editor's session as it stands, the
// unstored edit included; nothing of the game is kept.
TEST_F(TmuxTest, AHangUpDuringPlayStoresTheSession) {
  if (!startTownWithAWall()) GTEST_SKIP() << "no TOWN.ZZT";
  send("F6");
  waitFor("Pausing...");
  send("Down");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::string pid = programPid();
  ASSERT_FALSE(pid.empty());
  shell("kill -HUP " + pid);
  waitFor("EXIT=0");
  const int current = expectTheWallStored();
  ASSERT_GE(current, 0);
  // The player stands where the world has it, not where the game moved it.
  const Bytes world = readBytes("TOWN.ZZT");
  std::vector<std::size_t> starts;
  WorldHeader h;
  ASSERT_EQ(worldRecordStarts(world, "TOWN.ZZT", h, starts), "");
  BoardRecord original;
  std::size_t pos = starts[static_cast<std::size_t>(current)];
  ASSERT_EQ(decodeBoardBytes(world.data(), world.size(), pos, original, {}, "TOWN.ZZT"), "");
  BoardRecord stored;
  readSessionId();
  readBoardFile(current, stored);
  EXPECT_EQ(stored.stats[0].x(), original.stats[0].x());
  EXPECT_EQ(stored.stats[0].y(), original.stats[0].y());
}
