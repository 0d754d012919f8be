// magsnap's command lines near --help and --version: every other command line
// keeps its meaning. (The answers themselves: tests/platform/
// standard_options_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

const std::string kBanner =
    "Emulation's ZX Spectrum  ORVA 1.41 \n"
    "Load 'Magic ZX' format 'Hobeta' in ORVA\n\n"
    "File   @.Z80    =    @.$C \n"
    "      49182 b   =    49169 b   \n\n";

// Near misses and longer command lines name input files, as before: here
// ones that do not exist, each tried in turn.
TEST(MagsnapOptions, OtherCommandLinesKeepTheirMeaning) {
  const std::vector<std::vector<std::string>> cases = {
      // -h alone is --help; a file of that name is ./-h.
      {"--help", "x"}, {"x", "--version"}, {"./--help"}, {"--HELP"}, {"./-h"}, {"--help="},
  };
  for (const auto& args : cases) {
    TempDir dir;
    const RunResult r = runIn(dir, "magsnap", args);
    std::string out, err;
    for (const std::string& arg : args) {
      out += kBanner;
      err += arg + ": No such file or directory\n";
    }
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, out) << args[0];
    EXPECT_EQ(r.err, err);
    EXPECT_TRUE(listDir(dir.path()).empty()) << args[0];
  }
}

// A snapshot whose name starts like an option still converts.
TEST(MagsnapOptions, SnapshotNamedLikeAnOptionConverts) {
  TempDir dir;
  writeFile(dir / "--version.$c", readFile(sourceDir() + "/samples/game.$c"));
  const RunResult r = runIn(dir, "magsnap", {"--version.$c"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind(kBanner, 0), 0u);
  EXPECT_EQ(readFile(dir / "--version.z80").size(), 49182u);
}

// An answer that standard output cannot take is not a success.
TEST(MagsnapOptions, AnswerThatCannotBeWrittenFails) {
  if (runningUnderEmulator()) GTEST_SKIP() << "needs /dev/full";
  const RunResult r =
      runCommand({"sh", "-c", "\"$0\" --version >/dev/full", programPath("magsnap")});
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace zx::test
