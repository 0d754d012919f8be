// The converter's naming: the ".$c" test and the Z80 path beside the input.
#include "magsnap/snapshot_path.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace zx {
namespace {

TEST(SnapshotNames, ExtensionTestAndOutputPath) {
  const struct {
    const char* input;
    bool snapshot;
    const char* output;
  } cases[] = {
      {"game.$c", true, "game.z80"},
      {"longername.$c", true, "longername.z80"},
      {"game.$code", true, "game.z80"},  // only the first three characters count
      {"game.$C", true, "game.z80"},     // in any case: names kept from DOS
      {"GAME.$C", true, "GAME.z80"},     // are upper case; the output's ".z80" is not
      {"game.$CODE", true, "game.z80"},
      {"game.%c", false, "game.z80"},  // no other byte matches
      {"game.$c\xC3", true, "game.z80"},
      {"game.$\xE3", false, "game.z80"},  // nor does one in another case table
      {"GAME.$c", true, "GAME.z80"},
      {"game.$", false, "game.z80"},
      {"game.c", false, "game.z80"},
      {"game", false, "game.z80"},            // no extension: ".z80" is added
      {"game.$c.bak", false, "game.$c.z80"},  // the last dot of the name decides
      {"my.dir/game.$c", true, "my.dir/game.z80"},
      {"my.dir/game", false, "my.dir/game.z80"},  // a dot in a directory does not count
      {"/abs/path.$c/x.$c", true, "/abs/path.$c/x.z80"},
      {"C:\\GAMES\\ELITE.$c", true, "C:\\GAMES\\ELITE.z80"},
      {"dir.$c\\game", false, "dir.$c\\game.z80"},  // "\" ends a directory too
      {"a/b\\c.d/e.$c", true, "a/b\\c.d/e.z80"},
      // Blanks before a "\" directory part name that directory too: kept.
      {" a\\x.$c", true, " a\\x.z80"},
      {".$c", true, ".z80"},
      {"dir/.$c", true, "dir/.z80"},
      {"   game.$c", true, "game.z80"},  // leading blanks skipped
      // Before a directory part the blanks name that directory: kept.
      {"  sub dir/my game.$c", true, "  sub dir/my game.z80"},
      {"game.$c ", true, "game.z80"},  // the extension is ".$c "
      {"", false, ".z80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isSnapshotPath(c.input), c.snapshot) << '"' << c.input << '"';
    EXPECT_EQ(z80PathFor(c.input), c.output) << '"' << c.input << '"';
  }
}

TEST(SnapshotNames, ExtensionIsTakenFromTheLastComponent) {
  EXPECT_EQ(pathExtension("a.b/c.d.$cx"), ".$cx");
  EXPECT_EQ(pathExtension("a.b/c"), "");
  EXPECT_EQ(pathExtension("a.b\\c"), "");
  EXPECT_EQ(pathExtension("  x.$c"), ".$c");
}

// A disk file's Z80 file: its name without trailing blanks, every byte a
// file name cannot carry as it stands written "%XX", beside the image.
TEST(SnapshotNames, DiskFileNamesAndTheirPlace) {
  const struct {
    std::string name8;
    const char* z80;
  } cases[] = {
      {"game    ", "game.z80"},
      {"eightchr", "eightchr.z80"},
      {"a b     ", "a b.z80"},  // a blank inside stays
      {"        ", ".z80"},
      {"../x    ", "..%2Fx.z80"},
      {"a\\b%c   ", "a%5Cb%25c.z80"},
      {std::string("\x00\x01\x1F\x7F\xE9$  ", 8), "%00%01%1F%7F\xE9$.z80"},
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, 8> name{};
    std::copy(c.name8.begin(), c.name8.end(), name.begin());
    EXPECT_EQ(z80NameOf(name), c.z80) << c.name8;
  }
  EXPECT_EQ(pathBeside("d.trd", "game.z80"), "game.z80");
  EXPECT_EQ(pathBeside("my.dir/d.trd", "game.z80"), "my.dir/game.z80");
  EXPECT_EQ(pathBeside("C:\\GAMES\\D.TRD", "game.z80"), "C:\\GAMES\\game.z80");
  EXPECT_EQ(pathBeside("/d.trd", "game.z80"), "/game.z80");
}

}  // namespace
}  // namespace zx
