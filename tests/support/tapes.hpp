// Tapes built in code for the tests, the fuzz targets and the benchmarks:
// whole TAP blocks, the emulator's .qtz blocks and the TAP image that
// converting them must give, tape headers with blank-padded names, and byte
// patterns for block data. The programs stream their blocks; these builders
// are the reference the tests hold them to.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/qtz.hpp"
#include "formats/tap.hpp"

namespace zx::test {

using Bytes = std::vector<std::uint8_t>;

// Returns the complete block for `flag` and `data`, with blockLength and
// checksum produced. `data` must be at most 65533 bytes.
inline TapBlock makeTapBlock(std::uint8_t flag, std::span<const std::uint8_t> data) {
  TapBlock block;
  block.blockLength = static_cast<std::uint16_t>(data.size() + 2);
  block.flag = flag;
  block.data.assign(data.begin(), data.end());
  block.checksum = tapChecksum(flag, data);
  return block;
}

// Appends the bytes of `block` as they stand on tape to `out`.
inline void appendTapBlock(const TapBlock& block, Bytes& out) {
  appendWord(out, block.blockLength);
  out.push_back(block.flag);
  out.insert(out.end(), block.data.begin(), block.data.end());
  out.push_back(block.checksum);
}

// One block of a .qtz file.
struct QtzBlock {
  std::uint8_t flag = 0xFF;
  Bytes data;
  std::uint8_t trailer = 0x00;  // the block's last byte, of no use
};

// Appends the block as the emulator stores it: length word, flag, data,
// trailer.
inline void appendQtz(const QtzBlock& block, Bytes& out) {
  appendQtzBlock(block.flag, block.data, block.trailer, out);
}

// Returns the whole .qtz file of `blocks`.
inline Bytes qtzTape(const std::vector<QtzBlock>& blocks) {
  Bytes out;
  for (const QtzBlock& block : blocks) appendQtz(block, out);
  return out;
}

// Returns the TAP image that converting `blocks` must give: blockLength,
// flag, data, checksum per block.
inline Bytes tapImage(const std::vector<QtzBlock>& blocks) {
  Bytes out;
  for (const QtzBlock& block : blocks) appendTapBlock(makeTapBlock(block.flag, block.data), out);
  return out;
}

// Returns a tape header with a blank-padded name (cut to ten bytes).
inline TapeHeader tapeHeader(std::uint8_t type, const std::string& name, std::uint16_t length = 0,
                             std::uint16_t start1 = 0, std::uint16_t start2 = 0) {
  TapeHeader header;
  header.type = type;
  header.name.fill(' ');
  for (std::size_t i = 0; i < name.size() && i < header.name.size(); ++i) {
    header.name[i] = static_cast<std::uint8_t>(name[i]);
  }
  header.length = length;
  header.start1 = start1;
  header.start2 = start2;
  return header;
}

// Returns the data of a header block: `header` encoded.
inline Bytes headerData(const TapeHeader& header) {
  const auto bytes = encodeTapeHeader(header);
  return Bytes(bytes.begin(), bytes.end());
}

// Returns the data of a header block carrying tapeHeader(type, name, ...).
inline Bytes headerData(std::uint8_t type, const std::string& name, std::uint16_t length = 0,
                        std::uint16_t start1 = 0, std::uint16_t start2 = 0) {
  return headerData(tapeHeader(type, name, length, start1, start2));
}

// Returns `count` bytes that differ from their neighbours and, past 256
// bytes, from the run before, starting from `seed`.
inline Bytes patternBytes(std::size_t count, std::uint8_t seed = 1) {
  Bytes out(count);
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return out;
}

}  // namespace zx::test
