// Where the programs put what they write, whatever the names they are given
// or read from a tape: magsnap beside its input, reelcut in the current
// directory and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/hobeta.hpp"
#include "tests/hardening/tape_model.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

Bytes snapshotFile() {
  HobetaHeader header;
  header.name = {'g', 'a', 'm', 'e', ' ', ' ', ' ', ' '};
  header.start = 30000;
  const auto bytes = encodeHobetaHeader(header);
  // Filled first and the header copied over it: growing the vector after
  // copying the header trips a false array-bounds warning of g++ at -O3.
  Bytes file(17 + 49152, 0x77);
  std::copy(bytes.begin(), bytes.end(), file.begin());
  return file;
}

// A blank that starts a path is part of a directory name here: the Z80 file
// of " sub/game.$c" belongs in " sub", not in "sub".
TEST(OutputPlace, MagsnapKeepsLeadingBlanksOfADirectory) {
  if (runningUnderEmulator()) GTEST_SKIP() << "POSIX file names";
  TempDir dir;
  fs::create_directory(dir / " sub");
  fs::create_directory(dir / "sub");
  writeFile(dir / " sub" / "game.$c", snapshotFile());
  const RunResult run = runIn(dir, "magsnap", {" sub/game.$c"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(listDir(dir / " sub"), (Lines{"game.$c", "game.z80"}));
  EXPECT_EQ(listDir(dir / "sub"), Lines{});
}

// Leading blanks of a bare name are still skipped, which keeps the file in
// the same directory.
TEST(OutputPlace, MagsnapSkipsLeadingBlanksOfABareName) {
  if (runningUnderEmulator()) GTEST_SKIP() << "POSIX file names";
  TempDir dir;
  writeFile(dir / "  game.$c", snapshotFile());
  const RunResult run = runIn(dir, "magsnap", {"  game.$c"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(listDir(dir.path()), (Lines{"  game.$c", "game.z80"}));
}

// Every byte value as a tape name and as an output name, and every counter
// value (300 pairs): all files land in the current directory.
TEST(OutputPlace, ReelcutWritesOnlyIntoTheCurrentDirectory) {
  TempDir dir;
  std::vector<QtzBlock> blocks;
  for (int i = 0; i < 300; ++i) {
    std::string name(10, ' ');
    for (int k = 0; k < 10; ++k) name[k] = static_cast<char>((i * 10 + k) % 256);
    blocks.push_back({0x00, headerData(static_cast<std::uint8_t>(i % 4), name, 1, 0, 0)});
    blocks.push_back({0xFF, Bytes{static_cast<std::uint8_t>(i)}});
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"t.tap"}, {"t.tap", "../up/../../x"}, {"x", "t.tap", "..\\.."}}) {
    fs::remove_all(dir / "work");
    fs::create_directory(dir / "work");
    writeFile(dir / "work" / "t.tap", tapImage(blocks));
    RunOptions options;
    options.cwd = (dir / "work").string();
    const RunResult run = runProgram("reelcut", args, options);
    EXPECT_EQ(listDir(dir.path()), Lines{"work"}) << args.back();
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir / "work")) {
      EXPECT_TRUE(entry.is_regular_file()) << entry.path();
      ++files;
    }
    // The counter comes round again after 241 pairs: a later pair whose
    // name is taken by a file of this run is refused, not written over it.
    std::size_t refused = 0;
    for (std::size_t at = run.out.find(" Cannot write "); at != std::string::npos;
         at = run.out.find(" Cannot write ", at + 1)) {
      ++refused;
    }
    EXPECT_EQ(files, 1 + 300 - refused) << args.back();  // the tape and one file per pair
    EXPECT_EQ(run.status, refused == 0 ? 0 : 1) << args.back();
  }
}

}  // namespace
}  // namespace zx::test
