// The README's promises that a newcomer meets first: it opens with the two
// commands, the scripts they name are there and runnable, its first steps
// run as written, and every document it links to exists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/run.hpp"
#include "tests/support/tapes.hpp"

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

// The words of `text` between backticks, in order.
std::vector<std::string> quotedWords(const std::string& text) {
  std::vector<std::string> words;
  static const std::regex quoted("`([^`]*)`");
  for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) {
    words.push_back((*it)[1]);
  }
  std::sort(words.begin(), words.end());
  return words;
}

// The table of what each script installs says what its need_packages call
// asks for, the packages it must have and those it takes where available,
// and has a row for every script that installs anything.
TEST(Readme, SaysWhatEachScriptInstalls) {
  const std::string text = readme();
  std::vector<std::string> listed;
  static const std::regex row(R"(\| `(tools/[a-z-]+\.sh)` \|([^|]*)\|([^|]*)\|\n)");
  for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it) {
    const std::string script = (*it)[1];
    SCOPED_TRACE(script);
    listed.push_back(script);
    const Bytes bytes = readFile(sourceDir() + "/" + script);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> required, optional;
    bool found = false;
    for (std::string line; !found && std::getline(lines, line);) {
      if (!line.starts_with("need_packages ")) continue;
      found = true;
      std::istringstream words(line.substr(line.find(' ')));
      bool afterDash = false;
      for (std::string word; words >> word;) {
        if (word == "--") {
          afterDash = true;
        } else {
          (afterDash ? optional : required).push_back(word);
        }
      }
    }
    ASSERT_TRUE(found) << "no need_packages line";
    std::sort(required.begin(), required.end());
    std::sort(optional.begin(), optional.end());
    EXPECT_EQ(quotedWords((*it)[2]), required);
    EXPECT_EQ(quotedWords((*it)[3]), optional);
  }
  std::vector<std::string> installing;
  for (const auto& entry : std::filesystem::directory_iterator(sourceDir() + "/tools")) {
    const Bytes bytes = readFile(entry.path());
    const std::string script(bytes.begin(), bytes.end());
    if (script.find("\nneed_packages ") != std::string::npos) {
      installing.push_back("tools/" + entry.path().filename().string());
    }
  }
  std::sort(listed.begin(), listed.end());
  std::sort(installing.begin(), installing.end());
  EXPECT_EQ(listed, installing);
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

// The first steps, run line by line as the README gives them: in a folder
// beside the programs' bin/, holding the samples, as tools/demo.sh leaves
// build/demo. Each line succeeds, and the files that the comments promise
// are there at the end.
TEST(Readme, FirstStepsRunAsWritten) {
  if (runningUnderEmulator()) GTEST_SKIP() << "the lines run the programs directly";
  const std::string text = readme();
  const std::size_t from = text.find("\n## First steps\n");
  const std::size_t to = text.find("\n## ", from + 1);
  ASSERT_NE(from, std::string::npos);
  std::vector<std::string> lines;
  bool inBlock = false;
  std::istringstream section(text.substr(from, to - from));
  for (std::string line; std::getline(section, line);) {
    if (line.starts_with("```")) {
      inBlock = line == "```sh";
    } else if (inBlock) {
      lines.push_back(line);
    }
  }
  ASSERT_EQ(lines.size(), 9u) << "three lines for each program";

  TempDir top;
  const std::filesystem::path programDir =
      std::filesystem::path(programPath("magsnap")).parent_path();
  std::filesystem::create_directory_symlink(programDir, top / "bin");
  std::filesystem::create_directory(top / "demo");
  writeFile(top / "demo" / "game.$c", readFile(sourceDir() + "/samples/game.$c"));
  writeFile(top / "demo" / "hello.qtz", readFile(sourceDir() + "/samples/hello.qtz"));
  RunOptions options;
  options.cwd = (top / "demo").string();
  options.input = "hello.qtz\nhello.tap\n";  // the answers the comment names
  for (const std::string& line : lines) {
    const std::string command = line.substr(0, line.find(' '));
    if (!command.starts_with("../bin/") && !haveCommand(command)) continue;  // optional reader
    const RunResult r = runCommand({"bash", "-c", line}, options);
    EXPECT_EQ(r.status, 0) << line << "\n" << r.out << r.err;
  }
  EXPECT_EQ(listDir(top / "demo"),
            (std::vector<std::string>{"border_1.$C", "demo   0.$B", "demo   1.$C", "game.$c",
                                      "game.z80", "hello.qtz", "hello.tap", "hello__0.$B"}));
  EXPECT_EQ(readFile(top / "demo" / "game.z80").size(), 49182u);
}

// The blocks of shell lines in the section `heading` of the README.
std::vector<std::string> shellBlocks(const std::string& heading) {
  const std::string text = readme();
  const std::size_t from = text.find("\n## " + heading + "\n");
  const std::size_t to = text.find("\n## ", from + 1);
  EXPECT_NE(from, std::string::npos) << heading;
  std::vector<std::string> blocks;
  if (from == std::string::npos) return blocks;
  std::istringstream section(text.substr(from, to - from));
  bool inBlock = false;
  for (std::string line; std::getline(section, line);) {
    if (line.starts_with("```")) {
      inBlock = line == "```sh";
      if (inBlock) blocks.emplace_back();
    } else if (inBlock) {
      blocks.back() += line + "\n";
    }
  }
  return blocks;
}

// The ways to convert a whole archive, run as written over a folder of
// tapes (one named with a blank, one starting with "-"): each tape gets its
// image and its folder of Hobeta files.
TEST(Readme, ArchiveCommandsRunAsWritten) {
  if (runningUnderEmulator()) GTEST_SKIP() << "the lines run the programs directly";
  const std::vector<std::string> blocks = shellBlocks("Converting a whole archive");
  ASSERT_EQ(blocks.size(), 2u) << "one block for xargs, one for GNU parallel";
  const std::vector<std::string> tapes = {"game", "side b", "-x"};
  const std::string programDir = std::filesystem::path(programPath("reelcut")).parent_path();
  for (const std::string& block : blocks) {
    SCOPED_TRACE(block);
    if (block.find("parallel ") != std::string::npos && !haveCommand("parallel")) continue;
    TempDir dir;
    for (std::size_t i = 0; i < tapes.size(); ++i) {
      const auto data = static_cast<std::uint8_t>(i);
      writeFile(dir / (tapes[i] + ".tap"), tapImage({{0x00, headerData(0, "prog", 1)},
                                                     {0xFF, {data}},
                                                     {0x00, headerData(3, "code", 1)},
                                                     {0xFF, {data}}}));
    }
    RunOptions options;
    options.cwd = dir.str();
    options.env = {"PATH=" + programDir + ":" + std::getenv("PATH")};
    const RunResult r = runCommand({"bash", "-c", "set -e -o pipefail\n" + block}, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    for (const std::string& tape : tapes) {
      const Bytes image = readFile(dir / (tape + ".scl"));
      EXPECT_TRUE(image.size() > 9 && image[8] == 2) << tape << ": an image of two files";
      EXPECT_EQ(listDir(dir / tape), (std::vector<std::string>{"code___1.$C", "prog___0.$B"}))
          << tape;
    }
  }
}

}  // namespace
}  // namespace zx::test
