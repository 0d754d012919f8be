// reelcut --tap OUT.tap run as a user runs it: the files of a tape or of a
// disk image as one TAP image of header-and-data pairs, and no Hobeta file;
// a tape's pairs as it holds them, a disk file's from its entry; the round
// trips through a disk image and back; tzxlist reading what it writes; the
// refusals, and the image written whole or not at all, never over an input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/scl.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"
#include "formats/trdos.hpp"
#include "platform/errors.hpp"
#include "tests/formats/disk_files.hpp"
#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"
#include "tests/support/tzx_builder.hpp"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// One pair of a test tape.
struct Pair {
  std::uint8_t kind;
  std::string name;
  Bytes data;
  std::uint16_t start1;
  std::uint16_t start2;
};

// The files a disk keeps whole, as a tape holds them: a program with its
// line and variables, one without a line, code, both kinds of array (the
// ROM's 32768 as the second parameter of all three), names of at most seven
// characters, which a disk keeps with a blank after them.
std::vector<Pair> diskablePairs() {
  return {
      {0, "basic", patternBytes(495, 1), 300, 360},
      {0, "noline", patternBytes(40, 2), 32768, 40},
      {3, "screen", patternBytes(6912, 3), 16384, 32768},
      {1, "ndata", patternBytes(35, 4), 0x8200, 32768},
      {2, "cdata", patternBytes(55, 5), 0xC1FF, 32768},
      {3, "empty", {}, 30000, 32768},
  };
}

Bytes tapeOf(const std::vector<Pair>& pairs) {
  TapeBuilder tape;
  for (const Pair& pair : pairs)
    tape.pair(pair.kind, pair.name, pair.data, pair.start1, pair.start2);
  return tape.bytes();
}

TEST(ReelcutTap, ATapesPairsAsItHoldsThemAndNoHobetaFile) {
  const std::vector<Pair> pairs = diskablePairs();
  // Blocks outside any pair, which a TAP of pairs leaves out, and a pair
  // whose data checksum is wrong, kept as the tape has it.
  Bytes badSum = TapeBuilder().pair(3, "badsum", patternBytes(10), 1, 2).bytes();
  badSum.back() ^= 0x55;
  TapeBuilder tape;
  tape.block(0xFF, patternBytes(20)).raw(tapeOf(pairs)).block(0x42, {1, 2, 3}).raw(badSum);
  const Bytes expected = tapeOf(pairs);
  TempDir dir;
  writeFile(dir / "t.tap", tape.bytes());
  TempDir splitDir;
  writeFile(splitDir / "t.tap", tape.bytes());
  const RunResult split = runIn(splitDir, "reelcut", {"t.tap"});
  const RunResult r = runIn(dir, "reelcut", {"--tap", "out.tap", "t.tap"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, split.out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(listDir(dir.path()), (Lines{"out.tap", "t.tap"}));
  Bytes withBadSum = expected;
  withBadSum.insert(withBadSum.end(), badSum.begin(), badSum.end());
  EXPECT_EQ(readFile(dir / "out.tap"), withBadSum);
  // A TZX tape of the same blocks gives the same TAP image.
  TzxBuilder tzx;
  const Bytes& tap = tape.bytes();
  for (std::size_t at = 0; at + 2 <= tap.size();) {
    const std::size_t length = tap[at] | tap[at + 1] << 8;
    tzx.turbo(Bytes(tap.begin() + static_cast<std::ptrdiff_t>(at + 2),
                    tap.begin() + static_cast<std::ptrdiff_t>(at + 2 + length)));
    at += 2 + length;
  }
  writeFile(dir / "t.tzx", tzx.bytes());
  const RunResult fromTzx = runIn(dir, "reelcut", {"--tap", "tzx.tap", "t.tzx"});
  EXPECT_EQ(fromTzx.status, 0) << fromTzx.err;
  EXPECT_EQ(readFile(dir / "tzx.tap"), withBadSum);
}

// A TAP block holds more than a Hobeta file: a pair of 65,281 to 65,533
// bytes goes onto the TAP image whole.
TEST(ReelcutTap, PairsTooLongForAHobetaFileFitATap) {
  const std::vector<Pair> pairs = {{3, "long", patternBytes(65533, 6), 0, 32768},
                                   {3, "after", patternBytes(5, 7), 1, 32768}};
  TempDir dir;
  writeFile(dir / "t.tap", tapeOf(pairs));
  const RunResult r = runIn(dir, "reelcut", {"--tap", "out.tap", "t.tap"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Code file   : long      Lenght:  65533  bytes. Start1:  0 Start2:  32768\n"
            "Code file   : after     Lenght:  5  bytes. Start1:  1 Start2:  32768\n");
  EXPECT_EQ(readFile(dir / "out.tap"), tapeOf(pairs));
}

// The TAP block of a disk file: its header as tapeHeaderOfDiskFile gives it,
// its first bytes, both checksums made.
Bytes tapOfDiskFiles(const std::vector<TrdosFile>& files) {
  Bytes tap;
  for (const TrdosFile& file : files) {
    if (file.descriptor.name[0] == kTrdosDeletedMark) continue;
    const TapeHeader header = tapeHeaderOfDiskFile(file.descriptor, file.dataArea);
    const auto encoded = encodeTapeHeader(header);
    appendTapBlock(makeTapBlock(kTapFlagHeader, encoded), tap);
    appendTapBlock(makeTapBlock(kTapFlagData, Bytes(file.dataArea.begin(),
                                                    file.dataArea.begin() + header.length)),
                   tap);
  }
  return tap;
}

// A file of a disk that no tape made: type "#".
TrdosFile sequentialFile() {
  TrdosFile file;
  file.descriptor.name = {'s', 'e', 'q', ' ', ' ', ' ', ' ', ' '};
  file.descriptor.type = '#';
  file.descriptor.start = 7;
  file.descriptor.length = 300;
  file.descriptor.sectors = 2;
  file.dataArea = patternBytes(512, 8);
  return file;
}

TEST(ReelcutTap, TheFilesOfADiskImageAsTheirEntriesSay) {
  std::vector<TrdosFile> files = {tapeFile(0, "basic", 495, 300, 360, 1, '7'),
                                  tapeFile(3, "gone", 100, 1, 0, 2), sequentialFile(),
                                  tapeFile(2, "cdata", 55, 0xC1FF, 0, 3)};
  files[1].descriptor.name[0] = kTrdosDeletedMark;
  TrdBuilder trd("d");
  SclBuilder scl;
  for (const TrdosFile& file : files) {
    trd.add(file.descriptor, file.dataArea);
    scl.add(file.descriptor, file.dataArea);
  }
  const Bytes expected = tapOfDiskFiles(files);
  for (const bool isTrd : {true, false}) {
    SCOPED_TRACE(isTrd ? "trd" : "scl");
    TempDir dir;
    writeFile(dir / "d.img", isTrd ? trd.image() : scl.image());
    const RunResult list = runIn(dir, "reelcut", {"--list", "d.img"});
    const RunResult r = runIn(dir, "reelcut", {"--tap", "out.tap", "d.img"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, list.out);
    EXPECT_EQ(listDir(dir.path()), (Lines{"d.img", "out.tap"}));
    EXPECT_EQ(readFile(dir / "out.tap"), expected);
  }
  // The program keeps its line and variables, the "#" file is code.
  const TapeHeader program = tapeHeaderOfDiskFile(files[0].descriptor, files[0].dataArea);
  EXPECT_EQ(program.start1, 300);
  EXPECT_EQ(program.start2, 360);
  EXPECT_EQ(tapeHeaderOfDiskFile(files[2].descriptor, files[2].dataArea).type, 3);
}

// tzxlist (fuse-emulator-utils) reads the TAP image of a disk as the files
// it held: the program with its line, the code, the array.
TEST(ReelcutTap, TzxlistReadsTheTapOfADisk) {
  if (!haveCommand("tzxlist")) GTEST_SKIP() << "tzxlist (fuse-emulator-utils) not installed";
  TrdBuilder trd("d");
  for (const TrdosFile& file :
       {tapeFile(0, "basic", 495, 300, 360), tapeFile(3, "scr", 6912, 16384, 0),
        tapeFile(2, "cdata", 55, 0xC1FF, 0)}) {
    trd.add(file.descriptor, file.dataArea);
  }
  TempDir dir;
  writeFile(dir / "d.trd", trd.image());
  ASSERT_EQ(runIn(dir, "reelcut", {"--tap", "out.tap", "d.trd"}).status, 0);
  const RunResult listed = runCommandIn(dir, {"tzxlist", "out.tap"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  for (const char* text :
       {"Program: \"basic     \" LINE 300", "Length: 495, includes variable length: 135",
        "Bytes: \"scr       \" SCREEN$", "Character Array: \"cdata     \" DATA A$()",
        "Checksum: 0x"}) {
    EXPECT_NE(listed.out.find(text), std::string::npos) << text << "\n" << listed.out;
  }
  EXPECT_EQ(listed.out.find("FAIL"), std::string::npos) << listed.out;
}

// A tape through --trd or --scl and back through --tap gives the same pairs
// (its names unnumbered, as /n keeps them); the blocks outside any pair
// stay behind.
TEST(ReelcutTap, ATapeThroughADiskAndBackGivesTheSamePairs) {
  std::vector<Pair> pairs = diskablePairs();
  if (haveCommand("zmakebas")) {
    TempDir tools;
    writeFile(tools / "p.bas", std::string("10 PRINT \"HELLO\"\n20 GO TO 10\n"));
    const RunResult made =
        runCommandIn(tools, {"zmakebas", "-a", "10", "-n", "hello", "-o", "hello.tap", "p.bas"});
    ASSERT_EQ(made.status, 0) << made.err;
    const Bytes tap = readFile(tools / "hello.tap");
    // Its one pair: the header block at 0, the data block after it.
    const TapeHeader header = decodeTapeHeader(std::span(tap).subspan(3, kTapeHeaderSize));
    pairs.push_back({header.type, "hello",
                     Bytes(tap.begin() + 24, tap.begin() + 24 + header.length), header.start1,
                     header.start2});
  }
  TapeBuilder tape;
  tape.raw(tapeOf(pairs)).block(0xFF, patternBytes(30));
  for (const char* option : {"--trd", "--scl"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    writeFile(dir / "t.tap", tape.bytes());
    const RunResult toDisk = runIn(dir, "reelcut", {option, "d.img", "/n", "t.tap"});
    ASSERT_EQ(toDisk.status, 0) << toDisk.err;
    const RunResult back = runIn(dir, "reelcut", {"--tap", "back.tap", "d.img"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(readFile(dir / "back.tap"), tapeOf(pairs));
  }
}

// With --headerless a data block outside any pair goes onto the TAP image
// as the code file a split makes of it: a header made for it (code, named
// from the tape's file name, start 0, 32768), then the block as it stands.
TEST(ReelcutTap, AHeaderlessBlockGetsAHeader) {
  const Bytes code = patternBytes(300, 9);
  TapeBuilder tape;
  tape.block(kTapFlagData, code).pair(3, "after", patternBytes(5, 1), 1, 32768);
  TempDir dir;
  writeFile(dir / "game.tap", tape.bytes());
  const RunResult r = runIn(dir, "reelcut", {"--headerless", "--tap", "out.tap", "game.tap"});
  EXPECT_EQ(r.status, 0) << r.err;
  Bytes expected = tapeOf({{3, "game", code, 0, 32768}});
  const Bytes after = tapeOf({{3, "after", patternBytes(5, 1), 1, 32768}});
  expected.insert(expected.end(), after.begin(), after.end());
  EXPECT_EQ(readFile(dir / "out.tap"), expected);
  // Without the option it stays behind.
  const RunResult without = runIn(dir, "reelcut", {"--tap", "plain.tap", "game.tap"});
  EXPECT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(readFile(dir / "plain.tap"), after);
}

// Several inputs, tapes and images, onto one TAP image in the order given.
TEST(ReelcutTap, SeveralInputsOntoOneTap) {
  const std::vector<Pair> first = {{3, "one", patternBytes(10, 1), 1, 32768}};
  const std::vector<Pair> second = {{3, "two", patternBytes(20, 2), 2, 32768}};
  TempDir dir;
  writeFile(dir / "a.tap", tapeOf(first));
  writeFile(dir / "b.tap", tapeOf(second));
  ASSERT_EQ(runIn(dir, "reelcut", {"--trd", "b.trd", "/n", "b.tap"}).status, 0);
  const RunResult r = runIn(dir, "reelcut", {"--tap", "all.tap", "a.tap", "b.trd", "a.tap"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Tape        : a.tap\n"
            "Code file   : one       Lenght:  10  bytes. Start1:  1 Start2:  32768\n"
            "Tape        : b.trd\n"
            "Code file   : two       Lenght:  20  bytes. Start1:  2\n"
            "Disk        : b         Free:  2543  sectors.\n"
            "Tape        : a.tap\n"
            "Code file   : one       Lenght:  10  bytes. Start1:  1 Start2:  32768\n");
  const Bytes one = tapeOf(first);
  const Bytes two = tapeOf(second);
  Bytes expected = one;
  expected.insert(expected.end(), two.begin(), two.end());
  expected.insert(expected.end(), one.begin(), one.end());
  EXPECT_EQ(readFile(dir / "all.tap"), expected);
}

// A disk file whose sectors hold fewer bytes than its length makes no tape
// file; the others still go on.
TEST(ReelcutTap, ADiskFileLongerThanItsSectorsIsLeftOut) {
  TrdosFile shortFile = tapeFile(3, "short", 300, 1, 0);
  shortFile.descriptor.length = 600;  // two sectors hold 512
  const TrdosFile after = tapeFile(3, "after", 10, 2, 0);
  TrdBuilder trd("d");
  trd.add(shortFile.descriptor, shortFile.dataArea);
  trd.add(after.descriptor, after.dataArea);
  TempDir dir;
  writeFile(dir / "d.trd", trd.image());
  const RunResult r = runIn(dir, "reelcut", {"--tap", "out.tap", "d.trd"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Code file   : short     Lenght:  600  bytes. Start1:  1\n"
            " Fewer bytes on the disk than its length\n"
            "Code file   : after     Lenght:  10  bytes. Start1:  2\n"
            "Disk        : d         Free:  2541  sectors.\n");
  EXPECT_EQ(r.err,
            "reelcut: short__0.$C: 600 bytes long, but its sectors hold 512; no tape file made "
            "of it\n");
  EXPECT_EQ(readFile(dir / "out.tap"), tapOfDiskFiles({after}));
  // A split writes its Hobeta file as its entry stands.
  const RunResult split = runIn(dir, "reelcut", {"d.trd"});
  EXPECT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(readFile(dir / "short__0.$C").size(), 17u + 512);
}

// Refused before anything is read or written: a line on standard error,
// status 1.
TEST(ReelcutTap, RefusedCommandLines) {
  const struct {
    Lines args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--tap", "o.tap", "t.tap", "new"},
       "",
       "reelcut: OUTNAME new: a TAP image holds no PC file names; give none with --tap\n"},
      {{"--tap", "o.tap", "--trd", "d.trd", "t.tap"},
       "",
       "reelcut: --tap and --trd do not go together: the files go to one output at a time\n"},
      {{"--scl", "d.scl", "--tap", "o.tap", "t.tap"},
       "",
       "reelcut: --scl and --tap do not go together: the files go to one output at a time\n"},
      {{"-d", "out", "--tap", "o.tap", "t.tap"},
       "",
       "reelcut: --directory and --tap do not go together: a TAP image is written where its "
       "name says\n"},
      {{"--tap"}, "", "reelcut: --tap: no value follows the option\n"},
      {{"--tap", "t.tap", "t.tap"},
       " Cannot write t.tap: It is the tape being read\n",
       "reelcut: t.tap: it is the tape being read; no file written over it\n"},
      {{"--tap", "d.trd", "d.trd"},
       " Cannot write d.trd: It is the tape being read\n",
       "reelcut: d.trd: it is the tape being read; no file written over it\n"},
      {{"--tap", "out", "t.tap"},
       " Cannot write out: " + systemReason(FileError{EISDIR, FileOp::Create, false}) + "\n",
       "reelcut: out: Is a directory\n"},
  };
  const Bytes tape = tapeOf({{3, "code", patternBytes(10), 1, 2}});
  TrdBuilder trd("d");
  const TrdosFile file = tapeFile(3, "code", 10, 1, 0);
  trd.add(file.descriptor, file.dataArea);
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += "[" + a + "]";
    SCOPED_TRACE(what);
    TempDir dir;
    writeFile(dir / "t.tap", tape);
    writeFile(dir / "d.trd", trd.image());
    writeFile(dir / "o.tap", std::string("old"));
    fs::create_directory(dir / "out");
    const RunResult r = runIn(dir, "reelcut", c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(listDir(dir.path()), (Lines{"d.trd", "o.tap", "out", "t.tap"}));
    EXPECT_EQ(readFile(dir / "t.tap"), tape);
    EXPECT_EQ(readFile(dir / "d.trd"), trd.image());
    EXPECT_EQ(readFile(dir / "o.tap"), bytesOf("old"));
  }
}

// An existing TAP image is replaced by a run that writes it whole, and kept
// as it was by one that cannot; --list writes none.
TEST(ReelcutTap, TheImageIsWrittenWholeOrNotAtAll) {
  const std::vector<Pair> pairs = {{3, "a", patternBytes(30000, 1), 1, 32768},
                                   {3, "b", patternBytes(30000, 2), 2, 32768}};
  TempDir dir;
  writeFile(dir / "t.tap", tapeOf(pairs));
  writeFile(dir / "o.tap", std::string("earlier image"));
  const RunResult listed = runIn(dir, "reelcut", {"--list", "--tap", "o.tap", "t.tap"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(readFile(dir / "o.tap"), bytesOf("earlier image"));
  if (!runningUnderEmulator()) {
    RunOptions options;
    options.fileSizeLimit = 50000;  // the image holds 60,050 bytes
    const RunResult r = runIn(dir, "reelcut", {"--tap", "o.tap", "t.tap"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "reelcut: o.tap: " + reportReason(FileError{EFBIG, FileOp::Write, false}) + "\n");
    EXPECT_EQ(listDir(dir.path()), (Lines{"o.tap", "t.tap"}));
    EXPECT_EQ(readFile(dir / "o.tap"), bytesOf("earlier image"));
  }
  const RunResult r = runIn(dir, "reelcut", {"--tap", "o.tap", "t.tap"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, listed.out);
  EXPECT_EQ(readFile(dir / "o.tap"), tapeOf(pairs));
  EXPECT_EQ(listDir(dir.path()), (Lines{"o.tap", "t.tap"}));
}

// An image that stands is replaced only by a run that read its inputs to
// the end: after a tape cut short or an image that cannot be read it stays,
// and standard error says so last; where none stood, the pairs that did
// arrive are written.
TEST(ReelcutTap, AnEarlierImageStaysAfterAnInputThatEndsEarly) {
  const Bytes whole = tapeOf({{3, "a", patternBytes(100, 1), 1, 32768}});
  Bytes cut = whole;
  cut.insert(cut.end(), whole.begin(), whole.end() - 20);
  const struct {
    const char* what;
    Lines inputs;
    std::string lastReason;
  } cases[] = {
      {"a tape cut short", {"cut.tap"}, "reelcut: cut.tap: the tape ends inside a block\n"},
      {"an image that cannot be read",
       {"whole.tap", "bad.trd"},
       "reelcut: bad.trd: the image ends inside its catalogue\n"},
  };
  for (const auto& c : cases) {
    for (const bool earlier : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (earlier ? ", over an earlier image" : ""));
      TempDir dir;
      writeFile(dir / "whole.tap", whole);
      writeFile(dir / "cut.tap", cut);
      writeFile(dir / "bad.trd", bytesOf("no disk"));
      if (earlier) writeFile(dir / "o.tap", bytesOf("earlier"));
      Lines args = {"--tap", "o.tap"};
      args.insert(args.end(), c.inputs.begin(), c.inputs.end());
      const RunResult r = runIn(dir, "reelcut", args);
      EXPECT_EQ(r.status, 1);
      if (earlier) {
        EXPECT_EQ(r.err, c.lastReason +
                             "reelcut: o.tap: left as it was; the pairs read before the failure "
                             "were not kept\n");
        EXPECT_EQ(readFile(dir / "o.tap"), bytesOf("earlier"));
      } else {
        EXPECT_EQ(r.err, c.lastReason);
        // The pair cut short comes whole in length, zeros for what is
        // missing, as its Hobeta file would.
        const Bytes written = readFile(dir / "o.tap");
        EXPECT_EQ(written.size(), c.inputs[0] == "cut.tap" ? 2 * whole.size() : whole.size());
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), written.begin()));
      }
    }
  }
}

}  // namespace
}  // namespace zx::test
