// magsnap run as a user runs it, each case in its own temporary directory:
// banner and usage, a full conversion checked byte for byte, every refusal
// with its text and status and the files it leaves, and an independent
// snapshot reader's view of the result.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/magsnap/snapshot_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

const std::string kBanner =
    "Emulation's ZX Spectrum  ORVA 1.41 \n"
    "Load 'Magic ZX' format 'Hobeta' in ORVA\n\n"
    "File   @.Z80    =    @.$C \n"
    "      49182 b   =    49169 b   \n\n";
const std::string kSignOff = "Ok !!! \n          zxconv magsnap \n ";

// The Z80 file of buildSnapshot() with its block at 0x8000, written out by
// hand: block byte k holds 0x40 + k.
Bytes expectedZ80(const Bytes& snapshot) {
  const std::array<std::uint8_t, 30> header = {
      0x56, 0x57,  // A F        <- block 22, 23
      0x54, 0x55,  // C B        <- block 20, 21
      0x50, 0x51,  // L H        <- block 16, 17
      0x58, 0x59,  // PC         <- block 24, 25
      0x1A, 0x80,  // SP         =  0x8000 + 26
      0x43,        // I          <- block 3
      0x41,        // R          <- block 1
      0x00,        // R bit 7, border, compression
      0x52, 0x53,  // E D        <- block 18, 19
      0x4A, 0x4B,  // C' B'      <- block 10, 11
      0x48, 0x49,  // E' D'      <- block 8, 9
      0x46, 0x47,  // L' H'      <- block 6, 7
      0x44, 0x45,  // A' F'      <- block 4, 5
      0x4C, 0x4D,  // IY         <- block 12, 13
      0x4E, 0x4F,  // IX         <- block 14, 15
      0x01,        // IFF1       <- bit 2 of block 2 (0x04)
      0x00,        // IFF2
      0x00,        // interrupt mode 0: the name does not start with "$"
  };
  Bytes z80(header.begin(), header.end());
  z80.resize(header.size() + 49152);
  std::copy(snapshot.begin() + 17, snapshot.begin() + 49169, z80.begin() + header.size());
  return z80;
}

TEST(MagsnapRun, BannerThenUsageWithoutArgument) {
  TempDir dir;
  const RunResult run = runIn(dir, "magsnap", {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner);
  // Under an emulator the program sees its path in the emulated system's form.
  if (!runningUnderEmulator()) {
    EXPECT_EQ(run.err, "Usage:\n\t" + programPath("magsnap") + " <filename.$c> \n");
  }
  EXPECT_TRUE(run.err.starts_with("Usage:\n\t")) << run.err;
  EXPECT_NE(run.err.find("magsnap"), std::string::npos) << run.err;
  EXPECT_TRUE(run.err.ends_with(" <filename.$c> \n")) << run.err;
  EXPECT_TRUE(listDir(dir.path()).empty());
}

TEST(MagsnapRun, ConvertsByteForByte) {
  TempDir dir;
  const Bytes snapshot = buildSnapshot();
  writeFile(dir / "game.$c", snapshot);
  const RunResult run = runIn(dir, "magsnap", {"game.$c"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kBanner + kSignOff);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"game.$c", "game.z80"}));
  EXPECT_EQ(readFile(dir / "game.z80"), expectedZ80(snapshot));
  EXPECT_EQ(readFile(dir / "game.$c"), snapshot);
}

// Names kept from DOS are upper case: the extension is taken in any case,
// and the Z80 file's ".z80" is lower case whatever the input's.
TEST(MagsnapRun, ExtensionInAnyCaseConverts) {
  const Bytes snapshot = buildSnapshot();
  for (const char* input : {"GAME.$C", "game.$C", "Game.$c"}) {
    SCOPED_TRACE(input);
    TempDir dir;
    writeFile(dir / input, snapshot);
    const RunResult run = runIn(dir, "magsnap", {input});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kBanner + kSignOff);
    EXPECT_EQ(run.err, "");
    const std::string output = std::string(input).substr(0, 4) + ".z80";
    EXPECT_EQ(readFile(dir / output), expectedZ80(snapshot));
  }
}

// Several snapshots (a shell's glob) are converted in turn, each with the
// banner and the messages that a run of its own prints; the status is the
// worst of them.
TEST(MagsnapRun, SeveralSnapshotsAreEachConvertedInTurn) {
  const Bytes snapshot = buildSnapshot();
  const Bytes other = buildSnapshot({.blockStart = 0x9000});
  for (bool oneStream : {false, true}) {
    SCOPED_TRACE(oneStream ? "both streams in one file" : "two streams");
    TempDir dir;
    writeFile(dir / "a.$c", snapshot);
    writeFile(dir / "b.$c", Bytes(100, 0));
    writeFile(dir / "c.$c", other);
    RunOptions options;
    options.errorIntoOutput = oneStream;
    const RunResult run = runIn(dir, "magsnap", {"a.$c", "b.$c", "c.$c", "d.$c"}, options);
    EXPECT_EQ(run.status, 1);
    const std::string shortLine =
        "magsnap: b.$c: too short for a snapshot: 100 bytes, at least 49169\n";
    const std::string missingLine = "d.$c: No such file or directory\n";
    if (oneStream) {
      EXPECT_EQ(run.out, kBanner + kSignOff + kBanner + "\n    File too short for a snapshot \n" +
                             shortLine + kBanner + kSignOff + kBanner + missingLine);
    } else {
      EXPECT_EQ(run.out, kBanner + kSignOff + kBanner + "\n    File too short for a snapshot \n" +
                             kBanner + kSignOff + kBanner);
      EXPECT_EQ(run.err, shortLine + missingLine);
    }
    EXPECT_EQ(readFile(dir / "a.z80"), expectedZ80(snapshot));
    EXPECT_EQ(readFile(dir / "c.z80").size(), 49182u);
    EXPECT_NE(readFile(dir / "c.z80"), expectedZ80(snapshot));
    EXPECT_EQ(listDir(dir.path()),
              (std::vector<std::string>{"a.$c", "a.z80", "b.$c", "c.$c", "c.z80"}));
  }
  TempDir dir;
  writeFile(dir / "a.$c", snapshot);
  writeFile(dir / "b.$c", other);
  const RunResult run = runIn(dir, "magsnap", {"a.$c", "b.$c"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kBanner + kSignOff + kBanner + kSignOff);
  EXPECT_EQ(run.err, "");
}

TEST(MagsnapRun, OutputLiesBesideTheInputAndReplacesALongerFile) {
  TempDir dir;
  fs::create_directory(dir / "my.games");
  const Bytes snapshot = buildSnapshot({.extraBytes = 20000});  // past 65535 bytes
  writeFile(dir / "my.games/game.$c", snapshot);
  writeFile(dir / "my.games/game.z80", Bytes(70000, 0xEE));
  const RunResult run = runIn(dir, "magsnap", {"my.games/game.$c"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kBanner + kSignOff);
  const Bytes z80 = readFile(dir / "my.games/game.z80");
  EXPECT_EQ(z80.size(), 49182u);
  EXPECT_EQ(z80, expectedZ80(snapshot));
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"my.games"});
}

TEST(MagsnapRun, ReadsASnapshotFromANamedPipe) {
  if (runningUnderEmulator()) GTEST_SKIP() << "POSIX-only behaviour";
  // A pipe cannot tell its length: it is read to its end, here past 65536.
  TempDir dir;
  const Bytes snapshot = buildSnapshot({.extraBytes = 100000});
  writeFile(dir / "source.bin", snapshot);
  ASSERT_EQ(mkfifo((dir / "game.$c").c_str(), 0600), 0);
  // The writer's open of the FIFO is inside the timeout too: it waits for
  // a reader, and ends with the timeout should the program never open it.
  const RunResult run =
      runCommandIn(dir, {"sh", "-c",
                         "timeout 20 sh -c 'exec cat source.bin >\"$0\"' 'game.$c' 2>/dev/null &"
                         " exec \"$0\" 'game.$c'",
                         programPath("magsnap")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kBanner + kSignOff);
  EXPECT_EQ(readFile(dir / "game.z80"), expectedZ80(snapshot));
}

TEST(MagsnapRun, RefusalsLeaveAnEarlierOutputUntouched) {
  const Bytes good = buildSnapshot();
  const struct {
    const char* input;
    Bytes bytes;
    const char* output;
    std::string message;
    std::string reason;  // on standard error
  } cases[] = {
      {"game.$D", good, "game.z80", "\n    File no ZX magic \n",
       "magsnap: game.$D: not taken for a snapshot: its extension does not begin with .$c\n"},
      {"game", good, "game.z80", "\n    File no ZX magic \n",
       "magsnap: game: not taken for a snapshot: its extension does not begin with .$c\n"},
      {"game.$c.old", good, "game.$c.z80", "\n    File no ZX magic \n",
       "magsnap: game.$c.old: not taken for a snapshot: its extension does not begin with .$c\n"},
      {"game.$c", Bytes(good.begin(), good.end() - 1), "game.z80",
       "\n    File too short for a snapshot \n",
       "magsnap: game.$c: too short for a snapshot: 49168 bytes, at least 49169\n"},
      {"game.$c", Bytes(), "game.z80", "\n    File too short for a snapshot \n",
       "magsnap: game.$c: too short for a snapshot: 0 bytes, at least 49169\n"},
      {"game.$c", buildSnapshot({.blockStart = 16382}), "game.z80",
       "\n    Register block outside memory \n",
       "magsnap: game.$c: the register block at 16382 lies outside memory (its start word must "
       "be 16383 to 65510)\n"},
      {"game.$c", buildSnapshot({.blockStart = 65511}), "game.z80",
       "\n    Register block outside memory \n",
       "magsnap: game.$c: the register block at 65511 lies outside memory (its start word must "
       "be 16383 to 65510)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " of " + std::to_string(c.bytes.size()) + " bytes");
    for (bool earlier : {false, true}) {
      TempDir dir;
      writeFile(dir / c.input, c.bytes);
      if (earlier) writeFile(dir / c.output, "an earlier Z80 file");
      const RunResult run = runIn(dir, "magsnap", {c.input});
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, kBanner + c.message);
      EXPECT_EQ(run.err, c.reason);
      if (earlier) {
        EXPECT_EQ(readFile(dir / c.output), bytesOf("an earlier Z80 file"));
      } else {
        EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{c.input});
      }
    }
  }
}

TEST(MagsnapRun, InputNotOpened) {
  const struct {
    const char* input;
    bool directory;
    const char* report;
  } cases[] = {
      {"game.$c", false, "game.$c: No such file or directory\n"},
      {"none/game.$c", false, "none/game.$c: No such file or directory\n"},
      {"game.$c", true, "game.$c: Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    TempDir dir;
    if (c.directory) fs::create_directory(dir / c.input);
    const RunResult run = runIn(dir, "magsnap", {c.input});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(run.err, c.report);
    EXPECT_EQ(listDir(dir.path()).size(), c.directory ? 1u : 0u);
  }
}

// With both streams in one file (`>f 2>&1`) the banner comes before the
// report on standard error.
TEST(MagsnapRun, BannerStaysAheadOfTheReportInOneFile) {
  const struct {
    std::vector<std::string> args;
    std::string report;  // the start of what follows the banner
  } cases[] = {
      {{"x.$c"}, "x.$c: No such file or directory\n"},
      {{}, "Usage:\n\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    TempDir dir;
    RunOptions options;
    options.errorIntoOutput = true;
    const RunResult run = runIn(dir, "magsnap", c.args, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.starts_with(kBanner + c.report)) << run.out;
    if (!c.args.empty()) {
      EXPECT_EQ(run.out, kBanner + c.report);
    }
  }
}

TEST(MagsnapRun, OutputPathThatIsADirectory) {
  TempDir dir;
  writeFile(dir / "game.$c", buildSnapshot());
  fs::create_directory(dir / "game.z80");
  const RunResult run = runIn(dir, "magsnap", {"game.$c"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner);
  EXPECT_EQ(run.err, "game.z80: Is a directory\n");
  EXPECT_TRUE(fs::is_directory(dir / "game.z80"));
}

TEST(MagsnapRun, OutputThatIsTheInputThroughALink) {
  if (runningUnderEmulator()) GTEST_SKIP() << "POSIX-only behaviour";
  const Bytes snapshot = buildSnapshot();
  for (bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    TempDir dir;
    // The snapshot is stored as x.z80 and reached as x.$c: converting it in
    // place would empty the file before reading it back.
    writeFile(dir / "x.z80", snapshot);
    if (symbolic) {
      fs::create_symlink("x.z80", dir / "x.$c");
    } else {
      fs::create_hard_link(dir / "x.z80", dir / "x.$c");
    }
    const RunResult run = runIn(dir, "magsnap", {"x.$c"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kBanner + "\n    Output file is the input file \n");
    EXPECT_EQ(run.err, "magsnap: x.z80: the output file is the input file\n");
    EXPECT_EQ(readFile(dir / "x.z80"), snapshot);
  }
}

TEST(MagsnapRun, WriteCutShortIsAWriteError) {
  if (runningUnderEmulator()) GTEST_SKIP() << "POSIX-only behaviour";
  TempDir dir;
  writeFile(dir / "game.$c", buildSnapshot());
  RunOptions options;
  options.fileSizeLimit = 1000;  // the Z80 file cannot grow past 1000 bytes
  const RunResult run = runIn(dir, "magsnap", {"game.$c"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner + "Write Error . \n");
  EXPECT_EQ(run.err, "magsnap: game.z80: File too large\n");
}

// snapdump (fuse-emulator-utils) reads Z80 files independently of this code.
std::string snapdumpRegisters(const TempDir& dir, const std::string& file) {
  const RunResult dump = runCommandIn(dir, {"snapdump", "-m", file});
  EXPECT_EQ(dump.status, 0) << dump.err;
  return dump.out;
}

TEST(MagsnapInterop, SnapdumpReadsTheSavedRegistersAndMemory) {
  if (!haveCommand("snapdump")) GTEST_SKIP() << "snapdump (fuse-emulator-utils) not installed";
  TempDir dir;
  const Bytes snapshot = buildSnapshot({.nameFirst = '$', .interrupts = 0xFF});
  writeFile(dir / "game.$c", snapshot);
  ASSERT_EQ(runIn(dir, "magsnap", {"game.$c"}).status, 0);
  const std::string out = snapdumpRegisters(dir, "game.z80");
  for (const char* line :
       {"PC:  0x5958\n", "SP:  0x801A\n", "AF:  0x5657\n", "AF': 0x4445\n", "BC:  0x5554\n",
        "BC': 0x4B4A\n", "DE:  0x5352\n", "DE': 0x4948\n", "HL:  0x5150\n", "HL': 0x4746\n",
        "IX:  0x4F4E\n", "IY:  0x4D4C\n", "I:   0x43\n", "R:   0x41\n", "IFF1:   1\n",
        "IFF2:   0\n", "IM:     2\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
  }
  // Its memory pages: 5 holds 16384..32767, 2 holds 32768..49151, 0 the rest.
  const struct {
    const char* page;
    std::size_t address;
  } pages[] = {{"game_ram_page_5.bin", 16384},
               {"game_ram_page_2.bin", 32768},
               {"game_ram_page_0.bin", 49152}};
  for (const auto& p : pages) {
    const auto from = snapshot.begin() + static_cast<long>(offsetOf(p.address));
    EXPECT_EQ(readFile(dir / p.page), Bytes(from, from + 16384)) << p.page;
  }
}

TEST(MagsnapSample, GeneratorReproducesTheCommittedSample) {
  const char* source = std::getenv("ZXCONV_SOURCE_DIR");
  if (source == nullptr) source = ZXCONV_SOURCE_DIR_FALLBACK;
  TempDir dir;
  const RunResult made = runProgram("make_snapshot_sample", {(dir / "game.$c").string()});
  ASSERT_EQ(made.status, 0) << made.err;
  const Bytes committed = readFile(fs::path(source) / "samples" / "game.$c");
  EXPECT_EQ(committed.size(), 49169u);
  EXPECT_EQ(readFile(dir / "game.$c"), committed);
}

TEST(MagsnapSample, SampleConvertsToARunnableSnapshot) {
  if (!haveCommand("snapdump")) GTEST_SKIP() << "snapdump (fuse-emulator-utils) not installed";
  TempDir dir;
  ASSERT_EQ(runProgram("make_snapshot_sample", {(dir / "game.$c").string()}).status, 0);
  ASSERT_EQ(runIn(dir, "magsnap", {"game.$c"}).status, 0);
  const std::string out = snapdumpRegisters(dir, "game.z80");
  for (const char* line : {"PC:  0x8000\n", "SP:  0xFF00\n", "IFF1:   0\n", "IM:     0\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
  }
}

}  // namespace
}  // namespace zx::test
