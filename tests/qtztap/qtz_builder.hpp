// Builds .qtz tapes in code, and the TAP image a whole conversion of them must
// give, framed by the format library.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/tap.hpp"

namespace zx::test {

using Bytes = std::vector<std::uint8_t>;

struct QtzBlock {
  std::uint8_t flag = 0xFF;
  Bytes data;
  std::uint8_t trailer = 0x00;
};

// The block as the emulator stores it: length word, flag, data, trailer.
inline void appendQtz(const QtzBlock& block, Bytes& out) {
  out.push_back(static_cast<std::uint8_t>(block.data.size() & 0xFF));
  out.push_back(static_cast<std::uint8_t>(block.data.size() >> 8));
  out.push_back(block.flag);
  out.insert(out.end(), block.data.begin(), block.data.end());
  out.push_back(block.trailer);
}

inline Bytes qtzTape(const std::vector<QtzBlock>& blocks) {
  Bytes out;
  for (const QtzBlock& block : blocks) appendQtz(block, out);
  return out;
}

inline Bytes tapImage(const std::vector<QtzBlock>& blocks) {
  Bytes out;
  for (const QtzBlock& block : blocks) appendTapBlock(makeTapBlock(block.flag, block.data), out);
  return out;
}

// `count` bytes that differ from their neighbours, from `seed`.
inline Bytes patternBytes(std::size_t count, std::uint8_t seed) {
  Bytes out(count);
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return out;
}

}  // namespace zx::test
