// Tapes built in code for the hardening tests: a tape is a list of blocks
// (flag and data), written out either as the emulator's .qtz file or as the
// TAP image that converting it must give; and a seeded generator of varied
// tapes, the same on every platform for the same seed.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formats/tap.hpp"

namespace zx::test {

using Bytes = std::vector<std::uint8_t>;

struct Block {
  std::uint8_t flag = 0xFF;
  Bytes data;
  std::uint8_t trailer = 0;  // the .qtz block's last byte, of no use
};

// The emulator's file: length word, flag, data, trailing byte per block.
inline Bytes qtzFile(const std::vector<Block>& blocks) {
  Bytes out;
  for (const Block& block : blocks) {
    out.push_back(static_cast<std::uint8_t>(block.data.size() & 0xFF));
    out.push_back(static_cast<std::uint8_t>(block.data.size() >> 8));
    out.push_back(block.flag);
    out.insert(out.end(), block.data.begin(), block.data.end());
    out.push_back(block.trailer);
  }
  return out;
}

// The TAP image: blockLength, flag, data, checksum per block.
inline Bytes tapFile(const std::vector<Block>& blocks) {
  Bytes out;
  for (const Block& block : blocks) appendTapBlock(makeTapBlock(block.flag, block.data), out);
  return out;
}

// A header block's data: a Spectrum tape header.
inline Bytes headerData(std::uint8_t type, const std::string& name, std::uint16_t length,
                        std::uint16_t start1, std::uint16_t start2) {
  TapeHeader header;
  header.type = type;
  header.name.fill(' ');
  for (std::size_t i = 0; i < name.size() && i < header.name.size(); ++i) {
    header.name[i] = static_cast<std::uint8_t>(name[i]);
  }
  header.length = length;
  header.start1 = start1;
  header.start2 = start2;
  const auto bytes = encodeTapeHeader(header);
  return Bytes(bytes.begin(), bytes.end());
}

// Generates varied tapes. Only the engine's raw output is used (its sequence
// is fixed by the language), never a distribution (whose results are not).
class TapeGenerator {
 public:
  explicit TapeGenerator(std::uint32_t seed) : engine_(seed) {}

  // A number in 0..bound-1.
  std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(engine_() % bound); }
  std::uint8_t byte() { return static_cast<std::uint8_t>(engine_() & 0xFF); }

  Bytes bytes(std::size_t count) {
    Bytes out(count);
    for (auto& b : out) b = byte();
    return out;
  }

  // A data length: mostly short, sometimes a few sectors, now and then a
  // whole number of sectors.
  std::size_t length() {
    switch (below(8)) {
      case 0:
        return 0;
      case 1:
        return 256 * (1 + below(4));
      case 2:
        return 700 + below(6300);
      default:
        return below(400);
    }
  }

  // A printable name of one to ten characters.
  std::string name() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-_!~";
    std::string out(1 + below(10), ' ');
    for (char& c : out) c = kChars[below(sizeof kChars - 1)];
    return out;
  }

  // Up to `most` entries: header-and-data pairs, and the blocks that are not
  // pairs (a headerless block, a lone header, a header whose next block
  // does not match its length, an empty block).
  std::vector<Block> tape(std::size_t most) {
    std::vector<Block> blocks;
    const std::size_t count = below(static_cast<std::uint32_t>(most + 1));
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t kind = below(10);
      if (kind < 6) {
        const std::size_t n = length();
        blocks.push_back(
            {0x00,
             headerData(static_cast<std::uint8_t>(below(5)), name(), static_cast<std::uint16_t>(n),
                        static_cast<std::uint16_t>(engine_()),
                        static_cast<std::uint16_t>(engine_())),
             byte()});
        blocks.push_back({byte(), bytes(n), byte()});
      } else if (kind == 6) {
        blocks.push_back({byte(), bytes(length()), byte()});
      } else if (kind == 7) {
        blocks.push_back({0x00, headerData(3, name(), 100, 0, 0), byte()});
      } else if (kind == 8) {
        const std::size_t n = length();
        blocks.push_back(
            {0x00, headerData(3, name(), static_cast<std::uint16_t>(n + 1), 0, 0), byte()});
        blocks.push_back({0xFF, bytes(n), byte()});
      } else {
        blocks.push_back({byte(), {}, byte()});
      }
    }
    return blocks;
  }

 private:
  std::mt19937 engine_;
};

}  // namespace zx::test
