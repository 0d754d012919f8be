// What the programs do with what already stands at an output's name, run as
// a user runs them, each case in a directory of its own: devices, FIFOs and
// sockets are never replaced, a device or FIFO the user names as an image is
// written as it stands, and a file system that takes no files is reported as
// what it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "formats/hobeta.hpp"
#include "formats/tap.hpp"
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

// A tape of one code file "code" of 100 bytes, and its listing line.
Bytes oneCodeFile() {
  return tapImage({{0x00, headerData(3, "code", 100, 32768, 32768)}, {0xFF, patternBytes(100, 1)}});
}
const std::string kListing =
    "Code file   : code      Lenght:  100  bytes. Start1:  32768 Start2:  32768\n";

bool holdsTemporaries(const fs::path& dir) {
  for (const std::string& name : listDir(dir)) {
    if (name.starts_with(".zxconv-")) return true;
  }
  return false;
}

// --- Devices, FIFOs and sockets at a name the program made -----------------

// A name that the tape or the snapshot's name gives, at which another program
// keeps a FIFO or a device, is refused: it is never replaced by the output.
TEST(OutputSafety, FifoOrDeviceAtAHobetaOrZ80NameIsNeverReplaced) {
  REQUIRE_POSIX();
  enum class Plant { Fifo, CharacterDevice };
  for (const Plant plant : {Plant::Fifo, Plant::CharacterDevice}) {
    for (const char* program : {"reelcut", "magsnap"}) {
      const bool reelcut = program == std::string("reelcut");
      SCOPED_TRACE(std::string(program) + (plant == Plant::Fifo ? ", FIFO" : ", device"));
      TempDir dir;
      const std::string output = reelcut ? "code___0.$C" : "game.z80";
      const fs::path at = dir / output;
      if (plant == Plant::Fifo) {
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
      } else if (::mknod(at.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) {
        GTEST_SKIP() << "no device node can be made here (not root)";
      }
      writeFile(dir / "t.tap", oneCodeFile());
      writeFile(dir / "game.$c", buildSnapshot());
      RunOptions options;
      options.timeout = std::chrono::seconds(10);  // never waits for a FIFO's reader
      const RunResult run = runIn(dir, program, {reelcut ? "t.tap" : "game.$c"}, options);
      EXPECT_FALSE(run.timedOut);
      EXPECT_EQ(run.status, 1);
      if (reelcut) {
        EXPECT_EQ(run.out, kListing + " Cannot write code___0.$C: Not a regular file\n");
        EXPECT_EQ(run.err, "reelcut: code___0.$C: Not a regular file\n");
      } else {
        EXPECT_EQ(run.out, kBanner);
        EXPECT_EQ(run.err, "game.z80: Not a regular file\n");
      }
      const auto status = fs::symlink_status(at);
      EXPECT_EQ(status.type(),
                plant == Plant::Fifo ? fs::file_type::fifo : fs::file_type::character);
      EXPECT_FALSE(holdsTemporaries(dir.path()));
    }
  }
}

// --- A device or FIFO named as the image ---------------------------------------

// The image of a tape named `name` (a TRD image takes its label from it),
// from a run that writes it to a plain file.
Bytes imageOf(const char* option, const Bytes& tape, const std::string& name) {
  TempDir dir;
  writeFile(dir / "t.tap", tape);
  const RunResult run = runIn(dir, "reelcut", {option, name, "t.tap"});
  EXPECT_EQ(run.status, 0) << run.err;
  return readFile(dir / name);
}

TEST(OutputSafety, ImageNamedAsADeviceOrFifoIsWrittenAsItStands) {
  REQUIRE_POSIX();
  const Bytes tape = oneCodeFile();
  for (const char* option : {"--scl", "--trd"}) {
    SCOPED_TRACE(option);
    {
      SCOPED_TRACE("/dev/null and a link to it");
      TempDir dir;
      writeFile(dir / "t.tap", tape);
      fs::create_symlink("/dev/null", dir / "null.img");
      for (const char* name : {"/dev/null", "null.img"}) {
        const RunResult run = runIn(dir, "reelcut", {option, name, "t.tap"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, kListing);
        EXPECT_EQ(run.err, "");
      }
      EXPECT_TRUE(fs::is_character_file("/dev/null"));
      EXPECT_TRUE(fs::is_symlink(dir / "null.img"));
      EXPECT_EQ(listDir(dir.path()), (Lines{"null.img", "t.tap"}));
    }
    {
      SCOPED_TRACE("standard output through a link");
      TempDir dir;
      writeFile(dir / "t.tap", tape);
      fs::create_symlink("/proc/self/fd/1", dir / "o.img");
      const RunResult run = runIn(dir, "reelcut", {option, "o.img", "t.tap"});
      EXPECT_EQ(run.status, 0) << run.err;
      const Bytes image = imageOf(option, tape, "o.img");
      // The listing and the image share the stream, the image written
      // after the walk.
      EXPECT_EQ(run.out.size(), kListing.size() + image.size());
      EXPECT_NE(run.out.find(std::string(image.begin(), image.end())), std::string::npos);
      EXPECT_TRUE(fs::is_symlink(dir / "o.img"));
    }
    {
      SCOPED_TRACE("a FIFO another program reads");
      TempDir dir;
      writeFile(dir / "t.tap", tape);
      ASSERT_EQ(::mkfifo((dir / "pipe.img").c_str(), 0600), 0);
      Bytes read;
      std::thread reader([&] { read = readFile(dir / "pipe.img"); });
      const RunResult run = runIn(dir, "reelcut", {option, "pipe.img", "t.tap"});
      // A run that never opened the FIFO leaves the reader waiting: let it go.
      if (const int writer = ::open((dir / "pipe.img").c_str(), O_WRONLY | O_NONBLOCK);
          writer >= 0) {
        ::close(writer);
      }
      reader.join();
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(read, imageOf(option, tape, "pipe.img"));
      EXPECT_TRUE(fs::is_fifo(dir / "pipe.img"));
    }
  }
}

// --- An existing disk image ---------------------------------------------------

const std::string kImageKept =
    "reelcut: d.img: left as it was; the pairs read before the failure were not kept\n";

// An existing image is replaced only by a run that read its tape to the end
// (a pair that finds no room is no such failure); after any other walk it
// stays byte for byte, and standard error says so last. Where none stood, the
// image of the pairs found is written as before. Standard output and the
// status are the same either way.
TEST(OutputSafety, ReelcutReplacesAnImageOnlyAfterTheWholeTape) {
  REQUIRE_POSIX();
  const auto pairs = [](int count, std::uint16_t size) {
    std::vector<QtzBlock> blocks;
    for (int i = 0; i < count; ++i) {
      blocks.push_back({0x00, headerData(3, "n" + std::to_string(i), size, 32768, 32768)});
      blocks.push_back({0xFF, patternBytes(size, static_cast<std::uint8_t>(i))});
    }
    return tapImage(blocks);
  };
  Bytes cut = pairs(2, 100);
  cut.resize(cut.size() - 30);
  // An unknown TZX block after one pair.
  Bytes unknown = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
  for (const auto& block :
       std::vector<Bytes>{headerData(3, "n0", 10, 32768, 32768), patternBytes(10, 1)}) {
    const std::uint8_t flag = unknown.size() == 10 ? 0x00 : 0xFF;
    const Bytes body = [&] {
      Bytes b{flag};
      b.insert(b.end(), block.begin(), block.end());
      b.push_back(tapChecksum(flag, block));
      return b;
    }();
    unknown.insert(unknown.end(), {0x10, 0xE8, 0x03, static_cast<std::uint8_t>(body.size()), 0});
    unknown.insert(unknown.end(), body.begin(), body.end());
  }
  unknown.insert(unknown.end(), {0x7E, 0, 0, 0, 0});
  const struct {
    const char* what;
    const char* tape;  // its name: .tap or .tzx
    Bytes bytes;       // empty: a link to /proc/self/mem, whose reads fail
    bool whole;        // read to the end: the earlier image is replaced
    int status;
    const char* second = nullptr;  // a further tape of the run
  } cases[] = {
      {"the whole tape", "t.tap", pairs(2, 100), true, 0},
      // 2544 sectors at most: the eleventh pair of 254 finds none.
      {"a pair that finds no room", "t.tap", pairs(11, 65000), true, 1},
      {"a tape cut short", "t.tap", cut, false, 1},
      {"an unknown TZX block", "t.tzx", unknown, false, 1},
      {"a read error", "t.tap", {}, false, 1},
      // A second tape that cannot be opened: the run did not read all its tapes.
      {"a second tape missing", "t.tap", pairs(2, 100), false, 1, "missing.tap"},
  };
  for (const auto& c : cases) {
    if (c.bytes.empty() && !fs::exists("/proc/self/mem")) continue;
    RunResult runs[2];
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (earlier ? ", over an earlier image" : ""));
      TempDir dir;
      if (c.bytes.empty()) {
        fs::create_symlink("/proc/self/mem", dir / c.tape);
      } else {
        writeFile(dir / c.tape, c.bytes);
      }
      if (earlier) writeFile(dir / "d.img", std::string("earlier image"));
      Lines args = {"--trd", "d.img", c.tape};
      if (c.second != nullptr) args.push_back(c.second);
      runs[earlier] = runIn(dir, "reelcut", args);
      const RunResult& run = runs[earlier];
      EXPECT_EQ(run.status, c.status) << run.err;
      EXPECT_EQ(listDir(dir.path()), (Lines{"d.img", c.tape}));
      if (earlier && !c.whole) {
        EXPECT_EQ(readFile(dir / "d.img"), bytesOf("earlier image"));
        EXPECT_TRUE(run.err.ends_with(kImageKept)) << run.err;
      } else {
        EXPECT_EQ(fs::file_size(dir / "d.img"), 2544u * 256u + 16u * 256u);  // a whole TRD image
        EXPECT_EQ(run.err.find("left as it was"), std::string::npos) << run.err;
      }
    }
    SCOPED_TRACE(c.what);
    EXPECT_EQ(runs[1].out, runs[0].out);
    EXPECT_EQ(runs[1].err, runs[0].err + (c.whole ? "" : kImageKept));
  }
}

// --- qtztap's target -----------------------------------------------------------

const std::string kLeftAsItWas =
    "qtztap: old.tap: left as it was; the blocks converted before the failure were not kept\n";

// An existing target is replaced only by a conversion that ends well; after
// any other end it stays byte for byte, no fresh file stays, and standard
// error says so last. Where no file stood, the target keeps what was
// converted. Standard output and the status are the same either way.
TEST(OutputSafety, QtztapReplacesAnExistingTargetOnlyWhenItEndsWell) {
  REQUIRE_POSIX();
  std::vector<QtzBlock> many(200000, QtzBlock{0xFF, patternBytes(30, 3), 0});
  Bytes cut = qtzTape({{0x00, patternBytes(17, 1), 0}, {0xFF, patternBytes(50, 2), 0}});
  cut.resize(cut.size() - 10);
  Bytes tooLong = qtzTape({{0x00, patternBytes(17, 1), 0}});
  for (const std::uint8_t b : {0xFE, 0xFF, 0xFF}) tooLong.push_back(b);  // 65534 data bytes
  tooLong.resize(tooLong.size() + 65535, 0);
  const struct {
    const char* what;
    Bytes source;
    int status;
    bool good;
    int signal = 0;           // sent once the count shows
    const char* output = "";  // standard output ("": a pipe; "closed": a closed pipe)
  } cases[] = {
      {"a conversion that ends well", qtzTape({{0xFF, patternBytes(50, 2), 0}}), 0, true},
      {"a tape cut short", cut, 100, false},
      {"a block too long", tooLong, 1, false},
      {"Ctrl+C", qtzTape(many), 255, false, SIGINT},
      {"SIGTERM", qtzTape(many), 143, false, SIGTERM},
      {"SIGHUP", qtzTape(many), 129, false, SIGHUP},
      {"a full standard output", qtzTape(many), 1, false, 0, "/dev/full"},
      {"a closed standard output", qtzTape(many), 1, false, 0, "closed"},
  };
  for (const auto& c : cases) {
    RunResult runs[2];
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (earlier ? ", over an earlier target" : ""));
      TempDir dir;
      writeFile(dir / "new.qtz", c.source);
      if (earlier) writeFile(dir / "old.tap", std::string("earlier"));
      RunOptions options;
      options.timeout = std::chrono::seconds(60);
      if (c.signal != 0) {
        options.interruptWhenOutputHas = "Bytes processed: ";
        options.interruptSignal = c.signal;
      }
      options.outputPipeClosed = c.output == std::string("closed");
      if (!options.outputPipeClosed) options.outputFile = c.output;
      const RunResult run = runIn(dir, "qtztap", {"new.qtz", "old.tap"}, options);
      runs[earlier] = run;
      ASSERT_FALSE(run.timedOut);
      EXPECT_EQ(run.status, c.status) << run.err;
      EXPECT_EQ(listDir(dir.path()), (Lines{"new.qtz", "old.tap"}));
      if (c.good) {
        EXPECT_EQ(readFile(dir / "old.tap"), tapImage({{0xFF, patternBytes(50, 2), 0}}));
        EXPECT_EQ(run.err, "");
      } else if (earlier) {
        EXPECT_EQ(readFile(dir / "old.tap"), bytesOf("earlier"));
        EXPECT_TRUE(run.err.ends_with(kLeftAsItWas)) << run.err;
        EXPECT_EQ(run.err.find(kLeftAsItWas), run.err.size() - kLeftAsItWas.size());
      } else {
        // What the conversion stored (nothing, where standard output failed
        // at the first line), as a target of its own.
        EXPECT_EQ(fs::file_size(dir / "old.tap") == 0, c.output[0] != '\0');
        EXPECT_EQ(run.err.find("left as it was"), std::string::npos) << run.err;
      }
    }
    SCOPED_TRACE(c.what);
    if (c.signal == 0) {
      EXPECT_EQ(runs[1].out, runs[0].out);
      EXPECT_EQ(runs[1].err, runs[0].err + (c.good ? "" : kLeftAsItWas));
    }
  }
}

// After a block too long, the target is still closed as any other: a close
// that fails (strace makes the system's close of the target say EIO) ends the
// run with its report, and the target keeps the blocks before the long one.
TEST(OutputSafety, QtztapReportsAFailedCloseAfterABlockTooLong) {
  REQUIRE_POSIX();
  if (!haveCommand("strace")) GTEST_SKIP() << "strace not installed";
  Bytes tape = qtzTape({{0x00, patternBytes(17, 1), 0}});
  for (const std::uint8_t b : {0xFE, 0xFF, 0xFF}) tape.push_back(b);  // 65534 data bytes
  tape.resize(tape.size() + 65535, 0);
  TempDir dir;
  writeFile(dir / "too.qtz", tape);
  const std::string target = (fs::canonical(dir.path()) / "old.tap").string();
  const RunResult run = runCommandIn(
      dir, {"strace", "-f", "-qq", "-o", "/dev/null", "-P", target, "-e", "trace=close", "-e",
            "inject=close:error=EIO", programPath("qtztap"), "too.qtz", "old.tap"});
  EXPECT_EQ(run.status, 162) << run.out << run.err;
  EXPECT_TRUE(
      std::regex_search(run.out, std::regex("\nBlock too long for a tap file \\(65534 bytes\\)\n"
                                            "Runtime error 162 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$")))
      << run.out;
  EXPECT_TRUE(run.err.ends_with("qtztap: old.tap: Input/output error\n")) << run.err;
  EXPECT_EQ(readFile(dir / "old.tap"), tapImage({{0x00, patternBytes(17, 1), 0}}));
}

// --- A file system that takes no files -----------------------------------------

// Runs `script` with sh in `dir`, after making `dir`/ro a read-only view of
// `dir`/files (a private mount, in a namespace of the run's own), "$0" being
// the path of reelcut. Returns false, having run nothing, where no such mount
// can be made.
bool runOnReadOnlyMount(const TempDir& dir, const std::string& script, RunResult* run) {
  if (!haveCommand("unshare")) return false;
  fs::create_directory(dir / "ro");
  const std::string whole =
      "mount --bind files ro 2>/dev/null && mount -o remount,ro,bind ro 2>/dev/null || exit 200\n"
      "cd ro\n" +
      script;
  *run = runCommandIn(dir, {"unshare", "-rm", "sh", "-c", whole, programPath("reelcut")});
  return run->status != 200;
}

TEST(OutputSafety, ReadOnlyFileSystemIsReportedAsSuch) {
  REQUIRE_POSIX();
  const struct {
    const char* what;
    std::string args;
    bool earlier;  // a file of an earlier run stands at the name
    std::string out;
    std::string err;
  } cases[] = {
      {"a Hobeta file", "t.tap", false, kListing + " Cannot write code___0.$C: Permission denied\n",
       "reelcut: code___0.$C: Read-only file system\n"},
      {"a Hobeta file over an earlier one", "t.tap", true,
       kListing + " Cannot write code___0.$C: Permission denied\n",
       "reelcut: code___0.$C: Read-only file system\n"},
      {"an image", "--scl d.scl t.tap", false, " Cannot write d.scl: Permission denied\n",
       "reelcut: d.scl: Read-only file system\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir / "files");
    writeFile(dir / "files" / "t.tap", oneCodeFile());
    if (c.earlier) writeFile(dir / "files" / "code___0.$C", std::string("earlier"));
    RunResult run;
    if (!runOnReadOnlyMount(dir, "exec \"$0\" " + c.args, &run)) {
      GTEST_SKIP() << "no private mount can be made here";
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(listDir(dir / "files").size(), c.earlier ? 2u : 1u);
  }
}

}  // namespace
}  // namespace zx::test
