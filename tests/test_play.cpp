// Playing in the terminal: the game's screen on the in-memory console, its
// keys from a key script read in the console's own time (an empty key is
// a wait that lasts until the next timer tick), the speed keys, and saved
// games and help files beside the world.
#include "support.h"
#include "support/game.h"

#include <cstring>
#include <memory>

#include "board/history.h"
#include "play/play.h"

namespace {

// A run of the screen's cells: the text from (col, row), both counted from
// 0 as the game counts them, and the attribute of every one of its cells
// (-1: any).
struct Cells {
  int col, row;
  std::string text;
  int attr = -1;
};

std::string cellsText(const Cells &c) {
  std::string s;
  for (std::size_t i = 0; i < c.text.size(); ++i) s += static_cast<char>(screen.ch[c.row][c.col + static_cast<int>(i)]);
  return s;
}
// The attribute shared by the run's cells, or what differs.
std::string cellsAttr(const Cells &c) {
  std::string s;
  for (std::size_t i = 0; i < c.text.size(); ++i) {
    const int a = screen.attr[c.row][c.col + static_cast<int>(i)];
    if (a != c.attr) s += " " + std::to_string(i) + ":" + std::to_string(a);
  }
  return s;
}

std::string glyph(int code) { return std::string(1, static_cast<char>(code)); }

// The in-memory console with checks between its keys: each runs when
// play reads the keys after it, the screen drawn for that moment.
constexpr std::uint8_t CheckMark = 9;  // a Key length no key has
struct CheckedConsole : MemoryConsole {
  std::deque<std::function<void()>> checks;
  Key waitFor(int timeoutMs) override {
    while (!keys.empty() && keys.front().length == CheckMark) {
      keys.pop_front();
      if (!checks.empty()) {
        const auto check = checks.front();
        checks.pop_front();
        check();
      }
    }
    return MemoryConsole::waitFor(timeoutMs);
  }
};

class PlayTest : public TempDirTest {
 protected:
  std::unique_ptr<GameState> g = std::make_unique<GameState>();
  CheckedConsole con;

  // The scene loaded and started as the game starts play: paused.
  void start(const std::vector<SceneBoard> &boards, const std::function<void(WorldHeader &)> &header = {},
             int speed = 4) {
    ASSERT_EQ(loadGame(*g, sceneWorld(boards, 1, header), "SCENE.ZZT"), "");
    startPlay(*g, -1, 12345, speed);
  }
  // Keys, then a check of what they led to.
  void then(const std::string &keys, const std::function<void()> &check) {
    con.type(keys);
    con.keys.push_back(Key{CheckMark, 0});
    con.checks.push_back(check);
  }
  // Plays the keys; true when the game ended before they ran out.
  bool play() {
    setConsole(&con);
    const bool ended = !untilKeysEnd([this] { playOnConsole(*g, {"."}); });
    setConsole(nullptr);
    EXPECT_TRUE(con.checks.empty()) << con.checks.size() << " checks never ran";
    return ended;
  }
  void expectCells(const std::vector<Cells> &cells, const std::string &what) {
    for (const Cells &c : cells) {
      EXPECT_EQ(cellsText(c), c.text) << what << " at (" << c.col << ", " << c.row << ")\n" << screenDump();
      if (c.attr >= 0) {
        EXPECT_EQ(cellsAttr(c), "") << what << " at (" << c.col << ", " << c.row << ")";
      }
    }
  }
};

// Ticks at speed 4: a cycle every two.
std::string ticks(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<none>";
  return s;
}

SceneBoard smallBoard() {
  SceneBoard b(10, 10);
  b.tile(12, 10, 7, 0x0B);   // a gem
  b.tile(10, 12, 21, 0x0E);  // a solid wall
  b.info[BoardInfo::TimeLimit] = 90;
  return b;
}

void counters(WorldHeader &h) {
  h.setI16(WorldHeader::Ammo, 7);
  h.setI16(WorldHeader::Gems, 2);
  h.setI16(WorldHeader::Health, 100);
  h.setI16(WorldHeader::Torches, 3);
  h.setI16(WorldHeader::Score, 45);
  h.setU8(WorldHeader::Keys + 0, 1);  // blue
  h.setU8(WorldHeader::Keys + 3, 1);  // red
}

}  // namespace

TEST_F(PlayTest, BoardAndSidebar) {
  start({smallBoard()}, counters);
  then(ticks(3), [this] {
    expectCells(
        {
            {61, 0, "    - - - - -      ", 0x1F},
            {62, 1, "      ZZT      ", 0x70},
            {60, 3, glyph(179) + std::string(19, ' '), 0x11},
            {64, 5, "Pausing...", 0x1F},
            {64, 6, "   Time:", 0x1E},
            {72, 6, "90 ", 0x1E},
            {62, 7, glyph(2), 0x1F},
            {64, 7, " Health:100 ", 0x1E},
            {64, 8, "   Ammo:7  ", 0x1E},
            {62, 9, glyph(157), 0x16},
            {64, 9, "Torches:3 ", 0x1E},
            {75, 9, "    ", 0x16},
            {64, 10, "   Gems:2 ", 0x1E},
            {64, 11, "  Score:45 ", 0x1E},
            {64, 12, "   Keys:", 0x1E},
            {72, 12, glyph(12), 0x19},
            {73, 12, "  ", 0x1F},
            {75, 12, glyph(12), 0x1C},
            {76, 12, "   ", 0x1F},
            {62, 14, " T ", 0x70},
            {65, 14, " Torch", 0x1F},
            {62, 15, " B ", 0x30},
            {65, 15, " Be quiet", 0x1F},
            // " Move" and " Shoot" are written over the keys' last blank.
            {67, 18, " " + glyph(24) + glyph(25) + glyph(26) + glyph(27), 0x30},
            {72, 18, " Move", 0x1F},
            {61, 19, " Shift " + glyph(24) + glyph(25) + glyph(26) + glyph(27), 0x70},
            {72, 19, " Shoot", 0x1F},
            {62, 23, " Q ", 0x70},
            {65, 23, " Quit", 0x1F},
            // The board: cell (x, y) on column x - 1, row y - 1.
            {11, 9, glyph(4), 0x0B},
            {9, 11, glyph(219), 0x0E},
            {0, 0, " ", 0x0F},
        },
        "paused at the start");
  });
  // The first move starts play; the gem is taken on the way, with the
  // game's message on the bottom row, and the time counts down.
  then("<right>" + ticks(4) + "<right>" + ticks(24), [this] {
    expectCells(
        {
            {64, 5, "          ", 0x11},
            {72, 7, "101 ", 0x1E},
            {72, 10, "3 ", 0x1E},
            {72, 11, "55 ", 0x1E},
            {72, 6, "89 ", 0x1E},
            {11, 9, glyph(2), 0x1F},
            {19, 24, " Gems give you Health! "},
        },
        "after taking the gem");
    EXPECT_EQ(g->board.stats[0].x, 12);
  });
  EXPECT_FALSE(play());
}

// The sidebar's numbers are written over what was there: one grown
// shorter by two digits leaves the old ones past it, as in the game.
TEST_F(PlayTest, ShorterNumbersLeaveTheOldDigits) {
  SceneBoard b(10, 10);
  b.add(20, 5, 36, 0x0F, 1, "#take health 95\r#end\r");
  start({b});
  then(ticks(2), [this] { expectCells({{72, 7, "100 ", 0x1E}}, "before"); });
  then("<up>" + ticks(6), [this] {
    EXPECT_EQ(g->world.health, 5);
    expectCells({{72, 7, "5 0 ", 0x1E}}, "after");
  });
  EXPECT_FALSE(play());
}

TEST_F(PlayTest, DarkRoomAndTorch) {
  SceneBoard b(30, 12);
  b.info[BoardInfo::Dark] = 1;
  b.tile(33, 12, 21, 0x0E);  // near the player
  b.tile(50, 20, 21, 0x0E);  // far away
  b.tile(40, 5, 6, 0x06);    // a torch: visible in the dark
  start({b}, [](WorldHeader &h) { h.setI16(WorldHeader::Torches, 1); });
  then("<down>" + ticks(4) + "<up>" + ticks(4), [this] {
    expectCells(
        {
            {32, 11, glyph(176), 0x07},
            {49, 19, glyph(176), 0x07},
            {39, 4, glyph(157), 0x06},
            {29, 11, glyph(2), 0x1F},
            {5, 24, glyph(176), 0x07},
        },
        "unlit");
  });
  then("t" + ticks(4), [this] {
    expectCells(
        {
            {32, 11, glyph(219), 0x0E},
            {49, 19, glyph(176), 0x07},
            {64, 9, "Torches:0 ", 0x1E},
            // Lit: four blocks until the game writes the bar again at 160.
            {75, 9, glyph(177) + glyph(177) + glyph(177) + glyph(177), 0x16},
        },
        "lit");
  });
  EXPECT_FALSE(play());
}

TEST_F(PlayTest, TextWindowScrollsAndChoosesALink) {
  SceneBoard b(10, 10);
  b.add(11, 10, 36, 0x0F, 1, "@Sign\rHello there.\r$Centred\r!go;Go on\rLast line\r#end\r:go\r#set went\r#end\r");
  start({b});
  const std::string dots = glyph(7);
  // Once play starts, the object's first turn opens its window.
  then("<up>" + ticks(4), [this, dots] {
    ASSERT_TRUE(g->window.open);
    expectCells(
        {
            {5, 3, glyph(198) + glyph(209) + std::string(45, static_cast<char>(205)) + glyph(209) + glyph(181), 0x0F},
            {28, 4, "Sign", 0x1E},
            {6, 5, glyph(198) + std::string(45, static_cast<char>(205)) + glyph(181), 0x0F},
            {9, 12, dots + "    " + dots, 0x1E},
            {7, 13, glyph(175), 0x1C},
            {9, 13, "Hello there.", 0x1E},
            {51, 13, glyph(174), 0x1C},
            {26, 14, "Centred", 0x1F},
            {11, 15, glyph(16), 0x1D},
            {14, 15, "Go on", 0x1F},
            {9, 16, "Last line", 0x1E},
            {9, 17, dots, 0x1E},
            {5, 21, glyph(198) + glyph(207), 0x0F},
        },
        "opened");
  });
  // Two lines down (two taps, far enough apart not to be the terminal
  // repeating one): the link is the current line and the title says so.
  then("<down>" + ticks(2) + "<down>" + ticks(2), [this] {
    expectCells(
        {
            {16, 4, glyph(174) + "Press ENTER to select this" + glyph(175), 0x1E},
            {11, 13, glyph(16), 0x1D},
            {14, 13, "Go on", 0x1F},
            {9, 11, "Hello there.", 0x1E},
        },
        "on the link");
  });
  then("<enter>" + ticks(6), [this] {
    EXPECT_FALSE(g->window.open);
    EXPECT_TRUE(flagSet(*g, "WENT"));
    expectCells({{9, 13, std::string(10, ' '), 0x0F}}, "closed");
  });
  EXPECT_FALSE(play());
}

TEST_F(PlayTest, EndThisGame) {
  start({smallBoard()});
  then("<up>" + ticks(4) + "q" + ticks(3),
       [this] { expectCells({{63, 5, "End this game? ", 0x1F}, {78, 5, "_", 0x9F}}, "asked"); });
  // Other keys are not an answer; N goes on playing.
  then("x" + ticks(2), [this] { expectCells({{63, 5, "End this game? ", 0x1F}}, "still asked"); });
  then("n" + ticks(3), [this] {
    expectCells({{63, 5, std::string(16, ' '), 0x11}}, "answered no");
    EXPECT_FALSE(g->exitRequested);
  });
  // Esc asks too, and Y ends the game.
  then("<esc>" + ticks(3), [this] { expectCells({{63, 5, "End this game? ", 0x1F}}, "asked again"); });
  con.type("y" + ticks(1));
  EXPECT_TRUE(play());
  EXPECT_TRUE(g->exitRequested);
  EXPECT_EQ(con.keys.size(), 0u);
}

// A held arrow, on a terminal that reports its release: the game gets the
// PC's repeats from the press to the release, and the player walks one
// cell a cycle while they come, then stops.
TEST_F(PlayTest, AHeldArrowWalksUntilItIsLetGo) {
  start({SceneBoard(5, 12)});
  Key right = Right, released = Right;
  released.event = KeyEvent::Release;
  // A tap first, which shows that the terminal reports releases.
  con.keys.push_back(right);
  con.keys.push_back(released);
  then(ticks(20), [this] { EXPECT_EQ(g->board.stats[0].x, 6); });
  con.keys.push_back(right);
  // 500 ms before the first repeat: one step, then nothing more.
  then(ticks(8), [this] { EXPECT_EQ(g->board.stats[0].x, 7); });
  // Then 10.9 repeats a second, more than the 9.1 cycles a second of speed
  // 4: a step every cycle, the first repeat read at tick 30 (1650 ms), the
  // last of these checked at tick 50.
  then(ticks(22), [this] { EXPECT_EQ(g->board.stats[0].x, 7 + 11); });
  // Let go: the key left in the game's buffer makes one step more, as on
  // the PC, and then no repeat comes.
  con.keys.push_back(released);
  then(ticks(4), [this] { EXPECT_EQ(g->board.stats[0].x, 19); });
  then(ticks(20), [this] { EXPECT_EQ(g->board.stats[0].x, 19); });
  EXPECT_FALSE(play());
}

// + and - change the speed the game runs at and show it on the sidebar;
// typed into a prompt they are what they are.
TEST_F(PlayTest, SpeedKeys) {
  playSpeed = 4;
  start({smallBoard()});
  then("<up>" + ticks(2) + "++" + ticks(2), [this] {
    EXPECT_EQ(g->tickSpeed, 2);
    EXPECT_EQ(g->tickTimeDuration, 4);
    EXPECT_EQ(playSpeed, 2);
    std::string slider = "F....:....S";
    slider[3] = static_cast<char>(254);
    expectCells({{66, 3, "Game speed:", 0x1E}, {66, 4, slider, 0x1F}}, "faster");
  });
  then("---------" + ticks(2), [this] { EXPECT_EQ(g->tickSpeed, 8); });
  // Two seconds on, the slider is gone.
  then(ticks(40), [this] { expectCells({{66, 3, "           ", 0x11}}, "gone"); });
  // In the save prompt - is a character of the name.
  then("s" + ticks(4) + "a<none>-<none>b" + ticks(2), [this] {
    EXPECT_EQ(g->prompt.text, "A-B");
    EXPECT_EQ(g->tickSpeed, 8);
  });
  EXPECT_FALSE(play());
  playSpeed = 4;
}

// S saves the game beside the world in the game's format; H opens the
// game's help file from there when it has one.
TEST_F(PlayTest, SaveAndHelpBesideTheWorld) {
  start({smallBoard()}, counters);
  then("<up>" + ticks(4) + "s" + ticks(4) + "q<none>u<none>e<none>s<none>t<none><enter>" + ticks(4), [] {
    const Bytes saved = readBytes("QUEST.SAV");
    ASSERT_GE(saved.size(), 512u);
    WorldHeader h;
    std::copy(saved.begin(), saved.begin() + 512, h.bytes.begin());
    EXPECT_EQ(h.i16(WorldHeader::Ammo), 7);
    EXPECT_EQ(h.u8(WorldHeader::SavedGame), 1);
    EXPECT_EQ(decodeWorldBytes(saved, "QUEST.SAV"), "");
    // Next, a full disk.
    writeFault = WriteFault{0, ENOSPC};
  });
  // The game's error window, and nothing left behind.
  then("s" + ticks(4) + "f<none>u<none>l<none>l<none><enter>" + ticks(2), [this] {
    writeFault = WriteFault{};
    ASSERT_TRUE(g->window.open);
    EXPECT_EQ(g->window.title, "Error");
    EXPECT_FALSE(fileExists("FULL.SAV"));
  });
  // No GAME.HLP: H opens nothing, as in the game.
  then("<esc>" + ticks(2) + "h" + ticks(4), [this] {
    EXPECT_FALSE(g->window.open);
    writeText("game.hlp", "$Playing ZZT\r\nLine two\r\n");
  });
  then("h" + ticks(4), [this] {
    ASSERT_TRUE(g->window.open);
    EXPECT_EQ(g->window.title, "Playing ZZT");
    ASSERT_EQ(g->window.lines.size(), 2u);
    EXPECT_EQ(g->window.lines[1], "Line two");
    expectCells({{24, 13, "Playing ZZT", 0x1F}, {22, 11, "Alt-P to print.", 0x1E}}, "help");
  });
  EXPECT_FALSE(play());
}

// ---- F6 in the editor ----------------------------------------------------------

namespace {

// Everything of the editor that playing must leave as it was, as bytes.
Bytes editorState() {
  Bytes b;
  auto add = [&b](const void *p, std::size_t n) {
    const auto *u = static_cast<const std::uint8_t *>(p);
    b.insert(b.end(), u, u + n);
  };
  add(board.header.data(), BoardHeader::size);
  add(board.info.data(), BoardInfo::size);
  for (const StatRecord &s : board.stats) add(s.data(), StatRecord::size);
  add(board.kind, sizeof board.kind);
  add(board.colour, sizeof board.colour);
  add(board.statAt, sizeof board.statAt);
  add(board.mark, sizeof board.mark);
  const std::int16_t numbers[] = {board.number, board.cursorX, board.cursorY, tool.clipKind, tool.clipColour,
                                  tool.currentColour, tool.patternCount, editor.count, editor.mode, editor.aux,
                                  editor.statView, editor.defaultColours,
                                  static_cast<std::int16_t>(undoableSteps(board.number)),
                                  static_cast<std::int16_t>(redoableSteps(board.number))};
  add(numbers, sizeof numbers);
  add(tool.clipStat.data(), StatRecord::size);
  add(tool.patternKind.data(), sizeof tool.patternKind);
  add(tool.patternColour.data(), sizeof tool.patternColour);
  add(worldHeader.data(), WorldHeader::size);
  return b;
}

class PlayFromEditorTest : public TempDirTest {};

}  // namespace

TEST_F(PlayFromEditorTest, PlaysTheSessionAsItStandsAndLeavesEverythingAsItWas) {
  SceneBoard first(10, 10);
  first.add(20, 5, 36, 0x0F, 3, "@Keeper\r#walk n\r");
  first.exits(0, 0, 0, 2);
  SceneBoard second(30, 12);
  writeBytes("PLAY.ZZT", sceneWorld({first, second}, 1));
  startUp("PLAY");
  ASSERT_EQ(board.number, 1);
  // An edit the session has not stored: a gem beside the player, yanked
  // into the clip, an undo step.
  cursor(11, 10);
  runKeys("<a-g>y");
  ASSERT_EQ(board.kindAt(11, 10), 7);
  ASSERT_EQ(undoableSteps(1), 1);
  const auto files = folderContents(sessionDirectory());
  const Bytes world = readBytes("PLAY.ZZT");
  const Bytes state = editorState();
  const ScreenState before = screen;

  // Into the game: the player takes the gem, saves, and quits.
  runKeys("<f6>" + ticks(2) + "<right>" + ticks(4) + "s" + ticks(4) + "e<none>d<none>i<none>t<none><enter>" +
          ticks(4) + "<esc>" + ticks(3) + "y" + ticks(2));
  EXPECT_EQ(memoryConsole().keys.size(), 0u);

  EXPECT_EQ(folderContents(sessionDirectory()), files);
  EXPECT_EQ(readBytes("PLAY.ZZT"), world);
  EXPECT_EQ(editorState(), state);
  EXPECT_EQ(std::memcmp(screen.ch, before.ch, sizeof screen.ch), 0) << screenDump();
  EXPECT_EQ(std::memcmp(screen.attr, before.attr, sizeof screen.attr), 0);
  EXPECT_FALSE(screen.cursorHidden);
  // The game was the session's: the saved game beside the world has the
  // gem taken from the cell the edit put it on.
  const Bytes saved = readBytes("EDIT.SAV");
  ASSERT_GE(saved.size(), 512u);
  WorldHeader h;
  std::copy(saved.begin(), saved.begin() + 512, h.bytes.begin());
  EXPECT_EQ(h.i16(WorldHeader::Gems), 1);
  EXPECT_EQ(h.i16(WorldHeader::StartBoard), 1);  // the board in play
  EXPECT_EQ(countedToText(h.at(WorldHeader::WorldName), 20), "PLAY");
}
