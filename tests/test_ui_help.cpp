// Help viewer: topic markers, entries and the two columns, the keys that
// close it, a missing file, topic or closing line, and the shipped file.
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "support.h"

namespace {
// Lines take the viewer's entry form: a blank, the label, a blank, the text. entries(26, 2) gives
// " K26 Entry 26" and " K27 Entry 27", so the number tells which place on the screen an entry
// landed in.
std::string entries(int first, int count) {
  std::string s;
  for (int i = first; i < first + count; ++i) s += " K" + std::to_string(i) + " Entry " + std::to_string(i) + "\n";
  return s;
}

}  // namespace

class HelpTest : public UiTest {
 protected:
  // HELP.TXT is written anew on each call. With an empty script the viewer draws the page and is
  // stopped while waiting for a key, so the page is still on the screen for the checks.
  void show(const std::string &text, int topic, const std::string &script = "") {
    writeText("HELP.TXT", text);
    runUntilKeysEnd(script, [&] { showHelpFrom("HELP.TXT", topic); });
  }
};

TEST_F(HelpTest, ShowsOnlyTheRequestedTopic) {
  // Topics 1 and 10 begin with the same characters, so a marker compared by its prefix would open
  // the wrong page.
  std::string file =
      "Heading lines are free text\n"
      "~1\n"
      " Esc Leave the mode\n"
      " ^C Next text colour\n"
      "~\n"
      "~10\n"
      " PgDn Next page\n"
      "~\n";
  show(file, 1);
  // Labels start in column 2 and texts in column 7. "Esc" fills columns 2 to 4, which leaves two
  // blanks before the text; the four letters of "PgDn" below leave one.
  EXPECT_EQ(trimmed(row(1)), " Esc  Leave the mode");
  EXPECT_EQ(trimmed(row(2)), " ^C   Next text colour");
  EXPECT_EQ(trimmed(row(3)), "");
  EXPECT_EQ(attrAt(1, 2), 0x0A);
  EXPECT_EQ(attrAt(1, 7), 0x07);
  // The cursor rests in the top left corner while the page waits.
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(screen.col, 1);

  show(file, 10);
  EXPECT_EQ(trimmed(row(1)), " PgDn Next page");
  EXPECT_EQ(trimmed(row(2)), "");
}

TEST_F(HelpTest, EntryLinesAndIgnoredLines) {
  // An entry needs a leading blank and a second blank that ends the label. " nodescription" has no
  // second blank and is dropped, while a second blank straight after the first gives an empty
  // label. The line of blanks takes up no row.
  std::string file =
      "~3\n"
      "Lines starting with a letter are comments\n"
      "  Only a description\n"
      " nodescription\n"
      " ; A label of punctuation\n"
      " Longlabel Overwrites the label\n"
      "  \n"
      " x Trailing blanks go   \n"
      "~ closing\n"
      " z After the end\n";
  show(file, 3);
  EXPECT_EQ(trimmed(row(1)), "      Only a description");
  EXPECT_EQ(attrAt(1, 2), 0x07);  // an empty label writes nothing
  EXPECT_EQ(trimmed(row(2)), " ;    A label of punctuation");
  // The label is written whole from column 2, then the text from column 7 covers its tail: "Longl"
  // in columns 2 to 6 is what remains.
  EXPECT_EQ(trimmed(row(3)), " LonglOverwrites the label");
  EXPECT_EQ(trimmed(row(4)), " x    Trailing blanks go");
  // A tilde line ends the topic whatever follows the tilde, so the z entry is not drawn.
  EXPECT_EQ(trimmed(row(5)), "");
}

TEST_F(HelpTest, MarkersAreExact) {
  // The first two blocks would be shown if the marker were trimmed on the left or read as a
  // number. Blanks and a carriage return after the marker do no harm.
  std::string file =
      " ~2\n"
      " a wrong: leading blank\n"
      "~\n"
      "~02\n"
      " b wrong: leading zero\n"
      "~\n"
      "~2   \r\n"
      " c right\r\n"
      "~\r\n";
  show(file, 2);
  EXPECT_EQ(trimmed(row(1)), " c    right");
  // "right" fills columns 7 to 11, so a carriage return kept in the text would be drawn in column
  // 12.
  EXPECT_EQ(chAt(1, 12), ' ');  // the carriage return of a DOS line is no text
  EXPECT_EQ(trimmed(row(2)), "");
}

TEST_F(HelpTest, EntriesFillTheLeftHalfThenTheRight) {
  // Entries 1 to 25 go down the left half and 26 to 50 down the right, so with thirty entries rows
  // 1 to 5 hold two and the rest one.
  show("~4\n" + entries(1, 30) + "~\n", 4);
  EXPECT_EQ(trimmed(row(1)), cells({{2, "K1"}, {7, "Entry 1"}, {40, "K26"}, {45, "Entry 26"}}));
  EXPECT_EQ(trimmed(row(5)), cells({{2, "K5"}, {7, "Entry 5"}, {40, "K30"}, {45, "Entry 30"}}));
  EXPECT_EQ(trimmed(row(6)), " K6   Entry 6");
  EXPECT_EQ(trimmed(row(25)), " K25  Entry 25");
  EXPECT_EQ(attrAt(1, 40), 0x0A);
  EXPECT_EQ(attrAt(1, 45), 0x07);

  // From the fifty-first entry on, the right half is written again.
  show("~4\n" + entries(1, 52) + "~\n", 4);
  // Entry 51 replaces K26 on row 1 and 52 replaces K27 on row 2; K28 on row 3 is untouched.
  EXPECT_EQ(row(1, 40, 80).substr(0, 13), "K51  Entry 51");
  EXPECT_EQ(row(2, 40, 80).substr(0, 13), "K52  Entry 52");
  EXPECT_EQ(row(3, 40, 80).substr(0, 13), "K28  Entry 28");
}

TEST_F(HelpTest, LongTextStopsAtTheEdgeOfItsHalf) {
  std::string longText(60, 'x');
  // The line labelled a is entry 1 and entries(2, 24) fills rows 2 to 25. That makes r entry 26,
  // at the top of the right half, and r2 entry 27 below it.
  show("~5\n a " + longText + "\n" + entries(2, 24) + " r " + longText + "\n r2 next\n~\n", 5);
  // The left text has columns 7 to 39, 33 characters; the right one has 45 to 80, 36 characters.
  // The rest of the sixty is cut.
  EXPECT_EQ(row(1, 7, 39), std::string(33, 'x'));
  EXPECT_EQ(chAt(1, 40), 'r');          // the right half's own label
  EXPECT_EQ(row(1, 41, 44), "    ");
  EXPECT_EQ(row(1, 45, 80), std::string(36, 'x'));
  EXPECT_EQ(row(2, 40, 41), "r2");      // nothing wrapped onto the next row
}

TEST_F(HelpTest, MissingFileTopicOrClosingLineStillWaitsForTheKey) {
  // q does not close the page, so the viewer must still be waiting when the script runs out.
  runUntilKeysEnd("q", [] { showHelpFrom("NO-SUCH.HLP", 0); });
  EXPECT_EQ(trimmed(row(1)), "");
  // runToEnd wants the viewer to return by itself, which shows that Esc closes even an empty page.
  runToEnd("q<esc>", [] { showHelpFrom("NO-SUCH.HLP", 0); });

  show("~1\n a one\n~\n", 7);
  EXPECT_EQ(trimmed(row(1)), "");

  // The end of the file closes the topic just as a tilde line would.
  show("~1\n a one\n b two\n", 1);
  EXPECT_EQ(trimmed(row(1)), " a    one");
  EXPECT_EQ(trimmed(row(2)), " b    two");
}

TEST_F(HelpTest, ClosingKeys) {
  writeText("HELP.TXT", "~0\n a one\n~\n");
  // Other keys first, which leave the page open; the page closes with the
  // screen cleared: row 1 blank in grey.
  const KeyCase<AsLeft, std::pair<std::string, int>> cases[] = {
      {"Esc closes the page", {}, "qx<up><f1><esc>", {"", 0x07}},
      {"Enter closes the page", {}, "qx<up><f1><enter>", {"", 0x07}},
      {"Space closes the page", {}, "qx<up><f1><space>", {"", 0x07}},
      {"F7 closes the page", {}, "qx<up><f1><f7>", {"", 0x07}},
      {"F8 closes the page", {}, "qx<up><f1><f8>", {"", 0x07}},
      {"F9 closes the page", {}, "qx<up><f1><f9>", {"", 0x07}},
      {"F10 closes the page", {}, "qx<up><f1><f10>", {"", 0x07}},
  };
  runKeyCases(cases, [](AsLeft) {}, dialogToEnd([] { showHelpFrom("HELP.TXT", 0); }),
              [](const auto &) { return std::pair{trimmed(row(1)), attrAt(1, 1)}; });
  // F6 and Tab are not closing keys, although F7 beside F6 is: the entry is still on the screen
  // after them.
  runUntilKeysEnd("q<f6><tab>", [] { showHelpFrom("HELP.TXT", 0); });
  EXPECT_EQ(trimmed(row(1)), " a    one");
}

TEST_F(HelpTest, ShowHelpFindsTheFileInTheCurrentDirectory) {
  // showHelp is given a topic number and no file name, so the page can come only from this file.
  writeText("TOLVEK.HLP", "~6\n F10 This page\n~\n");
  runUntilKeysEnd("", [] { showHelp(6); });
  EXPECT_EQ(trimmed(row(1)), " F10  This page");
}

// The shipped help file: every topic the editor asks for is there and
// closed, and every entry fits its place on the screen.
TEST(ShippedHelp, EveryTopicIsCompleteAndFits) {
  std::ifstream in(std::string(TOLVEK_DATA_DIR) + "/TOLVEK.HLP");
  ASSERT_TRUE(in.good());
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  for (int topic = 0; topic <= 16; ++topic) {
    std::string marker = "~" + std::to_string(topic);
    auto it = std::find(lines.begin(), lines.end(), marker);
    ASSERT_NE(it, lines.end()) << marker;
    int count = 0;
    bool closed = false;
    for (++it; it != lines.end(); ++it) {
      if (!it->empty() && (*it)[0] == '~') {
        closed = true;
        break;
      }
      if (it->size() < 2 || (*it)[0] != ' ') continue;
      auto split = it->find(' ', 1);
      if (split == std::string::npos) continue;
      ++count;
      std::string label = it->substr(1, split - 1), text = it->substr(split + 1);
      EXPECT_LE(label.size(), 4u) << marker << ": " << *it;
      EXPECT_LE(text.size(), count <= 25 ? 33u : 35u) << marker << ": " << *it;
    }
    EXPECT_TRUE(closed) << marker;
    EXPECT_GE(count, 3) << marker;
    EXPECT_LE(count, 50) << marker;
  }
}

// The placement page (F9) against the shipped element table: each key the
// page lists puts down the element it names, and every key the table
// assigns is on the page.
TEST_F(HelpTest, ShippedPlacementPageAgreesWithTheElementTable) {
  // The page's wording of each ZZT element, by kind.
  const std::map<std::string, int> kindNamed = {
      {"Player", 4},           {"Ammo", 5},
      {"Torch", 6},            {"Gem", 7},
      {"Key", 8},              {"Door", 9},
      {"Scroll", 10},          {"Passage", 11},
      {"Duplicator", 12},      {"Bomb", 13},
      {"Energizer", 14},       {"Clockwise conveyor", 16},
      {"Counter-clockwise conveyor", 17},
      {"Water", 19},           {"Forest", 20},
      {"Solid wall", 21},      {"Normal wall", 22},
      {"Breakable wall", 23},  {"Boulder", 24},
      {"Slider (north-south)", 25},
      {"Slider (east-west)", 26},
      {"Fake wall", 27},       {"Invisible wall", 28},
      {"Blink wall", 29},      {"Transporter", 30},
      {"Line wall", 31},       {"Ricochet", 32},
      {"Bear", 34},            {"Ruffian", 35},
      {"Object", 36},          {"Slime", 37},
      {"Shark", 38},           {"Spinning gun", 39},
      {"Pusher", 40},          {"Lion", 41},
      {"Tiger", 42},           {"Centipede head", 44},
      {"Centipede segment", 45},
      {"Blue text", 47},       {"Green text", 48},
      {"Cyan text", 49},       {"Red text", 50},
      {"Purple text", 51},     {"Brown text", 52},
      {"White text", 53},
  };
  // The table must be loaded before keyKindOf is asked, since the keys are compared with the
  // shipped assignments.
  ASSERT_NO_THROW(loadElementTableFrom(std::string(TOLVEK_DATA_DIR) + "/TOLVEK.DAT"));
  runUntilKeysEnd("", [] { showHelpFrom(std::string(TOLVEK_DATA_DIR) + "/TOLVEK.HLP", 4); });
  std::set<int> listed;
  for (int r = 1; r <= ScreenRows; ++r) {
    // Label start, text start and last column of the two halves, as the viewer draws them.
    for (auto [labelCol, textCol, lastCol] : {std::tuple{2, 7, 39}, std::tuple{40, 45, 80}}) {
      std::string label = trimmed(row(r, labelCol, textCol - 1));
      std::string text = trimmed(row(r, textCol, lastCol));
      if (label.empty()) continue;
      ASSERT_EQ(label.rfind("A-", 0), 0u) << label;
      // A label such as "A-B" becomes "a-b", the spelling handed to parseKeyName.
      std::string keyName = "a-" + label.substr(2);
      for (auto &c : keyName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      Key k = parseKeyName(keyName);
      ASSERT_EQ(k.length, 2) << label;
      auto named = kindNamed.find(text);
      ASSERT_NE(named, kindNamed.end()) << label << " " << text;
      EXPECT_EQ(keyKindOf(k.code), named->second)
          << label << " is " << elementNameOf(keyKindOf(k.code)) << " in TOLVEK.DAT, the page says " << text;
      // insert reports false for a scan code already seen, so a key listed twice on the page fails
      // here.
      EXPECT_TRUE(listed.insert(k.code).second) << label << " twice";
    }
  }
  // Now the other way round: scan codes that place nothing are skipped, and the rest must have
  // been found on the page.
  for (int scan = FirstPlacementScan; scan <= LastPlacementScan; ++scan) {
    if (!isPlacementScan(scan) || keyKindOf(scan) == 0) continue;
    EXPECT_TRUE(listed.count(scan)) << "scan code " << scan << " (" << elementNameOf(keyKindOf(scan))
                                    << ") is not on the page";
  }
}

// The help of normal mode and of MACRO mode says how a running macro is
// stopped: Esc, and Ctrl-C also inside the dialogs it opens.
TEST(ShippedHelp, SaysHowToStopAMacro) {
  std::ifstream in(std::string(TOLVEK_DATA_DIR) + "/TOLVEK.HLP");
  ASSERT_TRUE(in.good());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Lines are not trimmed in this test, so these markers must stand in the file without trailing
  // blanks or carriage returns.
  for (const char *marker : {"~0", "~12"}) {
    SCOPED_TRACE(marker);
    auto it = std::find(lines.begin(), lines.end(), marker);
    ASSERT_NE(it, lines.end());
    bool esc = false, ctrlC = false;
    for (++it; it != lines.end() && (it->empty() || (*it)[0] != '~'); ++it) {
      // The blank after the label keeps longer labels from matching. One line with both the label
      // and the word is enough, as a hit is kept for the rest of the topic.
      esc = esc || (it->rfind(" Esc ", 0) == 0 && it->find("macro") != std::string::npos);
      ctrlC = ctrlC || (it->rfind(" ^C ", 0) == 0 && it->find("macro") != std::string::npos);
    }
    EXPECT_TRUE(esc);
    EXPECT_TRUE(ctrlC);
  }
}
