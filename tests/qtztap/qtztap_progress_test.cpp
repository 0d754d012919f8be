// qtztap's running count as a user sees it: never ahead of what the target
// holds when a write is cut short, every count byte for byte when standard
// output is a file or a pipe, a few refreshes ending in the last count on a
// terminal; and the cause of each failure report on standard error.
#include <fcntl.h>
#include <poll.h>
#if __has_include(<pty.h>)
#include <pty.h>
#else
#include <util.h>  // forkpty on macOS and the BSDs
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/run.hpp"
#include "tests/support/tapes.hpp"

namespace zx::test {
namespace {

const std::string kDialogue =
    "\nSource file name [.qtz] :tape.qtz\nTarget file name [.tap] :tape.tap\n";

RunResult runQtztap(const TempDir& dir, const std::string& answers, RunOptions options = {}) {
  options.input = answers;
  return runIn(dir, "qtztap", {}, options);
}

std::string countText(std::uint64_t processed) {
  return "\rBytes processed: " + std::to_string(processed);
}

// Three blocks of three data bytes: 7 bytes each, 21 in all.
const std::vector<QtzBlock> kThreeBlocks = {
    {0xFF, {1, 2, 3}, 0x7E}, {0x00, {4, 5, 6}, 0x7E}, {0xFF, {7, 8, 9}, 0x7E}};

TEST(QtztapProgress, ACutWriteShowsOnlyTheBlocksStoredAndReportsWhereTheCutIs) {
  if (runningUnderEmulator()) GTEST_SKIP() << "a file size limit is POSIX-only";
  const Bytes image = tapImage(kThreeBlocks);
  const struct {
    unsigned long long limit;
    std::string counts;
    const char* location;
  } cases[] = {
      {0, "", "0002:0031"},                             // the first length word
      {7, countText(7), "0002:0031"},                   // the second length word
      {10, countText(7), "0002:007D"},                  // a data byte of the second block
      {14, countText(7) + countText(14), "0002:0031"},  // the third length word
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    TempDir dir;
    writeFile(dir / "tape.qtz", qtzTape(kThreeBlocks));
    RunOptions options;
    options.fileSizeLimit = c.limit;
    const RunResult run = runQtztap(dir, "tape.qtz\ntape.tap\n", options);
    EXPECT_EQ(run.out, kDialogue + "\nConverting tape.qtz to tape.tap (21 bytes to go)\n" +
                           c.counts + "Runtime error 101 at " + c.location + ".\n");
    EXPECT_EQ(run.err, "qtztap: tape.tap: File too large\n");
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(readFile(dir / "tape.tap"), Bytes(image.begin(), image.begin() + c.limit));
  }
}

TEST(QtztapProgress, AFullDiskShowsNoCount) {
  if (runningUnderEmulator() || access("/dev/full", W_OK) != 0) GTEST_SKIP() << "needs /dev/full";
  TempDir dir;
  writeFile(dir / "tape.qtz", qtzTape(kThreeBlocks));
  const RunResult run = runQtztap(dir, "tape.qtz\n/dev/full\n");
  EXPECT_EQ(run.out,
            "\nSource file name [.qtz] :tape.qtz\nTarget file name [.tap] :/dev/full\n"
            "\nConverting tape.qtz to /dev/full (21 bytes to go)\n"
            "Runtime error 101 at 0002:0031.\n");
  EXPECT_EQ(run.err, "qtztap: /dev/full: No space left on device\n");
  EXPECT_EQ(run.status, 101);
}

// Standard output in a file that the size limit stops in the middle of the
// counts of the first 64K of blocks stored (the target, which has stored
// them, is still under the limit): the run ends there, with the reason on
// standard error and status 1, and the target keeps those whole blocks. Had
// it gone on, the target would have met the limit too (error 101).
TEST(QtztapProgress, StandardOutputThatFailsDuringTheCountsEndsTheRunThere) {
  if (runningUnderEmulator()) GTEST_SKIP() << "a file size limit is POSIX-only";
  TempDir dir;
  const std::vector<QtzBlock> blocks(40000, QtzBlock{0x5A, {}, 0x11});  // 160,000 bytes
  writeFile(dir / "tape.qtz", qtzTape(blocks));
  std::string out = "\nConverting tape.qtz to tape.tap (160000 bytes to go)\n";
  for (std::uint64_t end = 4; end <= 160000; end += 4) out += countText(end);
  constexpr std::size_t kLimit = 100000;
  RunOptions options;
  options.outputFile = (dir / "out.txt").string();
  options.fileSizeLimit = kLimit;
  const RunResult run = runIn(dir, "qtztap", {"tape.qtz", "tape.tap"}, options);
  EXPECT_EQ(run.err, "qtztap: cannot write standard output: File too large\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(readFile(dir / "out.txt") == bytesOf(out.substr(0, kLimit)));
  const Bytes image = tapImage(blocks);
  EXPECT_TRUE(readFile(dir / "tape.tap") == Bytes(image.begin(), image.begin() + 65536));
}

TEST(QtztapProgress, EachFailureReportHasItsCauseOnStandardError) {
  const Bytes tape = qtzTape(kThreeBlocks);
  const struct {
    const char* what;
    Bytes source;
    std::string target;
    std::string out;  // after the dialogue
    std::string err;
    int status;
  } cases[] = {
      {"target in a missing directory", tape, "nodir/x.tap", "Runtime error 003 at 0001:0052.\n",
       "qtztap: cannot create nodir/x.tap: No such file or directory\n", 3},
      {"source ending inside a block", Bytes(tape.begin(), tape.begin() + 12), "x.tap",
       "\nConverting tape.qtz to x.tap (12 bytes to go)\n" + countText(7) +
           "Runtime error 100 at 0002:0066.\n",
       "qtztap: tape.qtz: the tape ends inside a block at byte 12\n", 100},
      {"source ending in a length word", Bytes(tape.begin(), tape.begin() + 8), "x.tap",
       "\nConverting tape.qtz to x.tap (8 bytes to go)\n" + countText(7) +
           "Runtime error 100 at 0002:0015.\n",
       "qtztap: tape.qtz: the tape ends inside a block at byte 8\n", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir / "tape.qtz", c.source);
    const RunResult run = runQtztap(dir, "tape.qtz\n" + c.target + "\n");
    EXPECT_EQ(run.out, "\nSource file name [.qtz] :tape.qtz\nTarget file name [.tap] :" + c.target +
                           "\n" + c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
  }
}

// A tape of many small blocks, and a few long ones, across many buffers.
std::vector<QtzBlock> manySmallBlocks(std::vector<std::uint64_t>* ends) {
  std::vector<QtzBlock> blocks;
  std::uint64_t end = 0;
  for (std::size_t i = 0; i < 30000; ++i) {
    const std::size_t length = i % 1000 == 999 ? 30000 : i % 4;
    blocks.push_back({static_cast<std::uint8_t>(i), patternBytes(length), 0});
    end += length + 4;
    ends->push_back(end);
  }
  return blocks;
}

TEST(QtztapProgress, RedirectedOutputHasEveryBlocksCountByteForByte) {
  TempDir dir;
  std::vector<std::uint64_t> ends;
  const auto blocks = manySmallBlocks(&ends);
  writeFile(dir / "tape.qtz", qtzTape(blocks));
  const RunResult run = runQtztap(dir, "tape.qtz\ntape.tap\n");
  std::string counts;
  for (const std::uint64_t end : ends) counts += countText(end);
  EXPECT_TRUE(run.out == kDialogue + "\nConverting tape.qtz to tape.tap (" +
                             std::to_string(ends.back()) + " bytes to go)\n" + counts +
                             " ALL DONE\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(readFile(dir / "tape.tap") == tapImage(blocks));
}

TEST(QtztapProgress, CtrlBreakDuringTheConversionLeavesWholeBlocksAndTheirCount) {
  if (runningUnderEmulator()) GTEST_SKIP() << "SIGINT is POSIX-only";
  TempDir dir;
  // Three million blocks of one data byte: far more than a run converts
  // before the interrupt reaches it.
  const std::vector<QtzBlock> blocks(3000000, QtzBlock{0xFF, {0x42}, 0x00});
  writeFile(dir / "tape.qtz", qtzTape(blocks));
  RunOptions options;
  options.interruptWhenOutputHas = "Bytes processed: ";
  const RunResult run = runQtztap(dir, "tape.qtz\ntape.tap\n", options);
  EXPECT_FALSE(run.timedOut);
  ASSERT_EQ(run.status, 255);
  const Bytes target = readFile(dir / "tape.tap");
  ASSERT_GT(target.size(), 0u);
  EXPECT_LT(target.size(), blocks.size() * 5);
  EXPECT_EQ(target.size() % 5, 0u);  // whole blocks only
  // Every block stored has its count shown, the last just before the break.
  const std::string end = countText(target.size()) + "^C\n";
  ASSERT_GE(run.out.size(), end.size());
  EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end);
}

// Runs qtztap in `dir` on a terminal of its own (a pseudo-terminal), typing
// each answer once its prompt is shown. Returns what the terminal showed.
std::string runOnTerminal(const TempDir& dir, const std::vector<std::string>& answers,
                          int* status) {
  int master = -1;
  const std::string program = programPath("qtztap");
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir.str().c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  std::size_t typed = 0, seen = 0;
  const char* prompts[] = {"Source file name [.qtz] :", "Target file name [.tap] :"};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (typed < answers.size() && typed < 2) {
      const std::size_t at = shown.find(prompts[typed], seen);
      if (at != std::string::npos) {
        seen = at + 1;
        const std::string line = answers[typed++] + "\r";
        if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
      }
    }
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      shown.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;  // EIO: the program has ended and the terminal is closed
    }
  }
  close(master);
  int wait = 0;
  kill(pid, SIGKILL);  // nothing, once it has ended
  waitpid(pid, &wait, 0);
  *status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  return shown;
}

TEST(QtztapProgress, OnATerminalTheCountIsRefreshedAndEndsWithTheLastBlock) {
  if (runningUnderEmulator()) GTEST_SKIP() << "pseudo-terminals are POSIX-only";
  TempDir dir;
  // 200,000 empty blocks, 800,000 bytes: 13 buffers of the target.
  const std::vector<QtzBlock> blocks(200000, QtzBlock{0x5A, {}, 0x11});
  writeFile(dir / "tape.qtz", qtzTape(blocks));
  int status = -1;
  const std::string shown = runOnTerminal(dir, {"tape.qtz", "tape.tap"}, &status);
  EXPECT_EQ(status, 0) << shown;
  const std::string end = "Bytes processed: 800000 ALL DONE\r\n\r\n";
  ASSERT_GE(shown.size(), end.size()) << shown;
  EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
  // Refreshed at most once for each buffer stored, and once at the end,
  // never once a block.
  std::size_t counts = 0;
  for (std::size_t at = shown.find("Bytes processed: "); at != std::string::npos;
       at = shown.find("Bytes processed: ", at + 1)) {
    ++counts;
  }
  EXPECT_GE(counts, 1u);
  EXPECT_LE(counts, 14u) << shown;
  EXPECT_EQ(readFile(dir / "tape.tap").size(), 800000u);
}

}  // namespace
}  // namespace zx::test
