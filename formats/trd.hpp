// The TRD disk image: a TR-DOS disk sector by sector, logical track after
// logical track, 16 sectors of 256 bytes each. A disk has 40 or 80 tracks on
// one or two sides (a double-sided disk's logical tracks take the two sides
// in turn); the images this code makes are double-sided 80-track disks of
// 160 logical tracks. Track 0 holds the catalogue (sectors 0-7, 16-byte
// entries) and the disk information (sector 8); the files follow one
// another from track 1, sector 0. An image may end after its last used
// sector. Pure code over bytes.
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

// The disk types, and the logical tracks of each.
inline constexpr std::uint8_t kTrdDiskTypeDoubleSided80 = 0x16;
inline constexpr std::uint8_t kTrdDiskTypeDoubleSided40 = 0x17;
inline constexpr std::uint8_t kTrdDiskTypeSingleSided80 = 0x18;
inline constexpr std::uint8_t kTrdDiskTypeSingleSided40 = 0x19;
inline constexpr std::uint8_t kTrdTrdosId = 0x10;

// Returns the number of logical tracks of a disk of `diskType` (160, 80, 80
// or 40), or 0 for a byte that is no disk type.
std::size_t trdTracksOf(std::uint8_t diskType);

// How a label given for a TRD image fares: 1 to 8 bytes are taken, blank-
// padded.
enum class TrdLabelCheck : std::uint8_t {
  Accepted,
  Empty,
  TooLong,  // more than 8 bytes
};
TrdLabelCheck checkTrdLabel(std::string_view label);

// Builds a TRD image one file at a time. Files are placed in the order they
// are added, each right after the one before; a file that does not fit is
// left out and later files are still placed when they fit.
class TrdBuilder {
 public:
  // Starts an empty disk labelled with the first 8 bytes of `label`, blank-
  // padded when shorter.
  explicit TrdBuilder(std::string_view label);

  // Starts over from the existing disk `image` instead, to add files to it:
  // its bytes, catalogue, label and deleted files as they stand, the files
  // added going into its free sectors after its last file, up to the end of
  // a disk of its type (an image cut short after its last used sector grows
  // to the whole disk). Returns true; or false with `*error` set and the
  // builder unchanged when `image` cannot be read (readTrdCatalogue) or its
  // first free place lies outside the disk or before the end of a file in
  // its catalogue (BadFreeSpace).
  bool startFrom(std::span<const std::uint8_t> image, DiskReadError* error);

  // Sets the label to the first 8 bytes of `label`, blank-padded.
  void setLabel(std::string_view label);

  // Adds the file described by `descriptor` with its `dataArea`, which must
  // hold exactly 256 x descriptor.sectors bytes. Returns Placed, or, with the
  // image unchanged: BadDataArea for a data area of another size,
  // NoCatalogueEntry when 128 files are placed, NoFreeSectors when the file
  // needs more sectors than are free.
  DiskAddResult add(const TrdosDescriptor& descriptor, std::span<const std::uint8_t> dataArea);

  // Returns the number of entries of the catalogue: the files placed so far
  // and those of the image started from, deleted ones included.
  std::size_t fileCount() const { return files_; }

  // Returns the number of sectors still free.
  std::size_t freeSectors() const { return totalSectors_ - nextSector_; }

  // Returns the whole image: 655,360 bytes for a disk made here, the size of
  // its disk (or more, as the image held) for one started from an image. The
  // builder keeps only the disk up to its last file until this is asked.
  const std::vector<std::uint8_t>& image() const;

  // Returns the image as the pieces to write one after another, as an SCL
  // builder does: the disk up to its last file, then the zeros of its free
  // sectors, which the builder does not hold. They stay valid until the next
  // add() or startFrom() or the builder's end.
  std::vector<std::span<const std::uint8_t>> imageParts() const;

 private:
  void noteFreeSpace();

  // The image from its start: at least track 0 and every file's sectors;
  // grown to its whole size by image().
  mutable std::vector<std::uint8_t> image_;
  std::size_t imageSize_ = kTrdImageSize;
  std::size_t files_ = 0;
  std::size_t nextSector_ = kTrdSectorsPerTrack;  // logical sector number, track 0 is full
  std::size_t totalSectors_ = kTrdTotalSectors;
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
