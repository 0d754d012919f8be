// TR-DOS disk images taken in from outside: which kind an image is, by its
// content, and its catalogue read as values (the entries, deleted ones
// included, the label and the free sectors), every way an image cannot be
// read returned as a reason. The entries' data areas point into the image.
// Pure code over bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/scl.hpp"
#include "formats/trd.hpp"
#include "formats/trdos.hpp"

namespace zx {

enum class DiskImageKind : std::uint8_t { Scl, Trd };

// One entry of a disk's catalogue, as it stands.
struct DiskEntry {
  TrdosDescriptor descriptor;
  // The first name byte is the deleted mark: TR-DOS erased the file and
  // keeps its entry and its sectors.
  bool deleted = false;
  // TRD: the logical sector (track x 16 + sector) its data starts at; SCL: 0.
  std::size_t firstSector = 0;
  // Its 256 x sectors bytes in the image; empty for a deleted TRD entry
  // whose sectors the image does not hold.
  std::span<const std::uint8_t> dataArea;
};

struct DiskCatalogue {
  DiskImageKind kind = DiskImageKind::Trd;
  std::vector<DiskEntry> entries;  // in catalogue order
  // TRD: as its disk information holds it; SCL, which has none: none.
  std::optional<std::array<std::uint8_t, kTrdLabelSize>> label;
  // TRD: as its disk information counts them. SCL: those a double-sided
  // 80-track disk of its files would have left (none when they need more).
  std::size_t freeSectors = 0;
  // TRD: as its disk information counts them; SCL: the entries marked so.
  std::size_t deletedFiles = 0;
  // TRD only: its disk type, its size in sectors by that type, and the first
  // free place (a logical sector) as its disk information gives it.
  std::uint8_t diskType = kTrdDiskTypeDoubleSided80;
  std::size_t totalSectors = kTrdTotalSectors;
  std::size_t firstFreeSector = kTrdSectorsPerTrack;
};

// The most bytes of a disk image taken in from outside that its reader
// needs: an SCL image of 255 files of 255 sectors each, and the whole of
// the largest TRD disk, 160 tracks (what follows it is no part of a disk).
inline constexpr std::size_t kSclLargestImageSize =
    kSclEntriesOffset + kSclMaxFiles * kTrdosDescriptorSize +
    kSclMaxFiles * 255 * kTrdosSectorSize + kSclChecksumSize;
inline constexpr std::size_t kTrdLargestImageSize = kTrdImageSize;

// Returns the kind of disk image `bytes` (a whole image) is by its content:
// SCL when it begins with "SINCLAIR"; TRD when it holds a disk information
// sector (track 0, sector 8) with the TR-DOS id 0x10 and a disk type
// 0x16-0x19; when it has both marks (a TRD disk whose first file is named
// "SINCLAIR"), SCL only if its size is the one its SCL catalogue announces;
// else none.
std::optional<DiskImageKind> diskImageKind(std::span<const std::uint8_t> bytes);

// Reads the catalogue of the SCL image `image` into `*catalogue`. Returns
// false with `*error` set, `*catalogue` untouched, when the signature is
// missing (BadSignature), the image ends before the count, an entry or a
// data area it announces (Truncated; the entry, for a data area), goes on
// past its checksum (TrailingBytes) or its checksum does not match
// (BadChecksum).
bool readSclCatalogue(std::span<const std::uint8_t> image, DiskCatalogue* catalogue,
                      DiskReadError* error);

// Reads the catalogue of the TRD image `image` into `*catalogue`: as many
// entries as its disk information counts. Returns false with `*error` set,
// `*catalogue` untouched, when the image ends before its disk information
// (Truncated), has no TR-DOS id (BadSignature) or a disk type other than
// 0x16-0x19 (BadDiskType), counts more than 128 files (EntryOutOfRange), or
// has an entry whose data starts on track 0 or at a sector above 15 or runs
// past the end of its disk (EntryOutOfRange, with the entry), or that the
// image ends inside of (Truncated, with the entry; a deleted entry's sectors
// may be missing).
bool readTrdCatalogue(std::span<const std::uint8_t> image, DiskCatalogue* catalogue,
                      DiskReadError* error);

// Reads the catalogue of `image` as the kind diskImageKind() finds; returns
// false with BadSignature when it finds none, else as the reader of the kind.
bool readDiskImage(std::span<const std::uint8_t> image, DiskCatalogue* catalogue,
                   DiskReadError* error);

}  // namespace zx
