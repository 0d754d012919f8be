// The converter's run over an in-memory file system: what is read, what is
// written, and that a refused input leaves every file as it was.
#include "magsnap/snapshot_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "magsnap/zxconvert.hpp"
#include "tests/magsnap/snapshot_builder.hpp"
#include "tests/support/memory_files.hpp"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::buildSnapshot;
using test::SnapshotShape;

Bytes expectedImage(const Bytes& input) {
  Bytes image;
  SnapshotFault fault;
  EXPECT_TRUE(zxconvert(input, &image, &fault));
  return image;
}

class ConvertSnapshotFile : public ::testing::Test {
 protected:
  MemoryFileSystem files;
  const Bytes snapshot = buildSnapshot();
  const Bytes earlier = Bytes(100, 0x77);  // a Z80 file from before
};

TEST_F(ConvertSnapshotFile, WritesTheImageBesideTheInput) {
  files.files["dir/game.$c"] = snapshot;
  files.files["dir/game.z80"] = Bytes(60000, 0x11);  // replaced, not kept in part
  const ConversionOutcome outcome = convertSnapshotFile(files, "dir/game.$c");
  EXPECT_EQ(outcome.result, ConversionResult::Done);
  EXPECT_EQ(outcome.outputPath, "dir/game.z80");
  EXPECT_EQ(files.files["dir/game.z80"], expectedImage(snapshot));
  EXPECT_EQ(files.files["dir/game.$c"], snapshot);
}

TEST_F(ConvertSnapshotFile, LeadingBlanksAreSkippedForTheOutputOnly) {
  files.files["  game.$c"] = snapshot;
  const ConversionOutcome outcome = convertSnapshotFile(files, "  game.$c");
  EXPECT_EQ(outcome.result, ConversionResult::Done);
  EXPECT_EQ(outcome.outputPath, "game.z80");
  EXPECT_EQ(files.files["game.z80"], expectedImage(snapshot));
}

TEST_F(ConvertSnapshotFile, MissingInput) {
  const ConversionOutcome outcome = convertSnapshotFile(files, "game.$c");
  EXPECT_EQ(outcome.result, ConversionResult::InputNotOpened);
  EXPECT_EQ(outcome.error.err, ENOENT);
  EXPECT_TRUE(files.files.empty());
}

TEST_F(ConvertSnapshotFile, RefusedInputsLeaveTheEarlierOutputAlone) {
  const struct {
    const char* name;
    Bytes input;
    ConversionResult result;
    const char* output;
  } cases[] = {
      {"game.$d", snapshot, ConversionResult::NotSnapshot, "game.z80"},
      {"game.$c", Bytes(snapshot.begin(), snapshot.end() - 1), ConversionResult::TooShort,
       "game.z80"},
      {"game.$c", Bytes(), ConversionResult::TooShort, "game.z80"},
      {"game.$c", buildSnapshot({.blockStart = 16382}), ConversionResult::BlockOutsideMemory,
       "game.z80"},
      {"game.$c", buildSnapshot({.blockStart = 65511}), ConversionResult::BlockOutsideMemory,
       "game.z80"},
  };
  for (const auto& c : cases) {
    MemoryFileSystem fs;
    fs.files[c.name] = c.input;
    fs.files[c.output] = earlier;
    EXPECT_EQ(convertSnapshotFile(fs, c.name).result, c.result) << c.name << c.input.size();
    EXPECT_EQ(fs.files.size(), 2u);
    EXPECT_EQ(fs.files[c.output], earlier) << c.name << c.input.size();
  }
}

TEST_F(ConvertSnapshotFile, NotASnapshotCreatesNothing) {
  files.files["game.$d"] = snapshot;
  EXPECT_EQ(convertSnapshotFile(files, "game.$d").result, ConversionResult::NotSnapshot);
  EXPECT_EQ(files.files.size(), 1u);
}

TEST_F(ConvertSnapshotFile, FailedReadLeavesTheEarlierOutputAlone) {
  files.files["game.$c"] = snapshot;
  files.files["game.z80"] = earlier;
  files.failReadsAfter("game.$c", 1000, EIO);
  const ConversionOutcome outcome = convertSnapshotFile(files, "game.$c");
  EXPECT_EQ(outcome.result, ConversionResult::ReadFailed);
  EXPECT_EQ(files.files["game.z80"], earlier);
}

TEST_F(ConvertSnapshotFile, ReadsALongInputWhole) {
  // Past 65535 bytes, where a 16-bit count would read nothing.
  const Bytes longer = buildSnapshot({.extraBytes = 70000});
  files.files["game.$c"] = longer;
  EXPECT_EQ(convertSnapshotFile(files, "game.$c").result, ConversionResult::Done);
  EXPECT_EQ(files.files["game.z80"], expectedImage(snapshot));
}

TEST_F(ConvertSnapshotFile, OutputThatIsTheInputUnderAnotherName) {
  files.files["game.z80"] = snapshot;
  files.link("game.$c", "game.z80");
  const ConversionOutcome outcome = convertSnapshotFile(files, "game.$c");
  EXPECT_EQ(outcome.result, ConversionResult::OutputIsInput);
  EXPECT_EQ(files.files["game.z80"], snapshot);
}

TEST_F(ConvertSnapshotFile, OutputNotCreated) {
  files.files["game.$c"] = snapshot;
  files.failOpen("game.z80", EACCES);
  const ConversionOutcome outcome = convertSnapshotFile(files, "game.$c");
  EXPECT_EQ(outcome.result, ConversionResult::OutputNotCreated);
  EXPECT_EQ(outcome.outputPath, "game.z80");
  EXPECT_EQ(outcome.error.err, EACCES);
  EXPECT_EQ(outcome.error.op, FileOp::Create);
}

TEST_F(ConvertSnapshotFile, ShortOrFailedWriteIsAFailure) {
  for (int err : {0, ENOSPC}) {
    MemoryFileSystem fs;
    fs.files["game.$c"] = snapshot;
    fs.limitWrites("game.z80", 4096, err);
    EXPECT_EQ(convertSnapshotFile(fs, "game.$c").result, ConversionResult::WriteFailed) << err;
  }
}

TEST_F(ConvertSnapshotFile, FailedCloseIsAWriteFailure) {
  // Where a full disk may first show: every byte was taken, the close fails.
  files.files["game.$c"] = snapshot;
  files.failClose("game.z80", ENOSPC);
  const ConversionOutcome outcome = convertSnapshotFile(files, "game.$c");
  EXPECT_EQ(outcome.result, ConversionResult::WriteFailed);
  EXPECT_EQ(outcome.error.err, ENOSPC);
  EXPECT_EQ(outcome.error.op, FileOp::Close);
}

}  // namespace
}  // namespace zx
