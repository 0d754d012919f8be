// Round trips over many generated tapes, run as a user runs the programs: a
// .qtz tape through qtztap gives a TAP image of the same length whose blocks
// hold the same flags and data (read back by the format library, and by
// tzxlist where it is installed); that image through reelcut lists every
// pair and every other block, and writes one Hobeta file per pair whose data
// area holds the tape's data. The tapes come from a fixed seed, in shards
// that the test runner can run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/hobeta.hpp"
#include "formats/tap.hpp"
#include "tests/hardening/tape_model.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

constexpr int kShards = 4;
constexpr int kTapesPerShard = 50;  // 200 tapes in all
constexpr std::size_t kMostEntries = 10;
constexpr std::uint32_t kSeed = 0x5EC7A9E;

// Reads a TAP image back into blocks; fails the test on a framing or
// checksum fault.
std::vector<QtzBlock> readTap(const Bytes& tap) {
  std::vector<QtzBlock> blocks;
  std::size_t at = 0;
  while (at < tap.size()) {
    EXPECT_GE(tap.size() - at, 4u) << "a block cut short at " << at;
    if (tap.size() - at < 4) break;
    const std::size_t blockLength = readWord(tap, at);
    EXPECT_GE(blockLength, 2u);
    EXPECT_LE(at + 2 + blockLength, tap.size());
    if (blockLength < 2 || at + 2 + blockLength > tap.size()) break;
    QtzBlock block;
    block.flag = tap[at + 2];
    block.data.assign(tap.begin() + static_cast<std::ptrdiff_t>(at + 3),
                      tap.begin() + static_cast<std::ptrdiff_t>(at + 1 + blockLength));
    EXPECT_EQ(tap[at + 1 + blockLength], tapChecksum(block.flag, block.data)) << "block at " << at;
    blocks.push_back(std::move(block));
    at += 2 + blockLength;
  }
  return blocks;
}

// The counter characters of the first pairs of a run: "0" to "8", then "A" on.
char counterOf(std::size_t pair) {
  return pair < 9 ? static_cast<char>('0' + pair) : static_cast<char>('A' + (pair - 9));
}

struct ExpectedFile {
  std::string name;
  Bytes bytes;
};

// What reelcut must print and write for `blocks`: a pair is a header block
// (17 bytes, flag 0) followed by a block whose length is the header's.
void expectedSplit(const std::vector<QtzBlock>& blocks, std::string* listing,
                   std::vector<ExpectedFile>* files) {
  static const char* const kLabels[] = {
      "Program     : ", "Number array: ", "Char array  : ", "Code file   : "};
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const QtzBlock& block = blocks[i];
    const bool header = block.flag == 0x00 && block.data.size() == kTapeHeaderSize;
    if (!header || i + 1 == blocks.size() ||
        blocks[i + 1].data.size() != readWord(block.data, kTapeLengthOffset)) {
      *listing += "Other block :           Lenght:  " + std::to_string(block.data.size()) +
                  "  bytes. Flag:  " + std::to_string(block.flag) + "\n";
      continue;
    }
    const Bytes& h = block.data;
    const QtzBlock& data = blocks[++i];
    const std::uint8_t type = h[0];
    const std::uint16_t length = readWord(h, kTapeLengthOffset);
    const std::uint16_t start1 = readWord(h, kTapeStart1Offset);
    const std::string name(h.begin() + 1, h.begin() + 11);
    if (type <= 3) *listing += kLabels[type];
    *listing += name + "Lenght:  " + std::to_string(length) +
                "  bytes. Start1:  " + std::to_string(start1) +
                " Start2:  " + std::to_string(readWord(h, kTapeStart2Offset)) + "\n";

    const char counter = counterOf(pairs++);
    ExpectedFile file;
    for (std::size_t k = 0; k < 7; ++k) {
      const char c = name[k];
      file.name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    file.name += counter;
    if (type == 0) file.name += ".$B";
    if (type == 3) file.name += ".$C";
    // The Hobeta header, numbered, then the data, the tape checksum and zeros
    // to a whole sector.
    const std::size_t area = (length + 255) / 256 * 256;
    Bytes& out = file.bytes;
    out.assign(name.begin(), name.begin() + 7);
    out.push_back(static_cast<std::uint8_t>(counter));
    out.push_back(type == 0 ? 'B' : type == 3 ? 'C' : ' ');
    const std::uint16_t start = type == 0 ? length : start1;
    for (std::uint16_t word : {start, length, static_cast<std::uint16_t>(area)}) {
      out.push_back(static_cast<std::uint8_t>(word & 0xFF));
      out.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    std::uint32_t sum = 105;
    for (std::size_t k = 0; k < 15; ++k) sum += 257u * out[k];
    out.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    out.push_back(static_cast<std::uint8_t>((sum >> 8) & 0xFF));
    Bytes body = data.data;
    body.push_back(tapChecksum(data.flag, data.data));
    body.resize(std::max(area, body.size()), 0);
    out.insert(out.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(area));
    files->push_back(std::move(file));
  }
}

class RoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(RoundTrip, QtzToTapToHobetaKeepsEveryBlock) {
  const int shard = GetParam();
  TapeGenerator generator(kSeed + static_cast<std::uint32_t>(shard));
  const bool tzxlist = haveCommand("tzxlist");
  for (int t = 0; t < kTapesPerShard; ++t) {
    const std::vector<QtzBlock> blocks = generator.tape(kMostEntries);
    SCOPED_TRACE("shard " + std::to_string(shard) + " tape " + std::to_string(t) + ", " +
                 std::to_string(blocks.size()) + " blocks");
    TempDir dir;
    const Bytes qtz = qtzTape(blocks);
    writeFile(dir / "t.qtz", qtz);

    RunOptions options;
    options.input = "t.qtz\nt.tap\n";
    const RunResult exported = runIn(dir, "qtztap", {}, options);
    ASSERT_EQ(exported.status, 0) << exported.out;
    ASSERT_TRUE(exported.out.ends_with("\rBytes processed: " + std::to_string(qtz.size()) +
                                       " ALL DONE\n\n") ||
                qtz.empty())
        << exported.out;
    const Bytes tap = readFile(dir / "t.tap");
    EXPECT_EQ(tap.size(), qtz.size());
    const std::vector<QtzBlock> back = readTap(tap);
    ASSERT_EQ(back.size(), blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(back[i].flag, blocks[i].flag) << "block " << i;
      EXPECT_EQ(back[i].data, blocks[i].data) << "block " << i;
    }
    if (tzxlist && t % 10 == 0 && !blocks.empty()) {
      const RunResult listed = runCommandIn(dir, {"tzxlist", "t.tap"});
      EXPECT_EQ(listed.status, 0) << listed.err;
      EXPECT_EQ(listed.out.find("(FAIL)"), std::string::npos) << listed.out;
      std::size_t listedBlocks = 0;
      for (std::size_t at = 0; (at = listed.out.find("--= Block #", at)) != std::string::npos;
           ++at) {
        ++listedBlocks;
      }
      EXPECT_EQ(listedBlocks, blocks.size()) << listed.out;
    }

    std::string listing;
    std::vector<ExpectedFile> files;
    expectedSplit(blocks, &listing, &files);
    const RunResult split = runIn(dir, "reelcut", {"t.tap"});
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(split.out, listing);
    std::vector<std::string> names{"t.qtz", "t.tap"};
    for (const ExpectedFile& file : files) {
      names.push_back(file.name);
      ASSERT_TRUE(std::filesystem::exists(dir / file.name)) << file.name;
      EXPECT_EQ(readFile(dir / file.name), file.bytes) << file.name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(listDir(dir.path()), names);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, RoundTrip, ::testing::Range(0, kShards));

}  // namespace
}  // namespace zx::test
