// The run-time failure report on Windows, written straight to the standard
// output handle after everything buffered has been flushed, and the way out
// of the process that the failure report and Ctrl+Break take.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/internal.hpp"
#include "platform/runtime.hpp"

namespace zx {
namespace {

[[maybe_unused]] const bool gBinaryStreams = platform_detail::useBinaryStandardStreams();

}  // namespace

void startProgram(const char* name) {
  // Windows gives a process without standard handles no descriptor to take
  // their numbers, and has no SIGXFSZ or SIGPIPE.
  platform_detail::setProgramName(name);
}

namespace platform_detail {

bool useBinaryStandardStreams() {
  static const bool done = [] {
    // The C library would write "\n" as "\r\n"; the output must be the same
    // bytes as on every other system.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
  }();
  return done;
}

void exitNow(int status) {
  awaitControlHandler();
  restoreConsoleCodePage();
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace platform_detail

namespace {

void writeAll(DWORD which, std::string_view text) {
  const HANDLE out = GetStdHandle(which);
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(text.size() - done);
    // The stream gone: the status still tells.
    if (!WriteFile(out, text.data() + done, want, &n, nullptr) || n == 0) break;
    done += n;
  }
}

}  // namespace

void runtimeError(int number, CodeLocation where) {
  runtimeError(number, where, {});
}

void runtimeError(int number, CodeLocation where, std::string_view cause) {
  // Ctrl+Break pending when a file call failed: the user's break, not the
  // failure, is what ends the run then.
  if (platform_detail::breakPending()) breakExit();
  runExitFlushes();
  writeAll(STD_OUTPUT_HANDLE, platform_detail::runtimeErrorText(number, where));
  if (!cause.empty()) writeAll(STD_ERROR_HANDLE, platform_detail::reasonLineText(cause));
  platform_detail::runExitReports();
  platform_detail::exitNow(number);
}

}  // namespace zx
