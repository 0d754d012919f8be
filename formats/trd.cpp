// The TRD disk image: formatting an empty disk, starting from an existing one,
// and placing files one after another. (Reading a catalogue: trd_read.cpp.)
#include "formats/trd.hpp"

#include <algorithm>
#include <array>

#include "formats/bytes.hpp"
#include "formats/disk_image.hpp"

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

TrdLabelCheck checkTrdLabel(std::string_view label) {
  if (label.empty()) return TrdLabelCheck::Empty;
  return label.size() > kTrdLabelSize ? TrdLabelCheck::TooLong : TrdLabelCheck::Accepted;
}

TrdBuilder::TrdBuilder(std::string_view label) : image_(kTrdTrackSize, 0) {
  // Room for the whole disk from the start, so that the image never moves as
  // it grows; only what files fill is touched.
  image_.reserve(kTrdImageSize);
  image_[info(kTrdInfoDiskType)] = kTrdDiskTypeDoubleSided80;
  image_[info(kTrdInfoTrdosId)] = kTrdTrdosId;
  std::fill_n(image_.begin() + static_cast<std::ptrdiff_t>(info(kTrdInfoBlanks)),
              kTrdInfoBlankCount, ' ');
  setLabel(label);
  noteFreeSpace();
}

bool TrdBuilder::startFrom(std::span<const std::uint8_t> image, DiskReadError* error) {
  DiskCatalogue catalogue;
  if (!readTrdCatalogue(image, &catalogue, error)) return false;
  // New files go to the first free place; it must lie on the disk, after
  // every file that has sectors, or they would overwrite one.
  const auto disk = image.subspan(kTrdInfoOffset, kTrdosSectorSize);
  const std::size_t first = catalogue.firstFreeSector;
  bool sound = disk[kTrdInfoFirstFreeSector] < kTrdSectorsPerTrack &&
               first >= kTrdSectorsPerTrack && first <= catalogue.totalSectors;
  for (const DiskEntry& entry : catalogue.entries) {
    sound = sound && entry.firstSector + entry.descriptor.sectors <= first;
  }
  if (!sound) {
    *error = DiskReadError{DiskReadFault::BadFreeSpace, std::nullopt};
    return false;
  }
  imageSize_ = std::max(image.size(), catalogue.totalSectors * kTrdosSectorSize);
  image_.reserve(imageSize_);
  image_.assign(image.begin(), image.end());
  files_ = catalogue.entries.size();
  nextSector_ = first;
  totalSectors_ = catalogue.totalSectors;
  *error = DiskReadError{};
  return true;
}

void TrdBuilder::setLabel(std::string_view label) {
  const auto labelAt = image_.begin() + static_cast<std::ptrdiff_t>(info(kTrdInfoLabel));
  std::fill_n(labelAt, kTrdLabelSize, ' ');
  const std::size_t kept = std::min(label.size(), kTrdLabelSize);
  for (std::size_t i = 0; i < kept; ++i)
    labelAt[static_cast<std::ptrdiff_t>(i)] = static_cast<std::uint8_t>(label[i]);
}

DiskAddResult TrdBuilder::add(const TrdosDescriptor& descriptor,
                              std::span<const std::uint8_t> dataArea) {
  const std::size_t sectors = descriptor.sectors;
  if (dataArea.size() != sectors * kTrdosSectorSize) return DiskAddResult::BadDataArea;
  if (files_ == kTrdMaxFiles) return DiskAddResult::NoCatalogueEntry;
  if (sectors > freeSectors()) return DiskAddResult::NoFreeSectors;

  const std::size_t end = (nextSector_ + sectors) * kTrdosSectorSize;
  if (image_.size() < end) image_.resize(end, 0);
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
  image_[info(kTrdInfoFileCount)] = static_cast<std::uint8_t>(files_);
  noteFreeSpace();
  return DiskAddResult::Placed;
}

const std::vector<std::uint8_t>& TrdBuilder::image() const {
  if (image_.size() < imageSize_) image_.resize(imageSize_, 0);
  return image_;
}

std::vector<std::span<const std::uint8_t>> TrdBuilder::imageParts() const {
  // Zeros for the free sectors of any disk: never written, so that they cost
  // no memory.
  static std::array<std::uint8_t, kTrdImageSize> zeros;
  const std::size_t free = imageSize_ - std::min(imageSize_, image_.size());
  return {image_, std::span(zeros).first(free)};
}

void TrdBuilder::noteFreeSpace() {
  // A full disk's first free place is the track after the last one (160 on
  // a double-sided 80-track disk).
  image_[info(kTrdInfoFirstFreeSector)] =
      static_cast<std::uint8_t>(nextSector_ % kTrdSectorsPerTrack);
  image_[info(kTrdInfoFirstFreeTrack)] =
      static_cast<std::uint8_t>(nextSector_ / kTrdSectorsPerTrack);
  writeWord(image_, info(kTrdInfoFreeSectors), static_cast<std::uint16_t>(freeSectors()));
}

}  // namespace zx
