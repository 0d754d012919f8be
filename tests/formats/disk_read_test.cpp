// Disk images taken in from outside: which kind an image is by its content,
// and the catalogues of SCL and TRD images as values (entries, deleted ones,
// label, free sectors) or the reason one cannot be read.
#include "formats/disk_image.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/tzx.hpp"
#include "tests/formats/disk_files.hpp"
#include "tests/support/tapes.hpp"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Offset of the disk's information sector, after eight 256-byte sectors of catalogue. The tests
// patch its fields by offset: disk type at 0xE3, file count at 0xE4, TR-DOS id at 0xE7, number of
// deleted files at 0xF4. The sector ends at 2304, so an image of 2303 bytes is too short to be
// known as a TRD and one of 2304 is enough.
constexpr std::size_t kInfo = 2048;

// A span has no operator==, so a data area is copied into a vector before EXPECT_EQ compares it
// with the expected bytes.
Bytes spanBytes(std::span<const std::uint8_t> bytes) {
  return Bytes(bytes.begin(), bytes.end());
}

// A TRD image of three files, the second deleted, cut after its last used
// sector, with disk type `type`.
Bytes threeFileTrd(std::uint8_t type = 0x16) {
  TrdBuilder builder("three");
  for (const auto& pair : {test::pairFile(3, "one", 300, 1, '0'), test::pairFile(0, "two", 20, 2),
                           test::pairFile(1, "three", 600, 3, '2')}) {
    builder.add(pair.file.descriptor, pair.dataArea);
  }
  Bytes image = builder.image();
  // Track 0 takes 16 sectors, 4096 bytes, and files of 300, 20 and 600 bytes take 2, 1 and 3
  // sectors. The image is therefore 5632 bytes, or 22 sectors, and logical sector 22 is the first
  // one outside it.
  image.resize(4096 + (2 + 1 + 3) * 256);
  // Catalogue entries are 16 bytes long, so this is the first name byte of the second file. A
  // deletion also has to show in the count at 0xF4 set next, while the file count stays at three
  // because the entry keeps its place.
  image[16] = kTrdosDeletedMark;
  image[kInfo + 0xF4] = 1;
  image[kInfo + 0xE3] = type;
  return image;
}

TEST(DiskImageKind, ByContentWhateverTheName) {
  Bytes trd = threeFileTrd();
  SclBuilder scl;
  const auto pair = test::pairFile(3, "x", 10);
  scl.add(pair.file.descriptor, pair.dataArea);
  Bytes tzx(kTzxSignature.begin(), kTzxSignature.end());
  // Padded past the information sector, so that a TZX is turned down for its content and not for
  // being too short. The TAP below gets 4000 data bytes to the same effect.
  tzx.resize(4000, 0);
  Bytes tap;
  test::appendTapBlock(test::makeTapBlock(0, test::headerData(3, "x", 4000)), tap);
  test::appendTapBlock(test::makeTapBlock(0xFF, Bytes(4000, 0)), tap);
  auto withType = [&](std::uint8_t type) {
    Bytes out = trd;
    out[kInfo + 0xE3] = type;
    return out;
  };
  auto withId = [&](std::uint8_t id) {
    Bytes out = trd;
    out[kInfo + 0xE7] = id;
    return out;
  };
  // Each disk type from 0x16 to 0x19 is accepted and its neighbours 0x15 and 0x1A are not. The
  // eight signature bytes alone already make an SCL, although such an image has no count and
  // cannot be read: the kind says which reader applies, not that reading will succeed.
  const struct {
    const char* what;
    Bytes bytes;
    std::optional<DiskImageKind> kind;
  } cases[] = {
      {"SCL", scl.image(), DiskImageKind::Scl},
      {"signature alone", Bytes{'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R'}, DiskImageKind::Scl},
      {"signature cut", Bytes{'S', 'I', 'N', 'C', 'L', 'A', 'I'}, std::nullopt},
      {"TRD 80 tracks, two sides", withType(0x16), DiskImageKind::Trd},
      {"TRD 40 tracks, two sides", withType(0x17), DiskImageKind::Trd},
      {"TRD 80 tracks, one side", withType(0x18), DiskImageKind::Trd},
      {"TRD 40 tracks, one side", withType(0x19), DiskImageKind::Trd},
      {"TRD type 0x15", withType(0x15), std::nullopt},
      {"TRD type 0x1A", withType(0x1A), std::nullopt},
      {"no TR-DOS id", withId(0x11), std::nullopt},
      {"TRD cut in its information", Bytes(trd.begin(), trd.begin() + 2303), std::nullopt},
      {"TRD information alone", Bytes(trd.begin(), trd.begin() + 2304), DiskImageKind::Trd},
      {"TZX", tzx, std::nullopt},
      {"TAP", tap, std::nullopt},
      {"empty", {}, std::nullopt},
      {"TRD whose first file is SINCLAIR",
       [&] {
         Bytes out = trd;
         // The first catalogue entry starts at offset 0, so a file of this name puts the SCL
         // signature at the start of a TRD. Together with the next case it shows that neither the
         // signature nor the TRD marks can decide alone: both images carry both, and the answers
         // differ.
         std::copy_n("SINCLAIR", 8, out.begin());
         return out;
       }(),
       DiskImageKind::Trd},
      {"SCL holding the TRD marks",
       [&] {
         SclBuilder marked;
         Bytes area(2560, 0);
         // The data of a one-file SCL begins after 9 bytes of signature and count and one 14-byte
         // entry. Index 2025 of the data is thus image offset 2048, and the two bytes set below
         // land where a TRD keeps its id and disk type.
         const std::size_t inData = 2048 - 9 - 14;  // image offset 2048 within the data
         area[inData + 0xE7] = 0x10;
         area[inData + 0xE3] = 0x16;
         TrdosDescriptor descriptor = pair.file.descriptor;
         // Must match the 2560 bytes of the area, ten sectors of 256, since the builder refuses a
         // data area whose size differs from the sector count.
         descriptor.sectors = 10;
         marked.add(descriptor, area);
         return marked.image();
       }(),
       DiskImageKind::Scl},
  };
  for (const auto& c : cases) EXPECT_EQ(diskImageKind(c.bytes), c.kind) << c.what;
}

TEST(ReadTrdCatalogue, EntriesDeletedOnesLabelAndFreeSectors) {
  const Bytes image = threeFileTrd();
  DiskCatalogue catalogue;
  // Starts with a fault and an entry number, so the check below proves that a successful read
  // clears both.
  DiskReadError error{DiskReadFault::Truncated, 3};
  ASSERT_TRUE(readTrdCatalogue(image, &catalogue, &error));
  EXPECT_EQ(error, DiskReadError{});
  EXPECT_EQ(catalogue.kind, DiskImageKind::Trd);
  ASSERT_EQ(catalogue.entries.size(), 3u);
  // Files lie one after another from sector 16: the first takes 16 and 17, the deleted one 18, the
  // third 19 to 21. That leaves 22 as the first free sector.
  const std::size_t firsts[] = {16, 18, 19};
  const bool deleted[] = {false, true, false};
  for (std::size_t i = 0; i < 3; ++i) {
    const DiskEntry& entry = catalogue.entries[i];
    EXPECT_EQ(entry.descriptor, decodeTrdosDescriptor(std::span(image).subspan(i * 16))) << i;
    EXPECT_EQ(entry.deleted, deleted[i]) << i;
    EXPECT_EQ(entry.firstSector, firsts[i]) << i;
    // The data area is a view into the image and not a copy, so the image must outlive the
    // catalogue and must not be resized while the entries are in use.
    EXPECT_EQ(entry.dataArea.data(), image.data() + firsts[i] * 256) << i;
    EXPECT_EQ(entry.dataArea.size(), entry.descriptor.sectors * 256u) << i;
  }
  const std::array<std::uint8_t, 8> label = {'t', 'h', 'r', 'e', 'e', ' ', ' ', ' '};
  EXPECT_EQ(catalogue.label, label);
  // 2544 is the 2560 sectors of the disk less the 16 of track 0. All six file sectors are taken
  // off, the deleted file's one included, because deleting does not give its space back.
  EXPECT_EQ(catalogue.freeSectors, 2544u - 6);
  EXPECT_EQ(catalogue.deletedFiles, 1u);
  EXPECT_EQ(catalogue.diskType, 0x16);
  EXPECT_EQ(catalogue.totalSectors, 2560u);
  EXPECT_EQ(catalogue.firstFreeSector, 22u);
}

TEST(ReadTrdCatalogue, RefusesWithTheEntryAtFault) {
  const Bytes good = threeFileTrd();
  auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes out = good;
    out[at] = value;
    return out;
  };
  // The third file (3 sectors) moved to logical sector `first`.
  auto third = [&](std::size_t first) {
    // Bytes 14 and 15 of an entry hold the sector within the track and the track. Sector 2558, for
    // example, becomes sector 14 of track 159, and 15 becomes sector 15 of track 0.
    Bytes out = changed(32 + 14, static_cast<std::uint8_t>(first % 16));
    out[32 + 15] = static_cast<std::uint8_t>(first / 16);
    return out;
  };
  // An error names an entry if one file is at fault and none if the disk as a whole is. The 255
  // files are of the second kind: the 2048 catalogue bytes have room for 128 entries. The disk's
  // limits outrank the image's: three sectors from 2558 end at 2561, past both, and give
  // EntryOutOfRange, while three from 22 fit the disk and give Truncated.
  const struct {
    const char* what;
    Bytes image;
    DiskReadError error;
  } cases[] = {
      {"no information", Bytes(good.begin(), good.begin() + 2303), {DiskReadFault::Truncated, {}}},
      {"no TR-DOS id", changed(kInfo + 0xE7, 0x00), {DiskReadFault::BadSignature, {}}},
      {"disk type 0", changed(kInfo + 0xE3, 0x00), {DiskReadFault::BadDiskType, {}}},
      {"255 files counted", changed(kInfo + 0xE4, 255), {DiskReadFault::EntryOutOfRange, {}}},
      {"on track 0", third(15), {DiskReadFault::EntryOutOfRange, 2}},
      {"past an 80-track disk", third(2558), {DiskReadFault::EntryOutOfRange, 2}},
      {"outside the image", third(22), {DiskReadFault::Truncated, 2}},
      {"cut in the last file", Bytes(good.begin(), good.end() - 1), {DiskReadFault::Truncated, 2}},
      {"a live file outside the image",
       [&] {
         // Writing a letter over the deleted mark makes the second file live again. With track 100
         // it starts at sector 1602, on the disk but outside the image, which is a fault for a
         // live file and not for a deleted one.
         Bytes out = changed(16, 'T');
         out[16 + 15] = 100;
         return out;
       }(),
       {DiskReadFault::Truncated, 1}},
  };
  for (const auto& c : cases) {
    DiskCatalogue catalogue;
    // A value no reading of these images would give: finding it again afterwards shows that a
    // refused image leaves the caller's catalogue as it was.
    catalogue.freeSectors = 77;
    DiskReadError error;
    EXPECT_FALSE(readTrdCatalogue(c.image, &catalogue, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(catalogue.freeSectors, 77u) << c.what;
    EXPECT_TRUE(catalogue.entries.empty()) << c.what;
  }
}

TEST(ReadTrdCatalogue, ADeletedFileNeedNotBeInTheImage) {
  // The deleted second file moved past the end of the image: still read.
  Bytes image = threeFileTrd();
  // Sector 0 of track 100 is logical sector 1600, far past the image's 22. The entry keeps that
  // number but gets an empty data area, and the live file after it is read as usual.
  image[16 + 14] = 0;
  image[16 + 15] = 100;
  DiskCatalogue catalogue;
  DiskReadError error;
  ASSERT_TRUE(readTrdCatalogue(image, &catalogue, &error));
  EXPECT_TRUE(catalogue.entries[1].deleted);
  EXPECT_TRUE(catalogue.entries[1].dataArea.empty());
  EXPECT_EQ(catalogue.entries[1].firstSector, 1600u);
  EXPECT_EQ(catalogue.entries[2].dataArea.size(), 768u);
}

TEST(ReadTrdCatalogue, SmallerDisksEndEarlier) {
  const struct {
    std::uint8_t type;
    std::size_t sectors;
  } cases[] = {{0x16, 2560}, {0x17, 1280}, {0x18, 1280}, {0x19, 640}};
  // The three-sector file is placed first at the disk's last three sectors, then one further on.
  // For type 0x19 with 640 sectors it starts at 637 and ends exactly at 640, then starts at 638
  // and would end at 641.
  for (const auto& c : cases) {
    Bytes image = threeFileTrd(c.type);
    // The last file reaching to the disk's end, then one sector past it.
    image.resize(c.sectors * 256, 0);
    image[32 + 14] = static_cast<std::uint8_t>((c.sectors - 3) % 16);
    image[32 + 15] = static_cast<std::uint8_t>((c.sectors - 3) / 16);
    DiskCatalogue catalogue;
    DiskReadError error;
    EXPECT_TRUE(readTrdCatalogue(image, &catalogue, &error)) << int{c.type};
    EXPECT_EQ(catalogue.totalSectors, c.sectors);
    image[32 + 14] = static_cast<std::uint8_t>((c.sectors - 2) % 16);
    image[32 + 15] = static_cast<std::uint8_t>((c.sectors - 2) / 16);
    // The image is made longer than the disk so that the extra sector's bytes are present. The
    // refusal then comes from the size the disk type gives, and not from missing data.
    image.resize(kTrdImageSize + 4096, 0);
    EXPECT_FALSE(readTrdCatalogue(image, &catalogue, &error)) << int{c.type};
    EXPECT_EQ(error, (DiskReadError{DiskReadFault::EntryOutOfRange, 2})) << int{c.type};
  }
}

TEST(ReadSclCatalogue, EntriesDeletedOnesAndTheFreeSectorsOfItsDisk) {
  SclBuilder builder;
  const std::vector<test::PairFile> pairs = {test::pairFile(3, "one", 300, 1, '0'),
                                             test::pairFile(0, "two", 20, 2, '1')};
  for (const auto& pair : pairs) builder.add(pair.file.descriptor, pair.dataArea);
  Bytes image = builder.image();
  image[9 + 14] = kTrdosDeletedMark;  // the second entry's first name byte
  // Changing a name byte makes the stored sum wrong, and the reader would refuse the image for it.
  // The old four bytes are cut off first because the sum covers what comes before it, then the new
  // one is added low byte first.
  image.resize(image.size() - 4);
  const std::uint32_t sum = sclChecksum(image);
  for (int shift = 0; shift < 32; shift += 8) image.push_back(std::uint8_t(sum >> shift));

  DiskCatalogue catalogue;
  DiskReadError error;
  ASSERT_TRUE(readDiskImage(image, &catalogue, &error));
  EXPECT_EQ(catalogue.kind, DiskImageKind::Scl);
  ASSERT_EQ(catalogue.entries.size(), 2u);
  EXPECT_FALSE(catalogue.entries[0].deleted);
  EXPECT_TRUE(catalogue.entries[1].deleted);
  EXPECT_EQ(spanBytes(catalogue.entries[0].dataArea), pairs[0].dataArea);
  EXPECT_EQ(spanBytes(catalogue.entries[1].dataArea), pairs[1].dataArea);
  // Signature and count take 9 bytes, two entries 28, and the first file's two sectors 512. The
  // deleted file's data is still stored there, and its sector is also counted among the three
  // taken from the free ones.
  EXPECT_EQ(catalogue.entries[1].dataArea.data(), image.data() + 9 + 28 + 512);
  // An SCL image has no field for a disk label, so the catalogue reports its absence and not a
  // blank one.
  EXPECT_EQ(catalogue.label, std::nullopt);
  EXPECT_EQ(catalogue.deletedFiles, 1u);
  EXPECT_EQ(catalogue.freeSectors, 2544u - 3);

  // Files of more sectors than such a disk holds leave none free.
  SclBuilder big;
  // Ten files of 255 sectors need 2550, six more than the 2544 available. The free count has to
  // stop at zero here, as an unsigned subtraction would wrap to a huge number.
  for (std::size_t i = 0; i < 10; ++i) {
    const auto file = test::sectorsFile(255, i);
    big.add(file.file.descriptor, file.dataArea);
  }
  // The catalogue still holds the earlier disk's values, so the zeros below also show that a new
  // reading replaces the old counts.
  ASSERT_TRUE(readSclCatalogue(big.image(), &catalogue, &error));
  EXPECT_EQ(catalogue.freeSectors, 0u);
  EXPECT_EQ(catalogue.deletedFiles, 0u);
}

TEST(ReadSclCatalogue, RefusesWithTheEntryWhoseDataIsMissing) {
  SclBuilder builder;
  for (const auto& pair : {test::pairFile(3, "one", 300), test::pairFile(0, "two", 20)}) {
    builder.add(pair.file.descriptor, pair.dataArea);
  }
  const Bytes good = builder.image();  // 9 + 28 + 768 + 4
  // The entries end at 37, the first file's data at 549 and the second's at 805. A cut one byte
  // before the end of a file's data names that file; a cut in the count, the entries or the sum
  // belongs to no file and names none.
  const struct {
    const char* what;
    std::size_t size;
    DiskReadError error;
  } cases[] = {{"in the count", 8, {DiskReadFault::Truncated, {}}},
               {"in the entries", 30, {DiskReadFault::Truncated, {}}},
               {"in the first file", 37 + 511, {DiskReadFault::Truncated, 0}},
               {"in the second file", 37 + 767, {DiskReadFault::Truncated, 1}},
               {"in the sum", good.size() - 2, {DiskReadFault::Truncated, {}}}};
  for (const auto& c : cases) {
    DiskCatalogue catalogue;
    DiskReadError error;
    EXPECT_FALSE(readDiskImage(Bytes(good.begin(), good.begin() + c.size), &catalogue, &error) &&
                 c.size >= 8)
        << c.what;
    EXPECT_FALSE(readSclCatalogue(Bytes(good.begin(), good.begin() + c.size), &catalogue, &error))
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  DiskCatalogue catalogue;
  DiskReadError error;
  // Zeros carry neither the SCL signature nor the TR-DOS id, so the reader that picks the format
  // by content reports a bad signature.
  EXPECT_FALSE(readDiskImage(Bytes(3000, 0), &catalogue, &error));
  EXPECT_EQ(error, (DiskReadError{DiskReadFault::BadSignature, {}}));
}

// A disk read back and its files put on the other kind of image, and back:
// the same disk, label aside.
TEST(DiskCatalogue, TrdToSclToTrdIsTheSameDisk) {
  TrdBuilder trd("round");
  for (const TrdosFile& file :
       {test::tapeFile(0, "basic", 495, 300, 360), test::tapeFile(1, "ndata", 35, 0x8200, 0),
        test::tapeFile(3, "code", 2000, 30000, 0), test::tapeFile(9, "other", 0, 1, 2)}) {
    ASSERT_EQ(trd.add(file.descriptor, file.dataArea), DiskAddResult::Placed);
  }
  DiskCatalogue fromTrd;
  DiskReadError error;
  ASSERT_TRUE(readDiskImage(trd.image(), &fromTrd, &error));
  SclBuilder scl;
  for (const DiskEntry& entry : fromTrd.entries) scl.add(entry.descriptor, entry.dataArea);
  // Kept in a variable because the entries of fromScl point into these bytes while the second TRD
  // is being filled.
  const Bytes sclImage = scl.image();
  DiskCatalogue fromScl;
  ASSERT_TRUE(readDiskImage(sclImage, &fromScl, &error));
  // Built under another label, since an SCL cannot carry the first one over. The label has to be
  // set back before the comparison, which covers the whole image and with it the order of files
  // and the information sector.
  TrdBuilder back("other");
  for (const DiskEntry& entry : fromScl.entries) back.add(entry.descriptor, entry.dataArea);
  back.setLabel("round");
  EXPECT_TRUE(back.image() == trd.image());
}

}  // namespace
}  // namespace zx
