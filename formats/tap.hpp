// The TAP tape image: blocks framed by a length word, a flag and an XOR
// checksum, and the 17-byte Spectrum tape header. Pure code over bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zx {

inline constexpr std::size_t kTapLengthWordSize = 2;
inline constexpr std::size_t kTapBlockOverhead = 4;  // length word, flag, checksum
inline constexpr std::uint32_t kTapMaxDataLength = 65533;
inline constexpr std::uint8_t kTapFlagHeader = 0x00;
inline constexpr std::uint8_t kTapFlagData = 0xFF;

inline constexpr std::size_t kTapeHeaderSize = 17;
inline constexpr std::size_t kTapeNameSize = 10;
inline constexpr std::uint16_t kTapHeaderBlockLength = kTapeHeaderSize + 2;  // 19

// Field offsets inside a TapeHeader.
inline constexpr std::size_t kTapeTypeOffset = 0;
inline constexpr std::size_t kTapeNameOffset = 1;
inline constexpr std::size_t kTapeLengthOffset = 11;
inline constexpr std::size_t kTapeStart1Offset = 13;
inline constexpr std::size_t kTapeStart2Offset = 15;

// One block of a TAP file. On the tape: blockLength (n + 2), flag, data,
// checksum. (The programs stream their blocks; tests/support/tapes.hpp
// builds whole ones.)
struct TapBlock {
  std::uint16_t blockLength = 2;
  std::uint8_t flag = 0;
  std::vector<std::uint8_t> data;
  std::uint8_t checksum = 0;

  friend bool operator==(const TapBlock&, const TapBlock&) = default;
};

struct TapeHeader {
  std::uint8_t type = 0;  // 0 program, 1 number array, 2 character array, 3 code
  std::array<std::uint8_t, kTapeNameSize> name{};
  std::uint16_t length = 0;
  std::uint16_t start1 = 0;
  std::uint16_t start2 = 0;

  friend bool operator==(const TapeHeader&, const TapeHeader&) = default;
};

// Returns the checksum of a block: `flag` XOR every byte of `data`. To
// continue a running checksum over several spans, pass the result of the
// previous call as `flag`.
std::uint8_t tapChecksum(std::uint8_t flag, std::span<const std::uint8_t> data);

// Returns the 17 bytes of `header`, words low byte first.
std::array<std::uint8_t, kTapeHeaderSize> encodeTapeHeader(const TapeHeader& header);

// Returns the header read from the first 17 bytes of `bytes` (at least 17).
TapeHeader decodeTapeHeader(std::span<const std::uint8_t> bytes);

}  // namespace zx
