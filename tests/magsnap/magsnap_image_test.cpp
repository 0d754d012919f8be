// magsnap with a TRD or SCL disk image, run as a user runs it: every code
// file of the 49,152 bytes of memory converted into NAME.z80 beside the
// image, as its Hobeta form would be, with the messages a run of its own
// prints; every other file named on standard error; images that cannot be
// read, or hold no snapshot, refused; names that no file name can carry
// written safely; no output over the image or over another of its
// snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/hobeta.hpp"
#include "formats/scl.hpp"
#include "formats/trd.hpp"
#include "formats/trdos.hpp"
#include "tests/magsnap/snapshot_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kBanner =
    "Emulation's ZX Spectrum  ORVA 1.41 \n"
    "Load 'Magic ZX' format 'Hobeta' in ORVA\n\n"
    "File   @.Z80    =    @.$C \n"
    "      49182 b   =    49169 b   \n\n";
const std::string kSignOff = "Ok !!! \n          zxconv magsnap \n ";
const std::string kNoMagic = "\n    File no ZX magic \n";

// The disk file that a Magic snapshot file `hobeta` (header and memory) is
// on a disk, named `name` (eight bytes).
TrdosFile diskFileOf(const Bytes& hobeta, const std::string& name) {
  TrdosFile file;
  file.descriptor = trdosDescriptor(decodeHobetaHeader(hobeta));
  file.descriptor.name.fill(' ');
  std::copy(name.begin(), name.end(), file.descriptor.name.begin());
  file.dataArea.assign(hobeta.begin() + kHobetaHeaderSize, hobeta.end());
  return file;
}

// The Hobeta file of a disk file: its entry and its sectors.
Bytes hobetaOf(const TrdosFile& file) {
  const auto header = encodeHobetaHeader(hobetaHeaderOf(file.descriptor));
  Bytes bytes(header.size() + file.dataArea.size());
  std::copy(header.begin(), header.end(), bytes.begin());
  std::copy(file.dataArea.begin(), file.dataArea.end(), bytes.begin() + header.size());
  return bytes;
}

TrdosFile otherFile(const std::string& name, std::uint8_t type, std::uint16_t length,
                    std::uint8_t sectors) {
  TrdosFile file;
  file.descriptor.name.fill(' ');
  std::copy(name.begin(), name.end(), file.descriptor.name.begin());
  file.descriptor.type = type;
  file.descriptor.start = 30000;
  file.descriptor.length = length;
  file.descriptor.sectors = sectors;
  file.dataArea.assign(std::size_t{sectors} * 256, 0x3C);
  return file;
}

Bytes trdOf(const std::vector<TrdosFile>& files) {
  TrdBuilder trd("snaps");
  for (const TrdosFile& file : files) {
    EXPECT_EQ(trd.add(file.descriptor, file.dataArea), DiskAddResult::Placed);
  }
  return trd.image();
}

Bytes sclOf(const std::vector<TrdosFile>& files) {
  SclBuilder scl;
  for (const TrdosFile& file : files) {
    EXPECT_EQ(scl.add(file.descriptor, file.dataArea), DiskAddResult::Placed);
  }
  return scl.image();
}

// What magsnap makes of the Hobeta form of `file`, in a directory of its own.
Bytes z80OfHobetaForm(const TrdosFile& file) {
  TempDir dir;
  writeFile(dir / "x.$c", hobetaOf(file));
  const RunResult run = runIn(dir, "magsnap", {"x.$c"});
  EXPECT_EQ(run.status, 0) << run.err;
  return readFile(dir / "x.z80");
}

// A disk of two snapshots (the second saved in interrupt mode 2, its name
// beginning "$") among files that are none: a program, a code file of
// another length, a code file of the length whose sectors are too few, and
// a deleted snapshot.
std::vector<TrdosFile> mixedDisk() {
  std::vector<TrdosFile> files = {
      otherFile("boot", 'B', 100, 1),
      diskFileOf(buildSnapshot(), "game    "),
      otherFile("screen", 'C', 6912, 27),
      otherFile("short", 'C', 49152, 100),
      diskFileOf(buildSnapshot({.blockStart = 0x9000, .nameFirst = '$'}), "$mode2  "),
      diskFileOf(buildSnapshot(), "gone    "),
  };
  files[5].descriptor.name[0] = kTrdosDeletedMark;
  return files;
}

TEST(MagsnapImage, EverySnapshotBecomesTheZ80FileOfItsHobetaForm) {
  const std::vector<TrdosFile> files = mixedDisk();
  const Bytes trd = trdOf(files);
  const Bytes scl = sclOf(files);
  const struct {
    const char* name;
    const Bytes& image;
  } cases[] = {
      {"d.trd", trd},
      {"D.SCL", scl},
      {"disk.img", trd},
      {"snaps", scl},
  };
  const Bytes game = z80OfHobetaForm(files[1]);
  const Bytes mode2 = z80OfHobetaForm(files[4]);
  EXPECT_EQ(mode2[29], 2);  // interrupt mode 2, by the name's "$"
  for (const bool oneStream : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (oneStream ? ", both streams in one" : ""));
      TempDir dir;
      writeFile(dir / c.name, c.image);
      RunOptions options;
      options.errorIntoOutput = oneStream;
      const RunResult run = runIn(dir, "magsnap", {c.name}, options);
      EXPECT_EQ(run.status, 0) << run.err;
      const std::string at = "magsnap: " + std::string(c.name) + ": ";
      const std::string boot = at + "boot: passed over: not a code file\n";
      const std::string screen =
          at + "screen: passed over: not the 49152 bytes of a 48K snapshot\n";
      const std::string shortFile =
          at + "short: passed over: not the 49152 bytes of a 48K snapshot\n";
      const std::string gone = at + "%01one: passed over: a deleted file\n";
      if (oneStream) {
        EXPECT_EQ(run.out,
                  boot + kBanner + kSignOff + screen + shortFile + kBanner + kSignOff + gone);
      } else {
        EXPECT_EQ(run.out, kBanner + kSignOff + kBanner + kSignOff);
        EXPECT_EQ(run.err, boot + screen + shortFile + gone);
      }
      Lines names = {"$mode2.z80", c.name, "game.z80"};
      std::sort(names.begin(), names.end());
      EXPECT_EQ(listDir(dir.path()), names);
      EXPECT_EQ(readFile(dir / "game.z80"), game);
      EXPECT_EQ(readFile(dir / "$mode2.z80"), mode2);
      EXPECT_EQ(readFile(dir / c.name), c.image);
    }
  }
}

// A snapshot that cannot be converted fails alone, as its own run would;
// the others still convert, and the status is 1.
TEST(MagsnapImage, ASnapshotThatFailsFailsAlone) {
  const std::vector<TrdosFile> files = {
      diskFileOf(buildSnapshot({.blockStart = 100}), "bad"),
      diskFileOf(buildSnapshot(), "good"),
  };
  TempDir dir;
  fs::create_directory(dir / "sub");
  writeFile(dir / "sub/d.trd", trdOf(files));
  writeFile(dir / "sub/bad.z80", std::string("earlier"));
  const RunResult run = runIn(dir, "magsnap", {"sub/d.trd"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner + "\n    Register block outside memory \n" + kBanner + kSignOff);
  EXPECT_EQ(run.err,
            "magsnap: sub/d.trd: bad: the register block at 100 lies outside memory (its start "
            "word must be 16383 to 65510)\n");
  EXPECT_EQ(listDir(dir / "sub"), (Lines{"bad.z80", "d.trd", "good.z80"}));
  EXPECT_EQ(readFile(dir / "sub/bad.z80"), bytesOf("earlier"));
  EXPECT_EQ(readFile(dir / "sub/good.z80"), z80OfHobetaForm(files[1]));
}

// Refused whole: an image that cannot be read, one that holds no snapshot;
// and a name that is no disk image nor a snapshot's, as before.
TEST(MagsnapImage, ImagesRefusedWhole) {
  const Bytes trd = trdOf({diskFileOf(buildSnapshot(), "game")});
  const struct {
    const char* name;
    Bytes bytes;
    std::string message;
    std::string reasons;
  } cases[] = {
      {"cut.trd", Bytes(trd.begin(), trd.begin() + 20 * 256), kNoMagic,
       "magsnap: cut.trd: the image ends inside file 1\n"},
      {"cut.img", Bytes(trd.begin(), trd.begin() + 20 * 256), kNoMagic,
       "magsnap: cut.img: the image ends inside file 1\n"},
      {"text.scl", bytesOf("not an image"), kNoMagic,
       "magsnap: text.scl: not an SCL image (no SINCLAIR at its start)\n"},
      {"none.trd", trdOf({otherFile("boot", 'B', 100, 1)}), kNoMagic,
       "magsnap: none.trd: boot: passed over: not a code file\n"
       "magsnap: none.trd: no Magic snapshot on the image (a code file of 49152 bytes)\n"},
      {"empty.scl", sclOf({}), kNoMagic,
       "magsnap: empty.scl: no Magic snapshot on the image (a code file of 49152 bytes)\n"},
      // As they always were.
      {"notes.txt", bytesOf("not a disk\n"), kNoMagic,
       "magsnap: notes.txt: not taken for a snapshot: its extension does not begin with .$c\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / c.name, c.bytes);
    const RunResult run = runIn(dir, "magsnap", {c.name});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kBanner + c.message);
    EXPECT_EQ(run.err, c.reasons);
    EXPECT_EQ(listDir(dir.path()), Lines{c.name});
  }
  TempDir dir;
  const RunResult missing = runIn(dir, "magsnap", {"none.img"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, kBanner);
  EXPECT_EQ(missing.err, "none.img: No such file or directory\n");
}

// A disk file's name becomes a file name that stays beside the image: its
// trailing blanks dropped, a separator, a control byte or "%" written as
// "%XX". Two snapshots of one name give one Z80 file, the first's; the image
// is never its own output.
TEST(MagsnapImage, NamesStayBesideTheImageAndTakeNoOtherFile) {
  const Bytes memory = buildSnapshot();
  const std::vector<TrdosFile> files = {
      diskFileOf(memory, "../x    "), diskFileOf(memory, "a\\b%c\x01 z"),
      diskFileOf(memory, "twice   "), diskFileOf(buildSnapshot({.blockStart = 0x9000}), "twice   "),
      diskFileOf(memory, "disk    "),
  };
  TempDir dir;
  fs::create_directory(dir / "sub");
  writeFile(dir / "sub/disk.z80", trdOf(files));
  const RunResult run = runIn(dir, "magsnap", {"sub/disk.z80"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner + kSignOff + kBanner + kSignOff + kBanner + kSignOff + kBanner +
                         kBanner + "\n    Output file is the input file \n");
  EXPECT_EQ(run.err,
            "sub/twice.z80: File exists (written for an earlier snapshot of this image)\n"
            "magsnap: sub/disk.z80: the output file is the input file\n");
  EXPECT_EQ(listDir(dir.path()), Lines{"sub"});
  EXPECT_EQ(listDir(dir / "sub"),
            (Lines{"..%2Fx.z80", "a%5Cb%25c%01 z.z80", "disk.z80", "twice.z80"}));
  const Bytes z80 = z80OfHobetaForm(files[0]);
  EXPECT_EQ(readFile(dir / "sub/twice.z80"), z80);
  EXPECT_EQ(readFile(dir / "sub/disk.z80"), trdOf(files));
}

}  // namespace
}  // namespace zx::test
