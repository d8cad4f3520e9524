// The command line of the real program: what each form prints, on which
// stream, and the status it ends with; the usage it lists, and the manual
// page that cmake --install puts where man finds it.
#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>

namespace {

// Everything a descriptor gives until its end.
std::string readAll(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  return text;
}

struct Ran {
  std::string out, err;  // standard output (empty on a terminal) and standard error
  int status = -1;
  bool operator==(const Ran &) const = default;
};
std::ostream &operator<<(std::ostream &o, const Ran &r) {
  return o << "status " << r.status << "\n  out: \"" << r.out << "\"\n  err: \"" << r.err << "\"";
}

int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - status; }

// The program with `args` in `dir`.  On a terminal, standard input and
// output are a pseudo-terminal and standard error a pipe of its own;
// otherwise input is /dev/null and output a pipe.
Ran runProgramIn(const std::string &dir, const std::vector<std::string> &args, bool terminal) {
  int err[2], out[2];
  if (pipe(err) != 0 || pipe(out) != 0) return {};
  auto exec = [&] {
    if (chdir(dir.c_str()) != 0) _exit(120);
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    close(err[1]);
    close(out[0]);
    close(out[1]);
    std::vector<char *> argv{const_cast<char *>("tolvek")};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(TOLVEK_BINARY, argv.data());
    _exit(121);
  };
  Ran r;
  pid_t pid;
  int master = -1;
  if (terminal) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) exec();
  } else {
    pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      exec();
    }
  }
  close(err[1]);
  close(out[1]);
  if (pid < 0) return {};
  // The terminal is read as it fills, so that the program never waits on it.
  int status = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    pollfd p{master, POLLIN, 0};
    if (master >= 0 && poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
      char buf[4096];
      if (read(master, buf, sizeof buf) <= 0) {
      }
    } else if (master < 0) {
      poll(nullptr, 0, 10);
    }
  }
  if (master >= 0) close(master);
  r.status = exitCode(status);
  r.err = readAll(err[0]);
  r.out = readAll(out[0]);
  close(err[0]);
  close(out[0]);
  return r;
}

}  // namespace

using CommandLineTest = TempDirTest;

TEST_F(CommandLineTest, EachFormPrintsOnItsStreamAndEndsWithItsStatus) {
  writeBytes("TOWN.ZZT", worldFile({playerBoard("Town")}));
  std::filesystem::create_directory("damaged");
  writeBytes("damaged/BAD.ZZT", Bytes(600, 0));
  std::filesystem::create_directory("table");
  writeText("table/TOLVEK.DAT", "2000FThing\r\n");
  writeBytes("table/TOWN.ZZT", worldFile({playerBoard("Town")}));
  const std::string usage = usageText();
  const std::string notFound = "File not found: TOWN.ZZT.ZZT (name the world without .ZZT: tolvek ";
  struct Case {
    std::vector<std::string> args;
    bool terminal;
    Ran expected;
    const char *in = ".";  // the folder it runs in
  };
  const Case cases[] = {
      {{"--help"}, false, {usage, "", 0}},
      {{"-h"}, false, {usage, "", 0}},
      {{"/?"}, false, {usage, "", 0}},
      {{"  --HELP "}, false, {usage, "", 0}},
      {{"--version"}, false, {versionText(), "", 0}},
      {{"--frobnicate"}, false, {"", "Unknown option: --frobnicate\n" + usage, 2}},
      {{"-x", "town"}, false, {"", "Unknown option: -x\n" + usage, 2}},
      {{"-"}, true, {"", "Unknown option: -\n" + usage, 2}},
      {{}, true, {"", "Usage: TOLVEK filename\n", 2}},
      {{"nosuch"}, true, {"", "File not found: NOSUCH.ZZT\n", 1}},
      {{"nosuch "}, true, {"", "File not found: NOSUCH.ZZT\n", 1}},
      {{"town.zzt"}, true, {"", notFound + "TOWN)\n", 1}},
      {{"Town.Zzt"}, true, {"", notFound + "TOWN)\n", 1}},
      {{"/r"}, true, {"", "Session not found\n", 1}},
      {{"bad"}, true, {"", "Invalid ZZT world file\n", 1}, "damaged"},
      {{"town"}, true, {"", "TOLVEK.DAT line 2: file ends before all 54 element lines\n", 1}, "table"},
      {{"town"}, false, {"", "TOLVEK needs a terminal: standard input and output must be one.\n", 1}},
      {{"/check", "town"}, false, {"TOWN.ZZT: 0 limits passed, 0 notes on 1 board\n", "", 0}},
      {{"/check", "-q", "town", "nosuch"}, false, {"TOWN.ZZT: 0 limits passed, 0 notes on 1 board\n", "File not found: NOSUCH.ZZT\n", 3}},
      {{"/check", "town.zzt"}, false, {"", notFound + "/check TOWN)\n", 3}},
      {{"/check"}, false, {"", "Usage: TOLVEK /check [--json] [-q] filename...\n", 2}},
      {{"/png", "town"}, false, {"TOWN-0.png\n", "", 0}},
      {{"/map", "town", "--scale", "2"}, false, {"TOWN-map.png\n", "", 0}},
      {{"/png", "nosuch"}, false, {"", "File not found: NOSUCH.ZZT\n", 1}},
      {{"/png", "town.zzt", "0"}, false, {"", notFound + "/png TOWN)\n", 1}},
      {{"/map", "town.zzt"}, false, {"", notFound + "/map TOWN)\n", 1}},
      {{"/png", "town", "--scale", "0"}, false, {"", "The scale is a number from 1 to 16\n", 2}},
      {{"/png"}, false, {"", "Usage: TOLVEK /PNG name [board] [--scale n]\n", 2}},
      {{"/png", "town", "3"}, false, {"", "No board 3 in TOWN.ZZT: its boards are 0 to 0\n", 1}},
      {{"/play", "town"}, false, {"", "TOLVEK needs a terminal: standard input and output must be one.\n", 1}},
      {{"/play", "nosuch"}, true, {"", "File not found: NOSUCH.ZZT\n", 1}},
      {{"/play", "town", "--speed", "9"}, true, {"", "The speed is a number from 0 to 8\n", 2}},
  };
  for (const Case &c : cases) {
    std::string line;
    for (const auto &a : c.args) line += " [" + a + "]";
    SCOPED_TRACE("tolvek" + line + (c.terminal ? " on a terminal" : " without one"));
    EXPECT_EQ(runProgramIn(dir + "/" + c.in, c.args, c.terminal), c.expected);
  }
  // Only what the picture commands were asked for was written; no session.
  EXPECT_TRUE(std::filesystem::exists("TOWN-0.png"));
  EXPECT_TRUE(std::filesystem::exists("TOWN-map.png"));
  EXPECT_FALSE(std::filesystem::exists("TOLVEK.DIR"));
}

TEST(Usage, ListsEveryFormInEightyColumns) {
  const std::string usage = usageText();
  for (const char *form : {"tolvek NAME ", "tolvek +NAME ", "tolvek /r ", "tolvek /check NAME", "tolvek /png NAME",
                           "tolvek /map NAME", "tolvek /play NAME ", "--seed S --ticks N", "--save OUT.SAV",
                           "tolvek /keycodes", "--scale N", "--help, -h, /?", "tolvek --version", "TOLVEK.DIR",
                           "Exit status"})
    EXPECT_NE(usage.find(form), std::string::npos) << form;
  std::size_t start = 0;
  while (start < usage.size()) {
    std::size_t nl = usage.find('\n', start);
    ASSERT_NE(nl, std::string::npos) << "the last line ends with a line break";
    EXPECT_LE(nl - start, 80u) << usage.substr(start, nl - start);
    start = nl + 1;
  }
  EXPECT_EQ(versionText().rfind("tolvek ", 0), 0u);
  EXPECT_NE(versionText(), "tolvek unknown\n");
}

// cmake --install into a folder of its own, then man reads the page from
// where it was installed.
TEST_F(CommandLineTest, TheManualPageIsInstalledAndRenders) {
  if (shell("command -v man").empty()) GTEST_SKIP() << "man is not installed";
  const std::string build = std::filesystem::path(TOLVEK_BINARY).parent_path().string();
  const std::string prefix = dir + "/prefix";
  shell("cmake --install '" + build + "' --prefix '" + prefix + "' >/dev/null 2>&1");
  const std::string page = prefix + "/share/man/man1/tolvek.1";
  ASSERT_TRUE(std::filesystem::exists(page));
  // Overstruck bold and underline, where man makes them, are taken out.
  std::string text = shell("MANWIDTH=80 LC_ALL=C.UTF-8 man -l '" + page + "' 2>&1 | col -b");
  const std::string byName = shell("MANPATH='" + prefix + "/share/man' MANWIDTH=80 LC_ALL=C.UTF-8 man tolvek 2>&1 | col -b");
  EXPECT_EQ(byName, text);
  for (const char *part : {"NAME", "SYNOPSIS", "THE SESSION", "THE TERMINAL", "EXIT STATUS", "TOLVEK.DIR",
                           "tolvek +NAME", "tolvek /r", "/check [--json] [-q] NAME ...", "/png NAME [BOARD] [--scale N]",
                           "/map NAME [--scale N]", "/play NAME", "--save OUT.SAV", "/keycodes", "--version",
                           "--help, -h, /?", "At least 80 x 25", "metaSendsEscape"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  for (const char *status : {"       0      Done", "       1      Failed", "       2      A usage error", "       3      /check"})
    EXPECT_NE(text.find(status), std::string::npos) << status;
  // groff says nothing about the page: no warning, no macro it does not know.
  const std::string warnings = shell("LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z '" + page + "' 2>&1");
  EXPECT_EQ(warnings, "");
}
