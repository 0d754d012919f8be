// Hobeta header: checksum rule, sector rule, header building and the filling
// of the data area.
#include "formats/hobeta.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies seven characters without looking for the terminator, so the text must have at least
// seven; shorter names are padded with spaces by the caller.
std::array<std::uint8_t, 7> name7(const char* text) {
  std::array<std::uint8_t, 7> name{};
  for (std::size_t i = 0; i < name.size(); ++i) name[i] = static_cast<std::uint8_t>(text[i]);
  return name;
}

// Besides the bytes, the checksum adds up their positions, and 0 + 1 + ... + 14 = 105 is what
// remains when the bytes are zero.
TEST(HobetaChecksum, AllZeroHeaderGives105) {
  const std::array<std::uint8_t, 15> zero{};
  EXPECT_EQ(hobetaChecksum(zero), 105);
}

TEST(HobetaChecksum, WrapsModulo65536AndIgnoresBytesPastFourteen) {
  std::array<std::uint8_t, 17> bytes{};
  bytes.fill(0xFF);
  // 257 * 255 * 15 + 105 = 983130, and 983130 mod 65536 = 90.
  EXPECT_EQ(hobetaChecksum(bytes), 90);
  // Offsets 15 and 16 are where an encoded header stores the checksum itself. Leaving them out
  // lets a complete header be passed in, whatever those two bytes hold.
  bytes[15] = 0;
  bytes[16] = 0;
  EXPECT_EQ(hobetaChecksum(bytes), 90);
}

// The count goes up one byte after a multiple of 256: 256 bytes need one sector, 257 need two.
// Past 65280 the result is 256, which no longer fits the header's sector byte and must not wrap to
// 0.
TEST(HobetaSectors, RoundsUpToWholeSectors) {
  const struct {
    std::uint32_t length;
    std::uint32_t sectors;
  } cases[] = {{0, 0},       {1, 1},       {128, 1},     {200, 1},    {255, 1},
               {256, 1},     {257, 2},     {300, 2},     {6912, 27},  {6913, 28},
               {65280, 255}, {65281, 256}, {65535, 256}, {65536, 256}};
  for (const auto& c : cases) EXPECT_EQ(hobetaSectors(c.length), c.sectors) << c.length;
}

TEST(BuildHobetaHeader, CodeFileFromTapeHeader) {
  const HobetaHeader header = buildHobetaHeader(3, name7("screen "), 6912, 16384, '0');
  const auto bytes = encodeHobetaHeader(header);
  // Words are stored low byte first: start 0x4000, length 0x1B00 (6912), area size 0x1B00, whose
  // high byte 0x1B is the 27 sectors. The first 15 bytes add up to 905, and 257 * 905 + 105 =
  // 232690, which is 0x8CF2 modulo 65536.
  const Bytes expected = {0x73, 0x63, 0x72, 0x65, 0x65, 0x6E, 0x20, 0x30, 0x43,
                          0x00, 0x40, 0x00, 0x1B, 0x00, 0x1B, 0xF2, 0x8C};
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
  EXPECT_EQ(header.checksum, 0x8CF2);
}

TEST(BuildHobetaHeader, TypeLetterAndStartWordByKind) {
  const struct {
    std::uint8_t tapeType;
    std::uint8_t letter;
    std::uint16_t start;
  } cases[] = {
      {0, 'B', 300},    // a program's start word is its length
      {1, ' ', 23755},  // arrays and unknown kinds keep a blank letter and start1
      {2, ' ', 23755}, {3, 'C', 23755}, {4, ' ', 23755}, {0xFF, ' ', 23755},
  };
  for (const auto& c : cases) {
    const HobetaHeader header = buildHobetaHeader(c.tapeType, name7("prog   "), 300, 23755, ' ');
    EXPECT_EQ(header.type, c.letter) << int{c.tapeType};
    EXPECT_EQ(header.start, c.start) << int{c.tapeType};
    EXPECT_EQ(header.length, 300);
    EXPECT_EQ(header.areaSize, 512);
    // The checksum, by its closed form: 257 times the byte sum, plus 105.
    const auto bytes = encodeHobetaHeader(header);
    unsigned sum = 0;
    // Stops before the two checksum bytes, which are not part of their own sum.
    for (std::size_t i = 0; i < 15; ++i) sum += bytes[i];
    EXPECT_EQ(header.checksum, static_cast<std::uint16_t>(257 * sum + 105)) << int{c.tapeType};
  }
}

TEST(BuildHobetaHeader, NameBytesCopiedRawWithEighthByteFromCaller) {
  // Bytes that would never pass as file names stay as they are in the header.
  const std::array<std::uint8_t, 7> raw = {0x00, '/', 0x7F, 0xFF, '.', ' ', 'x'};
  const HobetaHeader numbered = buildHobetaHeader(3, raw, 1, 0, 'A');
  const HobetaHeader plain = buildHobetaHeader(3, raw, 1, 0, ' ');
  const std::array<std::uint8_t, 8> expected = {0x00, '/', 0x7F, 0xFF, '.', ' ', 'x', 'A'};
  EXPECT_EQ(numbered.name, expected);
  EXPECT_EQ(plain.name[7], ' ');
}

TEST(BuildHobetaHeader, LargestLengthFillsTheSectorByte) {
  // 65280 is 255 * 256, the largest area whose sector count fits one byte.
  const auto bytes = encodeHobetaHeader(buildHobetaHeader(3, name7("big    "), 65280, 0, ' '));
  EXPECT_EQ(bytes[13], 0x00);
  EXPECT_EQ(bytes[14], 0xFF);
}

TEST(HobetaHeader, DecodeReadsWhatEncodeWrote) {
  // Type 0 is a program, so the start word becomes 0x1234 and the 0x5678 given here does not reach
  // the header.
  const HobetaHeader header = buildHobetaHeader(0, name7("abcdefg"), 0x1234, 0x5678, '7');
  const auto bytes = encodeHobetaHeader(header);
  EXPECT_EQ(decodeHobetaHeader(bytes), header);
  EXPECT_EQ(bytes[11], 0x34);  // low byte first
  EXPECT_EQ(bytes[12], 0x12);
}

TEST(HobetaDataArea, DataThenTapeChecksumThenZeros) {
  const struct {
    std::size_t length;
    std::size_t areaSize;
  } cases[] = {{0, 0}, {100, 256}, {256, 256}, {300, 512}, {6912, 6912}};
  // For 300 bytes the area is 512: the checksum goes to index 300 and zeros fill 301 to 511.
  // Lengths of 0, 256 and 6912 fill their sectors exactly, so the checksum is dropped and no
  // sector is added for it.
  for (const auto& c : cases) {
    Bytes data(c.length);
    // The pattern repeats only after 256 bytes, so data shifted within a sector would not compare
    // equal.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const Bytes area = hobetaDataArea(data, 0xA5);
    ASSERT_EQ(area.size(), c.areaSize) << c.length;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), area.begin())) << c.length;
    if (c.length < c.areaSize) {
      EXPECT_EQ(area[c.length], 0xA5) << c.length;
      for (std::size_t i = c.length + 1; i < area.size(); ++i) ASSERT_EQ(area[i], 0) << i;
    }
  }
}

}  // namespace
}  // namespace zx
