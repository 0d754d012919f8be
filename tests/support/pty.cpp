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
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

// Plays a script against a program on a new pseudo-terminal. One loop gathers what the screen
// gets, looks in it for the text the next step waits for, types that step's keys, sends its signal
// or hangs up, and checks whether the child has ended. The gathered text only grows, so an offset
// into it marks how far the script has got. The parent's end must be non-blocking before reading
// or typing starts, or either could stall past the deadline. A separate replay turns the raw text
// into visible lines.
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

// Types all of `keys` on the terminal's own end, reading what the screen
// gets meanwhile, so that a long text is never held up by its own echo.
// Returns false when the terminal refuses them or `deadline` passes.
bool type(int master, const std::string& keys, std::string* screen,
          std::chrono::steady_clock::time_point deadline) {
  std::size_t done = 0;
  while (done < keys.size()) {
    const ssize_t n = ::write(master, keys.data() + done, keys.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    // The deadline counts only when a write made no progress; the short poll below brings the loop
    // back here to look again.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    drain(master, screen);
    pollfd ready{master, POLLIN | POLLOUT, 0};
    ::poll(&ready, 1, 20);
  }
  return true;
}

// The state letter /proc gives process `pid` ('T' when stopped), or 0 when
// there is no such process.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The program's name stands in parentheses and may itself hold blanks or a ')', so the last ')'
  // is the one that ends it. In "42 (a) b) T 1" that is index 8, and the state letter is at 10.
  const std::size_t nameEnd = text.rfind(')');
  return nameEnd == std::string::npos || nameEnd + 2 >= text.size() ? 0 : text[nameEnd + 2];
}

// Waits until process `pid` has stopped; false when it is gone or
// `deadline` passes first.
bool waitUntilStopped(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const char state = processState(pid);
    if (state == 'T' || state == 't') return true;
    // A zombie keeps its /proc entry until it is waited for, so 'Z' has to count as gone too.
    if (state == 0 || state == 'Z' || std::chrono::steady_clock::now() >= deadline) return false;
    ::poll(nullptr, 0, 1);
  }
}

// The first child of process `pid`, or 0 while it has none.
pid_t firstChild(pid_t pid) {
  const std::string id = std::to_string(pid);
  std::ifstream children("/proc/" + id + "/task/" + id + "/children");
  pid_t child = 0;
  // With no child, or no such process, nothing is read and the 0 stays.
  children >> child;
  return child;
}

}  // namespace

std::vector<std::string> shownLines(const std::string& screen) {
  std::vector<std::string> lines(1);
  std::size_t row = 0, column = 0;
  // Pads the row with blanks up to the cursor, so that inserting or cutting at `column` stays
  // within the string.
  auto line = [&]() -> std::string& {
    if (lines[row].size() < column) lines[row].resize(column, ' ');
    return lines[row];
  };
  for (std::size_t at = 0; at < screen.size(); ++at) {
    const char c = screen[at];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      // LF keeps the column; the CR that the terminal sends before it is what returns to the left
      // edge.
      if (++row == lines.size()) lines.emplace_back();
    } else if (c == '\b') {
      if (column > 0) --column;
    } else if (c == '\x1b' && at + 1 < screen.size() && screen[at + 1] == '[') {
      std::size_t end = at + 2;
      while (end < screen.size() && (std::isdigit(static_cast<unsigned char>(screen[end])) ||
                                     screen[end] == ';' || screen[end] == '?')) {
        ++end;
      }
      // A sequence cut off at the end of the text draws nothing.
      if (end == screen.size()) break;
      const std::string digits = screen.substr(at + 2, end - at - 2);
      // A missing number counts as 1, and so does a private sequence such as ESC [ ? 25 h, which
      // is then passed over.
      const std::size_t n = digits.empty() || digits[0] == '?' ? 1 : std::stoul(digits);
      switch (screen[end]) {
        case 'G':
          // The terminal counts columns from 1, `column` from 0: ESC [ 5 G gives 4.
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
      // Leaves `at` on the final letter, which the loop's own step then passes.
      at = end;
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      std::string& text = line();
      // Overwrites within the row and appends at its end: "abc", two BS and "X" leave the cursor
      // at 1, so the row becomes "aXc".
      if (column < text.size()) {
        text[column] = c;
      } else {
        text += c;
      }
      ++column;
    }
  }
  // For a row of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole row is
  // erased.
  for (std::string& text : lines) text.erase(text.find_last_not_of(' ') + 1);
  return lines;
}

PtyResult runInPty(const TempDir& dir, const std::string& name,
                   const std::vector<std::string>& args, const std::vector<PtyStep>& steps,
                   const std::string& outputFile, std::chrono::milliseconds timeout) {
  PtyOptions options;
  options.outputFile = outputFile;
  options.timeout = timeout;
  return runInPty(dir, name, args, steps, options);
}

PtyResult runInPty(const TempDir& dir, const std::string& name,
                   const std::vector<std::string>& args, const std::vector<PtyStep>& steps,
                   const PtyOptions& options) {
  PtyResult result;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 200;  // wide enough that no prompt and answer wrap
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return result;
  // Taken before the fork, so that the program cannot have changed the modes yet.
  termios before{};
  ::tcgetattr(slave, &before);
  const std::string program = programPath(name);
  std::vector<std::string> words;
  if (options.throughShell) {
    // The word after the command string becomes $0 and the rest "$@", so the arguments reach the
    // program without the shell splitting them. The echo that follows keeps the shell alive as the
    // program's parent, which firstChild() relies on.
    words = {"/bin/sh", "-c", "\"$0\" \"$@\"; echo \"program ended: $?\"", program};
  } else {
    words = {program};
  }
  words.insert(words.end(), args.begin(), args.end());
  const std::string cwd = dir.str();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    // Only a session leader can take a controlling terminal, hence after setsid().
    if (options.controllingTerminal) ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    // This also closes the child's copy of the master end. Were it left open, the parent's close()
    // in a hangUp step would not hang up the terminal.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    if (!options.outputFile.empty()) {
      const int out =
          ::open((cwd + "/" + options.outputFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || ::dup2(out, 1) < 0) ::_exit(126);
      ::close(out);
    }
    if (options.closeError) ::close(2);
    // A blocked signal stays blocked across exec, so the test process's mask must not be passed
    // on.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm", 1);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // The parent keeps the terminal's own end open, to read its modes after
  // the run.
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  // Where the next search starts: just past the last text found. Two steps that both wait for the
  // same prompt therefore need it to appear twice.
  std::size_t searchFrom = 0;
  int status = 0;
  for (;;) {
    if (master >= 0) drain(master, &result.screen);
    while (master >= 0 && result.stepsDone < steps.size()) {
      const PtyStep& step = steps[result.stepsDone];
      const std::size_t at = result.screen.find(step.waitFor, searchFrom);
      if (at == std::string::npos) break;
      termios now{};
      // Both ends' users share one set of modes, so the parent sees here what the program set.
      // While the terminal is still canonical, the step is left untouched and tried again next
      // round.
      if (step.edited && (::tcgetattr(slave, &now) != 0 || (now.c_lflag & ICANON) != 0)) break;
      // Through a shell, the program is the shell's child.
      const pid_t target = options.throughShell ? firstChild(pid) : pid;
      // The shell may not have started the program yet; waiting here, before any key goes out,
      // keeps the step from being half done.
      if (step.signal != 0 && target <= 0) break;
      searchFrom = at + step.waitFor.size();
      if (!type(master, step.keys, &result.screen, deadline)) break;
      if (step.signal != 0) {
        ::kill(target, step.signal);
        if (step.signal == SIGSTOP && !waitUntilStopped(target, deadline)) break;
      }
      if (step.hangUp) {
        // What is still unread is lost once the master end closes.
        drain(master, &result.screen);
        ::close(master);
        master = -1;
      }
      ++result.stepsDone;
    }
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      if (options.throughShell) ::kill(firstChild(pid), SIGKILL);
      ::waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    // After a hang-up there is nothing to watch, and the poll of no descriptors is just a 20 ms
    // pause.
    pollfd readable{master, POLLIN, 0};
    ::poll(&readable, master >= 0 ? 1 : 0, 20);
  }
  // The program may have written between the last drain and its end.
  if (master >= 0) drain(master, &result.screen);
  termios after{};
  result.terminalRestored = ::tcgetattr(slave, &after) == 0 && sameModes(before, after);
  ::close(slave);
  if (master >= 0) ::close(master);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  // A program ended by SIGINT (2) gives 130, as a shell would report it.
  if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  return result;
}

}  // namespace zx::test
