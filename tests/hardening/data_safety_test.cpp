// What no link, signal, closed descriptor or failing standard output may do
// to a run: write the tape reelcut reads, write through a link or FIFO
// planted at an output name, leave a half-written output or lose an earlier
// one, take the number of a standard stream, write the tape into the console
// transcript, or end with status 0 when output was lost. Each case runs the
// built programs in a directory of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "formats/hobeta.hpp"
#include "tests/magsnap/snapshot_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"
#include "tests/support/tapes.hpp"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

#define REQUIRE_POSIX()                                                 \
  do {                                                                  \
    if (runningUnderEmulator()) GTEST_SKIP() << "POSIX-only behaviour"; \
  } while (0)

const std::string kBanner =
    "Emulation's ZX Spectrum  ORVA 1.41 \n"
    "Load 'Magic ZX' format 'Hobeta' in ORVA\n\n"
    "File   @.Z80    =    @.$C \n"
    "      49182 b   =    49169 b   \n\n";
const std::string kSignOff = "Ok !!! \n          zxconv magsnap \n ";

// The Z80 file magsnap makes of `snapshot`, from a run of its own.
Bytes referenceZ80(const Bytes& snapshot) {
  TempDir dir;
  writeFile(dir / "ref.$c", snapshot);
  const RunResult run = runIn(dir, "magsnap", {"ref.$c"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  return readFile(dir / "ref.z80");
}

// A tape of `pairs` code files named `name`, pair i holding `size` bytes
// of pattern i.
Bytes codeTape(const std::string& name, int pairs, std::uint16_t size) {
  std::vector<QtzBlock> blocks;
  for (int i = 0; i < pairs; ++i) {
    blocks.push_back({0x00, headerData(3, name, size, 32768, 32768)});
    blocks.push_back({0xFF, patternBytes(size, static_cast<std::uint8_t>(i + 1))});
  }
  return tapImage(blocks);
}

// The Hobeta file reelcut writes for pair i of codeTape: its data area
// starts with the pair's data.
void expectPairFile(const fs::path& path, int pair, std::uint16_t size) {
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
  const Bytes file = readFile(path);
  ASSERT_EQ(file.size(), 17u + hobetaSectors(size) * 256u) << path;
  const Bytes data = patternBytes(size, static_cast<std::uint8_t>(pair + 1));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 17)) << path;
}

// The fresh files of an output being written start with ".zxconv-": none
// may stay behind.
bool holdsTemporaries(const fs::path& dir) {
  for (const std::string& name : listDir(dir)) {
    if (name.starts_with(".zxconv-")) return true;
  }
  return false;
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The counter character of pair `i` (from 0) of a run.
std::string counterOf(int i) {
  static const std::string kCounters =
      "012345678ABCDEFGHIJKLMNOPQRSTUVWXYabcdefghijklmnopqrstuvwxyz";
  return std::string(1, kCounters[static_cast<std::size_t>(i)]);
}

// --- 1: the tape is never an output ----------------------------------------

TEST(ReelcutSafety, NeverWritesTheTapeItReads) {
  REQUIRE_POSIX();
  constexpr int kPairs = 40;
  constexpr std::uint16_t kSize = 3000;  // 120 KB: more than one read of the tape
  const Bytes tape = codeTape("game", kPairs, kSize);
  for (bool symbolic : {false, true}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    TempDir dir;
    writeFile(dir / "game.tap", tape);
    if (symbolic) {
      fs::create_symlink("game.tap", dir / "game___0.$C");
    } else {
      fs::create_hard_link(dir / "game.tap", dir / "game___0.$C");
    }
    const RunResult run = runIn(dir, "reelcut", {"game.tap"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(countOf(run.out, "Code file   : "), std::size_t{kPairs});
    EXPECT_NE(run.out.find("\n Cannot write game___0.$C: It is the tape being read\n"),
              std::string::npos)
        << run.out.substr(0, 300);
    EXPECT_EQ(countOf(run.out, " Cannot write "), 1u);
    EXPECT_EQ(readFile(dir / "game.tap"), tape);
    EXPECT_TRUE(fs::equivalent(dir / "game.tap", dir / "game___0.$C"));
    EXPECT_EQ(fs::is_symlink(dir / "game___0.$C"), symbolic);
    // Every other pair is cut.
    const Lines names = listDir(dir.path());
    EXPECT_EQ(names.size(), std::size_t{kPairs} + 1);
    for (int pair = 1; pair < kPairs; ++pair) {
      expectPairFile(dir / ("game___" + counterOf(pair) + ".$C"), pair, kSize);
    }
  }
}

// --- 2: a link between two output names of one run ---------------------------

TEST(ReelcutSafety, EveryPairLandsInItsOwnFileWhateverLinksTheNames) {
  REQUIRE_POSIX();
  const struct {
    int pairs;
    const char* link;
    const char* target;
  } cases[] = {
      {3, "same___1.$C", "same___0.$C"},  // a later pair's name leads to an earlier file
      {3, "same___0.$C", "same___2.$C"},  // an earlier pair's name leads to a later file
      // Names that differ in case only: a link, not one name, where case counts.
      {35, "same___a.$C", "same___A.$C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
    TempDir dir;
    writeFile(dir / "same.tap", codeTape("same", c.pairs, 100));
    fs::create_symlink(c.target, dir / c.link);
    const RunResult run = runIn(dir, "reelcut", {"same.tap"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(countOf(run.out, " Cannot write "), 0u) << run.out;
    EXPECT_EQ(listDir(dir.path()).size(), static_cast<std::size_t>(c.pairs) + 1);
    for (int pair = 0; pair < c.pairs; ++pair) {
      expectPairFile(dir / ("same___" + counterOf(pair) + ".$C"), pair, 100);
    }
  }
}

// --- 3, 4, 5: links planted at an output name --------------------------------
// (A FIFO or device planted there is never replaced: output_safety_test.cpp.)

TEST(ReelcutSafety, WhatIsPlantedAtAnOutputNameIsReplacedNeverFollowed) {
  REQUIRE_POSIX();
  enum class Plant { LinkToFile, DanglingLink, HardLink, LinkToFullDevice };
  const struct {
    const char* what;
    Plant plant;
  } plants[] = {
      {"symbolic link to a file outside", Plant::LinkToFile},
      {"dangling symbolic link outside", Plant::DanglingLink},
      {"hard link to a file outside", Plant::HardLink},
      {"symbolic link to /dev/full", Plant::LinkToFullDevice},
  };
  const Bytes snapshot = buildSnapshot();
  const Bytes z80 = referenceZ80(snapshot);
  for (const char* program : {"reelcut", "magsnap"}) {
    for (const auto& p : plants) {
      SCOPED_TRACE(std::string(program) + ", " + p.what);
      if (p.plant == Plant::LinkToFullDevice && !fs::exists("/dev/full")) continue;
      TempDir dir;
      fs::create_directory(dir / "outside");
      fs::create_directory(dir / "work");
      const fs::path victim = dir / "outside" / "victim";
      const std::string output = program == std::string("reelcut") ? "code___0.$C" : "game.z80";
      const fs::path at = dir / "work" / output;
      if (p.plant != Plant::DanglingLink) writeFile(victim, "not to be touched");
      switch (p.plant) {
        case Plant::LinkToFile:
        case Plant::DanglingLink:
          fs::create_symlink(victim, at);
          break;
        case Plant::HardLink:
          fs::create_hard_link(victim, at);
          break;
        case Plant::LinkToFullDevice:
          fs::create_symlink("/dev/full", at);
          break;
      }
      RunOptions options;
      options.cwd = (dir / "work").string();
      options.timeout = std::chrono::seconds(10);
      RunResult run;
      if (program == std::string("reelcut")) {
        writeFile(dir / "work" / "t.tap", codeTape("code", 1, 100));
        run = runProgram("reelcut", {"t.tap"}, options);
      } else {
        writeFile(dir / "work" / "game.$c", snapshot);
        run = runProgram("magsnap", {"game.$c"}, options);
        EXPECT_EQ(run.out, kBanner + kSignOff);
      }
      EXPECT_FALSE(run.timedOut);
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_EQ(run.err, "");
      ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
      if (program == std::string("reelcut")) {
        expectPairFile(at, 0, 100);
      } else {
        EXPECT_EQ(readFile(at), z80);
      }
      if (p.plant == Plant::DanglingLink) {
        EXPECT_EQ(listDir(dir / "outside"), Lines{});
      } else if (p.plant != Plant::LinkToFullDevice) {
        EXPECT_EQ(readFile(victim), bytesOf("not to be touched"));
      }
      EXPECT_FALSE(holdsTemporaries(dir / "work"));
    }
  }
}

// --- 6: a failed write keeps the earlier Z80 file --------------------------

TEST(MagsnapSafety, FailedWriteKeepsTheEarlierFileExactly) {
  REQUIRE_POSIX();
  TempDir dir;
  const Bytes earlier = referenceZ80(buildSnapshot());
  Bytes snapshot = buildSnapshot();
  snapshot[17] ^= 0xFF;  // a different snapshot, so that a new file would differ
  writeFile(dir / "game.$c", snapshot);
  writeFile(dir / "game.z80", earlier);
  RunOptions options;
  options.fileSizeLimit = 1000;  // the new Z80 file cannot grow past 1000 bytes
  const RunResult run = runIn(dir, "magsnap", {"game.$c"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner + "Write Error . \n");
  EXPECT_EQ(run.err, "magsnap: game.z80: File too large\n");
  EXPECT_EQ(readFile(dir / "game.z80"), earlier);
  EXPECT_EQ(listDir(dir.path()), (Lines{"game.$c", "game.z80"}));
}

// --- 7: a file size limit with SIGXFSZ at its default ------------------------

TEST(ReelcutSafety, FileSizeLimitIsAFailedWriteInEveryProgram) {
  REQUIRE_POSIX();
  std::vector<QtzBlock> blocks;
  for (int i = 0; i < 200; ++i) blocks.push_back({0xFF, patternBytes(500, 7), 0x5A});
  const std::vector<QtzBlock> pairs = {
      {0x00, headerData(3, "screen", 100, 16384, 32768)}, {0xFF, Bytes(100, 0x11)},
      {0x00, headerData(3, "big", 6912, 16384, 32768)},   {0xFF, Bytes(6912, 0x22)},
      {0x00, headerData(0, "prog", 30, 10, 30)},          {0xFF, Bytes(30, 0x33)}};
  const struct {
    const char* program;
    const char* input;  // the file the program reads
    Bytes bytes;
    std::string answers;
    int status;
    std::regex out;  // how standard output ends
    Lines files;     // what the directory holds afterwards
  } cases[] = {
      {"magsnap",
       "game.$c",
       buildSnapshot(),
       "",
       1,
       std::regex("\nWrite Error \\. \n$"),
       {"game.$c"}},
      {"reelcut",
       "t.tap",
       tapImage(pairs),
       "",
       1,
       std::regex("\n Cannot write big____1\\.\\$C: File too large\n[^\n]*\n$"),
       {"prog___2.$B", "screen_0.$C", "t.tap"}},
      {"qtztap",
       "tape.qtz",
       qtzTape(blocks),
       "tape.qtz\ntape.tap\n",
       101,
       std::regex("Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$"),
       {"tape.qtz", "tape.tap"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    writeFile(dir / c.input, c.bytes);
    RunOptions options;
    options.fileSizeLimit = 2000;
    options.input = c.answers;
    const Lines args = c.answers.empty() ? Lines{c.input} : Lines{};
    const RunResult run = runIn(dir, c.program, args, options);
    EXPECT_EQ(run.status, c.status) << run.out.substr(0, 400);
    EXPECT_TRUE(std::regex_search(run.out, c.out)) << run.out.substr(0, 400);
    EXPECT_EQ(listDir(dir.path()), c.files);
  }
}

// --- 8: the source size before the target ----------------------------------

TEST(QtztapSafety, SourceThatCannotTellItsSizeLeavesTheTargetUntouched) {
  REQUIRE_POSIX();
  const Bytes earlier = tapImage({{0x00, patternBytes(17, 1), 0}});
  const Bytes source = qtzTape({{0xFF, patternBytes(50, 2), 0}});
  for (bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "standard input, a pipe");
    TempDir dir;
    writeFile(dir / "old.tap", earlier);
    RunResult run;
    if (fifo) {
      writeFile(dir / "data", source);
      ASSERT_EQ(mkfifo((dir / "src.qtz").c_str(), 0600), 0);
      RunOptions options;
      options.input = "src.qtz\nold.tap\n";
      // The writer's open of the FIFO is inside the timeout too: it waits
      // for a reader, and ends with the timeout should qtztap never open it.
      run = runCommandIn(
          dir,
          {"sh", "-c", "timeout 20 sh -c 'exec cat data >src.qtz' 2>/dev/null & exec \"$0\"",
           programPath("qtztap")},
          options);
    } else {
      RunOptions options;
      options.input = "/dev/stdin\nold.tap\n";
      run = runIn(dir, "qtztap", {}, options);
    }
    EXPECT_EQ(run.status, 100);
    EXPECT_TRUE(run.out.ends_with(":old.tap\nRuntime error 100 at 0001:0074.\n")) << run.out;
    EXPECT_EQ(readFile(dir / "old.tap"), earlier);
  }
}

// --- 9: closed standard descriptors ----------------------------------------

TEST(QtztapSafety, ClosedStandardDescriptorsAreNeverTakenByFiles) {
  REQUIRE_POSIX();
  const std::vector<QtzBlock> blocks = {{0x00, patternBytes(17, 3), 0x11},
                                        {0xFF, patternBytes(70, 9), 0x22}};
  const Bytes snapshot = buildSnapshot();
  const Bytes z80 = referenceZ80(snapshot);
  const struct {
    const char* program;
    Lines args;
    bool in, out, err;
  } cases[] = {
      {"qtztap", {"tape_zx.qtz", "tape_zx.tap"}, true, true, false},
      {"qtztap", {"tape_zx.qtz", "tape_zx.tap"}, true, true, true},
      {"qtztap", {"tape_zx.qtz", "tape_zx.tap"}, false, true, false},
      {"reelcut", {"t.tap"}, true, true, false},
      {"reelcut", {"t.tap"}, false, true, true},
      {"magsnap", {"game.$c"}, true, true, false},
      {"magsnap", {"game.$c"}, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + (c.in ? " <&-" : "") + (c.out ? " >&-" : "") +
                 (c.err ? " 2>&-" : ""));
    TempDir dir;
    writeFile(dir / "tape_zx.qtz", qtzTape(blocks));
    writeFile(dir / "t.tap", codeTape("code", 1, 100));
    writeFile(dir / "game.$c", snapshot);
    RunOptions options;
    options.closeInput = c.in;
    options.closeOutput = c.out;
    options.closeError = c.err;
    const RunResult run = runIn(dir, c.program, c.args, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (c.program == std::string("qtztap")) {
      EXPECT_EQ(readFile(dir / "tape_zx.tap"), tapImage(blocks));  // 95 bytes, no console text
    } else if (c.program == std::string("reelcut")) {
      expectPairFile(dir / "code___0.$C", 0, 100);
      EXPECT_EQ(readFile(dir / "t.tap"), codeTape("code", 1, 100));
    } else {
      EXPECT_EQ(readFile(dir / "game.z80"), z80);
    }
  }
  // Without names on the command line, a closed standard input is the end of
  // the input at the first prompt, never a file opened in its place.
  TempDir dir;
  writeFile(dir / "tape_zx.qtz", qtzTape(blocks));
  RunOptions options;
  options.closeInput = true;
  options.closeOutput = true;
  const RunResult run = runIn(dir, "qtztap", {}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "qtztap: no source file name: end of input\n");
  EXPECT_EQ(listDir(dir.path()), Lines{"tape_zx.qtz"});
}

// --- 10: the console output as the target ------------------------------------

TEST(QtztapSafety, TargetThatIsTheConsoleOutputIsRefused) {
  REQUIRE_POSIX();
  const Bytes source = qtzTape({{0x00, patternBytes(17, 3), 0x11}});
  for (const char* target : {"/dev/stdout", "so.txt", "./link.txt"}) {
    SCOPED_TRACE(target);
    TempDir dir;
    writeFile(dir / "h.qtz", source);
    fs::create_symlink("so.txt", dir / "link.txt");
    RunOptions options;
    options.input = std::string("h.qtz\n") + target + "\n";
    options.outputFile = (dir / "so.txt").string();
    const RunResult run = runIn(dir, "qtztap", {}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("qtztap: ") + target + ": the target is standard output\n");
    EXPECT_EQ(readFile(dir / "so.txt"),
              bytesOf(std::string("\nSource file name [.qtz] :h.qtz\nTarget file name [.tap] :") +
                      target + "\nTarget file [*.tap] is the console output: " + target + "\n"));
    EXPECT_EQ(readFile(dir / "h.qtz"), source);
  }
}

// --- 11: standard output that does not take the text -----------------------

TEST(ReelcutSafety, StandardOutputThatFailsIsNeverASuccess) {
  REQUIRE_POSIX();
  const struct {
    const char* what;
    bool full;  // /dev/full, else a pipe closed at its reading end
    const char* reason;
  } outputs[] = {
      {"a full device", true, "No space left on device"},
      {"a closed pipe", false, "Broken pipe"},
  };
  const Bytes snapshot = buildSnapshot();
  const Bytes z80 = referenceZ80(snapshot);
  for (const auto& o : outputs) {
    if (o.full && !fs::exists("/dev/full")) continue;
    for (const char* program : {"magsnap", "reelcut", "qtztap"}) {
      SCOPED_TRACE(std::string(program) + " on " + o.what);
      TempDir dir;
      writeFile(dir / "game.$c", snapshot);
      writeFile(dir / "t.tap", codeTape("code", 3, 100));
      writeFile(dir / "tape.qtz", qtzTape({{0xFF, patternBytes(50, 2), 0}}));
      RunOptions options;
      if (o.full) {
        options.outputFile = "/dev/full";
      } else {
        options.outputPipeClosed = true;
      }
      Lines args;
      if (program == std::string("magsnap")) args = {"game.$c"};
      if (program == std::string("reelcut")) args = {"t.tap"};
      if (program == std::string("qtztap")) options.input = "tape.qtz\ntape.tap\n";
      const RunResult run = runIn(dir, program, args, options);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err,
                std::string(program) + ": cannot write standard output: " + o.reason + "\n");
      // What the program wrote to files stands: only its messages were lost.
      if (program == std::string("magsnap")) {
        EXPECT_EQ(readFile(dir / "game.z80"), z80);
      }
      if (program == std::string("reelcut")) expectPairFile(dir / "code___2.$C", 2, 100);
      EXPECT_FALSE(holdsTemporaries(dir.path()));
    }
  }
}

// Standard output written line by line, as the C library writes to a
// terminal, fails within the writes of the lines themselves: the run still
// ends with status 1 and says so.
TEST(MagsnapSafety, StandardOutputThatFailsLineByLineIsNeverASuccess) {
  REQUIRE_POSIX();
  if (!haveCommand("stdbuf") || !fs::exists("/dev/full")) {
    GTEST_SKIP() << "needs stdbuf (coreutils) and /dev/full";
  }
  const Bytes snapshot = buildSnapshot();
  TempDir dir;
  writeFile(dir / "game.$c", snapshot);
  RunOptions options;
  options.outputFile = "/dev/full";
  const RunResult run =
      runCommandIn(dir, {"stdbuf", "-oL", programPath("magsnap"), "game.$c"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("magsnap: cannot write standard output: ")) << run.err;
  EXPECT_EQ(readFile(dir / "game.z80"), referenceZ80(snapshot));
}

// --- 12: SIGTERM and SIGHUP end a run as Ctrl+Break does ---------------------

TEST(QtztapSafety, SigtermAndSighupLeaveOnlyCompleteBlocks) {
  REQUIRE_POSIX();
  constexpr std::size_t kBlockBytes = 100 + 4;
  std::vector<QtzBlock> blocks;
  for (int i = 0; i < 100000; ++i) blocks.push_back({0xFF, patternBytes(100, i & 0xFF), 0x5A});
  const Bytes source = qtzTape(blocks);  // 10.4 MB
  const Bytes image = tapImage(blocks);
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    writeFile(dir / "big.qtz", source);
    RunOptions options;
    options.input = "big.qtz\nbig.tap\n";
    options.keepInputOpen = true;
    options.interruptWhenOutputHas = "Bytes processed: ";
    options.interruptSignal = signal;
    options.timeout = std::chrono::seconds(120);
    const RunResult run = runIn(dir, "qtztap", {}, options);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 128 + signal);
    EXPECT_EQ(run.out.find("^C"), std::string::npos);
    EXPECT_EQ(run.out.find("ALL DONE"), std::string::npos);
    const Bytes target = readFile(dir / "big.tap");
    ASSERT_LT(target.size(), source.size()) << "the signal came after the whole tape";
    EXPECT_GT(target.size(), 0u);
    EXPECT_EQ(target.size() % kBlockBytes, 0u);
    EXPECT_TRUE(std::equal(target.begin(), target.end(), image.begin()));
    // The count last shown is that of the last block the target holds: the
    // exit stores the blocks converted and shows their count first, and ends
    // the line the count stands on.
    const std::size_t shown = run.out.rfind("Bytes processed: ");
    ASSERT_NE(shown, std::string::npos);
    EXPECT_EQ(run.out.substr(shown + 17), std::to_string(target.size()) + "\n");
  }
}

TEST(ReelcutSafety, SigtermAndSighupFlushTheListingAndLeaveNoPartialFile) {
  REQUIRE_POSIX();
  constexpr int kPairs = 20000;
  // Names of their own ("n0", "n1", ...): however far the run gets before
  // the signal, no pair meets the name of an earlier one when the counter
  // comes round, so every pair listed gets its file.
  std::vector<QtzBlock> blocks;
  for (int i = 0; i < kPairs; ++i) {
    blocks.push_back({0x00, headerData(3, "n" + std::to_string(i), 300, 32768, 32768)});
    blocks.push_back({0xFF, patternBytes(300, static_cast<std::uint8_t>(i + 1))});
  }
  const Bytes tape = tapImage(blocks);
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    writeFile(dir / "long.tap", tape);
    RunOptions options;
    options.interruptWhenOutputHas = "Code file";
    options.interruptSignal = signal;
    options.timeout = std::chrono::seconds(120);
    const RunResult run = runIn(dir, "reelcut", {"long.tap"}, options);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 128 + signal);
    EXPECT_TRUE(run.out.ends_with("\n"));
    EXPECT_EQ(run.out.find("^C"), std::string::npos);
    EXPECT_FALSE(holdsTemporaries(dir.path()));
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename() == "long.tap") continue;
      ++files;
      EXPECT_EQ(fs::file_size(entry.path()), 17u + 512u) << entry.path();
    }
    const std::size_t listed = countOf(run.out, "Code file   : ");
    ASSERT_LT(files, std::size_t{kPairs}) << "the signal came after the whole tape";
    // Every pair with a file was listed, and at most one more.
    EXPECT_TRUE(listed == files || listed == files + 1) << listed << " listed, " << files;
  }
}

// --- 13: only the bytes the conversion uses are read -------------------------

TEST(MagsnapSafety, ReadsOnlyTheSnapshotWhateverFollowsIt) {
  const Bytes snapshot = buildSnapshot();
  const Bytes z80 = referenceZ80(snapshot);
  enum class Source {
    ZeroDevice,  // /dev/zero
    BigFile,     // a 4 GiB file, sparse past the snapshot
    OpenFifo,    // a FIFO holding the snapshot, whose writer stays open
  };
  const struct {
    const char* what;
    Source source;
    int status;
    std::string out;
  } cases[] = {
      {"/dev/zero", Source::ZeroDevice, 1, kBanner + "\n    Register block outside memory \n"},
      {"a 4 GiB file", Source::BigFile, 0, kBanner + kSignOff},
      // A read past the snapshot would wait for the writer for ever.
      {"a FIFO whose writer stays open", Source::OpenFifo, 0, kBanner + kSignOff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.source != Source::BigFile && runningUnderEmulator()) continue;
    TempDir dir;
    int writer = -1;
    switch (c.source) {
      case Source::ZeroDevice:
        fs::create_symlink("/dev/zero", dir / "game.$c");
        break;
      case Source::BigFile:
        writeFile(dir / "game.$c", snapshot);
        fs::resize_file(dir / "game.$c", std::uintmax_t{4} << 30);
        break;
      case Source::OpenFifo:
        // Open for reading too, so that the open does not wait for a reader;
        // the snapshot fits in the FIFO's buffer.
        ASSERT_EQ(mkfifo((dir / "game.$c").c_str(), 0600), 0);
        writer = ::open((dir / "game.$c").c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, snapshot.data(), snapshot.size()),
                  static_cast<ssize_t>(snapshot.size()));
        break;
    }
    RunOptions options;
    // Far less than the input: reading it whole fails for want of memory.
    if (!runningUnderEmulator()) options.memoryLimit = 512u << 20;
    options.timeout = std::chrono::seconds(10);
    const RunResult run = runIn(dir, "magsnap", {"game.$c"}, options);
    if (writer >= 0) ::close(writer);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_EQ(run.out, c.out);
    if (c.source != Source::ZeroDevice) {
      EXPECT_EQ(readFile(dir / "game.z80"), z80);
    }
  }
}

// --- The permissions of a finished file --------------------------------------

TEST(ReelcutSafety, FinishedFilesGetTheModeOfAPlainCreate) {
  REQUIRE_POSIX();
  const struct {
    const char* umask;
    unsigned mode;
  } masks[] = {{"000", 0666}, {"022", 0644}, {"077", 0600}};
  for (const auto& m : masks) {
    for (const char* program : {"magsnap", "reelcut"}) {
      SCOPED_TRACE(std::string(program) + " under umask " + m.umask);
      TempDir dir;
      writeFile(dir / "game.$c", buildSnapshot());
      writeFile(dir / "t.tap", codeTape("code", 1, 10));
      const std::string output = program == std::string("magsnap") ? "game.z80" : "code___0.$C";
      // An earlier file of another mode is replaced by one of the plain mode.
      writeFile(dir / output, "earlier");
      fs::permissions(dir / output, fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::owner_exec | fs::perms::others_all);
      const std::string input = program == std::string("magsnap") ? "game.$c" : "t.tap";
      const RunResult run =
          runCommandIn(dir, {"sh", "-c", std::string("umask ") + m.umask + "; exec \"$0\" \"$1\"",
                             programPath(program), input});
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      struct stat info;
      ASSERT_EQ(::stat((dir / output).c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, m.mode);
    }
  }
}

}  // namespace
}  // namespace zx::test
