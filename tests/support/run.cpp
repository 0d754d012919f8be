// Runs programs in a child process with pipes on its three standard streams.
#include "tests/support/run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tests/support/files.hpp"

namespace zx::test {
namespace {

// Runs a command in a forked child and collects its output and status. Every public run call ends
// in one function whose poll loop feeds the input, reads both outputs, sends the arranged
// interrupts and enforces the timeout together, so that neither side can block the other on a full
// pipe. The child's setup depends on its order: streams first, then limits, directory and files,
// then closed streams and exec. Program paths and the emulator come from the environment, with
// built-in defaults.
std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // A variable that is set but empty still wins over the fallback, so an empty ZXCONV_EMULATOR
  // turns the emulator off.
  return value != nullptr ? std::string(value) : fallback;
}

std::vector<std::string> splitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  // Only blanks separate words; quotes mean nothing here, so a path with a blank in it would be
  // split.
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The child side: wire the pipes, apply the options, and exec.
[[noreturn]] void execChild(const std::vector<std::string>& argv, const RunOptions& options, int in,
                            int out, int err) {
  dup2(in, 0);
  dup2(out, 1);
  // With errorIntoOutput both streams share one pipe, which keeps their writes in order in `out`
  // and leaves `err` empty.
  dup2(options.errorIntoOutput ? out : err, 2);
  // The child's copy of the input pipe's write end goes here too; while it was open, the program
  // would never see the end of its input.
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Every signal a test looks at starts at its default action, as from a
  // shell: the programs set what they need themselves.
  for (int number : {SIGINT, SIGPIPE, SIGXFSZ, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
  if (options.fileSizeLimit) {
    rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // A negative value keeps the inherited mask, since 0 is a mask of its own.
  if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
#ifndef ZXCONV_TESTS_SANITIZED
  // Sanitizers reserve a huge range of addresses at the start, which such a limit would refuse;
  // hence the condition around this.
  if (options.memoryLimit != 0) {
    rlimit limit{options.memoryLimit, options.memoryLimit};
    setrlimit(RLIMIT_AS, &limit);
  }
#endif
  // Comes before the open and the exec, so a relative output file or program path is looked up
  // from `cwd`.
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  if (!options.outputFile.empty()) {
    const int file = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (file < 0 || dup2(file, 1) < 0) _exit(126);
    if (file != 1) close(file);
  }
  // Closed only now, because an earlier open() would take the lowest free number and land on one
  // of these streams.
  if (options.closeInput) close(0);
  if (options.closeOutput) close(1);
  if (options.closeError) close(2);
  // putenv() keeps the pointer instead of copying; the strings in `options` last until the exec.
  for (const auto& entry : options.env) putenv(const_cast<char*>(entry.c_str()));
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // _exit() runs none of the test process's exit handlers and flushes none of its copied buffers.
  _exit(127);
}

RunResult runArgv(const std::vector<std::string>& argv, const RunOptions& options) {
  // Writing to a program that has stopped reading must give EPIPE here, not end the test process.
  // The child sets the default action again, as an ignored signal would stay ignored across exec.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) execChild(argv, options, in[0], out[1], err[1]);
  // The parent's copies of the child's ends must go, or the outputs would never reach their end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A blocking write of a long input could hang while the program itself waits for its output to
  // be read.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  if (options.outputPipeClosed) {
    close(out[0]);
    out[0] = -1;
  }

  RunResult result;
  std::size_t written = 0;
  bool inputOpen = true;
  bool interrupted = false;
  // The value min() means that no repeated interrupt has been sent yet.
  auto nextInterrupt = std::chrono::steady_clock::time_point::min();
  int outFd = out[0], errFd = err[0];
  auto finishInput = [&] {
    if (inputOpen && !options.keepInputOpen) {
      close(in[1]);
      inputOpen = false;
    }
  };
  if (options.input.empty()) finishInput();
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  // Once the program has ended, what it wrote is in the pipes: they are read
  // empty and then left, even when a process it started holds them open (a
  // wine helper that the emulator starts with the first program).
  bool ended = false;
  int status = 0;
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int count = 0;
    if (outFd >= 0) fds[count++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[count++] = {errFd, POLLIN, 0};
    bool wantWrite = inputOpen && written < options.input.size();
    if (wantWrite) fds[count++] = {in[1], POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    // At most 100 ms at a time, so that the program's end and the interrupt callback are looked at
    // even when nothing is written.
    const int waitMs = ended ? 0 : static_cast<int>(std::min<long long>(left.count(), 100));
    const int ready = poll(fds, count, waitMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready == 0 && ended) break;
    // Once reaped, the pid may belong to another process, so every later kill() and waitpid()
    // depends on `ended`.
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in[1]) {
        ssize_t n = write(in[1], options.input.data() + written, options.input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // The reader is gone: the rest counts as written, which closes the input. With EAGAIN the
        // remainder waits for the next round.
        if (n < 0 && errno != EAGAIN) written = options.input.size();
        if (written == options.input.size()) finishInput();
        continue;
      }
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == outFd ? result.out : result.err;
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        (fds[i].fd == outFd ? outFd : errFd) = -1;
      }
    }
    // Searches all the output so far, so a text split between two reads is still found.
    if (!interrupted && !options.interruptWhenOutputHas.empty() &&
        result.out.find(options.interruptWhenOutputHas) != std::string::npos) {
      // Closing first makes whatever the program writes in answer to the signal meet a broken
      // pipe.
      if (options.closeOutputBeforeInterrupt && outFd >= 0) {
        close(outFd);
        outFd = -1;
      }
      if (!ended) kill(pid, options.interruptSignal);
      interrupted = true;
    }
    if (options.interruptRepeatedlyOnce) {
      const auto now = std::chrono::steady_clock::now();
      // The callback is asked until it first returns true; after that time alone decides. If that
      // happens at 0 ms, the next SIGINT goes out no sooner than 100 ms, then 200 ms.
      if (now >= nextInterrupt &&
          (nextInterrupt != nextInterrupt.min() || options.interruptRepeatedlyOnce())) {
        if (!ended) kill(pid, SIGINT);
        nextInterrupt = now + std::chrono::milliseconds(100);
      }
    }
  }
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);
  // Must come before the wait below: with keepInputOpen, a program that reads to the end of its
  // input could not finish otherwise.
  if (inputOpen) close(in[1]);
  if (!ended) waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  return result;
}

}  // namespace

std::string programPath(const std::string& name) {
  const std::vector<std::string> declared = splitWords(declaredPrograms());
  if (std::find(declared.begin(), declared.end(), name) == declared.end()) {
    // Marks the test as failed but does not stop it; the path is still returned.
    ADD_FAILURE() << "this test binary runs " << name
                  << ", which its zx_add_test does not list under PROGRAMS";
  }
  return envOr("ZXCONV_PROGRAM_DIR", ZXCONV_DEFAULT_PROGRAM_DIR) + "/" + name +
         envOr("ZXCONV_EXE_SUFFIX", ZXCONV_DEFAULT_EXE_SUFFIX);
}

RunResult runProgram(const std::string& name, const std::vector<std::string>& args,
                     const RunOptions& options) {
  std::vector<std::string> argv = splitWords(envOr("ZXCONV_EMULATOR", ZXCONV_DEFAULT_EMULATOR));
  argv.push_back(programPath(name));
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult result = runArgv(argv, options);
  // Under a heavily loaded machine wine now and then fails to start a
  // program: it ends with a failure status and nothing written. No program
  // of ours fails without a word, so such a run is tried again.
  for (int retry = 0; retry < 3 && argv.size() > args.size() + 1 && result.status != 0 &&
                      !result.timedOut && result.out.empty() && result.err.empty();
       ++retry) {
    // The size test holds only with an emulator: for two arguments, argv has 3 words without one
    // (3 > 3 fails) and 4 with "wine". At most four runs are made in all.
    result = runArgv(argv, options);
  }
  return result;
}

RunResult runCommand(const std::vector<std::string>& argv, const RunOptions& options) {
  return runArgv(argv, options);
}

RunResult runIn(const TempDir& dir, const std::string& name, const std::vector<std::string>& args,
                RunOptions options) {
  // `options` is a copy, so the caller's own stays as it was.
  options.cwd = dir.str();
  return runProgram(name, args, options);
}

RunResult runCommandIn(const TempDir& dir, const std::vector<std::string>& argv,
                       RunOptions options) {
  options.cwd = dir.str();
  return runCommand(argv, options);
}

bool runningUnderEmulator() {
  return !splitWords(envOr("ZXCONV_EMULATOR", ZXCONV_DEFAULT_EMULATOR)).empty();
}

std::string sourceDir() {
  return envOr("ZXCONV_SOURCE_DIR", ZXCONV_DEFAULT_SOURCE_DIR);
}

bool haveCommand(const std::string& command) {
  std::istringstream path(envOr("PATH", ""));
  for (std::string dir; std::getline(path, dir, ':');) {
    // An empty entry in PATH, as in "/bin::/usr/bin", means the current directory.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + command;
    struct stat info;
    // Directories usually have execute permission too, so access() alone would accept one.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace zx::test
