// Little-endian word access over byte spans, shared by every format record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zx {

// Returns the unsigned 16-bit word stored low byte first at `at`.
inline std::uint16_t readWord(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Stores `value` low byte first at `at`.
inline void writeWord(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Appends `value` to `out`, low byte first.
inline void appendWord(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace zx
