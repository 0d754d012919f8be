// convertBlock, the tape loop and the buffered target writer over in-memory
// files: the bytes of converted blocks, the exact part of a block left in
// the target when the source ends or a file fails, the looks for Ctrl+Break
// between blocks, and the flush on the program's exit paths.
#include "qtztap/convert_block.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "formats/tap.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"
#include "qtztap/convert_tape.hpp"
#include "qtztap/failure_reports.hpp"
#include "qtztap/target_writer.hpp"
#include "tests/support/memory_files.hpp"
#include "tests/support/tapes.hpp"

namespace zx {
namespace {

using test::Bytes;
using test::patternBytes;
using test::QtzBlock;
using test::qtzTape;
using test::tapImage;

const std::string kSource = "in.qtz";
const std::string kTarget = "out.tap";

// Buffer sizes for the reader and the writer: tiny ones put every field and
// data run across buffer boundaries.
const std::vector<std::pair<std::size_t, std::size_t>> kCapacities = {
    {1, 1}, {2, 3}, {7, 5}, {kTapeBufferSize, kTapeBufferSize}};

std::string capacityText(std::pair<std::size_t, std::size_t> capacity) {
  return "buffers " + std::to_string(capacity.first) + "/" + std::to_string(capacity.second);
}

// Records the size of each block that the writer tells of as stored.
class BlockSizes : public StoredBlocks {
 public:
  explicit BlockSizes(std::vector<std::uint32_t>& sizes) : sizes_(sizes) {}
  void stored(std::span<const std::uint64_t> ends) override {
    for (const std::uint64_t end : ends) {
      sizes_.push_back(static_cast<std::uint32_t>(end - last_));
      last_ = end;
    }
  }
  void settle() override {}

 private:
  std::vector<std::uint32_t>& sizes_;
  std::uint64_t last_ = 0;
};

struct Outcome {
  Bytes target;
  std::vector<std::uint32_t> counts;  // of every block converted whole
  bool failed = false;
  BlockFailure failure;
  bool closed = false;
  FileError closeError;
};

// Converts the source of `files` as the program does, until its bytes are
// used up or a block fails, then closes the target.
Outcome convertAll(MemoryFileSystem& files, std::pair<std::size_t, std::size_t> capacity) {
  Outcome outcome;
  FileError error;
  std::unique_ptr<InputFile> in = files.openRead(kSource, &error);
  std::unique_ptr<OutputFile> out = files.create(kTarget, &error);
  std::uint64_t size = 0;
  EXPECT_TRUE(in && out && in->size(&size, &error));
  if (!in || !out) return outcome;
  {
    BlockSizes sizes(outcome.counts);
    BufferedInput reader(*in, capacity.first);
    TargetWriter writer(*out, capacity.second, &sizes);
    outcome.failed = !convertTape(reader, writer, size, nullptr, &outcome.failure);
    outcome.closed = writer.close(&outcome.closeError);
  }
  outcome.target = files.files[kTarget];
  return outcome;
}

Outcome convertBytes(const Bytes& source, std::pair<std::size_t, std::size_t> capacity) {
  MemoryFileSystem files;
  files.files[kSource] = source;
  return convertAll(files, capacity);
}

TEST(ConvertBlock, WorkedExamples) {
  struct Case {
    const char* what;
    Bytes qtz;
    Bytes tap;
    std::vector<std::uint32_t> counts;
  };
  const Case cases[] = {
      {"fresh checksum, trailer dropped",
       {0x03, 0x00, 0xFF, 0x01, 0x02, 0x04, 0x7E},
       {0x05, 0x00, 0xFF, 0x01, 0x02, 0x04, 0xF8},
       {7}},
      {"empty block", {0x00, 0x00, 0x5A, 0x11}, {0x02, 0x00, 0x5A, 0x5A}, {4}},
      {"flag 00", {0x02, 0x00, 0x00, 0x12, 0x34, 0x99}, {0x04, 0x00, 0x00, 0x12, 0x34, 0x26}, {6}},
      {"blocks differing only in the trailer",
       {0x01, 0x00, 0xFF, 0xAA, 0x00, 0x01, 0x00, 0xFF, 0xAA, 0xEE},
       {0x03, 0x00, 0xFF, 0xAA, 0x55, 0x03, 0x00, 0xFF, 0xAA, 0x55},
       {5, 5}},
  };
  for (const auto& capacity : kCapacities) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + capacityText(capacity));
      const Outcome outcome = convertBytes(c.qtz, capacity);
      EXPECT_FALSE(outcome.failed);
      EXPECT_TRUE(outcome.closed);
      EXPECT_EQ(outcome.target, c.tap);
      EXPECT_EQ(outcome.counts, c.counts);
    }
  }
}

TEST(ConvertBlock, WholeTapeKeepsItsLengthAndEveryBlock) {
  std::vector<QtzBlock> blocks;
  std::uint8_t seed = 1;
  for (std::size_t length : {0, 1, 17, 100, 4093, 65533, 2}) {
    const std::uint8_t flag = blocks.size() % 2 == 0 ? kTapFlagHeader : kTapFlagData;
    blocks.push_back({flag, patternBytes(length, seed), static_cast<std::uint8_t>(seed * 3)});
    seed = static_cast<std::uint8_t>(seed + 40);
  }
  const Bytes source = qtzTape(blocks);
  for (const auto& capacity : kCapacities) {
    SCOPED_TRACE(capacityText(capacity));
    const Outcome outcome = convertBytes(source, capacity);
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(outcome.target.size(), source.size());
    EXPECT_TRUE(outcome.target == tapImage(blocks));
    ASSERT_EQ(outcome.counts.size(), blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(outcome.counts[i], blocks[i].data.size() + 4);
    }
  }
}

// A complete first block, then a block of 5 data bytes cut at each point.
TEST(ConvertBlock, SourceEndingInsideABlockLeavesTheStepsDoneSoFar) {
  const QtzBlock first{0xFF, {0x01, 0x02, 0x03}, 0x7E};
  const QtzBlock second{0x00, {0xD0, 0xD1, 0xD2, 0xD3, 0xD4}, 0x7E};
  const Bytes source = qtzTape({first, second});
  const Bytes done = tapImage({first});
  const std::size_t at = 7;  // where the second block starts
  struct Case {
    const char* what;
    std::size_t keep;  // source bytes left
    BlockStep step;
    Bytes partial;  // what the target holds of the second block
  };
  const Case cases[] = {
      {"one byte of the length", at + 1, BlockStep::ReadLength, {}},
      {"the length but no flag", at + 2, BlockStep::ReadFlag, {0x07, 0x00}},
      {"the flag but no data", at + 3, BlockStep::ReadData, {0x07, 0x00, 0x00}},
      {"two data bytes", at + 5, BlockStep::ReadData, {0x07, 0x00, 0x00, 0xD0, 0xD1}},
      {"all but the trailer",
       at + 8,
       BlockStep::ReadTrailer,
       {0x07, 0x00, 0x00, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4}},
  };
  for (const auto& capacity : kCapacities) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + capacityText(capacity));
      const Outcome outcome =
          convertBytes(Bytes(source.begin(), source.begin() + c.keep), capacity);
      ASSERT_TRUE(outcome.failed);
      EXPECT_EQ(outcome.failure.step, c.step);
      EXPECT_EQ(outcome.failure.error.op, FileOp::Read);
      EXPECT_EQ(dosErrorNumber(outcome.failure.error), kDosDiskReadError);
      EXPECT_EQ(outcome.counts, std::vector<std::uint32_t>{7});
      Bytes expected = done;
      expected.insert(expected.end(), c.partial.begin(), c.partial.end());
      EXPECT_EQ(outcome.target, expected);
    }
  }
}

TEST(ConvertBlock, ReadRefusedBySystemKeepsTheBytesThatArrived) {
  MemoryFileSystem files;
  files.files[kSource] = qtzTape({{0xFF, {0xD0, 0xD1, 0xD2, 0xD3}, 0x00}});
  files.failReadsAfter(kSource, 5, EIO);
  for (const auto& capacity : kCapacities) {
    SCOPED_TRACE(capacityText(capacity));
    const Outcome outcome = convertAll(files, capacity);
    ASSERT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.failure.step, BlockStep::ReadData);
    EXPECT_EQ(outcome.failure.error.err, EIO);
    EXPECT_EQ(outcome.target, (Bytes{0x06, 0x00, 0xFF, 0xD0, 0xD1}));
  }
}

TEST(ConvertBlock, LengthAboveTapLimitIsRefusedBeforeAnyOfItIsWritten) {
  const QtzBlock first{0xFF, {0x01}, 0x00};
  for (std::uint32_t length : {65534u, 65535u}) {
    Bytes source = qtzTape({first});
    source.push_back(static_cast<std::uint8_t>(length & 0xFF));
    source.push_back(static_cast<std::uint8_t>(length >> 8));
    source.insert(source.end(), 100, 0xFF);  // a flag and some data follow
    const Outcome outcome = convertBytes(source, {kTapeBufferSize, 3});
    ASSERT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.failure.step, BlockStep::TooLong);
    EXPECT_EQ(outcome.failure.length, length);
    EXPECT_EQ(outcome.target, tapImage({first}));
  }
}

TEST(ConvertBlock, WriteFailureComesBackAsAValueAndStopsTheWriter) {
  const std::vector<QtzBlock> blocks = {{0x00, patternBytes(17, 5), 0},
                                        {0xFF, patternBytes(9, 1), 0}};
  const Bytes image = tapImage(blocks);
  const Bytes fitted(image.begin(), image.begin() + 25);
  for (const auto& capacity : kCapacities) {
    SCOPED_TRACE(capacityText(capacity));
    MemoryFileSystem files;
    files.files[kSource] = qtzTape(blocks);
    files.limitWrites(kTarget, fitted.size(), ENOSPC);
    const Outcome outcome = convertAll(files, capacity);
    // Small buffers meet the full disk inside a block, a large one when the
    // conversion flushes it at its end: either way the conversion fails.
    ASSERT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.failure.error.err, ENOSPC);
    EXPECT_EQ(dosErrorNumber(outcome.failure.error), kDosDiskWriteError);
    // Byte 25 is the fifth data byte of the second block, for every buffer.
    EXPECT_EQ(outcome.failure.step, BlockStep::WriteData);
    EXPECT_EQ(outcome.failure.length, 9u);
    EXPECT_EQ(outcome.failure.at, 25u);
    EXPECT_FALSE(outcome.closed);
    EXPECT_EQ(outcome.closeError.err, ENOSPC);
    EXPECT_EQ(outcome.target, fitted);
  }
}

int gBreakChecks = 0;
void countBreakCheck() {
  ++gBreakChecks;
}

// Ctrl+Break is looked for after the first block, then after 1024 blocks or
// 64 KiB of source since the last look, whichever comes first, on both the
// one-pass and the step-by-step way of a block.
TEST(ConvertTape, LooksForABreakEvery1024BlocksOr64KiB) {
  const struct {
    std::size_t blocks;
    std::size_t length;  // data bytes of each block
    int checks;
  } cases[] = {
      {1, 0, 1},     {1024, 0, 1},  {1025, 0, 2},  {2048, 0, 2},  {2049, 0, 3},
      {3, 30000, 1}, {4, 30000, 2}, {2, 65531, 1}, {2, 65532, 2}, {3, 65532, 3},
  };
  for (const auto& capacity :
       {std::pair<std::size_t, std::size_t>{kTapeBufferSize, kTapeBufferSize},
        std::pair<std::size_t, std::size_t>{7, 5}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.blocks) + " blocks of " + std::to_string(c.length) + ", " +
                   capacityText(capacity));
      MemoryFileSystem files;
      files.files[kSource] =
          qtzTape(std::vector<QtzBlock>(c.blocks, {0xFF, Bytes(c.length, 1), 0}));
      FileError error;
      std::unique_ptr<InputFile> in = files.openRead(kSource, &error);
      std::unique_ptr<OutputFile> out = files.create(kTarget, &error);
      BufferedInput reader(*in, capacity.first);
      TargetWriter writer(*out, capacity.second);
      BlockFailure failure;
      gBreakChecks = 0;
      EXPECT_TRUE(
          convertTape(reader, writer, files.files[kSource].size(), countBreakCheck, &failure));
      EXPECT_EQ(gBreakChecks, c.checks);
    }
  }
}

// The close of the target, then of the source, as the program ends its run:
// a failure of either becomes the failure report's number and place.
TEST(CloseTapeFiles, AFailedCloseGivesItsErrorNumberAndPlace) {
  const struct {
    const char* what;
    const char* failing;
    int err;
    int number;
    CodeLocation where;
  } cases[] = {
      {"the target's disk fills at its close",
       "out.tap",
       ENOSPC,
       kDosDiskWriteError,
       {0x0001, 0x0113}},
      {"the target", "out.tap", EIO, kDosGeneralFailure, {0x0001, 0x0113}},
      {"the source", "in.qtz", EIO, kDosGeneralFailure, {0x0001, 0x0127}},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.files[kSource] = qtzTape({{0xFF, {1, 2}, 0}});
    files.failClose(c.failing, c.err);
    FileError error;
    std::unique_ptr<InputFile> in = files.openRead(kSource, &error);
    std::unique_ptr<OutputFile> out = files.create(kTarget, &error);
    BufferedInput reader(*in, kTapeBufferSize);
    TargetWriter writer(*out);
    BlockFailure failure;
    ASSERT_TRUE(convertTape(reader, writer, files.files[kSource].size(), nullptr, &failure))
        << c.what;
    RuntimeFailure report;
    EXPECT_FALSE(closeTapeFiles(writer, *in, &report)) << c.what;
    EXPECT_EQ(report.number, c.number) << c.what;
    EXPECT_EQ(report.where.segment, c.where.segment) << c.what;
    EXPECT_EQ(report.where.offset, c.where.offset) << c.what;
    // The target keeps the whole block: the close came after the flush.
    EXPECT_EQ(files.files[kTarget], tapImage({{0xFF, {1, 2}, 0}})) << c.what;
  }
  MemoryFileSystem files;
  files.files[kSource] = {};
  FileError error;
  std::unique_ptr<InputFile> in = files.openRead(kSource, &error);
  std::unique_ptr<OutputFile> out = files.create(kTarget, &error);
  TargetWriter writer(*out);
  RuntimeFailure report;
  EXPECT_TRUE(closeTapeFiles(writer, *in, &report));
}

TEST(TargetWriter, ShortWriteWithoutReasonIsAWriteError) {
  MemoryFileSystem files;
  files.limitWrites(kTarget, 2, 0);
  FileError error;
  std::unique_ptr<OutputFile> out = files.create(kTarget, &error);
  TargetWriter writer(*out, 4);
  EXPECT_TRUE(writer.write(Bytes{1, 2, 3}, &error));
  EXPECT_FALSE(writer.write(Bytes{4, 5}, &error));
  EXPECT_EQ(dosErrorNumber(error), kDosDiskWriteError);
  EXPECT_FALSE(writer.close(&error));
  EXPECT_EQ(files.files[kTarget], (Bytes{1, 2}));
}

// The failure report and Ctrl+Break run the exit flushes before they end the
// program; a live writer must hand its buffer to the file then.
TEST(TargetWriter, ExitFlushSendsTheBufferToTheFile) {
  MemoryFileSystem files;
  FileError error;
  std::unique_ptr<OutputFile> out = files.create(kTarget, &error);
  {
    TargetWriter writer(*out);
    ASSERT_TRUE(writer.write(Bytes{0x02, 0x00, 0x5A}, &error));
    EXPECT_TRUE(files.files[kTarget].empty());
    runExitFlushes();
    EXPECT_EQ(files.files[kTarget], (Bytes{0x02, 0x00, 0x5A}));
  }
  runExitFlushes();  // the writer is gone and no longer registered
  EXPECT_EQ(files.files[kTarget], (Bytes{0x02, 0x00, 0x5A}));
}

}  // namespace
}  // namespace zx
