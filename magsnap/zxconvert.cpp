// The snapshot translation: register block to Z80 header, memory copied whole.
#include "magsnap/zxconvert.hpp"

#include <algorithm>

#include "formats/bytes.hpp"

namespace zx {

bool zxconvert(std::span<const std::uint8_t> input, std::vector<std::uint8_t>* image,
               SnapshotFault* fault) {
  if (input.size() < kSnapshotMinSize) {
    *fault = SnapshotFault::TooShort;
    return false;
  }
  const std::uint16_t blockStart = readWord(input, kHobetaStartOffset);
  if (blockStart < kLowestBlockStart || blockStart > kHighestBlockStart) {
    *fault = SnapshotFault::BlockOutsideMemory;
    return false;
  }

  std::vector<std::uint8_t> out(kZ80FileSize, 0);
  const auto memory = input.subspan(kHobetaHeaderSize, kSpectrumMemorySize);
  std::copy(memory.begin(), memory.end(), out.begin() + kZ80HeaderSize);

  // Block byte k of the block at Spectrum address `blockStart` lies at input
  // offset blockStart - 16384 + 17 + k. For start word 16383 block byte 0
  // would lie in the Hobeta header; it is never read.
  const std::size_t at = blockStart - kSpectrumMemoryStart + kHobetaHeaderSize;
  auto byte = [&](std::size_t k) { return input[at + k]; };
  // Each pair is copied byte for byte in file order: no pair is swapped.
  auto pair = [&](std::size_t to, std::size_t k) {
    out[to] = byte(k);
    out[to + 1] = byte(k + 1);
  };

  out[z80::kR] = byte(block::kR);
  out[z80::kI] = byte(block::kI);
  out[z80::kAltA] = byte(block::kAltA);
  out[z80::kAltF] = byte(block::kAltF);
  pair(z80::kAltHL, block::kAltHL);
  pair(z80::kAltDE, block::kAltDE);
  pair(z80::kAltBC, block::kAltBC);
  pair(z80::kIY, block::kIY);
  pair(z80::kIX, block::kIX);
  pair(z80::kHL, block::kHL);
  pair(z80::kDE, block::kDE);
  pair(z80::kBC, block::kBC);
  out[z80::kA] = byte(block::kA);
  out[z80::kF] = byte(block::kF);
  pair(z80::kPC, block::kPC);

  // The saved stack pointer is the address just above the block; for the
  // highest start word it wraps to 0.
  writeWord(out, z80::kSP, static_cast<std::uint16_t>(blockStart + kRegisterBlockSize));

  const std::uint8_t nameFirst = input[kHobetaNameOffset];
  out[z80::kMode] = nameFirst == kMode2NameMark ? 2 : 0;
  // R bit 7 clear, black border, memory not compressed; IFF2 always clear.
  out[z80::kFlags] = 0;
  out[z80::kIFF2] = 0;
  out[z80::kIFF1] = (byte(block::kInterrupts) & block::kInterruptsEnabledBit) != 0 ? 1 : 0;

  *image = std::move(out);
  *fault = SnapshotFault::None;
  return true;
}

}  // namespace zx
