// reelcut run on TZX tapes as a user runs it: the listing of every kind of
// block, the messages that end a walk early, the refusals and their reasons,
// and real tapes from independent tools (zmakebas, pasmo) turned into TZX by
// tapeconv, which must split exactly as the TAP tapes they came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/hobeta.hpp"
#include "formats/tzx.hpp"
#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"
#include "tests/support/tzx_builder.hpp"
#include "tests/support/tzx_walk.hpp"

namespace zx::test {
namespace {

using Lines = std::vector<std::string>;

// Each line gets its own newline, the last one too, so the text equals a program's whole output.
// An empty list gives an empty string.
std::string lines(const Lines& each) {
  std::string text;
  for (const auto& line : each) text += line + "\n";
  return text;
}

// Printed on standard output for each refused tape. The reason goes to standard error, so the two
// are compared apart.
const std::string kNotATape = " No infile or no tap format !\n";

// A header block as it stands on tape: the flag, 17 header bytes and a checksum, 19 bytes in all.
// The length written in the header is only a claim, so a test can pair it with data cut short.
Bytes headerBody(std::uint8_t type, const std::string& name, std::uint16_t length,
                 std::uint16_t start1 = 0, std::uint16_t start2 = 0) {
  return TzxBuilder::tapBody(kTapFlagHeader, headerData(type, name, length, start1, start2));
}

// A data block of n bytes takes n + 2 here, as the flag and the checksum surround them.
Bytes dataBody(const Bytes& data) {
  return TzxBuilder::tapBody(kTapFlagData, data);
}

// Every file in `dir` but `skip`, with its bytes.
std::map<std::string, Bytes> filesOf(const TempDir& dir, const Lines& skip) {
  // A map is ordered by name, so the files of two runs compare with one ==, names and contents
  // together.
  std::map<std::string, Bytes> files;
  for (const std::string& name : listDir(dir.path())) {
    if (std::find(skip.begin(), skip.end(), name) == skip.end()) files[name] = readFile(dir / name);
  }
  return files;
}

// Headers and their data come in blocks of different kinds here, with a silent pause between one
// pair, and each pair must still give one line and one file.
TEST(ReelcutTzx, ListsEveryKindOfBlock) {
  TempDir dir;
  // The last turbo block holds 70000 bytes, more than a 16-bit length can tell (65535). It has no
  // header before it, so it is listed as an other block and not saved.
  writeFile(dir / "all.tzx", TzxBuilder()
                                 .archiveInfo({"A tape"})
                                 .pureTone()
                                 .pulses(2)
                                 .standard(headerBody(0, "basic", 20, 10, 20))
                                 .pause(100)
                                 .standard(dataBody(patternBytes(20)))
                                 .turbo(headerBody(3, "code", 50, 32768))
                                 .turbo(dataBody(patternBytes(50)), 3)
                                 .directRecording(patternBytes(1000))
                                 .pureData(TzxBuilder::tapBody(0x42, patternBytes(70)))
                                 .cswRecording(16)
                                 .generalizedData(patternBytes(8))
                                 .turbo(dataBody(patternBytes(70000)))
                                 .groupStart("g")
                                 .glue()
                                 .groupEnd()
                                 .bytes());
  const RunResult r = runIn(dir, "reelcut", {"all.tzx"});
  EXPECT_EQ(r.status, 0);
  // Only the two pairs have names. The lengths of tape blocks leave out the flag and checksum, so
  // the pure data block of 70 bytes is listed as 70 with flag 0x42 = 66. The generalized block
  // counts more than its 8 data bytes.
  EXPECT_EQ(r.out, lines({
                       "Program     : basic     Lenght:  20  bytes. Start1:  10 Start2:  20",
                       "Code file   : code      Lenght:  50  bytes. Start1:  32768 Start2:  0",
                       "Direct recording:       Lenght:  1000  bytes.",
                       "Other block :           Lenght:  70  bytes. Flag:  66",
                       "CSW recording   :       Lenght:  26  bytes.",
                       "Generalized data:       Lenght:  32  bytes.",
                       "Other block :           Lenght:  70000  bytes. Flag:  255",
                   }));
  EXPECT_EQ(r.err, "");
  // Recordings and other blocks use no counter value.
  EXPECT_EQ(listDir(dir.path()), (Lines{"all.tzx", "basic__0.$B", "code___1.$C"}));
  const Bytes code = readFile(dir / "code___1.$C");
  // A Hobeta file is a 17-byte header and then whole sectors of 256 bytes, so 50 bytes of code
  // fill one sector.
  ASSERT_EQ(code.size(), 17u + 256u);
  const Bytes data = patternBytes(50);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), code.begin() + 17));
}

// However a walk ends, what was found before its end must stay: the pair in front is listed and
// saved in the cases that have one, and the status is 1.
TEST(ReelcutTzx, WalksThatEndEarly) {
  // The cases start from copies of this builder, so the blocks one case adds never reach another.
  const TzxBuilder first =
      TzxBuilder().standard(headerBody(3, "first", 5)).standard(dataBody(patternBytes(5)));
  const std::string firstLine =
      "Code file   : first     Lenght:  5  bytes. Start1:  0 Start2:  0\n";
  const std::string kCut = "reelcut: t.tzx: the tape ends inside a block\n";
  // Standard output, standard error and the files left are given for each case. The text "hi"
  // takes an id, a length byte and two characters, so the unknown id after it stands at 46 + 4 =
  // 50. With no block before it, it stands at 10, just past the tape header.
  const struct {
    const char* what;
    Bytes tape;
    std::string out;
    std::string err;
    Lines files;
  } cases[] = {
      // The pair is 10 + 24 + 12 bytes: the unknown id stands at byte 46.
      {"an unknown id",
       TzxBuilder(first).raw({0x4B, 0x10, 0, 0}).bytes(),
       firstLine + " Unknown TZX block 0x4B at byte 46\n",
       "reelcut: t.tzx: unknown TZX block 0x4B at byte 46; the walk ends there\n",
       {"first__0.$C"}},
      {"an unknown id after a text",
       TzxBuilder(first).textDescription("hi").raw({0xFE}).bytes(),
       firstLine + " Unknown TZX block 0xFE at byte 50\n",
       "reelcut: t.tzx: unknown TZX block 0xFE at byte 50; the walk ends there\n",
       {"first__0.$C"}},
      {"an unknown id at the start",
       TzxBuilder().raw({0x0A}).bytes(),
       " Unknown TZX block 0x0A at byte 10\n",
       "reelcut: t.tzx: unknown TZX block 0x0A at byte 10; the walk ends there\n",
       {}},
      {"a pair cut in its data",
       TzxBuilder(first)
           .turbo(headerBody(0, "cut", 300))
           .pureData(dataBody(patternBytes(300)))
           .cut(250)
           .bytes(),
       firstLine + "Program     : cut       Lenght:  300  bytes. Start1:  0 Start2:  0\n"
                   " Tape ends inside a block\n",
       kCut,
       {"cut____1.$B", "first__0.$C"}},
      {"a silent block cut",
       TzxBuilder(first).customInfo("POKEs", patternBytes(30)).cut(1).bytes(),
       firstLine + " Tape ends inside a block\n",
       kCut,
       {"first__0.$C"}},
      {"a recording cut",
       TzxBuilder(first).directRecording(patternBytes(30)).cut(1).bytes(),
       firstLine + " Tape ends inside a block\n",
       kCut,
       {"first__0.$C"}},
  };
  // A fresh directory for each case keeps the files of one out of the listing of the next.
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir / "t.tzx", c.tape);
    const RunResult r = runIn(dir, "reelcut", {"t.tzx"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    Lines made = listDir(dir.path());
    // The tape itself is in the listing too; without it, what remains is what the run made,
    // already sorted.
    std::erase(made, "t.tzx");
    EXPECT_EQ(made, c.files) << c.what;
  }
  // What arrived of the cut pair, then zeros.
  TempDir dir;
  // The same cut tape as in the table, run again to look at the bytes of the file. It is 96 + 300
  // + 1 = 397 bytes long, and 147 are left once 250 are cut from its end.
  writeFile(dir / "t.tzx", TzxBuilder(first)
                               .turbo(headerBody(0, "cut", 300))
                               .pureData(dataBody(patternBytes(300)))
                               .cut(250)
                               .bytes());
  runIn(dir, "reelcut", {"t.tzx"});
  const Bytes file = readFile(dir / "cut____1.$B");
  // The size follows the 300 bytes the header promised, not the 51 that came: two sectors, 512
  // bytes.
  ASSERT_EQ(file.size(), 17u + 512u);
  const Bytes data = patternBytes(300);
  // The data start at byte 46 + 38 + 11 + 1 = 96, and 51 of them arrived.
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 51, file.begin() + 17));
  // The zeros cover both the missing data and the padding of the last sector, 512 - 51 = 461
  // bytes.
  EXPECT_TRUE(std::all_of(file.begin() + 17 + 51, file.end(), [](auto b) { return b == 0; }));
}

// The contents decide whether a tape is TZX once its name has been let through, and a refused tape
// must leave no file behind.
TEST(ReelcutTzx, RecognitionAndRefusals) {
  // A sound TAP tape, to be given a .tzx name: the extension alone must not make it a TZX tape.
  const Bytes tap = TapeBuilder().pair(3, "screen", patternBytes(10)).bytes();
  const Bytes tzx = TzxBuilder()
                        .standard(headerBody(3, "screen", 10))
                        .standard(dataBody(patternBytes(10)))
                        .bytes();
  // Only the version bytes differ from the good tape, so a refusal can come from nothing else. One
  // copy is above major version 1, the other below it.
  Bytes version2 = tzx;
  version2[kTzxMajorOffset] = 2;
  version2[kTzxMinorOffset] = 0;
  Bytes version0 = tzx;
  version0[kTzxMajorOffset] = 0;
  version0[kTzxMinorOffset] = 13;
  const std::string listed = "Code file   : screen    Lenght:  10  bytes. Start1:  0 Start2:  0\n";
  // An empty err means that standard error is not compared, not that it must be empty. The tape of
  // 9 bytes has the whole 8-byte signature but lacks the minor version, so it is refused as cut
  // short rather than as no TZX tape.
  const struct {
    const char* name;
    Bytes file;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"game.tzx", tzx, 0, listed, ""},
      {"game.tap", tzx, 0, listed, ""},  // known by its header
      {"my.game.tzx", tzx, 0, listed, ""},
      {"game.tzx", tap, 1, kNotATape, "reelcut: game.tzx: not a TZX tape\n"},
      {"empty.tzx", {}, 1, kNotATape, "reelcut: empty.tzx: not a TZX tape\n"},
      {"game.tzx", version2, 1, kNotATape, "reelcut: game.tzx: unsupported TZX version 2.00\n"},
      {"game.tap", version0, 1, kNotATape, "reelcut: game.tap: unsupported TZX version 0.13\n"},
      {"game.tzx", Bytes(tzx.begin(), tzx.begin() + 9), 1, kNotATape,
       "reelcut: game.tzx: TZX header cut short\n"},
      // The name test: the last extension, in any letter case.
      {"GAME.TZX", tzx, 0, listed, ""},
      {"game.tzx.bak", tzx, 1, kNotATape, ""},
      {"game.Tzx", tzx, 0, listed, ""},
      {"GAME.TAP", tzx, 0, listed, ""},
  };
  for (const auto& c : cases) {
    // Several cases share a name, so a failure is placed by its name together with the values
    // printed.
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / c.name, c.file);
    const RunResult r = runIn(dir, "reelcut", {c.name});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    // The tape and the one file split from it make 2; after a refusal the tape stands alone.
    EXPECT_EQ(listDir(dir.path()).size(), c.status == 0 ? 2u : 1u);
  }
}

// Runs reelcut on `tape` (a file of `from`) in a fresh directory of its own,
// with `args` before the tape name.
struct Split {
  RunResult run;
  std::map<std::string, Bytes> files;
};

// The directory goes when the function returns, so the files are read into memory first. Its being
// fresh means that no file of another run can affect the names or the listing.
Split splitIn(const TempDir& from, const std::string& tape, const Lines& args) {
  TempDir dir;
  writeFile(dir / tape, readFile(from / tape));
  Lines all = args;
  // With arguments the tape name goes second: {"x", "new"} gives "x t.tap new" and {"/n"} gives
  // "/n t.tap". With none it stands alone.
  all.insert(all.begin() + (args.empty() ? 0 : 1), tape);
  // Braced initializers are evaluated from left to right, so the run has ended before its files
  // are gathered. Constructor-style parentheses or a changed member order would need the same
  // care.
  Split s{runIn(dir, "reelcut", all), filesOf(dir, {tape})};
  return s;
}

TEST(ReelcutTzx, RealTapesConvertedByTapeconvSplitAsTheirTap) {
  if (!haveCommand("tapeconv")) GTEST_SKIP() << "tapeconv (fuse-emulator-utils) is not installed";
  const bool zmakebas = haveCommand("zmakebas");
  const bool pasmo = haveCommand("pasmo");
  // One of the two tools is enough; the tapes are then just those it can make.
  if (!zmakebas && !pasmo) GTEST_SKIP() << "neither zmakebas nor pasmo is installed";
  TempDir dir;
  Lines tapes;
  if (zmakebas) {
    writeFile(dir / "prog.bas",
              "10 REM a small program\n20 FOR i=1 TO 10\n30 PRINT i;\" \";i*i\n40 NEXT i\n");
    const RunResult basic =
        runCommandIn(dir, {"zmakebas", "-n", "squares", "-a", "10", "-o", "prog.tap", "prog.bas"});
    // Stops the test here, since the later steps need the tape this command writes.
    ASSERT_EQ(basic.status, 0) << basic.err;
    tapes.push_back("prog");
  }
  if (pasmo) {
    std::string source =
        "\torg 40000\nstart:\tld hl,table\n\tld b,200\nloop:\tinc (hl)\n"
        "\tinc hl\n\tdjnz loop\n\tret\ntable:\n";
    // The values repeat every 251 bytes, not every 256, so each sector starts differently: byte
    // 256 is 5, not 0. A sector lost or written twice would show.
    for (int i = 0; i < 7000; ++i) source += "\tdefb " + std::to_string(i % 251) + "\n";
    source += "\tend start\n";
    writeFile(dir / "code.asm", source);
    RunResult code = runCommandIn(dir, {"pasmo", "--tap", "code.asm", "code.tap"});
    ASSERT_EQ(code.status, 0) << code.err;
    // With --tapbas a BASIC loader precedes the code, so this tape holds a program and a code
    // file.
    code = runCommandIn(dir, {"pasmo", "--tapbas", "code.asm", "loader.tap"});
    ASSERT_EQ(code.status, 0) << code.err;
    tapes.push_back("code");
    tapes.push_back("loader");
  }
  // All of them as one tape too.
  Bytes all;
  // A TAP file is a plain run of blocks with no header of its own, so tapes joined end to end are
  // again a tape.
  for (const std::string& t : tapes) {
    const Bytes bytes = readFile(dir / (t + ".tap"));
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
  writeFile(dir / "all.tap", all);
  // Added only after the joining loop, which would otherwise look for all.tap before it exists.
  tapes.push_back("all");
  for (const std::string& t : tapes) {
    SCOPED_TRACE(t);
    const RunResult converted = runCommandIn(dir, {"tapeconv", t + ".tap", t + ".tzx"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    // Were the converted tape not TZX, the comparison below could pass without the TZX reader
    // being used.
    ASSERT_TRUE(isTzxSignature(readFile(dir / (t + ".tzx"))));
    for (const Lines& args : {Lines{}, Lines{"/n"}, Lines{"x", "new"}}) {
      const Split fromTap = splitIn(dir, t + ".tap", args);
      const Split fromTzx = splitIn(dir, t + ".tzx", args);
      // Two runs that fail alike would also compare equal, so the TAP run must first succeed,
      // print something and make files.
      EXPECT_EQ(fromTap.run.status, 0);
      EXPECT_NE(fromTap.run.out, "");
      EXPECT_FALSE(fromTap.files.empty());
      EXPECT_EQ(fromTzx.run.status, fromTap.run.status);
      EXPECT_EQ(fromTzx.run.out, fromTap.run.out);
      EXPECT_EQ(fromTzx.run.err, fromTap.run.err);
      // Each map leaves out its own tape, the one file whose name and bytes must differ.
      EXPECT_EQ(fromTzx.files, fromTap.files);
    }
  }
}

// tzxlist (fuse-emulator-utils), an independent reader, finds as many blocks
// in our tapes as the format library's walk does. (The libspectrum it is
// built on here refuses CSW recordings, so the tape holds none.)
TEST(ReelcutTzx, BlockCountAgreesWithTzxlist) {
  if (!haveCommand("tzxlist")) GTEST_SKIP() << "tzxlist (fuse-emulator-utils) is not installed";
  // Twenty blocks. The glue block comes last, and is left out of our count below, so both readers
  // should arrive at 19.
  const Bytes tape = TzxBuilder()
                         .archiveInfo({"title", "publisher"})
                         .textDescription("side A")
                         .pureTone()
                         .pulses(2)
                         .standard(headerBody(3, "code", 5))
                         .pause(100)
                         .turbo(dataBody(patternBytes(5)))
                         .pureData(dataBody(patternBytes(9)))
                         .directRecording(patternBytes(10))
                         .generalizedData({1, 2})
                         .groupStart("g")
                         .loopStart(2)
                         .loopEnd()
                         .groupEnd()
                         .stop48()
                         .signalLevel(1)
                         .hardwareType(1)
                         .message("hello")
                         .customInfo("POKEs", {1, 2, 3})
                         .glue()
                         .bytes();
  TempDir dir;
  writeFile(dir / "t.tzx", tape);
  const RunResult listed = runCommandIn(dir, {"tzxlist", "t.tzx"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::size_t theirs = 0;
  // Each block in the listing begins with this mark. The search goes on one character past the
  // last find, so no mark is counted twice.
  for (std::size_t at = listed.out.find("--= Block #"); at != std::string::npos;
       at = listed.out.find("--= Block #", at + 1)) {
    ++theirs;
  }
  // It reads a glue block as the joint of two files, not as a block.
  std::size_t ours = 0;
  // The comparison adds 1 for a block and 0 for glue.
  const TzxWalkResult walked =
      walkTzx(tape, [&](const TzxBlock& block) { ours += block.id != kTzxGlue; });
  // A walk that stopped early could still give a matching number, so its end and its full count
  // are checked as well.
  EXPECT_EQ(walked.end, TzxWalkEnd::Complete);
  EXPECT_EQ(walked.blocks, 20u);
  EXPECT_EQ(theirs, ours) << listed.out;
}

}  // namespace
}  // namespace zx::test
