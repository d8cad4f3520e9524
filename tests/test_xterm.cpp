// The colours in a real xterm under Xvfb, TERM=xterm: while the editor runs,
// brown shows as VGA brown (0xAA5500), not xterm's dark yellow; once it has
// ended, the terminal's own palette is back.  Skipped where xterm, Xvfb or
// xwd is not installed.
#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

bool onPath(const char *program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A process of this test's own, ended by its pid.
struct Child {
  pid_t pid = -1;
  void end() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  ~Child() { end(); }
};

// An X display of its own: Xvfb picks a free number and says which.
struct Display {
  Child server;
  std::string name;  // ":N", empty when it did not start
  Display() {
    int fds[2];
    if (pipe(fds) != 0) return;
    server.pid = fork();
    if (server.pid == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
             static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) name = ":" + number;
  }
};

// A screenshot of the whole display (xwd, 32 bits a pixel), as the
// colours of its pixels, 0xRRGGBB.
std::vector<std::uint32_t> screenshot(const std::string &display, const std::string &file) {
  std::vector<std::uint32_t> pixels;
  if (std::system(("DISPLAY=" + display + " xwd -root -silent > '" + file + "' 2>/dev/null").c_str()) != 0) return pixels;
  Bytes b = readBytes(file);
  auto card = [&](std::size_t i) -> std::uint32_t {
    const std::size_t at = 4 * i;
    if (at + 4 > b.size()) return 0;
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
  };
  const std::uint32_t headerSize = card(0), height = card(5), byteOrder = card(7), bitsPerPixel = card(11);
  const std::uint32_t bytesPerLine = card(12), redMask = card(14), greenMask = card(15), blueMask = card(16);
  const std::uint32_t colours = card(19), width = card(4);
  if (card(1) != 7 || bitsPerPixel != 32 || redMask != 0xFF0000 || greenMask != 0xFF00 || blueMask != 0xFF) return pixels;
  const std::size_t start = std::size_t{headerSize} + 12 * std::size_t{colours};
  if (start + std::size_t{height} * bytesPerLine > b.size()) return pixels;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t *p = b.data() + start + std::size_t{y} * bytesPerLine + 4 * std::size_t{x};
      std::uint32_t v = byteOrder == 0 ? (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0])
                                       : (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]);
      pixels.push_back(v & 0xFFFFFF);
    }
  return pixels;
}

std::size_t pixelsOf(const std::vector<std::uint32_t> &pixels, std::uint32_t colour) {
  return static_cast<std::size_t>(std::count(pixels.begin(), pixels.end(), colour));
}

}  // namespace

using XtermTest = TempDirTest;

TEST_F(XtermTest, BrownIsVgaBrownWhileTheEditorRunsAndTheTerminalsOwnAfter) {
  for (const char *program : {"xterm", "Xvfb", "xwd"})
    if (!onPath(program)) GTEST_SKIP() << program << " is not installed";
  Display display;
  if (display.name.empty()) GTEST_SKIP() << "Xvfb did not start";

  // A board all brown (solid walls, brown on brown), so that a frame shows
  // hundreds of brown pixels whatever the font.
  BoardSpec brown;
  brown.name = "Brown";
  brown.runs = fillRuns(21, 0x66);
  brown.stats.push_back(statAt(0, 0));
  writeBytes("BROWN.ZZT", worldFile({brown}));
  // After the editor, the shell shows a brown background (SGR 43) with the
  // palette the terminal has then.
  writeText("after.sh", "sh -c 'echo $$ > editor.pid; exec " + std::string(TOLVEK_BINARY) +
                            " brown'\nprintf '\\033[43m%s\\033[0m\\n' '                                        '\n"
                            "exec sleep 60\n");
  Child xterm;
  xterm.pid = fork();
  if (xterm.pid == 0) {
    setenv("DISPLAY", display.name.c_str(), 1);
    unsetenv("COLORTERM");
    int log = open("xterm.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    execlp("xterm", "xterm", "-tn", "xterm", "-geometry", "80x25+0+0", "-e", "sh", "after.sh",
           static_cast<char *>(nullptr));
    _exit(127);
  }
  const std::uint32_t VgaBrown = 0xAA5500, XtermDarkYellow = 0xCDCD00;
  // Waits (20 s at most) until a screenshot has at least `least` pixels of
  // the colour.
  auto waitForPixels = [&](std::uint32_t colour, std::size_t least) {
    std::vector<std::uint32_t> shot;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      shot = screenshot(display.name, dir + "/shot.xwd");
      if (pixelsOf(shot, colour) >= least) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    } while (std::chrono::steady_clock::now() < end);
    return shot;
  };
  auto xtermSaid = [] {
    Bytes b = readBytes("xterm.log");
    return "xterm said: " + std::string(b.begin(), b.end());
  };
  // The shell in the xterm names the editor's process first thing; an
  // xterm that never gets that far is the display's fault, not the editor's.
  std::string pid;
  for (int i = 0; i < 200 && pid.empty(); ++i) {
    Bytes b = readBytes("editor.pid");
    pid.assign(b.begin(), b.end());
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    if (pid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (pid.empty()) GTEST_SKIP() << "xterm did not start its shell; " << xtermSaid();
  std::vector<std::uint32_t> running = waitForPixels(VgaBrown, 10000);
  ASSERT_FALSE(running.empty()) << "no screenshot; " << xtermSaid();
  EXPECT_GE(pixelsOf(running, VgaBrown), 10000u) << xtermSaid();
  EXPECT_EQ(pixelsOf(running, XtermDarkYellow), 0u);

  // The editor ends as a signal ends it (it keeps the session); the shell
  // then draws brown with the palette given back.
  ASSERT_EQ(kill(static_cast<pid_t>(std::stol(pid)), SIGTERM), 0);
  std::vector<std::uint32_t> after = waitForPixels(XtermDarkYellow, 1000);
  EXPECT_GE(pixelsOf(after, XtermDarkYellow), 1000u);
  EXPECT_EQ(pixelsOf(after, VgaBrown), 0u);
  xterm.end();
}
