// The engine's loop around the elements: the random generator, the clock
// and the cycle's length at each speed, the input buffer, key scripts,
// flashing messages, pause, the time limit, death, text windows, the
// prompts, and how cells look.
#include <gtest/gtest.h>

#include "support/game.h"

namespace {

TEST(EngineRandom, TurboPascalSequence) {
  GameState g;
  g.seed = 0;
  const std::uint32_t seeds[6] = {0x00000001, 0x08088406, 0xDC6DAC1F, 0x33DC589C, 0x45DE2B0D, 0xABF18B42};
  const int values[6] = {0, 56, 29, 76, 86, 17};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(gameRandom(g, 100), values[i]);
    EXPECT_EQ(g.seed, seeds[i]);
  }
  g.seed = 12345;
  const int ranges[5] = {3, 2, 100, 1500, 7}, drawn[5] = {0, 1, 25, 281, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(gameRandom(g, ranges[i]), drawn[i]);
  // The sequence published for Turbo Pascal 5.5.
  g.seed = 123;
  for (int v : {343, 282, 986, 996, 781, 855, 343, 32}) EXPECT_EQ(gameRandom(g, 1000), v);
  // Random(0) still advances.
  g.seed = 0;
  EXPECT_EQ(gameRandom(g, 0), 0);
  EXPECT_EQ(g.seed, 1u);
}

TEST(EngineClock, HundredthsAndCycleLengthBySpeed) {
  GameState g;
  for (auto [tick, hundredths] : {std::pair{0, 0}, {1, 5}, {2, 11}, {3, 16}, {1090, 5995}, {1091, 0}, {1092, 6}}) {
    g.clock = tick;
    EXPECT_EQ(clockHundredths(g), hundredths) << "tick " << tick;
  }
  // Cycles begun in the first 60 ticks: a cycle waits for 2 x speed
  // hundredths on a clock that steps 5 or 6 at a time.
  const int cycles[9] = {60, 60, 60, 30, 30, 30, 20, 20, 20};
  for (int speed = 0; speed <= 8; ++speed) {
    GameState s;
    SceneOptions o;
    o.speed = speed;
    startScene(s, {SceneBoard()}, o);
    const int first = s.currentTick;
    playTicks(s, 61);
    EXPECT_EQ(s.currentTick - first, cycles[speed]) << "speed " << speed;
  }
}

TEST(EngineInput, TheGameKeepsOnlyTheKeyBeforeTheLast) {
  struct Case {
    std::vector<TypedKey> typed;
    std::vector<int> reads;  // the key of each read in turn
  };
  const TypedKey a = typedCharacter('a'), b = typedCharacter('b'), c = typedCharacter('c');
  const std::vector<Case> cases = {
      {{a}, {'a', 0}},
      {{a, b}, {'a', 'a', 0}},
      {{a, b, c}, {'a', 'b', 0}},
      {{typedExtended(0x48)}, {GameKeyUp, 0}},
      // Ctrl-A makes a scan code of the key after it: 'H' + 128 is Up.
      {{typedCharacter(1), typedCharacter('H')}, {GameKeyUp, 0}},
      {{typedCharacter(1)}, {0}},
  };
  for (const Case &k : cases) {
    GameState g;
    for (const TypedKey &t : k.typed) typeKey(g, t);
    for (int expected : k.reads) {
      readInput(g);
      EXPECT_EQ(g.input.key, expected);
    }
  }
}

TEST(EngineInput, DirectionsAndShift) {
  struct Case {
    TypedKey key;
    int dx, dy;
    bool shift;
  };
  for (const Case &c : {Case{typedExtended(0x48), 0, -1, false}, Case{typedExtended(0x50, true), 0, 1, true},
                        Case{typedExtended(0x4B), -1, 0, false}, Case{typedExtended(0x4D, true), 1, 0, true},
                        Case{typedCharacter('8'), 0, -1, false}, Case{typedCharacter('2'), 0, 1, false},
                        Case{typedCharacter('4'), -1, 0, false}, Case{typedCharacter('6'), 1, 0, false},
                        Case{TypedKey{'x', 0, true}, 0, 0, false}}) {
    GameState g;
    typeKey(g, c.key);
    readInput(g);
    EXPECT_EQ(g.input.deltaX, c.dx);
    EXPECT_EQ(g.input.deltaY, c.dy);
    EXPECT_EQ(g.input.shift, c.shift);
  }
  // The PC's buffer holds fifteen keys.
  GameState g;
  for (int i = 0; i < 20; ++i) typeKey(g, typedCharacter(static_cast<std::uint8_t>('a' + i)));
  EXPECT_EQ(g.input.keyboard.size(), 15u);
}

TEST(EngineInput, TwoKeysInOneCycleMoveThePlayerTwiceTheFirstWay) {
  GameState g;
  SceneOptions o;
  o.keys = "1:right,1:up";
  startScene(g, {SceneBoard()}, o);
  playCycles(g, 3);
  EXPECT_EQ(st(g, 0).x, 7);
  EXPECT_EQ(st(g, 0).y, 5);
}

TEST(EngineKeyScript, Parsing) {
  std::vector<ScriptedKey> keys;
  ASSERT_EQ(parseKeyScript("10:space, 0:up,5:shift-left,5:a,enter", keys), "");
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].tick, 0);
  EXPECT_EQ(keys[0].key.scan, 0x48);
  EXPECT_EQ(keys[1].tick, 5);
  EXPECT_TRUE(keys[1].key.shift);
  EXPECT_EQ(keys[1].key.scan, 0x4B);
  EXPECT_EQ(keys[2].key.character, 'a');
  EXPECT_EQ(keys[3].tick, 5);  // without a tick: the one written before it
  EXPECT_EQ(keys[3].key.character, 13);
  EXPECT_EQ(keys[4].tick, 10);
  EXPECT_EQ(keys[4].key.character, ' ');
  for (const char *bad : {"up", "3:foo", "3:", "1234567890123:up"}) EXPECT_NE(parseKeyScript(bad, keys), "") << bad;
  EXPECT_EQ(parseKeyScript("", keys), "");
  EXPECT_TRUE(keys.empty());
}

TEST(EngineMessages, DurationsBySpeed) {
  struct Row {
    int duration;
    int bySpeed[9];
  };
  const Row rows[] = {{200, {200, 66, 40, 28, 22, 18, 15, 13, 11}},
                      {100, {100, 33, 20, 14, 11, 9, 7, 6, 5}},
                      {32000, {0, 170, 0, 219, 227, 93, 157, 85, 90}}};
  for (const Row &r : rows)
    for (int speed = 0; speed <= 8; ++speed) {
      GameState g;
      startScene(g, {SceneBoard()});
      g.tickTimeDuration = static_cast<std::int16_t>(2 * speed);
      showMessage(g, r.duration, "Hello");
      ASSERT_EQ(g.board.statCount, 1);
      EXPECT_EQ(st(g, 1).p2, r.bySpeed[speed]) << r.duration << " at speed " << speed;
      EXPECT_EQ(boardMessage(g), "Hello");
    }
}

TEST(EngineMessages, ANewMessageMovesTheTimerToTheEnd) {
  SceneBoard b;
  b.add(20, 20, 29, 0x0E, 0);  // a stat that stays put
  GameState g;
  startScene(g, {b});
  showMessage(g, 200, "First");
  addStat(g, 21, 20, 29, 0x0E, 0, defaultStat());
  ASSERT_EQ(g.board.statCount, 3);
  EXPECT_EQ(st(g, 2).x, 0);
  showMessage(g, 200, "Second");
  // The old timer is gone, the wall after it moved down, the new timer is last.
  ASSERT_EQ(g.board.statCount, 3);
  EXPECT_EQ(st(g, 2).x, 21);
  EXPECT_EQ(st(g, 3).x, 0);
  EXPECT_EQ(boardMessage(g), "Second");
  // A message of more than 58 characters is cut.
  showMessage(g, 200, std::string(70, 'x'));
  EXPECT_EQ(boardMessage(g), std::string(58, 'x'));
  // The timer counts down and takes the message with it.  Added after the
  // last stat of the cycle, it takes its turn in that cycle.
  GameState h;
  startScene(h, {SceneBoard()});
  showMessage(h, 6, "Short");  // 6 / 3 = 2 counts at speed 1
  playTicks(h, 1);
  EXPECT_EQ(boardMessage(h), "Short");
  EXPECT_EQ(st(h, 1).p2, 1);
  playTicks(h, 2);
  EXPECT_EQ(boardMessage(h), "");
  EXPECT_EQ(h.board.statCount, 0);
}

TEST(EngineMessages, TheDarkRoomHintAtPlayStartLastsAsLongAsTheSpeedGives) {
  // The title screen's loop set the cycle length before play began, so the
  // hint shown on entering the first board is timed by the speed chosen.
  const int bySpeed[9] = {200, 66, 40, 28, 22, 18, 15, 13, 11};
  for (int speed = 0; speed <= 8; ++speed) {
    SceneBoard b;
    b.info[1] = 1;  // dark
    GameState g;
    SceneOptions o;
    o.speed = speed;
    o.startPaused = true;
    startScene(g, {b}, o);
    ASSERT_EQ(g.board.statCount, 1);
    EXPECT_EQ(boardMessage(g), "Room is dark - you need to light a torch!");
    EXPECT_EQ(st(g, 1).p2, bySpeed[speed]) << "speed " << speed;
  }
}

TEST(EnginePause, PlayStartsPausedAndTheFirstMoveDrawsTheCounterAgain) {
  GameState g;
  SceneOptions o;
  o.seed = 77;
  o.speed = 4;
  o.startPaused = true;
  o.keys = "3:right";
  startScene(g, {SceneBoard()}, o);
  RuleRandom r{77};
  EXPECT_EQ(g.currentTick, r.next(100));
  EXPECT_TRUE(g.paused);
  EXPECT_EQ(g.world.isSave, 0);
  playTicks(g, 3);
  EXPECT_TRUE(g.paused);
  EXPECT_EQ(st(g, 0).x, 5);
  playTicks(g, 4);
  EXPECT_FALSE(g.paused);
  EXPECT_EQ(st(g, 0).x, 6);
  EXPECT_EQ(g.world.isSave, 1);
  // The paused passes began a cycle at tick 2 (the pause's own read), so
  // none begins in the pass of the move.
  EXPECT_EQ(g.currentTick, r.next(100));
}

TEST(EnginePause, WhileTheBlinkIsOffTheCellUnderThePlayerIsDrawnEachPass) {
  GameState g;
  SceneOptions o;
  o.speed = 4;
  o.startPaused = true;
  startScene(g, {SceneBoard()}, o);
  // As if a zap had sent the player onto a star.
  g.board.tiles[5][5] = GameTile{15, 9};
  playTicks(g, 5);
  EXPECT_EQ(g.board.tiles[5][5].colour, 14);
  EXPECT_FALSE(g.blinkOn);
  // The blink shares the cycle's stamp, which the paused loop's cycle at
  // tick 2 set: it turns on at tick 7, after two more draws (15, then 9).
  playTicks(g, 8);
  EXPECT_TRUE(g.blinkOn);
  EXPECT_EQ(g.board.tiles[5][5].colour, 9);
}

TEST(EnginePause, PAbandonsTheRestOfTheCycle) {
  SceneBoard b;
  b.params(b.add(10, 5, 41, 0x0C), 10);
  GameState g;
  SceneOptions o;
  o.keys = "2:p";
  startScene(g, {b}, o);
  playCycles(g, 3);
  EXPECT_TRUE(g.paused);
  // The lion took its turn in cycle 1 only.
  EXPECT_EQ(st(g, 1).x, 9);
}

TEST(EngineTimeLimit, SecondsAndTheZapAtTheEnd) {
  auto withLimit = [](int seconds) {
    SceneBoard b;
    b.info[68] = static_cast<std::uint8_t>(seconds);
    return b;
  };
  SceneOptions o;
  o.speed = 4;
  {
    // A cycle every 2 ticks (11 hundredths): a second every 20 ticks.
    GameState g;
    startScene(g, {withLimit(5)}, o);
    playTicks(g, 120);
    EXPECT_EQ(g.world.boardTimeSec, 5);
    EXPECT_EQ(g.world.health, 100);
    playTicks(g, 121);
    EXPECT_EQ(g.world.boardTimeSec, 0);
    EXPECT_EQ(g.world.health, 90);
    EXPECT_EQ(boardMessage(g), "Ouch!");
  }
  {
    GameState g;
    startScene(g, {withLimit(12)}, o);
    playTicks(g, 41);
    EXPECT_EQ(g.world.boardTimeSec, 2);
    EXPECT_EQ(boardMessage(g), "Running out of time!");
  }
}

TEST(EngineDeath, GameOverAfterTheLastOuch) {
  SceneBoard b;
  b.params(b.add(6, 5, 41, 0x0C), 10);
  GameState g;
  SceneOptions o;
  o.header = [](WorldHeader &h) { h.setI16(WorldHeader::Health, 10); };
  startScene(g, {b}, o);
  playCycles(g, 1);
  EXPECT_EQ(g.world.health, 0);
  EXPECT_EQ(boardMessage(g), "Ouch!");
  playCycles(g, 33);
  EXPECT_EQ(boardMessage(g), "");
  EXPECT_EQ(g.tickTimeDuration, 0);
  playCycles(g, 34);
  EXPECT_EQ(boardMessage(g), " Game over  -  Press ESCAPE");
  // 32000 with no cycle length: 0, which counts down from 255.
  ASSERT_EQ(g.board.statCount, 1);
  EXPECT_EQ(st(g, 1).p2, 255);
}

TEST(EngineDeath, DyingWithoutAMessageUsesTheSpeedsLengthAndEscEndsAtOnce) {
  GameState g;
  SceneOptions o;
  o.keys = "3:esc";
  o.header = [](WorldHeader &h) { h.setI16(WorldHeader::Health, 0); };
  startScene(g, {SceneBoard()}, o);
  playCycles(g, 1);
  ASSERT_EQ(g.board.statCount, 1);
  EXPECT_EQ(st(g, 1).p2, 170 - 1);
  EXPECT_FALSE(playCycles(g, 2));
  EXPECT_TRUE(playCycles(g, 5));
  EXPECT_TRUE(g.exitRequested);
}

// ---- Text windows ---------------------------------------------------------------

struct WindowCase {
  const char *name;
  std::vector<std::string> lines;
  GameWindowKind kind;
  std::string keys;
  std::string chosen;
  int position;  // where the window was when it closed
  std::int64_t clock;
};

TEST(EngineWindows, KeysMoveChooseAndClose) {
  const std::vector<std::string> links = {"one", "!go;Go there", "three"};
  std::vector<std::string> twenty;
  for (int i = 1; i <= 20; ++i) twenty.push_back("line " + std::to_string(i));
  const std::vector<WindowCase> cases = {
      {"down and Enter choose a link", links, GameWindowKind::Object, "1:down,2:enter", "go", 2, 2},
      {"Enter on a plain line", links, GameWindowKind::Object, "1:enter", "", 1, 1},
      {"no key closes it as Esc does", links, GameWindowKind::Object, "", "", 1, 1},
      {"Esc", links, GameWindowKind::Object, "1:down,2:esc", "", 2, 2},
      {"Shift with down moves and closes", links, GameWindowKind::Object, "1:shift-down", "", 2, 1},
      {"Shift with right chooses", links, GameWindowKind::Object, "1:down,2:shift-right", "go", 2, 2},
      {"other keys are read and ignored", links, GameWindowKind::Object, "1:x,2:down,3:enter", "go", 2, 3},
      {"pages of 14, kept within the lines", twenty, GameWindowKind::Object, "1:pagedown,2:pagedown,3:pageup,4:esc",
       "", 6, 4},
      {"a help window jumps to the label's line", {"!x;see", "a", ":X;here", "b"}, GameWindowKind::Help,
       "1:enter,2:esc", "", 3, 2},
      {"and closes on a label it lacks", {"!nothere;see", "a"}, GameWindowKind::Help, "1:enter", "", 1, 1},
      {"a link to a help file shows it in the same window", {"!-MORE;More"}, GameWindowKind::Object,
       "1:enter,2:down,3:enter", "y", 2, 3},
      {"a link to a file that is not there closes it", {"!-none;None"}, GameWindowKind::Object, "1:enter", "", 1, 1},
  };
  for (const WindowCase &c : cases) {
    SCOPED_TRACE(c.name);
    GameState g;
    ASSERT_EQ(parseKeyScript(c.keys, g.script), "");
    int opened = 0;
    g.hooks.windowOpened = [&](GameState &s) {
      ++opened;
      EXPECT_EQ(s.window.title, "Title");
      EXPECT_TRUE(s.window.open);
    };
    g.hooks.helpFile = [](GameState &, const std::string &name) {
      return name == "MORE.HLP" ? std::vector<std::string>{"z", "!y;why"} : std::vector<std::string>{};
    };
    EXPECT_EQ(runTextWindow(g, "Title", c.lines, c.kind), c.chosen);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(g.window.open);
    EXPECT_EQ(g.window.position, c.position);
    EXPECT_EQ(g.clock, c.clock);  // a tick a read
  }
}

TEST(EngineWindows, TitleLinesAndWhatTheReadsLeave) {
  GameState g;
  ASSERT_EQ(parseKeyScript("1:down,2:down", g.script), "");
  std::vector<std::string> seen;
  g.hooks.waitForKey = [&](GameState &s) {
    seen.push_back(windowTitle(s) + "|" + std::to_string(s.window.position));
    advanceClock(s);
  };
  runTextWindow(g, "T", {"one", "!go;Go", std::string(60, 'w')});
  const std::string pressEnter = std::string(1, '\xAE') + "Press ENTER to select this" + std::string(1, '\xAF');
  EXPECT_EQ(seen, (std::vector<std::string>{"T|1", pressEnter + "|2", "T|3"}));
  EXPECT_EQ(g.window.lines[2], std::string(50, 'w'));
  // The last read found no key: Esc's state, which is no key.
  EXPECT_EQ(g.input.key, GameKeyNone);
  EXPECT_EQ(g.input.deltaY, 0);
  // Enter leaves Enter.
  GameState e;
  ASSERT_EQ(parseKeyScript("1:enter", e.script), "");
  runTextWindow(e, "T", {"a", "b"});
  EXPECT_EQ(e.input.key, GameKeyEnter);
}

TEST(EngineWindows, HelpOpensOnlyWithItsFile) {
  for (bool withFile : {false, true}) {
    GameState g;
    SceneOptions o;
    o.keys = "1:h,2:down,3:esc";
    startScene(g, {SceneBoard()}, o);
    std::vector<std::string> titles;
    g.hooks.windowOpened = [&](GameState &s) { titles.push_back(s.window.title); };
    g.hooks.helpFile = [withFile](GameState &, const std::string &name) {
      return withFile && name == "GAME.HLP" ? std::vector<std::string>{"Help", "more"} : std::vector<std::string>{};
    };
    playCycles(g, 1);
    EXPECT_EQ(titles, withFile ? std::vector<std::string>{"Playing ZZT"} : std::vector<std::string>{});
    // The game stood still while the window read its keys.
    EXPECT_EQ(g.clock, withFile ? 3 : 2);
  }
}

// ---- Prompts ---------------------------------------------------------------------

TEST(EnginePrompts, EndSaveAndDebug) {
  struct Case {
    const char *name;
    std::string keys;
    bool ended;
    std::vector<std::string> saves;
    std::function<void(const GameState &)> expect;
  };
  const std::vector<Case> cases = {
      {"Q and Y end the game", "1:q,2:y", true, {}, nullptr},
      {"Q and N go on", "1:q,2:n", false, {}, nullptr},
      {"Q and no answer go on", "1:q", false, {}, nullptr},
      {"Esc and other keys, then Y", "1:esc,2:a,3:Y", true, {}, nullptr},
      {"S and Enter save as SAVED", "1:s,2:enter", false, {"SAVED.SAV"},
       [](const GameState &g) { EXPECT_EQ(g.saveName, "SAVED"); }},
      {"S with a name typed over it", "1:s,2:a,3:-,4:%,5:1,6:enter", false, {"A-1.SAV"},
       [](const GameState &g) { EXPECT_EQ(g.saveName, "A-1"); }},
      // An empty name saves nothing and leaves the name offered next time.
      {"a refused first key still clears the name", "1:s,2:%,3:enter", false, {},
       [](const GameState &g) { EXPECT_EQ(g.saveName, "SAVED"); }},
      {"and after an empty name the old one is offered again", "1:s,2:left,3:left,4:left,5:left,6:left,7:enter,8:s,9:enter",
       false, {"SAVED.SAV"}, [](const GameState &g) { EXPECT_EQ(g.saveName, "SAVED"); }},
      {"Backspace and Left", "1:s,2:left,3:backspace,4:enter", false, {"SAV.SAV"}, nullptr},
      {"Esc keeps the old name and saves nothing", "1:s,2:x,3:esc", false, {},
       [](const GameState &g) { EXPECT_EQ(g.saveName, "SAVED"); }},
      {"the debug prompt's AMMO", "1:?,2:a,3:m,4:m,5:o,6:enter", false, {},
       [](const GameState &g) { EXPECT_EQ(g.world.ammo, 5); }},
      {"and a flag set with +", "1:?,2:+,3:d,4:o,5:o,6:r,7:enter", false, {},
       [](const GameState &g) { EXPECT_TRUE(flagSet(g, "DOOR")); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GameState g;
    SceneOptions o;
    o.keys = c.keys;
    startScene(g, {SceneBoard()}, o);
    std::vector<std::string> saves;
    g.hooks.writeSave = [&](GameState &, const std::string &name, const std::vector<std::uint8_t> &bytes) {
      saves.push_back(name);
      EXPECT_EQ(decodeWorldBytes(bytes, name), "");
      return std::string();
    };
    EXPECT_EQ(playCycles(g, 12), c.ended);
    EXPECT_EQ(saves, c.saves);
    if (c.expect) c.expect(g);
  }
}

TEST(EnginePrompts, AFailedSaveShowsAnError) {
  GameState g;
  SceneOptions o;
  o.keys = "1:s,2:enter";
  startScene(g, {SceneBoard()}, o);
  std::vector<std::string> titles;
  g.hooks.windowOpened = [&](GameState &s) { titles.push_back(s.window.title + ": " + s.window.lines[0]); };
  g.hooks.writeSave = [](GameState &, const std::string &, const std::vector<std::uint8_t> &) {
    return std::string("Cannot write SAVED.SAV: No space left on device");
  };
  playCycles(g, 3);
  EXPECT_EQ(titles, std::vector<std::string>{"Error: Cannot write SAVED.SAV: No space left on device"});
  // The board is back in play as it was.
  EXPECT_EQ(st(g, 0).x, 5);
  EXPECT_EQ(g.board.tiles[5][5].element, 4);
}

// ---- Looks -------------------------------------------------------------------------

TEST(EngineLooks, DarknessTorchAndDrawings) {
  SceneBoard b;
  b.info[1] = 1;  // dark
  b.tile(6, 5, 22, 0x0E).tile(20, 5, 22, 0x0E).tile(8, 5, 6, 0x06).tile(5, 9, 47, 'A').tile(5, 10, 53, 'B');
  b.tile(40, 20, 31, 0x0F).tile(41, 20, 31, 0x0F).tile(40, 21, 31, 0x0F);
  GameState g;
  startScene(g, {b});
  auto look = [&](int x, int y) { return std::pair<int, int>{cellLook(g, x, y).character, cellLook(g, x, y).colour}; };
  EXPECT_EQ(look(6, 5), (std::pair<int, int>{176, 0x07}));
  EXPECT_EQ(look(8, 5), (std::pair<int, int>{157, 0x06}));  // a torch shows in the dark
  EXPECT_EQ(look(5, 5), (std::pair<int, int>{2, 0x1F}));
  g.world.torchTicks = 100;
  EXPECT_EQ(look(6, 5), (std::pair<int, int>{178, 0x0E}));
  EXPECT_EQ(look(12, 5), (std::pair<int, int>{' ', 0x0F}));  // 7 columns off: lit
  EXPECT_EQ(look(13, 5), (std::pair<int, int>{176, 0x07}));
  EXPECT_EQ(look(5, 10), (std::pair<int, int>{176, 0x07}));  // 5 rows off: dark
  EXPECT_EQ(look(5, 9), (std::pair<int, int>{'A', 0x1F}));
  g.board.info.isDark = 0;
  EXPECT_EQ(look(5, 10), (std::pair<int, int>{'B', 0x0F}));
  EXPECT_EQ(look(40, 20), (std::pair<int, int>{201, 0x0F}));  // a line joined south and east
  EXPECT_EQ(look(41, 20), (std::pair<int, int>{181, 0x0F}));
  // A kind past the table.
  g.board.tiles[30][10] = GameTile{200, 0x0C};
  EXPECT_EQ(look(30, 10), (std::pair<int, int>{'?', 0x0C}));
  // The flashing message and its colour before the count drops.
  showMessage(g, 200, "Hi");
  const FlashingMessage m = flashingMessage(g);
  EXPECT_EQ(m.text, " Hi ");
  EXPECT_EQ(m.column, 29);
  EXPECT_EQ(m.colour, 9 + (66 + 1) % 7);
}

}  // namespace
