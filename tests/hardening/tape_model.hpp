// A seeded generator of varied tapes for the hardening tests, the same on
// every platform for the same seed. A tape is a list of .qtz blocks, written
// out with the shared tape builders either as the emulator's .qtz file or as
// the TAP image that converting it must give.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/tapes.hpp"

namespace zx::test {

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
  std::vector<QtzBlock> tape(std::size_t most) {
    std::vector<QtzBlock> blocks;
    const std::size_t count = below(static_cast<std::uint32_t>(most + 1));
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t kind = below(10);
      if (kind < 6) {
        const std::size_t n = length();
        // One draw per statement: the order in which a call's arguments are
        // evaluated differs between compilers, and the tapes must not.
        const auto type = static_cast<std::uint8_t>(below(5));
        const std::string header = name();
        const auto start1 = static_cast<std::uint16_t>(engine_());
        const auto start2 = static_cast<std::uint16_t>(engine_());
        blocks.push_back({0x00,
                          headerData(type, header, static_cast<std::uint16_t>(n), start1, start2),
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
