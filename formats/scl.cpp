// The SCL disk image: building it file by file, and its checksum. (Reading
// one back, for the tests: scl_read.cpp.)
#include "formats/scl.hpp"

#include <algorithm>
#include <cstddef>

namespace zx {

namespace {

void appendLong(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
  }
}

}  // namespace

DiskAddResult SclBuilder::add(const TrdosDescriptor& descriptor,
                              std::span<const std::uint8_t> dataArea) {
  if (dataArea.size() != std::size_t{descriptor.sectors} * kTrdosSectorSize) {
    return DiskAddResult::BadDataArea;
  }
  if (fileCount() == kSclMaxFiles) return DiskAddResult::NoCatalogueEntry;
  const auto entry = encodeTrdosDescriptor(descriptor);
  descriptors_.insert(descriptors_.end(), entry.begin(), entry.end());
  dataAreas_.insert(dataAreas_.end(), dataArea.begin(), dataArea.end());
  return DiskAddResult::Placed;
}

std::vector<std::uint8_t> SclBuilder::image() const {
  // Sized once and filled in place: the signature, the count, the entries
  // and the data areas, then the sum of all of them.
  const std::size_t dataOffset = kSclEntriesOffset + descriptors_.size();
  std::vector<std::uint8_t> out(dataOffset + dataAreas_.size());
  std::copy(kSclSignature.begin(), kSclSignature.end(), out.begin());
  out[kSclCountOffset] = static_cast<std::uint8_t>(fileCount());
  std::copy(descriptors_.begin(), descriptors_.end(),
            out.begin() + static_cast<std::ptrdiff_t>(kSclEntriesOffset));
  std::copy(dataAreas_.begin(), dataAreas_.end(),
            out.begin() + static_cast<std::ptrdiff_t>(dataOffset));
  appendLong(out, sclChecksum(out));
  return out;
}

std::uint32_t sclChecksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return sum;
}

}  // namespace zx
