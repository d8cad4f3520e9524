// The terminal backend: raw mode on standard input and output, frames of
// video memory sent when the keyboard is read (and, now and then, when text
// is printed), and every way out restoring the terminal (normal end,
// signals, crashes, suspension).
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Lone Esc or Alt: how long to wait for the byte after an Esc.
constexpr long AltWindowMs = 25;
// How long a poll with no key waiting idles for input.
constexpr int PollIdleMs = 10;
// Printed text is shown at most this often when no key is read meanwhile.
constexpr long PrintFlushMs = 30;
// How long an editor that ends right after asking waits for the terminal's
// answers to its queries, so that they are not left to be read by the shell.
constexpr long AnswerWaitMs = 300;

const char SmallMessage[] = "Please enlarge the terminal to 80 x 25.";

// ---- State -------------------------------------------------------------------

struct TerminalState {
  bool active = false;          // the terminal is taken over
  bool lineMode = false;        // key-code diagnostic: no alternate screen
  bool haveTermios = false;     // standard input is a terminal; `saved` is valid
  termios saved{};              // the settings to give back
  termios raw{};                // the settings while active
  ColourMode mode = ColourMode::Standard16;
  TerminalFrame shown{};        // what the terminal shows
  TerminalPen pen;              // its colours and cursor
  bool fullRepaint = true;      // `shown` is not to be trusted
  bool blockCursorSent = false; // the block cursor shape was set
  bool cursorHiddenSent = false; // the cursor was hidden
  bool tooSmall = false;        // smaller than 80 x 25: showing the request
  bool smallShown = false;      // the request is on the terminal
  int rows = ScreenRows, cols = ScreenCols;
  bool outputBroken = false;    // writing failed for good: stop trying
  KeyDecoder decoder;
  long lastByteMs = 0;          // when the last input byte arrived
  long lastFrameMs = 0;         // when video memory was last sent (0: never)
  long lastLineFlushMs = 0;     // when a printed line break last sent it
  long askedMs = 0;             // when the terminal's queries were sent (0: not yet)
  bool syncFrames = false;      // frames go in synchronized update mode
  void (*hangupHandler)(bool) = nullptr;
  bool atexitRegistered = false;
};
TerminalState term;

// Written by signal handlers, read by the key-reading path.
volatile std::sig_atomic_t resizeFlag = 0;
volatile std::sig_atomic_t repaintFlag = 0;
volatile std::sig_atomic_t hangupFlag = 0;
volatile std::sig_atomic_t terminalGone = 0;  // SIGHUP or end of input
volatile std::sig_atomic_t handlersActive = 0;
volatile std::sig_atomic_t suspended = 0;     // SIGTSTP gave the terminal back
volatile std::sig_atomic_t kittyOn = 0;       // the kitty keyboard protocol is pushed
volatile std::sig_atomic_t kittyEvents = 0;   // with repeat and release events (play)

// Escape strings built once at start, so that signal handlers only write.
char enterSeq[512];
std::size_t enterLen = 0;
char leaveSeq[192];
std::size_t leaveLen = 0;

int wakePipe[2] = {-1, -1};  // signal handlers wake a waiting poll through it

constexpr int CrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
constexpr int OtherSignals[] = {SIGWINCH, SIGHUP, SIGTSTP, SIGCONT};
// Every other signal whose default action ends the program asks it to
// end as SIGTERM does: the session is stored first.  SIGXFSZ is left to
// the writing of files, where a size limit is a write error.  The
// real-time signals, whose numbers are known only at run time, join them.
constexpr int EndSignals[] = {
    SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPIPE,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
struct sigaction previousAction[NSIG];

template <typename Each> void forEachEndSignal(Each each) {
  for (int sig : EndSignals) each(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < NSIG; ++sig) each(sig);
}

long nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// ---- Output ----------------------------------------------------------------------

// Async-signal-safe: write and poll only.
bool writeAll(const char *data, std::size_t n) {
  int stalls = 0;
  while (n > 0) {
    ssize_t w = write(STDOUT_FILENO, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<std::size_t>(w);
      stalls = 0;
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalls < 50) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    return false;
  }
  return true;
}

void send(const std::string &s) {
  if (s.empty() || term.outputBroken || terminalGone) return;
  if (!writeAll(s.data(), s.size())) term.outputBroken = true;
}

void appendSeq(char *buf, std::size_t &len, std::size_t cap, const char *s) {
  std::size_t n = std::strlen(s);
  if (len + n <= cap) {
    std::memcpy(buf + len, s, n);
    len += n;
  }
}

void buildSequences(bool lineMode, ColourMode mode) {
  enterLen = leaveLen = 0;
  // metaSendsEscape is saved and restored (XTSAVE) rather than forced off.
  if (lineMode) {
    appendSeq(enterSeq, enterLen, sizeof enterSeq, "\x1b[?1036s\x1b[?1036h");
    appendSeq(leaveSeq, leaveLen, sizeof leaveSeq, "\x1b[?1036r");
    return;
  }
  appendSeq(enterSeq, enterLen, sizeof enterSeq, "\x1b[?1049h\x1b[?7l\x1b[?1036s\x1b[?1036h");
  // A frame cut short by a signal must not leave the terminal holding its
  // screen back; a terminal without the mode ignores the reset.
  appendSeq(leaveSeq, leaveLen, sizeof leaveSeq, SyncEnd);
  if (setsPalette(mode)) {
    appendSeq(enterSeq, enterLen, sizeof enterSeq, vgaPaletteSequence().c_str());
    appendSeq(leaveSeq, leaveLen, sizeof leaveSeq, PaletteReset);
  }
  appendSeq(leaveSeq, leaveLen, sizeof leaveSeq,
            "\x1b[0 q\x1b[?25h\x1b[0m\x1b[?1036r\x1b[?7h\x1b[?1049l");
}

// A terminal that answers the kitty keyboard protocol query gets the
// protocol pushed (on the alternate screen's own stack) once it does:
// keys told apart (flag 1), and during play their repeats and releases
// too (flag 2), which are set in place so that one pop undoes either.
constexpr char KittyPush[] = "\x1b[>1u";
constexpr char KittyPushEvents[] = "\x1b[>3u";
constexpr char KittySet[] = "\x1b[=1;1u";
constexpr char KittySetEvents[] = "\x1b[=3;1u";
constexpr char KittyPop[] = "\x1b[<u";

void pushKitty() {
  if (kittyEvents) writeAll(KittyPushEvents, sizeof KittyPushEvents - 1);
  else writeAll(KittyPush, sizeof KittyPush - 1);
}

// Gives the terminal back; safe inside a signal handler.
void leaveRaw() {
  if (!terminalGone) {
    if (kittyOn) writeAll(KittyPop, sizeof KittyPop - 1);
    writeAll(leaveSeq, leaveLen);
  }
  if (term.haveTermios) tcsetattr(STDIN_FILENO, TCSADRAIN, &term.saved);
}

// Takes the terminal again; safe inside a signal handler.
void enterRaw() {
  if (term.haveTermios) tcsetattr(STDIN_FILENO, TCSADRAIN, &term.raw);
  writeAll(enterSeq, enterLen);
  if (kittyOn) pushKitty();
}

void wake() {
  if (wakePipe[1] >= 0) {
    char c = 0;
    ssize_t ignored = write(wakePipe[1], &c, 1);
    (void)ignored;
  }
}

// ---- Signals ---------------------------------------------------------------------

void onSignal(int sig) {
  int savedErrno = errno;
  switch (sig) {
    case SIGWINCH:
      resizeFlag = 1;
      break;
    case SIGHUP:
      terminalGone = 1;
      hangupFlag = 1;
      break;
    case SIGTSTP: {
      if (!handlersActive) break;
      suspended = 1;
      leaveRaw();
      signal(SIGTSTP, SIG_DFL);
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGTSTP);
      sigprocmask(SIG_UNBLOCK, &set, nullptr);
      raise(SIGTSTP);
      // Stopped here until SIGCONT.  An orphaned process group is not
      // stopped at all, and comes straight back.
      struct sigaction sa{};
      sa.sa_handler = onSignal;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESTART;
      sigaction(SIGTSTP, &sa, nullptr);
      if (suspended) {
        suspended = 0;
        enterRaw();
      }
      repaintFlag = 1;
      break;
    }
    case SIGCONT:
      if (!handlersActive) break;
      if (suspended) {
        suspended = 0;
        enterRaw();
      } else if (term.haveTermios) {
        // Stopped by SIGSTOP: the shell may have reset the terminal modes.
        tcsetattr(STDIN_FILENO, TCSADRAIN, &term.raw);
      }
      repaintFlag = 1;
      break;
    default:
      hangupFlag = 1;  // one of the signals that end the program
      break;
  }
  wake();
  errno = savedErrno;
}

void onCrash(int sig, siginfo_t *info, void *) {
  if (handlersActive) {
    handlersActive = 0;
    leaveRaw();
  }
  // Hand the signal to whoever had it before (the default action, or a
  // sanitizer's report).  A fault from the hardware recurs on return; a
  // sent one is raised again, and so are a breakpoint trap and a refused
  // system call, after which the program would run on.
  struct sigaction &prev = previousAction[sig];
  if (prev.sa_handler == SIG_IGN) prev.sa_handler = SIG_DFL;
  sigaction(sig, &prev, nullptr);
  if (sig == SIGABRT || sig == SIGTRAP || sig == SIGSYS || info == nullptr || info->si_code <= 0) raise(sig);
}

void installHandlers() {
  auto install = [](int sig) {
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, &previousAction[sig]);
  };
  for (int sig : OtherSignals) install(sig);
  forEachEndSignal(install);
  for (int sig : CrashSignals) {
    struct sigaction sa{};
    sa.sa_sigaction = onCrash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO;
    sigaction(sig, &sa, &previousAction[sig]);
  }
  handlersActive = 1;
}

void removeHandlers() {
  handlersActive = 0;
  for (int sig : OtherSignals) sigaction(sig, &previousAction[sig], nullptr);
  forEachEndSignal([](int sig) { sigaction(sig, &previousAction[sig], nullptr); });
  for (int sig : CrashSignals) sigaction(sig, &previousAction[sig], nullptr);
}

// ---- Size and frames ------------------------------------------------------------

void readSize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    term.rows = ws.ws_row;
    term.cols = ws.ws_col;
  } else {
    term.rows = ScreenRows;
    term.cols = ScreenCols;
  }
  term.tooSmall = term.rows < ScreenRows || term.cols < ScreenCols;
}

// Clears the whole terminal, including what lies outside 80 x 25 on a
// larger one, and marks everything for sending.
std::string clearAll() {
  term.pen = TerminalPen{};
  term.fullRepaint = true;
  return "\x1b[0m\x1b[2J";
}

// A frame in synchronized update mode where the terminal has it.
void sendWhole(const std::string &frame) {
  if (term.syncFrames && !frame.empty()) send(SyncBegin + frame + SyncEnd);
  else send(frame);
}

void sendFrame() {
  if (term.lineMode || !term.active) return;
  term.lastFrameMs = nowMs();
  std::string out;
  if (resizeFlag) {
    resizeFlag = 0;
    readSize();
    term.smallShown = false;
    out += clearAll();
  }
  if (repaintFlag) {
    repaintFlag = 0;
    term.smallShown = false;
    term.blockCursorSent = false;
    term.cursorHiddenSent = false;
    out += clearAll();
  }
  if (term.tooSmall) {
    if (!term.smallShown) {
      std::string line = SmallMessage;
      if (static_cast<int>(line.size()) > term.cols) line.resize(static_cast<std::size_t>(term.cols));
      out += clearAll() + "\x1b[H" + line;
      term.smallShown = true;
    }
    sendWhole(out);
    return;
  }
  if (screen.blockCursor && !term.blockCursorSent) {
    out += "\x1b[2 q";
    term.blockCursorSent = true;
  }
  if (screen.cursorHidden != term.cursorHiddenSent) {
    out += screen.cursorHidden ? "\x1b[?25l" : "\x1b[?25h";
    term.cursorHiddenSent = screen.cursorHidden;
  }
  TerminalFrame target;
  std::memcpy(target.ch, screen.ch, sizeof target.ch);
  std::memcpy(target.attr, screen.attr, sizeof target.attr);
  out += diffFrames(term.shown, target, screen.row, screen.col, term.mode, term.fullRepaint, term.pen);
  term.shown = target;
  term.fullRepaint = false;
  sendWhole(out);
}

// ---- Input -----------------------------------------------------------------------

void inputEnded() {
  terminalGone = 1;
  hangupFlag = 1;
}

// Waits up to timeoutMs (-1: no limit) for input or a signal, and feeds
// what arrived to the decoder.
void readInput(int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
  int n = poll(fds, wakePipe[0] >= 0 ? 2 : 1, timeoutMs);
  if (n <= 0) return;
  if (wakePipe[0] >= 0 && (fds[1].revents & POLLIN)) {
    char drain[64];
    while (read(wakePipe[0], drain, sizeof drain) > 0) {
    }
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    std::uint8_t buf[4096];
    ssize_t r = read(STDIN_FILENO, buf, sizeof buf);
    if (r > 0) {
      term.decoder.feed(buf, static_cast<std::size_t>(r));
      term.lastByteMs = nowMs();
      if (term.decoder.kittyReplied() && !kittyOn && !term.lineMode && term.active) {
        if (!terminalGone && !term.outputBroken) pushKitty();
        kittyOn = 1;
      }
      if (term.decoder.syncSupported()) term.syncFrames = true;
    } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
      inputEnded();
    }
  }
  if (fds[0].revents & POLLNVAL) inputEnded();
}

// After the Alt window a held Esc is a key of its own.
void settleEscape() {
  if (term.decoder.pending() && nowMs() - term.lastByteMs >= AltWindowMs) term.decoder.flushPending();
}

int escapeWaitMs(int otherwise) {
  if (!term.decoder.pending()) return otherwise;
  long left = AltWindowMs - (nowMs() - term.lastByteMs);
  if (left < 0) left = 0;
  if (otherwise >= 0 && left > otherwise) return otherwise;
  return static_cast<int>(left);
}

// Asked only once the editor reads the keyboard, that is, runs in the
// terminal: a start that ends at once (a usage error, a missing file) never
// asks, and so leaves no answer behind.
void askTerminal() {
  if (term.askedMs != 0 || term.lineMode || !term.active) return;
  send(TerminalQueries);
  term.askedMs = nowMs();
}

bool answersIn() {
  const KeyDecoder &d = term.decoder;
  return d.attributesReplied() || (d.kittyReplied() && d.syncReplied());
}

// On the way out: answers still on their way are read now rather than by
// the shell.  A terminal that answers none of the queries never says so,
// so the wait is bounded.
void awaitAnswers() {
  if (term.askedMs == 0) return;
  for (;;) {
    long left = term.askedMs + AnswerWaitMs - nowMs();
    if (left <= 0 || terminalGone || answersIn()) return;
    readInput(static_cast<int>(left));
  }
}

void serviceHangup() {
  if (!hangupFlag) return;
  hangupFlag = 0;
  bool gone = terminalGone;
  if (term.hangupHandler) {
    term.hangupHandler(gone);
    return;
  }
  stopTerminal();
  std::exit(1);
}

// The next decoded key as the reader asked for keys: without events, a
// release left over from play is dropped and a repeat is a press.
bool nextKey(Key &k) {
  k = Key{};
  while (term.decoder.hasKey()) {
    k = term.decoder.next();
    if (kittyEvents) return true;
    if (k.event == KeyEvent::Release) {
      k = Key{};
      continue;
    }
    k.event = KeyEvent::Press;
    return true;
  }
  return false;
}

class TerminalBackend : public ConsoleBackend {
 public:
  Key poll() override {
    serviceHangup();
    askTerminal();
    Key k;
    if (!term.decoder.hasKey()) readInput(0);
    settleEscape();
    if (nextKey(k)) return k;
    sendFrame();
    keyboardIdle(false);
    readInput(escapeWaitMs(PollIdleMs));
    serviceHangup();
    settleEscape();
    nextKey(k);
    return k;
  }

  Key wait() override { return waitUntil(-1); }

  Key waitFor(int timeoutMs) override { return waitUntil(nowMs() + (timeoutMs > 0 ? timeoutMs : 0)); }

  // A key, or the empty Key once the clock reaches endMs (-1: never).
  Key waitUntil(long endMs) {
    askTerminal();
    for (;;) {
      serviceHangup();
      if (!term.decoder.hasKey()) readInput(0);
      settleEscape();
      Key k;
      if (nextKey(k)) return k;
      long left = -1;
      if (endMs >= 0) {
        left = endMs - nowMs();
        if (left <= 0) return Key{};
      }
      sendFrame();
      // A wait without an end is a dialog's; a timed one (the game's clock)
      // counts as idle only once the keys have stopped.
      keyboardIdle(endMs < 0);
      readInput(escapeWaitMs(static_cast<int>(left)));
    }
  }

  void keyEvents(bool on) override {
    if (static_cast<bool>(kittyEvents) == on) return;
    kittyEvents = on ? 1 : 0;
    if (kittyOn && term.active && !term.lineMode) send(on ? KittySetEvents : KittySet);
  }

  bool lineMode() const override { return term.lineMode; }

  // Frames go out when the keyboard is read, which long work does not do.
  // Printing sends one when the last is PrintFlushMs old; a line break
  // also sends one when no line break has for that long, so that the
  // first line printed after a key ("Saving ...") is seen at once.
  void printed(bool lineEnded) override {
    if (!term.active || term.lineMode) return;
    long now = nowMs();
    bool due = now - term.lastFrameMs >= PrintFlushMs;
    if (lineEnded && now - term.lastLineFlushMs >= PrintFlushMs) {
      term.lastLineFlushMs = now;
      due = true;
    }
    if (due) sendFrame();
  }

  void writeLine(const std::string &text) override {
    std::string out;
    for (unsigned char c : text) out += cp437Glyph(c);
    send(out + "\r\n");
  }

  void shutdown() override { stopTerminal(); }
};
TerminalBackend backend;

}  // namespace

ConsoleBackend *startTerminal(bool lineMode) {
  if (term.active) return &backend;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  term.lineMode = lineMode;
  term.mode = colourModeFromEnv();
  term.haveTermios = tcgetattr(STDIN_FILENO, &term.saved) == 0;
  if (term.haveTermios) {
    term.raw = term.saved;
    cfmakeraw(&term.raw);
    term.raw.c_cc[VMIN] = 1;
    term.raw.c_cc[VTIME] = 0;
  }
  if (wakePipe[0] < 0 && pipe(wakePipe) == 0) {
    for (int fd : wakePipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  buildSequences(lineMode, term.mode);
  terminalGone = 0;
  hangupFlag = 0;
  resizeFlag = 0;
  repaintFlag = 0;
  term.outputBroken = false;
  term.fullRepaint = true;
  term.pen = TerminalPen{};
  term.blockCursorSent = false;
  term.smallShown = false;
  term.lastFrameMs = 0;
  term.lastLineFlushMs = 0;
  term.askedMs = 0;
  term.syncFrames = false;
  term.decoder = KeyDecoder{};
  readSize();
  term.active = true;
  installHandlers();
  enterRaw();
  if (!term.atexitRegistered) {
    std::atexit(stopTerminal);
    term.atexitRegistered = true;
  }
  return &backend;
}

void stopTerminal() {
  if (!term.active) return;
  awaitAnswers();
  term.active = false;
  removeHandlers();
  leaveRaw();
  kittyOn = 0;
  kittyEvents = 0;
}

void setHangupHandler(void (*handler)(bool terminalGone)) { term.hangupHandler = handler; }
