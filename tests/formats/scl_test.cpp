// SCL image: its layout and checksum, the limit of 255 files, the refusal of a
// data area of the wrong size, and the reader's faults.
#include "formats/scl.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "formats/disk_image.hpp"
#include "tests/formats/disk_files.hpp"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Signature and file count, the first nine bytes of an image. The entries and data appended by a
// test must agree with the count given here.
Bytes sclHead(std::uint8_t count) {
  Bytes out = {'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R'};
  out.push_back(count);
  return out;
}

// Adds the bytes one at a time, apart from sclChecksum, so the expected images do not depend on
// the code under test. Call it last and on an image without a sum, because it covers everything
// already there and writes the result low byte first.
void appendSum(Bytes& image) {
  const std::uint32_t sum = std::accumulate(image.begin(), image.end(), std::uint32_t{0});
  for (int shift = 0; shift < 32; shift += 8) {
    image.push_back(static_cast<std::uint8_t>(sum >> shift));
  }
}

std::vector<TrdosFile> readBack(const Bytes& image) {
  std::vector<TrdosFile> files;
  // Set to a fault beforehand, so that a successful read has to store None itself.
  DiskReadFault fault = DiskReadFault::Truncated;
  EXPECT_TRUE(readScl(image, &files, &fault));
  EXPECT_EQ(fault, DiskReadFault::None);
  return files;
}

TEST(SclBuilder, EmptyImageIsSignatureCountAndSum) {
  const SclBuilder builder;
  // "SINCLAIR" sums to 597 (0x255).
  const Bytes expected = {'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R', 0, 0x55, 0x02, 0, 0};
  EXPECT_EQ(builder.image(), expected);
  EXPECT_TRUE(readBack(expected).empty());
}

// The three files need 27, 2 and 0 sectors. The one without data still gets an entry and counts as
// a file, but adds nothing to the data part.
TEST(SclBuilder, EntriesInOrderThenDataAreasThenSum) {
  const auto a = test::pairFile(3, "screen", 6912, 1, '0');
  const auto b = test::pairFile(0, "prog", 300, 2, '1');
  const auto c = test::pairFile(1, "empty", 0, 3, '2');
  SclBuilder builder;
  for (const auto* pair : {&a, &b, &c}) {
    EXPECT_EQ(builder.add(pair->file.descriptor, pair->dataArea), DiskAddResult::Placed);
  }
  EXPECT_EQ(builder.fileCount(), 3u);

  Bytes expected = sclHead(3);
  for (const auto* pair : {&a, &b, &c}) {
    const auto hobeta = encodeHobetaHeader(pair->header);
    // An entry is a Hobeta header without its byte 13 and its checksum. Byte 13 is the low byte of
    // the area size, zero for whole sectors, so the 13 bytes before it and the sector count in
    // byte 14 make up the 14 bytes.
    expected.insert(expected.end(), hobeta.begin(), hobeta.begin() + 13);
    expected.push_back(hobeta[14]);
  }
  // A second pass is needed because the data areas start after the last entry; they do not follow
  // their own entries.
  for (const auto* pair : {&a, &b, &c}) {
    expected.insert(expected.end(), pair->dataArea.begin(), pair->dataArea.end());
  }
  appendSum(expected);
  const Bytes image = builder.image();
  EXPECT_EQ(image.size(), 9 + 3 * 14 + (27 + 2 + 0) * 256 + 4);
  EXPECT_EQ(image, expected);
  EXPECT_EQ(readBack(image), (std::vector<TrdosFile>{a.file, b.file, c.file}));
}

TEST(SclBuilder, ChecksumIsAThirtyTwoBitSum) {
  // One 255-sector file of 0xFF bytes: the sum needs three bytes.
  TrdosDescriptor descriptor;
  // With these values each of the 14 entry bytes is 0xFF: eight of name, one of type, two each of
  // start and length, and the sector count. The length of 65535 is more than the area's 65280
  // bytes and is still accepted, as the area has to match the sector count and not the length.
  descriptor.name.fill(0xFF);
  descriptor.type = 0xFF;
  descriptor.start = 0xFFFF;
  descriptor.length = 0xFFFF;
  descriptor.sectors = 255;
  SclBuilder builder;
  ASSERT_EQ(builder.add(descriptor, Bytes(65280, 0xFF)), DiskAddResult::Placed);
  const Bytes image = builder.image();
  // 597 + count 1 + 14 x 255 + 65280 x 255 = 16650568 = 0x00FE1148.
  ASSERT_EQ(image.size(), 9 + 14 + 65280 + 4u);
  EXPECT_EQ(Bytes(image.end() - 4, image.end()), (Bytes{0x48, 0x11, 0xFE, 0x00}));
  // The last four bytes are left out, because the stored sum does not include itself.
  EXPECT_EQ(sclChecksum(std::span(image).first(image.size() - 4)), 0x00FE1148u);
}

// The sum works over wide words; every length and alignment must give the
// plain sum of the bytes, also where the wide sums are folded (every 1,024
// bytes).
TEST(SclChecksum, MatchesTheBytewiseSumForEveryLengthAndOffset) {
  Bytes bytes(3000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (std::size_t offset = 0; offset < 8; ++offset) {
    // Lengths lie on both sides of 8, 1024 and 2048, where a sum over wide words changes from
    // whole steps to leftover bytes. The longest, 2991 at offset 7, ends at 2998 and stays within
    // the 3000 bytes.
    for (std::size_t length : {0, 1, 7, 8, 9, 63, 1023, 1024, 1025, 2047, 2048, 2991}) {
      const auto part = std::span(bytes).subspan(offset, length);
      EXPECT_EQ(sclChecksum(part), std::accumulate(part.begin(), part.end(), std::uint32_t{0}))
          << offset << " " << length;
    }
  }
  // The largest byte value over 97 full stretches of 1,024 and a remainder: 100000 * 255 =
  // 25500000. A partial sum that overflowed before being folded would show here.
  EXPECT_EQ(sclChecksum(Bytes(100000, 0xFF)), 25500000u);
}

TEST(SclBuilder, TakesTwoHundredFiftyFiveFilesAndRefusesTheNext) {
  SclBuilder builder;
  std::vector<TrdosFile> added;
  for (std::size_t i = 0; i < 255; ++i) {
    // Sizes go round 0, 1 and 2 sectors, so files without data are mixed in and reading back
    // depends on each entry's own sector count.
    const auto pair = test::sectorsFile(i % 3, i);
    ASSERT_EQ(builder.add(pair.file.descriptor, pair.dataArea), DiskAddResult::Placed) << i;
    added.push_back(pair.file);
  }
  const Bytes full = builder.image();
  const auto extra = test::sectorsFile(1, 255);
  EXPECT_EQ(builder.add(extra.file.descriptor, extra.dataArea), DiskAddResult::NoCatalogueEntry);
  // Without data the file needs an entry and nothing else, so its refusal shows that the limit is
  // on entries and not on space.
  const auto empty = test::sectorsFile(0, 256);
  EXPECT_EQ(builder.add(empty.file.descriptor, empty.dataArea), DiskAddResult::NoCatalogueEntry);
  EXPECT_EQ(builder.fileCount(), 255u);
  // Both refused files must leave no trace. The count is a single byte, so 255 is the most it can
  // say.
  EXPECT_EQ(builder.image(), full);
  EXPECT_EQ(full[8], 255);
  EXPECT_EQ(readBack(full), added);
}

TEST(SclBuilder, KeepsAFileOfTwoHundredFiftyFiveSectors) {
  const auto big = test::pairFile(3, "big", 65280, 7, 'b');
  const auto after = test::pairFile(0, "after", 10, 8, 'a');
  SclBuilder builder;
  ASSERT_EQ(builder.add(big.file.descriptor, big.dataArea), DiskAddResult::Placed);
  ASSERT_EQ(builder.add(after.file.descriptor, after.dataArea), DiskAddResult::Placed);
  const Bytes image = builder.image();
  // Byte 13 of the first entry is its sector count. The second file's data then starts at 9 + 28 +
  // 65280 = 65317, which the reader finds only if it takes this byte as unsigned.
  EXPECT_EQ(image[9 + 13], 255);
  EXPECT_EQ(readBack(image), (std::vector<TrdosFile>{big.file, after.file}));
}

// The data areas are kept in pieces of their own; files of 255 sectors, each
// telling its bytes apart, fill several of them and run across their ends.
TEST(SclBuilder, PartsMakeTheImageWhenFilesRunAcrossTheDataPieces) {
  SclBuilder builder;
  std::vector<TrdosFile> added;
  std::size_t dataBytes = 0;
  for (std::uint8_t i = 0; i < 10; ++i) {
    // The fifth file has one sector instead of 255, so the files after it start at other distances
    // from the ends of the pieces. The data comes to 9 * 65280 + 256 = 587776 bytes.
    const auto pair = test::pairFile(3, "big" + std::to_string(i), i == 4 ? 1 : 65280, i, '0' + i);
    ASSERT_EQ(builder.add(pair.file.descriptor, pair.dataArea), DiskAddResult::Placed);
    added.push_back(pair.file);
    dataBytes += pair.dataArea.size();
  }
  ASSERT_GT(dataBytes, 2u * 256 * 1024);  // several pieces, whatever their size
  Bytes joined;
  const auto parts = builder.imageParts();
  EXPECT_GT(parts.size(), 3u);
  // The parts are views to be written one after another in the order given; joined, they must
  // equal image(), and imageSize() must give their total, here 587929 bytes.
  for (const auto part : parts) joined.insert(joined.end(), part.begin(), part.end());
  EXPECT_EQ(joined.size(), 9 + 10 * 14 + dataBytes + 4);
  EXPECT_EQ(builder.imageSize(), joined.size());
  EXPECT_EQ(joined, builder.image());
  EXPECT_EQ(readBack(joined), added);
}

TEST(SclBuilder, RefusesADataAreaOfAnotherSize) {
  const auto placed = test::pairFile(3, "first", 100);
  SclBuilder builder;
  ASSERT_EQ(builder.add(placed.file.descriptor, placed.dataArea), DiskAddResult::Placed);
  const Bytes before = builder.image();
  const struct {
    std::uint8_t sectors;
    // One byte too few, one too many, no data for a sector, data for no sector, half of what is
    // declared, and one byte short of the largest area. The match has to be exact, and nothing is
    // padded or cut to fit.
    std::size_t bytes;
  } cases[] = {{1, 255}, {1, 257}, {1, 0}, {0, 256}, {2, 256}, {255, 65279}};
  for (const auto& c : cases) {
    TrdosDescriptor descriptor = placed.file.descriptor;
    descriptor.sectors = c.sectors;
    EXPECT_EQ(builder.add(descriptor, Bytes(c.bytes, 1)), DiskAddResult::BadDataArea)
        << int{c.sectors} << " " << c.bytes;
  }
  // Checked once after all the refusals, so a trace left by any of them, in the count, the entries
  // or the data, would show.
  EXPECT_EQ(builder.image(), before);
}

TEST(ReadScl, RefusesDamagedImages) {
  SclBuilder builder;
  const auto a = test::pairFile(3, "one", 300);
  const auto b = test::pairFile(0, "two", 20);
  builder.add(a.file.descriptor, a.dataArea);
  builder.add(b.file.descriptor, b.dataArea);
  const Bytes good = builder.image();  // 9 + 28 + 768 + 4 = 809 bytes

  auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + size); };
  auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes out = good;
    out[at] = value;
    return out;
  };
  Bytes longer = good;
  longer.push_back(0);
  // Three entries would end at 51, and the 768 data bytes and the sum would then need at least 823
  // bytes of the 809 there are. With the sum made right, the count is the one thing wrong with
  // this image.
  Bytes resummed = changed(8, 3);  // a third entry that is not there, checksum fixed
  resummed.resize(resummed.size() - 4);
  appendSum(resummed);

  // A wrong letter outranks shortness: eight bytes ending in X give BadSignature, while five
  // correct ones give Truncated. The last byte of the sum can be changed to 1 because it is 0 in
  // the good image: 809 bytes of at most 255 cannot reach the fourth byte.
  const struct {
    const char* what;
    Bytes image;
    DiskReadFault fault;
  } cases[] = {
      {"empty", {}, DiskReadFault::Truncated},
      {"in the signature", cut(5), DiskReadFault::Truncated},
      {"signature only", cut(8), DiskReadFault::Truncated},
      {"in the entries", cut(20), DiskReadFault::Truncated},
      {"in the data", cut(500), DiskReadFault::Truncated},
      {"in the sum", cut(good.size() - 1), DiskReadFault::Truncated},
      {"a byte past the sum", longer, DiskReadFault::TrailingBytes},
      {"signature", changed(7, 'r'), DiskReadFault::BadSignature},
      {"short and unsigned", Bytes{'S', 'I', 'N', 'C', 'L', 'A', 'I', 'X'},
       DiskReadFault::BadSignature},
      {"data byte", changed(100, static_cast<std::uint8_t>(good[100] + 1)),
       DiskReadFault::BadChecksum},
      {"sum", changed(good.size() - 1, 1), DiskReadFault::BadChecksum},
      {"count", resummed, DiskReadFault::Truncated},
  };
  for (const auto& c : cases) {
    // Holds a file before the call, so the last check shows that a refused image neither clears
    // the caller's list nor adds to it.
    std::vector<TrdosFile> files = {a.file};
    DiskReadFault fault = DiskReadFault::None;
    EXPECT_FALSE(readScl(c.image, &files, &fault)) << c.what;
    EXPECT_EQ(fault, c.fault) << c.what;
    EXPECT_EQ(files, std::vector<TrdosFile>{a.file}) << c.what;
  }
}

// Adding to an existing image: its files as they stand, the new ones after
// them, the sum made anew.
TEST(SclBuilderStartFrom, AddingToOurOwnImageIsBuildingItInOneGo) {
  const std::vector<test::PairFile> pairs = {
      test::pairFile(3, "screen", 6912, 1, '0'), test::pairFile(0, "prog", 300, 2, '1'),
      test::pairFile(1, "empty", 0, 3, '2'), test::pairFile(3, "big", 65280, 4, '3')};
  SclBuilder whole;
  for (const auto& pair : pairs) whole.add(pair.file.descriptor, pair.dataArea);
  // Split 0 starts from an image without files and adds all four; split 4 starts from the complete
  // image and adds none. Each split must give the same bytes, which also means that the old sum is
  // dropped and does not end up among the data.
  for (std::size_t split = 0; split <= pairs.size(); ++split) {
    SclBuilder first;
    for (std::size_t i = 0; i < split; ++i) first.add(pairs[i].file.descriptor, pairs[i].dataArea);
    SclBuilder added;
    const auto other = test::pairFile(3, "other", 10);
    // If this file stayed, the count after startFrom would be one more than split.
    added.add(other.file.descriptor, other.dataArea);  // what the builder held goes
    DiskReadError error{DiskReadFault::Truncated, 1};
    ASSERT_TRUE(added.startFrom(first.image(), &error)) << split;
    EXPECT_EQ(error, DiskReadError{});
    EXPECT_EQ(added.fileCount(), split);
    for (std::size_t i = split; i < pairs.size(); ++i) {
      ASSERT_EQ(added.add(pairs[i].file.descriptor, pairs[i].dataArea), DiskAddResult::Placed);
    }
    EXPECT_EQ(added.image(), whole.image()) << split;
  }
}

TEST(SclBuilderStartFrom, KeepsDeletedEntriesAndRefusesADamagedImage) {
  SclBuilder made;
  const auto a = test::pairFile(3, "alpha", 600, 1, '0');
  made.add(a.file.descriptor, a.dataArea);
  Bytes image = made.image();
  // Offset 9 is the first name byte of the first entry. The sum has to be made anew after the
  // change, or startFrom would refuse the image for its checksum.
  image[9] = kTrdosDeletedMark;
  image.resize(image.size() - 4);
  appendSum(image);
  SclBuilder builder;
  DiskReadError error;
  ASSERT_TRUE(builder.startFrom(image, &error));
  const auto b = test::pairFile(0, "beta", 20, 2, '1');
  ASSERT_EQ(builder.add(b.file.descriptor, b.dataArea), DiskAddResult::Placed);
  const auto files = readBack(builder.image());
  ASSERT_EQ(files.size(), 2u);
  // The deleted file keeps its mark, its place and its data, and the new file goes after it, not
  // into its space.
  EXPECT_EQ(files[0].descriptor.name[0], kTrdosDeletedMark);
  EXPECT_EQ(files[0].dataArea, a.dataArea);
  EXPECT_EQ(files[1], b.file);

  Bytes badSum = image;
  badSum.back() ^= 1;
  Bytes longer = image;
  longer.push_back(0);
  // A hundred bytes reach past the single entry, which ends at 23, into its 768 bytes of data, so
  // the cut is put down to file 0. The other faults concern the whole image and name no file.
  const struct {
    const char* what;
    Bytes image;
    DiskReadError error;
  } cases[] = {{"sum", badSum, {DiskReadFault::BadChecksum, {}}},
               {"trailing byte", longer, {DiskReadFault::TrailingBytes, {}}},
               {"cut", Bytes(image.begin(), image.begin() + 100), {DiskReadFault::Truncated, 0}},
               {"TRD", Bytes(3000, 0), {DiskReadFault::BadSignature, {}}}};
  for (const auto& c : cases) {
    // The builder holds two files by now. They must survive each refusal, so startFrom may give up
    // the old content only once the new image has been found readable.
    const Bytes before = builder.image();
    EXPECT_FALSE(builder.startFrom(c.image, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(builder.image(), before) << c.what;
  }
}

}  // namespace
}  // namespace zx
