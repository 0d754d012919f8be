// Tapes made by independent tools (zmakebas for BASIC, pasmo for code with a
// BASIC loader), split by reelcut and checked against their own blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/hobeta.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

// The data excludes the flag and the checksum, so in a header block data[0] is the type and the
// name starts at data[1].
struct RawBlock {
  std::uint8_t flag;
  Bytes data;
  std::uint8_t checksum;
};

// The blocks of a well-formed tape, read by their framing alone.
std::vector<RawBlock> blocksOf(const Bytes& tape) {
  std::vector<RawBlock> blocks;
  std::size_t at = 0;
  while (at + 2 <= tape.size()) {
    const std::size_t length = readWord(tape, at);
    EXPECT_GE(length, 2u);
    EXPECT_LE(at + 2 + length, tape.size());
    // The EXPECTs above only record a failure. This break keeps the slices below within the tape.
    if (length < 2 || at + 2 + length > tape.size()) break;
    // The length word counts flag and checksum, so a length of 19 gives 17 data bytes, at + 3 to
    // at + 19, with the checksum at at + 20 and the next block at at + 21.
    RawBlock block{tape[at + 2],
                   Bytes(tape.begin() + static_cast<std::ptrdiff_t>(at + 3),
                         tape.begin() + static_cast<std::ptrdiff_t>(at + 1 + length)),
                   tape[at + 1 + length]};
    blocks.push_back(block);
    at += 2 + length;
  }
  // Fails on a stray last byte, too short for a length word, and after the break above.
  EXPECT_EQ(at, tape.size());
  return blocks;
}

// Checks the Hobeta file `name` against the tape's header and data blocks.
void expectHobetaOf(const TempDir& dir, const std::string& name, const RawBlock& header,
                    const RawBlock& data, std::uint8_t counter) {
  SCOPED_TRACE(name);
  const Bytes file = readFile(dir / name);
  const std::uint8_t type = header.data[0];
  const std::uint16_t length = readWord(header.data, 11);
  const std::uint16_t start1 = readWord(header.data, 13);
  ASSERT_EQ(length, data.data.size());
  // Rounds up to whole 256-byte sectors: 300 gives 512, 256 stays 256 and 0 stays 0.
  const std::size_t area = (length + 255u) / 256u * 256u;
  // Must come before the reads at fixed offsets below, which need the whole 17-byte header.
  ASSERT_EQ(file.size(), 17u + area);
  // Seven characters only, since the eighth holds the counter. They are the tape's own bytes:
  // "demo.ta" keeps its dot here though the file is called demo_ta2.$C.
  EXPECT_TRUE(std::equal(header.data.begin() + 1, header.data.begin() + 8, file.begin()));
  EXPECT_EQ(file[7], counter);
  EXPECT_EQ(file[8], type == 0 ? 'B' : type == 3 ? 'C' : ' ');
  // For BASIC this field repeats the length; the tape's start1 goes into it only for the other
  // types.
  EXPECT_EQ(readWord(file, 9), type == 0 ? length : start1);
  EXPECT_EQ(readWord(file, 11), length);
  EXPECT_EQ(readWord(file, 13), area);
  EXPECT_EQ(readWord(file, 15), hobetaChecksum(file));
  Bytes expected = data.data;
  // The tape's checksum byte follows the data into the last sector, then zeros. Data that fills
  // its sectors exactly leaves no room for it.
  if (area > length) {
    expected.push_back(data.checksum);
    expected.resize(area, 0);
  }
  EXPECT_EQ(Bytes(file.begin() + 17, file.end()), expected);
}

TEST(ReelcutRealTapes, BasicAndCodeFromIndependentTools) {
  if (!haveCommand("zmakebas") || !haveCommand("pasmo")) {
    GTEST_SKIP() << "zmakebas or pasmo is not installed";
  }
  TempDir dir;
  writeFile(dir / "prog.bas",
            "10 REM a small program\n20 FOR i=1 TO 10\n30 PRINT i;\" \";i*i\n40 NEXT i\n");
  const RunResult basic =
      runCommandIn(dir, {"zmakebas", "-n", "squares", "-a", "10", "-o", "prog.tap", "prog.bas"});
  ASSERT_EQ(basic.status, 0) << basic.err;
  std::string source =
      "\torg 40000\nstart:\tld hl,table\n\tld b,200\nloop:\tinc (hl)\n"
      "\tinc hl\n\tdjnz loop\n\tret\ntable:\n";
  // With 10 bytes of code before the table the block is 310 bytes long, so its area is 512: data,
  // checksum and 201 zeros.
  for (int i = 0; i < 300; ++i) source += "\tdefb " + std::to_string(i % 256) + "\n";
  source += "\tend start\n";
  writeFile(dir / "demo.asm", source);
  const RunResult code = runCommandIn(dir, {"pasmo", "--tapbas", "demo.asm", "demo.tap"});
  ASSERT_EQ(code.status, 0) << code.err;

  // Both tapes one after the other, as one tape.
  Bytes whole = readFile(dir / "prog.tap");
  const Bytes second = readFile(dir / "demo.tap");
  whole.insert(whole.end(), second.begin(), second.end());
  writeFile(dir / "both.tap", whole);
  const std::vector<RawBlock> blocks = blocksOf(whole);
  // Three files of a header and a data block each: squares, then the BASIC loader and the code
  // from pasmo.
  ASSERT_EQ(blocks.size(), 6u);

  const RunResult r = runIn(dir, "reelcut", {"both.tap"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.substr(0, 24), "Program     : squares   ");
  EXPECT_NE(r.out.find("\nProgram     : loader    "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nCode file   : demo.tap  Lenght:  "), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);

  // The full listing also shows that no further file was written. The digits 0 to 2 run on across
  // the join of the two tapes.
  EXPECT_EQ(listDir(dir.path()),
            (std::vector<std::string>{"both.tap", "demo.asm", "demo.tap", "demo_ta2.$C",
                                      "loader_1.$B", "prog.bas", "prog.tap", "squares0.$B"}));
  expectHobetaOf(dir, "squares0.$B", blocks[0], blocks[1], '0');
  expectHobetaOf(dir, "loader_1.$B", blocks[2], blocks[3], '1');
  expectHobetaOf(dir, "demo_ta2.$C", blocks[4], blocks[5], '2');
}

}  // namespace
}  // namespace zx::test
