// The README's promises that a newcomer meets first: it opens with the two
// commands, the scripts they name are there and runnable, and every document
// it links to exists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

std::string readme() {
  const Bytes bytes = readFile(sourceDir() + "/README.md");
  return std::string(bytes.begin(), bytes.end());
}

TEST(Readme, OpensWithTheTwoCommands) {
  EXPECT_TRUE(readme().starts_with(
      "# zxconv\n\n```sh\n"
      "tools/demo.sh   # build the converters and run them on the bundled samples\n"
      "tools/test.sh   # build everything and run every test\n```\n"))
      << readme().substr(0, 300);
  for (const std::string script : {"tools/demo.sh", "tools/test.sh"}) {
    const std::string path = sourceDir() + "/" + script;
    EXPECT_EQ(::access(path.c_str(), X_OK), 0) << path << " is not an executable script";
  }
}

// Links within the tree ("](doc/windows.md)") name files that exist.
TEST(Readme, LinkedDocumentsExist) {
  static const std::regex link(R"(\]\(([^)#:]+)\))");
  const std::string text = readme();
  int links = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
    ++links;
    const std::string target = (*it)[1];
    EXPECT_TRUE(std::filesystem::is_regular_file(sourceDir() + "/" + target)) << target;
  }
  EXPECT_GE(links, 4);  // the three documents under doc/ and LICENSE
}

}  // namespace
}  // namespace zx::test
