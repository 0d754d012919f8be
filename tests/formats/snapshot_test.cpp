// Magic snapshots on a TR-DOS disk: which disk files are taken for one, and
// the Hobeta file that carries one holds the whole snapshot.
#include "formats/snapshot.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/trdos.hpp"

namespace zx {
namespace {

TrdosDescriptor codeFile(std::uint8_t type, std::uint16_t length, std::uint8_t sectors) {
  TrdosDescriptor descriptor;
  descriptor.name = {'g', 'a', 'm', 'e', ' ', ' ', ' ', ' '};
  descriptor.type = type;
  descriptor.start = 65280 - 26;
  descriptor.length = length;
  descriptor.sectors = sectors;
  return descriptor;
}

TEST(MagicSnapshotFile, ACodeFileOfTheWholeMemory) {
  const struct {
    const char* what;
    TrdosDescriptor descriptor;
    bool taken;
  } cases[] = {
      {"48K of code in 192 sectors", codeFile('C', 49152, 192), true},
      {"in more sectors", codeFile('C', 49152, 200), true},
      {"a byte short", codeFile('C', 49151, 192), false},
      {"a byte more", codeFile('C', 49153, 193), false},
      {"sectors that cannot hold it", codeFile('C', 49152, 191), false},
      {"a program", codeFile('B', 49152, 192), false},
      {"an array", codeFile('D', 49152, 192), false},
      {"no type", codeFile(' ', 49152, 192), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isMagicSnapshotFile(c.descriptor), c.taken) << c.what;

  // Its Hobeta file is the 49,169 bytes of a snapshot, the register block's
  // address in the start word.
  const TrdosDescriptor snapshot = codeFile('C', 49152, 192);
  const HobetaHeader header = hobetaHeaderOf(snapshot);
  EXPECT_EQ(kHobetaHeaderSize + header.areaSize, kSnapshotMinSize);
  EXPECT_EQ(header.start, 65280 - kRegisterBlockSize);
}

}  // namespace
}  // namespace zx
