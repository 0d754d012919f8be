// Fuzz target: the TRD reader over images from outside, and adding to them.
// The input lays out an image: its size, the disk information's fields
// (TR-DOS id and disk type as given or made right, file count, first free
// place, free and deleted counts, label), the catalogue entries, then the
// bytes of the disk from track 1 on.
// The properties: the reader never reads outside the image (AddressSanitizer)
// and refuses an image with the first reason its bytes give (the disk
// information, then entry by entry: its place on the disk, then the image
// holding it, a deleted one's sectors excepted), or reads every counted
// entry as it stands, its data where its place says; a builder started from
// an image it read takes it exactly when the first free place is on the disk
// and after every file, and a file added there reads back after the image's
// own entries, which stay as they were.
//
// Input: mode (bits 0-1: disk type 0x16 to 0x19; bit 2: TR-DOS id and disk
// type as the two bytes after the size), the image size in units of 16 bytes
// (a word), id, type, count, first free sector and track, free sectors (a
// word), deleted count, label (8), then 16 bytes per counted entry, then the
// disk from track 1 on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/disk_image.hpp"
#include "formats/trd.hpp"
#include "formats/trdos.hpp"
#include "fuzz/check.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kInfo = zx::kTrdInfoOffset;
constexpr std::size_t kLargestImage = 720896;  // past the largest disk

// Lays out the image the input describes into `image`.
void layOut(std::span<const std::uint8_t> input, Bytes& image) {
  image.clear();
  if (input.size() < 3) return;
  const std::uint8_t mode = input[0];
  image.assign(std::min<std::size_t>(std::size_t{zx::readWord(input, 1)} * 16, kLargestImage), 0);
  std::size_t at = 3;
  auto next = [&]() -> std::uint8_t { return at < input.size() ? input[at++] : 0; };
  auto put = [&](std::size_t where, std::uint8_t value) {
    if (where < image.size()) image[where] = value;
  };
  const std::uint8_t id = next();
  const std::uint8_t type = next();
  put(kInfo + zx::kTrdInfoTrdosId, (mode & 4) != 0 ? id : zx::kTrdTrdosId);
  put(kInfo + zx::kTrdInfoDiskType,
      (mode & 4) != 0 ? type
                      : static_cast<std::uint8_t>(zx::kTrdDiskTypeDoubleSided80 + (mode & 3)));
  const std::uint8_t count = next();
  put(kInfo + zx::kTrdInfoFileCount, count);
  put(kInfo + zx::kTrdInfoFirstFreeSector, next());
  put(kInfo + zx::kTrdInfoFirstFreeTrack, next());
  put(kInfo + zx::kTrdInfoFreeSectors, next());
  put(kInfo + zx::kTrdInfoFreeSectors + 1, next());
  put(kInfo + zx::kTrdInfoDeletedFiles, next());
  for (std::size_t i = 0; i < zx::kTrdLabelSize; ++i) put(kInfo + zx::kTrdInfoLabel + i, next());
  for (std::size_t i = 0; i < std::size_t{count} * 16 && i < 2048; ++i) put(i, next());
  for (std::size_t i = 4096; at < input.size(); ++i) put(i, next());
}

// The first reason the bytes of `image` give for refusing it, or none.
std::optional<zx::DiskReadError> expectedFault(std::span<const std::uint8_t> image) {
  using zx::DiskReadFault;
  if (image.size() < kInfo + 256) return zx::DiskReadError{DiskReadFault::Truncated, {}};
  if (image[kInfo + zx::kTrdInfoTrdosId] != 0x10) {
    return zx::DiskReadError{DiskReadFault::BadSignature, {}};
  }
  const std::size_t tracks = zx::trdTracksOf(image[kInfo + zx::kTrdInfoDiskType]);
  if (tracks == 0) return zx::DiskReadError{DiskReadFault::BadDiskType, {}};
  const std::size_t count = image[kInfo + zx::kTrdInfoFileCount];
  if (count > 128) return zx::DiskReadError{DiskReadFault::EntryOutOfRange, {}};
  for (std::size_t i = 0; i < count; ++i) {
    const auto entry = image.subspan(i * 16, 16);
    const std::size_t first = std::size_t{entry[15]} * 16 + entry[14];
    if (entry[14] > 15 || entry[15] == 0 || first + entry[13] > tracks * 16) {
      return zx::DiskReadError{DiskReadFault::EntryOutOfRange, i};
    }
    if ((first + entry[13]) * 256 > image.size() && entry[0] != 1) {
      return zx::DiskReadError{DiskReadFault::Truncated, i};
    }
  }
  return std::nullopt;
}

void checkAdding(std::span<const std::uint8_t> image, const zx::DiskCatalogue& catalogue,
                 std::uint8_t seed) {
  zx::TrdBuilder builder("");
  zx::DiskReadError error;
  const std::size_t first = catalogue.firstFreeSector;
  bool sound = image[kInfo + zx::kTrdInfoFirstFreeSector] < 16 && first >= 16 &&
               first <= catalogue.totalSectors;
  for (const zx::DiskEntry& entry : catalogue.entries) {
    sound = sound && entry.firstSector + entry.descriptor.sectors <= first;
  }
  const bool started = builder.startFrom(image, &error);
  FUZZ_CHECK(started == sound);
  if (!started) {
    FUZZ_CHECK(error.fault == zx::DiskReadFault::BadFreeSpace);
    return;
  }
  FUZZ_CHECK(builder.freeSectors() == catalogue.totalSectors - first);
  FUZZ_CHECK(builder.fileCount() == catalogue.entries.size());
  zx::TrdosDescriptor added;
  added.name.fill(seed);
  added.name[0] = 'n';
  added.type = 'C';
  added.sectors = static_cast<std::uint8_t>(seed % 4);
  added.length = static_cast<std::uint16_t>(added.sectors * 256);
  const Bytes area(std::size_t{added.sectors} * 256, seed);
  const zx::DiskAddResult result = builder.add(added, area);
  FUZZ_CHECK((result == zx::DiskAddResult::Placed) ==
             (catalogue.entries.size() < 128 && added.sectors <= catalogue.totalSectors - first));

  // What the builder writes reads back with the image's entries as they
  // stood, and the new file after them.
  Bytes written;
  for (const auto part : builder.imageParts())
    written.insert(written.end(), part.begin(), part.end());
  FUZZ_CHECK(written.size() == std::max(image.size(), catalogue.totalSectors * 256));
  zx::DiskCatalogue back;
  FUZZ_CHECK(zx::readTrdCatalogue(written, &back, &error));
  const std::size_t placed = result == zx::DiskAddResult::Placed ? 1 : 0;
  FUZZ_CHECK(back.entries.size() == catalogue.entries.size() + placed);
  for (std::size_t i = 0; i < catalogue.entries.size(); ++i) {
    const zx::DiskEntry& was = catalogue.entries[i];
    const zx::DiskEntry& is = back.entries[i];
    FUZZ_CHECK(is.descriptor == was.descriptor && is.firstSector == was.firstSector);
    FUZZ_CHECK(is.deleted == was.deleted);
    if (!was.dataArea.empty()) {
      FUZZ_CHECK(std::equal(was.dataArea.begin(), was.dataArea.end(), is.dataArea.begin(),
                            is.dataArea.end()));
    }
  }
  FUZZ_CHECK(back.label == catalogue.label && back.deletedFiles == catalogue.deletedFiles);
  FUZZ_CHECK(back.diskType == catalogue.diskType);
  if (placed != 0) {
    const zx::DiskEntry& entry = back.entries.back();
    FUZZ_CHECK(entry.descriptor == added && entry.firstSector == first);
    FUZZ_CHECK(std::equal(area.begin(), area.end(), entry.dataArea.begin(), entry.dataArea.end()));
    FUZZ_CHECK(back.firstFreeSector == first + added.sectors);
    FUZZ_CHECK(back.freeSectors == catalogue.totalSectors - first - added.sectors);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  // One buffer for every input: a fresh image each time would cost more
  // than the reading.
  static Bytes image;
  for (const bool raw : {true, false}) {
    if (raw) {
      image.assign(input.begin(), input.end());
    } else {
      layOut(input, image);
    }
    zx::DiskCatalogue catalogue;
    zx::DiskReadError error;
    const bool read = zx::readTrdCatalogue(image, &catalogue, &error);
    const std::optional<zx::DiskReadError> expected = expectedFault(image);
    FUZZ_CHECK(read == !expected);
    if (!read) {
      FUZZ_CHECK(error == *expected);
      continue;
    }
    FUZZ_CHECK(error == zx::DiskReadError{});
    FUZZ_CHECK(zx::diskImageKind(image) == zx::DiskImageKind::Trd);
    const std::span<const std::uint8_t> bytes(image);
    const auto info = bytes.subspan(kInfo, 256);
    FUZZ_CHECK(catalogue.kind == zx::DiskImageKind::Trd);
    FUZZ_CHECK(catalogue.entries.size() == info[zx::kTrdInfoFileCount]);
    FUZZ_CHECK(catalogue.totalSectors == zx::trdTracksOf(info[zx::kTrdInfoDiskType]) * 16);
    FUZZ_CHECK(catalogue.freeSectors == zx::readWord(info, zx::kTrdInfoFreeSectors));
    FUZZ_CHECK(catalogue.deletedFiles == info[zx::kTrdInfoDeletedFiles]);
    FUZZ_CHECK(catalogue.label && std::equal(catalogue.label->begin(), catalogue.label->end(),
                                             info.begin() + zx::kTrdInfoLabel));
    for (std::size_t i = 0; i < catalogue.entries.size(); ++i) {
      const zx::DiskEntry& entry = catalogue.entries[i];
      const auto raw16 = bytes.subspan(i * 16, 16);
      FUZZ_CHECK(entry.descriptor == zx::decodeTrdosDescriptor(raw16));
      FUZZ_CHECK(entry.deleted == (raw16[0] == 1));
      FUZZ_CHECK(entry.firstSector == std::size_t{raw16[15]} * 16 + raw16[14]);
      const std::size_t end = entry.firstSector + entry.descriptor.sectors;
      if (end * 256 > bytes.size()) {
        FUZZ_CHECK(entry.deleted && entry.dataArea.empty());
      } else {
        FUZZ_CHECK(entry.dataArea.data() == bytes.data() + entry.firstSector * 256);
        FUZZ_CHECK(entry.dataArea.size() == std::size_t{entry.descriptor.sectors} * 256);
      }
    }
    std::vector<zx::TrdosFile> files;
    zx::DiskReadFault fault;
    FUZZ_CHECK(zx::readTrd(image, &files, &fault) && files.size() == catalogue.entries.size());
    checkAdding(image, catalogue, size > 0 ? input[size - 1] : 0);
  }
  return 0;
}
