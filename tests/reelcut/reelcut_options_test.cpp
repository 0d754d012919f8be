// reelcut's --help and --version: each answers only as the whole command line,
// on standard output with status 0; every other command line keeps its
// meaning, and a tape named like an option is still split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

TEST(ReelcutOptions, HelpAndVersionAnswerAlone) {
  TempDir dir;
  const RunResult help = runIn(dir, "reelcut", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: reelcut [/n | -n] TAPE.tap [OUTNAME]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("  --version  show the version and exit\n"), std::string::npos);
  EXPECT_EQ(help.err, "");

  const RunResult version = runIn(dir, "reelcut", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "reelcut (zxconv) " ZXCONV_VERSION "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_TRUE(listDir(dir.path()).empty());
}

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
