// reelcut with its standard output on a terminal (a pseudo-terminal whose
// output processing is off, so that the program's bytes arrive as written):
// the usage box in light grey that sets and gives back only the foreground,
// and no colour anywhere else.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

// Runs program `name` in `dir` with standard input and output on a new
// pseudo-terminal and standard error on a pipe; returns what it did. The
// status stays -1 when no pseudo-terminal could be made.
RunResult runOnTerminal(const TempDir& dir, const std::string& name,
                        const std::vector<std::string>& args) {
  RunResult result;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return result;
  int err[2];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::pipe(err) != 0) {
    ::close(master);
    return result;
  }
  const std::string terminalName = ::ptsname(master);
  std::vector<std::string> argv = {programPath(name)};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int terminal = ::open(terminalName.c_str(), O_RDWR);
    if (terminal < 0) ::_exit(126);
    termios modes;
    if (::tcgetattr(terminal, &modes) == 0) {
      modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // no "\n" to "\r\n"
      ::tcsetattr(terminal, TCSANOW, &modes);
    }
    ::dup2(terminal, 0);
    ::dup2(terminal, 1);
    ::dup2(err[1], 2);
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    if (::chdir(dir.str().c_str()) != 0) ::_exit(126);
    std::vector<char*> words;
    for (std::string& word : argv) words.push_back(word.data());
    words.push_back(nullptr);
    ::execv(words[0], words.data());
    ::_exit(127);
  }
  ::close(err[1]);
  // The terminal side ends (EIO) once the program and its descendants have
  // closed it; standard error ends at end of file.
  pollfd fds[2] = {{master, POLLIN, 0}, {err[0], POLLIN, 0}};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds, 2, 20000) <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    for (pollfd& entry : fds) {
      if (entry.fd < 0 || entry.revents == 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(entry.fd, chunk, sizeof chunk);
      if (n > 0) {
        (entry.fd == master ? result.out : result.err).append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        entry.fd = -1;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::close(master);
  ::close(err[0]);
  return result;
}

TEST(ReelcutTerminal, UsageBoxSetsAndGivesBackOnlyTheForeground) {
  if (runningUnderEmulator()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  TempDir dir;
  const RunResult r = runOnTerminal(dir, "reelcut", {});
  if (r.status == -1) GTEST_SKIP() << "no pseudo-terminal";
  std::string bar;
  for (int i = 0; i < 74; ++i) bar += "─";
  // Light grey foreground and blink off, then the box, then the terminal's
  // own foreground: no "0" (all attributes off) and no background code.
  const std::string expected = "\x1b[37;25m\n┌" + bar + "┐\n" + "│ Reelcutter v1.01b" +
                               std::string(56, ' ') + "│\n" + "│" + std::string(74, ' ') + "│\n" +
                               "│ Usage  : reelcut.exe <command> <infile.tap> <outfile>" +
                               std::string(20, ' ') + "│\n" + "│ Command: /n -unnumber files." +
                               std::string(45, ' ') + "│\n" + "└" + bar + "┘\n" + "\x1b[39m";
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
}

// Only the usage box is coloured: the message and the listing are written in
// the terminal's attributes as they stand.
TEST(ReelcutTerminal, MessageAndListingCarryNoColour) {
  if (runningUnderEmulator()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string outStart;
  } cases[] = {
      {{"GAME.TAP"}, 1, " No infile or no tap format !"},
      {{"g.tap"}, 0, "Code file   : border    Lenght:  5  bytes."},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir / "g.tap", TapeBuilder().pair(3, "border", {1, 2, 3, 4, 5}).bytes());
    const RunResult r = runOnTerminal(dir, "reelcut", c.args);
    if (r.status == -1) GTEST_SKIP() << "no pseudo-terminal";
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_TRUE(r.out.starts_with(c.outStart)) << c.args[0] << ": " << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << c.args[0] << ": " << r.out;
  }
}

}  // namespace
}  // namespace zx::test
