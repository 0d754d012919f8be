// qtztap's command lines near --help and --version: any other arguments are
// not read, so the dialogue runs as it does without them. (The answers
// themselves: tests/platform/standard_options_test.cpp.)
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
