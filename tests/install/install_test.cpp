// The installed tree: `cmake --install` into a temporary prefix puts the three
// programs into bin/ and their manual pages into man1/, and each installed
// program answers --version and converts a sample.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPrograms = {"magsnap", "qtztap", "reelcut"};

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    const RunResult r = runCommand(
        {ZXCONV_CMAKE_COMMAND, "--install", ZXCONV_BUILD_DIR, "--prefix", prefix_.str()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The programs are run from the installed tree from here on.
    ::setenv("ZXCONV_PROGRAM_DIR", (prefix_ / ZXCONV_INSTALL_BINDIR).c_str(), 1);
  }
  fs::path man1() const { return prefix_ / ZXCONV_INSTALL_MANDIR / "man1"; }

  TempDir prefix_;
};

TEST_F(Installed, ProgramsAndManualPagesOnly) {
  std::vector<std::string> names;
  for (const std::string& program : kPrograms) {
    const fs::path path = programPath(program);
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none) << path;
    names.push_back(fs::path(path).filename().string());
  }
  EXPECT_EQ(listDir(prefix_ / ZXCONV_INSTALL_BINDIR), names);

  // The pages are compressed where gzip was found at configuration time.
  const std::string suffix = ZXCONV_GZIP_FOUND ? ".1.gz" : ".1";
  std::vector<std::string> pages;
  for (const std::string& program : kPrograms) pages.push_back(program + suffix);
  EXPECT_EQ(listDir(man1()), pages);
}

TEST_F(Installed, PagesAreTheOnesOfTheSourceTree) {
  for (const std::string& program : kPrograms) {
    const std::string page = sourceDir() + "/man/" + program + ".1";
    if (ZXCONV_GZIP_FOUND) {
      const RunResult r = runCommand({"gzip", "-dc", (man1() / (program + ".1.gz")).string()});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(bytesOf(r.out), readFile(page)) << program;
    } else {
      EXPECT_EQ(readFile(man1() / (program + ".1")), readFile(page)) << program;
    }
  }
}

TEST_F(Installed, EachProgramAnswersVersion) {
  for (const std::string& program : kPrograms) {
    const RunResult r = runProgram(program, {"--version"});
    EXPECT_EQ(r.status, 0) << program;
    EXPECT_EQ(r.out, program + " (zxconv) " ZXCONV_VERSION "\n");
  }
}

// The road of the samples: the snapshot to a Z80 file, the tape to a TAP
// image, and that image to Hobeta files, all with the installed programs.
TEST_F(Installed, EachProgramConvertsASample) {
  TempDir work;
  RunOptions options;
  options.cwd = work.str();
  writeFile(work / "game.$c", readFile(sourceDir() + "/samples/game.$c"));
  writeFile(work / "hello.qtz", readFile(sourceDir() + "/samples/hello.qtz"));

  const RunResult snapshot = runProgram("magsnap", {"game.$c"}, options);
  EXPECT_EQ(snapshot.status, 0) << snapshot.out << snapshot.err;
  EXPECT_EQ(readFile(work / "game.z80").size(), 49182u);

  options.input = "hello.qtz\nhello.tap\n";
  const RunResult tape = runProgram("qtztap", {}, options);
  EXPECT_EQ(tape.status, 0) << tape.out;
  EXPECT_NE(tape.out.find(" ALL DONE\n"), std::string::npos) << tape.out;
  EXPECT_EQ(readFile(work / "hello.tap").size(), readFile(work / "hello.qtz").size());

  options.input.clear();
  const RunResult split = runProgram("reelcut", {"hello.tap"}, options);
  EXPECT_EQ(split.status, 0) << split.out;
  EXPECT_EQ(listDir(work.path()),
            (std::vector<std::string>{"border_1.$C", "game.$c", "game.z80", "hello.qtz",
                                      "hello.tap", "hello__0.$B"}));
}

}  // namespace
}  // namespace zx::test
