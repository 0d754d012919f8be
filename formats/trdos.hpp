// The TR-DOS catalogue descriptor of one disk file, shared by the SCL and TRD
// disk images, and the file (descriptor and data area) that both images hold.
// Pure code over bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/hobeta.hpp"

namespace zx {

inline constexpr std::size_t kTrdosDescriptorSize = 14;
inline constexpr std::size_t kTrdosSectorSize = 256;
inline constexpr std::size_t kTrdosNameSize = 8;

// Field offsets inside a descriptor: the first 13 bytes are laid out as in a
// Hobeta header; byte 13 is the sector count (the Hobeta header's byte 14).
inline constexpr std::size_t kTrdosNameOffset = 0;
inline constexpr std::size_t kTrdosTypeOffset = 8;
inline constexpr std::size_t kTrdosStartOffset = 9;
inline constexpr std::size_t kTrdosLengthOffset = 11;
inline constexpr std::size_t kTrdosSectorsOffset = 13;

struct TrdosDescriptor {
  std::array<std::uint8_t, kTrdosNameSize> name{};
  std::uint8_t type = kHobetaTypeNone;
  std::uint16_t start = 0;
  std::uint16_t length = 0;
  std::uint8_t sectors = 0;  // the data area holds 256 x sectors bytes

  friend bool operator==(const TrdosDescriptor&, const TrdosDescriptor&) = default;
};

// One file of a disk image: its descriptor and its data area, which holds
// exactly 256 x descriptor.sectors bytes.
struct TrdosFile {
  TrdosDescriptor descriptor;
  std::vector<std::uint8_t> dataArea;

  friend bool operator==(const TrdosFile&, const TrdosFile&) = default;
};

// Returns the descriptor of the disk file that a Hobeta file with `header`
// carries: name, type, start and length as they stand, and the sector count
// from the high byte of the header's sector word.
TrdosDescriptor trdosDescriptor(const HobetaHeader& header);

// Returns the 14 descriptor bytes in catalogue order, words low byte first.
std::array<std::uint8_t, kTrdosDescriptorSize> encodeTrdosDescriptor(
    const TrdosDescriptor& descriptor);

// Returns the descriptor read from the first 14 bytes of `bytes`, which must
// hold at least that many. Nothing is checked.
TrdosDescriptor decodeTrdosDescriptor(std::span<const std::uint8_t> bytes);

// What adding a file to a disk image builder did.
enum class DiskAddResult {
  Placed,            // the file is in the image
  NoCatalogueEntry,  // the catalogue is full; the image is unchanged
  NoFreeSectors,     // the file needs more sectors than are free; unchanged
  BadDataArea,       // the data area is not 256 x sectors bytes (a caller's
                     // fault); the image is unchanged
};

// Why a disk image cannot be read back.
enum class DiskReadFault {
  None,
  Truncated,        // the image ends before a part it announces
  TrailingBytes,    // an SCL image goes on past its checksum
  BadSignature,     // no "SINCLAIR" (SCL) or no TR-DOS id (TRD)
  BadChecksum,      // the SCL sum does not match its bytes
  EntryOutOfRange,  // a file count or a TRD file position outside the disk
};

}  // namespace zx
