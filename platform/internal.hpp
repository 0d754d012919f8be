// Pieces shared by the platform layer's own files and its unit tests; the
// programs use the public headers only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console.hpp"
#include "platform/errors.hpp"
#include "platform/runtime.hpp"

namespace zx {

class Console;

namespace platform_detail {

// True once SIGINT has been noticed and not yet acted on.
bool breakPending();

// The standard console when Console::standard() has made it, else null.
Console* standardConsoleIfMade();

// The exit status of the pending break: 255 for Ctrl+Break (SIGINT), 128
// plus the signal number for SIGTERM and SIGHUP, which end the run the same
// way but show no "^C".
int breakExitStatus();

// Ends the outputs of FileSystem::replace() that are open: each is closed
// and, unless it is to be kept as written, removed, so that no part of an
// output stays under any name. Not for a signal handler: the signals of a
// run only set the pending break, and the run acts on it.
void endOpenOutputs();

// The signal that asked for the end of the run (SIGINT for Ctrl+Break on
// Windows), 0 for none.
int pendingSignal();

// The program name that startProgram() was given.
void setProgramName(const char* name);

// Returns the line writeReasonLine() writes for `text`: "PROGRAM: TEXT\n".
std::string reasonLineText(std::string_view text);

// Marks the program as ending through one of the platform's exit paths: a
// failed write to standard output then no longer ends it a second time.
void beginEnding();
bool ending();

// Ends the program because standard output did not take its bytes: runs the
// exit hooks, reports the failure (system error `err`) on standard error and
// exits with status 1. Returns without doing anything once the program is
// ending already.
void endWithOutputFailure(int err);

// POSIX only: writes all of `text` to descriptor `fd`, going on after an
// interruption. Returns true when all of it was stored; false with `*err`
// set to the error number of the failure (ENOSPC for a write that stored
// nothing and gave none).
//
// With `stoppable` (for a pipe, FIFO, socket or terminal, which a reader may
// leave full), the end signals are held back but while it waits for room,
// and each write takes at most PIPE_BUF bytes, which such a file with room
// takes without waiting: so a write that would wait for its reader fails
// with EINTR once Ctrl+Break or an end signal is pending, whether the signal
// came during the wait or before it. While a break is pending, the bytes the
// file takes without waiting are still written.
bool writeAllToFd(int fd, std::string_view text, int* err, bool stoppable = false);

// POSIX only: true when a write to `fd` may wait for a reader because it is
// a pipe, FIFO or socket (a terminal may too, which isatty tells), so that
// it is to be written stoppably.
bool writeMayWait(int fd);

// Runs the reports of addExitReport(), each once, in the reverse order of
// registration.
void runExitReports();

// Ends the process at once with `status`; nothing more is flushed.
[[noreturn]] void exitNow(int status);

// Ends the program as Ctrl+Break does, showing "^C" on `console`.
[[noreturn]] void endWithBreak(Console& console);

// Builds a key-read line from the bytes of the input, up to
// kConsoleLineCapacity bytes; the line end ("\n" or "\r\n") is dropped, and
// so is a CR that ends the input.
class LineAssembler {
 public:
  // Takes one byte of a line that is not full; returns false once it was
  // the line end.
  bool take(char byte) {
    started_ = true;
    if (byte == '\n') {
      dropEndingReturn();
      ended_ = true;
      return false;
    }
    line_ += byte;
    return true;
  }
  // True once the line holds kConsoleLineCapacity bytes: the reader takes
  // no more of it, and a CR at its end is part of it.
  bool full() const { return line_.size() >= kConsoleLineCapacity; }
  // Takes the bytes at the start of `*bytes` as far as the line goes and
  // removes them there. Returns true once the line is complete: its end
  // taken, or the line full.
  bool takeFrom(std::string* bytes) {
    std::size_t used = 0;
    bool complete = false;
    while (used < bytes->size() && !complete) {
      complete = full() || !take((*bytes)[used++]);
    }
    bytes->erase(0, used);
    return complete || full();
  }
  // The line, once it is complete or the input has ended (no byte is taken
  // after this).
  std::string& line() {
    if (!ended_ && !full()) dropEndingReturn();
    ended_ = true;
    return line_;
  }
  // True once any byte was taken: the input did not end before the line.
  bool started() const { return started_; }

 private:
  void dropEndingReturn() {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  }
  std::string line_;
  bool started_ = false;
  bool ended_ = false;  // the line end was taken, or the line handed out
};

// POSIX: waits until `fd` has a byte to read or Ctrl+Break (SIGINT) arrives.
// Returns false when SIGINT interrupted the wait.
bool waitForInput(int fd);

// Windows: puts the C library's standard input, output and error into
// binary mode, so that "\n" stays "\n" (idempotent; returns true).
bool useBinaryStandardStreams();

// Windows: gives the console back the output code page it had at start.
void restoreConsoleCodePage();

// Windows: waits (a bounded time) for the thread that ran the console
// control handler to end, so that the process ends with its own status.
void awaitControlHandler();

// Returns the FileError for Windows system error `code` (GetLastError) met
// by `op`. Windows' codes are the DOS error numbers: `err` gets the system
// error number of the same meaning, so that dosErrorNumber and systemText
// answer as they do for that failure elsewhere, and `dosNumber` the DOS
// number of a drive failure that has no such equivalent (150 + its
// critical-error code).
FileError windowsFileError(unsigned long code, FileOp op);

// The text of the run-time failure report, line end included:
// "Runtime error NNN at SSSS:OOOO.\n".
std::string runtimeErrorText(int number, CodeLocation where);

}  // namespace platform_detail
}  // namespace zx
