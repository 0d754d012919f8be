// Several tapes in one run, as a user gives them: `--trd DISK TAPE...` and
// `--scl DISK TAPE...` put the files of every tape on one image, the counter
// running on from tape to tape; `--list TAPE...` lists each tape as its own
// split would. Each tape's listing comes under a line that names it, a tape
// that cannot be read stops nothing but itself, and a parameter that is no
// tape is refused before anything is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/disk_image.hpp"
#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"
#include "tests/support/tzx_builder.hpp"

namespace zx::test {
namespace {

using Lines = std::vector<std::string>;

std::string codeLine(const std::string& name, std::size_t length, std::uint16_t start1) {
  std::string padded = name;
  padded.resize(10, ' ');
  return "Code file   : " + padded + "Lenght:  " + std::to_string(length) +
         "  bytes. Start1:  " + std::to_string(start1) + " Start2:  0\n";
}

std::string heading(const std::string& tape) {
  return "Tape        : " + tape + "\n";
}

// One code pair of a test tape.
struct Code {
  std::string name;
  std::size_t length;
};

// Adds the pairs of `codes` to `tape`, their data and start drawn from
// `seed` + 1 on.
void addCodes(TapeBuilder& tape, const std::vector<Code>& codes, std::uint8_t seed) {
  for (const Code& code : codes) {
    ++seed;
    tape.pair(3, code.name, patternBytes(code.length, seed), seed);
  }
}

std::string listingOf(const std::vector<Code>& codes, std::uint8_t seed) {
  std::string out;
  for (const Code& code : codes) out += codeLine(code.name, code.length, ++seed);
  return out;
}

// The TZX form of the TAP image `tap`: each block as a standard speed block.
Bytes tzxOf(const Bytes& tap) {
  TzxBuilder tzx;
  for (std::size_t at = 0; at + 2 <= tap.size();) {
    const std::size_t length = tap[at] | tap[at + 1] << 8;
    tzx.standard(Bytes(tap.begin() + static_cast<std::ptrdiff_t>(at + 2),
                       tap.begin() + static_cast<std::ptrdiff_t>(at + 2 + length)));
    at += 2 + length;
  }
  return tzx.bytes();
}

// Two and three tapes, TAP and TZX, on one image: the image holds what one
// tape of all their pairs gives, so the counter runs on over the whole image,
// and each listing stands under the line that names its tape.
TEST(ReelcutTapes, SeveralTapesOnOneImage) {
  const std::vector<Code> a = {{"alpha", 300}, {"beta", 0}};
  const std::vector<Code> b = {{"gamma", 6912}};
  const std::vector<Code> c = {{"delta", 1}, {"eps", 513}};
  TapeBuilder tapeA, tapeB, tapeC, all;
  addCodes(tapeA, a, 10);
  addCodes(tapeB, b, 20);
  tapeB.block(0xFF, patternBytes(5));  // a block outside any pair: listed, no file
  addCodes(tapeC, c, 30);
  addCodes(all, a, 10);
  addCodes(all, b, 20);
  all.block(0xFF, patternBytes(5));
  addCodes(all, c, 30);
  const std::string otherLine = "Other block :           Lenght:  5  bytes. Flag:  255\n";
  const struct {
    const char* what;
    Lines tapes;
    std::string out;
  } cases[] = {
      {"two tapes",
       {"a.tap", "b.tap"},
       heading("a.tap") + listingOf(a, 10) + heading("b.tap") + listingOf(b, 20) + otherLine},
      {"three tapes, one of them TZX",
       {"a.tap", "b.tap", "c.tzx"},
       heading("a.tap") + listingOf(a, 10) + heading("b.tap") + listingOf(b, 20) + otherLine +
           heading("c.tzx") + listingOf(c, 30)},
  };
  for (const auto& c : cases) {
    for (const char* option : {"--trd", "--scl"}) {
      SCOPED_TRACE(std::string(c.what) + " " + option);
      TempDir dir, oneTape;
      writeFile(dir / "a.tap", tapeA.bytes());
      writeFile(dir / "b.tap", tapeB.bytes());
      writeFile(dir / "c.tzx", tzxOf(tapeC.bytes()));
      Bytes whole = all.bytes();
      if (c.tapes.size() == 2) whole = TapeBuilder(tapeA).raw(tapeB.bytes()).bytes();
      writeFile(oneTape / "all.tap", whole);
      Lines args = {option, "disk.img"};
      args.insert(args.end(), c.tapes.begin(), c.tapes.end());
      const RunResult r = runIn(dir, "reelcut", args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(listDir(dir.path()), (Lines{"a.tap", "b.tap", "c.tzx", "disk.img"}));
      const RunResult single = runIn(oneTape, "reelcut", {option, "disk.img", "all.tap"});
      ASSERT_EQ(single.status, 0) << single.err;
      EXPECT_TRUE(readFile(dir / "disk.img") == readFile(oneTape / "disk.img"));
    }
  }
}

// A tape that cannot be opened, is cut short or is no TZX image stops only
// itself: its reason on standard error, the others read, the image written
// with what came, status 1. Names go on counting over all the tapes.
TEST(ReelcutTapes, ATapeThatFailsStopsOnlyItself) {
  TempDir dir, oneTape;
  TapeBuilder first, cut, last;
  addCodes(first, {{"one", 10}}, 1);
  addCodes(cut, {{"two", 40}}, 2);
  cut.cut(20);
  addCodes(last, {{"three", 3}}, 3);
  writeFile(dir / "first.tap", first.bytes());
  writeFile(dir / "cut.tap", cut.bytes());
  writeFile(dir / "last.tap", last.bytes());
  writeFile(dir / "bad.tzx", std::string("not a TZX image"));
  const RunResult r =
      runIn(dir, "reelcut",
            {"--trd", "d.trd", "first.tap", "none.tap", "cut.tap", "bad.tzx", "last.tap"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, heading("first.tap") + codeLine("one", 10, 2) + heading("none.tap") +
                       " No infile or no tap format !\n" + heading("cut.tap") +
                       codeLine("two", 40, 3) + " Tape ends inside a block\n" + heading("bad.tzx") +
                       " No infile or no tap format !\n" + heading("last.tap") +
                       codeLine("three", 3, 4));
  EXPECT_EQ(r.err,
            "reelcut: none.tap: No such file or directory\n"
            "reelcut: cut.tap: the tape ends inside a block\n"
            "reelcut: bad.tzx: not a TZX tape\n");
  // The image holds what the three tapes gave, the cut pair with the bytes
  // that came, named on from the first.
  DiskCatalogue catalogue;
  DiskReadError error;
  const Bytes image = readFile(dir / "d.trd");
  ASSERT_TRUE(readDiskImage(image, &catalogue, &error));
  Lines names;
  for (const DiskEntry& entry : catalogue.entries) {
    names.emplace_back(entry.descriptor.name.begin(), entry.descriptor.name.end());
  }
  ASSERT_EQ(names, (Lines{"one    0", "two    1", "three  2"}));
  EXPECT_EQ(
      Bytes(catalogue.entries[1].dataArea.begin(), catalogue.entries[1].dataArea.begin() + 40), [] {
        Bytes arrived = patternBytes(40, 3);
        std::fill(arrived.begin() + 21, arrived.end(), 0);
        return arrived;
      }());
}

// Listing several tapes lists each as its own split would, its names
// counted from the start (the pair too long for a file names its file on
// standard error); listing them as an image would take them, the names run
// on. Nothing is written either way.
TEST(ReelcutTapes, ListingSeveralTapes) {
  TempDir dir;
  TapeBuilder a, b;
  addCodes(a, {{"one", 1}, {"two", 2}}, 0);
  addCodes(b, {{"huge", 65281}}, 5);
  writeFile(dir / "a.tap", a.bytes());
  writeFile(dir / "b.tap", b.bytes());
  const std::string out = heading("a.tap") + codeLine("one", 1, 1) + codeLine("two", 2, 2) +
                          heading("b.tap") + codeLine("huge", 65281, 6) +
                          " Too long for a Hobeta file\n";
  const std::string tooLong = " bytes are too long for a Hobeta file (at most 65280)\n";
  const struct {
    Lines args;
    std::string err;
  } cases[] = {
      {{"--list", "a.tap", "b.tap"}, "reelcut: huge___0.$C: 65281" + tooLong},
      {{"--list", "-n", "a.tap", "b.tap"}, "reelcut: huge___0.$C: 65281" + tooLong},
      {{"--list", "--trd", "d.trd", "a.tap", "b.tap"}, "reelcut: huge___2.$C: 65281" + tooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const RunResult r = runIn(dir, "reelcut", c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(listDir(dir.path()), (Lines{"a.tap", "b.tap"}));
  }
  // One tape keeps its listing as it was, with no line naming it.
  const RunResult one = runIn(dir, "reelcut", {"--list", "a.tap"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out, codeLine("one", 1, 1) + codeLine("two", 2, 2));
}

// Every parameter passes the tape name test before anything is read, and an
// image that is one of the tapes is refused before a pair is listed: a line
// on standard error, status 1, nothing written.
TEST(ReelcutTapes, RefusedBeforeAnythingIsRead) {
  const std::string notATape = ": the name does not end in .tap, .tzx, .scl or .trd; with ";
  const std::string every = " every parameter after the options is a tape or a disk image\n";
  const struct {
    Lines args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--trd", "d.trd", "a.tap", "notes.txt", "b.tap"},
       "",
       "reelcut: notes.txt" + notATape + "--trd" + every},
      {{"--scl", "d.scl", "/n", "a.tap", "b.tap", "x"},
       "",
       "reelcut: x" + notATape + "--scl" + every},
      {{"--list", "a.tap", "b"}, "", "reelcut: b" + notATape + "--list" + every},
      {{"--list", "--scl", "d.scl", "a.TAPE", "b.tap"},
       "",
       "reelcut: a.TAPE" + notATape + "--scl" + every},
      // The word the forms take as OUTNAME, as it always was.
      {{"--trd", "d.trd", "a.tap", "new"},
       "",
       "reelcut: OUTNAME new: a disk image holds no PC file names; give none with --trd\n"},
      // The image is never one of the tapes.
      {{"--trd", "b.tap", "a.tap", "b.tap"},
       heading("a.tap") + " Cannot write b.tap: It is the tape being read\n",
       "reelcut: b.tap: it is the tape being read; no file written over it\n"},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += "[" + a + "]";
    SCOPED_TRACE(what);
    TempDir dir;
    const Bytes a = TapeBuilder().pair(3, "a", {1}).bytes();
    const Bytes b = TapeBuilder().pair(3, "b", {2}).bytes();
    writeFile(dir / "a.tap", a);
    writeFile(dir / "b.tap", b);
    const RunResult r = runIn(dir, "reelcut", c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(listDir(dir.path()), (Lines{"a.tap", "b.tap"}));
    EXPECT_EQ(readFile(dir / "a.tap"), a);
    EXPECT_EQ(readFile(dir / "b.tap"), b);
  }
}

}  // namespace
}  // namespace zx::test
