// The SCL disk image: building it file by file, its checksum, reading it back.
#include "formats/scl.hpp"

#include <algorithm>

namespace zx {

namespace {

std::uint32_t readLong(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void appendLong(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
  }
}

}  // namespace

DiskAddResult SclBuilder::add(const TrdosDescriptor& descriptor,
                              std::span<const std::uint8_t> dataArea) {
  if (dataArea.size() != std::size_t{descriptor.sectors} * kTrdosSectorSize) {
    return DiskAddResult::kBadDataArea;
  }
  if (fileCount() == kSclMaxFiles) return DiskAddResult::kNoCatalogueEntry;
  const auto entry = encodeTrdosDescriptor(descriptor);
  descriptors_.insert(descriptors_.end(), entry.begin(), entry.end());
  dataAreas_.insert(dataAreas_.end(), dataArea.begin(), dataArea.end());
  return DiskAddResult::kPlaced;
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

bool readScl(std::span<const std::uint8_t> image, std::vector<TrdosFile>* files,
             DiskReadFault* fault) {
  if (image.size() >= kSclSignature.size() &&
      !std::equal(kSclSignature.begin(), kSclSignature.end(), image.begin())) {
    *fault = DiskReadFault::kBadSignature;
    return false;
  }
  if (image.size() < kSclEntriesOffset) {
    *fault = DiskReadFault::kTruncated;
    return false;
  }
  const std::size_t count = image[kSclCountOffset];
  const std::size_t dataOffset = kSclEntriesOffset + count * kTrdosDescriptorSize;
  if (image.size() < dataOffset) {
    *fault = DiskReadFault::kTruncated;
    return false;
  }
  std::size_t areaBytes = 0;
  for (std::size_t i = 0; i < count; ++i) {
    areaBytes +=
        std::size_t{image[kSclEntriesOffset + i * kTrdosDescriptorSize + kTrdosSectorsOffset]} *
        kTrdosSectorSize;
  }
  const std::size_t checksumOffset = dataOffset + areaBytes;
  if (image.size() < checksumOffset + kSclChecksumSize) {
    *fault = DiskReadFault::kTruncated;
    return false;
  }
  if (image.size() > checksumOffset + kSclChecksumSize) {
    *fault = DiskReadFault::kTrailingBytes;
    return false;
  }
  if (sclChecksum(image.first(checksumOffset)) != readLong(image, checksumOffset)) {
    *fault = DiskReadFault::kBadChecksum;
    return false;
  }
  std::vector<TrdosFile> read;
  read.reserve(count);
  std::size_t at = dataOffset;
  for (std::size_t i = 0; i < count; ++i) {
    TrdosFile file;
    file.descriptor =
        decodeTrdosDescriptor(image.subspan(kSclEntriesOffset + i * kTrdosDescriptorSize));
    const std::size_t size = std::size_t{file.descriptor.sectors} * kTrdosSectorSize;
    file.dataArea.assign(image.begin() + static_cast<std::ptrdiff_t>(at),
                         image.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
    read.push_back(std::move(file));
  }
  *files = std::move(read);
  *fault = DiskReadFault::kNone;
  return true;
}

}  // namespace zx
