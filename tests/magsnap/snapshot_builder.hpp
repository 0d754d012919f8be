// Builds Magic ZX snapshot files in code for the converter's tests: a Hobeta
// code header and 48K of memory in which every byte is easy to tell apart,
// with a register block whose every byte differs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/hobeta.hpp"

namespace zx::test {

struct SnapshotShape {
  std::uint16_t blockStart = 0x8000;
  std::uint8_t nameFirst = 'g';
  std::uint8_t interrupts = 0x04;  // block byte 2
  std::size_t extraBytes = 0;      // bytes after the memory image
};

// Block byte k holds 0x40 + k (below 0x80, so readers that drop bit 7 of R
// still show it), except byte 2, the interrupt state.
inline std::uint8_t blockByte(std::size_t k) {
  return static_cast<std::uint8_t>(0x40 + k);
}

// Memory byte of Spectrum address `address`, before the block is laid in.
inline std::uint8_t memoryByte(std::size_t address) {
  return static_cast<std::uint8_t>((address * 7) ^ (address >> 8));
}

// Input offset of Spectrum address `address`.
inline std::size_t offsetOf(std::size_t address) {
  return address - 16384 + kHobetaHeaderSize;
}

inline std::vector<std::uint8_t> buildSnapshot(const SnapshotShape& shape = {}) {
  HobetaHeader header;
  header.name = {shape.nameFirst, 'a', 'm', 'e', ' ', ' ', ' ', ' '};
  header.type = kHobetaTypeCode;
  header.start = shape.blockStart;
  header.length = 49152;
  header.areaSize = 49152;
  header.checksum = hobetaChecksum(encodeHobetaHeader(header));
  const auto head = encodeHobetaHeader(header);
  std::vector<std::uint8_t> file(head.begin(), head.end());
  for (std::size_t address = 16384; address < 65536; ++address) {
    file.push_back(memoryByte(address));
  }
  for (std::size_t k = 0; k < 26; ++k) {
    const std::size_t address = shape.blockStart + k;
    // Block byte 0 of start word 16383 lies below memory: it is not stored.
    if (address < 16384 || address > 65535) continue;
    file[offsetOf(address)] = k == 2 ? shape.interrupts : blockByte(k);
  }
  for (std::size_t i = 0; i < shape.extraBytes; ++i) {
    file.push_back(static_cast<std::uint8_t>(0xE5 ^ i));
  }
  return file;
}

}  // namespace zx::test
