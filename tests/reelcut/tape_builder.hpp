// A small builder of TAP tape images for the tape splitter's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/tap.hpp"

namespace zx::test {

// A tape header with a blank-padded name (cut to ten bytes).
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

// `count` bytes of a pattern that differs from block to block.
inline std::vector<std::uint8_t> patternBytes(std::size_t count, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

class TapeBuilder {
 public:
  // A header block (blockLength 19, flag 0) carrying `header`.
  TapeBuilder& header(const TapeHeader& header) {
    const auto bytes = encodeTapeHeader(header);
    return block(kTapFlagHeader, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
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
