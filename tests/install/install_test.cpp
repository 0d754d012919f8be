// The installed tree: `cmake --install` into a temporary prefix puts the three
// programs into bin/, their manual pages into man1/ and the copyright and
// changelog into the documentation directory, and logs exactly the files it
// installs; each installed program answers --version and converts a sample.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPrograms = {"magsnap", "qtztap", "reelcut"};

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    const RunResult r = runCommand(
        {ZXCONV_CMAKE_COMMAND, "--install", ZXCONV_BUILD_DIR, "--prefix", prefix_.str()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    installLog_ = r.out;
    // The programs are run from the installed tree from here on.
    ::setenv("ZXCONV_PROGRAM_DIR", (prefix_ / ZXCONV_INSTALL_BINDIR).c_str(), 1);
  }
  fs::path man1() const { return prefix_ / ZXCONV_INSTALL_MANDIR / "man1"; }
  fs::path docDir() const { return prefix_ / ZXCONV_INSTALL_DOCDIR; }

  TempDir prefix_;
  std::string installLog_;
};

// Every file the log names ("-- Installing: PATH") is there under that name,
// and every file installed is named: a page logged as magsnap.1 but
// installed as magsnap.1.gz fails.
TEST_F(Installed, LogNamesExactlyTheFilesInstalled) {
  std::vector<std::string> logged;
  std::istringstream log(installLog_);
  for (std::string line; std::getline(log, line);) {
    for (const std::string lead : {"-- Installing: ", "-- Up-to-date: "}) {
      if (line.starts_with(lead)) logged.push_back(line.substr(lead.size()));
    }
  }
  std::vector<std::string> installed;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix_.path())) {
    if (!entry.is_directory()) installed.push_back(entry.path().string());
  }
  std::sort(logged.begin(), logged.end());
  std::sort(installed.begin(), installed.end());
  EXPECT_EQ(logged, installed) << installLog_;
}

// The copyright file in Debian's machine-readable form, carrying LICENSE's
// copyright and its whole text, and the changelog whose latest entry is this
// version's.
TEST_F(Installed, CopyrightAndChangelog) {
  const std::string suffix = ZXCONV_GZIP_FOUND ? ".gz" : "";
  EXPECT_EQ(listDir(docDir()), (std::vector<std::string>{"changelog" + suffix, "copyright"}));

  const Bytes copyrightBytes = readFile(docDir() / "copyright");
  const std::string copyright(copyrightBytes.begin(), copyrightBytes.end());
  EXPECT_TRUE(copyright.starts_with(
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
      << copyright;
  EXPECT_NE(copyright.find("\nFiles: *\nCopyright: 2026 the zxconv authors\nLicense: Expat\n"),
            std::string::npos)
      << copyright;
  const Bytes licenseBytes = readFile(sourceDir() + "/LICENSE");
  std::istringstream license(std::string(licenseBytes.begin(), licenseBytes.end()));
  std::string line;
  while (std::getline(license, line) && !line.starts_with("Permission is hereby granted")) {
  }
  ASSERT_FALSE(line.empty()) << "LICENSE has no permission text";
  std::string body = " " + line + "\n";
  while (std::getline(license, line)) body += line.empty() ? " .\n" : " " + line + "\n";
  EXPECT_TRUE(copyright.ends_with(body)) << copyright;

  std::string changelog;
  if (ZXCONV_GZIP_FOUND) {
    const RunResult r = runCommand({"gzip", "-dc", (docDir() / "changelog.gz").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    changelog = r.out;
  } else {
    const Bytes bytes = readFile(docDir() / "changelog");
    changelog.assign(bytes.begin(), bytes.end());
  }
  EXPECT_TRUE(changelog.starts_with("zxconv (" ZXCONV_VERSION ") ")) << changelog;
}

TEST_F(Installed, ProgramsAndManualPagesOnly) {
  std::vector<std::string> names;
  for (const std::string& program : kPrograms) {
    const fs::path path = programPath(program);
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none) << path;
    names.push_back(fs::path(path).filename().string());
  }
  EXPECT_EQ(listDir(prefix_ / ZXCONV_INSTALL_BINDIR), names);

  // The pages are compressed where gzip was found at configuration time.
  const std::string suffix = ZXCONV_GZIP_FOUND ? ".1.gz" : ".1";
  std::vector<std::string> pages;
  for (const std::string& program : kPrograms) pages.push_back(program + suffix);
  EXPECT_EQ(listDir(man1()), pages);
}

TEST_F(Installed, PagesAreTheOnesOfTheSourceTree) {
  for (const std::string& program : kPrograms) {
    const std::string page = sourceDir() + "/man/" + program + ".1";
    if (ZXCONV_GZIP_FOUND) {
      const RunResult r = runCommand({"gzip", "-dc", (man1() / (program + ".1.gz")).string()});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(bytesOf(r.out), readFile(page)) << program;
    } else {
      EXPECT_EQ(readFile(man1() / (program + ".1")), readFile(page)) << program;
    }
  }
}

TEST_F(Installed, EachProgramAnswersVersion) {
  for (const std::string& program : kPrograms) {
    const RunResult r = runProgram(program, {"--version"});
    EXPECT_EQ(r.status, 0) << program;
    EXPECT_EQ(r.out, program + " (zxconv) " ZXCONV_VERSION "\n");
  }
}

// The road of the samples: the snapshot to a Z80 file, the tape to a TAP
// image, and that image to Hobeta files, all with the installed programs.
TEST_F(Installed, EachProgramConvertsASample) {
  TempDir work;
  RunOptions options;
  options.cwd = work.str();
  writeFile(work / "game.$c", readFile(sourceDir() + "/samples/game.$c"));
  writeFile(work / "hello.qtz", readFile(sourceDir() + "/samples/hello.qtz"));

  const RunResult snapshot = runProgram("magsnap", {"game.$c"}, options);
  EXPECT_EQ(snapshot.status, 0) << snapshot.out << snapshot.err;
  EXPECT_EQ(readFile(work / "game.z80").size(), 49182u);

  options.input = "hello.qtz\nhello.tap\n";
  const RunResult tape = runProgram("qtztap", {}, options);
  EXPECT_EQ(tape.status, 0) << tape.out;
  EXPECT_NE(tape.out.find(" ALL DONE\n"), std::string::npos) << tape.out;
  EXPECT_EQ(readFile(work / "hello.tap").size(), readFile(work / "hello.qtz").size());

  options.input.clear();
  const RunResult split = runProgram("reelcut", {"hello.tap"}, options);
  EXPECT_EQ(split.status, 0) << split.out;
  EXPECT_EQ(listDir(work.path()),
            (std::vector<std::string>{"border_1.$C", "game.$c", "game.z80", "hello.qtz",
                                      "hello.tap", "hello__0.$B"}));
}

}  // namespace
}  // namespace zx::test
