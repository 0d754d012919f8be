// Whole TAP blocks built in memory, for the tests and the tools that make
// tapes; kept apart so that the programs, which stream their blocks, do not
// carry them.
#include "formats/tap.hpp"

namespace zx {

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

}  // namespace zx
