// Every mode's and dialog's key table against the shipped help file: each
// row's key is on the table's page in the row's own words, and every key
// the page lists is a row of the table.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "console/keys.h"
#include "ui/ui.h"

namespace {

// Holds the key tables of modes and dialogs against the pages of the help file. The pages are
// parsed by readPages() into label and text pairs, and problems() compares one table with them in
// both directions, returning a message for each disagreement. The shipped tables must give no
// message at all. A second test checks which shared rows reach which mode, and the last one runs
// problems() on a small made-up help file with altered tables, to show that disagreements are
// reported.
struct HelpLine {
  std::string label, text;
};
using HelpPages = std::map<int, std::vector<HelpLine>>;

// The entry lines of every page, read as the help viewer reads them: a page
// from the first line "~N" to the next line starting with "~"; an entry is
// a line starting with a blank, its label up to the next blank.  Lines
// with an empty label go on the line before.
HelpPages readPages(std::istream &in) {
  HelpPages pages;
  // -1 means outside any page, where entry lines are skipped.
  int page = -1;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (!line.empty() && line[0] == '~') {
      // A line starting with "~" ends the page even when it opens no new one, as a bare "~" does.
      page = -1;
      const std::string number = line.substr(1);
      // The digit and length tests come first, so std::stoi can neither throw nor overflow.
      // Comparing the line with the rebuilt number refuses leading zeros: "~07" gives 7, and "~7"
      // is not "~07". A number seen before opens nothing, so the first page of that number stands.
      if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
          number.size() < 4 && line == "~" + std::to_string(std::stoi(number)) && !pages.count(std::stoi(number)))
        page = std::stoi(number);
      // Creates the page even if no entry follows, so an empty page does not count as missing.
      if (page >= 0) pages[page];
      continue;
    }
    if (page < 0 || line.size() < 2 || line[0] != ' ') continue;
    const auto split = line.find(' ', 1);
    // Skips a line without text after its label, and one with two leading blanks, which continues
    // the entry above. The continuation is not joined on, so an entry's text is its first line
    // alone.
    if (split == std::string::npos || split == 1) continue;
    // For " p Plot the clip" the split is at 2, giving the label "p" and the text "Plot the clip".
    pages[page].push_back({line.substr(1, split - 1), line.substr(split + 1)});
  }
  return pages;
}

HelpPages shippedPages() {
  // If the file cannot be opened there are no lines and no pages, which the test's assertion on
  // empty pages catches.
  std::ifstream in(std::string(TOLVEK_DATA_DIR) + "/TOLVEK.HLP");
  return readPages(in);
}

// Keys without a help label are named by their code, such as "extended 119" for ctrl-Home.
std::string describe(const Key &k) {
  const std::string label = helpLabel(k);
  if (!label.empty()) return label;
  return (k.length == 2 ? "extended " : "byte ") + std::to_string(k.code);
}

std::vector<std::string> words(const std::string &s) {
  std::vector<std::string> w;
  std::istringstream in(s);
  for (std::string word; in >> word;) w.push_back(word);
  return w;
}

// What disagrees between a table and the pages, one line each.
std::vector<std::string> problems(const KeyTableHelp &t, const HelpPages &pages) {
  std::vector<std::string> out;
  auto say = [&](const std::string &what) { out.push_back(t.name + ": " + what); };
  // A table may do without a help page if it states a reason, and its rows are then not compared
  // with anything.
  if (t.topics.empty()) {
    if (t.unlisted.empty()) say("no help page lists the keys, and no reason says why");
    return out;
  }
  std::vector<HelpLine> lines;
  std::string onPages;
  // The lines of all the table's pages are pooled, so a key may be on any of them. A missing page
  // is reported and the loop goes on, so rows that relied on it are reported as well.
  for (int topic : t.topics) {
    onPages += (onPages.empty() ? "page " : ", ") + std::to_string(topic);
    auto page = pages.find(topic);
    if (page == pages.end()) {
      say("page " + std::to_string(topic) + " is not in the help file");
      continue;
    }
    lines.insert(lines.end(), page->second.begin(), page->second.end());
  }

  // Labels accounted for by a row or by pageLabels. A help line whose label is not in here at the
  // end is reported.
  std::set<std::string> claimed;
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    const KeyHelp &row = t.rows[i];
    const std::string key = describe(row.key);
    // Looks at earlier rows only, so a pair of equal keys is reported once.
    for (std::size_t j = 0; j < i; ++j)
      if (t.rows[j].key.is(row.key)) say(key + " has two rows");
    // A row with listedAs shares another key's line: Enter can point to the line of Esc.
    const std::string label = row.listedAs.empty() ? helpLabel(row.key) : row.listedAs;
    if (label.empty()) {
      say(key + " (\"" + row.does + "\") has no label of its own: name the line it shares");
      continue;
    }
    // Claimed before the wording is compared, so a reworded row gives one message and its line is
    // not also reported as having no row.
    claimed.insert(label);
    std::vector<std::string> texts;
    for (const HelpLine &line : lines)
      if (line.label == label) texts.push_back(line.text);
    if (texts.empty()) {
      say(key + " (\"" + row.does + "\") has no line " + label + " on " + onPages);
      continue;
    }
    // For a shared line its presence is enough, as its words belong to the other key.
    if (!row.listedAs.empty()) continue;
    // The line must say the row's words exactly, or those words followed by " (". "Done (Enter
    // too)" therefore fits "Done", but "Done now" would not. If several lines carry the label, one
    // that fits is enough.
    bool said = false;
    for (const std::string &text : texts)
      said = said || text == row.does || text.rfind(row.does + " (", 0) == 0;
    if (!said) say("the row of " + key + " does \"" + row.does + "\", its line says \"" + texts.front() + "\"");
  }
  // These labels stand on the page without a row of their own, such as "0-9" for a count.
  for (const std::string &label : words(t.pageLabels)) {
    claimed.insert(label);
    bool found = false;
    for (const HelpLine &line : lines) found = found || line.label == label;
    if (!found) say("no line " + label + " on " + onPages);
  }
  for (const HelpLine &line : lines)
    if (!claimed.count(line.label)) say(onPages + " lists \"" + line.label + " " + line.text + "\", which is no row");
  return out;
}

// Joins the messages into one string, so a table without problems compares equal to "" and a
// failure prints one message to a line.
std::string joined(const std::vector<std::string> &lines) {
  std::string s;
  for (const std::string &line : lines) s += line + "\n";
  return s;
}

std::vector<KeyTableHelp> everyTable() {
  std::vector<KeyTableHelp> tables = modeKeyTables();
  for (const KeyTableHelp &t : dialogKeyTables()) tables.push_back(t);
  return tables;
}

}  // namespace

TEST(KeyTables, EveryRowIsOnItsHelpPageAndEveryKeyThereIsARow) {
  const HelpPages pages = shippedPages();
  ASSERT_FALSE(pages.empty());
  std::set<std::string> names;
  for (const KeyTableHelp &t : everyTable()) {
    names.insert(t.name);
    EXPECT_FALSE(t.rows.empty()) << t.name;
    EXPECT_EQ(joined(problems(t, pages)), "") << t.name;
  }
  const std::set<std::string> want = {
      "normal mode",      "TEXT mode",         "MASS mode",          "BLOCK mode",
      "MACRO mode",       "BWALK mode",        "text field",         "number field",
      "board information", "world information", "stat editor",       "tile inspector",
      "stat list",        "board list",        "program editor",     "character and colour pickers",
      "help viewer",      "find list",
  };
  EXPECT_EQ(names, want);
}

// The shared rows reach the modes that share them, and only those.
TEST(KeyTables, ModesReachTheirSharedRows) {
  struct Case {
    const char *mode;
    Key key;
    bool reached;
  };
  // The false cases show that sharing has limits: "[" reaches normal mode but not BLOCK mode, and
  // F10 reaches TEXT mode while h does not.
  const Case cases[] = {
      {"normal mode", key('h'), true},  {"normal mode", key('['), true},  {"normal mode", F(10), true},
      {"BLOCK mode", key('h'), true},   {"BLOCK mode", key('['), false},  {"BLOCK mode", F(10), true},
      {"BWALK mode", Left, true},       {"BWALK mode", ctrl('b'), true},  {"BWALK mode", ctrl('z'), false},
      {"TEXT mode", key('h'), false},   {"TEXT mode", F(10), true},       {"MASS mode", ctrl('b'), false},
      {"MACRO mode", F(10), true},      {"MACRO mode", key('<'), false},
  };
  const std::vector<KeyTableHelp> tables = modeKeyTables();
  for (const auto &c : cases) {
    bool reached = false;
    for (const KeyTableHelp &t : tables)
      if (t.name == c.mode)
        for (const KeyHelp &row : t.rows) reached = reached || row.key.is(c.key);
    EXPECT_EQ(reached, c.reached) << c.mode << " " << describe(c.key);
  }
  // In MASS mode h shifts the marks: its own row hides the shared one.
  for (const KeyTableHelp &t : tables)
    if (t.name == "MASS mode")
      for (const KeyHelp &row : t.rows)
        if (row.key.is(key('h'))) {
          // Runs for every h row of the table, so a shared row left beside the mode's own would
          // fail here.
          EXPECT_EQ(row.does, "Shift the marks left");
        }
}

// The check itself: a key added, moved or renamed without its line, and a
// line left behind, are each found.
TEST(KeyTables, TheCheckFindsWhatDisagrees) {
  std::istringstream file(
      "A comment.\n"
      "~3\n"
      " Esc Done (Enter too)\n"
      " p Plot the clip\n"
      "  on the cell\n"
      " 0-9 A count\n"
      "~\n"
      "~4\n"
      " q Quit\n"
      "~\n");
  const HelpPages pages = readPages(file);
  ASSERT_EQ(pages.size(), 2u);
  // Three entries: Esc, p and 0-9. The line "on the cell" continues p and is not counted.
  ASSERT_EQ(pages.at(3).size(), 3u);
  const KeyTableHelp good{"dialog",
                          {3},
                          {{Esc, "Done", ""}, {Enter, "Done", "Esc"}, {key('p'), "Plot the clip", ""}},
                          "0-9",
                          ""};
  EXPECT_EQ(joined(problems(good, pages)), "");

  struct Case {
    const char *what;
    KeyTableHelp table;
    std::vector<std::string> want;
  };
  // Starts from the table that passes and replaces its rows and page labels, so the messages come
  // from that change alone.
  auto with = [&](std::vector<KeyHelp> rows, std::string labels = "0-9") {
    KeyTableHelp t = good;
    t.rows = std::move(rows);
    t.pageLabels = std::move(labels);
    return t;
  };
  const KeyHelp esc{Esc, "Done", ""}, enter{Enter, "Done", "Esc"}, p{key('p'), "Plot the clip", ""};
  // Messages are compared in order: rows first, then page labels, then lines without a row. Moving
  // p to P gives two, one for the P that has no line and one for the p line that no row claims.
  const Case cases[] = {
      {"a key added", with({esc, enter, p, {key('x'), "Cut", ""}}),
       {"dialog: x (\"Cut\") has no line x on page 3"}},
      {"a key moved", with({esc, enter, {key('P'), "Plot the clip", ""}}),
       {"dialog: P (\"Plot the clip\") has no line P on page 3",
        "dialog: page 3 lists \"p Plot the clip\", which is no row"}},
      {"a row reworded", with({esc, enter, {key('p'), "Plot the clip here", ""}}),
       {"dialog: the row of p does \"Plot the clip here\", its line says \"Plot the clip\""}},
      {"a key removed", with({esc, enter}), {"dialog: page 3 lists \"p Plot the clip\", which is no row"}},
      {"a shared line that is not there", with({esc, {Enter, "Done", "Ent"}, p}),
       {"dialog: Ent (\"Done\") has no line Ent on page 3"}},
      {"a key without a label of its own", with({esc, enter, p, {ctrl(Home), "Top", ""}}),
       {"dialog: extended 119 (\"Top\") has no label of its own: name the line it shares"}},
      {"a key twice", with({esc, enter, p, {key('p'), "Plot the clip", ""}}), {"dialog: p has two rows"}},
      {"a page label that is not there", with({esc, enter, p}, "0-9 Alt"), {"dialog: no line Alt on page 3"}},
      {"a page label missing", with({esc, enter, p}, ""), {"dialog: page 3 lists \"0-9 A count\", which is no row"}},
      {"a missing page", KeyTableHelp{"dialog", {7}, {esc}, "", ""},
       {"dialog: page 7 is not in the help file", "dialog: Esc (\"Done\") has no line Esc on page 7"}},
      {"no page and no reason", KeyTableHelp{"dialog", {}, {esc}, "", ""},
       {"dialog: no help page lists the keys, and no reason says why"}},
      {"no page, with a reason", KeyTableHelp{"dialog", {}, {esc}, "", "it has none"}, {}},
  };
  for (const auto &c : cases) EXPECT_EQ(problems(c.table, pages), c.want) << c.what;
}
