// A disk image of snapshots over files held in memory: what is read of it,
// the reads that fail, and the conversion of one of its files.
#include "magsnap/disk_snapshots.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "formats/scl.hpp"
#include "formats/trd.hpp"
#include "magsnap/zxconvert.hpp"
#include "tests/magsnap/snapshot_builder.hpp"
#include "tests/support/memory_files.hpp"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The disk file of a Magic snapshot: its Hobeta header's entry, its memory.
TrdosFile snapshotFile() {
  const Bytes hobeta = test::buildSnapshot();
  TrdosFile file;
  file.descriptor = trdosDescriptor(decodeHobetaHeader(hobeta));
  file.dataArea.assign(hobeta.begin() + kHobetaHeaderSize, hobeta.end());
  return file;
}

TEST(ReadDiskImageFile, ReadsWhatItNeedsAndSaysWhyNot) {
  const TrdosFile file = snapshotFile();
  TrdBuilder trd("d");
  trd.add(file.descriptor, file.dataArea);
  SclBuilder scl;
  scl.add(file.descriptor, file.dataArea);
  MemoryFileSystem files;
  files.files["d.trd"] = trd.image();
  files.files["d.scl"] = scl.image();
  Bytes longer = scl.image();
  longer.push_back(0);
  files.files["long.scl"] = longer;
  files.files["notes"] = Bytes(100000, 'x');
  files.files["fails.trd"] = trd.image();
  files.failReadsAfter("fails.trd", 70000, EIO);
  const struct {
    const char* path;
    ImageResult result;
    DiskReadFault fault;
    std::size_t files;
  } cases[] = {
      {"d.trd", ImageResult::Read, DiskReadFault::None, 1},
      {"d.scl", ImageResult::Read, DiskReadFault::None, 1},
      {"long.scl", ImageResult::Unreadable, DiskReadFault::TrailingBytes, 0},
      {"notes", ImageResult::NotImage, DiskReadFault::None, 0},
      {"none.trd", ImageResult::InputNotOpened, DiskReadFault::None, 0},
      {"fails.trd", ImageResult::ReadFailed, DiskReadFault::None, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto image = readDiskImageFile(files, c.path);
    EXPECT_EQ(image->result, c.result);
    EXPECT_EQ(image->imageError.fault, c.fault);
    EXPECT_EQ(image->catalogue.entries.size(), c.files);
  }
  EXPECT_EQ(readDiskImageFile(files, "none.trd")->error.err, ENOENT);
  EXPECT_EQ(readDiskImageFile(files, "fails.trd")->error.err, EIO);
  // What is no image is known by its first buffer, not read to its end.
  files.failReadsAfter("notes", 65536, EIO);
  EXPECT_EQ(readDiskImageFile(files, "notes")->result, ImageResult::NotImage);
}

TEST(ConvertDiskSnapshot, AsItsHobetaFormAndNeverTwiceOneName) {
  const TrdosFile file = snapshotFile();
  TrdBuilder trd("d");
  trd.add(file.descriptor, file.dataArea);
  MemoryFileSystem files;
  files.files["dir/d.trd"] = trd.image();
  const auto image = readDiskImageFile(files, "dir/d.trd");
  ASSERT_EQ(image->result, ImageResult::Read);
  const DiskEntry& entry = image->catalogue.entries[0];
  EXPECT_TRUE(isDiskSnapshot(entry));
  WrittenNames written;
  const ConversionOutcome done = convertDiskSnapshot(files, "dir/d.trd", entry, &written);
  EXPECT_EQ(done.result, ConversionResult::Done);
  EXPECT_EQ(done.outputPath, "dir/game.z80");
  Bytes expected;
  SnapshotFault fault;
  ASSERT_TRUE(zxconvert(test::buildSnapshot(), &expected, &fault));
  EXPECT_EQ(files.files["dir/game.z80"], expected);
  EXPECT_EQ(written, WrittenNames{"dir/game.z80"});
  // The same name again, or one that leads to its file, is not replaced.
  files.files["dir/game.z80"] = Bytes(3, 1);
  ConversionOutcome again = convertDiskSnapshot(files, "dir/d.trd", entry, &written);
  EXPECT_EQ(again.result, ConversionResult::OutputNotCreated);
  EXPECT_EQ(again.error.err, EEXIST);
  EXPECT_TRUE(again.earlierOutput);
  written = {"dir/GAME.z80"};
  files.link("dir/GAME.z80", "dir/game.z80");
  again = convertDiskSnapshot(files, "dir/d.trd", entry, &written);
  EXPECT_TRUE(again.earlierOutput);
  EXPECT_EQ(files.files["dir/game.z80"], Bytes(3, 1));
  // Neither a deleted file nor one whose sectors are too few is a snapshot.
  DiskEntry other = entry;
  other.deleted = true;
  EXPECT_FALSE(isDiskSnapshot(other));
  other = entry;
  other.dataArea = other.dataArea.first(49151);
  EXPECT_FALSE(isDiskSnapshot(other));
}

}  // namespace
}  // namespace zx
