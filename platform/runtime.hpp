// The run-time failure report and the program-wide exit paths that the
// platform layer owns: both flush everything registered first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zx {

// The code location printed by the report: a fixed, distinct value for each
// failing statement of a program.
struct CodeLocation {
  std::uint16_t segment;
  std::uint16_t offset;
};

// Prepares the process for a program named `name` (used in its reports):
// opens the null device on any of descriptors 0, 1 and 2 that is closed, so
// that no file the program opens takes a standard stream's number; ignores
// SIGXFSZ, so that a write past the file size limit fails (EFBIG) and is
// reported like a full disk, and SIGPIPE, so that a closed pipe on standard
// output is a failed write. Called first in every main.
void startProgram(const char* name);

// Writes one line to standard error: the program's name as startProgram()
// was given it, ": ", `text` and a line end. Whatever a caller writes to
// standard output must be flushed first, so that where both streams share
// one file the line stands after the output it belongs to.
void writeReasonLine(std::string_view text);

// Writes "NAME: cannot write standard output: REASON" and a line end to
// standard error, REASON being the system's text for error `err`.
void reportStandardOutputFailure(int err);

// Standard output written through the C library (magsnap, --help and
// --version), closed out as the console closes out its own: flushes it,
// noting the system error of the first flush that fails.
void flushStandardOutput();
// Flushes standard output at the end of a run and returns `status`, or 1
// when it did not take all it was given (a full device, a closed pipe): a
// failed flush, or the stream's error state, which reportStandardOutputFailure
// then tells on standard error.
int closeOutStandardOutput(int status);

// For a program without the console's Ctrl+Break (magsnap): makes SIGINT,
// SIGTERM and SIGHUP end the run at its next endRunIfSignalled(), as the
// console's Ctrl+Break does at its next console call. The signal only takes
// note: a read or open it interrupts fails with EINTR, and an output pending
// at its close is not put in place. A signal ignored at the start stays
// ignored.
void endRunsOnSignals();
// Ends the program when a signal of endRunsOnSignals() has come: runs the
// exit hooks, removes the outputs not yet complete, and exits with 128 plus
// the signal number. Returns otherwise.
void endRunIfSignalled();

// Registers `flush(context)` to run before the program ends through the
// failure report or Ctrl+Break, so that buffered output reaches its file.
// Hooks run in the reverse order of registration; up to 8 may be registered.
void addExitFlush(void (*flush)(void* context), void* context);
// Removes a hook registered with the same function and context.
void removeExitFlush(void (*flush)(void* context), void* context);

// Registers `report(context)` to run last on the ways out that end a run
// early (the failure report, Ctrl+Break and the end signals, a standard
// output that failed), after the run's last text: for a line that tells what
// that end did to a file. Up to 4 may be registered; removeExitReport takes
// one back. A run that ends well runs none.
void addExitReport(void (*report)(void* context), void* context);
void removeExitReport(void (*report)(void* context), void* context);

// Runs the exit hooks, then ends the outputs of FileSystem::replace() not yet
// complete (removed, or kept as written where their rules say so), and
// flushes the standard console.
void runExitFlushes();

// Ends the program with the run-time failure report: runs the exit hooks,
// flushes the console, writes "Runtime error NNN at SSSS:OOOO." and a line
// end to standard output, and exits with status `number`. When Ctrl+Break is
// pending (it interrupted the failing file call), ends as breakExit() instead.
[[noreturn]] void runtimeError(int number, CodeLocation where);
// As above, and after the report writes the cause in words to standard
// error as writeReasonLine does: "PROGRAM: " and `cause` ("NAME: REASON").
[[noreturn]] void runtimeError(int number, CodeLocation where, std::string_view cause);

// Ends the program as Ctrl+Break does: exit hooks, "^C" and a line end on the
// console, status 255.
[[noreturn]] void breakExit();

}  // namespace zx
