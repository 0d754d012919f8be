// reelcut's reasons on standard error: every failure, besides its message on
// the console (standard output, byte for byte as it always was), gives one
// line "reelcut: NAME: REASON", so that a run whose output is redirected
// still says why it failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kNotATape = " No infile or no tap format !\n";

std::string listing(const std::string& label, const std::string& name, int length) {
  std::string line = label + name + std::string(10 - name.size(), ' ');
  return line + "Lenght:  " + std::to_string(length) + "  bytes. Start1:  0 Start2:  0\n";
}

TEST(ReelcutReasons, EachFailureSaysWhy) {
  const struct {
    const char* what;
    Lines args;
    void (*arrange)(const TempDir&);
    std::string out;
    std::string err;
    bool posixOnly;
  } cases[] = {
      // The causes that share the console's one message.
      {"no .tap ending",
       {"GAME.TAPE"},
       [](const TempDir& d) { writeFile(d / "GAME.TAPE", TapeBuilder().bytes()); },
       kNotATape,
       "reelcut: GAME.TAPE: the name does not end in .tap or .tzx\n",
       false},
      {"no such file",
       {"missing.tap"},
       [](const TempDir&) {},
       kNotATape,
       "reelcut: missing.tap: No such file or directory\n",
       false},
      {"no such directory",
       {"none/x.tap"},
       [](const TempDir&) {},
       kNotATape,
       "reelcut: none/x.tap: No such file or directory\n",
       false},
      {"a directory",
       {"dir.tap"},
       [](const TempDir& d) { fs::create_directory(d / "dir.tap"); },
       kNotATape,
       "reelcut: dir.tap: Is a directory\n",
       false},
      {"a file in the path",
       {"afile/x.tap"},
       [](const TempDir& d) { writeFile(d / "afile", std::string("x")); },
       kNotATape,
       "reelcut: afile/x.tap: Not a directory\n",
       true},
      // The causes the console already names.
      {"a tape cut short",
       {"t.tap"},
       [](const TempDir& d) {
         writeFile(d / "t.tap", TapeBuilder().pair(3, "cut", patternBytes(50)).cut(10).bytes());
       },
       listing("Code file   : ", "cut", 50) + " Tape ends inside a block\n",
       "reelcut: t.tap: the tape ends inside a block\n",
       false},
      {"a pair too long",
       {"t.tap"},
       [](const TempDir& d) {
         writeFile(d / "t.tap", TapeBuilder().pair(3, "huge", patternBytes(65281)).bytes());
       },
       listing("Code file   : ", "huge", 65281) + " Too long for a Hobeta file\n",
       "reelcut: huge___0.$C: 65281 bytes are too long for a Hobeta file (at most 65280)\n",
       false},
      {"a file that cannot be written",
       {"t.tap"},
       [](const TempDir& d) {
         writeFile(d / "t.tap", TapeBuilder().pair(0, "prog", {1}).bytes());
         fs::create_directory(d / "prog___0.$B");
       },
       listing("Program     : ", "prog", 1) + " Cannot write prog___0.$B: Permission denied\n",
       "reelcut: prog___0.$B: Is a directory\n",
       false},
      // Pair 242 gets the name of pair 1 again, whose file it keeps. (Where
      // the file system ignores case, pairs 36 to 60 meet 11 to 35 first.)
      {"a name an earlier pair of the run took",
       {"t.tap"},
       [](const TempDir& d) {
         TapeBuilder tape;
         for (int i = 0; i < 242; ++i) tape.pair(3, "n", {static_cast<std::uint8_t>(i)});
         writeFile(d / "t.tap", tape.bytes());
       },
       [] {
         std::string out;
         for (int i = 0; i < 242; ++i) out += listing("Code file   : ", "n", 1);
         return out + " Cannot write n______0.$C: File exists\n";
       }(),
       "reelcut: n______0.$C: File exists (written by an earlier pair of this tape)\n",
       true},
      {"a file in the directory given",
       {"-d", "out", "t.tap"},
       [](const TempDir& d) {
         writeFile(d / "t.tap", TapeBuilder().pair(0, "prog", {1}).bytes());
         fs::create_directories(d / "out" / "prog___0.$B");
       },
       listing("Program     : ", "prog", 1) + " Cannot write out/prog___0.$B: Permission denied\n",
       "reelcut: out/prog___0.$B: Is a directory\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.posixOnly && runningUnderEmulator()) continue;
    TempDir dir;
    c.arrange(dir);
    const RunResult r = runIn(dir, "reelcut", c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// Returns the path of something this process may not open for reading, made
// in `dir` as `name`, or "" when there is none: a file without permissions,
// or, for root, whom no file's permissions stop, a link to a kernel setting
// that can only be written.
std::string unreadable(const TempDir& dir, const std::string& name) {
  const fs::path path = dir / name;
  if (::geteuid() != 0) {
    writeFile(path, TapeBuilder().pair(3, "x", {1}).bytes());
    fs::permissions(path, fs::perms::none);
  } else {
    for (const char* setting : {"/proc/sys/vm/drop_caches", "/proc/sys/vm/compact_memory"}) {
      const int fd = ::open(setting, O_RDONLY);
      if (fd >= 0) ::close(fd);
      if (fd < 0 && errno == EACCES) {
        fs::create_symlink(setting, path);
        break;
      }
    }
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) ::close(fd);
  return fd < 0 && errno == EACCES ? path.string() : std::string();
}

TEST(ReelcutReasons, PermissionDenied) {
  if (runningUnderEmulator()) GTEST_SKIP() << "POSIX permissions";
  TempDir dir;
  if (unreadable(dir, "locked.tap").empty()) GTEST_SKIP() << "nothing here refuses reading";
  const RunResult r = runIn(dir, "reelcut", {"locked.tap"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kNotATape);
  EXPECT_EQ(r.err, "reelcut: locked.tap: Permission denied\n");
}

TEST(ReelcutReasons, SuccessSaysNothing) {
  TempDir dir;
  writeFile(dir / "t.tap", TapeBuilder().pair(3, "code", {1}).block(0xFF, {2}).bytes());
  const RunResult r = runIn(dir, "reelcut", {"t.tap"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Where standard output and error are one file, each reason stands right
// after the console's message it belongs to.
TEST(ReelcutReasons, ReasonsFollowTheirMessages) {
  if (runningUnderEmulator()) GTEST_SKIP() << "needs a POSIX shell";
  TempDir dir;
  writeFile(dir / "t.tap", TapeBuilder()
                               .pair(3, "huge", patternBytes(65281))
                               .pair(0, "prog", {1})
                               .pair(3, "cut", patternBytes(50))
                               .cut(10)
                               .bytes());
  const RunResult r = runCommandIn(dir, {"sh", "-c", "\"$0\" t.tap 2>&1", programPath("reelcut")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, listing("Code file   : ", "huge", 65281) + " Too long for a Hobeta file\n" +
                       "reelcut: huge___0.$C: 65281 bytes are too long for a Hobeta file (at most "
                       "65280)\n" +
                       listing("Program     : ", "prog", 1) + listing("Code file   : ", "cut", 50) +
                       " Tape ends inside a block\n" +
                       "reelcut: t.tap: the tape ends inside a block\n");
}

}  // namespace
}  // namespace zx::test
