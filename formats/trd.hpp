// The TRD disk image: a double-sided 80-track TR-DOS disk of 160 logical
// tracks, 16 sectors of 256 bytes each. Track 0 holds the catalogue (sectors
// 0-7, 16-byte entries) and the disk information (sector 8); the files follow
// one another from track 1, sector 0. Pure code over bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "formats/trdos.hpp"

namespace zx {

inline constexpr std::size_t kTrdSectorsPerTrack = 16;
inline constexpr std::size_t kTrdTracks = 160;  // 80 cylinders, two sides
inline constexpr std::size_t kTrdTrackSize = kTrdSectorsPerTrack * kTrdosSectorSize;  // 4096
inline constexpr std::size_t kTrdImageSize = kTrdTracks * kTrdTrackSize;              // 655360
inline constexpr std::size_t kTrdTotalSectors = kTrdTracks * kTrdSectorsPerTrack;     // 2560
// Every sector after track 0 is free on an empty disk.
inline constexpr std::uint16_t kTrdEmptyFreeSectors =
    static_cast<std::uint16_t>(kTrdTotalSectors - kTrdSectorsPerTrack);  // 2544

// The catalogue: 16-byte entries in sectors 0-7 of track 0.
inline constexpr std::size_t kTrdCatalogueEntrySize = 16;
inline constexpr std::size_t kTrdMaxFiles = 128;
inline constexpr std::size_t kTrdEntryFirstSectorOffset = 14;
inline constexpr std::size_t kTrdEntryFirstTrackOffset = 15;

// The disk information sector (track 0, sector 8) and its fields.
inline constexpr std::size_t kTrdInfoOffset = 8 * kTrdosSectorSize;  // 2048
inline constexpr std::size_t kTrdInfoFirstFreeSector = 0xE1;
inline constexpr std::size_t kTrdInfoFirstFreeTrack = 0xE2;
inline constexpr std::size_t kTrdInfoDiskType = 0xE3;
inline constexpr std::size_t kTrdInfoFileCount = 0xE4;
inline constexpr std::size_t kTrdInfoFreeSectors = 0xE5;  // word
inline constexpr std::size_t kTrdInfoTrdosId = 0xE7;
inline constexpr std::size_t kTrdInfoBlanks = 0xEA;  // 9 blanks, as TR-DOS formats them
inline constexpr std::size_t kTrdInfoBlankCount = 9;
inline constexpr std::size_t kTrdInfoDeletedFiles = 0xF4;
inline constexpr std::size_t kTrdInfoLabel = 0xF5;
inline constexpr std::size_t kTrdLabelSize = 8;

inline constexpr std::uint8_t kTrdDiskTypeDoubleSided80 = 0x16;
inline constexpr std::uint8_t kTrdTrdosId = 0x10;

// Builds a TRD image one file at a time. Files are placed in the order they
// are added, each right after the one before; a file that does not fit is
// left out and later files are still placed when they fit.
class TrdBuilder {
 public:
  // Starts an empty disk labelled with the first 8 bytes of `label`, blank-
  // padded when shorter.
  explicit TrdBuilder(std::string_view label);

  // Adds the file described by `descriptor` with its `dataArea`, which must
  // hold exactly 256 x descriptor.sectors bytes. Returns Placed, or, with the
  // image unchanged: BadDataArea for a data area of another size,
  // NoCatalogueEntry when 128 files are placed, NoFreeSectors when the file
  // needs more sectors than are free.
  DiskAddResult add(const TrdosDescriptor& descriptor, std::span<const std::uint8_t> dataArea);

  // Returns the number of files placed so far.
  std::size_t fileCount() const { return files_; }

  // Returns the number of sectors still free.
  std::size_t freeSectors() const { return kTrdTotalSectors - nextSector_; }

  // Returns the whole 655,360-byte image.
  const std::vector<std::uint8_t>& image() const { return image_; }

  // Returns the image as the pieces to write one after another, as an SCL
  // builder does: here the whole image in one.
  std::vector<std::span<const std::uint8_t>> imageParts() const { return {image_}; }

 private:
  std::vector<std::uint8_t> image_;
  std::size_t files_ = 0;
  std::size_t nextSector_ = kTrdSectorsPerTrack;  // logical sector number, track 0 is full
};

// Reads the files of the TRD image `image` into `*files`, in catalogue order,
// as many as the disk information counts. Returns false with `*fault` set,
// and `*files` untouched, when the image is too short for its catalogue and
// disk information or for a file it lists (Truncated), has no TR-DOS id
// (BadSignature), or counts more than 128 files or lists a file with a sector
// number above 15, on track 0 or reaching past track 159 (EntryOutOfRange).
bool readTrd(std::span<const std::uint8_t> image, std::vector<TrdosFile>* files,
             DiskReadFault* fault);

}  // namespace zx
