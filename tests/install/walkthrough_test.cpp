// The samples walk-through prints exactly samples/walkthrough.expected, and
// the README shows each of its steps verbatim between its markers, so the
// README's examples are what the programs print.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

std::string textOf(const std::string& path) {
  const Bytes bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The steps of the walk-through: each from its "# N. " heading up to the
// next, empty lines at its end dropped.
std::vector<std::string> stepsOf(const std::string& text) {
  static const std::regex heading("^# [0-9]+\\. ");
  std::vector<std::string> steps;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    if (std::regex_search(line, heading) || steps.empty()) {
      steps.push_back(line);
    } else {
      steps.back() += line;
    }
    start = end;
  }
  for (std::string& step : steps) {
    while (step.size() >= 2 && step.ends_with("\n\n")) step.pop_back();
  }
  return steps;
}

TEST(Walkthrough, PrintsItsExpectedOutput) {
  if (runningUnderEmulator()) GTEST_SKIP() << "the script runs the programs directly";
  const std::string programDir = std::filesystem::path(programPath("magsnap")).parent_path();
  const RunResult r = runCommand({"bash", sourceDir() + "/samples/walkthrough.sh", programDir});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, textOf(sourceDir() + "/samples/walkthrough.expected"));
}

TEST(Walkthrough, ReadmeShowsEveryStepVerbatim) {
  const std::vector<std::string> steps =
      stepsOf(textOf(sourceDir() + "/samples/walkthrough.expected"));
  ASSERT_EQ(steps.size(), 4u);
  const std::string readme = textOf(sourceDir() + "/README.md");
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string block = "<!-- walkthrough " + std::to_string(i + 1) + " -->\n```text\n" +
                              steps[i] + "```\n<!-- /walkthrough -->\n";
    EXPECT_NE(readme.find(block), std::string::npos) << "README.md lacks, verbatim:\n" << block;
  }
  // No block of an older walk-through is left behind.
  std::size_t markers = 0;
  for (std::size_t at = readme.find("<!-- walkthrough "); at != std::string::npos;
       at = readme.find("<!-- walkthrough ", at + 1)) {
    ++markers;
  }
  EXPECT_EQ(markers, steps.size());
}

}  // namespace
}  // namespace zx::test
