// SCL and TRD images against an independent reader: scl2trd (fuse-emulator-
// utils) turns our SCL image into a TRD disk, which must equal our TRD image of
// the same files but for the disk label and the mark scl2trd leaves in track
// 0, sector 9, both its own; files added to a disk scl2trd made read back
// with the files it had; and zmakebas's and pasmo's tapes go onto a disk and
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "formats/disk_image.hpp"
#include "formats/scl.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"
#include "tests/formats/disk_files.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks that scl2trd turns the SCL image of `files` into our TRD image of
// them, but for its own label and mark; returns its TRD image.
Bytes checkScl2trd(const std::vector<TrdosFile>& files) {
  SclBuilder scl;
  TrdBuilder trd("interop");
  for (const auto& file : files) {
    EXPECT_EQ(scl.add(file.descriptor, file.dataArea), DiskAddResult::Placed);
    EXPECT_EQ(trd.add(file.descriptor, file.dataArea), DiskAddResult::Placed);
  }
  test::TempDir dir;
  test::writeFile(dir / "in.scl", scl.image());
  const auto run = test::runCommandIn(dir, {"scl2trd", "in.scl", "out.trd"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const Bytes theirs = test::readFile(dir / "out.trd");
  const Bytes& ours = trd.image();
  EXPECT_EQ(theirs.size(), ours.size());
  if (theirs.size() != ours.size()) return theirs;
  // The label (information bytes 0xF5-0xFC) and sector 9 are scl2trd's own.
  auto own = [](std::size_t at) {
    return (at >= 2048 + 0xF5 && at <= 2048 + 0xFC) || (at >= 9 * 256 && at < 10 * 256);
  };
  std::size_t differing = 0;
  for (std::size_t i = 0; i < ours.size() && differing < 20; ++i) {
    if (own(i) || theirs[i] == ours[i]) continue;
    ADD_FAILURE() << "byte 0x" << std::hex << i << ": ours 0x" << int{ours[i]} << ", scl2trd 0x"
                  << int{theirs[i]};
    ++differing;
  }
  return theirs;
}

TEST(DiskInterop, Scl2trdMakesOurTrdFromOurScl) {
  if (!test::haveCommand("scl2trd")) GTEST_SKIP() << "scl2trd (fuse-emulator-utils) not installed";
  const std::vector<test::PairFile> pairs = {
      test::pairFile(3, "screen", 6912, 1, '0'), test::pairFile(0, "prog", 300, 2, '1'),
      test::pairFile(1, "empty", 0, 3, '2'), test::pairFile(3, "big", 65280, 4, '3'),
      test::pairFile(2, "chars", 257, 5, '4')};
  std::vector<TrdosFile> files;
  for (const auto& pair : pairs) files.push_back(pair.file);
  checkScl2trd(files);
}

// The files TR-DOS stores for tape files: a program with its autostart
// line, both arrays, code.
std::vector<TrdosFile> tapeFiles() {
  return {test::tapeFile(0, "basic", 495, 300, 360, 1), test::tapeFile(1, "ndata", 35, 0x8200, 0),
          test::tapeFile(2, "cdata", 55, 0xC100, 0, 3), test::tapeFile(3, "code", 2000, 30000, 0),
          test::tapeFile(0, "noline", 252, 32768, 252, 5)};
}

TEST(DiskInterop, Scl2trdMakesOurTrdOfTapeFiles) {
  if (!test::haveCommand("scl2trd")) GTEST_SKIP() << "scl2trd (fuse-emulator-utils) not installed";
  checkScl2trd(tapeFiles());
}

TEST(DiskInterop, FilesAddedToADiskOfScl2trdReadBackWithItsOwn) {
  if (!test::haveCommand("scl2trd")) GTEST_SKIP() << "scl2trd (fuse-emulator-utils) not installed";
  const std::vector<TrdosFile> files = tapeFiles();
  const std::vector<TrdosFile> first(files.begin(), files.begin() + 3);
  const Bytes theirs = checkScl2trd(first);
  TrdBuilder builder("");
  DiskReadError error;
  ASSERT_TRUE(builder.startFrom(theirs, &error)) << static_cast<int>(error.fault);
  for (std::size_t i = 3; i < files.size(); ++i) {
    ASSERT_EQ(builder.add(files[i].descriptor, files[i].dataArea), DiskAddResult::Placed);
  }
  DiskCatalogue catalogue;
  ASSERT_TRUE(readTrdCatalogue(builder.image(), &catalogue, &error));
  ASSERT_EQ(catalogue.entries.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(catalogue.entries[i].descriptor, files[i].descriptor) << i;
    EXPECT_EQ(Bytes(catalogue.entries[i].dataArea.begin(), catalogue.entries[i].dataArea.end()),
              files[i].dataArea)
        << i;
  }
  // scl2trd's label and mark stay.
  EXPECT_TRUE(std::equal(theirs.begin() + 2048 + 0xF5, theirs.begin() + 2048 + 0xFD,
                         builder.image().begin() + 2048 + 0xF5));
  EXPECT_TRUE(std::equal(theirs.begin() + 9 * 256, theirs.begin() + 10 * 256,
                         builder.image().begin() + 9 * 256));
}

// The header-and-data pair at the start of the TAP image `tap`.
bool firstPair(const Bytes& tap, TapeHeader* header, Bytes* data, std::uint8_t* checksum) {
  if (tap.size() < 21 + 4) return false;
  *header = decodeTapeHeader(std::span(tap).subspan(3, 17));
  const std::size_t length = tap[21] | tap[22] << 8;
  if (length != header->length + 2u || tap.size() < 23 + length) return false;
  data->assign(tap.begin() + 24, tap.begin() + 24 + header->length);
  *checksum = tap[23 + length - 1];
  return true;
}

// A program zmakebas saves with an autostart line and code pasmo assembles:
// on a disk as TR-DOS stores them, read back entry by entry, and back to the
// tape pairs they came from.
TEST(DiskInterop, ZmakebasProgramAndPasmoCodeOnADisk) {
  if (!test::haveCommand("zmakebas") || !test::haveCommand("pasmo")) {
    GTEST_SKIP() << "zmakebas or pasmo not installed";
  }
  test::TempDir dir;
  test::writeFile(dir / "p.bas", std::string("10 PRINT \"HELLO\"\n20 GO TO 10\n"));
  test::writeFile(dir / "c.asm", std::string(" org 32768\n ld a,2\n out (254),a\n ret\n"));
  ASSERT_EQ(test::runCommandIn(dir, {"zmakebas", "-a", "20", "-n", "hello", "-o", "p.tap", "p.bas"})
                .status,
            0);
  ASSERT_EQ(test::runCommandIn(dir, {"pasmo", "--tap", "c.asm", "c.tap"}).status, 0);
  TrdBuilder builder("interop");
  std::vector<TapeHeader> headers;
  std::vector<Bytes> datas;
  for (const char* tape : {"p.tap", "c.tap"}) {
    TapeHeader header;
    Bytes data;
    std::uint8_t checksum = 0;
    ASSERT_TRUE(firstPair(test::readFile(dir / tape), &header, &data, &checksum)) << tape;
    TrdosFile file;
    ASSERT_TRUE(trdosFileOfTape(header, data, checksum, ' ', &file.descriptor, &file.dataArea));
    ASSERT_EQ(builder.add(file.descriptor, file.dataArea), DiskAddResult::Placed);
    headers.push_back(header);
    datas.push_back(data);
  }
  ASSERT_EQ(headers[0].type, 0);
  ASSERT_EQ(headers[0].start1, 20);  // zmakebas's autostart line
  ASSERT_EQ(headers[1].type, 3);

  DiskCatalogue catalogue;
  DiskReadError error;
  ASSERT_TRUE(readDiskImage(builder.image(), &catalogue, &error));
  ASSERT_EQ(catalogue.entries.size(), 2u);
  const DiskEntry& program = catalogue.entries[0];
  EXPECT_EQ(program.descriptor.type, 'B');
  EXPECT_EQ(program.descriptor.start, headers[0].length);
  EXPECT_EQ(program.descriptor.length, headers[0].start2);
  Bytes programArea = datas[0];
  for (const std::uint8_t b : {0x80, 0xAA, 20, 0}) programArea.push_back(b);
  programArea.resize(256, 0);
  EXPECT_EQ(Bytes(program.dataArea.begin(), program.dataArea.end()), programArea);
  const DiskEntry& code = catalogue.entries[1];
  EXPECT_EQ(code.descriptor.type, 'C');
  EXPECT_EQ(code.descriptor.start, 32768);
  EXPECT_EQ(code.descriptor.length, datas[1].size());
  for (std::size_t i = 0; i < 2; ++i) {
    TapeHeader header;
    std::span<const std::uint8_t> data;
    ASSERT_TRUE(
        tapePairOf(catalogue.entries[i].descriptor, catalogue.entries[i].dataArea, &header, &data));
    EXPECT_EQ(header, headers[i]) << i;
    EXPECT_EQ(Bytes(data.begin(), data.end()), datas[i]) << i;
  }
}

}  // namespace
}  // namespace zx
