// The console on POSIX: UTF-8 output to a file descriptor, SGR colours on
// terminals, byte-by-byte line input, and SIGINT as Ctrl+Break.
#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/console.hpp"
#include "platform/internal.hpp"
#include "platform/runtime.hpp"

namespace zx {
namespace {

volatile std::sig_atomic_t gBreakPending = 0;
volatile std::sig_atomic_t gBreakHandlerInstalled = 0;
Console* gStandardConsole = nullptr;

extern "C" void onInterrupt(int) {
  gBreakPending = 1;
}

// DOS colour numbers (blue 1, green 2, cyan 3, red 4, magenta 5, brown 6) in
// the ANSI order (red 1, green 2, yellow 3, blue 4, magenta 5, cyan 6).
constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Waits until `fd` has a byte to read or SIGINT arrives, with no gap in which
// a SIGINT could slip by between the test of the flag and the wait. Returns
// false when SIGINT interrupted the wait.
bool waitForInput(int fd) {
  if (!gBreakHandlerInstalled || fd < 0 || fd >= FD_SETSIZE) return true;
  sigset_t interrupt, previous;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
  bool ready = !gBreakPending;
  if (ready) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    // pselect unblocks SIGINT only for the wait itself.
    if (pselect(fd + 1, &readable, nullptr, nullptr, nullptr, &previous) < 0 && errno == EINTR) {
      ready = false;
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ready;
}

// Writes all of `text` to `fd`, going on after an interruption: a
// Ctrl+Break is acted on at the next console call, after this text.
void writeAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // the output is gone (closed pipe, full disk): nothing to keep it for
    }
  }
}

}  // namespace

namespace platform_detail {
bool breakPending() {
  return gBreakPending != 0;
}
Console* standardConsoleIfMade() {
  return gStandardConsole;
}
void clearBreak() {
  gBreakPending = 0;
}
void exitNow(int status) {
  ::_exit(status);
}
}  // namespace platform_detail

void installBreakHandler() {
  struct sigaction action = {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked key read must return EINTR
  sigaction(SIGINT, &action, nullptr);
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
    : outFd_(outFd), inFd_(inFd), outTty_(::isatty(outFd) == 1), inTty_(::isatty(inFd) == 1) {}

void Console::setTextColour(int colour) {
  if (!outTty_) return;
  colour &= 15;
  // "0;" first: back to normal attributes, which also clears blink.
  const int ansi = (colour < 8 ? 30 : 90) + kAnsiOfDos[colour & 7];
  buffer_ += "\x1b[0;";
  buffer_ += std::to_string(ansi);
  buffer_ += 'm';
  coloured_ = true;
}

void Console::resetColour() {
  if (!coloured_) return;
  buffer_ += "\x1b[0m";
  coloured_ = false;
}

void Console::flush() {
  writeAll(outFd_, buffer_);
  buffer_.clear();
}

void Console::writeAsciiNow(std::string_view text) {
  if (!buffer_.empty()) flush();
  writeAll(outFd_, text);
}

std::string Console::readLine() {
  checkBreak();
  flush();
  platform_detail::LineAssembler line;
  for (;;) {
    if (!waitForInput(inFd_)) {
      checkBreak();
      continue;
    }
    // One byte at a time, so that nothing past the line end is taken from
    // the input: the next read, ours or the program's, starts at the next line.
    char byte;
    const ssize_t n = ::read(inFd_, &byte, 1);
    if (n < 0) {
      if (errno == EINTR) {
        checkBreak();
        continue;
      }
      break;  // an input that cannot be read ends like end of input
    }
    if (n == 0 || !line.take(byte)) break;
  }
  if (!inTty_) {
    // A terminal has shown the typing already; a piped answer is shown here.
    write(std::string_view(line.line()));
    lineEnd();
    flush();
  }
  return line.line();
}

}  // namespace zx
