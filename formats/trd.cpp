// The TRD disk image: formatting an empty disk and placing files one after
// another. (Reading the catalogue back, for the tests: trd_read.cpp.)
#include "formats/trd.hpp"

#include <algorithm>

#include "formats/bytes.hpp"

namespace zx {

namespace {

constexpr std::size_t kCatalogueSectors = 8;

std::size_t entryOffset(std::size_t index) {
  return index * kTrdCatalogueEntrySize;
}

std::size_t info(std::size_t field) {
  return kTrdInfoOffset + field;
}

}  // namespace

static_assert(kTrdMaxFiles * kTrdCatalogueEntrySize == kCatalogueSectors * kTrdosSectorSize);

TrdBuilder::TrdBuilder(std::string_view label) : image_(kTrdImageSize, 0) {
  image_[info(kTrdInfoDiskType)] = kTrdDiskTypeDoubleSided80;
  image_[info(kTrdInfoTrdosId)] = kTrdTrdosId;
  std::fill_n(image_.begin() + static_cast<std::ptrdiff_t>(info(kTrdInfoBlanks)),
              kTrdInfoBlankCount, ' ');
  const auto labelAt = image_.begin() + static_cast<std::ptrdiff_t>(info(kTrdInfoLabel));
  std::fill_n(labelAt, kTrdLabelSize, ' ');
  const std::size_t kept = std::min(label.size(), kTrdLabelSize);
  for (std::size_t i = 0; i < kept; ++i)
    labelAt[static_cast<std::ptrdiff_t>(i)] = static_cast<std::uint8_t>(label[i]);
  // The free-space fields of the empty disk: track 1, sector 0 onwards.
  image_[info(kTrdInfoFirstFreeSector)] = 0;
  image_[info(kTrdInfoFirstFreeTrack)] = 1;
  writeWord(image_, info(kTrdInfoFreeSectors), kTrdEmptyFreeSectors);
}

DiskAddResult TrdBuilder::add(const TrdosDescriptor& descriptor,
                              std::span<const std::uint8_t> dataArea) {
  const std::size_t sectors = descriptor.sectors;
  if (dataArea.size() != sectors * kTrdosSectorSize) return DiskAddResult::BadDataArea;
  if (files_ == kTrdMaxFiles) return DiskAddResult::NoCatalogueEntry;
  if (sectors > freeSectors()) return DiskAddResult::NoFreeSectors;

  const auto entry = encodeTrdosDescriptor(descriptor);
  const std::size_t at = entryOffset(files_);
  std::copy(entry.begin(), entry.end(), image_.begin() + static_cast<std::ptrdiff_t>(at));
  image_[at + kTrdEntryFirstSectorOffset] =
      static_cast<std::uint8_t>(nextSector_ % kTrdSectorsPerTrack);
  image_[at + kTrdEntryFirstTrackOffset] =
      static_cast<std::uint8_t>(nextSector_ / kTrdSectorsPerTrack);
  std::copy(dataArea.begin(), dataArea.end(),
            image_.begin() + static_cast<std::ptrdiff_t>(nextSector_ * kTrdosSectorSize));

  ++files_;
  nextSector_ += sectors;
  // A full disk's first free place is the track after the last one (160).
  image_[info(kTrdInfoFirstFreeSector)] =
      static_cast<std::uint8_t>(nextSector_ % kTrdSectorsPerTrack);
  image_[info(kTrdInfoFirstFreeTrack)] =
      static_cast<std::uint8_t>(nextSector_ / kTrdSectorsPerTrack);
  image_[info(kTrdInfoFileCount)] = static_cast<std::uint8_t>(files_);
  writeWord(image_, info(kTrdInfoFreeSectors), static_cast<std::uint16_t>(freeSectors()));
  return DiskAddResult::Placed;
}

}  // namespace zx
