// reelcut with an SCL or TRD disk image as its input, run as a user runs it:
// the image told by its content whatever its name, each file listed and
// split into the Hobeta file of its entry as it stands, deleted files listed
// and passed over, the disk's label and free sectors last; images that cannot
// be read refused with their reasons; names of other endings that are no
// image refused as they always were; and the conversions between the kinds.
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
#include "platform/console.hpp"
#include "tests/formats/disk_files.hpp"
#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"
#include "tests/support/tzx_builder.hpp"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kNotATape = " No infile or no tap format !\n";

// A file of a disk that no tape made: type "#", two sectors.
TrdosFile sequentialFile() {
  TrdosFile file;
  file.descriptor.name = {'s', 'e', 'q', 'f', 'i', 'l', 'e', '1'};
  file.descriptor.type = '#';
  file.descriptor.start = 0;
  file.descriptor.length = 300;
  file.descriptor.sectors = 2;
  file.dataArea = patternBytes(512, 8);
  return file;
}

// The files of the test disk, in catalogue order: a program saved with a
// line and variables, a screen, both kinds of array, a file of another
// type, a deleted file and a program saved without a line.
std::vector<TrdosFile> diskFiles() {
  std::vector<TrdosFile> files = {
      tapeFile(0, "basic", 495, 300, 360, 3, '7'),
      tapeFile(3, "screen", 6912, 16384, 32768, 4),
      tapeFile(1, "ndata", 35, 0x8200, 32768, 5),
      tapeFile(2, "cdata", 55, 0xC1FF, 32768, 6),
      sequentialFile(),
      tapeFile(3, "oldcode", 2000, 30000, 32768, 7),
      tapeFile(0, "p", 10, 32768, 10, 9),
  };
  files[5].descriptor.name[0] = kTrdosDeletedMark;
  return files;
}

// Their listing, the label line aside, and the Hobeta files a split makes
// of them, in catalogue order: the deleted file takes no counter value.
const std::string kFilesListing = cp437ToUtf8(
    std::string("Program     : basic  7  Lenght:  495  bytes. Start1:  300 Start2:  360\n"
                "Code file   : screen    Lenght:  6912  bytes. Start1:  16384\n"
                "Number array: ndata     Lenght:  35  bytes. Start1:  33280\n"
                "Char array  : cdata     Lenght:  55  bytes. Start1:  49663\n"
                "seqfile1  Lenght:  300  bytes. Start1:  0\n"
                "Deleted file: \x01ldcode   Lenght:  2000  bytes. Start1:  30000\n"
                "Program     : p         Lenght:  10  bytes. Start1:  32768 Start2:  10\n"));
const Lines kSplitNames = {"basic__0.$B", "screen_1.$C", "ndata__2.$D",
                           "cdata__3.$D", "seqfile4.$#", "p______5.$B"};
const std::size_t kLiveFiles[] = {0, 1, 2, 3, 4, 6};

Bytes trdImage(const std::vector<TrdosFile>& files, const std::string& label = "testdisk") {
  TrdBuilder trd(label);
  for (const TrdosFile& file : files) {
    EXPECT_EQ(trd.add(file.descriptor, file.dataArea), DiskAddResult::Placed);
  }
  return trd.image();
}

Bytes sclImage(const std::vector<TrdosFile>& files) {
  SclBuilder scl;
  for (const TrdosFile& file : files) {
    EXPECT_EQ(scl.add(file.descriptor, file.dataArea), DiskAddResult::Placed);
  }
  return scl.image();
}

// The Hobeta file of a disk file: its entry as it stands and its sectors.
Bytes hobetaFileOf(const TrdosFile& file) {
  const auto header = encodeHobetaHeader(hobetaHeaderOf(file.descriptor));
  Bytes bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), file.dataArea.begin(), file.dataArea.end());
  return bytes;
}

Lines withInput(Lines names, const std::string& input) {
  names.push_back(input);
  std::sort(names.begin(), names.end());
  return names;
}

// A TRD image that ends after its last used sector, as archives keep them.
Bytes cutShort(Bytes image, const std::vector<TrdosFile>& files) {
  std::size_t sectors = kTrdSectorsPerTrack;
  for (const TrdosFile& file : files) sectors += file.descriptor.sectors;
  image.resize(sectors * kTrdosSectorSize);
  return image;
}

TEST(ReelcutImage, EveryFileBecomesTheHobetaFileOfItsEntry) {
  const std::vector<TrdosFile> files = diskFiles();
  const Bytes trd = trdImage(files);
  const Bytes scl = sclImage(files);
  // 2544 free sectors less the 42 of the files, the deleted one's included.
  const std::string trdLine = "Disk        : testdisk  Free:  2502  sectors.\n";
  const std::string sclLine = "Disk        :           Free:  2502  sectors.\n";
  const struct {
    const char* name;
    const Bytes& image;
    std::string diskLine;
  } cases[] = {
      {"d.trd", trd, trdLine},
      {"d.scl", scl, sclLine},
      {"GAMES.TRD", trd, trdLine},
      {"cut.trd", cutShort(trd, files), trdLine},
      // By their content, whatever their names end in.
      {"game.img", trd, trdLine},
      {"game", scl, sclLine},
      {"d.tap", trd, trdLine},
      {"d.trd.bak", scl, sclLine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / c.name, c.image);
    const RunResult r = runIn(dir, "reelcut", {c.name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kFilesListing + c.diskLine);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listDir(dir.path()), withInput(kSplitNames, c.name));
    for (std::size_t i = 0; i < kSplitNames.size(); ++i) {
      EXPECT_EQ(readFile(dir / kSplitNames[i]), hobetaFileOf(files[kLiveFiles[i]]))
          << kSplitNames[i];
    }
    EXPECT_EQ(readFile(dir / c.name), c.image);
  }
}

// The forms and options of a split apply to an image's files as to a tape's
// pairs, but for "/n": a disk file's eighth name byte is its own, so its
// header is the same either way.
TEST(ReelcutImage, FormsAndOptionsOfASplit) {
  const std::vector<TrdosFile> files = diskFiles();
  const Lines customNames = {"new    0.$B", "new    1.$C", "new    2.$D",
                             "new    3.$D", "new    4.$#", "new    5.$B"};
  const struct {
    Lines args;
    std::string directory;  // where the files go
    Lines names;
  } cases[] = {
      {{"/n", "d.trd"}, "", kSplitNames},
      {{"-n", "d.trd"}, "", kSplitNames},
      {{"d.trd", "new"}, "", customNames},
      {{"x", "d.trd", "new.hob"}, "", customNames},
      {{"-d", "out", "d.trd"}, "out", kSplitNames},
      {{"--directory=out", "-n", "d.trd", "new"}, "out", customNames},
      {{"--list", "d.trd"}, "", {}},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += "[" + a + "]";
    SCOPED_TRACE(what);
    TempDir dir;
    writeFile(dir / "d.trd", trdImage(files));
    fs::create_directory(dir / "out");
    const RunResult r = runIn(dir, "reelcut", c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kFilesListing + "Disk        : testdisk  Free:  2502  sectors.\n");
    EXPECT_EQ(r.err, "");
    const fs::path where = c.directory.empty() ? dir.path() : dir / c.directory;
    Lines expected = c.names;
    if (c.directory.empty()) {
      expected = withInput(withInput(expected, "d.trd"), "out");
    } else {
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(listDir(where), expected);
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(readFile(where / c.names[i]), hobetaFileOf(files[kLiveFiles[i]])) << c.names[i];
    }
  }
}

// The bytes of an image at `offset` set to `values`.
Bytes patched(Bytes image, std::size_t offset, const Bytes& values) {
  std::copy(values.begin(), values.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
  return image;
}

// An image that cannot be read is refused whole, with its reason: nothing
// listed, nothing written, status 1.
TEST(ReelcutImage, ImagesThatCannotBeReadAreRefusedWithTheirReasons) {
  const std::vector<TrdosFile> two = {tapeFile(3, "one", 300, 1, 0), tapeFile(3, "two", 600, 2, 0)};
  const Bytes trd = trdImage(two);
  const Bytes scl = sclImage(two);
  Bytes badSum = scl;
  badSum.back() ^= 1;
  Bytes trailing = scl;
  trailing.push_back(0);
  const std::size_t info = kTrdInfoOffset;
  const struct {
    const char* name;
    Bytes image;
    std::string reason;
  } cases[] = {
      {"e.trd", {}, "the image ends inside its catalogue"},
      {"e.scl", {}, "the image is cut short"},
      {"text.scl", bytesOf("just some text"), "not an SCL image (no SINCLAIR at its start)"},
      {"text.trd", Bytes(3000, 'x'), "not a TRD image (no TR-DOS disk information)"},
      {"type.trd", patched(trd, info + kTrdInfoDiskType, {0x20}),
       "not a TRD image (a disk type other than 0x16-0x19)"},
      {"sum.scl", badSum, "the image's checksum does not match its bytes"},
      {"long.scl", trailing, "bytes follow the image's checksum"},
      {"cut.scl", Bytes(scl.begin(), scl.begin() + 9 + 28 + 512 + 256),
       "the image ends inside file 2"},
      {"cut.trd", Bytes(trd.begin(), trd.begin() + (16 + 2) * 256), "the image ends inside file 2"},
      {"track0.trd", patched(trd, 16 + kTrdEntryFirstTrackOffset, {0}),
       "the catalogue entry of file 2 lies outside the disk"},
      {"sector.trd", patched(trd, kTrdEntryFirstSectorOffset, {16}),
       "the catalogue entry of file 1 lies outside the disk"},
      {"past.trd", patched(trd, 16 + kTrdEntryFirstSectorOffset, {15, 159}),
       "the catalogue entry of file 2 lies outside the disk"},
      {"count.trd", patched(trd, info + kTrdInfoFileCount, {200}),
       "the catalogue counts more files than a disk holds"},
      // Told by its content, a name of another ending gets the image's
      // reason too.
      {"disk.img", patched(trd, 16 + kTrdEntryFirstTrackOffset, {0}),
       "the catalogue entry of file 2 lies outside the disk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / c.name, c.image);
    const RunResult r = runIn(dir, "reelcut", {c.name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kNotATape);
    EXPECT_EQ(r.err, "reelcut: " + std::string(c.name) + ": " + c.reason + "\n");
    EXPECT_EQ(listDir(dir.path()), Lines{c.name});
  }
}

// A parameter whose name ends in none of .tap, .tzx, .scl and .trd and that
// is no disk image is refused as it always was: the same message and reason,
// status 1, nothing written.
TEST(ReelcutImage, OtherNamesThatAreNoImageAreRefusedAsBefore) {
  const Bytes tzx = TzxBuilder().standard({0xFF, 1, 2}).bytes();
  const struct {
    Lines args;
    const char* name;  // the parameter taken for the input
  } cases[] = {
      {{"notes.txt"}, "notes.txt"},
      {{"none.img"}, "none.img"},
      {{"game"}, "game"},  // a TZX tape, but not by its name
      {{"dir"}, "dir"},
      {{"notes.txt", "out"}, "notes.txt"},
      {{"--list", "game"}, "game"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "notes.txt", std::string("not a disk\n"));
    writeFile(dir / "game", tzx);
    fs::create_directory(dir / "dir");
    const RunResult r = runIn(dir, "reelcut", c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kNotATape);
    EXPECT_EQ(r.err,
              "reelcut: " + std::string(c.name) + ": the name does not end in .tap or .tzx\n");
    EXPECT_EQ(listDir(dir.path()), (Lines{"dir", "game", "notes.txt"}));
  }
}

// A tape whose bytes hold a TRD's id and disk type where a TRD keeps them,
// by chance, is still the tape its name says, since its catalogue would put
// its files off the disk; under a name of another ending it is taken for the
// image its content says, and refused.
TEST(ReelcutImage, ATapeThatLooksLikeATrdByChanceStaysATape) {
  Bytes data = patternBytes(3000);
  const std::size_t dataStart = 21 + 3;  // after the header block and the framing
  data[kTrdInfoOffset + kTrdInfoTrdosId - dataStart] = kTrdTrdosId;
  data[kTrdInfoOffset + kTrdInfoDiskType - dataStart] = kTrdDiskTypeDoubleSided80;
  data[kTrdInfoOffset + kTrdInfoFileCount - dataStart] = 1;
  const Bytes tape = TapeBuilder().pair(3, "chance", data, 30000, 32768).bytes();
  TempDir dir;
  writeFile(dir / "chance.tap", tape);
  writeFile(dir / "chance.img", tape);
  const RunResult asTape = runIn(dir, "reelcut", {"chance.tap"});
  EXPECT_EQ(asTape.status, 0) << asTape.err;
  EXPECT_EQ(asTape.out,
            "Code file   : chance    Lenght:  3000  bytes. Start1:  30000 Start2:  32768\n");
  EXPECT_EQ(readFile(dir / "chance_0.$C").size(), 17u + 12 * 256);
  const RunResult asImage = runIn(dir, "reelcut", {"chance.img"});
  EXPECT_EQ(asImage.status, 1);
  EXPECT_EQ(asImage.out, kNotATape);
  EXPECT_EQ(asImage.err,
            "reelcut: chance.img: the catalogue entry of file 1 lies outside the disk\n");
  EXPECT_EQ(listDir(dir.path()), (Lines{"chance.img", "chance.tap", "chance_0.$C"}));
}

// The input image is never an output: not as the image of --scl or --trd,
// nor as a Hobeta file of its own files.
TEST(ReelcutImage, TheInputImageIsNeverAnOutput) {
  const std::vector<TrdosFile> files = {tapeFile(3, "same", 100, 1, 0),
                                        tapeFile(3, "other", 100, 2, 0)};
  const Bytes trd = trdImage(files);
  {
    TempDir dir;
    writeFile(dir / "d.trd", trd);
    for (const char* option : {"--trd", "--scl"}) {
      const RunResult r = runIn(dir, "reelcut", {option, "d.trd", "d.trd"});
      EXPECT_EQ(r.status, 1) << option;
      EXPECT_EQ(r.out, " Cannot write d.trd: It is the tape being read\n");
      EXPECT_EQ(r.err, "reelcut: d.trd: it is the tape being read; no file written over it\n");
      EXPECT_EQ(readFile(dir / "d.trd"), trd);
    }
  }
  // An image kept under the name its first file's Hobeta file gets.
  TempDir dir;
  writeFile(dir / "same___0.$C", trd);
  const RunResult r = runIn(dir, "reelcut", {"same___0.$C"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Code file   : same      Lenght:  100  bytes. Start1:  1\n"
            " Cannot write same___0.$C: It is the tape being read\n"
            "Code file   : other     Lenght:  100  bytes. Start1:  2\n"
            "Disk        : testdisk  Free:  2542  sectors.\n");
  EXPECT_EQ(r.err, "reelcut: same___0.$C: it is the tape being read; no file written over it\n");
  EXPECT_EQ(readFile(dir / "same___0.$C"), trd);
  EXPECT_EQ(readFile(dir / "other__1.$C"), hobetaFileOf(files[1]));
}

// The files of a live disk, with none deleted, for the round trips.
std::vector<TrdosFile> liveFiles() {
  std::vector<TrdosFile> files;
  for (const std::size_t i : kLiveFiles) files.push_back(diskFiles()[i]);
  return files;
}

// TRD to SCL and back gives the TRD it started from, its label aside (a
// made image is labelled by its name); an image of the other kind lists as
// the first did, its files the same.
TEST(ReelcutImage, TrdToSclToTrdGivesTheSameImage) {
  const std::vector<TrdosFile> files = liveFiles();
  const Bytes original = trdImage(files, "original");
  TempDir dir;
  writeFile(dir / "original.trd", original);
  const RunResult toScl = runIn(dir, "reelcut", {"--scl", "d.scl", "original.trd"});
  ASSERT_EQ(toScl.status, 0) << toScl.err;
  EXPECT_EQ(readFile(dir / "d.scl"), sclImage(files));
  const RunResult back = runIn(dir, "reelcut", {"--trd", "back.trd", "d.scl"});
  ASSERT_EQ(back.status, 0) << back.err;
  Bytes trd = readFile(dir / "back.trd");
  ASSERT_EQ(trd.size(), original.size());
  const auto label = trd.begin() + kTrdInfoOffset + kTrdInfoLabel;
  EXPECT_EQ(std::string(label, label + kTrdLabelSize), "back    ");
  std::copy_n(original.begin() + kTrdInfoOffset + kTrdInfoLabel, kTrdLabelSize, label);
  EXPECT_TRUE(trd == original);
  // The listings of the three, each its files and its own disk line.
  const RunResult listOriginal = runIn(dir, "reelcut", {"--list", "original.trd"});
  const RunResult listScl = runIn(dir, "reelcut", {"--list", "d.scl"});
  const std::size_t filesEnd = listOriginal.out.rfind("Disk ");
  EXPECT_EQ(toScl.out, listOriginal.out);
  EXPECT_EQ(back.out.substr(0, filesEnd), listOriginal.out.substr(0, filesEnd));
  EXPECT_EQ(listScl.out.substr(0, filesEnd), listOriginal.out.substr(0, filesEnd));
  EXPECT_EQ(listScl.out.substr(filesEnd),
            "Disk        :           Free:  " +
                std::to_string(kTrdEmptyFreeSectors - 2 - 27 - 1 - 1 - 2 - 1) + "  sectors.\n");
}

// With --label the TRD made of an SCL carries the label it had, so TRD to
// SCL to TRD gives the very image; --add puts a disk's files onto an image
// after its own, as a tape's.
TEST(ReelcutImage, ConversionsWithLabelAndAdd) {
  const std::vector<TrdosFile> files = liveFiles();
  const Bytes original = trdImage(files, "original");
  TempDir dir;
  writeFile(dir / "original.trd", original);
  ASSERT_EQ(runIn(dir, "reelcut", {"--scl", "d.scl", "original.trd"}).status, 0);
  const RunResult back =
      runIn(dir, "reelcut", {"--trd", "back.trd", "--label", "original", "d.scl"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_TRUE(readFile(dir / "back.trd") == original);

  // Onto an image of one file, the disk's files after it; onto an SCL.
  const TrdosFile first = tapeFile(3, "first", 700, 1, 0);
  std::vector<TrdosFile> all = {first};
  all.insert(all.end(), files.begin(), files.end());
  writeFile(dir / "onto.trd", trdImage({first}, "onto"));
  writeFile(dir / "onto.scl", sclImage({first}));
  const RunResult addTrd = runIn(dir, "reelcut", {"--add", "--trd", "onto.trd", "d.scl"});
  EXPECT_EQ(addTrd.status, 0) << addTrd.err;
  EXPECT_TRUE(readFile(dir / "onto.trd") == trdImage(all, "onto"));
  const RunResult addScl = runIn(dir, "reelcut", {"--add", "--scl", "onto.scl", "original.trd"});
  EXPECT_EQ(addScl.status, 0) << addScl.err;
  EXPECT_TRUE(readFile(dir / "onto.scl") == sclImage(all));
  // An image is never added to itself.
  const RunResult self = runIn(dir, "reelcut", {"--add", "--trd", "onto.trd", "onto.trd"});
  EXPECT_EQ(self.status, 1);
  EXPECT_EQ(self.err, "reelcut: onto.trd: it is the tape being read; no file written over it\n");
  EXPECT_TRUE(readFile(dir / "onto.trd") == trdImage(all, "onto"));
}

// A deleted file goes onto no image made of the disk: it is listed where it
// stands, and the files after it close up.
TEST(ReelcutImage, DeletedFilesStayBehindInAConversion) {
  TempDir dir;
  writeFile(dir / "d.trd", trdImage(diskFiles()));
  const RunResult r = runIn(dir, "reelcut", {"--scl", "d.scl", "d.trd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kFilesListing + "Disk        : testdisk  Free:  2502  sectors.\n");
  EXPECT_EQ(readFile(dir / "d.scl"), sclImage(liveFiles()));
}

// scl2trd (fuse-emulator-utils) reads the SCL image made of a TRD as the
// same files, in the same order.
TEST(ReelcutImage, Scl2trdReadsOurSclAsTheSameFiles) {
  if (!haveCommand("scl2trd")) GTEST_SKIP() << "scl2trd (fuse-emulator-utils) not installed";
  const std::vector<TrdosFile> files = liveFiles();
  TempDir dir;
  writeFile(dir / "d.trd", trdImage(files));
  ASSERT_EQ(runIn(dir, "reelcut", {"--scl", "d.scl", "d.trd"}).status, 0);
  const RunResult convert = runCommandIn(dir, {"scl2trd", "d.scl", "theirs.trd"});
  ASSERT_EQ(convert.status, 0) << convert.out << convert.err;
  std::vector<TrdosFile> read;
  DiskReadFault fault = DiskReadFault::None;
  ASSERT_TRUE(readTrd(readFile(dir / "theirs.trd"), &read, &fault)) << static_cast<int>(fault);
  EXPECT_EQ(read, files);
}

}  // namespace
}  // namespace zx::test
