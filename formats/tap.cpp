// TAP block framing and checksum, tape header and pair view.
#include "formats/tap.hpp"

#include <algorithm>

#include "formats/bytes.hpp"

namespace zx {

std::uint8_t tapChecksum(std::uint8_t flag, std::span<const std::uint8_t> data) {
  // XOR over wide words first: the checksum of a long block is on the hot path
  // of the tape exporter.
  std::uint64_t wide = 0;
  std::size_t i = 0;
  for (; i + 8 <= data.size(); i += 8) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < 8; ++k) word |= std::uint64_t{data[i + k]} << (8 * k);
    wide ^= word;
  }
  std::uint8_t sum = flag;
  for (std::size_t k = 0; k < 8; ++k) sum ^= static_cast<std::uint8_t>(wide >> (8 * k));
  for (; i < data.size(); ++i) sum ^= data[i];
  return sum;
}

TapBlock makeTapBlock(std::uint8_t flag, std::span<const std::uint8_t> data) {
  TapBlock block;
  block.blockLength = static_cast<std::uint16_t>(data.size() + 2);
  block.flag = flag;
  block.data.assign(data.begin(), data.end());
  block.checksum = tapChecksum(flag, data);
  return block;
}

void appendTapBlock(const TapBlock& block, std::vector<std::uint8_t>& out) {
  out.push_back(static_cast<std::uint8_t>(block.blockLength & 0xFF));
  out.push_back(static_cast<std::uint8_t>(block.blockLength >> 8));
  out.push_back(block.flag);
  out.insert(out.end(), block.data.begin(), block.data.end());
  out.push_back(block.checksum);
}

std::array<std::uint8_t, kTapeHeaderSize> encodeTapeHeader(const TapeHeader& header) {
  std::array<std::uint8_t, kTapeHeaderSize> bytes{};
  bytes[kTapeTypeOffset] = header.type;
  std::copy(header.name.begin(), header.name.end(), bytes.begin() + kTapeNameOffset);
  writeWord(bytes, kTapeLengthOffset, header.length);
  writeWord(bytes, kTapeStart1Offset, header.start1);
  writeWord(bytes, kTapeStart2Offset, header.start2);
  return bytes;
}

TapeHeader decodeTapeHeader(std::span<const std::uint8_t> bytes) {
  TapeHeader header;
  header.type = bytes[kTapeTypeOffset];
  std::copy_n(bytes.begin() + kTapeNameOffset, kTapeNameSize, header.name.begin());
  header.length = readWord(bytes, kTapeLengthOffset);
  header.start1 = readWord(bytes, kTapeStart1Offset);
  header.start2 = readWord(bytes, kTapeStart2Offset);
  return header;
}

PairHead decodePairHead(std::span<const std::uint8_t> bytes) {
  PairHead head;
  head.headerBlockLength = readWord(bytes, 0);
  head.headerFlag = bytes[2];
  head.header = decodeTapeHeader(bytes.subspan(kPairHeadTapeHeaderOffset, kTapeHeaderSize));
  head.headerChecksum = bytes[kPairHeadTapeHeaderOffset + kTapeHeaderSize];
  head.dataBlockLength = readWord(bytes, kPairHeadDataLengthOffset);
  head.dataFlag = bytes[kPairHeadDataFlagOffset];
  return head;
}

}  // namespace zx
