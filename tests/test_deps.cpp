// tools/deps, the installer ./run, ./test and .ci/run share: which
// packages it finds missing, what it installs and how, and the one line
// it stops with when it may not install; run against fake dpkg-query, id,
// sudo and apt-get, so nothing is installed for real.
#include "support.h"

#include <sys/wait.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

// The packages tools/packages lists for one command (run, test or ci).
std::vector<std::string> listedFor(const std::string &which) {
  std::ifstream in(std::string(TOLVEK_SOURCE_DIR) + "/tools/packages");
  std::vector<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name, sets;
    words >> name >> sets;
    if (("," + sets + ",").find("," + which + ",") != std::string::npos) names.push_back(name);
  }
  return names;
}

struct Machine {
  std::set<std::string> missing;  // not installed (the others are)
  std::set<std::string> unknown;  // of the missing, those dpkg has never heard of
  int uid = 1000;
  bool sudoWithoutPassword = false;
  int aptStatus = 0;
};

struct Outcome {
  int status = -1;
  std::string messages;       // standard error
  std::string calls;          // each apt-get call, one a line, "sudo " before one made through sudo
  bool operator==(const Outcome &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Outcome &o) {
  return out << "status " << o.status << ", messages \"" << o.messages << "\", calls \"" << o.calls << "\"";
}

class DepsTest : public TempDirTest {
 protected:
  // Runs tools/deps for `which` on a machine that has every listed package
  // but the missing ones.
  Outcome run(const std::string &which, const Machine &m) {
    std::filesystem::create_directories("bin");
    std::string installed;
    for (const std::string &p : listedFor("ci"))
      if (!m.missing.count(p)) installed += p + "\n";
    for (const std::string &p : m.missing)
      if (!m.unknown.count(p)) installed += p + " not-installed\n";
    writeText("installed", installed);
    // dpkg-query -W -f='${Package} ${db:Status-Status}\n' names...
    script("dpkg-query",
           "shift; shift; rc=0\n"
           "for p in \"$@\"; do\n"
           "  if grep -qFx \"$p\" " + dir + "/installed; then echo \"$p installed\"\n"
           "  elif grep -qFx \"$p not-installed\" " + dir + "/installed; then echo \"$p not-installed\"\n"
           "  else echo \"dpkg-query: no packages found matching $p\" >&2; rc=1; fi\n"
           "done\nexit $rc");
    script("id", "echo " + std::to_string(m.uid));
    script("sudo", std::string("if [ \"$1\" = -n ]; then ") + (m.sudoWithoutPassword ? "shift" : "exit 1") +
                       "; fi\n[ \"$1\" = true ] || echo -n 'sudo ' >> " + dir + "/calls\nexec \"$@\"");
    script("apt-get", "echo \"apt-get $*\" >> " + dir + "/calls\nexit " + std::to_string(m.aptStatus));
    writeText("calls", "");
    std::string command = "PATH=" + dir + "/bin:/usr/bin:/bin " + TOLVEK_SOURCE_DIR + "/tools/deps " + which +
                          " 2>" + dir + "/messages >/dev/null";
    int status = std::system(command.c_str());
    Outcome o;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.messages = readText("messages");
    o.calls = readText("calls");
    return o;
  }

 private:
  void script(const std::string &name, const std::string &body) {
    const std::string path = "bin/" + name;
    writeText(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  static std::string readText(const std::string &path) {
    Bytes b = readBytes(path);
    return std::string(b.begin(), b.end());
  }
};

const std::string Update = "apt-get update -qq\n";
std::string install(const std::string &names) { return "apt-get install -y -qq " + names + "\n"; }

}  // namespace

TEST_F(DepsTest, ListsAPackageSetForEachCommand) {
  const auto runs = listedFor("run"), tests = listedFor("test"), ci = listedFor("ci");
  for (const char *p : {"g++", "cmake", "libpng-dev", "unifont"}) {
    EXPECT_NE(std::find(runs.begin(), runs.end(), p), runs.end()) << p;
  }
  // What ./run needs, ./test needs; what ./test needs, CI needs.
  for (const auto &p : runs) EXPECT_NE(std::find(tests.begin(), tests.end(), p), tests.end()) << p;
  for (const auto &p : tests) EXPECT_NE(std::find(ci.begin(), ci.end(), p), ci.end()) << p;
  for (const char *p : {"libgtest-dev", "libvterm-dev", "tmux", "man-db", "xterm", "xvfb"})
    EXPECT_NE(std::find(tests.begin(), tests.end(), p), tests.end()) << p;
  EXPECT_NE(std::find(ci.begin(), ci.end(), "clang"), ci.end());
  EXPECT_EQ(std::find(tests.begin(), tests.end(), "clang"), tests.end());
}

TEST_F(DepsTest, InstallsOnlyWhatIsMissingAndOnlyWhenItMay) {
  const std::string needs = "./test needs packages that are not installed; install them with: sudo apt-get install ";
  constexpr int Root = 0, User = 1000;
  struct Case {
    const char *what;
    std::string which;
    Machine machine;
    Outcome expected;
  };
  // The machine: missing packages, those of them dpkg has never heard of,
  // the user, whether sudo asks no password, what apt-get returns.
  const Case cases[] = {
      {"nothing missing: silent, no apt-get", "test", {{}, {}, User, false, 0}, {0, "", ""}},
      {"nothing missing as root: still no apt-get", "test", {{}, {}, Root, false, 0}, {0, "", ""}},
      {"root installs the missing ones alone, after one update", "test", {{"cmake", "tmux"}, {}, Root, false, 0},
       {0, "./test: installing cmake tmux\n", Update + install("cmake tmux")}},
      {"a package dpkg has never heard of is missing too", "test",
       {{"libvterm-dev", "xvfb"}, {"libvterm-dev"}, Root, false, 0},
       {0, "./test: installing libvterm-dev xvfb\n", Update + install("libvterm-dev xvfb")}},
      {"sudo without a password installs", "test", {{"libpng-dev"}, {}, User, true, 0},
       {0, "./test: installing libpng-dev\n", "sudo " + Update + "sudo " + install("libpng-dev")}},
      {"neither root nor sudo: one line with the command, nothing run", "test",
       {{"cmake", "unifont"}, {}, User, false, 0}, {1, needs + "cmake unifont\n", ""}},
      {"./run checks only what it needs", "run", {{"tmux", "libgtest-dev", "clang"}, {}, User, false, 0}, {0, "", ""}},
      {"./run names itself", "run", {{"g++"}, {}, User, false, 0},
       {1, "./run needs packages that are not installed; install them with: sudo apt-get install g++\n", ""}},
      {"CI installs clang for the fuzzers", "ci", {{"clang", "libclang-rt-14-dev"}, {}, Root, false, 0},
       {0, ".ci/run: installing clang libclang-rt-14-dev\n", Update + install("clang libclang-rt-14-dev")}},
      {"./test does not install clang", "test", {{"clang"}, {}, User, false, 0}, {0, "", ""}},
      {"a failed install fails", "test", {{"tmux"}, {}, Root, false, 100}, {100, "./test: installing tmux\n", Update}},
      {"an unknown command", "all", {{}, {}, User, false, 0}, {2, "Usage: tools/deps run|test|ci\n", ""}},
  };
  for (const Case &c : cases) EXPECT_EQ(run(c.which, c.machine), c.expected) << c.what;
}
