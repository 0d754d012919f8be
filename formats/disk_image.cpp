// Telling an SCL image from a TRD one by its content, and reading either.
#include "formats/disk_image.hpp"

#include <algorithm>

namespace zx {

std::optional<DiskImageKind> diskImageKind(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= kSclSignature.size() &&
      std::equal(kSclSignature.begin(), kSclSignature.end(), bytes.begin())) {
    return DiskImageKind::Scl;
  }
  if (bytes.size() >= kTrdInfoOffset + kTrdosSectorSize &&
      bytes[kTrdInfoOffset + kTrdInfoTrdosId] == kTrdTrdosId &&
      trdTracksOf(bytes[kTrdInfoOffset + kTrdInfoDiskType]) != 0) {
    return DiskImageKind::Trd;
  }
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
