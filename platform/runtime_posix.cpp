// The run-time failure report on POSIX: written straight to file descriptor 1
// after everything buffered has been flushed.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/internal.hpp"
#include "platform/runtime.hpp"

namespace zx {

void runtimeError(int number, CodeLocation where) {
  // A file call that Ctrl+Break interrupted fails with EINTR: the user's
  // break, not the failure, is what ends the run then.
  if (platform_detail::breakPending()) breakExit();
  runExitFlushes();
  const std::string text = platform_detail::runtimeErrorText(number, where);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // standard output is gone; the status still tells
    }
  }
  ::_exit(number);
}

}  // namespace zx
