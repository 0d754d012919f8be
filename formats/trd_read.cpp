// Reading a TRD disk image back into its files, for the tests and the fuzz
// target; kept apart from the builder so that a program that only writes
// images does not carry it.
#include "formats/trd.hpp"

namespace zx {

bool readTrd(std::span<const std::uint8_t> image, std::vector<TrdosFile>* files,
             DiskReadFault* fault) {
  // The image holds at least its catalogue and its information sector.
  if (image.size() < kTrdInfoOffset + kTrdosSectorSize) {
    *fault = DiskReadFault::Truncated;
    return false;
  }
  if (image[kTrdInfoOffset + kTrdInfoTrdosId] != kTrdTrdosId) {
    *fault = DiskReadFault::BadSignature;
    return false;
  }
  const std::size_t count = image[kTrdInfoOffset + kTrdInfoFileCount];
  if (count > kTrdMaxFiles) {
    *fault = DiskReadFault::EntryOutOfRange;
    return false;
  }
  std::vector<TrdosFile> read;
  read.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto entry = image.subspan(i * kTrdCatalogueEntrySize, kTrdCatalogueEntrySize);
    TrdosFile file;
    file.descriptor = decodeTrdosDescriptor(entry);
    const std::size_t sector = entry[kTrdEntryFirstSectorOffset];
    const std::size_t track = entry[kTrdEntryFirstTrackOffset];
    const std::size_t first = track * kTrdSectorsPerTrack + sector;
    const std::size_t end = first + file.descriptor.sectors;
    // Track 0 is the catalogue's; no file lies there.
    if (sector >= kTrdSectorsPerTrack || track == 0 || end > kTrdTotalSectors) {
      *fault = DiskReadFault::EntryOutOfRange;
      return false;
    }
    if (end * kTrdosSectorSize > image.size()) {
      *fault = DiskReadFault::Truncated;
      return false;
    }
    const auto area =
        image.subspan(first * kTrdosSectorSize, end * kTrdosSectorSize - first * kTrdosSectorSize);
    file.dataArea.assign(area.begin(), area.end());
    read.push_back(std::move(file));
  }
  *files = std::move(read);
  *fault = DiskReadFault::None;
  return true;
}

}  // namespace zx
