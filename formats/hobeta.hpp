// The Hobeta file: a 17-byte header naming one Spectrum disk file, followed by
// its data in whole 256-byte sectors. Pure code over bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zx {

inline constexpr std::size_t kHobetaHeaderSize = 17;
inline constexpr std::size_t kHobetaChecksummedBytes = 15;  // bytes 0..14
inline constexpr std::size_t kHobetaNameSize = 8;
inline constexpr std::size_t kHobetaSectorSize = 256;
inline constexpr std::uint32_t kHobetaMaxLength = 65280;  // 255 sectors

// Field offsets inside the header.
inline constexpr std::size_t kHobetaNameOffset = 0;
inline constexpr std::size_t kHobetaTypeOffset = 8;
inline constexpr std::size_t kHobetaStartOffset = 9;
inline constexpr std::size_t kHobetaLengthOffset = 11;
inline constexpr std::size_t kHobetaAreaSizeOffset = 13;
inline constexpr std::size_t kHobetaChecksumOffset = 15;

inline constexpr std::uint8_t kHobetaTypeProgram = 'B';
inline constexpr std::uint8_t kHobetaTypeCode = 'C';
inline constexpr std::uint8_t kHobetaTypeNone = ' ';

struct HobetaHeader {
  std::array<std::uint8_t, kHobetaNameSize> name{};
  std::uint8_t type = kHobetaTypeNone;
  std::uint16_t start = 0;
  std::uint16_t length = 0;
  std::uint16_t areaSize = 0;  // 256 x sectors; low byte always 0
  std::uint16_t checksum = 0;

  friend bool operator==(const HobetaHeader&, const HobetaHeader&) = default;
};

// Returns the checksum of header bytes 0..14: the sum of 257*b[i] + i, modulo
// 65536. `first15` must hold at least 15 bytes; only the first 15 are used.
std::uint16_t hobetaChecksum(std::span<const std::uint8_t> first15);

// Returns the number of 256-byte sectors that `length` data bytes occupy
// (rounded up; 0 for 0). Works for any length; only 0..65280 fit a header.
std::uint32_t hobetaSectors(std::uint32_t length);

// Returns the 17 header bytes in file order, words low byte first. The stored
// checksum field is written as it stands (not recomputed).
std::array<std::uint8_t, kHobetaHeaderSize> encodeHobetaHeader(const HobetaHeader& header);

// Returns the header read from the first 17 bytes of `bytes`, which must hold
// at least that many. Nothing is checked.
HobetaHeader decodeHobetaHeader(std::span<const std::uint8_t> bytes);

// Returns the Hobeta header for a tape file of kind `tapeType` (0 program,
// 3 code, anything else has no type letter), the first seven bytes of its tape
// name, its data `length` and first parameter `start1`, with `eighthNameByte`
// as name byte 7, and the checksum computed. `length` must be at most 65280
// for the sector count to fit; callers refuse longer files first.
HobetaHeader buildHobetaHeader(std::uint8_t tapeType, std::span<const std::uint8_t, 7> tapeName7,
                               std::uint16_t length, std::uint16_t start1,
                               std::uint8_t eighthNameByte);

// Returns the data area of a Hobeta file for a tape data block: the `data`
// bytes, then `tapeChecksum`, then zeros, cut to 256 x sectors of data.size().
// So a length that is a whole number of sectors keeps the data alone.
std::vector<std::uint8_t> hobetaDataArea(std::span<const std::uint8_t> data,
                                         std::uint8_t tapeChecksum);

// As above, into `*area`, whose memory is reused.
void hobetaDataArea(std::span<const std::uint8_t> data, std::uint8_t tapeChecksum,
                    std::vector<std::uint8_t>* area);

}  // namespace zx
