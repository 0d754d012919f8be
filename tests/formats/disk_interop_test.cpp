// SCL and TRD images against an independent reader: scl2trd (fuse-emulator-
// utils) turns our SCL image into a TRD disk, which must equal our TRD image of
// the same files but for the disk label and the mark scl2trd leaves in track
// 0, sector 9, both its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/scl.hpp"
#include "formats/trd.hpp"
#include "tests/formats/disk_files.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(DiskInterop, Scl2trdMakesOurTrdFromOurScl) {
  if (!test::haveCommand("scl2trd")) GTEST_SKIP() << "scl2trd (fuse-emulator-utils) not installed";
  const std::vector<test::PairFile> pairs = {
      test::pairFile(3, "screen", 6912, 1, '0'), test::pairFile(0, "prog", 300, 2, '1'),
      test::pairFile(1, "empty", 0, 3, '2'), test::pairFile(3, "big", 65280, 4, '3'),
      test::pairFile(2, "chars", 257, 5, '4')};
  SclBuilder scl;
  TrdBuilder trd("interop");
  for (const auto& pair : pairs) {
    ASSERT_EQ(scl.add(pair.file.descriptor, pair.dataArea), DiskAddResult::Placed);
    ASSERT_EQ(trd.add(pair.file.descriptor, pair.dataArea), DiskAddResult::Placed);
  }
  test::TempDir dir;
  test::writeFile(dir / "in.scl", scl.image());
  const auto run = test::runCommandIn(dir, {"scl2trd", "in.scl", "out.trd"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const Bytes theirs = test::readFile(dir / "out.trd");
  const Bytes& ours = trd.image();
  ASSERT_EQ(theirs.size(), ours.size());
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
}

}  // namespace
}  // namespace zx
