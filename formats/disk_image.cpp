// Telling an SCL image from a TRD one by its content, and reading either.
#include "formats/disk_image.hpp"

#include <algorithm>

namespace zx {

namespace {

// True when `image` is exactly as long as the SCL catalogue at its start
// announces: the signature, the count, the entries, their data areas and
// the sum.
bool sizedAsScl(std::span<const std::uint8_t> image) {
  if (image.size() < kSclEntriesOffset) return false;
  const std::size_t count = image[kSclCountOffset];
  std::size_t size = kSclEntriesOffset + count * kTrdosDescriptorSize + kSclChecksumSize;
  if (image.size() < size - kSclChecksumSize) return false;
  for (std::size_t i = 0; i < count; ++i) {
    size += std::size_t{image[kSclEntriesOffset + i * kTrdosDescriptorSize + kTrdosSectorsOffset]} *
            kTrdosSectorSize;
  }
  return image.size() == size;
}

}  // namespace

std::optional<DiskImageKind> diskImageKind(std::span<const std::uint8_t> bytes) {
  const bool scl = bytes.size() >= kSclSignature.size() &&
                   std::equal(kSclSignature.begin(), kSclSignature.end(), bytes.begin());
  const bool trd = bytes.size() >= kTrdInfoOffset + kTrdosSectorSize &&
                   bytes[kTrdInfoOffset + kTrdInfoTrdosId] == kTrdTrdosId &&
                   trdTracksOf(bytes[kTrdInfoOffset + kTrdInfoDiskType]) != 0;
  // A TRD disk whose first file is named "SINCLAIR" begins with the SCL
  // signature; an SCL image can hold the TRD marks in its data. Such an
  // image is taken for SCL only when its size is the one its SCL catalogue
  // announces.
  if (scl && trd) return sizedAsScl(bytes) ? DiskImageKind::Scl : DiskImageKind::Trd;
  if (scl) return DiskImageKind::Scl;
  if (trd) return DiskImageKind::Trd;
  return std::nullopt;
}

bool readDiskImage(std::span<const std::uint8_t> image, DiskCatalogue* catalogue,
                   DiskReadError* error) {
  const std::optional<DiskImageKind> kind = diskImageKind(image);
  if (!kind) {
    *error = DiskReadError{DiskReadFault::BadSignature, std::nullopt};
    return false;
  }
  return *kind == DiskImageKind::Scl ? readSclCatalogue(image, catalogue, error)
                                     : readTrdCatalogue(image, catalogue, error);
}

}  // namespace zx
