// A small builder of TAP tape images for the tape splitter's tests, on the
// shared tape headers and byte patterns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/tap.hpp"
#include "tests/support/tapes.hpp"

namespace zx::test {

// Builds a TAP tape image block by block.
class TapeBuilder {
 public:
  // A header block (blockLength 19, flag 0) carrying `header`.
  TapeBuilder& header(const TapeHeader& header) {
    return block(kTapFlagHeader, headerData(header));
  }
  // Any block, framed and checksummed.
  TapeBuilder& block(std::uint8_t flag, const std::vector<std::uint8_t>& data) {
    appendTapBlock(makeTapBlock(flag, data), bytes_);
    return *this;
  }
  // A header block and its data block (flag 0xFF), the header's length taken
  // from `data`.
  TapeBuilder& pair(std::uint8_t type, const std::string& name,
                    const std::vector<std::uint8_t>& data, std::uint16_t start1 = 0,
                    std::uint16_t start2 = 0) {
    header(tapeHeader(type, name, static_cast<std::uint16_t>(data.size()), start1, start2));
    return block(kTapFlagData, data);
  }
  // Bytes as they stand, framing and all.
  TapeBuilder& raw(const std::vector<std::uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // Drops the last `count` bytes, as a tape cut short.
  TapeBuilder& cut(std::size_t count) {
    bytes_.resize(bytes_.size() - count);
    return *this;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zx::test
