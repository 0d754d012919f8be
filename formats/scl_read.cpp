// Reading an SCL disk image back into its files, for the tests and the fuzz
// target; kept apart from the builder so that a program that only writes
// images does not carry it.
#include <algorithm>

#include "formats/scl.hpp"

namespace zx {
namespace {

std::uint32_t readLong(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

bool readScl(std::span<const std::uint8_t> image, std::vector<TrdosFile>* files,
             DiskReadFault* fault) {
  if (image.size() >= kSclSignature.size() &&
      !std::equal(kSclSignature.begin(), kSclSignature.end(), image.begin())) {
    *fault = DiskReadFault::BadSignature;
    return false;
  }
  if (image.size() < kSclEntriesOffset) {
    *fault = DiskReadFault::Truncated;
    return false;
  }
  const std::size_t count = image[kSclCountOffset];
  const std::size_t dataOffset = kSclEntriesOffset + count * kTrdosDescriptorSize;
  if (image.size() < dataOffset) {
    *fault = DiskReadFault::Truncated;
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
    *fault = DiskReadFault::Truncated;
    return false;
  }
  if (image.size() > checksumOffset + kSclChecksumSize) {
    *fault = DiskReadFault::TrailingBytes;
    return false;
  }
  if (sclChecksum(image.first(checksumOffset)) != readLong(image, checksumOffset)) {
    *fault = DiskReadFault::BadChecksum;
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
  *fault = DiskReadFault::None;
  return true;
}

}  // namespace zx
