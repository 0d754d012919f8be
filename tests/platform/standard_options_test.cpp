// --help and --version of the three programs: each answers only as the whole
// command line, on standard output with status 0, without the program's own
// start (banner, dialogue), and touches no file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

TEST(StandardOptions, HelpAndVersionAnswerAloneAndTouchNothing) {
  const struct {
    const char* program;
    const char* usage;       // the first line of the help
    const char* optionLine;  // a line the help holds
    const char* absent;      // what the program's own start would show
  } cases[] = {
      {"magsnap", "Usage: magsnap FILE.$c\n", "  --version  show the version and exit\n", "ORVA"},
      {"qtztap", "Usage: qtztap\n", "  --help     show this help and exit\n", "Source file name"},
      {"reelcut", "Usage: reelcut [/n | -n] TAPE.tap [OUTNAME]\n",
       "  --version  show the version and exit\n", "Reelcutter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    // qtztap's dialogue would find its preset source here and answers to
    // both prompts.
    writeFile(dir / "tape_zx.qtz", readFile(sourceDir() + "/samples/hello.qtz"));
    RunOptions options;
    options.input = "\n\n";
    const RunResult help = runIn(dir, c.program, {"--help"}, options);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(c.usage, 0), 0u) << help.out;
    EXPECT_NE(help.out.find(c.optionLine), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find(c.absent), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    // -h is --help.
    const RunResult shortHelp = runIn(dir, c.program, {"-h"}, options);
    EXPECT_EQ(shortHelp.status, 0);
    EXPECT_EQ(shortHelp.out, help.out);
    EXPECT_EQ(shortHelp.err, "");

    const RunResult version = runIn(dir, c.program, {"--version"}, options);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(c.program) + " (zxconv) " ZXCONV_VERSION "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"tape_zx.qtz"});
  }
}

}  // namespace
}  // namespace zx::test
