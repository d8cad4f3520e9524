// Every real world of the shared collection: it either opens, with session
// files holding exactly the bytes a reference decoding gives, or ends with
// a fatal message; and a world that opens saves back to the same boards.
#include "support.h"

#include <algorithm>
#include <set>

#include "app/app.h"
#include "world/check.h"

namespace {
std::vector<std::string> worldFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto &e : std::filesystem::recursive_directory_iterator(worldsDir(), ec)) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
    if (ext == ".ZZT" || ext == ".SZT") files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The canonical run bytes of a board's tiles, as the encoder must form them.
Bytes canonicalRuns(const RefBoard &b) {
  Bytes out;
  int n = 0, k = -1, c = -1;
  for (auto [kind, colour] : b.tiles) {
    if (kind == k && colour == c && n < 255) {
      ++n;
    } else {
      if (n > 0) out.insert(out.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(c)});
      n = 1;
      k = kind;
      c = colour;
    }
  }
  out.insert(out.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(c)});
  return out;
}

bool runsAreCanonical(const RefBoard &b) {
  Bytes runs = canonicalRuns(b);
  return b.record.size() >= 53 + runs.size() && std::equal(runs.begin(), runs.end(), b.record.begin() + 53);
}

class WorldsTest : public TempDirTest {
 protected:
  // Opens the world through a link named after it, or a writable copy of
  // it for a test that saves (a save writes through a link); returns the
  // fatal exit or status -1.
  ProgramExit open(const std::string &path, std::string &name, bool copy = false) {
    std::string stem = std::filesystem::path(path).stem().string();
    std::string ext = std::filesystem::path(path).extension().string();
    name = stem;
    // A Super ZZT file is offered under a world's name so that its header is tested.
    if (ext == ".SZT") ext = ".ZZT";
    if (copy) {
      std::filesystem::copy_file(path, stem + ext);
      std::filesystem::permissions(stem + ext, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    } else {
      std::filesystem::create_symlink(path, stem + ext);
    }
    return exitOf([&] { startUp(normaliseArgument(stem)); });
  }
};

const std::set<std::string> fatalMessages = {
    "Invalid ZZT world file", "Too long RLE found; terminating.", "Too many stats; terminating.",
};
bool isReaderFatal(const std::string &m) {
  return fatalMessages.count(m) || m.find("Board size does not match; terminating.") != std::string::npos ||
         m.rfind("Unexpected end of file: ", 0) == 0 || m.rfind("Session file missing: ", 0) == 0;
}
}  // namespace

TEST_F(WorldsTest, EveryWorldOpensOrEndsWithItsMessage) {
  auto files = worldFiles();
  if (files.empty()) GTEST_SKIP() << "no worlds at " << worldsDir();
  int opened = 0, refused = 0;
  for (const auto &path : files) {
    SCOPED_TRACE(path);
    std::filesystem::current_path(dir);
    std::string sub = dir + "/w" + std::to_string(opened + refused);
    std::filesystem::create_directory(sub);
    std::filesystem::current_path(sub);
    resetState();
    worldHeader = WorldHeader{};
    Bytes original = readBytes(path);
    RefWorld ref = refDecode(original);
    std::string name;
    ProgramExit e = open(path, name);
    // The in-memory reader (used by the save check and the commands that
    // run without a session) agrees with start-up on every board.
    std::size_t decodedBoards = 0;
    std::string inMemory = decodeWorldBytes(original, std::filesystem::path(path).filename().string(),
                                            [&](const WorldHeader &, int, BoardRecord &d, const ProgramTexts &texts) {
                                              if (decodedBoards < ref.boards.size()) {
                                                const RefBoard &r = ref.boards[decodedBoards];
                                                EXPECT_TRUE(std::equal(r.info.begin(), r.info.end(), d.info.bytes.begin()))
                                                    << "info of board " << decodedBoards;
                                                for (const auto &[i, text] : texts)
                                                  EXPECT_EQ(text, r.programs[static_cast<std::size_t>(i)]) << "board " << decodedBoards << " stat " << i;
                                              }
                                              ++decodedBoards;
                                            });
    EXPECT_EQ(inMemory, ref.ok ? std::string() : e.message);
    if (ref.ok) {
      EXPECT_EQ(decodedBoards, ref.boards.size());
    }
    if (!ref.ok) {
      ++refused;
      EXPECT_EQ(e.status, 1);
      EXPECT_TRUE(isReaderFatal(e.message)) << e.message;
      continue;
    }
    ++opened;
    ASSERT_EQ(e.status, -1) << e.message;
    for (std::size_t b = 0; b < ref.boards.size(); ++b) {
      EXPECT_EQ(readBytes(sessionFileName(static_cast<int>(b), 999)), expectedBoardFile(ref.boards[b], session.id))
          << "board " << b;
      for (std::size_t i = 0; i < ref.boards[b].stats.size(); ++i) {
        if (ref.boards[b].programs[i].empty()) continue;
        Bytes p = readBytes(sessionFileName(static_cast<int>(b), static_cast<int>(i)));
        ASSERT_GE(p.size(), 6u);
        EXPECT_EQ(getI32(p.data()), session.id);
        EXPECT_EQ(Bytes(p.begin() + 6, p.end()), ref.boards[b].programs[i]) << "board " << b << " stat " << i;
      }
    }
    Bytes dirFile = readBytes(sessionFileName(0, 900));
    ASSERT_EQ(dirFile.size(), 6 + 53 * ref.boards.size());
    for (std::size_t b = 0; b < ref.boards.size(); ++b)
      EXPECT_TRUE(std::equal(ref.boards[b].header.begin(), ref.boards[b].header.end(), dirFile.begin() + 6 + 53 * static_cast<long>(b)));
  }
  EXPECT_GT(opened, 30);
  EXPECT_GT(refused, 5);
}

TEST_F(WorldsTest, SavingWithoutEditsKeepsEveryBoard) {
  auto files = worldFiles();
  if (files.empty()) GTEST_SKIP() << "no worlds at " << worldsDir();
  int saved = 0, identical = 0;
  for (const auto &path : files) {
    SCOPED_TRACE(path);
    Bytes original = readBytes(path);
    RefWorld ref = refDecode(original);
    if (!ref.ok) continue;
    bool fits = std::all_of(ref.boards.begin(), ref.boards.end(), [](const RefBoard &b) { return b.record.size() - 2 <= 32000; });
    std::filesystem::current_path(dir);
    std::string sub = dir + "/s" + std::to_string(saved);
    std::filesystem::create_directory(sub);
    std::filesystem::current_path(sub);
    resetState();
    std::string name;
    ASSERT_EQ(open(path, name, true).status, -1);
    std::string file = std::filesystem::path(path).filename().string();
    if (!fits) {
      keys("<enter>");  // the refusal waits for a key
      saveWorld();
      EXPECT_EQ(readBytes(file), original) << "a refused save leaves the old file";
      continue;
    }
    // A world past the game's limits saves all the same, and the save then
    // waits for a key after saying so.
    bool pastLimits = checkWorldBytes(original, file).boardsPastLimits() > 0;
    if (pastLimits) keys("<enter>");
    saveWorld();
    if (pastLimits) {
      EXPECT_TRUE(memoryConsole().keys.empty()) << "the key after the limits were named";
    }
    ++saved;
    EXPECT_TRUE(std::filesystem::exists(path));
    Bytes out = readBytes(file);
    RefWorld back = refDecode(out);
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.boards.size(), ref.boards.size());
    // The header differs only in the world name and the reserved area.
    for (int i = 0; i < 512; ++i) {
      if (i < 29 || (i >= 50 && i < 265)) {
        ASSERT_EQ(out[i], original[i]) << "header byte " << i;
      }
    }
    EXPECT_EQ(countedToText(out.data() + 29, 20), std::filesystem::path(path).stem().string().size() <= 20
                                                      ? normaliseArgument(std::filesystem::path(path).stem().string())
                                                      : "");
    for (std::size_t b = 0; b < ref.boards.size(); ++b) {
      const RefBoard &o = ref.boards[b], &n = back.boards[b];
      EXPECT_TRUE(std::equal(o.header.begin() + 2, o.header.end(), n.header.begin() + 2)) << "name of board " << b;
      EXPECT_EQ(o.tiles, n.tiles) << "tiles of board " << b;
      EXPECT_EQ(o.info, n.info) << "info of board " << b;
      EXPECT_EQ(o.stats, n.stats) << "stats of board " << b;
      EXPECT_EQ(o.programs, n.programs) << "programs of board " << b;
      if (runsAreCanonical(o)) {
        EXPECT_EQ(o.record, n.record) << "record of board " << b;
        ++identical;
      }
    }
  }
  EXPECT_GT(saved, 25);
  EXPECT_GT(identical, 100);
}
