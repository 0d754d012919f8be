// Signals and the terminal around qtztap's dialogue and conversion: which of
// several signals ends a run, the line a prompt stands on when a signal cuts
// it, Ctrl+C after standard output's reader went away, Ctrl+C between the
// big blocks of a short tape, a signal that must not reach the shell that
// started the program, a terminal that is hung up or that keeps standard
// error closed, and the longest line a terminal answer keeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/pty.hpp"
#include "tests/support/run.hpp"
#include "tests/support/tapes.hpp"

namespace zx::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kSourcePrompt = "Source file name [.qtz] :";
const std::string kTargetPrompt = "Target file name [.tap] :";

#define REQUIRE_POSIX()                                                   \
  do {                                                                    \
    if (runningUnderEmulator()) GTEST_SKIP() << "signals are POSIX-only"; \
  } while (0)

// A step that sends `signal` once the screen shows `text`.
PtyStep signalAt(const std::string& text, int signal) {
  PtyStep step;
  step.waitFor = text;
  step.signal = signal;
  return step;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Stopped at a prompt, the program gets SIGTERM and SIGINT, then SIGCONT:
// the first signal taken decides how the run ends, and a later one does not
// change it. The system hands over the pending SIGINT first.
TEST(QtztapSignals, TheFirstSignalTakenDecidesTheEnd) {
  REQUIRE_POSIX();
  TempDir dir;
  const PtyResult run = runInPty(dir, "qtztap", {},
                                 {signalAt(kSourcePrompt, SIGSTOP), signalAt("", SIGTERM),
                                  signalAt("", SIGINT), signalAt("", SIGCONT)});
  ASSERT_FALSE(run.timedOut) << run.screen;
  EXPECT_EQ(run.stepsDone, 4u);
  EXPECT_EQ(run.status, 255) << run.screen;
  EXPECT_TRUE(endsWith(run.screen, kSourcePrompt + "^C\r\n")) << run.screen;
  EXPECT_TRUE(run.terminalRestored);
  EXPECT_TRUE(listDir(dir.path()).empty());
}

// SIGTERM and SIGHUP at a prompt show no "^C", but end the line the prompt
// stands on, from a pipe and on a terminal alike.
TEST(QtztapSignals, ASignalAtAPromptEndsItsLine) {
  REQUIRE_POSIX();
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    {
      TempDir dir;
      RunOptions options;
      options.keepInputOpen = true;
      options.interruptWhenOutputHas = kSourcePrompt;
      options.interruptSignal = signal;
      const RunResult run = runIn(dir, "qtztap", {}, options);
      ASSERT_FALSE(run.timedOut);
      EXPECT_EQ(run.status, 128 + signal);
      EXPECT_EQ(run.out, "\n" + kSourcePrompt + "\n");
      EXPECT_EQ(run.err, "");
    }
    TempDir dir;
    // The signal once the typed keys are shown.
    const PtyResult run =
        runInPty(dir, "qtztap", {}, {{kSourcePrompt, "ab"}, signalAt("ab", signal)});
    ASSERT_FALSE(run.timedOut) << run.screen;
    EXPECT_EQ(run.status, 128 + signal);
    EXPECT_EQ(shownLines(run.screen), (Lines{"", kSourcePrompt + "ab", ""})) << run.screen;
    EXPECT_TRUE(endsWith(run.screen, "\r\n")) << run.screen;
    EXPECT_TRUE(run.terminalRestored);
  }
}

// Ctrl+C once the reader of standard output has gone: the break ends the
// run, and the "^C" that can no longer be shown is no failure of its own.
TEST(QtztapSignals, CtrlCAfterTheOutputsReaderWentIsStillABreak) {
  REQUIRE_POSIX();
  TempDir dir;
  RunOptions options;
  options.keepInputOpen = true;
  options.interruptWhenOutputHas = kSourcePrompt;
  options.closeOutputBeforeInterrupt = true;
  const RunResult run = runIn(dir, "qtztap", {}, options);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(listDir(dir.path()).empty());
}

// Ctrl+C in the middle of a tape of fewer than 1024 blocks, each of 4000
// bytes, ends the conversion within the next 64 KiB. The break comes with
// the program's second write (strace puts the signal there): the first
// stores the dialogue, the second the first 64 KiB of the target.
TEST(QtztapSignals, CtrlCBetweenBigBlocksEndsTheConversionSoon) {
  REQUIRE_POSIX();
  if (!haveCommand("strace")) GTEST_SKIP() << "strace is not installed";
  if (runCommand({"strace", "-o", "/dev/null", "true"}).status != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  std::vector<QtzBlock> blocks;
  for (int i = 0; i < 1000; ++i) {
    blocks.push_back({0xFF, patternBytes(4000, static_cast<std::uint8_t>(i)), 0x00});
  }
  const Bytes image = tapImage(blocks);  // 4,004,000 bytes
  TempDir dir;
  writeFile(dir / "big.qtz", qtzTape(blocks));
  const RunResult run = runCommandIn(
      dir, {"strace", "-o", "/dev/null", "-e", "trace=write", "-e",
            "inject=write:signal=SIGINT:when=2", programPath("qtztap"), "big.qtz", "big.tap"});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_TRUE(endsWith(run.out, "^C\n")) << run.out.substr(0, 200);
  const Bytes target = readFile(dir / "big.tap");
  EXPECT_EQ(target.size() % 4004, 0u);
  EXPECT_TRUE(std::equal(target.begin(), target.end(), image.begin()));
  // Two 64 KiB writes and a block at most: far from the whole tape.
  EXPECT_LE(target.size(), 2u * 65536 + 4004);
}

// A signal ends qtztap alone: the shell that started it, in its process
// group, goes on to its next command.
TEST(QtztapSignals, ASignalAtAPromptDoesNotReachTheShell) {
  REQUIRE_POSIX();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    PtyOptions options;
    options.throughShell = true;
    const PtyResult run = runInPty(dir, "qtztap", {}, {signalAt(kSourcePrompt, signal)}, options);
    ASSERT_FALSE(run.timedOut) << run.screen;
    const int status = signal == SIGINT ? 255 : 128 + signal;
    EXPECT_EQ(run.status, 0) << "the shell ended by a signal: " << run.status << "\n" << run.screen;
    EXPECT_NE(run.screen.find("program ended: " + std::to_string(status) + "\r\n"),
              std::string::npos)
        << run.screen;
  }
}

// A terminal hung up at a prompt: as the controlling terminal it sends
// SIGHUP; as a terminal the program was only given, its input ends. Either
// way the run ends at once, with nothing written.
TEST(QtztapSignals, AHungUpTerminalEndsTheDialogue) {
  REQUIRE_POSIX();
  for (const bool controlling : {true, false}) {
    SCOPED_TRACE(controlling ? "the controlling terminal" : "a terminal given as the streams");
    TempDir dir;
    PtyOptions options;
    options.controllingTerminal = controlling;
    options.timeout = std::chrono::seconds(10);
    PtyStep hangUp;
    hangUp.waitFor = kSourcePrompt;
    hangUp.hangUp = true;
    const PtyResult run = runInPty(dir, "qtztap", {}, {hangUp}, options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.stepsDone, 1u);
    EXPECT_EQ(run.status, controlling ? 128 + SIGHUP : 1);
    EXPECT_TRUE(listDir(dir.path()).empty());
  }
}

// Started on a terminal with standard error closed, qtztap keeps its
// refusals off the terminal: the line editor's own descriptors never take
// the number of standard error.
TEST(QtztapTerminalStreams, ClosedStandardErrorStaysClosedToTheTerminal) {
  REQUIRE_POSIX();
  TempDir dir;
  PtyOptions options;
  options.closeError = true;
  PtyStep endOfInput;
  endOfInput.waitFor = kSourcePrompt;
  endOfInput.keys = "\x04";  // Ctrl+D: no source name, a refusal on standard error
  const PtyResult run = runInPty(dir, "qtztap", {}, {endOfInput}, options);
  ASSERT_FALSE(run.timedOut) << run.screen;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.screen.find("qtztap:"), std::string::npos) << run.screen;
  // libedit shows the ^D itself.
  EXPECT_EQ(shownLines(run.screen), (Lines{"", kSourcePrompt + "^D", ""})) << run.screen;
}

// A typed answer keeps its first 64 KiB, as a piped one does: the refusal
// tells the length kept.
TEST(QtztapTerminalStreams, ATypedAnswerKeepsItsFirst64KiB) {
  REQUIRE_POSIX();
  TempDir dir;
  PtyStep longAnswer;
  longAnswer.waitFor = kSourcePrompt;
  longAnswer.keys = std::string(70000, 'n') + kKeyEnter;
  PtyOptions options;
  options.timeout = std::chrono::seconds(60);
  const PtyResult run = runInPty(dir, "qtztap", {}, {longAnswer}, options);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(endsWith(run.screen,
                       "qtztap: source file name too long: at least 65536 bytes, "
                       "at most 4095\r\n"))
      << run.screen.substr(run.screen.size() > 300 ? run.screen.size() - 300 : 0);
  EXPECT_TRUE(listDir(dir.path()).empty());
}

}  // namespace
}  // namespace zx::test
