// Fuzz target: the SCL and TRD builders, the disk files made from tape files
// and the catalogue readers. The input gives a disk label, damage to apply
// to the built images, where the run of tape pairs is split for the add
// path, and the pairs (kind, name seed, length, first and second parameter,
// counter byte, and a byte that can spoil the data area's size).
// Every pair's disk file must be what TR-DOS stores for its kind; every file
// goes to both builders, which must place or refuse it exactly as a simple
// model of the two disks says; the images must read back as the files
// placed, also when the pairs after a split are added to the images of
// those before; damaged images and the raw input must read back or be
// refused without harm. The tape splitter, adding the pairs after the split
// (a TAP tape of them) to the images so made, damaged or not, refuses an
// image the builders cannot start from, with their reason and the image
// left as it was; makes of one they can the image the builders make of it
// and the pairs; and leaves it as it was when the tape is cut.
//
// Input: label length (low nibble) and split (high nibble: the pairs from
// that one on are added), label bytes; damage count (low nibble) and the
// type of the disk the pairs are added to (bits 4-5: 0x16 to 0x19, when the
// files before the split fit it) and whether the tape of the pairs after the
// split is cut in its last byte (bit 6), four bytes per damage (24-bit
// position, value); then 10 bytes per pair. So that an input costs little, the pairs
// of one input hold 160 KiB of data at most (a full disk of 40 tracks on one
// side is less): past that, a pair's length is the low byte of its length
// word.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/disk_image.hpp"
#include "formats/hobeta.hpp"
#include "formats/scl.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"
#include "formats/trdos.hpp"
#include "fuzz/check.hpp"
#include "reelcut/pair_names.hpp"
#include "reelcut/split_settings.hpp"
#include "reelcut/split_tape.hpp"
#include "tests/support/memory_files.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPairBytes = 10;
constexpr std::size_t kDataBudget = 160 * 1024;
constexpr std::uint8_t kShortArea = 0xFF;  // spoil byte: one byte too few
constexpr std::uint8_t kLongArea = 0xFE;   // spoil byte: one sector too many

struct Damage {
  std::size_t at;
  std::uint8_t value;
};

// True when every byte of `bytes` is 0; compared in blocks, so that a large
// image costs little.
bool allZero(std::span<const std::uint8_t> bytes) {
  static const std::array<std::uint8_t, 4096> kZeros{};
  for (std::size_t at = 0; at < bytes.size(); at += kZeros.size()) {
    const std::size_t n = std::min(kZeros.size(), bytes.size() - at);
    if (std::memcmp(bytes.data() + at, kZeros.data(), n) != 0) return false;
  }
  return true;
}

bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Returns the image of `scl` put together in `out`, whose memory is reused.
const Bytes& joined(const zx::SclBuilder& scl, Bytes& out) {
  out.clear();
  for (const auto part : scl.imageParts()) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Reads `image` with every reader and checks what any accepted catalogue
// must satisfy.
void readAnything(std::span<const std::uint8_t> image) {
  const auto* begin = image.data();
  const auto* end = image.data() + image.size();
  auto inside = [&](std::span<const std::uint8_t> area) {
    return area.empty() || (area.data() >= begin && area.data() + area.size() <= end);
  };
  zx::DiskCatalogue catalogue;
  zx::DiskReadError error;
  // Each reader once: the one that goes by the kind is the SCL reader again
  // for an SCL image, and is left out there, since a whole pass of the sum
  // is most of the cost of an input.
  const bool scl = zx::diskImageKind(image) == zx::DiskImageKind::Scl;
  for (int reader = 0; reader < (scl ? 2 : 3); ++reader) {
    const bool read = reader == 0   ? zx::readSclCatalogue(image, &catalogue, &error)
                      : reader == 1 ? zx::readTrdCatalogue(image, &catalogue, &error)
                                    : zx::readDiskImage(image, &catalogue, &error);
    FUZZ_CHECK(read == (error.fault == zx::DiskReadFault::None));
    if (!read) {
      if (error.entry) FUZZ_CHECK(*error.entry < zx::kSclMaxFiles);
      continue;
    }
    FUZZ_CHECK(!error.entry);
    if (reader == 2) FUZZ_CHECK(zx::diskImageKind(image) == catalogue.kind);
    std::size_t deleted = 0;
    for (const zx::DiskEntry& entry : catalogue.entries) {
      FUZZ_CHECK(inside(entry.dataArea));
      const std::size_t size = std::size_t{entry.descriptor.sectors} * 256;
      FUZZ_CHECK(entry.dataArea.size() == size || (entry.deleted && entry.dataArea.empty()));
      FUZZ_CHECK(entry.deleted == (entry.descriptor.name[0] == zx::kTrdosDeletedMark));
      deleted += entry.deleted ? 1 : 0;
      if (catalogue.kind == zx::DiskImageKind::Trd) {
        FUZZ_CHECK(entry.firstSector >= 16);
        FUZZ_CHECK(entry.firstSector + entry.descriptor.sectors <= catalogue.totalSectors);
        if (!entry.dataArea.empty())
          FUZZ_CHECK(entry.dataArea.data() == begin + entry.firstSector * 256);
      }
    }
    if (catalogue.kind == zx::DiskImageKind::Scl) {
      FUZZ_CHECK(catalogue.entries.size() == image[zx::kSclCountOffset]);
      FUZZ_CHECK(catalogue.deletedFiles == deleted && !catalogue.label);
    } else {
      FUZZ_CHECK(catalogue.entries.size() <= zx::kTrdMaxFiles && catalogue.label);
    }
  }
}

void damaged(std::span<const std::uint8_t> image, const std::vector<Damage>& damage) {
  if (image.empty()) return;
  // One buffer for every input: a fresh 640 KiB each time would cost more
  // than the reading.
  static Bytes copy;
  copy.assign(image.begin(), image.end());
  for (const auto& d : damage) copy[d.at % copy.size()] = d.value;
  readAnything(copy);
}

// One tape pair of the input, and its disk file once made.
struct Pair {
  zx::TapeHeader header;
  Bytes data;
  std::uint8_t eighth = ' ';
  std::uint8_t spoil = 0;
  bool made = false;  // false: the file needs more than 255 sectors
  bool bad = false;   // its data area is spoilt
  zx::TrdosFile file;
};

// Returns the pair of `bytes`, the `index`th, with `*budget` data bytes left
// for it and those after it.
Pair pairAt(std::span<const std::uint8_t> bytes, std::size_t index, std::size_t* budget) {
  Pair pair;
  pair.header.type = bytes[0];
  for (std::size_t i = 0; i < pair.header.name.size(); ++i)
    pair.header.name[i] = static_cast<std::uint8_t>(bytes[1] + i);
  pair.header.length = zx::readWord(bytes, 2);
  if (pair.header.length > *budget) pair.header.length &= 0xFF;
  *budget -= std::min<std::size_t>(*budget, pair.header.length);
  pair.header.start1 = zx::readWord(bytes, 4);
  pair.header.start2 = zx::readWord(bytes, 6);
  pair.eighth = bytes[8];
  pair.spoil = bytes[9];
  // Each file's bytes tell it apart from the others.
  pair.data.assign(pair.header.length, bytes[1]);
  if (pair.data.size() >= 2) zx::writeWord(pair.data, 0, static_cast<std::uint16_t>(index));
  return pair;
}

// The disk file of `pair`, checked against what TR-DOS stores for its kind;
// false when it needs more than 255 sectors. The area is spoilt as the pair
// says; `*bad` tells whether it was.
bool diskFileOf(const Pair& pair, zx::TrdosFile* file, bool* bad) {
  const zx::TapeHeader& h = pair.header;
  const std::uint8_t tapeChecksum = static_cast<std::uint8_t>(pair.eighth ^ 0x5A);
  const bool program = h.type == 0;
  const std::size_t needed = h.length + (program ? 4u : 0u);
  const bool made = zx::trdosFileOfTape(h, pair.data, tapeChecksum, pair.eighth, &file->descriptor,
                                        &file->dataArea);
  FUZZ_CHECK(made == (needed <= 65280));
  if (!made) return false;
  const zx::TrdosDescriptor& d = file->descriptor;
  FUZZ_CHECK(std::equal(h.name.begin(), h.name.begin() + 7, d.name.begin()));
  FUZZ_CHECK(d.name[7] == pair.eighth);
  FUZZ_CHECK(d.sectors == zx::hobetaSectors(static_cast<std::uint32_t>(needed)));
  FUZZ_CHECK(file->dataArea.size() == std::size_t{d.sectors} * 256);
  FUZZ_CHECK(std::equal(pair.data.begin(), pair.data.end(), file->dataArea.begin()));
  if (program) {
    FUZZ_CHECK(d.type == 'B' && d.start == h.length && d.length == h.start2);
    const auto tail = std::span(file->dataArea).subspan(h.length);
    FUZZ_CHECK(tail[0] == 0x80 && tail[1] == 0xAA && zx::readWord(tail, 2) == h.start1);
    FUZZ_CHECK(allZero(tail.subspan(4)));
  } else {
    const std::uint8_t type = h.type == 3 ? 'C' : (h.type == 1 || h.type == 2) ? 'D' : ' ';
    FUZZ_CHECK(d.type == type && d.start == h.start1 && d.length == h.length);
    FUZZ_CHECK(file->dataArea == zx::hobetaDataArea(pair.data, tapeChecksum));
  }
  *bad = false;
  if (pair.spoil == kShortArea && !file->dataArea.empty()) {
    file->dataArea.pop_back();
    *bad = true;
  } else if (pair.spoil == kLongArea) {
    file->dataArea.resize(file->dataArea.size() + 256);
    *bad = true;
  }
  return true;
}

// The two disks as a model sees them: which files each holds, by pair index.
struct Model {
  std::vector<std::size_t> inScl;
  std::vector<std::size_t> inTrd;
  std::size_t trdFree = 2544;
};

// Adds the pairs [from, to) of `pairs` to both builders, checking each
// result against `model`.
void addPairs(const std::vector<Pair>& pairs, std::size_t from, std::size_t to, zx::SclBuilder& scl,
              zx::TrdBuilder& trd, Model& model) {
  for (std::size_t index = from; index < to; ++index) {
    const Pair& pair = pairs[index];
    // A split refuses what does not fit a catalogue entry.
    if (!pair.made) continue;
    const zx::TrdosFile& file = pair.file;
    const bool bad = pair.bad;

    const zx::DiskAddResult sclResult = scl.add(file.descriptor, file.dataArea);
    const zx::DiskAddResult sclExpected = bad ? zx::DiskAddResult::BadDataArea
                                          : model.inScl.size() == 255
                                              ? zx::DiskAddResult::NoCatalogueEntry
                                              : zx::DiskAddResult::Placed;
    FUZZ_CHECK(sclResult == sclExpected);
    if (sclResult == zx::DiskAddResult::Placed) model.inScl.push_back(index);
    FUZZ_CHECK(scl.fileCount() == model.inScl.size());

    const zx::DiskAddResult trdResult = trd.add(file.descriptor, file.dataArea);
    const zx::DiskAddResult trdExpected =
        bad                                       ? zx::DiskAddResult::BadDataArea
        : model.inTrd.size() == 128               ? zx::DiskAddResult::NoCatalogueEntry
        : file.descriptor.sectors > model.trdFree ? zx::DiskAddResult::NoFreeSectors
                                                  : zx::DiskAddResult::Placed;
    FUZZ_CHECK(trdResult == trdExpected);
    if (trdResult == zx::DiskAddResult::Placed) {
      model.inTrd.push_back(index);
      model.trdFree -= file.descriptor.sectors;
    }
    FUZZ_CHECK(trd.fileCount() == model.inTrd.size());
    FUZZ_CHECK(trd.freeSectors() == model.trdFree);
  }
}

// Checks the entries of `catalogue` against the files of the pairs `placed`.
void checkEntries(const zx::DiskCatalogue& catalogue, const std::vector<Pair>& pairs,
                  const std::vector<std::size_t>& placed) {
  FUZZ_CHECK(catalogue.entries.size() == placed.size());
  std::size_t next = 16;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Pair& pair = pairs[placed[i]];
    FUZZ_CHECK(pair.made && !pair.bad);
    const zx::TrdosFile& file = pair.file;
    const zx::DiskEntry& entry = catalogue.entries[i];
    FUZZ_CHECK(entry.descriptor == file.descriptor);
    FUZZ_CHECK(sameBytes(entry.dataArea, file.dataArea));
    if (catalogue.kind == zx::DiskImageKind::Trd) FUZZ_CHECK(entry.firstSector == next);
    next += file.descriptor.sectors;
  }
}

void checkScl(std::span<const std::uint8_t> image, const std::vector<Pair>& pairs,
              const std::vector<std::size_t>& placed) {
  zx::DiskCatalogue catalogue;
  zx::DiskReadError error;
  FUZZ_CHECK(zx::readSclCatalogue(image, &catalogue, &error));
  std::size_t size = 9 + 14 * placed.size() + 4;
  for (const zx::DiskEntry& entry : catalogue.entries) size += entry.dataArea.size();
  FUZZ_CHECK(image.size() == size);
  checkEntries(catalogue, pairs, placed);
}

// Checks the image of `trd` against the files of the pairs `placed`; returns
// the part of it the builder holds (the disk up to its last file), which
// the rest of the disk, all zeros, follows when it is written.
std::span<const std::uint8_t> checkTrd(const zx::TrdBuilder& trd, const std::vector<Pair>& pairs,
                                       const std::vector<std::size_t>& placed,
                                       std::span<const std::uint8_t> label, std::uint8_t diskType) {
  const std::size_t total = zx::trdTracksOf(diskType) * 16;
  const auto parts = trd.imageParts();
  FUZZ_CHECK(parts.size() == 2 && parts[0].size() + parts[1].size() == total * 256);
  FUZZ_CHECK(allZero(parts[1]));
  const auto image = parts[0];
  zx::DiskCatalogue catalogue;
  zx::DiskReadError error;
  FUZZ_CHECK(zx::readTrdCatalogue(image, &catalogue, &error));
  checkEntries(catalogue, pairs, placed);
  const std::size_t next = placed.empty() ? 16
                                          : catalogue.entries.back().firstSector +
                                                catalogue.entries.back().descriptor.sectors;
  FUZZ_CHECK(next <= total);
  // The catalogue's unused entries, the disk information, the rest of track
  // 0 and the disk after the last file.
  FUZZ_CHECK(allZero(image.subspan(placed.size() * 16, 2048 - placed.size() * 16)));
  const auto info = image.subspan(2048, 256);
  for (std::size_t i = 0; i < info.size(); ++i) {
    std::size_t expected = 0;
    if (i == 0xE1) expected = next % 16;
    if (i == 0xE2) expected = next / 16;
    if (i == 0xE3) expected = diskType;
    if (i == 0xE4) expected = placed.size();
    if (i == 0xE5) expected = (total - next) & 0xFF;
    if (i == 0xE6) expected = (total - next) >> 8;
    if (i == 0xE7) expected = 0x10;
    if (i >= 0xEA && i <= 0xF2) expected = ' ';
    if (i >= 0xF5 && i <= 0xFC) expected = i - 0xF5 < label.size() ? label[i - 0xF5] : ' ';
    FUZZ_CHECK(info[i] == expected);
  }
  FUZZ_CHECK(allZero(image.subspan(9 * 256, 4096 - 9 * 256)));
  FUZZ_CHECK(image.size() >= next * 256 && allZero(image.subspan(next * 256)));
  return image;
}

// The TAP tape of `pairs`: a header block and a data block each, the data
// block's checksum byte the one the pair's disk file is made with; a pair
// too long for a Hobeta file is left off. With `cut`, the tape ends a byte
// short.
Bytes tapeOf(std::span<const Pair> pairs, bool cut) {
  Bytes tape;
  for (const Pair& pair : pairs) {
    if (pair.header.length > zx::kHobetaMaxLength) continue;
    const auto header = zx::encodeTapeHeader(pair.header);
    zx::appendWord(tape, zx::kTapHeaderBlockLength);
    tape.push_back(zx::kTapFlagHeader);
    tape.insert(tape.end(), header.begin(), header.end());
    tape.push_back(zx::tapChecksum(zx::kTapFlagHeader, header));
    zx::appendWord(tape, static_cast<std::uint16_t>(pair.header.length + 2));
    tape.push_back(zx::kTapFlagData);
    tape.insert(tape.end(), pair.data.begin(), pair.data.end());
    tape.push_back(static_cast<std::uint8_t>(pair.eighth ^ 0x5A));
  }
  if (cut && !tape.empty()) tape.pop_back();
  return tape;
}

class ReportSink : public zx::SplitSink {
 public:
  void pair(const zx::TapeHeader&) override { ++pairs; }
  void other(std::uint32_t, std::uint8_t) override { ++others; }
  void recording(std::string_view, std::uint32_t) override {}
  void failure(const zx::SplitFailure& failure) override { failures.push_back(failure); }
  std::size_t pairs = 0;
  std::size_t others = 0;
  std::vector<zx::SplitFailure> failures;
};

// The image `image` of `kind` after --add of the pairs of `tape` (as
// `tapePairs` holds them) by `Builder`, as the pair loop names them: each
// pair's file takes the next counter value after the image's own files.
template <class Builder>
Bytes addedImage(Builder builder, std::span<const std::uint8_t> image,
                 std::span<const Pair> tapePairs) {
  zx::DiskReadError error;
  FUZZ_CHECK(builder.startFrom(image, &error));
  zx::NameCounter counter;
  for (std::size_t i = 0; i < builder.fileCount(); ++i) counter.advance();
  zx::TrdosFile file;
  for (const Pair& pair : tapePairs) {
    if (pair.header.length > zx::kHobetaMaxLength) continue;
    const std::uint8_t eighth = counter.advance();
    if (zx::trdosFileOfTape(pair.header, pair.data, static_cast<std::uint8_t>(pair.eighth ^ 0x5A),
                            eighth, &file.descriptor, &file.dataArea)) {
      builder.add(file.descriptor, file.dataArea);
    }
  }
  Bytes out;
  for (const auto part : builder.imageParts()) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Adds the pairs `tapePairs`, as a tape, to the image `image` of `kind`
// standing at its name, and checks the run against the builders.
void checkAdd(std::span<const std::uint8_t> image, zx::ImageKind kind,
              std::span<const Pair> tapePairs, bool cut) {
  const bool scl = kind == zx::ImageKind::Scl;
  const std::string name = scl ? "disk.scl" : "disk.trd";
  zx::MemoryFileSystem files;
  const Bytes tape = tapeOf(tapePairs, cut);
  files.files["t.tap"] = tape;
  files.files[name] = Bytes(image.begin(), image.end());
  zx::SplitSettings settings;
  settings.tapeName = "t.tap";
  settings.image = zx::ImageTarget{kind, name, true};
  ReportSink sink;
  const bool good = zx::splitTape(settings, files, sink);
  FUZZ_CHECK(files.files.size() == 2 && files.files["t.tap"] == tape);
  FUZZ_CHECK(files.pendingReplacements == 0);

  zx::DiskReadError error;
  const bool startable = scl ? zx::SclBuilder().startFrom(image, &error)
                             : zx::TrdBuilder("disk").startFrom(image, &error);
  if (!startable) {
    // Refused before the walk, with the builder's reason.
    FUZZ_CHECK(!good && sink.pairs == 0 && sink.failures.size() == 1);
    const zx::SplitFailure& refused = sink.failures[0];
    FUZZ_CHECK(refused.kind == zx::SplitFailure::Kind::BadImage && refused.fileName == name);
    FUZZ_CHECK(refused.diskError == error && refused.sclImage == scl && !refused.imageTooLarge);
    FUZZ_CHECK(sameBytes(files.files[name], image));
    return;
  }
  FUZZ_CHECK(sink.others == 0);
  for (const zx::SplitFailure& failure : sink.failures) {
    FUZZ_CHECK(failure.kind != zx::SplitFailure::Kind::BadImage &&
               failure.kind != zx::SplitFailure::Kind::CannotWrite);
  }
  if (cut && !tape.empty()) {
    FUZZ_CHECK(!good && sink.failures.back().kind == zx::SplitFailure::Kind::ImageKept);
    FUZZ_CHECK(sameBytes(files.files[name], image));
    return;
  }
  const Bytes want = scl ? addedImage(zx::SclBuilder(), image, tapePairs)
                         : addedImage(zx::TrdBuilder("disk"), image, tapePairs);
  FUZZ_CHECK(files.files[name] == want);
  FUZZ_CHECK(good == sink.failures.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  readAnything(input);

  std::size_t at = 0;
  if (at >= size) return 0;
  const std::size_t labelSize = std::min<std::size_t>(input[at] & 0x0F, size - 1);
  const std::size_t split = input[at] >> 4;
  ++at;
  const auto labelBytes = input.subspan(at, labelSize);
  at += labelSize;
  std::vector<Damage> damage;
  std::uint8_t diskType = zx::kTrdDiskTypeDoubleSided80;
  bool cutTape = false;
  if (at < size) {
    diskType = static_cast<std::uint8_t>(diskType + ((input[at] >> 4) & 3));
    cutTape = (input[at] & 0x40) != 0;
    const std::size_t count = input[at++] & 0x0F;
    for (std::size_t i = 0; i < count && at + 4 <= size; ++i, at += 4) {
      damage.push_back({std::size_t{input[at]} | std::size_t{input[at + 1]} << 8 |
                            std::size_t{input[at + 2]} << 16,
                        input[at + 3]});
    }
  }
  std::vector<Pair> pairs;
  std::size_t budget = kDataBudget;
  for (std::size_t index = 0; at + kPairBytes <= size; at += kPairBytes, ++index) {
    Pair& pair = pairs.emplace_back(pairAt(input.subspan(at, kPairBytes), index, &budget));
    pair.made = diskFileOf(pair, &pair.file, &pair.bad);
  }
  const std::string_view label(reinterpret_cast<const char*>(labelBytes.data()), labelBytes.size());

  // The pairs before the split, then the rest added to their images (the
  // TRD image cut after its last used sector, as archives keep them): the
  // images must be those of all the pairs, which the model says in every
  // byte. With no pair after the split, the images are built in one go.
  // The images put together, in buffers kept from one input to the next.
  static Bytes firstImage;
  static Bytes wholeImage;
  zx::SclBuilder scl;
  zx::TrdBuilder trd(label);
  Model model;
  const std::size_t first = std::min(pairs.size(), split);
  addPairs(pairs, 0, first, scl, trd, model);
  zx::DiskReadError error;
  FUZZ_CHECK(scl.startFrom(joined(scl, firstImage), &error));
  // The first image as a disk of the input's type when its files fit one:
  // smaller disks fill up with less data.
  const std::size_t used = 16 + 2544 - trd.freeSectors();
  const auto held = trd.imageParts()[0].first(used * 256);
  Bytes firstTrd(held.begin(), held.end());
  if (used > zx::trdTracksOf(diskType) * 16) diskType = zx::kTrdDiskTypeDoubleSided80;
  const std::size_t total = zx::trdTracksOf(diskType) * 16;
  firstTrd[2048 + zx::kTrdInfoDiskType] = diskType;
  zx::writeWord(firstTrd, 2048 + zx::kTrdInfoFreeSectors, static_cast<std::uint16_t>(total - used));
  FUZZ_CHECK(trd.startFrom(firstTrd, &error));
  model.trdFree = total - used;
  addPairs(pairs, first, pairs.size(), scl, trd, model);
  const Bytes& sclImage = joined(scl, wholeImage);
  checkScl(sclImage, pairs, model.inScl);
  const auto trdImage = checkTrd(trd, pairs, model.inTrd,
                                 labelBytes.first(std::min<std::size_t>(labelSize, 8)), diskType);

  if (!damage.empty()) {
    damaged(sclImage, damage);
    damaged(trdImage, damage);
  }

  // The tape splitter adds the pairs after the split to the images of those
  // before, damaged as the input says.
  const auto added = std::span(pairs).subspan(first);
  const auto spoilt = [&](std::span<const std::uint8_t> image) {
    Bytes copy(image.begin(), image.end());
    for (const auto& d : damage) {
      if (!copy.empty()) copy[d.at % copy.size()] = d.value;
    }
    return copy;
  };
  checkAdd(spoilt(firstImage), zx::ImageKind::Scl, added, cutTape);
  checkAdd(spoilt(firstTrd), zx::ImageKind::Trd, added, cutTape);
  return 0;
}
