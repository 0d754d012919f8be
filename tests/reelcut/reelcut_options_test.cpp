// reelcut's command lines near --help and --version: every other command line
// keeps its meaning, and a tape named like an option is still split. (The
// answers themselves: tests/platform/standard_options_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

// With more parameters, or as a near miss, the word is a tape name that
// fails the ".tap" test, exactly as before the options existed.
TEST(ReelcutOptions, OtherCommandLinesKeepTheirMeaning) {
  const std::vector<std::vector<std::string>> cases = {
      {"--help", "x"}, {"--version", "out"}, {"./--help"}, {"--HELP"}, {"--help.bak"},
  };
  for (const auto& args : cases) {
    TempDir dir;
    const RunResult r = runIn(dir, "reelcut", args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, " No infile or no tap format !\n") << args[0];
    EXPECT_TRUE(listDir(dir.path()).empty()) << args[0];
  }
}

TEST(ReelcutOptions, TapeNamedLikeAnOptionIsSplit) {
  TempDir dir;
  const std::vector<std::uint8_t> tape = TapeBuilder().pair(3, "screen", patternBytes(10)).bytes();
  writeFile(dir / "--version.tap", tape);
  const RunResult r = runIn(dir, "reelcut", {"--version.tap"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"--version.tap", "screen_0.$C"}));
}

}  // namespace
}  // namespace zx::test
