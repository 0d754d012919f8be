// The files of a disk image as TR-DOS itself stores them, run as a user runs
// reelcut: a BASIC program from zmakebas saved with an autostart line and
// with variables, one saved without a line, a code file from pasmo and both
// kinds of array, each put on a tape and through --trd and --scl, then read
// back entry by entry (the SCL through scl2trd too). The Hobeta files of a
// split of the same tape keep the headers they always had.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/disk_image.hpp"
#include "formats/hobeta.hpp"
#include "formats/tap.hpp"
#include "formats/trdos.hpp"
#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

using Lines = std::vector<std::string>;

// One file of the test tape, and the entry and sectors a TR-DOS disk holds
// for it, written out here byte by byte.
struct TapeFile {
  std::uint8_t kind = 3;
  std::string name;
  Bytes data;
  std::uint16_t start1 = 0;
  std::uint16_t start2 = 0;
};

struct Expected {
  Bytes entry;  // the 14 catalogue bytes
  Bytes area;   // the file's sectors
};

Bytes nameBytes(const std::string& name, char counter) {
  Bytes bytes(name.begin(), name.end());
  bytes.resize(7, ' ');
  bytes.push_back(static_cast<std::uint8_t>(counter));
  return bytes;
}

// A program: "B", the length with the variables, the variables' offset, the
// sectors of the program and its four autostart bytes. Anything else: its
// type letter, the first parameter, the length, and the Hobeta data area
// (the data, the tape's checksum byte, zeros).
Expected expectedOf(const TapeFile& file, char counter) {
  Expected out;
  out.entry = nameBytes(file.name, counter);
  const auto length = static_cast<std::uint16_t>(file.data.size());
  out.area = file.data;
  if (file.kind == 0) {
    out.entry.push_back('B');
    appendWord(out.entry, length);
    appendWord(out.entry, file.start2);
    for (const std::uint8_t b : {0x80, 0xAA}) out.area.push_back(b);
    appendWord(out.area, file.start1);
  } else {
    out.entry.push_back(file.kind == 3 ? 'C' : 'D');
    appendWord(out.entry, file.start1);
    appendWord(out.entry, length);
    if (length % 256 != 0) out.area.push_back(tapChecksum(kTapFlagData, file.data));
  }
  out.area.resize((out.area.size() + 255) / 256 * 256, 0);
  out.entry.push_back(static_cast<std::uint8_t>(out.area.size() / 256));
  return out;
}

Bytes tapeOf(const std::vector<TapeFile>& files) {
  TapeBuilder tape;
  for (const TapeFile& file : files) {
    tape.pair(file.kind, file.name, file.data, file.start1, file.start2);
  }
  return tape.bytes();
}

// Checks that `image` holds exactly `expected`, in order, file after file.
void expectEntries(const Bytes& image, const std::vector<Expected>& expected) {
  DiskCatalogue catalogue;
  DiskReadError error;
  ASSERT_TRUE(readDiskImage(image, &catalogue, &error)) << static_cast<int>(error.fault);
  ASSERT_EQ(catalogue.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("file " + std::to_string(i));
    const DiskEntry& entry = catalogue.entries[i];
    const auto bytes = encodeTrdosDescriptor(entry.descriptor);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected[i].entry);
    EXPECT_EQ(Bytes(entry.dataArea.begin(), entry.dataArea.end()), expected[i].area);
  }
}

// Returns the raw bytes of the BASIC program `source` as zmakebas makes it.
Bytes basicProgram(const TempDir& dir, const std::string& source) {
  writeFile(dir / "p.bas", source);
  const RunResult made = runCommandIn(dir, {"zmakebas", "-r", "-o", "p.raw", "p.bas"});
  EXPECT_EQ(made.status, 0) << made.err;
  return readFile(dir / "p.raw");
}

TEST(ReelcutDiskEntries, ProgramsCodeAndArraysAsTrdosStoresThem) {
  if (!haveCommand("zmakebas") || !haveCommand("pasmo")) {
    GTEST_SKIP() << "zmakebas or pasmo is not installed";
  }
  TempDir tools;
  const Bytes program = basicProgram(tools, "10 LET a=5\n20 PRINT a\n30 GO TO 20\n");
  // The variables area as SAVE takes it after the program: a = 5, then the
  // end mark.
  Bytes withVariables = program;
  for (const std::uint8_t b : {0x61, 0x00, 0x00, 0x05, 0x00, 0x00, 0x80}) {
    withVariables.push_back(b);
  }
  const Bytes plain = basicProgram(tools, "10 PRINT \"no line\"\n");
  writeFile(tools / "c.asm", std::string("\torg 30000\n\tld a,2\n\tout (254),a\n\tret\n"));
  const RunResult assembled = runCommandIn(tools, {"pasmo", "--bin", "c.asm", "c.bin"});
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  const Bytes code = readFile(tools / "c.bin");

  const auto programLength = static_cast<std::uint16_t>(program.size());
  const auto plainLength = static_cast<std::uint16_t>(plain.size());
  const std::vector<TapeFile> files = {
      {0, "run", withVariables, 10, programLength},      // LINE 10, variables after it
      {0, "plain", plain, 32768, plainLength},           // no autostart line
      {3, "code", code, 30000, 32768},                   // CODE 30000,5
      {1, "nums", patternBytes(23, 1), 0x8200, 32768},   // DIM b(4): number array b
      {2, "chars", patternBytes(11, 2), 0xC100, 32768},  // DIM a$(8): character array a$
      {0, "fill", patternBytes(252, 3), 1, 252},         // four bytes more: one sector still
      {0, "over", patternBytes(253, 4), 1, 253},         // and two here
  };
  std::vector<Expected> expected;
  for (std::size_t i = 0; i < files.size(); ++i) {
    expected.push_back(expectedOf(files[i], static_cast<char>('0' + i)));
  }
  // The entries above, spelled out for the program with its line and for the
  // code file.
  ASSERT_EQ(expected[0].entry[8], 'B');
  ASSERT_EQ(readWord(expected[0].entry, 9), withVariables.size());
  ASSERT_EQ(readWord(expected[0].entry, 11), program.size());
  ASSERT_EQ(expected[2].entry,
            (Bytes{'c', 'o', 'd', 'e', ' ', ' ', ' ', '2', 'C', 0x30, 0x75, 5, 0, 1}));
  ASSERT_EQ(expected[5].entry[13], 1);
  ASSERT_EQ(expected[6].entry[13], 2);

  TempDir dir;
  writeFile(dir / "t.tap", tapeOf(files));
  for (const char* option : {"--trd", "--scl"}) {
    SCOPED_TRACE(option);
    const RunResult r = runIn(dir, "reelcut", {option, "d.img", "t.tap"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expectEntries(readFile(dir / "d.img"), expected);
    if (std::string(option) == "--scl" && haveCommand("scl2trd")) {
      // An independent reader of the SCL image sees the same files.
      const RunResult converted = runCommandIn(dir, {"scl2trd", "d.img", "theirs.trd"});
      ASSERT_EQ(converted.status, 0) << converted.out << converted.err;
      expectEntries(readFile(dir / "theirs.trd"), expected);
    }
  }

  // A split of the same tape writes the Hobeta files it always wrote: the
  // program's start word is its length, its data area the tape's bytes.
  TempDir splitDir;
  writeFile(splitDir / "t.tap", tapeOf(files));
  ASSERT_EQ(runIn(splitDir, "reelcut", {"t.tap"}).status, 0);
  const Bytes hobeta = readFile(splitDir / "run____0.$B");
  const auto length = static_cast<std::uint16_t>(withVariables.size());
  EXPECT_EQ(decodeHobetaHeader(hobeta),
            buildHobetaHeader(0, {{'r', 'u', 'n', ' ', ' ', ' ', ' '}}, length, 10, '0'));
  Bytes area = hobetaDataArea(withVariables, tapChecksum(kTapFlagData, withVariables));
  EXPECT_EQ(Bytes(hobeta.begin() + 17, hobeta.end()), area);
}

// A program that fits a Hobeta file may not fit 255 sectors with its four
// autostart bytes: it is listed, left out of the image, and the run goes on.
TEST(ReelcutDiskEntries, ProgramTooLongForItsAutostartLine) {
  const std::vector<TapeFile> files = {
      {0, "big", patternBytes(65277, 1), 10, 65277},
      {0, "most", patternBytes(65276, 2), 10, 65276},
      {3, "c", {7}, 30000, 32768},
  };
  const std::string listing =
      "Program     : big       Lenght:  65277  bytes. Start1:  10 Start2:  65277\n"
      "Program     : most      Lenght:  65276  bytes. Start1:  10 Start2:  65276\n"
      "Code file   : c         Lenght:  1  bytes. Start1:  30000 Start2:  32768\n";
  for (const char* option : {"--trd", "--scl"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    writeFile(dir / "t.tap", tapeOf(files));
    const RunResult r = runIn(dir, "reelcut", {option, "d.img", "t.tap"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, listing.substr(0, listing.find('\n') + 1) + " Too long for a disk file\n" +
                         listing.substr(listing.find('\n') + 1));
    EXPECT_EQ(r.err,
              "reelcut: big____0.$B: a program of 65277 bytes is too long for a disk file with "
              "its autostart line (at most 65276)\n");
    expectEntries(readFile(dir / "d.img"), {expectedOf(files[1], '1'), expectedOf(files[2], '2')});
    // A split writes all three.
    const RunResult split = runIn(dir, "reelcut", {"t.tap"});
    EXPECT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.out, listing);
  }
}

// scl2trd (fuse-emulator-utils) turns our SCL image of programs, arrays,
// code and headerless blocks from two tapes into the TRD image reelcut
// writes of them, but for the label and the mark it leaves in track 0,
// sector 9, both its own.
TEST(ReelcutDiskEntries, Scl2trdOfOurSclIsOurTrd) {
  if (!haveCommand("scl2trd")) GTEST_SKIP() << "scl2trd (fuse-emulator-utils) not installed";
  TempDir dir;
  writeFile(dir / "a.tap", tapeOf({{0, "run", patternBytes(600, 1), 10, 500},
                                   {0, "none", patternBytes(40, 2), 32768, 40},
                                   {1, "nums", patternBytes(23, 3), 0x8200, 32768}}));
  writeFile(dir / "b.tap", TapeBuilder()
                               .pair(2, "chars", patternBytes(11, 4), 0xC100, 32768)
                               .block(0xFF, patternBytes(6912, 5))
                               .pair(3, "code", patternBytes(256, 6), 30000, 32768)
                               .bytes());
  for (const char* option : {"--scl", "--trd"}) {
    const std::string image = std::string(option) == "--scl" ? "d.scl" : "d.trd";
    const RunResult r = runIn(dir, "reelcut", {"--headerless", option, image, "a.tap", "b.tap"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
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
  DiskCatalogue catalogue;
  DiskReadError error;
  ASSERT_TRUE(readDiskImage(ours, &catalogue, &error));
  EXPECT_EQ(catalogue.entries.size(), 6u);
}

}  // namespace
}  // namespace zx::test
