// The SCL disk image: building it file by file, and its checksum. (Reading
// one back, for the tests: scl_read.cpp.)
#include "formats/scl.hpp"

#include <algorithm>
#include <cstddef>

#include "formats/disk_image.hpp"

namespace zx {

namespace {

// The data areas are copied into chunks of this many bytes (1,024 sectors),
// each allocated whole when the one before is full, so that no byte is ever
// moved again; only the part of a chunk that files fill is touched.
constexpr std::size_t kChunkSize = 256 * 1024;

void storeLong(std::array<std::uint8_t, kSclChecksumSize>& out, std::uint32_t value) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
  }
}

}  // namespace

SclBuilder::SclBuilder() {
  head_.reserve(kSclEntriesOffset + kSclMaxFiles * kTrdosDescriptorSize);
  head_.assign(kSclSignature.begin(), kSclSignature.end());
  head_.push_back(0);
  sum_ = sclChecksum(head_);
  storeLong(sumBytes_, sum_);
}

bool SclBuilder::startFrom(std::span<const std::uint8_t> image, DiskReadError* error) {
  DiskCatalogue catalogue;
  if (!readSclCatalogue(image, &catalogue, error)) return false;
  SclBuilder started;
  for (const DiskEntry& entry : catalogue.entries) started.add(entry.descriptor, entry.dataArea);
  *this = std::move(started);
  *error = DiskReadError{};
  return true;
}

DiskAddResult SclBuilder::add(const TrdosDescriptor& descriptor,
                              std::span<const std::uint8_t> dataArea) {
  if (dataArea.size() != std::size_t{descriptor.sectors} * kTrdosSectorSize) {
    return DiskAddResult::BadDataArea;
  }
  if (fileCount() == kSclMaxFiles) return DiskAddResult::NoCatalogueEntry;
  const auto entry = encodeTrdosDescriptor(descriptor);
  head_.insert(head_.end(), entry.begin(), entry.end());
  head_[kSclCountOffset] = static_cast<std::uint8_t>(fileCount());
  for (std::span<const std::uint8_t> rest = dataArea; !rest.empty();) {
    if (chunks_.empty() || chunks_.back().size() == kChunkSize) {
      chunks_.emplace_back().reserve(kChunkSize);
    }
    std::vector<std::uint8_t>& chunk = chunks_.back();
    const std::size_t taken = std::min(rest.size(), kChunkSize - chunk.size());
    chunk.insert(chunk.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(taken));
    rest = rest.subspan(taken);
  }
  dataBytes_ += dataArea.size();
  // The count byte went up by one.
  sum_ += sclChecksum(entry) + sclChecksum(dataArea) + 1;
  storeLong(sumBytes_, sum_);
  return DiskAddResult::Placed;
}

std::vector<std::span<const std::uint8_t>> SclBuilder::imageParts() const {
  std::vector<std::span<const std::uint8_t>> parts;
  parts.reserve(chunks_.size() + 2);
  parts.emplace_back(head_);
  for (const std::vector<std::uint8_t>& chunk : chunks_) parts.emplace_back(chunk);
  parts.emplace_back(sumBytes_);
  return parts;
}

std::vector<std::uint8_t> SclBuilder::image() const {
  std::vector<std::uint8_t> out;
  out.reserve(imageSize());
  for (const std::span<const std::uint8_t> part : imageParts()) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

std::uint32_t sclChecksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return sum;
}

}  // namespace zx
