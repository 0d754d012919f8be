// Files that only the system can set up for a run: outputs that the mode of
// a file or directory forbids a user to write (the suite runs as root, whom
// no mode stops, so these run as another user), files on two fresh file
// systems whose numbers there equal those of the tape or of /dev/null, and
// a block device as qtztap's source.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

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

// The user whom root's runs take on: nobody.
constexpr uid_t kOtherUser = 65534;

// A tape of one program "prog" of one byte, and its listing line.
Bytes oneProgramTape() {
  return tapImage({{0x00, headerData(0, "prog", 1, 10, 1)}, {0xFF, {0x2A}}});
}
const std::string kProgramLine =
    "Program     : prog      Lenght:  1  bytes. Start1:  10 Start2:  1\n";

// Gives `path` and everything under it to `user`.
void giveTo(const fs::path& path, uid_t user) {
  ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path;
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0) << entry.path();
  }
}

// Returns the words that run `program` with `args` as a user whom the modes
// of files stop: this user, or for root the user nobody (through setpriv),
// to whom `work` is then given. Nothing when that user cannot run it.
std::optional<Lines> asModeBoundUser(const fs::path& work, const std::string& program,
                                     const Lines& args) {
  Lines words;
  if (::geteuid() == 0) {
    if (!haveCommand("setpriv")) return std::nullopt;
    words = {"setpriv", "--reuid=" + std::to_string(kOtherUser),
             "--regid=" + std::to_string(kOtherUser), "--clear-groups"};
    giveTo(work, kOtherUser);
  }
  words.push_back(programPath(program));
  Lines probe = words;
  probe.push_back("--version");
  if (runCommand(probe).status != 0) return std::nullopt;
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// The run-time failure report's code location, which other tests pin, made
// one text here.
std::string withoutLocation(const std::string& text) {
  return std::regex_replace(text, std::regex("at [0-9A-F]{4}:[0-9A-F]{4}\\."), "at SSSS:OOOO.");
}

// An output that the user may not write, whether the file's mode or its
// directory's forbids it, is refused as the system refuses it and left as
// it was: no program replaces it by a rename, which the directory would
// allow.
TEST(OutputAccess, AnOutputTheUserMayNotWriteIsRefusedAndLeftAsItWas) {
  REQUIRE_POSIX();
  const struct {
    const char* what;
    const char* program;
    Lines args;
    std::function<void(const fs::path&)> arrange;
    const char* locked;  // the file whose mode forbids writing, or "." for the directory
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"magsnap, a read-only Z80 file",
       "magsnap",
       {"game.$c"},
       [](const fs::path& work) {
         writeFile(work / "game.$c", buildSnapshot());
         writeFile(work / "game.z80", std::string("earlier"));
       },
       "game.z80",
       1,
       kBanner,
       "game.z80: Permission denied\n"},
      {"reelcut, a read-only Hobeta file",
       "reelcut",
       {"t.tap"},
       [](const fs::path& work) {
         writeFile(work / "t.tap", oneProgramTape());
         writeFile(work / "prog___0.$B", std::string("earlier"));
       },
       "prog___0.$B",
       1,
       kProgramLine + " Cannot write prog___0.$B: Permission denied\n",
       "reelcut: prog___0.$B: Permission denied\n"},
      {"reelcut, a read-only disk image",
       "reelcut",
       {"--trd", "d.trd", "t.tap"},
       [](const fs::path& work) {
         writeFile(work / "t.tap", oneProgramTape());
         writeFile(work / "d.trd", std::string("earlier"));
       },
       "d.trd",
       1,
       " Cannot write d.trd: Permission denied\n",
       "reelcut: d.trd: Permission denied\n"},
      {"qtztap, a read-only TAP file",
       "qtztap",
       {"tape.qtz", "tape.tap"},
       [](const fs::path& work) {
         writeFile(work / "tape.qtz", qtzTape({{0xFF, patternBytes(5), 0}}));
         writeFile(work / "tape.tap", std::string("earlier"));
       },
       "tape.tap",
       5,
       "Runtime error 005 at SSSS:OOOO.\n",
       "qtztap: cannot create tape.tap: Permission denied\n"},
      {"reelcut, a directory the user may not write",
       "reelcut",
       {"t.tap"},
       [](const fs::path& work) { writeFile(work / "t.tap", oneProgramTape()); },
       ".",
       1,
       kProgramLine + " Cannot write prog___0.$B: Permission denied\n",
       "reelcut: prog___0.$B: Permission denied\n"},
      {"magsnap, a directory the user may not write",
       "magsnap",
       {"game.$c"},
       [](const fs::path& work) { writeFile(work / "game.$c", buildSnapshot()); },
       ".",
       1,
       kBanner,
       "game.z80: Permission denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path work = dir / "work";
    fs::create_directory(work);
    c.arrange(work);
    const Lines before = listDir(work);
    const std::optional<Lines> command = asModeBoundUser(work, c.program, c.args);
    if (!command) GTEST_SKIP() << "no user whom file modes stop can run the programs here";
    const fs::path locked = work / c.locked;
    const Bytes earlier = fs::is_directory(locked) ? Bytes() : readFile(locked);
    fs::permissions(locked, fs::is_directory(locked) ? fs::perms(0555) : fs::perms(0444));
    RunOptions options;
    options.cwd = work.string();
    const RunResult run = runCommand(*command, options);
    fs::permissions(work, fs::perms(0755));  // so that the directory can be removed
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(withoutLocation(run.out), c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(listDir(work), before);
    if (!fs::is_directory(locked)) {
      EXPECT_EQ(readFile(locked), earlier);
    }
  }
}

// Runs `script` with sh in `dir`, where two fresh file systems of the run's
// own are mounted at a/ and b/ first (a private mount, in a namespace of the
// run's own); "$0" is the path of `program`, and the shell function
// `at_number N PATH` makes PATH a file whose number on its file system is N.
// What a/ and b/ hold at the end is copied to `dir`/after. Returns false,
// having run nothing, where no such mounts can be made or the number is out
// of reach.
bool runOnFreshFileSystems(const TempDir& dir, const std::string& program,
                           const std::string& script, RunResult* run) {
  if (!haveCommand("unshare")) return false;
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  const std::string whole =
      "mount -t tmpfs zxconv-a a 2>/dev/null && mount -t tmpfs zxconv-b b 2>/dev/null ||"
      " exit 200\n"
      // A fresh file system numbers its files from 1 up: new files are made
      // until one gets N, which is kept under the name.
      "at_number() {\n"
      "  i=0\n"
      "  while [ $i -lt 1000 ]; do\n"
      "    : >\"$2.$i\"\n"
      "    if [ \"$(stat -c %i \"$2.$i\")\" = \"$1\" ]; then\n"
      "      mv \"$2.$i\" \"$2\" && rm -f \"$2\".* && return 0\n"
      "    fi\n"
      "    i=$((i + 1))\n"
      "  done\n"
      "  exit 201\n"
      "}\n" +
      script +
      "\nstatus=$?\n"
      "mkdir after && cp -a a b after/\n"
      "exit $status\n";
  *run = runCommandIn(dir, {"unshare", "-rm", "sh", "-c", whole, programPath(program)});
  return run->status != 200 && run->status != 201 && fs::is_directory(dir / "after");
}

// A file is told apart by its device as well as its number there: an output
// whose number equals that of the tape, on another file system, is no tape;
// a target whose number equals that of /dev/null, the console output, is
// no console output.
TEST(OutputIdentity, FilesOnTwoFileSystemsAreNeverTakenForOne) {
  REQUIRE_POSIX();
  const Bytes tape = oneProgramTape();
  const std::vector<QtzBlock> blocks = {{0xFF, patternBytes(5), 0}};
  const struct {
    const char* what;
    const char* program;
    std::string script;
    const char* output;  // in after/
    std::string out;     // the shell's standard output
    Bytes written;       // empty: the Hobeta file of the program
  } cases[] = {
      {"reelcut, a Hobeta file numbered as the tape",
       "reelcut",
       "cp t.tap a/t.tap && at_number \"$(stat -c %i a/t.tap)\" b/prog___0.\\$B\n"
       "\"$0\" -d b a/t.tap",
       "b/prog___0.$B",
       kProgramLine,
       {}},
      {"reelcut, a disk image numbered as the tape",
       "reelcut",
       "cp t.tap a/t.tap && at_number \"$(stat -c %i a/t.tap)\" b/d.trd\n"
       "\"$0\" --trd b/d.trd a/t.tap",
       nullptr,
       kProgramLine,
       {}},
      {"qtztap, a target numbered as /dev/null", "qtztap",
       "mkdir b/m && at_number \"$(stat -c %i /dev/null)\" b/m/b.tap\n"
       "\"$0\" small.qtz b/m/b.tap >/dev/null",
       "b/m/b.tap", "", tapImage(blocks)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir / "t.tap", tape);
    writeFile(dir / "small.qtz", qtzTape(blocks));
    RunResult run;
    if (!runOnFreshFileSystems(dir, c.program, c.script, &run)) {
      GTEST_SKIP() << "no fresh file system can be mounted here, or its numbers do not reach "
                      "those needed: "
                   << run.status << " " << run.err;
    }
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    if (c.output == nullptr) {
      EXPECT_GT(fs::file_size(dir / "after/b/d.trd"), 7u);  // an image, not the file made first
      continue;
    }
    const Bytes file = readFile(dir / "after" / c.output);
    if (c.written.empty()) {
      EXPECT_EQ(file.size(), 17u + 256u);
      EXPECT_TRUE(file.size() > 17 && file[17] == 0x2A);
    } else {
      EXPECT_EQ(file, c.written);
    }
  }
}

// A loop device: the losetup of a file, detached again at the end.
class LoopDevice {
 public:
  explicit LoopDevice(const fs::path& file) {
    const RunResult made = runCommand({"losetup", "--find", "--show", "--read-only", file});
    if (made.status == 0 && !made.out.empty()) path_ = made.out.substr(0, made.out.find('\n'));
  }
  ~LoopDevice() {
    if (!path_.empty()) runCommand({"losetup", "--detach", path_});
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A block device tells its size only by a seek to its end: the tape is
// still read from its start, whole.
TEST(QtztapSource, ABlockDeviceIsReadFromItsStart) {
  REQUIRE_POSIX();
  if (::geteuid() != 0 || !haveCommand("losetup")) GTEST_SKIP() << "loop devices need root";
  // 21 + 1003 bytes: a device holds whole sectors of 512 bytes.
  const std::vector<QtzBlock> blocks = {{0x00, headerData(3, "loop", 999), 0x11},
                                        {0xFF, patternBytes(999, 3), 0x22}};
  TempDir dir;
  const Bytes source = qtzTape(blocks);
  ASSERT_EQ(source.size(), 1024u);
  writeFile(dir / "tape.img", source);
  const LoopDevice device(dir / "tape.img");
  if (device.path().empty()) GTEST_SKIP() << "no loop device can be set up here";
  const RunResult run = runIn(dir, "qtztap", {device.path(), "out.tap"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Converting " + device.path() + " to out.tap (1024 bytes to go)\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with(" ALL DONE\n\n")) << run.out;
  EXPECT_EQ(readFile(dir / "out.tap"), tapImage(blocks));
}

}  // namespace
}  // namespace zx::test
