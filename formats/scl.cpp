// The SCL disk image: building it file by file, and its checksum. (Reading
// one back, for the tests: scl_read.cpp.)
#include "formats/scl.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "formats/disk_image.hpp"

namespace zx {

namespace {

// The data areas are copied into chunks of this many bytes (256 sectors),
// each allocated whole when the one before is full, so that no byte is ever
// moved again; only the part of a chunk that files fill is touched. Chunks
// of this size come from the heap, not each from a mapping of its own, and
// cost the write of an image a system call each: a few dozen for the
// largest images.
constexpr std::size_t kChunkSize = 64 * 1024;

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
  // The image as it stands: its signature, count and entries, its data
  // areas, and its sum, which the reading found right.
  const std::size_t dataOffset =
      kSclEntriesOffset + catalogue.entries.size() * kTrdosDescriptorSize;
  const std::size_t sumOffset = image.size() - kSclChecksumSize;
  SclBuilder started;
  started.head_.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(dataOffset));
  started.appendData(image.subspan(dataOffset, sumOffset - dataOffset));
  std::copy(image.begin() + static_cast<std::ptrdiff_t>(sumOffset), image.end(),
            started.sumBytes_.begin());
  for (std::size_t i = kSclChecksumSize; i > 0; --i) {
    started.sum_ = started.sum_ << 8 | started.sumBytes_[i - 1];
  }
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
  appendData(dataArea);
  // The count byte went up by one.
  sum_ += sclChecksum(entry) + sclChecksum(dataArea) + 1;
  storeLong(sumBytes_, sum_);
  return DiskAddResult::Placed;
}

void SclBuilder::appendData(std::span<const std::uint8_t> bytes) {
  for (std::span<const std::uint8_t> rest = bytes; !rest.empty();) {
    if (chunks_.empty() || chunks_.back().size() == kChunkSize) {
      chunks_.emplace_back().reserve(kChunkSize);
    }
    std::vector<std::uint8_t>& chunk = chunks_.back();
    const std::size_t taken = std::min(rest.size(), kChunkSize - chunk.size());
    chunk.insert(chunk.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(taken));
    rest = rest.subspan(taken);
  }
  dataBytes_ += bytes.size();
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
  // Four words of eight bytes a step: their bytes summed in four 16-bit
  // lanes, each of which takes at most 8 x 255 a step, so that 32 steps fit
  // before the lanes are folded into the total. The byte order of the loads
  // does not matter.
  constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  constexpr std::size_t kStep = 4 * kWord;
  constexpr std::size_t kStepsBeforeFold = 32;
  std::uint64_t total = 0;
  std::size_t i = 0;
  while (bytes.size() - i >= kStep) {
    const std::size_t steps = std::min(kStepsBeforeFold, (bytes.size() - i) / kStep);
    std::uint64_t lanes = 0;
    for (std::size_t step = 0; step < steps; ++step, i += kStep) {
      std::uint64_t words[4];
      std::memcpy(words, bytes.data() + i, kStep);
      lanes += (words[0] & kEvenBytes) + ((words[0] >> 8) & kEvenBytes) + (words[1] & kEvenBytes) +
               ((words[1] >> 8) & kEvenBytes) + (words[2] & kEvenBytes) +
               ((words[2] >> 8) & kEvenBytes) + (words[3] & kEvenBytes) +
               ((words[3] >> 8) & kEvenBytes);
    }
    for (int lane = 0; lane < 4; ++lane) total += (lanes >> (16 * lane)) & 0xFFFF;
  }
  for (; i < bytes.size(); ++i) total += bytes[i];
  return static_cast<std::uint32_t>(total);
}

}  // namespace zx
