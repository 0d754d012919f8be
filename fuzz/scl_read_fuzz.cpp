// Fuzz target: the SCL reader over images from outside, and adding to them.
// The input lays out an image: the signature (as given or made right), the
// file count, the entries, the data areas (as given, or sized to what the
// entries announce) and the sum (as given, or made right).
// The properties: the reader never reads outside the image (AddressSanitizer)
// and refuses an image with the first reason its bytes give (the signature,
// then the count and entries, entry by entry the data areas, the sum's four
// bytes, bytes past them, the sum itself), or reads every entry as it stands
// with its data area next in the image; a builder started from an image it
// read writes it back byte for byte, and a file added to it reads back after
// the image's own entries, the sum right.
//
// Input: mode (bit 0: the sum made right; bit 1: the signature as the first
// eight bytes after the mode; bit 2: the data areas sized to the entries,
// when that is at most 64 KiB), [signature (8)], count, 14 bytes per entry,
// then the data and, when the sum is not made right, its bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/disk_image.hpp"
#include "formats/scl.hpp"
#include "formats/trdos.hpp"
#include "fuzz/check.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kLargestData = 64 * 1024;

void appendLong(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t longAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i > 0; --i) value = value << 8 | bytes[at + i - 1];
  return value;
}

// Lays out the image the input describes into `image`.
void layOut(std::span<const std::uint8_t> input, Bytes& image) {
  image.clear();
  if (input.empty()) return;
  const std::uint8_t mode = input[0];
  auto rest = input.subspan(1);
  if ((mode & 2) != 0) {
    const std::size_t taken = std::min<std::size_t>(8, rest.size());
    image.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(taken));
    rest = rest.subspan(taken);
  } else {
    image.assign(zx::kSclSignature.begin(), zx::kSclSignature.end());
  }
  if (rest.empty()) return;
  const std::size_t count = rest[0];
  const std::size_t entryBytes = std::min(count * zx::kTrdosDescriptorSize, rest.size() - 1);
  image.insert(image.end(), rest.begin(),
               rest.begin() + static_cast<std::ptrdiff_t>(1 + entryBytes));
  rest = rest.subspan(1 + entryBytes);
  std::size_t dataBytes = rest.size();
  if ((mode & 4) != 0 && entryBytes == count * zx::kTrdosDescriptorSize) {
    std::size_t sectors = 0;
    for (std::size_t i = 0; i < count; ++i) sectors += image[9 + i * 14 + 13];
    if (sectors * 256 <= kLargestData) dataBytes = sectors * 256;
  }
  const std::size_t given = std::min(dataBytes, rest.size());
  image.insert(image.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(given));
  image.resize(image.size() + dataBytes - given, 0);
  if ((mode & 1) != 0) {
    appendLong(image, zx::sclChecksum(image));
  } else {
    rest = rest.subspan(given);
    image.insert(image.end(), rest.begin(), rest.end());
  }
}

// The first reason the bytes of `image` give for refusing it, or none.
std::optional<zx::DiskReadError> expectedFault(std::span<const std::uint8_t> image) {
  using zx::DiskReadFault;
  if (image.size() >= 8 &&
      !std::equal(image.begin(), image.begin() + 8, zx::kSclSignature.begin())) {
    return zx::DiskReadError{DiskReadFault::BadSignature, {}};
  }
  if (image.size() < 9) return zx::DiskReadError{DiskReadFault::Truncated, {}};
  const std::size_t count = image[8];
  std::size_t at = 9 + count * 14;
  if (image.size() < at) return zx::DiskReadError{DiskReadFault::Truncated, {}};
  for (std::size_t i = 0; i < count; ++i) {
    at += std::size_t{image[9 + i * 14 + 13]} * 256;
    if (at > image.size()) return zx::DiskReadError{DiskReadFault::Truncated, i};
  }
  if (image.size() < at + 4) return zx::DiskReadError{DiskReadFault::Truncated, {}};
  if (image.size() > at + 4) return zx::DiskReadError{DiskReadFault::TrailingBytes, {}};
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < at; ++i) sum += image[i];
  if (sum != longAt(image, at)) return zx::DiskReadError{DiskReadFault::BadChecksum, {}};
  return std::nullopt;
}

void checkAdding(std::span<const std::uint8_t> image, const zx::DiskCatalogue& catalogue,
                 std::uint8_t seed) {
  zx::SclBuilder builder;
  zx::DiskReadError error;
  FUZZ_CHECK(builder.startFrom(image, &error));
  const Bytes same = builder.image();
  FUZZ_CHECK(std::equal(same.begin(), same.end(), image.begin(), image.end()));
  zx::TrdosDescriptor added;
  added.name.fill(seed);
  added.type = 'C';
  added.sectors = static_cast<std::uint8_t>(seed % 3);
  const Bytes area(std::size_t{added.sectors} * 256, seed);
  const zx::DiskAddResult result = builder.add(added, area);
  FUZZ_CHECK((result == zx::DiskAddResult::Placed) == (catalogue.entries.size() < 255));
  zx::DiskCatalogue back;
  const Bytes written = builder.image();
  FUZZ_CHECK(zx::readSclCatalogue(written, &back, &error));
  const std::size_t placed = result == zx::DiskAddResult::Placed ? 1 : 0;
  FUZZ_CHECK(back.entries.size() == catalogue.entries.size() + placed);
  for (std::size_t i = 0; i < catalogue.entries.size(); ++i) {
    FUZZ_CHECK(back.entries[i].descriptor == catalogue.entries[i].descriptor);
    FUZZ_CHECK(std::equal(catalogue.entries[i].dataArea.begin(),
                          catalogue.entries[i].dataArea.end(), back.entries[i].dataArea.begin(),
                          back.entries[i].dataArea.end()));
  }
  if (placed != 0) {
    FUZZ_CHECK(back.entries.back().descriptor == added);
    FUZZ_CHECK(std::equal(area.begin(), area.end(), back.entries.back().dataArea.begin(),
                          back.entries.back().dataArea.end()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  Bytes image;
  for (const bool raw : {true, false}) {
    if (raw) {
      image.assign(input.begin(), input.end());
    } else {
      layOut(input, image);
    }
    zx::DiskCatalogue catalogue;
    zx::DiskReadError error;
    const bool read = zx::readSclCatalogue(image, &catalogue, &error);
    const std::optional<zx::DiskReadError> expected = expectedFault(image);
    FUZZ_CHECK(read == !expected);
    if (!read) {
      FUZZ_CHECK(error == *expected);
      continue;
    }
    FUZZ_CHECK(error == zx::DiskReadError{});
    FUZZ_CHECK(zx::diskImageKind(image) == zx::DiskImageKind::Scl);
    FUZZ_CHECK(catalogue.kind == zx::DiskImageKind::Scl && !catalogue.label);
    FUZZ_CHECK(catalogue.entries.size() == image[8]);
    const std::uint8_t* at = image.data() + 9 + catalogue.entries.size() * 14;
    std::size_t sectors = 0, deleted = 0;
    for (std::size_t i = 0; i < catalogue.entries.size(); ++i) {
      const zx::DiskEntry& entry = catalogue.entries[i];
      const auto raw14 = std::span(image).subspan(9 + i * 14, 14);
      FUZZ_CHECK(entry.descriptor == zx::decodeTrdosDescriptor(raw14));
      FUZZ_CHECK(entry.deleted == (raw14[0] == 1));
      FUZZ_CHECK(entry.dataArea.data() == at || entry.dataArea.empty());
      FUZZ_CHECK(entry.dataArea.size() == std::size_t{entry.descriptor.sectors} * 256);
      at += entry.dataArea.size();
      sectors += entry.descriptor.sectors;
      deleted += entry.deleted ? 1 : 0;
    }
    FUZZ_CHECK(at + 4 == image.data() + image.size());
    FUZZ_CHECK(catalogue.deletedFiles == deleted);
    FUZZ_CHECK(catalogue.freeSectors == (sectors < 2544 ? 2544 - sectors : 0));
    checkAdding(image, catalogue, size > 0 ? input[size - 1] : 0);
  }
  return 0;
}
