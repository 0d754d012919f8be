// The snapshot translation: where every register of the block lands in the
// Z80 header, the fixed bytes, the interrupt state and mode, and which start
// words and lengths are refused.
#include "magsnap/zxconvert.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/magsnap/snapshot_builder.hpp"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::blockByte;
using test::buildSnapshot;
using test::SnapshotShape;

Bytes convert(const Bytes& input) {
  Bytes image;
  SnapshotFault fault = SnapshotFault::TooShort;
  EXPECT_TRUE(zxconvert(input, &image, &fault));
  EXPECT_EQ(fault, SnapshotFault::None);
  return image;
}

SnapshotFault refusal(const Bytes& input) {
  Bytes image = {1, 2, 3};
  SnapshotFault fault = SnapshotFault::None;
  EXPECT_FALSE(zxconvert(input, &image, &fault));
  EXPECT_EQ(image, (Bytes{1, 2, 3}));
  return fault;
}

// Z80 header byte <- register block byte, for every register taken from the
// block. A swapped pair shows because every block byte differs.
constexpr struct {
  std::size_t z80;
  std::size_t block;
  const char* what;
} kMapping[] = {
    {0, 22, "A"},      {1, 23, "F"},      {2, 20, "C"},      {3, 21, "B"},      {4, 16, "L"},
    {5, 17, "H"},      {6, 24, "PC lo"},  {7, 25, "PC hi"},  {10, 3, "I"},      {11, 1, "R"},
    {13, 18, "E"},     {14, 19, "D"},     {15, 10, "C'"},    {16, 11, "B'"},    {17, 8, "E'"},
    {18, 9, "D'"},     {19, 6, "L'"},     {20, 7, "H'"},     {21, 4, "A'"},     {22, 5, "F'"},
    {23, 12, "IY lo"}, {24, 13, "IY hi"}, {25, 14, "IX lo"}, {26, 15, "IX hi"},
};

TEST(Zxconvert, MapsEveryRegisterOfTheBlock) {
  const Bytes input = buildSnapshot({.blockStart = 0x8000});
  const Bytes image = convert(input);
  ASSERT_EQ(image.size(), 49182u);
  for (const auto& m : kMapping) EXPECT_EQ(image[m.z80], blockByte(m.block)) << m.what;
  EXPECT_EQ(image[8], 0x1A) << "SP lo";  // 0x8000 + 26
  EXPECT_EQ(image[9], 0x80) << "SP hi";
  EXPECT_EQ(image[12], 0);
  EXPECT_EQ(image[27], 1) << "IFF1";
  EXPECT_EQ(image[28], 0) << "IFF2";
  EXPECT_EQ(image[29], 0) << "interrupt mode";
  // Memory follows unchanged, the register block included.
  EXPECT_TRUE(std::equal(image.begin() + 30, image.end(), input.begin() + 17));
}

TEST(Zxconvert, Iff1FromBitTwoOfTheInterruptStateAndIff2AlwaysClear) {
  const struct {
    std::uint8_t state;
    std::uint8_t iff1;
  } cases[] = {{0x04, 1}, {0xFF, 1}, {0x07, 1}, {0xFB, 0}, {0x00, 0}, {0x03, 0}};
  for (const auto& c : cases) {
    const Bytes image = convert(buildSnapshot({.interrupts = c.state}));
    EXPECT_EQ(image[27], c.iff1) << int{c.state};
    EXPECT_EQ(image[28], 0) << int{c.state};
    EXPECT_EQ(image[12], 0) << int{c.state};
  }
}

TEST(Zxconvert, ModeTwoOnlyForANameStartingWithDollar) {
  EXPECT_EQ(convert(buildSnapshot({.nameFirst = '$'}))[29], 2);
  for (std::uint8_t first : std::initializer_list<std::uint8_t>{'g', ' ', '#', '%', 0x00, 0xA4}) {
    EXPECT_EQ(convert(buildSnapshot({.nameFirst = first}))[29], 0) << int{first};
  }
  // A dollar sign elsewhere in the name does not count.
  Bytes input = buildSnapshot();
  input[1] = '$';
  input[7] = '$';
  EXPECT_EQ(convert(input)[29], 0);
}

TEST(Zxconvert, StartWordsAtTheEdgesOfMemory) {
  const struct {
    std::uint16_t start;
    std::uint8_t spLo, spHi;
  } cases[] = {
      {16383, 0x19, 0x40},  // block byte 0 would lie below memory, and is not read
      {16384, 0x1A, 0x40},
      {65510, 0x00, 0x00},  // the block ends at 65535; SP wraps to 0
  };
  for (const auto& c : cases) {
    const Bytes input = buildSnapshot({.blockStart = c.start});
    const Bytes image = convert(input);
    ASSERT_EQ(image.size(), 49182u);
    for (const auto& m : kMapping) EXPECT_EQ(image[m.z80], blockByte(m.block)) << c.start << m.what;
    EXPECT_EQ(image[8], c.spLo) << c.start;
    EXPECT_EQ(image[9], c.spHi) << c.start;
    EXPECT_TRUE(std::equal(image.begin() + 30, image.end(), input.begin() + 17)) << c.start;
  }
}

TEST(Zxconvert, RefusesABlockOutsideMemory) {
  for (std::uint16_t start : {0, 1, 16382, 65511, 65535}) {
    EXPECT_EQ(refusal(buildSnapshot({.blockStart = start})), SnapshotFault::BlockOutsideMemory)
        << start;
  }
}

TEST(Zxconvert, RefusesAnInputTooShortForTheMemoryImage) {
  const Bytes full = buildSnapshot();
  for (std::size_t length : {0, 17, 49168}) {
    EXPECT_EQ(refusal(Bytes(full.begin(), full.begin() + length)), SnapshotFault::TooShort)
        << length;
  }
}

TEST(Zxconvert, IgnoresBytesAfterTheMemoryImage) {
  const Bytes exact = buildSnapshot();
  ASSERT_EQ(exact.size(), 49169u);
  EXPECT_EQ(convert(buildSnapshot({.extraBytes = 1})), convert(exact));
  EXPECT_EQ(convert(buildSnapshot({.extraBytes = 70000})), convert(exact));
}

}  // namespace
}  // namespace zx
