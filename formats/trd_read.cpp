// Reading the catalogue of a TRD disk image taken in from outside, and the
// files of one as the tests and fuzz targets compare them.
#include <algorithm>

#include "formats/bytes.hpp"
#include "formats/disk_image.hpp"
#include "formats/trd.hpp"

namespace zx {
namespace {

bool fail(DiskReadError* error, DiskReadFault fault, std::optional<std::size_t> entry = {}) {
  *error = DiskReadError{fault, entry};
  return false;
}

}  // namespace

std::size_t trdTracksOf(std::uint8_t diskType) {
  switch (diskType) {
    case kTrdDiskTypeDoubleSided80:
      return 160;
    case kTrdDiskTypeDoubleSided40:
    case kTrdDiskTypeSingleSided80:
      return 80;
    case kTrdDiskTypeSingleSided40:
      return 40;
    default:
      return 0;
  }
}

bool readTrdCatalogue(std::span<const std::uint8_t> image, DiskCatalogue* catalogue,
                      DiskReadError* error) {
  // The image holds at least its catalogue and its information sector.
  if (image.size() < kTrdInfoOffset + kTrdosSectorSize)
    return fail(error, DiskReadFault::Truncated);
  const auto info = image.subspan(kTrdInfoOffset, kTrdosSectorSize);
  if (info[kTrdInfoTrdosId] != kTrdTrdosId) return fail(error, DiskReadFault::BadSignature);
  const std::size_t tracks = trdTracksOf(info[kTrdInfoDiskType]);
  if (tracks == 0) return fail(error, DiskReadFault::BadDiskType);
  const std::size_t count = info[kTrdInfoFileCount];
  if (count > kTrdMaxFiles) return fail(error, DiskReadFault::EntryOutOfRange);

  DiskCatalogue read;
  read.kind = DiskImageKind::Trd;
  read.diskType = info[kTrdInfoDiskType];
  read.totalSectors = tracks * kTrdSectorsPerTrack;
  read.entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto bytes = image.subspan(i * kTrdCatalogueEntrySize, kTrdCatalogueEntrySize);
    DiskEntry entry;
    entry.descriptor = decodeTrdosDescriptor(bytes);
    entry.deleted = bytes[kTrdosNameOffset] == kTrdosDeletedMark;
    const std::size_t sector = bytes[kTrdEntryFirstSectorOffset];
    const std::size_t track = bytes[kTrdEntryFirstTrackOffset];
    entry.firstSector = track * kTrdSectorsPerTrack + sector;
    const std::size_t end = entry.firstSector + entry.descriptor.sectors;
    // Track 0 is the catalogue's; no file lies there.
    if (sector >= kTrdSectorsPerTrack || track == 0 || end > read.totalSectors) {
      return fail(error, DiskReadFault::EntryOutOfRange, i);
    }
    if (end * kTrdosSectorSize <= image.size()) {
      entry.dataArea = image.subspan(entry.firstSector * kTrdosSectorSize,
                                     std::size_t{entry.descriptor.sectors} * kTrdosSectorSize);
    } else if (!entry.deleted) {
      return fail(error, DiskReadFault::Truncated, i);
    }
    read.entries.push_back(entry);
  }
  read.label.emplace();
  std::copy_n(info.begin() + kTrdInfoLabel, kTrdLabelSize, read.label->begin());
  read.freeSectors = readWord(info, kTrdInfoFreeSectors);
  read.deletedFiles = info[kTrdInfoDeletedFiles];
  read.firstFreeSector = std::size_t{info[kTrdInfoFirstFreeTrack]} * kTrdSectorsPerTrack +
                         info[kTrdInfoFirstFreeSector];
  *catalogue = std::move(read);
  *error = DiskReadError{};
  return true;
}

bool readTrd(std::span<const std::uint8_t> image, std::vector<TrdosFile>* files,
             DiskReadFault* fault) {
  DiskCatalogue catalogue;
  DiskReadError error;
  if (!readTrdCatalogue(image, &catalogue, &error)) {
    *fault = error.fault;
    return false;
  }
  std::vector<TrdosFile> read;
  read.reserve(catalogue.entries.size());
  for (const DiskEntry& entry : catalogue.entries) {
    read.push_back({entry.descriptor, {entry.dataArea.begin(), entry.dataArea.end()}});
  }
  *files = std::move(read);
  *fault = DiskReadFault::None;
  return true;
}

}  // namespace zx
