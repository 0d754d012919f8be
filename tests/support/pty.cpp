// Runs programs on a pseudo-terminal (openpty), typing keys as a script says.
#include "tests/support/pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

// Reads what the terminal has for the screen now, without waiting.
void drain(int master, std::string* screen) {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(master, chunk, sizeof chunk);
    if (n > 0) {
      screen->append(chunk, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // nothing now (EAGAIN), or the terminal is closed (EIO)
    }
  }
}

}  // namespace

std::vector<std::string> shownLines(const std::string& screen) {
  std::vector<std::string> lines(1);
  std::size_t row = 0, column = 0;
  auto line = [&]() -> std::string& {
    if (lines[row].size() < column) lines[row].resize(column, ' ');
    return lines[row];
  };
  for (std::size_t at = 0; at < screen.size(); ++at) {
    const char c = screen[at];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      if (++row == lines.size()) lines.emplace_back();
    } else if (c == '\b') {
      if (column > 0) --column;
    } else if (c == '\x1b' && at + 1 < screen.size() && screen[at + 1] == '[') {
      std::size_t end = at + 2;
      while (end < screen.size() && (std::isdigit(static_cast<unsigned char>(screen[end])) ||
                                     screen[end] == ';' || screen[end] == '?')) {
        ++end;
      }
      if (end == screen.size()) break;
      const std::string digits = screen.substr(at + 2, end - at - 2);
      const std::size_t n = digits.empty() || digits[0] == '?' ? 1 : std::stoul(digits);
      switch (screen[end]) {
        case 'G':
          column = n - 1;
          break;
        case 'C':
          column += n;
          break;
        case 'D':
          column -= std::min(column, n);
          break;
        case 'K':
          line().resize(column);
          break;
        case '@':
          line().insert(column, n, ' ');
          break;
        case 'P':
          if (column < line().size()) line().erase(column, n);
          break;
        default:
          break;
      }
      at = end;
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      std::string& text = line();
      if (column < text.size()) {
        text[column] = c;
      } else {
        text += c;
      }
      ++column;
    }
  }
  for (std::string& text : lines) text.erase(text.find_last_not_of(' ') + 1);
  return lines;
}

PtyResult runInPty(const TempDir& dir, const std::string& name,
                   const std::vector<std::string>& args, const std::vector<PtyStep>& steps,
                   const std::string& outputFile, std::chrono::milliseconds timeout) {
  PtyResult result;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 200;  // wide enough that no prompt and answer wrap
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return result;
  termios before{};
  ::tcgetattr(slave, &before);
  const std::string program = programPath(name);
  const std::string cwd = dir.str();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    if (!outputFile.empty()) {
      const int out = ::open((cwd + "/" + outputFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || ::dup2(out, 1) < 0) ::_exit(126);
      ::close(out);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_DFL);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm", 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // The parent keeps the terminal's own end open, to read its modes after
  // the run.
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t searchFrom = 0;
  int status = 0;
  for (;;) {
    drain(master, &result.screen);
    while (result.stepsDone < steps.size()) {
      const PtyStep& step = steps[result.stepsDone];
      const std::size_t at = result.screen.find(step.waitFor, searchFrom);
      if (at == std::string::npos) break;
      termios now{};
      if (step.edited && (::tcgetattr(slave, &now) != 0 || (now.c_lflag & ICANON) != 0)) break;
      searchFrom = at + step.waitFor.size();
      const std::string& keys = step.keys;
      if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) break;
      ++result.stepsDone;
    }
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    pollfd readable{master, POLLIN, 0};
    ::poll(&readable, 1, 20);
  }
  drain(master, &result.screen);
  termios after{};
  result.terminalRestored = ::tcgetattr(slave, &after) == 0 && sameModes(before, after);
  ::close(slave);
  ::close(master);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  return result;
}

}  // namespace zx::test
