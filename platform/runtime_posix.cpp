// The run-time failure report on POSIX: written straight to file descriptor 1
// after everything buffered has been flushed; and the preparation of the
// process at the start of every program.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>

#include "platform/internal.hpp"
#include "platform/runtime.hpp"

namespace zx {
namespace {

extern "C" void onEndSignal(int number) {
  platform_detail::removeTemporaryFiles();
  ::_exit(128 + number);
}

}  // namespace

namespace platform_detail {

// A Ctrl+Break that interrupts the write is acted on after this text.
bool writeAllToFd(int fd, std::string_view text, int* err) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      *err = n < 0 ? errno : ENOSPC;
      return false;
    }
  }
  return true;
}

}  // namespace platform_detail

void startProgram(const char* name) {
  platform_detail::setProgramName(name);
  // In order, so that each open takes the number just found closed.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

void removeTemporaryFilesOnSignals() {
  struct sigaction action = {};
  action.sa_handler = onEndSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

void runtimeError(int number, CodeLocation where) {
  runtimeError(number, where, {});
}

void runtimeError(int number, CodeLocation where, std::string_view cause) {
  // A file call that Ctrl+Break interrupted fails with EINTR: the user's
  // break, not the failure, is what ends the run then.
  if (platform_detail::breakPending()) breakExit();
  runExitFlushes();  // the program is ending: a failed flush does not end it again
  // A stream that is gone takes nothing; the status still tells.
  int ignored = 0;
  platform_detail::writeAllToFd(STDOUT_FILENO, platform_detail::runtimeErrorText(number, where),
                                &ignored);
  if (!cause.empty()) {
    platform_detail::writeAllToFd(STDERR_FILENO, platform_detail::reasonLineText(cause), &ignored);
  }
  ::_exit(number);
}

}  // namespace zx
