// Every shared world the editor opens, played from its boards for 2,000
// timer ticks with random keys: the sanitizers of the test build report
// any read or write outside a table, and a board that hangs the game runs
// out the test's time.  Large worlds are played from a sample of their
// boards, spread over the whole world, so that each world takes a few
// seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "support/game.h"

namespace {

namespace fs = std::filesystem;

constexpr int BoardsPerWorld = 40;
constexpr std::int64_t Ticks = 2000;

std::vector<std::string> sharedWorlds() {
  std::vector<std::string> worlds;
  std::error_code ec;
  for (const auto &e : fs::recursive_directory_iterator(worldsDir(), ec)) {
    std::string ext = e.path().extension().string();
    for (char &c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (e.is_regular_file() && ext == ".ZZT") worlds.push_back(fs::relative(e.path(), worldsDir()).string());
  }
  std::sort(worlds.begin(), worlds.end());
  return worlds;
}

// Keys every few ticks, drawn from every key of play.
std::vector<ScriptedKey> randomKeys(std::uint32_t seed) {
  static const char *const names[] = {"up", "down", "left", "right", "shift-up", "shift-down", "shift-left",
                                      "shift-right", "space", "enter", "esc", "t", "b", "p", "s", "q",
                                      "y", "n", "h", "?", "a", "z", "backspace", "pageup"};
  std::mt19937 random(seed);
  std::string text;
  for (std::int64_t tick = 0; tick < Ticks; tick += 1 + random() % 6) {
    // Mostly moves, now and then anything.
    const std::size_t k = random() % 4 != 0 ? random() % 8 : random() % (sizeof names / sizeof *names);
    text += std::to_string(tick) + ":" + names[k] + ",";
  }
  std::vector<ScriptedKey> keys;
  EXPECT_EQ(parseKeyScript(text, keys), "");
  return keys;
}

class SharedWorldPlay : public ::testing::TestWithParam<std::string> {};

TEST_P(SharedWorldPlay, EveryBoardPlaysWithRandomKeys) {
  const std::string path = worldsDir() + "/" + GetParam();
  const Bytes bytes = readBytes(path);
  GameState probe;
  if (loadGame(probe, bytes, GetParam()) != "") GTEST_SKIP() << "the editor does not open it";
  const int last = lastBoard(probe);
  std::vector<int> boards;
  const int count = std::min(last + 1, BoardsPerWorld);
  for (int i = 0; i < count; ++i) boards.push_back(count == 1 ? 0 : i * last / (count - 1));
  boards.push_back(-1);  // the world's own start board
  for (int board : boards) {
    SCOPED_TRACE("board " + std::to_string(board));
    GameState g;
    ASSERT_EQ(loadGame(g, bytes, GetParam()), "");
    g.script = randomKeys(static_cast<std::uint32_t>(board + 2));
    g.hooks.windowOpened = [](GameState &s) { ASSERT_FALSE(s.window.lines.empty()); };
    g.hooks.helpFile = [](GameState &, const std::string &) { return std::vector<std::string>{"!x;Help", "text"}; };
    g.hooks.writeSave = [](GameState &, const std::string &, const std::vector<std::uint8_t> &file) {
      return decodeWorldBytes(file, "SAVED.SAV");
    };
    startPlay(g, board, static_cast<std::uint32_t>(board * 7919 + 1), 4);
    const bool ended = playTicks(g, Ticks);
    if (ended) endPlay(g);
    const std::vector<std::uint8_t> saved = savedGameBytes(g);
    if (oversizedBoard(g) < 0) {
      EXPECT_EQ(decodeWorldBytes(saved, "END.SAV"), "");
    }
    EXPECT_GE(g.board.statCount, -1);
    EXPECT_LE(g.board.statCount, GameStatSlots - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Worlds, SharedWorldPlay, ::testing::ValuesIn(sharedWorlds()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                           std::string name;
                           for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
