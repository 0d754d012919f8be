// The exit-flush registry and the text of the run-time failure report.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/console.hpp"
#include "platform/internal.hpp"
#include "platform/runtime.hpp"

namespace zx {
namespace {

struct ExitFlush {
  void (*flush)(void* context);
  void* context;
};

constexpr int kMaxExitFlushes = 8;
// A fixed table, so that registering never allocates and the exit paths work
// when memory has run out.
ExitFlush gFlushes[kMaxExitFlushes];
int gFlushCount = 0;
// While the hooks run: how many of them are still to run. A hook that itself
// ends the program (a flush that fails into the failure report) comes back
// here, and the remaining hooks then run once each rather than over again.
int gFlushesLeft = -1;

struct ExitReport {
  void (*report)(void* context);
  void* context;
};
constexpr int kMaxExitReports = 4;
ExitReport gReports[kMaxExitReports];
int gReportCount = 0;

bool gEnding = false;
// The system error of the first flush of the C library's standard output
// that failed, 0 while none has.
int gStandardOutputFailure = 0;
const char* gProgramName = "zxconv";

}  // namespace

void writeReasonLine(std::string_view text) {
  // One write of the whole line, so that lines of programs sharing the
  // stream do not interleave.
  const std::string line = platform_detail::reasonLineText(text);
  std::fflush(stderr);
  std::fwrite(line.data(), 1, line.size(), stderr);
  // Out now, before whatever the program writes next to standard output: on
  // Windows standard error into a file or pipe is buffered.
  std::fflush(stderr);
}

void reportStandardOutputFailure(int err) {
  writeReasonLine(std::string("cannot write standard output: ") +
                  std::strerror(err != 0 ? err : EIO));
}

void flushStandardOutput() {
  if (std::fflush(stdout) != 0 && gStandardOutputFailure == 0) {
    gStandardOutputFailure = errno != 0 ? errno : EIO;
  }
}

int closeOutStandardOutput(int status) {
  flushStandardOutput();
  if (gStandardOutputFailure == 0 && std::ferror(stdout)) gStandardOutputFailure = EIO;
  if (gStandardOutputFailure == 0) return status;
  reportStandardOutputFailure(gStandardOutputFailure);
  return 1;
}

namespace platform_detail {

std::string reasonLineText(std::string_view text) {
  std::string line = gProgramName;
  line += ": ";
  line += text;
  line += '\n';
  return line;
}

void setProgramName(const char* name) {
  gProgramName = name;
}

void beginEnding() {
  gEnding = true;
}

bool ending() {
  return gEnding;
}

void endWithOutputFailure(int err) {
  if (gEnding) return;
  gEnding = true;
  runExitFlushes();
  reportStandardOutputFailure(err);
  runExitReports();
  exitNow(1);
}

void runExitReports() {
  // Taken off the table first: a report that ends the run again finds none.
  while (gReportCount > 0) {
    const ExitReport report = gReports[--gReportCount];
    report.report(report.context);
  }
}

}  // namespace platform_detail

void endRunsOnSignals() {
  installBreakHandler();
}

void endRunIfSignalled() {
  const int signal = platform_detail::pendingSignal();
  if (signal == 0 || platform_detail::ending()) return;
  runExitFlushes();
  platform_detail::runExitReports();
  platform_detail::exitNow(128 + signal);
}

void addExitReport(void (*report)(void* context), void* context) {
  if (gReportCount == kMaxExitReports) {
    std::fputs("addExitReport: more than 4 exit reports\n", stderr);
    std::abort();
  }
  gReports[gReportCount++] = {report, context};
}

void removeExitReport(void (*report)(void* context), void* context) {
  for (int i = gReportCount - 1; i >= 0; --i) {
    if (gReports[i].report == report && gReports[i].context == context) {
      for (int j = i; j + 1 < gReportCount; ++j) gReports[j] = gReports[j + 1];
      --gReportCount;
      return;
    }
  }
}

void addExitFlush(void (*flush)(void* context), void* context) {
  if (gFlushCount == kMaxExitFlushes) {
    // A program registers one or two hooks; more is a fault in the program.
    std::fputs("addExitFlush: more than 8 exit flushes\n", stderr);
    std::abort();
  }
  gFlushes[gFlushCount++] = {flush, context};
}

void removeExitFlush(void (*flush)(void* context), void* context) {
  for (int i = gFlushCount - 1; i >= 0; --i) {
    if (gFlushes[i].flush == flush && gFlushes[i].context == context) {
      for (int j = i; j + 1 < gFlushCount; ++j) gFlushes[j] = gFlushes[j + 1];
      --gFlushCount;
      if (gFlushesLeft > i) --gFlushesLeft;
      return;
    }
  }
}

void runExitFlushes() {
  platform_detail::beginEnding();
  const bool outermost = gFlushesLeft < 0;
  if (outermost) gFlushesLeft = gFlushCount;
  while (gFlushesLeft > 0) {
    const ExitFlush hook = gFlushes[--gFlushesLeft];
    hook.flush(hook.context);
  }
  if (outermost) gFlushesLeft = -1;
  // After the hooks, which may still store what an output holds.
  platform_detail::endOpenOutputs();
  if (Console* console = platform_detail::standardConsoleIfMade()) console->flush();
  std::fflush(stdout);
}

namespace platform_detail {

std::string runtimeErrorText(int number, CodeLocation where) {
  // Exit statuses are 0..255, so three digits always hold the number.
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\n", number % 1000,
                static_cast<unsigned>(where.segment), static_cast<unsigned>(where.offset));
  return text;
}

}  // namespace platform_detail
}  // namespace zx
