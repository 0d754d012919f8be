// The run-time failure report and the program-wide exit paths that the
// platform layer owns: both flush everything registered first.
#pragma once

#include <cstdint>
#include <string_view>

namespace zx {

// The code location printed by the report: a fixed, distinct value for each
// failing statement of a program.
struct CodeLocation {
  std::uint16_t segment;
  std::uint16_t offset;
};

// Registers `flush(context)` to run before the program ends through the
// failure report or Ctrl+Break, so that buffered output reaches its file.
// Hooks run in the reverse order of registration; up to 8 may be registered.
void addExitFlush(void (*flush)(void* context), void* context);
// Removes a hook registered with the same function and context.
void removeExitFlush(void (*flush)(void* context), void* context);

// Runs the exit hooks and flushes the standard console.
void runExitFlushes();

// Ends the program with the run-time failure report: runs the exit hooks,
// flushes the console, writes "Runtime error NNN at SSSS:OOOO." and a line
// end to standard output, and exits with status `number`. When Ctrl+Break is
// pending (it interrupted the failing file call), ends as breakExit() instead.
[[noreturn]] void runtimeError(int number, CodeLocation where);
// As above, and after the report writes `cause` and a line end to standard
// error: the cause in words, as "PROGRAM: NAME: REASON".
[[noreturn]] void runtimeError(int number, CodeLocation where, std::string_view cause);

// Ends the program as Ctrl+Break does: exit hooks, "^C" and a line end on the
// console, status 255.
[[noreturn]] void breakExit();

}  // namespace zx
