// reelcut --headerless run as a user runs it: a data block outside any pair
// becomes a code file, start 0, named from the tape's file name and the
// counter, as a Hobeta file of a split and as a file of a disk image; its
// listing line stays the "Other block" line; without the option nothing
// changes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/disk_image.hpp"
#include "formats/hobeta.hpp"
#include "formats/tap.hpp"
#include "formats/trdos.hpp"
#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

using Lines = std::vector<std::string>;

const Bytes kScreen = patternBytes(6912, 1);
const Bytes kCode = patternBytes(300, 2);

// A loader and its code as commercial tapes keep them: a program, then its
// code in blocks of no header of their own, then a pair.
Bytes loaderTape() {
  return TapeBuilder()
      .pair(0, "loader", {1, 2, 3}, 10, 3)
      .block(0xFF, kScreen)
      .block(0xFF, kCode)
      .pair(3, "extra", {4}, 40000, 32768)
      .bytes();
}

const std::string kListing =
    "Program     : loader    Lenght:  3  bytes. Start1:  10 Start2:  3\n"
    "Other block :           Lenght:  6912  bytes. Flag:  255\n"
    "Other block :           Lenght:  300  bytes. Flag:  255\n"
    "Code file   : extra     Lenght:  1  bytes. Start1:  40000 Start2:  32768\n";

std::array<std::uint8_t, 7> name7(const std::string& name) {
  std::array<std::uint8_t, 7> bytes{};
  bytes.fill(' ');
  for (std::size_t i = 0; i < name.size() && i < 7; ++i) {
    bytes[i] = static_cast<std::uint8_t>(name[i]);
  }
  return bytes;
}

// The Hobeta file a headerless block of `data` gets: a code file named with
// the tape file's name, start 0.
Bytes hobetaOf(const std::string& name, std::uint8_t counter, const Bytes& data) {
  const HobetaHeader header =
      buildHobetaHeader(3, name7(name), static_cast<std::uint16_t>(data.size()), 0, counter);
  const auto bytes = encodeHobetaHeader(header);
  Bytes file(bytes.begin(), bytes.end());
  const Bytes area = hobetaDataArea(data, tapChecksum(kTapFlagData, data));
  file.insert(file.end(), area.begin(), area.end());
  return file;
}

TEST(ReelcutHeaderless, SplitWritesACodeFileForEachBlock) {
  const struct {
    Lines args;
    Lines files;  // besides the tape
    std::string base;
    std::string screen, code;  // the files of the two blocks
  } cases[] = {
      {{"Game One.tap"}, {"extra__1.$C", "loader_0.$B"}, "", "", ""},
      {{"--headerless", "Game One.tap"},
       {"Game_On1.$C", "Game_On2.$C", "extra__3.$C", "loader_0.$B"},
       "Game On",
       "Game_On1.$C",
       "Game_On2.$C"},
      // The file name without its directory and its last extension.
      {{"--headerless", "dir.x/My.Game.TAP"},
       {"My_Game1.$C", "My_Game2.$C", "extra__3.$C", "loader_0.$B"},
       "My.Game",
       "My_Game1.$C",
       "My_Game2.$C"},
      // Named from OUTNAME as a pair's file is.
      {{"--headerless", "Game One.tap", "new"},
       {"new    0.$B", "new    1.$C", "new    2.$C", "new    3.$C"},
       "Game On",
       "new    1.$C",
       "new    2.$C"},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += "[" + a + "]";
    SCOPED_TRACE(what);
    TempDir dir;
    std::filesystem::create_directory(dir / "dir.x");
    writeFile(dir / "Game One.tap", loaderTape());
    writeFile(dir / "dir.x/My.Game.TAP", loaderTape());
    const RunResult r = runIn(dir, "reelcut", c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kListing);
    EXPECT_EQ(r.err, "");
    Lines made = listDir(dir.path());
    std::erase(made, "Game One.tap");
    std::erase(made, "dir.x");
    EXPECT_EQ(made, c.files);
    if (c.base.empty()) continue;
    EXPECT_EQ(readFile(dir / c.screen), hobetaOf(c.base, '1', kScreen));
    EXPECT_EQ(readFile(dir / c.code), hobetaOf(c.base, '2', kCode));
  }
}

// In an image, each headerless block is a code file in tape order, its
// entry C, start 0, and the counter runs on through them; /n leaves its name
// unnumbered as a pair's.
TEST(ReelcutHeaderless, ImageTakesThemInTapeOrder) {
  for (const char* option : {"--trd", "--scl"}) {
    for (const bool numbered : {true, false}) {
      SCOPED_TRACE(std::string(option) + (numbered ? "" : " /n"));
      TempDir dir;
      writeFile(dir / "game.tap", loaderTape());
      Lines args = {"--headerless", option, "d.img"};
      if (!numbered) args.push_back("/n");
      args.push_back("game.tap");
      const RunResult r = runIn(dir, "reelcut", args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, kListing);
      const Bytes image = readFile(dir / "d.img");
      DiskCatalogue catalogue;
      DiskReadError error;
      ASSERT_TRUE(readDiskImage(image, &catalogue, &error));
      ASSERT_EQ(catalogue.entries.size(), 4u);
      const auto name = [&](std::size_t i) {
        const auto& bytes = catalogue.entries[i].descriptor.name;
        return std::string(bytes.begin(), bytes.end());
      };
      const std::string counters = numbered ? "0123" : "    ";
      EXPECT_EQ(name(0), std::string("loader ") + counters[0]);
      EXPECT_EQ(name(1), std::string("game   ") + counters[1]);
      EXPECT_EQ(name(2), std::string("game   ") + counters[2]);
      EXPECT_EQ(name(3), std::string("extra  ") + counters[3]);
      for (const std::size_t i : {1, 2}) {
        const Bytes& data = i == 1 ? kScreen : kCode;
        const DiskEntry& entry = catalogue.entries[i];
        EXPECT_EQ(entry.descriptor.type, 'C');
        EXPECT_EQ(entry.descriptor.start, 0);
        EXPECT_EQ(entry.descriptor.length, data.size());
        EXPECT_EQ(Bytes(entry.dataArea.begin(), entry.dataArea.end()),
                  hobetaDataArea(data, tapChecksum(kTapFlagData, data)));
      }
    }
  }
}

// The blocks that are not taken, and a block too long or cut short: listed
// as without the option, and reported as a pair would be.
TEST(ReelcutHeaderless, BlocksNotTakenAndBlocksThatFail) {
  const std::string other300 = "Other block :           Lenght:  300  bytes. Flag:  255\n";
  const struct {
    const char* what;
    Bytes tape;
    int status;
    std::string out;
    std::string err;
    Lines files;
  } cases[] = {
      {"after a header it does not match, and of another flag",
       TapeBuilder().header(tapeHeader(3, "x", 10)).block(0xFF, kCode).block(0x00, kCode).bytes(),
       0,
       "Other block :           Lenght:  17  bytes. Flag:  0\n" + other300 +
           "Other block :           Lenght:  300  bytes. Flag:  0\n",
       "",
       {}},
      {"too long for a Hobeta file",
       TapeBuilder().block(0xFF, patternBytes(65281)).block(0xFF, kCode).bytes(),
       1,
       "Other block :           Lenght:  65281  bytes. Flag:  255\n"
       " Too long for a Hobeta file\n" +
           other300,
       "reelcut: t______0.$C: 65281 bytes are too long for a Hobeta file (at most 65280)\n",
       {"t______1.$C"}},
      {"cut short",
       TapeBuilder().block(0xFF, kCode).block(0xFF, kCode).cut(100).bytes(),
       1,
       other300 + " Tape ends inside a block\n",
       "reelcut: t.tap: the tape ends inside a block\n",
       {"t______0.$C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir / "t.tap", c.tape);
    const RunResult r = runIn(dir, "reelcut", {"--headerless", "t.tap"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    Lines made = listDir(dir.path());
    std::erase(made, "t.tap");
    EXPECT_EQ(made, c.files);
    // Listing only: the same listing and messages, no file.
    TempDir listed;
    writeFile(listed / "t.tap", c.tape);
    const RunResult list = runIn(listed, "reelcut", {"--list", "--headerless", "t.tap"});
    EXPECT_EQ(list.status, r.status);
    EXPECT_EQ(list.out, r.out);
    EXPECT_EQ(list.err, r.err);
    EXPECT_EQ(listDir(listed.path()), Lines{"t.tap"});
  }
}

}  // namespace
}  // namespace zx::test
