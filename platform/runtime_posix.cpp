// The run-time failure report on POSIX: written straight to file descriptor 1
// after everything buffered has been flushed.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/internal.hpp"
#include "platform/runtime.hpp"

namespace zx {

namespace {

void writeAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // the stream is gone; the status still tells
    }
  }
}

}  // namespace

void runtimeError(int number, CodeLocation where) {
  runtimeError(number, where, {});
}

void runtimeError(int number, CodeLocation where, std::string_view cause) {
  // A file call that Ctrl+Break interrupted fails with EINTR: the user's
  // break, not the failure, is what ends the run then.
  if (platform_detail::breakPending()) breakExit();
  runExitFlushes();
  writeAll(STDOUT_FILENO, platform_detail::runtimeErrorText(number, where));
  if (!cause.empty()) {
    writeAll(STDERR_FILENO, cause);
    writeAll(STDERR_FILENO, "\n");
  }
  ::_exit(number);
}

}  // namespace zx
