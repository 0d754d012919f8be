// Fuzz target: the SCL and TRD builders and their readers. The input gives a
// disk label, damage to apply to the built images, and a run of tape pairs
// (kind, name seed, length, start1, counter byte, and a byte that can spoil
// the data area's size). Every pair goes to both builders, which must place or
// refuse it exactly as a simple model of the two disks says; the images must
// read back as the files placed; damaged images and the raw input must read
// back or be refused without harm.
//
// Input: label length (low nibble), label bytes; damage count (low nibble),
// four bytes per damage (24-bit position, value); then 8 bytes per pair.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/hobeta.hpp"
#include "formats/scl.hpp"
#include "formats/trd.hpp"
#include "formats/trdos.hpp"
#include "fuzz/check.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPairBytes = 8;
constexpr std::uint8_t kShortArea = 0xFF;  // spoil byte: one byte too few
constexpr std::uint8_t kLongArea = 0xFE;   // spoil byte: one sector too many

struct Damage {
  std::size_t at;
  std::uint8_t value;
};

// Reads `image` back with both readers and checks what any accepted image
// must satisfy.
void readAnything(std::span<const std::uint8_t> image) {
  std::vector<zx::TrdosFile> files;
  zx::DiskReadFault fault = zx::DiskReadFault::None;
  if (zx::readScl(image, &files, &fault)) {
    FUZZ_CHECK(fault == zx::DiskReadFault::None);
    FUZZ_CHECK(files.size() == image[zx::kSclCountOffset]);
  } else {
    FUZZ_CHECK(fault != zx::DiskReadFault::None);
  }
  for (const auto& file : files) {
    FUZZ_CHECK(file.dataArea.size() == std::size_t{file.descriptor.sectors} * 256);
  }
  files.clear();
  if (zx::readTrd(image, &files, &fault)) {
    FUZZ_CHECK(fault == zx::DiskReadFault::None);
    FUZZ_CHECK(files.size() <= zx::kTrdMaxFiles);
  } else {
    FUZZ_CHECK(fault != zx::DiskReadFault::None);
  }
  for (const auto& file : files) {
    FUZZ_CHECK(file.dataArea.size() == std::size_t{file.descriptor.sectors} * 256);
  }
}

void damaged(Bytes image, const std::vector<Damage>& damage) {
  if (image.empty()) return;
  for (const auto& d : damage) image[d.at % image.size()] = d.value;
  readAnything(image);
}

void checkScl(const Bytes& image, const std::vector<zx::TrdosFile>& placed) {
  std::size_t size = 9 + 14 * placed.size() + 4;
  for (const auto& file : placed) size += file.dataArea.size();
  FUZZ_CHECK(image.size() == size);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 4 < image.size(); ++i) sum += image[i];
  FUZZ_CHECK(zx::sclChecksum(std::span(image).first(image.size() - 4)) == sum);
  std::vector<zx::TrdosFile> files;
  zx::DiskReadFault fault = zx::DiskReadFault::Truncated;
  FUZZ_CHECK(zx::readScl(image, &files, &fault));
  FUZZ_CHECK(fault == zx::DiskReadFault::None);
  FUZZ_CHECK(files == placed);
}

void checkTrd(const Bytes& image, const std::vector<zx::TrdosFile>& placed,
              std::span<const std::uint8_t> label) {
  FUZZ_CHECK(image.size() == 655360);
  // Catalogue: the files one after another from track 1, then zero entries.
  std::size_t next = 16;
  for (std::size_t i = 0; i < 128; ++i) {
    const auto entry = std::span(image).subspan(i * 16, 16);
    if (i < placed.size()) {
      const auto bytes = zx::encodeTrdosDescriptor(placed[i].descriptor);
      FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), entry.begin()));
      FUZZ_CHECK(entry[14] == next % 16 && entry[15] == next / 16);
      next += placed[i].descriptor.sectors;
    } else {
      FUZZ_CHECK(std::all_of(entry.begin(), entry.end(), [](std::uint8_t b) { return b == 0; }));
    }
  }
  FUZZ_CHECK(next <= 2560);
  // Disk information: the named fields, zeros everywhere else.
  const auto info = std::span(image).subspan(2048, 256);
  for (std::size_t i = 0; i < info.size(); ++i) {
    std::size_t expected = 0;
    if (i == 0xE1) expected = next % 16;
    if (i == 0xE2) expected = next / 16;
    if (i == 0xE3) expected = 0x16;
    if (i == 0xE4) expected = placed.size();
    if (i == 0xE5) expected = (2560 - next) & 0xFF;
    if (i == 0xE6) expected = (2560 - next) >> 8;
    if (i == 0xE7) expected = 0x10;
    if (i >= 0xEA && i <= 0xF2) expected = ' ';
    if (i >= 0xF5 && i <= 0xFC) expected = i - 0xF5 < label.size() ? label[i - 0xF5] : ' ';
    FUZZ_CHECK(info[i] == expected);
  }
  // Nothing else on track 0, nothing past the last file.
  for (std::size_t i = 9 * 256; i < 4096; ++i) FUZZ_CHECK(image[i] == 0);
  for (std::size_t i = next * 256; i < image.size(); ++i) FUZZ_CHECK(image[i] == 0);
  std::vector<zx::TrdosFile> files;
  zx::DiskReadFault fault = zx::DiskReadFault::Truncated;
  FUZZ_CHECK(zx::readTrd(image, &files, &fault));
  FUZZ_CHECK(fault == zx::DiskReadFault::None);
  FUZZ_CHECK(files == placed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  readAnything(input);

  std::size_t at = 0;
  if (at >= size) return 0;
  const std::size_t labelSize = std::min<std::size_t>(input[at++] & 0x0F, size - 1);
  const auto labelBytes = input.subspan(at, labelSize);
  at += labelSize;
  std::vector<Damage> damage;
  if (at < size) {
    const std::size_t count = input[at++] & 0x0F;
    for (std::size_t i = 0; i < count && at + 4 <= size; ++i, at += 4) {
      damage.push_back({std::size_t{input[at]} | std::size_t{input[at + 1]} << 8 |
                            std::size_t{input[at + 2]} << 16,
                        input[at + 3]});
    }
  }

  const std::string_view label(reinterpret_cast<const char*>(labelBytes.data()), labelBytes.size());
  zx::SclBuilder scl;
  zx::TrdBuilder trd(label);
  std::vector<zx::TrdosFile> inScl;
  std::vector<zx::TrdosFile> inTrd;
  std::size_t trdFree = 2544;

  for (std::size_t index = 0; at + kPairBytes <= size; at += kPairBytes, ++index) {
    const auto pair = input.subspan(at, kPairBytes);
    const std::uint8_t kind = pair[0];
    std::array<std::uint8_t, 7> name{};
    for (std::size_t i = 0; i < name.size(); ++i) name[i] = static_cast<std::uint8_t>(pair[1] + i);
    const std::uint16_t length = zx::readWord(pair, 2);
    const std::uint16_t start1 = zx::readWord(pair, 4);
    const std::uint8_t eighth = pair[6];
    const std::uint8_t spoil = pair[7];
    // A split refuses what does not fit a Hobeta header.
    if (length > zx::kHobetaMaxLength) continue;

    // Each file's bytes tell it apart from the others.
    Bytes tapeData(length, pair[1]);
    if (length >= 2) zx::writeWord(tapeData, 0, static_cast<std::uint16_t>(index));
    const zx::HobetaHeader header = zx::buildHobetaHeader(kind, name, length, start1, eighth);
    zx::TrdosFile file{zx::trdosDescriptor(header), zx::hobetaDataArea(tapeData, eighth)};
    FUZZ_CHECK(file.dataArea.size() == std::size_t{file.descriptor.sectors} * 256);
    bool bad = false;
    if (spoil == kShortArea && !file.dataArea.empty()) {
      file.dataArea.pop_back();
      bad = true;
    } else if (spoil == kLongArea) {
      file.dataArea.resize(file.dataArea.size() + 256);
      bad = true;
    }

    const zx::DiskAddResult sclResult = scl.add(file.descriptor, file.dataArea);
    const zx::DiskAddResult sclExpected = bad ? zx::DiskAddResult::BadDataArea
                                          : inScl.size() == 255
                                              ? zx::DiskAddResult::NoCatalogueEntry
                                              : zx::DiskAddResult::Placed;
    FUZZ_CHECK(sclResult == sclExpected);
    if (sclResult == zx::DiskAddResult::Placed) inScl.push_back(file);
    FUZZ_CHECK(scl.fileCount() == inScl.size());

    const zx::DiskAddResult trdResult = trd.add(file.descriptor, file.dataArea);
    const zx::DiskAddResult trdExpected =
        bad                                 ? zx::DiskAddResult::BadDataArea
        : inTrd.size() == 128               ? zx::DiskAddResult::NoCatalogueEntry
        : file.descriptor.sectors > trdFree ? zx::DiskAddResult::NoFreeSectors
                                            : zx::DiskAddResult::Placed;
    FUZZ_CHECK(trdResult == trdExpected);
    if (trdResult == zx::DiskAddResult::Placed) {
      inTrd.push_back(file);
      trdFree -= file.descriptor.sectors;
    }
    FUZZ_CHECK(trd.fileCount() == inTrd.size());
    FUZZ_CHECK(trd.freeSectors() == trdFree);
  }

  const Bytes sclImage = scl.image();
  checkScl(sclImage, inScl);
  checkTrd(trd.image(), inTrd, labelBytes.first(std::min<std::size_t>(labelBytes.size(), 8)));
  if (!damage.empty()) {
    damaged(sclImage, damage);
    damaged(trd.image(), damage);
  }
  return 0;
}
