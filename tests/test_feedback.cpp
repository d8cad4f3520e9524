// The feedback line: what a command whose effect cannot be seen says, in
// the panel's free rows, until the next key; and the screens before it,
// cell for cell as they were.
#include "support.h"

#include "view/view.h"

namespace {

constexpr int FirstRow = 15, LastRow = 22;  // row 23 is the pen's

// The words on the feedback rows, as one line.
std::string feedbackShown() {
  std::string text;
  for (int r = FirstRow; r <= LastRow; ++r) {
    std::string row = screenRow(r, 62, 80);
    const auto end = row.find_last_not_of(' ');
    if (end == std::string::npos) continue;
    if (!text.empty()) text += ' ';
    text += row.substr(0, end + 1);
  }
  return text;
}

// The screen's cells, character and attribute, for comparing screens.
std::vector<std::uint8_t> cells() {
  std::vector<std::uint8_t> all;
  for (int r = 0; r < ScreenRows; ++r)
    for (int c = 0; c < ScreenCols; ++c) {
      all.push_back(screen.ch[r][c]);
      all.push_back(screen.attr[r][c]);
    }
  return all;
}

class FeedbackTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    writeBytes("TOWN.ZZT", worldFile({playerBoard("Title", 5, 5), playerBoard("Shop"), playerBoard("Cave")}));
    startUp("TOWN");
  }
  static std::string sizeOf(const std::string &file) { return std::to_string(readBytes(file).size()); }
};

}  // namespace

// A row's keys run from normal mode on the start board; it expects the
// words the feedback rows then show, with "<size>" for the size of the
// file the command wrote.
TEST_F(FeedbackTest, CommandsWhoseEffectCannotBeSeenSaySo) {
  struct File {
    const char *name;  // the file whose size the message gives, or null
  };
  const KeyCase<File, std::string> cases[] = {
      {"Ctrl-S names the world, its boards and its bytes", {"TOWN.ZZT"}, "<c-s>",
       "Saved TOWN.ZZT: 3 boards, <size> bytes."},
      {"the next key takes it away", {nullptr}, "<c-s><esc>", ""},
      {"Ctrl-K", {nullptr}, "<c-k>", "Board 0 stored in the session."},
      {"Ctrl-K on another board", {nullptr}, "]]<c-k>", "Board 2 stored in the session."},
      {"a cursor move takes it away", {nullptr}, "<c-k>l", ""},
      {".BRD export", {"cave.BRD"}, "{<c-n>cave<enter>", "Board 0 exported to cave.BRD: <size> bytes."},
      {"an export with no name says nothing", {nullptr}, "<c-n><enter>", ""},
      {".BRD import", {nullptr}, "]<c-l>cave<enter>", "cave.BRD imported into board 1."},
      {"an import of a missing file says so on its own screen", {nullptr}, "<c-l>nope<enter> ", ""},
      {"marks copied to the block clipboard", {nullptr}, " l ma", "2 cells copied to the block clipboard."},
      {"one mark kept", {nullptr}, "u mA", "1 cell copied to the block clipboard."},
      {"board information left with a change", {nullptr}, "<c-b>d<esc>", "Board information changed."},
      {"board information changed back", {nullptr}, "<c-b>dd<esc>", ""},
      {"board information only looked at", {nullptr}, "<c-b><esc>", ""},
      {"world information left with a change", {nullptr}, "<c-w>1<esc>", "World information changed."},
      {"world information only looked at", {nullptr}, "<c-w><esc>", ""},
  };
  runKeyCases(
      cases, [](const File &) {}, inNormalMode(),
      [](const auto &row) {
        std::string shown = feedbackShown();
        if (row.given.name) {
          const std::string size = sizeOf(row.given.name) + " bytes";
          if (auto at = shown.find(size); at != std::string::npos) shown.replace(at, size.size() - 6, "<size>");
        }
        return shown;
      });
}

TEST_F(FeedbackTest, TheLineStaysInTheRowsNoScreenUses) {
  const auto before = cells();
  // The start screen leaves the feedback rows blank panel.
  for (int r = FirstRow; r <= LastRow; ++r)
    for (int c = 62; c <= 80; ++c) {
      ASSERT_EQ(screen.ch[r - 1][c - 1], ' ') << r << "," << c;
      ASSERT_EQ(screen.attr[r - 1][c - 1], 0x18) << r << "," << c;
    }
  // The script ends in a cursor step, with the cursor marker drawn.
  auto run = [this](const std::string &keys) {
    runKeys(keys);
    drawTile(board.cursorX, board.cursorY);
  };
  run("<c-k>");
  EXPECT_EQ(feedbackText(), "Board 0 stored in the session.");
  const auto with = cells();
  // Only the feedback rows of the panel changed; the board is as it was.
  for (int r = 0; r < ScreenRows; ++r)
    for (int c = 0; c < ScreenCols; ++c) {
      const std::size_t i = 2 * (static_cast<std::size_t>(r) * ScreenCols + static_cast<std::size_t>(c));
      const bool feedbackCell = r + 1 >= FirstRow && r + 1 <= LastRow && c + 1 >= 62;
      if (!feedbackCell) {
        ASSERT_EQ(with[i], before[i]) << "row " << r + 1 << " col " << c + 1;
        ASSERT_EQ(with[i + 1], before[i + 1]) << "row " << r + 1 << " col " << c + 1;
      }
    }
  EXPECT_EQ(screenRow(FirstRow, 62, 80), "Board 0 stored in  ");
  EXPECT_EQ(screen.attr[FirstRow - 1][61], 0x1F);  // white on the panel's blue
  // A full redraw meanwhile (a switch that changes nothing) keeps it.
  redrawAll();
  EXPECT_EQ(feedbackShown(), "Board 0 stored in the session.");
  // The next key, Esc here, which changes nothing else, gives back the
  // screen as it was before the command, cell for cell.
  run("<esc>");
  EXPECT_EQ(feedbackText(), "");
  EXPECT_EQ(cells(), before);
}

// A long message wraps at words across the rows; one that cannot fit is
// cut rather than drawn over the switch row.
TEST_F(FeedbackTest, LongMessagesWrapWithinTheirRows) {
  showFeedback("Saved ABCDEFGHIJKLMNOPQ.ZZT: 101 boards, 1234567 bytes.");
  EXPECT_EQ(screenRow(15, 62, 80), "Saved              ");
  EXPECT_EQ(screenRow(16, 62, 80), "ABCDEFGHIJKLMNOPQ.Z");
  EXPECT_EQ(screenRow(17, 62, 80), "ZT: 101 boards,    ");
  EXPECT_EQ(screenRow(18, 62, 80), "1234567 bytes.     ");
  std::string many;
  for (int i = 0; i < 60; ++i) many += "word ";
  showFeedback(many);
  EXPECT_EQ(screenRow(22, 62, 80), "word word word word");
  EXPECT_EQ(screenRow(23, 62, 80), std::string(19, ' '));  // the pen's row
  EXPECT_EQ(screenRow(24, 62, 63), " D");  // the switch row is as it was: default colours on
  EXPECT_EQ(screenRow(14, 62, 80), std::string(19, ' '));
  dismissFeedback();
  for (int r = FirstRow; r <= LastRow; ++r) EXPECT_EQ(screenRow(r, 62, 80), std::string(19, ' ')) << r;
}

// The pen's mark and the feedback stand side by side.
TEST_F(FeedbackTest, ThePensRowIsLeftToThePen) {
  runKeys("<tab><c-k>");
  EXPECT_EQ(feedbackShown(), "Board 0 stored in the session.");
  EXPECT_EQ(screenRow(23, 62, 64), "PEN");
  redrawAll();
  EXPECT_EQ(screenRow(23, 62, 64), "PEN");
  runKeys("<tab>");
  EXPECT_EQ(feedbackShown(), "");
  EXPECT_EQ(screenRow(23, 62, 64), "   ");
}

// A save whose boards pass the game's limits says so and waits for a key
// as it did; the feedback line does not say it again.
TEST_F(FeedbackTest, ASavePastTheGamesLimitsKeepsItsOwnMessage) {
  BoardSpec big = playerBoard("Big");
  big.statCount = 1;
  big.stats.push_back(statAt(2, 1, 21000));
  big.programs = {"", std::string(21000, 'x')};
  writeBytes("BIG.ZZT", worldFile({big}));
  resetEditor();
  startUp("BIG");
  static int named = -1;
  afterWorldSaved = [](int past) {
    named = past;
    reportGameLimits(past);
  };
  runKeys("<c-s> ");  // the key the limits message waits for
  EXPECT_EQ(named, 1);
  EXPECT_EQ(feedbackText(), "");
  EXPECT_EQ(feedbackShown(), "");
}
