// reelcut --add and --label run as a user runs them: files added to an image
// of our own, to one scl2trd made and to a full one; images that cannot be
// added to, refused with their reason and left as they were; the label a TRD
// image gets, and the labels refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/disk_image.hpp"
#include "formats/scl.hpp"
#include "formats/trd.hpp"
#include "reelcut/pair_names.hpp"
#include "reelcut/split_settings.hpp"
#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string codeLine(const std::string& name, std::size_t length) {
  std::string padded = name;
  padded.resize(10, ' ');
  return "Code file   : " + padded + "Lenght:  " + std::to_string(length) +
         "  bytes. Start1:  0 Start2:  0\n";
}

Bytes codeTape(const std::vector<std::string>& names, std::size_t length = 100) {
  TapeBuilder tape;
  std::uint8_t seed = 1;
  for (const std::string& name : names) tape.pair(3, name, patternBytes(length, seed++));
  return tape.bytes();
}

// The names of the files of `image` (deleted ones too), in catalogue order.
Lines namesOn(const Bytes& image) {
  DiskCatalogue catalogue;
  DiskReadError error;
  EXPECT_TRUE(readDiskImage(image, &catalogue, &error)) << static_cast<int>(error.fault);
  Lines names;
  for (const DiskEntry& entry : catalogue.entries) {
    names.emplace_back(entry.descriptor.name.begin(), entry.descriptor.name.end());
  }
  return names;
}

std::string labelOf(const Bytes& trd) {
  return std::string(trd.begin() + 2048 + 0xF5, trd.begin() + 2048 + 0xFD);
}

// Added to our own image, the files of a second tape go after those of the
// first, named on after them: two runs make the image one run of both makes.
TEST(ReelcutAdd, OntoOurOwnImage) {
  for (const char* option : {"--trd", "--scl"}) {
    SCOPED_TRACE(option);
    TempDir dir, oneRun;
    for (const TempDir* d : {&dir, &oneRun}) {
      writeFile(*d / "a.tap", codeTape({"one", "two"}));
      writeFile(*d / "b.tap", codeTape({"three"}));
    }
    ASSERT_EQ(runIn(dir, "reelcut", {option, "d.img", "a.tap"}).status, 0);
    const RunResult added = runIn(dir, "reelcut", {"--add", option, "d.img", "b.tap"});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, codeLine("three", 100));
    EXPECT_EQ(added.err, "");
    EXPECT_EQ(listDir(dir.path()), (Lines{"a.tap", "b.tap", "d.img"}));
    EXPECT_EQ(namesOn(readFile(dir / "d.img")), (Lines{"one    0", "two    1", "three  2"}));
    ASSERT_EQ(runIn(oneRun, "reelcut", {option, "d.img", "a.tap", "b.tap"}).status, 0);
    EXPECT_TRUE(readFile(dir / "d.img") == readFile(oneRun / "d.img"));
    // Where no image stands, --add makes one, as a run without it does.
    const RunResult made = runIn(dir, "reelcut", {"--add", option, "new.img", "a.tap"});
    EXPECT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(runIn(oneRun, "reelcut", {option, "new.img", "a.tap"}).status, 0);
    EXPECT_TRUE(readFile(dir / "new.img") == readFile(oneRun / "new.img"));
  }
}

// Files are added only by a run that reads its tapes to the end: after a
// tape cut short, the image stays as it was, and standard error says so.
TEST(ReelcutAdd, ATapeCutShortAddsNothing) {
  TempDir dir;
  writeFile(dir / "a.tap", codeTape({"one"}));
  writeFile(dir / "cut.tap", TapeBuilder().pair(3, "two", patternBytes(40)).cut(10).bytes());
  ASSERT_EQ(runIn(dir, "reelcut", {"--trd", "d.trd", "a.tap"}).status, 0);
  const Bytes before = readFile(dir / "d.trd");
  const RunResult r = runIn(dir, "reelcut", {"--add", "--trd", "d.trd", "a.tap", "cut.tap"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Tape        : a.tap\n" + codeLine("one", 100) + "Tape        : cut.tap\n" +
                       codeLine("two", 40) + " Tape ends inside a block\n");
  EXPECT_EQ(r.err,
            "reelcut: cut.tap: the tape ends inside a block\n"
            "reelcut: d.trd: left as it was; the pairs read before the failure were not kept\n");
  EXPECT_TRUE(readFile(dir / "d.trd") == before);
  EXPECT_EQ(listDir(dir.path()), (Lines{"a.tap", "cut.tap", "d.trd"}));
}

// --no-clobber replaces no image that stands, so with --add only a new one
// is made.
TEST(ReelcutAdd, NoClobberKeepsTheImageThatStands) {
  TempDir dir;
  writeFile(dir / "t.tap", codeTape({"c"}));
  ASSERT_EQ(runIn(dir, "reelcut", {"--trd", "d.trd", "t.tap"}).status, 0);
  const Bytes before = readFile(dir / "d.trd");
  const RunResult kept =
      runIn(dir, "reelcut", {"--no-clobber", "--add", "--trd", "d.trd", "t.tap"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.out, " Cannot write d.trd: File exists\n");
  EXPECT_EQ(kept.err, "reelcut: d.trd: File exists\n");
  EXPECT_TRUE(readFile(dir / "d.trd") == before);
  const RunResult made =
      runIn(dir, "reelcut", {"--no-clobber", "--add", "--trd", "e.trd", "t.tap"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(namesOn(readFile(dir / "e.trd")), Lines{"c      0"});
}

// An image scl2trd made from our SCL: the files added go into its free
// sectors after its last file; its files, its label and the mark it leaves
// in track 0, sector 9 stay as they were.
TEST(ReelcutAdd, OntoAnImageScl2trdMade) {
  if (!haveCommand("scl2trd")) GTEST_SKIP() << "scl2trd (fuse-emulator-utils) not installed";
  TempDir dir;
  writeFile(dir / "a.tap", codeTape({"one", "two"}, 700));
  writeFile(dir / "b.tap", codeTape({"three"}, 300));
  ASSERT_EQ(runIn(dir, "reelcut", {"--scl", "a.scl", "a.tap"}).status, 0);
  const RunResult converted = runCommandIn(dir, {"scl2trd", "a.scl", "theirs.trd"});
  ASSERT_EQ(converted.status, 0) << converted.out << converted.err;
  const Bytes before = readFile(dir / "theirs.trd");
  const RunResult added = runIn(dir, "reelcut", {"--add", "--trd", "theirs.trd", "b.tap"});
  EXPECT_EQ(added.status, 0) << added.err;
  const Bytes after = readFile(dir / "theirs.trd");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(namesOn(after), (Lines{"one    0", "two    1", "three  2"}));
  EXPECT_EQ(labelOf(after), labelOf(before));
  const auto sector = [](const Bytes& image, std::size_t n) {
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(n * 256),
                 image.begin() + static_cast<std::ptrdiff_t>((n + 1) * 256));
  };
  EXPECT_EQ(sector(after, 9), sector(before, 9));
  // The first two files' sectors (3 + 3 from track 1 on) are untouched; the
  // third follows them.
  for (std::size_t n = 16; n < 22; ++n) EXPECT_EQ(sector(after, n), sector(before, n)) << n;
  DiskCatalogue catalogue;
  DiskReadError error;
  ASSERT_TRUE(readTrdCatalogue(after, &catalogue, &error));
  EXPECT_EQ(catalogue.entries[2].firstSector, 22u);
  EXPECT_EQ(catalogue.freeSectors, 2544u - 8u);
  // The files' sectors are those of our image of both tapes.
  ASSERT_EQ(runIn(dir, "reelcut", {"--trd", "both.trd", "a.tap", "b.tap"}).status, 0);
  const Bytes both = readFile(dir / "both.trd");
  for (std::size_t n = 16; n < 24; ++n) EXPECT_EQ(sector(after, n), sector(both, n)) << n;
}

// A full image takes no more: each pair is listed with " No room", the run
// ends with status 1, and the image holds what it held.
TEST(ReelcutAdd, OntoAFullImage) {
  TapeBuilder many, big;
  for (int i = 0; i < 128; ++i) many.pair(3, "n", {1});
  for (int i = 0; i < 10; ++i) big.pair(3, "f", patternBytes(i < 9 ? 65280 : 249 * 256));
  const struct {
    const char* what;
    Bytes tape;
    std::size_t files;
    std::string reason;
  } cases[] = {
      {"a full catalogue", many.bytes(), 128,
       "no room on d.trd, which holds 128 files already, as many as it can"},
      {"no free sector", big.bytes(), 10, "no room on d.trd: 1 sectors needed, 0 free"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir / "full.tap", c.tape);
    writeFile(dir / "t.tap", codeTape({"late"}));
    ASSERT_EQ(runIn(dir, "reelcut", {"--trd", "d.trd", "full.tap"}).status, 0);
    const Bytes before = readFile(dir / "d.trd");
    const RunResult r = runIn(dir, "reelcut", {"--add", "--trd", "d.trd", "t.tap"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, codeLine("late", 100) + " No room on the disk for this file\n");
    // Named as the pair after the image's files.
    NameCounter counter;
    for (std::size_t i = 0; i < c.files; ++i) counter.advance();
    const std::string name = makeNames(tapeHeader(3, "late"), SplitSettings{}, counter).fileName;
    EXPECT_EQ(r.err, "reelcut: " + name + ": " + c.reason + "\n");
    EXPECT_EQ(listDir(dir.path()), (Lines{"d.trd", "full.tap", "t.tap"}));
    EXPECT_TRUE(readFile(dir / "d.trd") == before);
  }
}

// An image that cannot be added to is refused with its reason before the
// walk, and stays as it was.
TEST(ReelcutAdd, AnImageThatCannotBeAddedToIsLeftAsItWas) {
  Bytes badSum = [] {
    SclBuilder scl;
    scl.add(TrdosDescriptor{}, {});
    Bytes image = scl.image();
    image.back() ^= 1;
    return image;
  }();
  Bytes trailing = SclBuilder().image();
  trailing.push_back(0);
  Bytes outside = TrdBuilder("x").image();
  outside[2048 + 0xE4] = 1;  // one file, whose entry says track 0
  Bytes cut = TrdBuilder("x").image();
  cut.resize(1000);
  const struct {
    const char* option;
    Bytes image;
    std::string reason;
  } cases[] = {
      {"--trd", Bytes(kTrdImageSize, 0), "not a TRD image (no TR-DOS disk information)"},
      {"--trd", SclBuilder().image(), "the image ends inside its catalogue"},
      {"--trd", cut, "the image ends inside its catalogue"},
      {"--trd", outside, "the catalogue entry of file 1 lies outside the disk"},
      {"--scl", TrdBuilder("x").image(), "not an SCL image (no SINCLAIR at its start)"},
      {"--scl", badSum, "the image's checksum does not match its bytes"},
      {"--scl", trailing, "bytes follow the image's checksum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    for (const bool listOnly : {false, true}) {
      TempDir dir;
      writeFile(dir / "t.tap", codeTape({"c"}));
      writeFile(dir / "d", c.image);
      Lines args = {"--add", c.option, "d", "t.tap"};
      if (listOnly) args.insert(args.begin(), "--list");
      const RunResult r = runIn(dir, "reelcut", args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, " Cannot add to d: " + c.reason + "\n");
      EXPECT_EQ(r.err,
                "reelcut: d: " + c.reason + "; nothing added, the image is left as it was\n");
      EXPECT_EQ(listDir(dir.path()), (Lines{"d", "t.tap"}));
      EXPECT_TRUE(readFile(dir / "d") == c.image);
    }
  }
}

// An image the user may not read: the system's reason. As root, the run is
// made as another user, whom the file's mode stops.
TEST(ReelcutAdd, AnImageThatCannotBeReadIsLeftAsItWas) {
  if (runningUnderEmulator()) GTEST_SKIP() << "file modes are POSIX-only here";
  constexpr uid_t kOtherUser = 65534;
  TempDir dir;
  writeFile(dir / "t.tap", codeTape({"c"}));
  const Bytes image = TrdBuilder("x").image();
  writeFile(dir / "d.trd", image);
  Lines command;
  if (::geteuid() == 0) {
    if (!haveCommand("setpriv")) GTEST_SKIP() << "setpriv not installed";
    command = {"setpriv", "--reuid=" + std::to_string(kOtherUser),
               "--regid=" + std::to_string(kOtherUser), "--clear-groups"};
    for (const fs::path& path : {dir.path(), dir / "t.tap", dir / "d.trd"}) {
      ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
    }
  }
  ASSERT_EQ(::chmod((dir / "d.trd").c_str(), 0200), 0);
  command.push_back(programPath("reelcut"));
  for (const char* word : {"--add", "--trd", "d.trd", "t.tap"}) command.push_back(word);
  const RunResult r = runCommandIn(dir, command);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, " Cannot read d.trd: Permission denied\n");
  EXPECT_EQ(r.err,
            "reelcut: d.trd: Permission denied; nothing added, the image is left as it was\n");
  ASSERT_EQ(::chmod((dir / "d.trd").c_str(), 0600), 0);
  EXPECT_EQ(listDir(dir.path()), (Lines{"d.trd", "t.tap"}));
  EXPECT_TRUE(readFile(dir / "d.trd") == image);
}

// The label of a TRD image: --label's, blank-padded; the image's own when
// files are added to it; else its name's. The labels refused, and --add and
// --label without an image.
TEST(ReelcutAdd, LabelRules) {
  const struct {
    Lines args;
    std::string label;  // empty: refused with `err`
    std::string err = {};
  } cases[] = {
      {{"--trd", "disk.trd", "t.tap"}, "disk    "},
      {{"--label", "Games", "--trd", "disk.trd", "t.tap"}, "Games   "},
      {{"--trd", "disk.trd", "--label=8 chars!", "t.tap"}, "8 chars!"},
      {{"--add", "--trd", "old.trd", "t.tap"}, "OLDLABEL"},
      {{"--add", "--label", "new", "--trd", "old.trd", "t.tap"}, "new     "},
      {{"--label", "ninechars", "--trd", "disk.trd", "t.tap"},
       "",
       "reelcut: --label ninechars: a TRD label holds at most 8 characters\n"},
      {{"--label=", "--trd", "disk.trd", "t.tap"},
       "",
       "reelcut: --label: the label is empty; a TRD label holds 1 to 8 characters\n"},
      {{"--label", "x", "--scl", "disk.scl", "t.tap"},
       "",
       "reelcut: --label and --scl do not go together: an SCL image has no label\n"},
      {{"--label", "x", "t.tap"},
       "",
       "reelcut: --label goes with --scl or --trd, the disk image it is for; see reelcut "
       "--help\n"},
      {{"--add", "t.tap"},
       "",
       "reelcut: --add goes with --scl or --trd, the disk image it is for; see reelcut --help\n"},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += "[" + a + "]";
    SCOPED_TRACE(what);
    TempDir dir;
    writeFile(dir / "t.tap", codeTape({"c"}));
    TrdBuilder old("OLDLABEL");
    writeFile(dir / "old.trd", old.image());
    const RunResult r = runIn(dir, "reelcut", c.args);
    if (c.label.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(listDir(dir.path()), (Lines{"old.trd", "t.tap"}));
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    const auto trd = std::find(c.args.begin(), c.args.end(), "--trd");
    ASSERT_NE(trd, c.args.end());
    EXPECT_EQ(labelOf(readFile(dir / *(trd + 1))), c.label);
  }
}

}  // namespace
}  // namespace zx::test
