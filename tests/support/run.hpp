// Running a built program as a user would: arguments, standard input, a
// working directory, and what comes back (status, standard output and error).
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zx::test {

class TempDir;

struct RunOptions {
  std::string cwd;             // working directory; empty: the test's own
  std::string input;           // bytes given on standard input
  bool keepInputOpen = false;  // leave standard input open after `input`
  // Send `interruptSignal` once standard output contains this text (empty:
  // never).
  std::string interruptWhenOutputHas;
  // At that moment, close the reading end of standard output first, as a
  // reader that goes away does: the program's next write to it fails.
  bool closeOutputBeforeInterrupt = false;
  // Send SIGINT from the first time this returns true, and again every 100 ms
  // until the program ends (unset: never). It is asked at least every 100 ms,
  // so it can wait for something the program does outside its output, such
  // as opening a FIFO.
  std::function<bool()> interruptRepeatedlyOnce;
  // Standard error goes into the pipe of standard output, as `>f 2>&1` does,
  // so that `out` shows the order of the two (`err` stays empty).
  bool errorIntoOutput = false;
  // The file mode creation mask of the program (-1: the test's own).
  int umask = -1;
  int interruptSignal = SIGINT;
  // Extra environment entries, "NAME=value".
  std::vector<std::string> env;
  // Resource limit on file size in bytes (none when empty; 0 is a limit).
  // SIGXFSZ keeps its default action: whether a program survives the limit is
  // its own affair.
  std::optional<unsigned long long> fileSizeLimit;
  // Resource limit on the address space in bytes (0: none); not applied to
  // programs built with the address sanitizer, which reserves far more.
  unsigned long long memoryLimit = 0;
  // Start the program with standard input, output or error closed.
  bool closeInput = false;
  bool closeOutput = false;
  bool closeError = false;
  // Standard output goes to this file (opened for writing, created and
  // emptied when it is a plain file; "/dev/full" for a full device) in place
  // of the pipe; `out` then stays empty.
  std::string outputFile;
  // Standard output is a pipe whose reading end is closed from the start.
  bool outputPipeClosed = false;
  std::chrono::milliseconds timeout{20000};
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
  bool timedOut = false;
};

// Returns the path of program `name` as the build placed it (the program
// directory and suffix come from the test's environment). Fails the test when
// the binary's zx_add_test does not list `name` under PROGRAMS: the build
// would not have made it before the test ran.
std::string programPath(const std::string& name);

// Returns the names listed under PROGRAMS for this test binary, separated by
// blanks (defined in each binary by tests/support/declared_programs.cpp).
const char* declaredPrograms();

// Runs program `name` (found by programPath, under the emulator when one is
// set) with `args`, and returns what it did.
RunResult runProgram(const std::string& name, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Runs an arbitrary command found on PATH (for interop readers).
RunResult runCommand(const std::vector<std::string>& argv, const RunOptions& options = {});

// As runProgram and runCommand, with `dir` as the working directory (in place
// of any `options.cwd`).
RunResult runIn(const TempDir& dir, const std::string& name, const std::vector<std::string>& args,
                RunOptions options = {});
RunResult runCommandIn(const TempDir& dir, const std::vector<std::string>& argv,
                       RunOptions options = {});

// True when the programs run under an emulator (a cross build under wine):
// tests of POSIX-only behaviour (symbolic links, signals, /dev/full) skip then.
bool runningUnderEmulator();

// Returns the top of the source tree (for the committed samples).
std::string sourceDir();

// True when `command` is found on PATH.
bool haveCommand(const std::string& command);

}  // namespace zx::test
