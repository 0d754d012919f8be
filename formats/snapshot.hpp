// The 48K snapshot layouts: Spectrum memory as a snapshot holds it, the
// register block of a Magic ZX snapshot (a code file of the 49,152 bytes of
// memory, as a Hobeta file or on a TR-DOS disk, the block at the address in
// its start word), and the version-1 uncompressed Z80 file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/hobeta.hpp"
#include "formats/trdos.hpp"

namespace zx {

// Spectrum memory as a 48K snapshot holds it: addresses 16384 to 65535. A
// Magic snapshot stores it as its data area, from file offset 17 on.
inline constexpr std::size_t kSpectrumMemoryStart = 16384;
inline constexpr std::size_t kSpectrumMemorySize = 49152;
// The shortest Magic snapshot file that holds the whole memory image: 49169
// bytes.
inline constexpr std::size_t kSnapshotMinSize = kHobetaHeaderSize + kSpectrumMemorySize;

// Returns true when the disk file `descriptor` is taken for a Magic
// snapshot: a code file ("C") whose length is the 49,152 bytes of memory and
// whose sectors hold them all.
inline bool isMagicSnapshotFile(const TrdosDescriptor& descriptor) {
  return descriptor.type == kTrdosTypeCode && descriptor.length == kSpectrumMemorySize &&
         std::size_t{descriptor.sectors} * kTrdosSectorSize >= kSpectrumMemorySize;
}

// The register block: 26 bytes just below the saved stack pointer, at the
// address held in the Hobeta start word. Offsets inside the block; byte 0 is
// not used.
inline constexpr std::size_t kRegisterBlockSize = 26;
namespace block {
inline constexpr std::size_t kR = 1;
inline constexpr std::size_t kInterrupts = 2;  // bit 2 set: interrupts enabled
inline constexpr std::size_t kI = 3;
inline constexpr std::size_t kAltA = 4;
inline constexpr std::size_t kAltF = 5;
inline constexpr std::size_t kAltHL = 6;
inline constexpr std::size_t kAltDE = 8;
inline constexpr std::size_t kAltBC = 10;
inline constexpr std::size_t kIY = 12;
inline constexpr std::size_t kIX = 14;
inline constexpr std::size_t kHL = 16;
inline constexpr std::size_t kDE = 18;
inline constexpr std::size_t kBC = 20;
inline constexpr std::size_t kA = 22;
inline constexpr std::size_t kF = 23;
inline constexpr std::size_t kPC = 24;
inline constexpr std::uint8_t kInterruptsEnabledBit = 0x04;
}  // namespace block

// Start words whose block bytes 1 to 25 all lie inside the memory image.
// (Block byte 0 of start word 16383 lies below it, but is never read.)
inline constexpr std::uint16_t kLowestBlockStart = 16383;
inline constexpr std::uint16_t kHighestBlockStart = 65510;

// The version-1 Z80 file: a 30-byte register header, then memory from 16384.
inline constexpr std::size_t kZ80HeaderSize = 30;
inline constexpr std::size_t kZ80FileSize = kZ80HeaderSize + kSpectrumMemorySize;  // 49182
namespace z80 {
inline constexpr std::size_t kA = 0;
inline constexpr std::size_t kF = 1;
inline constexpr std::size_t kBC = 2;
inline constexpr std::size_t kHL = 4;
inline constexpr std::size_t kPC = 6;
inline constexpr std::size_t kSP = 8;
inline constexpr std::size_t kI = 10;
inline constexpr std::size_t kR = 11;
inline constexpr std::size_t kFlags = 12;  // R bit 7, border colour, compression
inline constexpr std::size_t kDE = 13;
inline constexpr std::size_t kAltBC = 15;
inline constexpr std::size_t kAltDE = 17;
inline constexpr std::size_t kAltHL = 19;
inline constexpr std::size_t kAltA = 21;
inline constexpr std::size_t kAltF = 22;
inline constexpr std::size_t kIY = 23;
inline constexpr std::size_t kIX = 25;
inline constexpr std::size_t kIFF1 = 27;
inline constexpr std::size_t kIFF2 = 28;
inline constexpr std::size_t kMode = 29;  // interrupt mode in bits 0-1
}  // namespace z80

}  // namespace zx
