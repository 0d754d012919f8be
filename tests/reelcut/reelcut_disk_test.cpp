// reelcut --scl and --trd run as a user runs them: the pairs of a tape become
// the files of one SCL or TRD image, each equal to the Hobeta file that a
// split of the same tape writes for its pair, header aside; the listing, the
// messages and the statuses are the split's, with " No room on the disk for
// this file" for a pair that does not fit; the image is written whole or not
// at all, and never over the tape.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/scl.hpp"
#include "formats/trd.hpp"
#include "formats/trdos.hpp"
#include "platform/errors.hpp"
#include "reelcut/pair_names.hpp"
#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"
#include "tests/support/tzx_builder.hpp"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kNoRoom = " No room on the disk for this file\n";

// One pair of a test tape.
struct Pair {
  std::string name;
  std::size_t length;
};

// Returns `count` code pairs named "p0", "p1" and on (so that their split
// files never share a name), of `length(i)` bytes each.
std::vector<Pair> pairs(std::size_t count, std::size_t (*length)(std::size_t)) {
  std::vector<Pair> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back({"p" + std::to_string(i), length(i)});
  return out;
}

std::size_t smallLength(std::size_t i) {
  return i * 37 % 700;  // 0 to 3 sectors, most with a checksum byte and filler
}

Bytes tapeOf(const std::vector<Pair>& list) {
  TapeBuilder tape;
  for (std::size_t i = 0; i < list.size(); ++i) {
    tape.pair(3, list[i].name, patternBytes(list[i].length, static_cast<std::uint8_t>(i)),
              static_cast<std::uint16_t>(30000 + i), 7);
  }
  return tape.bytes();
}

// Returns the file names a split gives the pairs of `list`, in tape order.
Lines splitNames(const std::vector<Pair>& list, bool numbered) {
  SplitSettings settings;
  settings.numbered = numbered;
  NameCounter counter;
  Lines names;
  for (const Pair& pair : list) {
    names.push_back(makeNames(tapeHeader(3, pair.name), settings, counter).fileName);
  }
  return names;
}

std::vector<TrdosFile> readImage(const Bytes& image, bool trd) {
  std::vector<TrdosFile> files;
  DiskReadFault fault = DiskReadFault::None;
  EXPECT_TRUE(trd ? readTrd(image, &files, &fault) : readScl(image, &files, &fault))
      << "fault " << static_cast<int>(fault);
  return files;
}

// Returns the disk file that the Hobeta file `hobeta` holds: its first 13
// header bytes and its sector count make the descriptor, the rest of the
// file is the data area.
TrdosFile asDiskFile(const Bytes& hobeta) {
  EXPECT_GE(hobeta.size(), 17u);
  Bytes descriptor(hobeta.begin(), hobeta.begin() + 13);
  descriptor.push_back(hobeta[14]);
  return {decodeTrdosDescriptor(descriptor), Bytes(hobeta.begin() + 17, hobeta.end())};
}

// Returns `out` with the no-room message after the listing lines of the
// pairs numbered (from 0) in `left`; the listing has one line per pair.
std::string withNoRoom(const std::string& out, const std::vector<std::size_t>& left) {
  std::string result;
  std::size_t line = 0;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at) + 1;
    result += out.substr(at, end - at);
    if (std::find(left.begin(), left.end(), line) != left.end()) result += kNoRoom;
    at = end;
    ++line;
  }
  return result;
}

TEST(ReelcutDisk, EveryPairBecomesTheFileItsSplitWouldBe) {
  const struct {
    const char* what;
    bool trd;
    std::vector<Pair> tape;
    bool numbered;
    std::vector<std::size_t> left;  // pairs without room, from 0
    Lines reasons = {};             // theirs, after "no room on IMAGE"
  } cases[] = {
      {"no pair on a TRD", true, {}, true, {}},
      {"one pair on a TRD", true, pairs(1, smallLength), true, {}},
      {"two pairs on a TRD, unnumbered", true, pairs(2, smallLength), false, {}},
      {"128 pairs on a TRD", true, pairs(128, smallLength), true, {}},
      {"129 pairs on a TRD",
       true,
       pairs(129, smallLength),
       true,
       {128},
       {", which holds 128 files already, as many as it can"}},
      {"no pair on an SCL", false, {}, true, {}},
      {"255 pairs on an SCL", false, pairs(255, smallLength), true, {}},
      {"256 pairs on an SCL",
       false,
       pairs(256, smallLength),
       true,
       {255},
       {", which holds 255 files already, as many as it can"}},
      {"a 255-sector file on a TRD", true, {{"big", 65280}, {"one", 1}}, true, {}},
      {"a 255-sector file on an SCL", false, {{"big", 65280}, {"zero", 0}}, true, {}},
      // 9 x 255 sectors leave 249 of 2544: 250 do not fit, 249 fill the
      // disk, a byte more does not fit, an empty file does.
      {"a TRD that fills up exactly",
       true,
       {{"f1", 65280},
        {"f2", 65280},
        {"f3", 65280},
        {"f4", 65280},
        {"f5", 65280},
        {"f6", 65280},
        {"f7", 65280},
        {"f8", 65280},
        {"f9", 65280},
        {"over", 250 * 256},
        {"exact", 249 * 256 - 5},
        {"byte", 1},
        {"empty", 0}},
       true,
       {9, 11},
       {": 250 sectors needed, 249 free", ": 1 sectors needed, 0 free"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // From the 62nd pair on the counter takes characters ("|", '"', "*")
    // that Windows refuses in the split's file names.
    if (runningUnderEmulator() && c.tape.size() > 61) continue;
    const Bytes tape = tapeOf(c.tape);
    const std::string image = c.trd ? "my disk.trd" : "my disk.scl";
    TempDir dir, splitDir;
    writeFile(dir / "t.tap", tape);
    writeFile(splitDir / "t.tap", tape);
    Lines args = {c.trd ? "--trd" : "--scl", image};
    if (!c.numbered) args.push_back("/n");
    args.push_back("t.tap");
    const RunResult run = runIn(dir, "reelcut", args);
    const RunResult split =
        runIn(splitDir, "reelcut", c.numbered ? Lines{"t.tap"} : Lines{"/n", "t.tap"});
    ASSERT_EQ(split.status, 0) << split.err;

    const Lines names = splitNames(c.tape, c.numbered);
    std::string err;
    for (std::size_t k = 0; k < c.left.size(); ++k) {
      err += "reelcut: " + names[c.left[k]] + ": no room on " + image + c.reasons[k] + "\n";
    }
    EXPECT_EQ(run.status, c.left.empty() ? 0 : 1);
    EXPECT_EQ(run.out, withNoRoom(split.out, c.left));
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(listDir(dir.path()), (Lines{image, "t.tap"}));

    // Each file of the image is the split's Hobeta file of its pair, header
    // aside, in tape order; the pairs without room are left out.
    const Bytes bytes = readFile(dir / image);
    const std::vector<TrdosFile> files = readImage(bytes, c.trd);
    SclBuilder scl;
    TrdBuilder trd("my disk");
    std::size_t k = 0;
    for (std::size_t i = 0; i < c.tape.size(); ++i) {
      if (std::find(c.left.begin(), c.left.end(), i) != c.left.end()) continue;
      const TrdosFile expected = asDiskFile(readFile(splitDir / names[i]));
      ASSERT_LT(k, files.size());
      EXPECT_EQ(files[k], expected) << names[i];
      ++k;
      scl.add(expected.descriptor, expected.dataArea);
      trd.add(expected.descriptor, expected.dataArea);
    }
    EXPECT_EQ(files.size(), k);
    // And nothing else: the catalogue, the disk information and the label
    // (the image's name without its extension) are those of these files.
    EXPECT_TRUE(bytes == (c.trd ? trd.image() : scl.image()));
  }
}

TEST(ReelcutDisk, ListingOnlyReportsWhatTheImageWouldAndWritesNothing) {
  const Bytes tape = tapeOf(pairs(130, smallLength));
  TempDir dir, listDirectory;
  writeFile(dir / "t.tap", tape);
  writeFile(listDirectory / "t.tap", tape);
  writeFile(listDirectory / "d.trd", std::string("kept"));
  const RunResult run = runIn(dir, "reelcut", {"--trd", "d.trd", "t.tap"});
  const RunResult list = runIn(listDirectory, "reelcut", {"--list", "--trd", "d.trd", "t.tap"});
  EXPECT_EQ(list.status, 1);
  EXPECT_EQ(list.status, run.status);
  EXPECT_EQ(list.out, run.out);
  EXPECT_EQ(list.err, run.err);
  EXPECT_EQ(listDir(listDirectory.path()), (Lines{"d.trd", "t.tap"}));
  EXPECT_EQ(readFile(listDirectory / "d.trd"), bytesOf("kept"));
}

// A TZX tape gives the image that the same tape in TAP form gives: its
// blocks, each in a standard speed data block, with a text block between.
TEST(ReelcutDisk, TzxTapeGivesTheImageOfItsTapForm) {
  const Bytes tap = tapeOf(pairs(5, smallLength));
  TzxBuilder tzx;
  for (std::size_t at = 0; at + 2 <= tap.size();) {
    const std::size_t length = tap[at] | tap[at + 1] << 8;
    tzx.standard(Bytes(tap.begin() + static_cast<std::ptrdiff_t>(at + 2),
                       tap.begin() + static_cast<std::ptrdiff_t>(at + 2 + length)));
    tzx.textDescription("between");
    at += 2 + length;
  }
  for (const char* option : {"--scl", "--trd"}) {
    SCOPED_TRACE(option);
    TempDir fromTap, fromTzx;
    writeFile(fromTap / "t.tap", tap);
    writeFile(fromTzx / "t.tzx", tzx.bytes());
    const RunResult a = runIn(fromTap, "reelcut", {option, "d.img", "t.tap"});
    const RunResult b = runIn(fromTzx, "reelcut", {option, "d.img", "t.tzx"});
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(readFile(fromTzx / "d.img"), readFile(fromTap / "d.img"));
  }
}

// Command lines refused before the tape is read: a line on standard error,
// status 1, and nothing written or replaced.
TEST(ReelcutDisk, RefusedCommandLines) {
  const struct {
    Lines args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--trd", "d.trd", "t.tap", "new"},
       "",
       "reelcut: OUTNAME new: a disk image holds no PC file names; give none with --trd\n"},
      {{"--scl", "d.scl", "x", "t.tap", "dir/new.hob"},
       "",
       "reelcut: OUTNAME dir/new.hob: a disk image holds no PC file names; give none with "
       "--scl\n"},
      {{"--scl", "d.scl", "--trd", "d.trd", "t.tap"},
       "",
       "reelcut: --scl and --trd do not go together: one disk image at a time\n"},
      {{"-d", "out", "--trd", "d.trd", "t.tap"},
       "",
       "reelcut: --directory and --trd do not go together: an image is written where its name "
       "says\n"},
      {{"--trd"}, "", "reelcut: --trd: no value follows the option\n"},
      {{"--scl", "d.scl"}, "", "reelcut: no tape named after the options\n"},
      // The image is never the tape, whatever its option.
      {{"--scl", "t.tap", "t.tap"},
       " Cannot write t.tap: It is the tape being read\n",
       "reelcut: t.tap: it is the tape being read; no file written over it\n"},
      {{"--trd", "./out/../t.tap", "t.tap"},
       " Cannot write ./out/../t.tap: It is the tape being read\n",
       "reelcut: ./out/../t.tap: it is the tape being read; no file written over it\n"},
      {{"--trd", "d.trd", "GAME.TAPE"},
       " No infile or no tap format !\n",
       "reelcut: GAME.TAPE: the name does not end in .tap or .tzx\n"},
      {{"--trd", "d.trd", "none.tap"},
       " No infile or no tap format !\n",
       "reelcut: none.tap: No such file or directory\n"},
      // An image that cannot be made ends the run before the walk.
      {{"--trd", "out", "t.tap"},
       " Cannot write out: " + systemReason(FileError{EISDIR, FileOp::Create, false}) + "\n",
       "reelcut: out: Is a directory\n"},
      {{"--scl", "none/d.scl", "t.tap"},
       " Cannot write none/d.scl: No such file or directory\n",
       "reelcut: none/d.scl: No such file or directory\n"},
  };
  const Bytes tape = tapeOf(pairs(2, smallLength));
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += "[" + a + "]";
    SCOPED_TRACE(what);
    TempDir dir;
    writeFile(dir / "t.tap", tape);
    writeFile(dir / "d.trd", std::string("old"));
    writeFile(dir / "d.scl", std::string("old"));
    fs::create_directory(dir / "out");
    const RunResult r = runIn(dir, "reelcut", c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(listDir(dir.path()), (Lines{"d.scl", "d.trd", "out", "t.tap"}));
    EXPECT_TRUE(listDir(dir / "out").empty());
    EXPECT_EQ(readFile(dir / "t.tap"), tape);
    EXPECT_EQ(readFile(dir / "d.trd"), bytesOf("old"));
    EXPECT_EQ(readFile(dir / "d.scl"), bytesOf("old"));
  }
}

TEST(ReelcutDisk, ImageThatIsALinkToTheTapeIsRefused) {
  if (runningUnderEmulator()) GTEST_SKIP() << "links are POSIX-only here";
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    TempDir dir;
    const Bytes tape = tapeOf(pairs(2, smallLength));
    writeFile(dir / "t.tap", tape);
    if (hard) {
      fs::create_hard_link(dir / "t.tap", dir / "d.trd");
    } else {
      fs::create_symlink("t.tap", dir / "d.trd");
    }
    const RunResult r = runIn(dir, "reelcut", {"--trd", "d.trd", "t.tap"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, " Cannot write d.trd: It is the tape being read\n");
    EXPECT_EQ(r.err, "reelcut: d.trd: it is the tape being read; no file written over it\n");
    EXPECT_EQ(listDir(dir.path()), (Lines{"d.trd", "t.tap"}));
    EXPECT_EQ(readFile(dir / "t.tap"), tape);
    EXPECT_EQ(fs::is_symlink(dir / "d.trd"), !hard);
  }
}

// An image that cannot be stored whole leaves the image of an earlier run as
// it was, and no fresh file beside it.
TEST(ReelcutDisk, FailedWriteLeavesTheEarlierImage) {
  if (runningUnderEmulator()) GTEST_SKIP() << "file size limits are POSIX-only";
  for (const bool trd : {false, true}) {
    SCOPED_TRACE(trd ? "trd" : "scl");
    TempDir dir;
    const std::vector<Pair> list = {{"a", 30000}, {"b", 30000}};
    writeFile(dir / "t.tap", tapeOf(list));
    writeFile(dir / "d", std::string("earlier image"));
    RunOptions options;
    options.fileSizeLimit = 50000;  // the image holds 60,000 bytes or more
    const RunResult r = runIn(dir, "reelcut", {trd ? "--trd" : "--scl", "d", "t.tap"}, options);
    EXPECT_EQ(r.status, 1);
    const std::string tooLarge = systemReason(FileError{EFBIG, FileOp::Write, false});
    EXPECT_EQ(r.out,
              "Code file   : a         Lenght:  30000  bytes. Start1:  30000 Start2:  7\n"
              "Code file   : b         Lenght:  30000  bytes. Start1:  30001 Start2:  7\n"
              " Cannot write d: " +
                  tooLarge + "\n");
    EXPECT_EQ(r.err, "reelcut: d: " + reportReason(FileError{EFBIG, FileOp::Write, false}) + "\n");
    EXPECT_EQ(listDir(dir.path()), (Lines{"d", "t.tap"}));
    EXPECT_EQ(readFile(dir / "d"), bytesOf("earlier image"));
  }
}

// SIGTERM in the middle of the walk: the listing so far, no image, no fresh
// file, and the image of an earlier run as it was.
TEST(ReelcutDisk, SigtermLeavesNoImage) {
  if (runningUnderEmulator()) GTEST_SKIP() << "signals are POSIX-only";
  constexpr std::size_t kPairs = 20000;
  TapeBuilder tape;
  for (std::size_t i = 0; i < kPairs; ++i) tape.pair(3, "n", {});
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an earlier image" : "a new image");
    TempDir dir;
    writeFile(dir / "long.tap", tape.bytes());
    if (existing) writeFile(dir / "d.trd", std::string("earlier image"));
    RunOptions options;
    options.interruptWhenOutputHas = "Code file";
    options.interruptSignal = SIGTERM;
    options.timeout = std::chrono::seconds(120);
    const RunResult r = runIn(dir, "reelcut", {"--trd", "d.trd", "long.tap"}, options);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    std::size_t listed = 0;
    for (std::size_t at = 0; (at = r.out.find("Code file", at)) != std::string::npos; ++at) {
      ++listed;
    }
    EXPECT_LT(listed, kPairs) << "the signal came after the whole tape";
    EXPECT_EQ(listDir(dir.path()), (existing ? Lines{"d.trd", "long.tap"} : Lines{"long.tap"}));
    if (existing) {
      EXPECT_EQ(readFile(dir / "d.trd"), bytesOf("earlier image"));
    }
  }
}

// scl2trd (fuse-emulator-utils) turns the SCL image of a tape into the TRD
// image reelcut writes of the same tape, but for the label and the mark it
// leaves in track 0, sector 9, both its own.
TEST(ReelcutDisk, Scl2trdMakesTheTrdOfTheScl) {
  if (!haveCommand("scl2trd")) GTEST_SKIP() << "scl2trd (fuse-emulator-utils) not installed";
  TempDir dir;
  writeFile(dir / "t.tap", tapeOf({{"screen", 6912}, {"prog", 300}, {"empty", 0}, {"big", 65280}}));
  ASSERT_EQ(runIn(dir, "reelcut", {"--scl", "d.scl", "t.tap"}).status, 0);
  ASSERT_EQ(runIn(dir, "reelcut", {"--trd", "d.trd", "t.tap"}).status, 0);
  const RunResult convert = runCommandIn(dir, {"scl2trd", "d.scl", "theirs.trd"});
  ASSERT_EQ(convert.status, 0) << convert.out << convert.err;
  const Bytes theirs = readFile(dir / "theirs.trd");
  const Bytes ours = readFile(dir / "d.trd");
  ASSERT_EQ(theirs.size(), ours.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < ours.size() && differing < 20; ++i) {
    const bool own = (i >= 2048 + 0xF5 && i <= 2048 + 0xFC) || (i >= 9 * 256 && i < 10 * 256);
    if (own || theirs[i] == ours[i]) continue;
    ADD_FAILURE() << "byte 0x" << std::hex << i << ": ours 0x" << int{ours[i]} << ", scl2trd 0x"
                  << int{theirs[i]};
    ++differing;
  }
}

TEST(ReelcutDisk, HelpNamesBothOptions) {
  TempDir dir;
  const RunResult help = runIn(dir, "reelcut", {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"\n  --scl DISK ", "\n  --trd DISK "}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace zx::test
