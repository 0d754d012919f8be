// TR-DOS descriptors: taken from the Hobeta header a split writes, encoded and
// decoded.
#include "formats/trdos.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/formats/disk_files.hpp"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TrdosDescriptor, CodeFileFromItsHobetaHeader) {
  const auto pair = test::pairFile(3, "screen", 6912, 1, '0');
  const auto bytes = encodeTrdosDescriptor(trdosDescriptor(pair.header));
  const Bytes expected = {0x73, 0x63, 0x72, 0x65, 0x65, 0x6E, 0x20,
                          0x30, 0x43, 0x00, 0x80, 0x00, 0x1B, 0x1B};
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
}

TEST(TrdosDescriptor, IsTheHobetaHeaderWithoutItsSectorWordLowByteAndChecksum) {
  for (const std::uint16_t length : {0, 1, 255, 256, 300, 6913, 65280}) {
    for (const std::uint8_t kind : {0, 1, 3}) {
      const auto pair = test::pairFile(kind, "name\xFF\x01", length, 9, 'x');
      const auto hobeta = encodeHobetaHeader(pair.header);
      const auto descriptor = trdosDescriptor(pair.header);
      const auto bytes = encodeTrdosDescriptor(descriptor);
      Bytes expected(hobeta.begin(), hobeta.begin() + 13);
      expected.push_back(hobeta[14]);
      EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected) << length << " " << int{kind};
      EXPECT_EQ(std::size_t{descriptor.sectors} * 256, pair.dataArea.size()) << length;
      EXPECT_EQ(decodeTrdosDescriptor(bytes), descriptor);
    }
  }
}

}  // namespace
}  // namespace zx
