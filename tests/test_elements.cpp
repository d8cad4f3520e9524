// Element table: reading TOLVEK.DAT, its error reports, the shipped file
// and the lookups.
#include "support.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "base/files.h"
#include "data/elements.h"

namespace fs = std::filesystem;

namespace {

// The test's directory holds one TOLVEK.DAT.
class ElementFile : public TempDirTest {
 protected:
  // Full path of the one data file. It is set afresh for each test because the base class supplies
  // the directory.
  std::string path;

  // The base set-up has to run first: path is built from dir, which comes from it.
  void SetUp() override {
    TempDirTest::SetUp();
    path = (fs::path(dir) / "TOLVEK.DAT").string();
  }
  // The element table is a global, so it is emptied here. Otherwise a test that loads nothing
  // would see the entries of the one before.
  void TearDown() override {
    elements = ElementTable{};
    TempDirTest::TearDown();
  }

  // Binary mode keeps "\r\n" and a lone "\r" exactly as the test gives them, and truncation lets
  // one test write several files in turn. The stream closes on return, so a following load sees
  // all the bytes.
  void write(const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }

  // 54 kind lines "0102-Kind n", with some lines replaced.
  static std::string kindLines(const std::vector<std::pair<int, std::string>> &replace = {},
                               int count = ElementKinds) {
    std::string s;
    for (int k = 0; k < count; ++k) {
      std::string line = "0102-Kind " + std::to_string(k);
      // A replacement numbered at or past count has no effect, and of two for the same line the
      // last wins. No key list is added, so a caller that wants a loadable file appends one.
      for (auto &[at, text] : replace)
        if (at == k) line = text;
      s += line + "\n";
    }
    return s;
  }

  // The message of the fatal stop a load ends in, or "" if it loads.
  std::string loadError() {
    // A status of -1 means that no fatal stop came, and the message is then empty. Any real stop
    // has to carry status 1.
    const ProgramExit e = exitOf([this] { loadElementTableFrom(path); });
    if (e.status != -1) {
      EXPECT_EQ(e.status, 1);
    }
    return e.message;
  }
};

// A line is two hex digits of character, two of colour, one cycle character, then the name. The
// cycle is that character's code minus '0', with no check for a digit: ':' gives 58 - 48 = 10, '-'
// gives 45 - 48 = -3 and a space gives -16.
TEST_F(ElementFile, KindLineColumns) {
  write(kindLines({{0, "DB0E3Thing"},
                   {1, "dbfe/lower-case hex"},
                   {2, "20FF:"},
                   {3, "00FF Blank cycle"},
                   {4, "0000-  spaced  name  "},
                   {5, "41420With CR\r"},
                   {6, "0203~"}}) +
        "-1\n");
  ASSERT_EQ(loadError(), "");
  struct Expect { int kind, ch, colour, cycle; const char *name; };
  const Expect expect[] = {
      {0, 219, 14, 3, "Thing"},
      {1, 219, 254, -1, "lower-case hex"},
      {2, 32, 255, 10, ""},
      {3, 0, 255, -16, "Blank cycle"},
      {4, 0, 0, -3, "  spaced  name  "},
      {5, 0x41, 0x42, 0, "With CR"},
      {6, 2, 3, '~' - '0', ""},
      {53, 1, 2, -3, "Kind 53"},
  };
  // Kind 53 stands for the lines left at their default and shows that the last line is read too.
  // The names show that spaces are kept and that a carriage return at the end is dropped.
  for (const auto &e : expect) {
    SCOPED_TRACE(e.kind);
    EXPECT_EQ(elements.displayChar[e.kind], e.ch);
    EXPECT_EQ(elements.defaultColor[e.kind], e.colour);
    EXPECT_EQ(elements.defaultCycle[e.kind], e.cycle);
    EXPECT_EQ(elements.elementName[e.kind], e.name);
  }
}

// A group is a scan code followed by kinds for that key and the ones after it, up to -1. A -1
// where a scan code would stand ends the list. So "16,5,6,7,-1" then "-1" gives 16 kind 5, 17 kind
// 6 and 18 kind 7.
TEST_F(ElementFile, KeyLists) {
  struct Case {
    const char *keys;
    std::vector<std::pair<int, int>> assigned;  // scan code, kind; every other entry 0
  };
  // Commas, blanks and line ends all separate numbers, a group may be empty (16,-1), and a later
  // group overrides an earlier one (20 ends as 9, not 4). Kind 255 is accepted although the table
  // has only 54 kinds.
  const Case cases[] = {
      {"-1\n", {}},
      {"16,5,6,7,-1\n-1\n", {{16, 5}, {17, 6}, {18, 7}}},
      {"30, 21, 22, -1\n120, 9, -1, -1\n", {{30, 21}, {31, 22}, {120, 9}}},
      {"16\n5 6\n,7,-1 -1", {{16, 5}, {17, 6}, {18, 7}}},
      {"\r\n30,1,-1\r\n-1\r\n", {{30, 1}}},
      {"131,53,-1,16,-1,-1\n", {{131, 53}}},
      {"44,0,255,-1\n-1\nanything after the end is not read\n", {{44, 0}, {45, 255}}},
      {"20,4,-1,20,9,-1,-1\n", {{20, 9}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    write(kindLines() + c.keys);
    ASSERT_EQ(loadError(), "");
    // The scan starts at 0, so the entries below the first placement key are checked as well.
    // Since each case loads over the last, it also shows that keys from the earlier file are gone.
    for (int scan = 0; scan <= LastPlacementScan; ++scan) {
      int want = 0;
      for (auto &[s, k] : c.assigned)
        if (s == scan) want = k;
      EXPECT_EQ(elements.keyKind[scan], want) << "scan " << scan;
    }
  }
}

TEST_F(ElementFile, MalformedFilesStopWithOneLine) {
  struct Case { std::string content; const char *message; };
  const Case cases[] = {
      {kindLines({}, 12), "TOLVEK.DAT line 13: file ends before all 54 element lines"},
      {"", "TOLVEK.DAT line 1: file ends before all 54 element lines"},
      {kindLines({{11, "DB0E"}}) + "-1\n",
       "TOLVEK.DAT line 12: element line is shorter than five characters"},
      {kindLines({{11, "DB0E\r"}}) + "-1\n",
       "TOLVEK.DAT line 12: element line is shorter than five characters"},
      {kindLines({{11, "DBZZ3Thing"}}) + "-1\n",
       "TOLVEK.DAT line 12: colour column is not two hexadecimal digits"},
      {kindLines({{2, "G00E3Thing"}}) + "-1\n",
       "TOLVEK.DAT line 3: character column is not two hexadecimal digits"},
      {kindLines({{53, " 10E3Thing"}}) + "-1\n",
       "TOLVEK.DAT line 54: character column is not two hexadecimal digits"},
      {kindLines(), "TOLVEK.DAT line 55: key list ends without -1"},
      {kindLines() + "16,5,6\n", "TOLVEK.DAT line 55: key list ends without -1"},
      {kindLines() + "16,5,-1\n\n30,1,-1\n\n", "TOLVEK.DAT line 58: key list ends without -1"},
      {kindLines() + "16\n", "TOLVEK.DAT line 55: key list ends without -1"},
      {kindLines() + "15,1,-1,-1\n", "TOLVEK.DAT line 55: scan code 15 is outside 16 to 131"},
      {kindLines() + "-1 \n", ""},
      {kindLines() + "16,1,-1\n132,1,-1,-1\n",
       "TOLVEK.DAT line 56: scan code 132 is outside 16 to 131"},
      {kindLines() + "130,1,2,3,-1,-1\n", "TOLVEK.DAT line 55: key group runs past scan code 131"},
      {kindLines() + "16,x,-1,-1\n",
       "TOLVEK.DAT line 55: key list holds \"x\", which is not a number"},
      {kindLines() + "16,5;6,-1,-1\n",
       "TOLVEK.DAT line 55: key list holds \"5;6\", which is not a number"},
      {kindLines() + "16,-,-1\n",
       "TOLVEK.DAT line 55: key list holds \"-\", which is not a number"},
      {kindLines() + "16,300,-1,-1\n", "TOLVEK.DAT line 55: kind 300 is outside 0 to 255"},
      {kindLines() + "16,-2,-1,-1\n", "TOLVEK.DAT line 55: kind -2 is outside 0 to 255"},
      {kindLines() + "99999999999999999999,-1\n",
       "TOLVEK.DAT line 55: scan code 99999999999999999999 is outside 16 to 131"},
  };
  for (const auto &c : cases) {
    // The contents mostly begin with the same kind lines, so the trace shows the last 40
    // characters. The size test keeps the subtraction from wrapping round for shorter contents.
    SCOPED_TRACE(c.content.substr(c.content.size() > 40 ? c.content.size() - 40 : 0));
    write(c.content);
    // A row with an empty message is one that must load, such as the final -1 followed by a blank.
    EXPECT_EQ(loadError(), c.message);
  }
}

// Nothing is written first, so path names a file that does not exist. The message has no line
// number, as no line was reached.
TEST_F(ElementFile, MissingFile) {
  EXPECT_EQ(loadError(), "TOLVEK.DAT: missing (cannot be opened)");
}

TEST_F(ElementFile, FailedLoadLeavesTableAlone) {
  write(kindLines({{0, "DB0E3Thing"}}) + "16,5,-1,-1\n");
  ASSERT_EQ(loadError(), "");
  // This file goes wrong only at its very end: the kind lines and the group are good, but the
  // closing -1 is absent. A loader that filled the table while reading would already have stored
  // "Other" and kind 6.
  write(kindLines({{0, "0000-Other"}}) + "16,6,-1\n");
  ASSERT_NE(loadError(), "");
  EXPECT_EQ(elements.elementName[0], "Thing");
  EXPECT_EQ(elements.keyKind[16], 5);
}

// loadElementTable finds the file in the current directory, whatever its case.
TEST_F(ElementFile, LoadsFromCurrentDirectory) {
  fs::path lower = fs::path(dir) / "tolvek.dat";
  {
    std::ofstream out(lower, std::ios::binary);
    out << kindLines({{7, "0401-Here"}}) << "-1\n";
  }
  // The current directory belongs to the whole process, so it is put back before anything is
  // checked. exitOf turns a fatal stop into a value, which lets the restoring line run after a
  // failed load too.
  fs::path previous = fs::current_path();
  fs::current_path(dir);
  const std::string error = exitOf(loadElementTable).message;
  fs::current_path(previous);
  EXPECT_EQ(error, "");
  EXPECT_EQ(elements.elementName[7], "Here");
}

TEST(ShippedElementTable, LoadsWithShortNamesAndReachesEveryPlacedKind) {
  ASSERT_NO_THROW(loadElementTableFrom(std::string(TOLVEK_DATA_DIR) + "/TOLVEK.DAT"));
  std::set<std::string> names;
  for (int k = 0; k < ElementKinds; ++k) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(elements.elementName[k].empty());
    EXPECT_LE(elements.elementName[k].size(), 16u);
    names.insert(elements.elementName[k]);
  }
  // The set drops repeats, so it reaches 54 entries only if no two kinds share a name.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(ElementKinds)) << "names are not all distinct";

  // Every placement key places a distinct kind; together they reach every
  // kind except those that only the game itself creates.
  std::set<int> reached;
  for (int scan = FirstPlacementScan; scan <= LastPlacementScan; ++scan) {
    if (!isPlacementScan(scan)) continue;
    int kind = keyKindOf(scan);
    // insert reports false when the kind is already in the set, which means that two keys place
    // the same one.
    EXPECT_TRUE(reached.insert(kind).second) << "kind " << kind << " twice, scan " << scan;
  }
  // Nine kinds are left out, so 45 of the 54 must be reached. The loop checks both ways: a listed
  // kind that gains a key fails just as an unlisted kind without one does.
  const std::set<int> notPlaced = {0, 1, 2, 3, 15, 18, 33, 43, 46};
  for (int k = 0; k < ElementKinds; ++k)
    EXPECT_EQ(reached.count(k), notPlaced.count(k) ? 0u : 1u) << "kind " << k;
  EXPECT_EQ(elements.defaultColor[4], 0x1F);
  EXPECT_EQ(elements.defaultCycle[4], 1);
  // There is no fixture here to empty the global table, so the test does it itself.
  elements = ElementTable{};
}

// Only the low eight bits count: 300 is 0x12C and gives "2C", and -32768 is 0x8000 and gives "00".
TEST(TwoHex, LowByteInUpperCase) {
  const std::pair<int, const char *> cases[] = {
      {0, "00"}, {10, "0A"}, {15, "0F"}, {16, "10"}, {171, "AB"},
      {255, "FF"}, {300, "2C"}, {-1, "FF"}, {-32768, "00"}, {32767, "FF"},
  };
  for (auto &[n, text] : cases) EXPECT_EQ(twoHex(n), text) << n;
}

TEST(ElementLookups, OutOfRangeIsSafe) {
  // The table is emptied and then filled at its edges with values unlike the fallbacks, so an
  // answer of '?', "Unknown" or 0 can only come from the range check.
  elements = ElementTable{};
  elements.displayChar[53] = 200;
  elements.elementName[0] = "Empty";
  elements.keyKind[131] = 9;
  elements.keyKind[16] = 4;
  EXPECT_EQ(displayCharOf(53), 200);
  EXPECT_EQ(displayCharOf(54), '?');
  EXPECT_EQ(displayCharOf(-1), '?');
  EXPECT_EQ(displayCharOf(255), '?');
  EXPECT_EQ(elementNameOf(0), "Empty");
  EXPECT_EQ(elementNameOf(54), "Unknown");
  EXPECT_EQ(elementNameOf(-3), "Unknown");
  EXPECT_EQ(keyKindOf(131), 9);
  EXPECT_EQ(keyKindOf(16), 4);
  EXPECT_EQ(keyKindOf(15), 0);
  EXPECT_EQ(keyKindOf(132), 0);
  EXPECT_EQ(keyKindOf(-1), 0);
  elements = ElementTable{};
}

TEST(ElementLookups, PlacementScanCodes) {
  // The cases sit on both sides of each edge of the four runs of keys: 16 to 27, 30 to 40, 44 to
  // 53 and 120 to 131.
  const std::pair<int, bool> cases[] = {
      {15, false}, {16, true},  {27, true},  {28, false}, {29, false}, {30, true},
      {40, true},  {41, false}, {43, false}, {44, true},  {53, true},  {54, false},
      {119, false}, {120, true}, {131, true}, {132, false}, {0, false}, {-16, false},
  };
  for (auto &[scan, placement] : cases) EXPECT_EQ(isPlacementScan(scan), placement) << scan;
}

}  // namespace
