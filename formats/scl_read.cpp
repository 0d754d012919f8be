// Reading the catalogue of an SCL disk image taken in from outside, and the
// files of one as the tests and fuzz targets compare them.
#include <algorithm>

#include "formats/disk_image.hpp"
#include "formats/scl.hpp"

namespace zx {
namespace {

std::uint32_t readLong(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Each byte is widened to unsigned 32 bits before its shift, since a plain byte would be
  // promoted to a signed int, which a top byte of 128 or more would overflow.
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool fail(DiskReadError* error, DiskReadFault fault, std::optional<std::size_t> entry = {}) {
  *error = DiskReadError{fault, entry};
  return false;
}

}  // namespace

bool readSclCatalogue(std::span<const std::uint8_t> image, DiskCatalogue* catalogue,
                      DiskReadError* error) {
  // The signature is judged only when all eight of its bytes are present, so a shorter image is
  // reported as Truncated whatever it begins with.
  if (image.size() >= kSclSignature.size() &&
      !std::equal(kSclSignature.begin(), kSclSignature.end(), image.begin())) {
    return fail(error, DiskReadFault::BadSignature);
  }
  if (image.size() < kSclEntriesOffset) return fail(error, DiskReadFault::Truncated);
  const std::size_t count = image[kSclCountOffset];
  const std::size_t dataOffset = kSclEntriesOffset + count * kTrdosDescriptorSize;
  if (image.size() < dataOffset) return fail(error, DiskReadFault::Truncated);

  // The result is built in a local and moved out only after the last check, which keeps
  // `*catalogue` untouched on each failure.
  DiskCatalogue read;
  read.kind = DiskImageKind::Scl;
  read.entries.reserve(count);
  // `at` is where the next data area starts. It never passes the image's end, so the unsigned
  // subtractions from image.size() below cannot wrap.
  std::size_t at = dataOffset;
  std::size_t sectors = 0;
  for (std::size_t i = 0; i < count; ++i) {
    DiskEntry entry;
    const auto bytes = image.subspan(kSclEntriesOffset + i * kTrdosDescriptorSize);
    entry.descriptor = decodeTrdosDescriptor(bytes);
    entry.deleted = bytes[kTrdosNameOffset] == kTrdosDeletedMark;
    const std::size_t size = std::size_t{entry.descriptor.sectors} * kTrdosSectorSize;
    if (image.size() - at < size) return fail(error, DiskReadFault::Truncated, i);
    // A view, not a copy: the image's bytes must outlive the catalogue. Deleted entries take up
    // their data area here too, so `at` moves past them alike.
    entry.dataArea = image.subspan(at, size);
    at += size;
    sectors += entry.descriptor.sectors;
    read.deletedFiles += entry.deleted ? 1 : 0;
    read.entries.push_back(entry);
  }
  // Exactly four bytes must be left after the data areas. Both size checks come before the sum is
  // compared, so readLong stays inside the image.
  if (image.size() - at < kSclChecksumSize) return fail(error, DiskReadFault::Truncated);
  if (image.size() - at > kSclChecksumSize) return fail(error, DiskReadFault::TrailingBytes);
  if (sclChecksum(image.first(at)) != readLong(image, at)) {
    return fail(error, DiskReadFault::BadChecksum);
  }
  // Deleted entries' sectors count as used. The comparison keeps the subtraction from wrapping
  // when the files need more than an empty disk has.
  read.freeSectors = sectors < kTrdEmptyFreeSectors ? kTrdEmptyFreeSectors - sectors : 0;
  *catalogue = std::move(read);
  *error = DiskReadError{};
  return true;
}

bool readScl(std::span<const std::uint8_t> image, std::vector<TrdosFile>* files,
             DiskReadFault* fault) {
  DiskCatalogue catalogue;
  DiskReadError error;
  if (!readSclCatalogue(image, &catalogue, &error)) {
    *fault = error.fault;
    return false;
  }
  std::vector<TrdosFile> read;
  read.reserve(catalogue.entries.size());
  for (const DiskEntry& entry : catalogue.entries) {
    // The data area is copied, so the files do not depend on the image afterwards. Deleted entries
    // are passed on like the others, without their mark being singled out.
    read.push_back({entry.descriptor, {entry.dataArea.begin(), entry.dataArea.end()}});
  }
  *files = std::move(read);
  *fault = DiskReadFault::None;
  return true;
}

}  // namespace zx
