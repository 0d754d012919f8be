// qtztap's --help and --version: each answers only as the whole command line,
// on standard output with status 0, without the dialogue; in any other
// command line the arguments are the file names.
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
  EXPECT_NE(help.out.find("\n       qtztap SOURCE [TARGET]\n"), std::string::npos) << help.out;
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

// Beside a sole option every argument is a file name: "--help" with another
// argument is a source's name, and a single argument is the source, with the
// target asked for.
TEST(QtztapOptions, OtherArgumentsAreFileNames) {
  struct Case {
    std::vector<std::string> args;
    std::string answers, out;
  };
  const Case cases[] = {
      {{"--help", "x"}, "", "Source file [*.qtz] not found: --help\n"},
      {{"--version", "--help"}, "", "Source file [*.qtz] not found: --version\n"},
      {{"./--help"},
       "out.tap\n",
       "\nTarget file name [.tap] :out.tap\nSource file [*.qtz] not found: ./--help\n"},
      // -h alone is --help; a file of that name is ./-h.
      {{"./-h"},
       "out.tap\n",
       "\nTarget file name [.tap] :out.tap\nSource file [*.qtz] not found: ./-h\n"},
      {{"-h", "x"}, "", "Source file [*.qtz] not found: -h\n"},
      {{"--versions"},
       "out.tap\n",
       "\nTarget file name [.tap] :out.tap\nSource file [*.qtz] not found: --versions\n"},
      {{"game.qtz"},
       "out.tap\n",
       "\nTarget file name [.tap] :out.tap\nSource file [*.qtz] not found: game.qtz\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const RunResult r = qtztapIn(dir, c.args, c.answers);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    // The true reason of the failed open follows on standard error.
    EXPECT_EQ(r.err, "qtztap: cannot open " + c.args[0] + ": No such file or directory\n")
        << c.args[0];
    EXPECT_TRUE(listDir(dir.path()).empty()) << c.args[0];
  }
}

}  // namespace
}  // namespace zx::test
