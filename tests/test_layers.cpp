// The modules' order: every #include between modules under src/ points to
// a module earlier in the order the README's layout section gives, and no
// file includes itself through others.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One source file: its path under src/ ("world/reader.cpp") and what it
// includes of the project's own files ("world/world.h").
struct SourceFile {
  std::string path;
  std::vector<std::string> includes;
};

std::string moduleOf(const std::string &path) { return path.substr(0, path.find('/')); }

// What is wrong with the files against the order (lowest module first),
// one message each: an include of a later module, of a module the order
// lacks, of a file that is not there, a file in a module the order lacks,
// and a chain of includes that comes back to where it started.
std::vector<std::string> layerProblems(const std::vector<std::string> &order, const std::vector<SourceFile> &files) {
  std::vector<std::string> problems;
  std::map<std::string, int> rank;
  for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = static_cast<int>(i);
  std::map<std::string, const SourceFile *> byPath;
  for (const auto &f : files) byPath[f.path] = &f;

  for (const auto &f : files) {
    const std::string from = moduleOf(f.path);
    if (!rank.count(from)) {
      problems.push_back(f.path + " is in module " + from + ", which the order does not name");
      continue;
    }
    for (const auto &inc : f.includes) {
      const std::string to = moduleOf(inc);
      if (!rank.count(to))
        problems.push_back(f.path + " includes " + inc + " of module " + to + ", which the order does not name");
      else if (rank[to] > rank[from])
        problems.push_back(f.path + " includes " + inc + ": " + to + " comes after " + from);
      if (!byPath.count(inc)) problems.push_back(f.path + " includes " + inc + ", which is not there");
    }
  }

  // Depth-first through the includes; a file met again while it is still
  // open closes a cycle.
  enum class Seen { No, Open, Done };
  std::map<std::string, Seen> seen;
  std::vector<std::string> stack;
  std::function<void(const std::string &)> visit = [&](const std::string &path) {
    seen[path] = Seen::Open;
    stack.push_back(path);
    if (auto it = byPath.find(path); it != byPath.end())
      for (const auto &inc : it->second->includes) {
        if (seen[inc] == Seen::Open) {
          std::string chain;
          for (auto p = std::find(stack.begin(), stack.end(), inc); p != stack.end(); ++p) chain += *p + " -> ";
          problems.push_back("include cycle: " + chain + inc);
        } else if (seen[inc] == Seen::No) {
          visit(inc);
        }
      }
    stack.pop_back();
    seen[path] = Seen::Done;
  };
  for (const auto &f : files)
    if (seen[f.path] == Seen::No) visit(f.path);
  return problems;
}

// Every .h and .cpp under src/ with its project includes ("module/...").
std::vector<SourceFile> readSourceTree(const fs::path &src) {
  const std::regex include(R"re(^\s*#\s*include\s*"([a-z]+/[^"]+)")re");
  std::vector<SourceFile> files;
  for (const auto &entry : fs::recursive_directory_iterator(src)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    SourceFile f;
    f.path = fs::relative(entry.path(), src).generic_string();
    std::ifstream in(entry.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, include)) f.includes.push_back(m[1]);
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(), [](const SourceFile &a, const SourceFile &b) { return a.path < b.path; });
  return files;
}

// The order the README gives: the modules in backquotes on the first line
// of its layout section.
std::vector<std::string> readmeOrder(const fs::path &readme) {
  std::ifstream in(readme);
  std::string line;
  while (std::getline(in, line) && line != "## Layout") {
  }
  while (std::getline(in, line) && line.empty()) {
  }
  std::vector<std::string> order;
  const std::regex name("`([a-z]+)`");
  for (std::sregex_iterator it(line.begin(), line.end(), name), end; it != end; ++it) order.push_back((*it)[1]);
  return order;
}

const fs::path SourceDir = TOLVEK_SOURCE_DIR;

TEST(Layers, ProblemsAreFound) {
  const std::vector<std::string> order = {"low", "mid", "high"};
  struct Case {
    const char *what;
    std::vector<SourceFile> files;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"includes that point down or stay in the module",
       {{"low/a.h", {}}, {"mid/b.h", {"low/a.h"}}, {"mid/b.cpp", {"mid/b.h", "low/a.h"}}, {"high/c.cpp", {"mid/b.h"}}},
       {}},
      {"an include that points up",
       {{"low/a.h", {}}, {"mid/b.cpp", {"high/c.h", "low/a.h"}}, {"high/c.h", {}}},
       {"mid/b.cpp includes high/c.h: high comes after mid"}},
      {"modules the order does not name",
       {{"low/a.h", {"odd/x.h"}}, {"odd/x.h", {}}},
       {"low/a.h includes odd/x.h of module odd, which the order does not name",
        "odd/x.h is in module odd, which the order does not name"}},
      {"an include of a file that is not there", {{"mid/b.cpp", {"low/gone.h"}}}, {"mid/b.cpp includes low/gone.h, which is not there"}},
      {"a cycle inside one module",
       {{"mid/a.h", {"mid/b.h"}}, {"mid/b.h", {"mid/c.h"}}, {"mid/c.h", {"mid/a.h"}}},
       {"include cycle: mid/a.h -> mid/b.h -> mid/c.h -> mid/a.h"}},
  };
  for (const auto &c : cases) EXPECT_EQ(layerProblems(order, c.files), c.expected) << c.what;
}

TEST(Layers, TheReadmeNamesEveryModuleInOrder) {
  const std::vector<std::string> order = readmeOrder(SourceDir / "README.md");
  EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), order.size()) << "each module once";
  std::set<std::string> modules;
  for (const auto &entry : fs::directory_iterator(SourceDir / "src"))
    if (entry.is_directory()) modules.insert(entry.path().filename().string());
  EXPECT_EQ(modules, std::set<std::string>(order.begin(), order.end())) << "every folder of src/ is a module of the order";
}

TEST(Layers, EveryIncludePointsDownTheOrder) {
  const std::vector<SourceFile> files = readSourceTree(SourceDir / "src");
  ASSERT_GT(files.size(), 50u);
  std::ostringstream report;
  for (const auto &p : layerProblems(readmeOrder(SourceDir / "README.md"), files)) report << p << "\n";
  EXPECT_EQ(report.str(), "");
}

}  // namespace
