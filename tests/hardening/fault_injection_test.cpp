// Faults injected into real runs of the three programs: a full disk (an
// output name linked to /dev/full, a small file system of the run's own, a
// full device on standard output), a file size limit that cuts a write
// short, a read that the system refuses (a name linked to /proc/self/mem,
// whose first page is never mapped, so reading it fails with EIO), and
// Ctrl+Break in the middle of a long conversion. Each run ends with its
// failure reported and a non-zero status, and leaves no damaged file that
// looks whole.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "formats/hobeta.hpp"
#include "formats/tap.hpp"
#include "tests/hardening/tape_model.hpp"
#include "tests/magsnap/snapshot_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Skips a case that needs a device or a POSIX behaviour this system lacks.
#define REQUIRE_POSIX_PATH(path)                                        \
  do {                                                                  \
    if (runningUnderEmulator()) GTEST_SKIP() << "POSIX-only behaviour"; \
    if (!fs::exists(path)) GTEST_SKIP() << path << " is not there";     \
  } while (0)

RunResult qtztap(const TempDir& dir, const std::string& answers, RunOptions options = {}) {
  options.input = answers;
  return runIn(dir, "qtztap", {}, options);
}

// Blocks of `count` x `size` data bytes each.
std::vector<QtzBlock> evenBlocks(std::size_t count, std::size_t size) {
  std::vector<QtzBlock> blocks;
  for (std::size_t i = 0; i < count; ++i) {
    Bytes data(size);
    for (std::size_t k = 0; k < size; ++k) data[k] = static_cast<std::uint8_t>(i + k * 3);
    blocks.push_back({static_cast<std::uint8_t>(i & 1 ? 0xFF : 0x00), data, 0x5A});
  }
  return blocks;
}

bool isPrefix(const Bytes& part, const Bytes& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// A tape of a small code file, a large one, and a small program; the files
// reelcut names them by are fixed.
Bytes threePairTape() {
  std::vector<QtzBlock> blocks;
  blocks.push_back({0x00, headerData(3, "screen", 100, 16384, 32768)});
  blocks.push_back({0xFF, Bytes(100, 0x11)});
  blocks.push_back({0x00, headerData(3, "big", 6912, 16384, 32768)});
  blocks.push_back({0xFF, Bytes(6912, 0x22)});
  blocks.push_back({0x00, headerData(0, "prog", 30, 10, 30)});
  blocks.push_back({0xFF, Bytes(30, 0x33)});
  return tapImage(blocks);
}
const Lines kThreePairListing = {
    "Code file   : screen    Lenght:  100  bytes. Start1:  16384 Start2:  32768",
    "Code file   : big       Lenght:  6912  bytes. Start1:  16384 Start2:  32768",
    "Program     : prog      Lenght:  30  bytes. Start1:  10 Start2:  30",
};

const std::regex kRuntimeError101("Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");

// --- A full disk ----------------------------------------------------------

TEST(FullDisk, QtztapEndsWithError101WhereverTheWriteFails) {
  REQUIRE_POSIX_PATH("/dev/full");
  struct Case {
    const char* what;
    std::vector<QtzBlock> blocks;
    bool progressShown;  // a block was stored before the write failed
  };
  // A small tape fails when the target's buffer is flushed at the end of the
  // tape, a block larger than the buffer while its data is written. Nothing
  // reaches /dev/full, so no block's count is ever shown.
  const Case cases[] = {
      {"small tape", evenBlocks(3, 20), false},
      {"one block larger than the buffer", evenBlocks(1, 65533), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Bytes source = qtzTape(c.blocks);
    writeFile(dir / "tape.qtz", source);
    fs::create_symlink("/dev/full", dir / "tape.tap");
    const RunResult run = qtztap(dir, "tape.qtz\ntape.tap\n");
    EXPECT_EQ(run.status, 101);
    EXPECT_TRUE(std::regex_search(run.out, kRuntimeError101)) << run.out;
    EXPECT_EQ(run.out.find("Bytes processed: ") != std::string::npos, c.progressShown) << run.out;
    EXPECT_EQ(run.out.find("ALL DONE"), std::string::npos);
    EXPECT_EQ(readFile(dir / "tape.qtz"), source);
  }
}

// Runs `script` with sh in `dir`/disk, on a file system of its own of `kib`
// KiB mounted there first (a private mount, in a namespace of the run's own),
// "$0" being the path of `program`; what the disk holds at the end is copied
// to `dir`/after. Returns false, having run nothing, where no such mount can
// be made.
bool runOnSmallDisk(const TempDir& dir, unsigned kib, const std::string& program,
                    const std::string& script, RunResult* run) {
  if (!haveCommand("unshare")) return false;
  fs::create_directory(dir / "disk");
  const std::string whole = "mount -t tmpfs -o size=" + std::to_string(kib) +
                            "k zxconv-disk disk 2>/dev/null || exit 200\n"
                            "cd disk\n" +
                            script +
                            "\nstatus=$?\n"
                            "mkdir ../after && cp -a . ../after/\n"
                            "exit $status\n";
  *run = runCommandIn(dir, {"unshare", "-rm", "sh", "-c", whole, programPath(program)});
  return run->status != 200 && fs::is_directory(dir / "after");
}

// On a disk that fills up, the file that does not fit is removed and the
// pairs before and after it are whole.
TEST(FullDisk, ReelcutReportsTheFileAndGoesOnWithTheNextPair) {
  REQUIRE_POSIX_PATH("/");
  TempDir dir;
  writeFile(dir / "t.tap", threePairTape());
  RunResult run;
  // Two pages: the first pair's file takes one, the second needs two.
  if (!runOnSmallDisk(dir, 8, "reelcut", "\"$0\" ../t.tap", &run)) {
    GTEST_SKIP() << "no private file system can be mounted here";
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kThreePairListing[0] + "\n" + kThreePairListing[1] + "\n" +
                         " Cannot write big____1.$C: No space left on device\n" +
                         kThreePairListing[2] + "\n");
  EXPECT_EQ(run.err, "reelcut: big____1.$C: No space left on device\n");
  EXPECT_EQ(listDir(dir / "after"), (Lines{"prog___2.$B", "screen_0.$C"}));
  EXPECT_EQ(readFile(dir / "after" / "screen_0.$C").size(), 17u + 256u);
  EXPECT_EQ(readFile(dir / "after" / "prog___2.$B").size(), 17u + 256u);
  EXPECT_EQ(readFile(dir / "t.tap"), threePairTape());
}

// A link to /dev/full at the output name no longer fills a disk: the link is
// replaced by the file (see the data safety tests); a disk of its own does.
TEST(FullDisk, MagsnapIsAWriteError) {
  REQUIRE_POSIX_PATH("/");
  TempDir dir;
  writeFile(dir / "game.$c", buildSnapshot());
  RunResult run;
  // Fifteen pages: the snapshot takes thirteen, the earlier Z80 file one.
  if (!runOnSmallDisk(dir, 60, "magsnap",
                      "cp ../game.\\$c . && printf earlier >game.z80 && \"$0\" 'game.$c'", &run)) {
    GTEST_SKIP() << "no private file system can be mounted here";
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.ends_with("\n\nWrite Error . \n")) << run.out;
  EXPECT_EQ(run.out.find("Ok !!!"), std::string::npos);
  EXPECT_EQ(run.err, "magsnap: game.z80: No space left on device\n");
  // The earlier Z80 file is as it was, and no part of the new one is left.
  EXPECT_EQ(listDir(dir / "after"), (Lines{"game.$c", "game.z80"}));
  EXPECT_EQ(readFile(dir / "after" / "game.z80"), bytesOf("earlier"));
}

// A listing longer than the console's buffer, on a full device: the run ends
// at the first flush that fails, with every file it left whole.
TEST(FullDisk, ReelcutListingThatCannotBeWrittenEndsTheRun) {
  REQUIRE_POSIX_PATH("/dev/full");
  TempDir dir;
  std::vector<QtzBlock> blocks;
  for (int i = 0; i < 200; ++i) {
    blocks.push_back({0x00, headerData(3, "n", 10, 0, 0)});
    blocks.push_back({0xFF, Bytes(10, static_cast<std::uint8_t>(i))});
  }
  writeFile(dir / "t.tap", tapImage(blocks));
  RunOptions options;
  options.outputFile = "/dev/full";
  const RunResult run = runIn(dir, "reelcut", {"t.tap"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "reelcut: cannot write standard output: No space left on device\n");
  const Lines names = listDir(dir.path());
  EXPECT_GT(names.size(), 1u);
  EXPECT_LT(names.size(), 201u);  // 8 KiB of listing is some 110 lines
  for (const std::string& name : names) {
    EXPECT_FALSE(name.starts_with(".zxconv-")) << name;
    if (name != "t.tap") {
      EXPECT_EQ(fs::file_size(dir / name), 17u + 256u) << name;
    }
  }
}

// --- A file size limit ----------------------------------------------------
// (magsnap's write cut short by a limit is a case of its own suite.)

TEST(FileSizeLimit, QtztapKeepsExactlyTheBytesThatFitted) {
  REQUIRE_POSIX_PATH("/");
  TempDir dir;
  const std::vector<QtzBlock> blocks = evenBlocks(400, 500);  // 201600 bytes
  writeFile(dir / "tape.qtz", qtzTape(blocks));
  RunOptions options;
  options.fileSizeLimit = 100000;
  const RunResult run = qtztap(dir, "tape.qtz\ntape.tap\n", options);
  EXPECT_EQ(run.status, 101);
  EXPECT_TRUE(std::regex_search(run.out, kRuntimeError101)) << run.out.substr(run.out.size() - 200);
  const Bytes target = readFile(dir / "tape.tap");
  EXPECT_EQ(target.size(), 100000u);
  EXPECT_TRUE(isPrefix(target, tapImage(blocks)));
}

TEST(FileSizeLimit, ReelcutRemovesTheFileThatDidNotFit) {
  REQUIRE_POSIX_PATH("/");
  TempDir dir;
  writeFile(dir / "t.tap", threePairTape());
  RunOptions options;
  options.fileSizeLimit = 2000;  // the 6929-byte file of the second pair cannot be stored
  const RunResult run = runIn(dir, "reelcut", {"t.tap"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kThreePairListing[0] + "\n" + kThreePairListing[1] + "\n" +
                         " Cannot write big____1.$C: File too large\n" + kThreePairListing[2] +
                         "\n");
  EXPECT_EQ(run.err, "reelcut: big____1.$C: File too large\n");
  EXPECT_EQ(listDir(dir.path()), (Lines{"prog___2.$B", "screen_0.$C", "t.tap"}));
}

// --- A read the system refuses --------------------------------------------
// qtztap takes its block count from the size the system reports, which is 0
// for /proc/self/mem, so it never reads there; its read failures are covered
// by the block conversion's unit tests and fuzz target.

TEST(ReadError, MagsnapSaysReadFailedAndWritesNothing) {
  REQUIRE_POSIX_PATH("/proc/self/mem");
  TempDir dir;
  fs::create_symlink("/proc/self/mem", dir / "game.$c");
  const RunResult run = runIn(dir, "magsnap", {"game.$c"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.ends_with("\n\nRead Failed . \n")) << run.out;
  EXPECT_EQ(run.err, "magsnap: game.$c: Input/output error\n");
  EXPECT_EQ(listDir(dir.path()), Lines{"game.$c"});
}

TEST(ReadError, ReelcutSaysItCannotReadTheTape) {
  REQUIRE_POSIX_PATH("/proc/self/mem");
  TempDir dir;
  fs::create_symlink("/proc/self/mem", dir / "t.tap");
  const RunResult run = runIn(dir, "reelcut", {"t.tap"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, " Cannot read t.tap: Input/output error\n");
  EXPECT_EQ(run.err, "reelcut: t.tap: Input/output error\n");
  EXPECT_EQ(listDir(dir.path()), Lines{"t.tap"});
}

// --- Ctrl+Break during a long conversion ----------------------------------

TEST(CtrlBreak, QtztapLeavesOnlyCompleteBlocks) {
  REQUIRE_POSIX_PATH("/");
  TempDir dir;
  constexpr std::size_t kBlockBytes = 100 + 4;
  const std::vector<QtzBlock> blocks = evenBlocks(100000, 100);  // 10.4 MB
  const Bytes source = qtzTape(blocks);
  writeFile(dir / "big.qtz", source);
  RunOptions options;
  options.keepInputOpen = true;
  options.interruptWhenOutputHas = "Bytes processed: ";
  options.timeout = std::chrono::seconds(120);
  const RunResult run = qtztap(dir, "big.qtz\nbig.tap\n", options);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 255);
  ASSERT_TRUE(run.out.ends_with("^C\n")) << run.out.substr(run.out.size() - 100);
  const Bytes target = readFile(dir / "big.tap");
  ASSERT_LT(target.size(), source.size()) << "the break came after the whole tape";
  EXPECT_GT(target.size(), 0u);
  EXPECT_EQ(target.size() % kBlockBytes, 0u);
  EXPECT_TRUE(isPrefix(target, tapImage(blocks)));
  // The break is taken at the progress text, which it may cut short: the
  // target holds the blocks of the last count shown whole, or one more whose
  // count had not been shown yet.
  const std::string progress = "Bytes processed: ";
  std::size_t shown = run.out.rfind(progress);
  while (shown != std::string::npos && shown > 0 &&
         !std::isdigit(static_cast<unsigned char>(run.out[shown + progress.size()]))) {
    shown = run.out.rfind(progress, shown - 1);
  }
  ASSERT_NE(shown, std::string::npos);
  const std::size_t counted = std::stoul(run.out.substr(shown + progress.size()));
  EXPECT_TRUE(target.size() == counted || target.size() == counted + kBlockBytes)
      << target.size() << " bytes in the target, " << counted << " counted";
  EXPECT_EQ(readFile(dir / "big.qtz"), source);
}

}  // namespace
}  // namespace zx::test
