// The exit flushes and the run-time failure report.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.hpp"
#include "platform/internal.hpp"
#include "platform/runtime.hpp"

namespace zx {
namespace {

TEST(Runtime, ReportText) {
  using platform_detail::runtimeErrorText;
  EXPECT_EQ(runtimeErrorText(3, {0x0000, 0x00A7}), "Runtime error 003 at 0000:00A7.\n");
  EXPECT_EQ(runtimeErrorText(101, {0x1F2E, 0xABCD}), "Runtime error 101 at 1F2E:ABCD.\n");
  EXPECT_EQ(runtimeErrorText(203, {0xFFFF, 0x0001}), "Runtime error 203 at FFFF:0001.\n");
}

TEST(Runtime, ExitFlushesRunInReverseOrder) {
  static std::string trace;
  trace.clear();
  auto note = [](void* context) { trace += *static_cast<const char*>(context); };
  static const char a = 'a', b = 'b', c = 'c';
  addExitFlush(note, const_cast<char*>(&a));
  addExitFlush(note, const_cast<char*>(&b));
  addExitFlush(note, const_cast<char*>(&c));
  removeExitFlush(note, const_cast<char*>(&b));
  runExitFlushes();
  EXPECT_EQ(trace, "ca");
  removeExitFlush(note, const_cast<char*>(&a));
  removeExitFlush(note, const_cast<char*>(&c));
  runExitFlushes();
  EXPECT_EQ(trace, "ca");
}

// A hook may remove another while the hooks run (a writer closed by the
// flush of its owner): the removed one is skipped and no other runs twice.
// Each run of the hooks runs all of them again.
TEST(Runtime, ExitFlushTableWhileAndAfterTheHooksRun) {
  static std::string trace;
  static const char a = 'a', b = 'b', c = 'c', d = 'd';
  static void (*note)(void*) = [](void* context) { trace += *static_cast<const char*>(context); };
  static void (*removeB)(void*) = [](void*) {
    trace += 'R';
    removeExitFlush(note, const_cast<char*>(&b));
  };
  trace.clear();
  addExitFlush(note, const_cast<char*>(&a));
  addExitFlush(note, const_cast<char*>(&b));
  addExitFlush(note, const_cast<char*>(&c));
  addExitFlush(removeB, nullptr);
  addExitFlush(note, const_cast<char*>(&d));
  runExitFlushes();
  EXPECT_EQ(trace, "dRca");
  trace.clear();
  runExitFlushes();
  EXPECT_EQ(trace, "dRca");
  for (const char* context : {&a, &c, &d}) removeExitFlush(note, const_cast<char*>(context));
  removeExitFlush(removeB, nullptr);
  trace.clear();
  runExitFlushes();
  EXPECT_EQ(trace, "");
}

TEST(RuntimeDeathTest, ReportEndsWithTheErrorNumber) {
  EXPECT_EXIT(runtimeError(203, {0x0001, 0x0002}), testing::ExitedWithCode(203), "");
}

// Runs `child` in a forked process whose standard output is a pipe; returns
// that output and stores the exit status.
template <typename Child>
std::string captureStdout(Child child, int* status) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    child();
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char chunk[256];
  ssize_t n;
  while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0) text.append(chunk, n);
  ::close(fds[0]);
  ::waitpid(pid, status, 0);
  return text;
}

// The exact report on standard output, after the hooks and the standard
// console have given up what they hold.
TEST(Runtime, ReportFollowsFlushedOutput) {
  int status = 0;
  const std::string text = captureStdout(
      [] {
        addExitFlush([](void*) { (void)!::write(STDOUT_FILENO, "[target]", 8); }, nullptr);
        Console::standard().write(std::string_view("Bytes processed: 21"));
        runtimeError(100, {0x0C3A, 0x0042});
      },
      &status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 100);
  EXPECT_EQ(text, "[target]Bytes processed: 21Runtime error 100 at 0C3A:0042.\n");
}

// A file call cut short by Ctrl+Break fails; the run then ends as the break.
TEST(Runtime, PendingBreakWinsOverTheReport) {
  int status = 0;
  const std::string text = captureStdout(
      [] {
        installBreakHandler();
        ::raise(SIGINT);
        runtimeError(100, {0x0C3A, 0x0042});
      },
      &status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(text, "^C\n");
}

// A reason line carries the name the program started with; the cause of the
// failure report comes after the report, in the same form.
TEST(RuntimeDeathTest, ReasonLinesCarryTheProgramsName) {
  EXPECT_EXIT(
      {
        startProgram("zxtest");
        writeReasonLine("t.tap: No such file or directory");
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "^zxtest: t.tap: No such file or directory\n$");
  EXPECT_EXIT(
      {
        startProgram("zxtest");
        runtimeError(101, {0x0001, 0x0002}, "t.tap: No space left on device");
      },
      testing::ExitedWithCode(101), "^zxtest: t.tap: No space left on device\n$");
}

// Standard output through the C library is closed out at the end of a run:
// a failed flush, or an error met before it, turns the status into 1, with
// the first failure's reason.
TEST(RuntimeDeathTest, StandardOutputThatFailsIsClosedOutWithStatus1) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_EXIT(
      {
        startProgram("zxtest");
        if (std::freopen("/dev/full", "w", stdout) == nullptr) std::_Exit(9);
        std::fputs("Ok !!! \n", stdout);
        flushStandardOutput();  // the failure of this flush is the one told
        std::exit(closeOutStandardOutput(0));
      },
      testing::ExitedWithCode(1),
      "^zxtest: cannot write standard output: No space left on device\n$");
  // A failure that left nothing to flush still shows in the stream's state.
  EXPECT_EXIT(
      {
        startProgram("zxtest");
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::_Exit(9);
        (void)std::fgetc(stdout);  // a read of a stream open for writing: its error state
        std::exit(closeOutStandardOutput(0));
      },
      testing::ExitedWithCode(1), "^zxtest: cannot write standard output: Input/output error\n$");
  EXPECT_EXIT(
      {
        startProgram("zxtest");
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::_Exit(9);
        std::fputs("Ok !!! \n", stdout);
        std::exit(closeOutStandardOutput(7));
      },
      testing::ExitedWithCode(7), "^$");
}

}  // namespace
}  // namespace zx
