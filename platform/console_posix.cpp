// The console on POSIX: UTF-8 output to a file descriptor, SGR colours on
// terminals, and SIGINT as Ctrl+Break (SIGTERM and SIGHUP end the run the
// same way). Line input is in console_input_posix.cpp, so that only a program
// that reads lines links the line editor.
#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console.hpp"
#include "platform/internal.hpp"
#include "platform/runtime.hpp"

namespace zx {
namespace {

// The signal that asked for the end of the run, 0 for none.
volatile std::sig_atomic_t gBreakPending = 0;
volatile std::sig_atomic_t gBreakHandlerInstalled = 0;
Console* gStandardConsole = nullptr;

extern "C" void onInterrupt(int number) {
  // A SIGINT does not give way to a later SIGTERM, nor the other way round.
  if (gBreakPending == 0) gBreakPending = number;
}

// The signals taken as Ctrl+Break.
void addBreakSignals(sigset_t* set) {
  sigaddset(set, SIGINT);
  sigaddset(set, SIGTERM);
  sigaddset(set, SIGHUP);
}

// DOS colour numbers (blue 1, green 2, cyan 3, red 4, magenta 5, brown 6) in
// the ANSI order (red 1, green 2, yellow 3, blue 4, magenta 5, cyan 6).
constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

namespace platform_detail {

bool breakPending() {
  return gBreakPending != 0;
}
Console* standardConsoleIfMade() {
  return gStandardConsole;
}
int pendingSignal() {
  return gBreakPending;
}
int breakExitStatus() {
  const int number = gBreakPending;
  return number == 0 || number == SIGINT ? 255 : 128 + number;
}
void exitNow(int status) {
  ::_exit(status);
}
// There is no gap in which a SIGINT could slip by between the test of the
// flag and the wait; SIGTERM and SIGHUP interrupt it as SIGINT does.
bool waitForInput(int fd) {
  if (!gBreakHandlerInstalled || fd < 0 || fd >= FD_SETSIZE) return true;
  sigset_t interrupt, previous;
  sigemptyset(&interrupt);
  addBreakSignals(&interrupt);
  pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
  bool ready = !gBreakPending;
  if (ready) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    // pselect unblocks the signals only for the wait itself.
    if (pselect(fd + 1, &readable, nullptr, nullptr, nullptr, &previous) < 0 && errno == EINTR) {
      ready = false;
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ready;
}
}  // namespace platform_detail

void installBreakHandler() {
  struct sigaction action = {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  addBreakSignals(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked key read must return EINTR
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored when the program starts stays ignored: the shell's
    // way with background jobs (SIGINT) and nohup's (SIGHUP).
    struct sigaction inherited;
    if (sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
  gBreakHandlerInstalled = 1;
}

Console& Console::standard() {
  if (gStandardConsole == nullptr) {
    // Never destroyed, so that it outlives every static that may still write
    // to it; what it holds is sent when the program returns from main.
    gStandardConsole = new Console(STDOUT_FILENO, STDIN_FILENO);
    std::atexit([] {
      gStandardConsole->resetColour();
      gStandardConsole->flush();
    });
  }
  return *gStandardConsole;
}

Console::Console(int outFd, int inFd)
    : outFd_(outFd),
      inFd_(inFd),
      outTty_(::isatty(outFd) == 1),
      inTty_(::isatty(inFd) == 1),
      outMayWait_(outTty_ || platform_detail::writeMayWait(outFd)) {}

void Console::setTextColour(int colour) {
  if (!outTty_) return;
  colour &= 15;
  // Only the foreground changes, and blink goes off (SGR 25), as a text
  // attribute's foreground bits and blink bit would: the background, bold,
  // underline and the rest of the terminal's attributes stay as they were.
  const int ansi = (colour < 8 ? 30 : 90) + kAnsiOfDos[colour & 7];
  buffer_ += "\x1b[";
  buffer_ += std::to_string(ansi);
  buffer_ += ";25m";
  coloured_ = true;
}

void Console::resetColour() {
  if (!coloured_) return;
  // The terminal's own foreground (SGR 39); nothing else was changed. Blink
  // stays off: a terminal cannot be asked whether it was on before.
  buffer_ += "\x1b[39m";
  coloured_ = false;
}

namespace {}  // namespace

bool Console::send(std::string_view text) {
  if (stalled_) return false;
  int err = 0;
  if (platform_detail::writeAllToFd(outFd_, text, &err, outMayWait_)) return true;
  if (err == EINTR) {
    // Stopped by Ctrl+Break or an end signal while its reader took nothing:
    // nothing more is sent, and the run ends as the signal asks.
    stalled_ = true;
    if (this == gStandardConsole && !platform_detail::ending()) {
      platform_detail::endWithBreak(*this);
    }
    return false;
  }
  // Standard output that does not take the listing or the messages ends the
  // program: it must not look like a success.
  if (this == gStandardConsole) platform_detail::endWithOutputFailure(err);
  return false;
}

void Console::flush() {
  // Taken out first: a send that ends the run flushes the console again.
  std::string text;
  text.swap(buffer_);
  send(text);
  if (buffer_.empty()) {
    text.clear();
    buffer_.swap(text);  // its memory serves the next lines
  }
}

void Console::writeAsciiNow(std::string_view text) {
  flush();
  noteWritten(text);
  send(text);
}

}  // namespace zx
