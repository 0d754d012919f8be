// qtztap's --help and --version: each answers only as the whole command line,
// on standard output with status 0, without the dialogue; any other arguments
// are not read, so the dialogue runs as it does without them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

RunResult qtztapIn(const TempDir& dir, const std::vector<std::string>& args,
                   const std::string& answers = "") {
  RunOptions options;
  options.input = answers;
  return runIn(dir, "qtztap", args, options);
}

TEST(QtztapOptions, HelpAndVersionAnswerAloneAndTouchNothing) {
  TempDir dir;
  writeFile(dir / "tape_zx.qtz", readFile(sourceDir() + "/samples/hello.qtz"));
  const RunResult help = qtztapIn(dir, {"--help"}, "\n\n");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: qtztap\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("  --help     show this help and exit\n"), std::string::npos);
  EXPECT_EQ(help.out.find("Source file name"), std::string::npos) << "no dialogue";
  EXPECT_EQ(help.err, "");

  const RunResult version = qtztapIn(dir, {"--version"}, "\n\n");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "qtztap (zxconv) " ZXCONV_VERSION "\n");
  EXPECT_EQ(version.err, "");
  // The preset target was never created.
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"tape_zx.qtz"});
}

TEST(QtztapOptions, OtherArgumentsAreNotRead) {
  TempDir plain;
  const RunResult expected = qtztapIn(plain, {});
  ASSERT_EQ(expected.status, 1);
  ASSERT_NE(expected.out.find("Source file [*.qtz] not found: tape_zx.qtz"), std::string::npos);
  const std::vector<std::vector<std::string>> cases = {
      {"--help", "x"}, {"--version", "--help"}, {"./--help"}, {"-h"}, {"--versions"}, {"game.qtz"},
  };
  for (const auto& args : cases) {
    TempDir dir;
    const RunResult r = qtztapIn(dir, args);
    EXPECT_EQ(r.status, expected.status) << args[0];
    EXPECT_EQ(r.out, expected.out) << args[0];
    EXPECT_TRUE(listDir(dir.path()).empty()) << args[0];
  }
}

}  // namespace
}  // namespace zx::test
