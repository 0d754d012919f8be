// The run-time failure report on POSIX: written straight to file descriptor 1
// after everything buffered has been flushed; and the preparation of the
// process at the start of every program.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>

#include "platform/internal.hpp"
#include "platform/runtime.hpp"

namespace zx {
namespace platform_detail {

namespace {

// How long the way out of a run that a signal ends waits for a reader to
// take its last text: enough for any reader that reads at all.
constexpr std::chrono::seconds kLastTextWait{1};

// The time left to wait for room, as ppoll takes it: no bound while no break
// is pending; once one is, what is left of kLastTextWait from the first wait
// that found it pending.
const struct timespec* waitLeft(struct timespec* left) {
  using Clock = std::chrono::steady_clock;
  static Clock::time_point giveUpAt{};
  if (!breakPending()) return nullptr;
  const Clock::time_point now = Clock::now();
  if (giveUpAt == Clock::time_point{}) giveUpAt = now + kLastTextWait;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::max(giveUpAt - now, Clock::duration::zero()));
  left->tv_sec = static_cast<time_t>(ns.count() / 1000000000);
  left->tv_nsec = static_cast<long>(ns.count() % 1000000000);
  return left;
}

// Waits, with the signal mask `open` (the end signals let through), until
// `fd` has room. Returns false once a pending break has ended the wait.
bool waitForRoom(int fd, const sigset_t& open) {
  for (;;) {
    struct pollfd room = {fd, POLLOUT, 0};
    struct timespec left;
    const int ready = ::ppoll(&room, 1, waitLeft(&left), &open);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;  // an error shows in the write
    if (ready == 0) return false;  // only a pending break bounds the wait
    // A signal came: looked at again.
  }
}

// Writes `text` while the end signals are held back: waits for room with
// them let through (ppoll), and once one is pending, only for what is left
// of the last text's wait.
bool writeStoppably(int fd, std::string_view text, int* err) {
  sigset_t ending, previous;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &ending, &previous);
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    if (!waitForRoom(fd, previous)) {
      *err = EINTR;
      ok = false;
      break;
    }
    // At most PIPE_BUF bytes, which a pipe with room takes without waiting.
    const std::size_t want = std::min<std::size_t>(text.size() - done, PIPE_BUF);
    const ssize_t n = ::write(fd, text.data() + done, want);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      *err = n < 0 ? errno : ENOSPC;  // EPIPE for a pipe with no reader
      ok = false;
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

}  // namespace

bool writeAllToFd(int fd, std::string_view text, int* err, bool stoppable) {
  if (stoppable) return writeStoppably(fd, text, err);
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

bool writeMayWait(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return false;
  return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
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
  platform_detail::runExitReports();
  ::_exit(number);
}

}  // namespace zx
