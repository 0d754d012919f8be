// TRD image: the empty disk, the catalogue and the disk information as files
// are placed, the limits of 128 files and 2544 sectors, refusals that leave
// the image unchanged, and the reader's faults.
#include "formats/trd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/formats/disk_files.hpp"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte offset of the information sector, right after the 128 catalogue entries of 16 bytes: sector
// 8 of track 0.
constexpr std::size_t kInfo = 2048;

// The disk information sector of a disk with `files` files, the first free
// place at `track`/`sector`, `free` free sectors and the 8-byte `label`.
Bytes infoSector(std::uint8_t sector, std::uint8_t track, std::uint8_t files, std::uint16_t free,
                 const char* label) {
  // The parameters come sector first, then track, in the order the bytes have on disk. Both are
  // plain bytes, so a swapped pair compiles and shows up as a failed comparison.
  Bytes out(256, 0);
  out[0xE1] = sector;
  out[0xE2] = track;
  out[0xE3] = 0x16;
  out[0xE4] = files;
  out[0xE5] = static_cast<std::uint8_t>(free & 0xFF);
  out[0xE6] = static_cast<std::uint8_t>(free >> 8);
  out[0xE7] = 0x10;
  for (std::size_t i = 0xEA; i <= 0xF2; ++i) out[i] = ' ';
  // Reads eight bytes whatever they hold, so the caller must pass a label already padded to eight;
  // a zero byte inside does not end it.
  for (std::size_t i = 0; i < 8; ++i) out[0xF5 + i] = static_cast<std::uint8_t>(label[i]);
  return out;
}

// The place is a byte offset, not a sector number, and the image must hold 256 bytes from there
// on.
Bytes sectorOf(const Bytes& image, std::size_t at) {
  return Bytes(image.begin() + static_cast<std::ptrdiff_t>(at),
               image.begin() + static_cast<std::ptrdiff_t>(at + 256));
}

// The 16-byte catalogue entry of `pair` starting at `track`/`sector`.
Bytes entryOf(const test::PairFile& pair, std::uint8_t sector, std::uint8_t track) {
  // A catalogue entry is the Hobeta header's first 13 bytes, then the sector count, then the
  // place. Byte 13 is left out as the low byte of the data area's size, which is a multiple of
  // 256; byte 14, the high byte, is the count. A 300-byte file has an area of 512 = 0x0200, so the
  // entry gets 2.
  const auto hobeta = encodeHobetaHeader(pair.header);
  Bytes out(hobeta.begin(), hobeta.begin() + 13);
  out.push_back(hobeta[14]);
  out.push_back(sector);
  out.push_back(track);
  return out;
}

// Overwrites in place and does not grow the image, so the bytes must fit before its end.
void put(Bytes& image, std::size_t at, const Bytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

std::vector<TrdosFile> readBack(const Bytes& image) {
  std::vector<TrdosFile> files;
  // Starts as a real fault, so that finding None afterwards proves the reader set it on success.
  DiskReadFault fault = DiskReadFault::Truncated;
  EXPECT_TRUE(readTrd(image, &files, &fault));
  EXPECT_EQ(fault, DiskReadFault::None);
  return files;
}

TEST(TrdBuilder, EmptyDiskHoldsOnlyItsInformationSector) {
  const TrdBuilder builder("DISK");
  const Bytes& image = builder.image();
  ASSERT_EQ(image.size(), 655360u);
  // Comparing the whole image also proves that the catalogue, the rest of track 0 and the file
  // area are zero. The size is 160 tracks of 16 sectors of 256 bytes; track 0 is not for files,
  // which leaves 2560 - 16 = 2544 sectors.
  Bytes expected(655360, 0);
  put(expected, kInfo, infoSector(0, 1, 0, 2544, "DISK    "));
  EXPECT_EQ(image, expected);
  // 2544 free sectors: bytes F0 09.
  EXPECT_EQ(image[kInfo + 0xE5], 0xF0);
  EXPECT_EQ(image[kInfo + 0xE6], 0x09);
  EXPECT_EQ(builder.freeSectors(), 2544u);
  EXPECT_TRUE(readBack(image).empty());
}

TEST(TrdBuilder, LabelIsTheFirstEightBytesBlankPadded) {
  // The builder cuts a long label to eight bytes by itself, where checkTrdLabel reports TooLong.
  // The last label is given with its size, 6, because it begins with a zero byte that would
  // otherwise end it at once.
  const struct {
    std::string label;
    const char* stored;
  } cases[] = {{"", "        "},
               {"a", "a       "},
               {"GAMES", "GAMES   "},
               {"exactly8", "exactly8"},
               {"longer than eight", "longer t"},
               {std::string("\x00\xFF.trd", 6), "\x00\xFF.trd  "}};
  for (const auto& c : cases) {
    const TrdBuilder builder(c.label);
    EXPECT_EQ(sectorOf(builder.image(), kInfo), infoSector(0, 1, 0, 2544, c.stored)) << c.label;
  }
}

TEST(TrdBuilder, OneAndTwoFilesFollowOneAnotherFromTrackOne) {
  const auto screen = test::pairFile(3, "screen", 6912, 1, '0');  // 27 sectors
  const auto prog = test::pairFile(0, "prog", 300, 2, '1');       // 2 sectors
  TrdBuilder builder("tape");
  ASSERT_EQ(builder.add(screen.file.descriptor, screen.dataArea), DiskAddResult::Placed);

  Bytes expected(655360, 0);
  put(expected, 0, entryOf(screen, 0, 1));
  // Files begin at track 1, sector 0, which is byte 16 x 256 = 4096.
  put(expected, 4096, screen.dataArea);
  // 16 + 27 = 43: track 2, sector 11.
  put(expected, kInfo, infoSector(11, 2, 1, 2517, "tape    "));
  EXPECT_EQ(builder.image(), expected);
  EXPECT_EQ(readBack(builder.image()), std::vector<TrdosFile>{screen.file});

  ASSERT_EQ(builder.add(prog.file.descriptor, prog.dataArea), DiskAddResult::Placed);
  // The expected image goes on from the first file's, so this also checks that the second add
  // leaves the first entry and its data alone. Sector 43 is byte 2 x 4096 + 11 x 256 = 11008, and
  // two sectors on, at 45, the free place is track 2, sector 13.
  put(expected, 16, entryOf(prog, 11, 2));
  put(expected, 2 * 4096 + 11 * 256, prog.dataArea);
  put(expected, kInfo, infoSector(13, 2, 2, 2515, "tape    "));
  EXPECT_EQ(builder.image(), expected);
  EXPECT_EQ(builder.fileCount(), 2u);
  EXPECT_EQ(readBack(builder.image()), (std::vector<TrdosFile>{screen.file, prog.file}));
}

TEST(TrdBuilder, EmptyFileTakesAnEntryButNoSector) {
  const auto empty = test::pairFile(3, "empty", 0);
  const auto next = test::pairFile(3, "next", 1);
  TrdBuilder builder("x");
  ASSERT_EQ(builder.add(empty.file.descriptor, empty.dataArea), DiskAddResult::Placed);
  ASSERT_EQ(builder.add(next.file.descriptor, next.dataArea), DiskAddResult::Placed);
  const Bytes& image = builder.image();
  // Both entries name track 1, sector 0: the empty file records the free place of that moment but
  // does not move it on, so the next file starts there as well. The count of files still rises to
  // 2, while one sector is used.
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 32), [&] {
    Bytes both = entryOf(empty, 0, 1);
    const Bytes second = entryOf(next, 0, 1);
    both.insert(both.end(), second.begin(), second.end());
    return both;
  }());
  EXPECT_EQ(sectorOf(image, kInfo), infoSector(1, 1, 2, 2543, "x       "));
  EXPECT_EQ(readBack(image), (std::vector<TrdosFile>{empty.file, next.file}));
}

TEST(TrdBuilder, TakesOneHundredTwentyEightFilesAndRefusesTheNext) {
  TrdBuilder builder("many");
  std::vector<TrdosFile> added;
  for (std::size_t i = 0; i < 128; ++i) {
    // Small files let the catalogue run out long before the disk does: 2352 sectors are still free
    // at the end, so the refusal below can come only from the missing entry.
    const auto pair = test::sectorsFile(1 + i % 2, i);
    ASSERT_EQ(builder.add(pair.file.descriptor, pair.dataArea), DiskAddResult::Placed) << i;
    added.push_back(pair.file);
  }
  const Bytes full = builder.image();
  // 128 files of 1 and 2 sectors alternately: 192 sectors, 16 + 192 = 208.
  EXPECT_EQ(sectorOf(full, kInfo), infoSector(0, 13, 128, 2352, "many    "));
  // The last entry ends the catalogue's eighth sector; 127 files before it
  // take 190 sectors, so it starts at 206: track 12, sector 14.
  EXPECT_EQ(Bytes(full.begin() + 127 * 16, full.begin() + 128 * 16),
            entryOf(test::sectorsFile(2, 127), 14, 12));

  // A file without sectors is refused as well, since it would still need a catalogue entry.
  for (const std::size_t sectors : {0, 1}) {
    const auto extra = test::sectorsFile(sectors, 128);
    EXPECT_EQ(builder.add(extra.file.descriptor, extra.dataArea), DiskAddResult::NoCatalogueEntry);
  }
  EXPECT_EQ(builder.image(), full);
  EXPECT_EQ(builder.fileCount(), 128u);
  EXPECT_EQ(readBack(full), added);
}

TEST(TrdBuilder, FileOfTwoHundredFiftyFiveSectors) {
  // 65280 bytes are 255 sectors, the most that the entry's one-byte sector count can hold.
  const auto big = test::pairFile(3, "big", 65280, 5, 'b');
  const auto after = test::pairFile(0, "after", 257, 6, 'a');
  TrdBuilder builder("big");
  ASSERT_EQ(builder.add(big.file.descriptor, big.dataArea), DiskAddResult::Placed);
  ASSERT_EQ(builder.add(after.file.descriptor, after.dataArea), DiskAddResult::Placed);
  const Bytes& image = builder.image();
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 16), entryOf(big, 0, 1));
  // 16 + 255 = 271: track 16, sector 15.
  EXPECT_EQ(Bytes(image.begin() + 16, image.begin() + 32), entryOf(after, 15, 16));
  // The 257 here is 255 + 2 sectors; that the second file is also 257 bytes long is chance. The
  // free place is 271 + 2 = 273: track 17, sector 1.
  EXPECT_EQ(sectorOf(image, kInfo), infoSector(1, 17, 2, 2544 - 257, "big     "));
  EXPECT_EQ(readBack(image), (std::vector<TrdosFile>{big.file, after.file}));
}

TEST(TrdBuilder, DiskFillsUpExactly) {
  TrdBuilder builder("full");
  std::vector<TrdosFile> added;
  // 9 x 255 + 249 = 2544 sectors.
  for (std::size_t i = 0; i < 10; ++i) {
    // The ninth 255-sector file ends at 16 + 2295 = 2311, which is track 144, sector 7. From there
    // 249 sectors reach 2560, the end of the disk.
    const auto pair = test::sectorsFile(i < 9 ? 255 : 249, i);
    ASSERT_EQ(builder.add(pair.file.descriptor, pair.dataArea), DiskAddResult::Placed) << i;
    added.push_back(pair.file);
  }
  const Bytes full = builder.image();
  ASSERT_EQ(full.size(), 655360u);
  EXPECT_EQ(builder.freeSectors(), 0u);
  // The first free place is past the last track: track 160, sector 0.
  EXPECT_EQ(sectorOf(full, kInfo), infoSector(0, 160, 10, 0, "full    "));
  EXPECT_EQ(Bytes(full.begin() + 9 * 16, full.begin() + 10 * 16),
            entryOf(test::sectorsFile(249, 9), 7, 144));
  // The last sector of the disk holds the last sector of the last file.
  EXPECT_EQ(sectorOf(full, 655360 - 256),
            Bytes(added.back().dataArea.end() - 256, added.back().dataArea.end()));

  // Ten entries are in use, so the catalogue has room and the answer must be about sectors.
  const auto one = test::sectorsFile(1, 10);
  EXPECT_EQ(builder.add(one.file.descriptor, one.dataArea), DiskAddResult::NoFreeSectors);
  EXPECT_EQ(builder.image(), full);
  EXPECT_EQ(readBack(full), added);
}

TEST(TrdBuilder, FileTooBigIsRefusedAndASmallerLaterOneStillPlaced) {
  TrdBuilder builder("tight");
  for (std::size_t i = 0; i < 9; ++i) {
    const auto pair = test::sectorsFile(255, i);
    ASSERT_EQ(builder.add(pair.file.descriptor, pair.dataArea), DiskAddResult::Placed) << i;
  }
  ASSERT_EQ(builder.freeSectors(), 249u);
  const Bytes before = builder.image();
  // One sector more than the 249 that are free, the closest a file can come and still not fit.
  const auto big = test::sectorsFile(250, 9);
  EXPECT_EQ(builder.add(big.file.descriptor, big.dataArea), DiskAddResult::NoFreeSectors);
  EXPECT_EQ(builder.image(), before);

  const auto small = test::pairFile(0, "small", 1000, 3, 's');  // 4 sectors
  // Must land in the tenth entry, at the place the refused file would have had; a refusal that had
  // moved the count or the free place would show here.
  ASSERT_EQ(builder.add(small.file.descriptor, small.dataArea), DiskAddResult::Placed);
  // 16 + 9 x 255 = 2311: track 144, sector 7; then 4 sectors more.
  EXPECT_EQ(Bytes(builder.image().begin() + 9 * 16, builder.image().begin() + 10 * 16),
            entryOf(small, 7, 144));
  EXPECT_EQ(sectorOf(builder.image(), kInfo), infoSector(11, 144, 10, 245, "tight   "));
  const auto files = readBack(builder.image());
  ASSERT_EQ(files.size(), 10u);
  EXPECT_EQ(files.back(), small.file);
}

TEST(TrdBuilder, RefusesADataAreaOfAnotherSize) {
  const auto placed = test::pairFile(3, "first", 100);
  TrdBuilder builder("d");
  ASSERT_EQ(builder.add(placed.file.descriptor, placed.dataArea), DiskAddResult::Placed);
  const Bytes before = builder.image();
  // The data area must be exactly the descriptor's sector count times 256 bytes. The cases miss it
  // by one byte either way, by whole sectors, and at both ends of the count, 0 and 255.
  const struct {
    std::uint8_t sectors;
    std::size_t bytes;
  } cases[] = {{1, 255}, {1, 257}, {1, 0}, {0, 256}, {2, 256}, {255, 65279}};
  for (const auto& c : cases) {
    // Only the sector count differs from a descriptor that was accepted above, so the refusal must
    // come from the sizes not agreeing.
    TrdosDescriptor descriptor = placed.file.descriptor;
    descriptor.sectors = c.sectors;
    EXPECT_EQ(builder.add(descriptor, Bytes(c.bytes, 1)), DiskAddResult::BadDataArea)
        << int{c.sectors} << " " << c.bytes;
  }
  EXPECT_EQ(builder.image(), before);
  EXPECT_EQ(builder.fileCount(), 1u);
}

TEST(ReadTrd, RefusesDamagedImages) {
  const auto a = test::pairFile(3, "one", 300);  // track 1, sectors 0-1
  const auto b = test::pairFile(0, "two", 20);   // track 1, sector 2
  TrdBuilder builder("r");
  builder.add(a.file.descriptor, a.dataArea);
  builder.add(b.file.descriptor, b.dataArea);
  const Bytes good = builder.image();

  auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes out = good;
    out[at] = value;
    return out;
  };
  auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + size); };
  // The image with the first file (two sectors) moved to `track`/`sector`.
  auto moved = [&](std::uint8_t sector, std::uint8_t track) {
    // Bytes 14 and 15 of the first entry are its start sector and track; the data stays where it
    // was.
    Bytes out = changed(14, sector);
    out[15] = track;
    return out;
  };

  // The limits are taken at their edges. The information sector ends at 2304, so 2303 bytes are
  // one too few, and the second file's cut is one byte short too. Two sectors from track 159,
  // sector 15 start at 2559 and would end at 2561, past the disk's 2560.
  const struct {
    const char* what;
    Bytes image;
    DiskReadFault fault;
  } cases[] = {
      {"empty", {}, DiskReadFault::Truncated},
      {"before the information's end", cut(2303), DiskReadFault::Truncated},
      {"in the second file", cut(4096 + 3 * 256 - 1), DiskReadFault::Truncated},
      {"TR-DOS id", changed(kInfo + 0xE7, 0x11), DiskReadFault::BadSignature},
      {"129 files counted", changed(kInfo + 0xE4, 129), DiskReadFault::EntryOutOfRange},
      {"sector 16", changed(16 + 14, 16), DiskReadFault::EntryOutOfRange},
      {"track 0", changed(16 + 15, 0), DiskReadFault::EntryOutOfRange},
      {"past the last track", changed(16 + 15, 160), DiskReadFault::EntryOutOfRange},
      {"reaching past the last track", moved(15, 159), DiskReadFault::EntryOutOfRange},
  };
  for (const auto& c : cases) {
    // Seeded with a file, so that the comparison below shows that a failed read leaves the
    // caller's list as it was.
    std::vector<TrdosFile> files = {a.file};
    DiskReadFault fault = DiskReadFault::None;
    EXPECT_FALSE(readTrd(c.image, &files, &fault)) << c.what;
    EXPECT_EQ(fault, c.fault) << c.what;
    EXPECT_EQ(files, std::vector<TrdosFile>{a.file}) << c.what;
  }

  // An image cut after its last file still reads: the disk's unused end is
  // often left off.
  EXPECT_EQ(readBack(cut(4096 + 3 * 256)), (std::vector<TrdosFile>{a.file, b.file}));
  // Track 159, sector 14, two sectors: the very end of the disk.
  Bytes end = moved(14, 159);
  // The moved entry now points at the last 512 bytes, so the first file's data goes there too;
  // without it the file read back would not match.
  std::copy_n(a.dataArea.begin(), 512, end.end() - 512);
  EXPECT_EQ(readBack(end), (std::vector<TrdosFile>{a.file, b.file}));
}

TEST(TrdLabel, OneToEightBytes) {
  const struct {
    std::string label;
    TrdLabelCheck check;
  } cases[] = {{"", TrdLabelCheck::Empty},
               {"a", TrdLabelCheck::Accepted},
               {"exactly8", TrdLabelCheck::Accepted},
               {std::string("\x00\xFF", 2), TrdLabelCheck::Accepted},
               {"ninebytes", TrdLabelCheck::TooLong}};
  for (const auto& c : cases) EXPECT_EQ(checkTrdLabel(c.label), c.check) << c.label;
  TrdBuilder builder("first");
  // The new label is shorter than the old one, so the rest of its eight bytes must be blanked, or
  // letters of the first would stay behind.
  builder.setLabel("new");
  EXPECT_EQ(sectorOf(builder.image(), kInfo), infoSector(0, 1, 0, 2544, "new     "));
}

// Adding to an existing disk: the files go after its last file, and what
// was there stays as it was.
TEST(TrdBuilderStartFrom, AddingToOurOwnImageIsBuildingItInOneGo) {
  // The pairs take 27, 2, 0 and 255 sectors, so the splits include starting from an empty disk,
  // right after an empty file, and with nothing left to add.
  const std::vector<test::PairFile> pairs = {
      test::pairFile(3, "screen", 6912, 1, '0'), test::pairFile(0, "prog", 300, 2, '1'),
      test::pairFile(1, "empty", 0, 3, '2'), test::pairFile(3, "big", 65280, 4, '3')};
  TrdBuilder whole("both");
  for (const auto& pair : pairs) whole.add(pair.file.descriptor, pair.dataArea);
  for (std::size_t split = 0; split <= pairs.size(); ++split) {
    TrdBuilder first("both");
    for (std::size_t i = 0; i < split; ++i) first.add(pairs[i].file.descriptor, pairs[i].dataArea);
    // Cut after the last used sector, as archives keep them, or whole.
    for (const bool cutShort : {false, true}) {
      Bytes image = first.image();
      // Track 0 plus the sectors in use. After the first file 2517 are free, so 16 + 2544 - 2517 =
      // 43 sectors are kept. With no files, the 16 of track 0 stay.
      if (cutShort) image.resize((kTrdSectorsPerTrack + 2544 - first.freeSectors()) * 256);
      // Given another label on purpose: the final image matches only if startFrom takes over the
      // label of the image it reads.
      TrdBuilder added("other");
      DiskReadError error;
      ASSERT_TRUE(added.startFrom(image, &error)) << split;
      EXPECT_EQ(error, DiskReadError{});
      EXPECT_EQ(added.fileCount(), split);
      EXPECT_EQ(added.freeSectors(), first.freeSectors());
      for (std::size_t i = split; i < pairs.size(); ++i) {
        ASSERT_EQ(added.add(pairs[i].file.descriptor, pairs[i].dataArea), DiskAddResult::Placed);
      }
      EXPECT_TRUE(added.image() == whole.image()) << split << " " << cutShort;
    }
  }
}

TEST(TrdBuilderStartFrom, KeepsDeletedFilesLabelAndWhatLiesOnTrackZero) {
  TrdBuilder made("disk one");
  const auto a = test::pairFile(3, "alpha", 600, 1, '0');  // 3 sectors
  const auto b = test::pairFile(3, "beta", 300, 2, '1');   // 2 sectors
  made.add(a.file.descriptor, a.dataArea);
  made.add(b.file.descriptor, b.dataArea);
  Bytes image = made.image();
  // The mark replaces the first byte of the name in entry 0. The erased file keeps its entry and
  // its three sectors, so the new file goes into the third entry and not into the gap.
  image[0] = kTrdosDeletedMark;  // TR-DOS erased "alpha"
  image[kInfo + 0xF4] = 1;
  image[9 * 256 + 5] = 0xAB;  // a mark of some other program on track 0
  TrdBuilder builder("ignored");
  DiskReadError error;
  ASSERT_TRUE(builder.startFrom(image, &error));
  const auto c = test::pairFile(0, "gamma", 10, 3, '2');
  ASSERT_EQ(builder.add(c.file.descriptor, c.dataArea), DiskAddResult::Placed);
  // Starting from the edited image means that whatever is not put below must come through
  // unchanged, such as the deleted entry and the byte in sector 9 of track 0.
  Bytes expected = image;
  put(expected, 32, entryOf(c, 5, 1));  // after both files: 16 + 3 + 2 = 21
  put(expected, 21 * 256, c.dataArea);
  // Three entries count, the deleted one included, and 3 + 2 + 1 = 6 sectors are gone from the
  // free ones. The free place is sector 22: track 1, sector 6. Byte 0xF4 is set apart because
  // infoSector leaves it zero and the builder must keep it.
  Bytes info = infoSector(6, 1, 3, 2544 - 6, "disk one");
  info[0xF4] = 1;
  put(expected, kInfo, info);
  EXPECT_TRUE(builder.image() == expected);
}

// Disks of 40 tracks or one side hold fewer sectors; the free ones end with
// the disk.
TEST(TrdBuilderStartFrom, SmallerDisksFillUpAtTheirOwnEnd) {
  // The disk type byte decides the size, not the length of the image, which is the same short 2304
  // bytes in all four cases.
  const struct {
    std::uint8_t type;
    std::size_t sectors;
  } cases[] = {{0x16, 2560}, {0x17, 1280}, {0x18, 1280}, {0x19, 640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.type});
    Bytes image(2304, 0);  // an empty disk cut after its information sector
    put(image, kInfo, infoSector(0, 1, 0, static_cast<std::uint16_t>(c.sectors - 16), "small   "));
    image[kInfo + 0xE3] = c.type;
    TrdBuilder builder("");
    DiskReadError error;
    ASSERT_TRUE(builder.startFrom(image, &error));
    EXPECT_EQ(builder.freeSectors(), c.sectors - 16);
    EXPECT_EQ(builder.image().size(), c.sectors * 256);
    std::size_t placed = 0;
    // Fills with 255-sector files while one still fits. On the 640-sector disk 624 are free: two
    // files take 510 and the rest is 114.
    for (std::size_t i = 0; placed + 255 <= c.sectors - 16; ++i, placed += 255) {
      const auto file = test::sectorsFile(255, i);
      ASSERT_EQ(builder.add(file.file.descriptor, file.dataArea), DiskAddResult::Placed);
    }
    const auto rest = test::sectorsFile(c.sectors - 16 - placed, 20);
    const auto one = test::sectorsFile(1, 21);
    ASSERT_EQ(builder.add(rest.file.descriptor, rest.dataArea), DiskAddResult::Placed);
    EXPECT_EQ(builder.add(one.file.descriptor, one.dataArea), DiskAddResult::NoFreeSectors);
    EXPECT_EQ(builder.freeSectors(), 0u);
    // On a full disk the free place is sector 0 of the track after the last: 160, 80, 80 and 40.
    EXPECT_EQ(builder.image()[kInfo + 0xE2], c.sectors / 16);
    EXPECT_EQ(builder.image()[kInfo + 0xE3], c.type);
    EXPECT_EQ(Bytes(builder.image().end() - 256, builder.image().end()),
              Bytes(rest.dataArea.end() - 256, rest.dataArea.end()));
  }
}

TEST(TrdBuilderStartFrom, RefusesWhatCannotBeReadOrWouldOverwriteAFile) {
  TrdBuilder made("r");
  const auto a = test::pairFile(3, "one", 300, 1, '0');  // track 1, sectors 0-1
  made.add(a.file.descriptor, a.dataArea);
  const Bytes good = made.image();
  auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes out = good;
    out[at] = value;
    return out;
  };
  // The second part of the error is the index of the file at fault, so only the cut inside file 0
  // has one. The file takes sectors 16 and 17 and the free place is 18; changing its sector to 1
  // gives 17, where the next add would overwrite the file.
  const struct {
    const char* what;
    Bytes image;
    DiskReadError error;
  } cases[] = {
      {"no TR-DOS id", changed(kInfo + 0xE7, 0), {DiskReadFault::BadSignature, {}}},
      {"disk type 0x1A", changed(kInfo + 0xE3, 0x1A), {DiskReadFault::BadDiskType, {}}},
      {"cut in the file",
       Bytes(good.begin(), good.begin() + 4096 + 300),
       {DiskReadFault::Truncated, 0}},
      {"free place inside the file", changed(kInfo + 0xE1, 1), {DiskReadFault::BadFreeSpace, {}}},
      {"free place on track 0", changed(kInfo + 0xE2, 0), {DiskReadFault::BadFreeSpace, {}}},
      {"free sector 16", changed(kInfo + 0xE1, 16), {DiskReadFault::BadFreeSpace, {}}},
      {"free place past the disk", changed(kInfo + 0xE2, 161), {DiskReadFault::BadFreeSpace, {}}},
  };
  const auto b = test::pairFile(0, "two", 20, 2, '1');
  for (const auto& c : cases) {
    TrdBuilder builder("kept");
    // The builder already holds a file of its own, so a refused image must leave that disk, its
    // label and its count in place.
    builder.add(b.file.descriptor, b.dataArea);
    const Bytes before = builder.image();
    DiskReadError error;
    EXPECT_FALSE(builder.startFrom(c.image, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_TRUE(builder.image() == before) << c.what;
    EXPECT_EQ(builder.fileCount(), 1u) << c.what;
  }
  // An empty disk whose free place is given on track 0.
  Bytes empty = TrdBuilder("").image();
  // There is no file to run into here, so the place must be refused for being on track 0.
  empty[kInfo + 0xE2] = 0;
  DiskReadError emptyError;
  EXPECT_FALSE(TrdBuilder("").startFrom(empty, &emptyError));
  EXPECT_EQ(emptyError, (DiskReadError{DiskReadFault::BadFreeSpace, {}}));
  // A disk whose free place is right at its end is full, not broken.
  Bytes full = changed(kInfo + 0xE2, 160);
  // The sector must be cleared as well: it was 2, and track 160, sector 2 is past the end, while
  // track 160, sector 0 is exactly 2560.
  full[kInfo + 0xE1] = 0;
  TrdBuilder builder("");
  DiskReadError error;
  ASSERT_TRUE(builder.startFrom(full, &error));
  // The information sector still says 2542 free sectors, so the 0 is worked out from the free
  // place and the disk's size, not from the stored count.
  EXPECT_EQ(builder.freeSectors(), 0u);
  EXPECT_EQ(builder.add(b.file.descriptor, b.dataArea), DiskAddResult::NoFreeSectors);
}
// The builder holds the disk up to its last file; written out in its parts,
// the image is the whole disk all the same.
TEST(TrdBuilder, PartsAreTheWholeImage) {
  // Joins the parts in the order given, which must be the order on disk.
  auto joined = [](const TrdBuilder& builder) {
    Bytes out;
    for (const auto part : builder.imageParts()) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  TrdBuilder builder("parts");
  EXPECT_EQ(joined(builder), TrdBuilder("parts").image());
  const auto big = test::pairFile(3, "big", 65280, 5, 'b');
  builder.add(big.file.descriptor, big.dataArea);
  const Bytes before = joined(builder);
  ASSERT_EQ(before.size(), 655360u);
  EXPECT_EQ(before, builder.image());
  // Joined once more after image() has been called, so that call must not change what the parts
  // give.
  EXPECT_EQ(joined(builder), builder.image());
  // Started from a 40-track single-sided disk cut after its last file.
  Bytes small(before.begin(), before.begin() + (16 + 255) * 256);
  // Type 0x19 makes it a disk of 640 sectors, of which 16 + 255 = 271 are used. The builder must
  // drop its former 2560-sector disk, and the parts must end at the new size.
  small[kInfo + 0xE3] = 0x19;
  DiskReadError error;
  ASSERT_TRUE(builder.startFrom(small, &error));
  const auto after = test::pairFile(0, "after", 300, 6, 'a');
  builder.add(after.file.descriptor, after.dataArea);
  const Bytes parts = joined(builder);
  ASSERT_EQ(parts.size(), 640u * 256);
  EXPECT_EQ(parts, builder.image());
}

}  // namespace
}  // namespace zx
