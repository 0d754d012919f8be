// The TAP tape image: blocks framed by a length word, a flag and an XOR
// checksum; the 17-byte Spectrum tape header; the 24-byte view of the start of
// a header-and-data pair. Pure code over bytes.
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

inline constexpr std::size_t kPairHeadSize = 24;
inline constexpr std::size_t kPairHeadTapeHeaderOffset = 3;
inline constexpr std::size_t kPairHeadDataLengthOffset = 21;
inline constexpr std::size_t kPairHeadDataFlagOffset = 23;

// One block of a TAP file. On the tape: blockLength (n + 2), flag, data, checksum.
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

// The first 24 bytes of a header-and-data pair as one record.
struct PairHead {
  std::uint16_t headerBlockLength = 0;
  std::uint8_t headerFlag = 0;
  TapeHeader header;
  std::uint8_t headerChecksum = 0;
  std::uint16_t dataBlockLength = 0;
  std::uint8_t dataFlag = 0;

  friend bool operator==(const PairHead&, const PairHead&) = default;
};

// Returns the checksum of a block: `flag` XOR every byte of `data`. To
// continue a running checksum over several spans, pass the result of the
// previous call as `flag`.
std::uint8_t tapChecksum(std::uint8_t flag, std::span<const std::uint8_t> data);

// Returns the complete block for `flag` and `data`, with blockLength and
// checksum produced. `data` must be at most 65533 bytes.
TapBlock makeTapBlock(std::uint8_t flag, std::span<const std::uint8_t> data);

// Appends the bytes of `block` as they stand on tape to `out`.
void appendTapBlock(const TapBlock& block, std::vector<std::uint8_t>& out);

// Returns the 17 bytes of `header`, words low byte first.
std::array<std::uint8_t, kTapeHeaderSize> encodeTapeHeader(const TapeHeader& header);

// Returns the header read from the first 17 bytes of `bytes` (at least 17).
TapeHeader decodeTapeHeader(std::span<const std::uint8_t> bytes);

// Returns the pair view of the first 24 bytes of `bytes` (at least 24).
PairHead decodePairHead(std::span<const std::uint8_t> bytes);

}  // namespace zx
