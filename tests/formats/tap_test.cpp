// TAP framing: the checksum rule, block building and its bytes on tape, the
// tape header's layout and a pair's.
#include "formats/tap.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "formats/bytes.hpp"
#include "tests/support/tapes.hpp"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::appendTapBlock;
using test::makeTapBlock;

// Builds one block and appends it to an empty vector, so index 0 of the result is the low byte of
// the length word, index 2 is the flag and the last byte is the checksum. The tests below count on
// these positions.
Bytes blockBytes(std::uint8_t flag, const Bytes& data) {
  Bytes out;
  appendTapBlock(makeTapBlock(flag, data), out);
  return out;
}

TEST(TapBlock, WorkedExamples) {
  struct Case {
    const char* what;
    std::uint8_t flag;
    Bytes data;
    Bytes onTape;
  };
  // The length word counts the data plus the flag and the checksum, but not itself: two data bytes
  // give 04 00. The checksum takes in the flag, so FF ^ 10 ^ 20 = CF, while flag 00 leaves 10 ^ 20
  // = 30.
  const Case cases[] = {
      {"data block", 0xFF, {0x10, 0x20}, {0x04, 0x00, 0xFF, 0x10, 0x20, 0xCF}},
      {"flag 00 leaves the data alone", 0x00, {0x10, 0x20}, {0x04, 0x00, 0x00, 0x10, 0x20, 0x30}},
      {"empty block: checksum is the flag", 0x5A, {}, {0x02, 0x00, 0x5A, 0x5A}},
      {"empty header-flag block", 0x00, {}, {0x02, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TapBlock block = makeTapBlock(c.flag, c.data);
    EXPECT_EQ(block.blockLength, c.data.size() + 2);
    EXPECT_EQ(block.flag, c.flag);
    EXPECT_EQ(block.data, c.data);
    EXPECT_EQ(blockBytes(c.flag, c.data), c.onTape);
  }
}

TEST(TapBlock, LongestBlockHasLengthWordFFFF) {
  const Bytes data(kTapMaxDataLength,
                   0x01);  // an odd count of 0x01: checksum flips the flag's bit 0
  // Flag and checksum take two of the bytes that the length word counts, so FFFF there means 65533
  // data bytes; one more would no longer fit in 16 bits.
  const Bytes out = blockBytes(0xFF, data);
  ASSERT_EQ(out.size(), kTapMaxDataLength + kTapBlockOverhead);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(out.back(), 0xFE);
}

TEST(TapBlock, AppendKeepsWhatIsThere) {
  Bytes out = {0xAA};
  appendTapBlock(makeTapBlock(0xFF, Bytes{0x01}), out);
  EXPECT_EQ(out, (Bytes{0xAA, 0x03, 0x00, 0xFF, 0x01, 0xFE}));
}

// The checksum works over wide words; every length and alignment must give
// the plain XOR of the flag and each byte.
TEST(TapChecksum, MatchesBytewiseXorForEveryLengthAndOffset) {
  Bytes bytes(80);
  // None of these 80 bytes is zero and no two are equal, so a checksum that drops a byte, takes
  // one too many or reads a neighbour in its place comes out different.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  // Eight start offsets cover the positions within an 8-byte word. The lengths run from 0 to the
  // end of the buffer: up to 80 at offset 0, up to 73 at offset 7.
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t length = 0; offset + length <= bytes.size(); ++length) {
      const std::span<const std::uint8_t> data(bytes.data() + offset, length);
      const std::uint8_t expected = std::accumulate(data.begin(), data.end(), std::uint8_t{0xA5},
                                                    [](std::uint8_t sum, std::uint8_t byte) {
                                                      return static_cast<std::uint8_t>(sum ^ byte);
                                                    });
      ASSERT_EQ(tapChecksum(0xA5, data), expected) << "offset " << offset << " length " << length;
    }
  }
}

TEST(TapChecksum, ContinuesAcrossSpans) {
  Bytes bytes(50);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 91 + 3);
  const std::uint8_t whole = tapChecksum(0xFF, bytes);
  const std::span<const std::uint8_t> all(bytes);
  // The first argument serves as a running sum, so the result of one span seeds the next. Splits 0
  // and 50 make one of the spans empty, which must hand the sum on unchanged.
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    EXPECT_EQ(tapChecksum(tapChecksum(0xFF, all.first(split)), all.subspan(split)), whole)
        << "split at " << split;
  }
}

TapeHeader codeHeader() {
  TapeHeader header;
  header.type = 3;
  const char* name = "abcdefghij";
  for (std::size_t i = 0; i < kTapeNameSize; ++i)
    header.name[i] = static_cast<std::uint8_t>(name[i]);
  // The pair test supplies five data bytes to match this length; change both together or its size
  // check fails.
  header.length = 5;
  header.start1 = 32768;
  header.start2 = 0x1234;
  return header;
}

TEST(TapeHeader, EncodesWordsLowByteFirstAndDecodesBack) {
  const std::array<std::uint8_t, kTapeHeaderSize> expected = {
      0x03, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 0x05, 0x00, 0x00, 0x80, 0x34, 0x12};
  EXPECT_EQ(encodeTapeHeader(codeHeader()), expected);
  EXPECT_EQ(decodeTapeHeader(expected), codeHeader());
}

TEST(TapeHeader, NameBytesPassUntranslated) {
  TapeHeader header = codeHeader();
  header.name = {0x00, 0x7F, 0x80, 0xFF, 0x0D, 0x0A, 0x20, 0x20, 0x20, 0x20};
  EXPECT_EQ(decodeTapeHeader(encodeTapeHeader(header)), header);
}

TEST(TapeHeader, HeaderBlockIs21BytesWithLength19) {
  const auto bytes = encodeTapeHeader(codeHeader());
  const Bytes block = blockBytes(kTapFlagHeader, Bytes(bytes.begin(), bytes.end()));
  // Two bytes of length word, the flag, 17 header bytes and the checksum make 21; the length word
  // leaves itself out and says 19, which is 0x13.
  ASSERT_EQ(block.size(), 21u);
  EXPECT_EQ(block[0], 0x13);
  EXPECT_EQ(block[1], 0x00);
  // The checksum of a header block is the XOR of its 17 bytes.
  EXPECT_EQ(block.back(), tapChecksum(0x00, bytes));
}

TEST(TapeHeader, APairIsTheHeaderBlockThenItsDataBlock) {
  const TapeHeader header = codeHeader();
  const auto headerBytes = encodeTapeHeader(header);
  Bytes tape = blockBytes(kTapFlagHeader, Bytes(headerBytes.begin(), headerBytes.end()));
  const Bytes data = {0x3E, 0x02, 0xD3, 0xFE, 0xC9};
  appendTapBlock(makeTapBlock(kTapFlagData, data), tape);
  ASSERT_EQ(tape.size(), header.length + 25u);  // a pair occupies length + 25 bytes

  EXPECT_EQ(readWord(tape, 0), kTapHeaderBlockLength);
  EXPECT_EQ(tape[2], kTapFlagHeader);
  // Skips the length word and the flag. What is left runs on into the data block, 27 bytes in all,
  // so the decoder must take the first 17 and ignore the rest.
  EXPECT_EQ(decodeTapeHeader(std::span(tape).subspan(3)), header);
  EXPECT_EQ(tape[20], tapChecksum(kTapFlagHeader, headerBytes));
  EXPECT_EQ(readWord(tape, 21), data.size() + 2);
  EXPECT_EQ(tape[23], kTapFlagData);
}

TEST(TapeHeader, TakesFieldsFromFixedOffsetsWhateverTheyHold) {
  Bytes bytes(kTapeHeaderSize);
  // Each byte gives away its own offset: the length reads 0xCFCE because its low byte is at offset
  // 11 (C3 + 0B = CE). The type 0xC3 is passed through too, not checked against the known kinds.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xC3 + i);
  const TapeHeader header = decodeTapeHeader(bytes);
  EXPECT_EQ(header.type, 0xC3);
  EXPECT_EQ(header.name[0], 0xC4);
  EXPECT_EQ(header.name[9], 0xCD);
  EXPECT_EQ(header.length, 0xCFCE);
  EXPECT_EQ(header.start1, 0xD1D0);
  EXPECT_EQ(header.start2, 0xD3D2);
}

}  // namespace
}  // namespace zx
