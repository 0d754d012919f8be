// The progress of a conversion shown only for stored blocks: the blocks the
// target writer tells of as the system stores them, the step a cut store is
// reported at, the texts the progress display sends on a terminal and to a
// file or pipe, and the causes the failure report gives on standard error.
#include "qtztap/progress.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "qtztap/convert_tape.hpp"
#include "qtztap/failure_reports.hpp"
#include "qtztap/locations.hpp"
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

// Records the blocks told, and checks at each telling that the file already
// holds every byte of them: the console never runs ahead of the disk.
class RecordingBlocks : public StoredBlocks {
 public:
  explicit RecordingBlocks(const MemoryFileSystem& files) : files_(files) {}
  void stored(std::span<const std::uint64_t> ends) override {
    EXPECT_FALSE(ends.empty());
    const auto file = files_.files.find("out.tap");
    const std::size_t size = file == files_.files.end() ? 0 : file->second.size();
    for (const std::uint64_t end : ends) {
      EXPECT_LE(end, size);
      told.push_back(end);
    }
  }
  void settle() override { ++settles; }
  std::vector<std::uint64_t> told;
  int settles = 0;

 private:
  const MemoryFileSystem& files_;
};

struct Stored {
  bool converted = false;
  BlockFailure failure;
  std::vector<std::uint64_t> told;
  int settles = 0;
  Bytes target;
};

Stored convertStored(const Bytes& source, std::size_t limit, int err, std::size_t readBuffer,
                     std::size_t writeBuffer) {
  MemoryFileSystem files;
  files.files["in.qtz"] = source;
  if (limit != SIZE_MAX) files.limitWrites("out.tap", limit, err);
  FileError error;
  std::unique_ptr<InputFile> in = files.openRead("in.qtz", &error);
  std::unique_ptr<OutputFile> out = files.create("out.tap", &error);
  RecordingBlocks blocks(files);
  Stored result;
  {
    BufferedInput reader(*in, readBuffer);
    TargetWriter writer(*out, writeBuffer, &blocks);
    result.converted = convertTape(reader, writer, source.size(), nullptr, &result.failure);
    result.settles = blocks.settles;
  }
  result.told = blocks.told;
  result.target = files.files["out.tap"];
  return result;
}

const std::vector<std::pair<std::size_t, std::size_t>> kBuffers = {
    {1, 1}, {3, 2}, {7, 5}, {64, 9}, {kTapeBufferSize, kTapeBufferSize}};

// Three blocks of three data bytes: 7 bytes each, 21 in all.
const std::vector<QtzBlock> kThreeBlocks = {
    {0xFF, {1, 2, 3}, 0}, {0x00, {4, 5, 6}, 0}, {0xFF, {7, 8, 9}, 0}};

TEST(StoredBlocks, OnlyBlocksStoredWholeAreToldAndTheCutIsPlacedAtItsFirstByte) {
  const struct {
    std::size_t limit;
    std::vector<std::uint64_t> told;
    BlockStep step;
    std::uint32_t length;
  } cases[] = {
      {0, {}, BlockStep::WriteBlockLength, 3},   // nothing stored
      {1, {}, BlockStep::WriteBlockLength, 3},   // half a length word
      {2, {}, BlockStep::WriteFlag, 3},          //
      {6, {}, BlockStep::WriteChecksum, 3},      // all but the checksum
      {7, {7}, BlockStep::WriteBlockLength, 3},  // the first block whole
      {10, {7}, BlockStep::WriteData, 3},        // into the second block's data
      {14, {7, 14}, BlockStep::WriteBlockLength, 3},
      {20, {7, 14}, BlockStep::WriteChecksum, 3},
  };
  const Bytes source = qtzTape(kThreeBlocks);
  const Bytes image = tapImage(kThreeBlocks);
  for (const auto& buffers : kBuffers) {
    for (const auto& c : cases) {
      for (const int err : {EFBIG, ENOSPC, 0}) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + ", buffers " +
                     std::to_string(buffers.first) + "/" + std::to_string(buffers.second) +
                     ", err " + std::to_string(err));
        const Stored run = convertStored(source, c.limit, err, buffers.first, buffers.second);
        ASSERT_FALSE(run.converted);
        EXPECT_EQ(run.told, c.told);
        EXPECT_EQ(run.failure.step, c.step);
        EXPECT_EQ(run.failure.length, c.length);
        EXPECT_EQ(run.failure.at, c.limit);
        EXPECT_EQ(run.failure.error.err, err);
        EXPECT_EQ(runtimeFailureOf(run.failure).number, kDosDiskWriteError);
        EXPECT_EQ(run.target, Bytes(image.begin(), image.begin() + c.limit));
        EXPECT_GE(run.settles, 1);
      }
    }
  }
}

TEST(StoredBlocks, EveryBlockIsToldOnceInOrderWhenAllIsStored) {
  std::vector<QtzBlock> blocks;
  std::vector<std::uint64_t> ends;
  std::uint64_t end = 0;
  for (std::size_t i = 0; i < 300; ++i) {
    const std::size_t length = i % 7 == 0 ? 700 : i % 3;  // empty and tiny blocks, a few longer
    blocks.push_back({static_cast<std::uint8_t>(i), patternBytes(length), 0});
    end += length + 4;
    ends.push_back(end);
  }
  for (const auto& buffers : kBuffers) {
    SCOPED_TRACE(std::to_string(buffers.first) + "/" + std::to_string(buffers.second));
    const Stored run = convertStored(qtzTape(blocks), SIZE_MAX, 0, buffers.first, buffers.second);
    EXPECT_TRUE(run.converted);
    EXPECT_EQ(run.told, ends);
    EXPECT_TRUE(run.target == tapImage(blocks));
    EXPECT_GE(run.settles, 1);
  }
}

TEST(StoredBlocks, AFailedStoreComesBeforeTheReadFailureOrTheBlockTooLongAfterIt) {
  // The source ends inside the third block, or the third block is too long;
  // the first two are still in the target's buffer when that is met, and the
  // disk takes only 10 bytes of them.
  Bytes cut = qtzTape(kThreeBlocks);
  cut.resize(17);
  Bytes tooLong = qtzTape({kThreeBlocks[0], kThreeBlocks[1]});
  tooLong.insert(tooLong.end(), {0xFF, 0xFF, 0x00, 0x00});
  for (const Bytes& source : {cut, tooLong}) {
    const Stored run = convertStored(source, 10, ENOSPC, kTapeBufferSize, kTapeBufferSize);
    ASSERT_FALSE(run.converted);
    EXPECT_EQ(run.told, std::vector<std::uint64_t>{7});
    EXPECT_EQ(run.failure.step, BlockStep::WriteData);
    EXPECT_EQ(run.failure.error.err, ENOSPC);
  }
  // With room on the disk, the read failure or the block too long stands,
  // after both blocks were told.
  const std::pair<const Bytes*, BlockStep> alone[] = {{&cut, BlockStep::ReadData},
                                                      {&tooLong, BlockStep::TooLong}};
  for (const auto& [source, step] : alone) {
    const Stored run = convertStored(*source, SIZE_MAX, 0, kTapeBufferSize, kTapeBufferSize);
    ASSERT_FALSE(run.converted);
    EXPECT_EQ(run.told, (std::vector<std::uint64_t>{7, 14}));
    EXPECT_EQ(run.failure.step, step);
  }
}

TEST(StoredBlocks, TheLastBytesStoredAtTheCloseAreReportedAtTheirStep) {
  // Blocks held in the buffer until the close, as after a block too long.
  MemoryFileSystem files;
  files.limitWrites("out.tap", 10, EFBIG);
  FileError error;
  files.files["in.qtz"] = {};
  std::unique_ptr<InputFile> in = files.openRead("in.qtz", &error);
  std::unique_ptr<OutputFile> out = files.create("out.tap", &error);
  RecordingBlocks blocks(files);
  TargetWriter writer(*out, kTapeBufferSize, &blocks);
  const Bytes image = tapImage(kThreeBlocks);
  for (std::size_t at = 0; at < image.size(); at += 7) {
    writer.beginBlock(3);
    ASSERT_TRUE(writer.write(std::span(image).subspan(at, 7), &error));
  }
  RuntimeFailure report;
  EXPECT_FALSE(closeTapeFiles(writer, *in, &report, {"in.qtz", "out.tap"}));
  EXPECT_EQ(report.number, kDosDiskWriteError);
  EXPECT_EQ(report.where.segment, 0x0002);
  EXPECT_EQ(report.where.offset, 0x007D);
  EXPECT_EQ(report.reason, "out.tap: File too large");
  EXPECT_EQ(blocks.told, std::vector<std::uint64_t>{7});
}

// A clock the test moves by hand.
std::uint64_t gNow = 1000;
std::uint64_t testClock() {
  return gNow;
}

class RecordingOutput : public ProgressOutput {
 public:
  void show(std::string_view text) override { shows.emplace_back(text); }
  std::string all() const {
    std::string text;
    for (const std::string& show : shows) text += show;
    return text;
  }
  std::vector<std::string> shows;
};

std::string textOf(std::uint64_t processed) {
  return "\rBytes processed: " + std::to_string(processed);
}

TEST(ProgressDisplay, WithoutATerminalEveryTextIsSentAsTodayInFewWrites) {
  gNow = 1000;
  RecordingOutput out;
  ProgressDisplay display(out, true, testClock);
  std::string expected;
  std::uint64_t processed = 0;
  // 40,000 empty blocks told in batches, as a 64 KiB buffer stores them.
  for (int batch = 0; batch < 10; ++batch) {
    std::vector<std::uint64_t> ends;
    for (int i = 0; i < 4000; ++i) {
      processed += 4;
      ends.push_back(processed);
      expected += textOf(processed);
    }
    display.stored(ends);
  }
  // The same clock time throughout: only a full buffer is sent before the end.
  EXPECT_LT(out.all().size(), expected.size());
  display.settle();
  EXPECT_EQ(out.all(), expected);
  EXPECT_LE(out.shows.size(), expected.size() / (kProgressBufferSize - 40) + 1);
  display.settle();  // nothing more to send
  EXPECT_EQ(out.all(), expected);
}

TEST(ProgressDisplay, WithoutATerminalTextsAreHeldNoLongerThanARefresh) {
  gNow = 1000;
  RecordingOutput out;
  ProgressDisplay display(out, true, testClock);
  const std::uint64_t first[] = {21};
  display.stored(first);
  EXPECT_TRUE(out.shows.empty());
  gNow = 1049;
  const std::uint64_t held[] = {70};
  display.stored(held);
  EXPECT_TRUE(out.shows.empty());
  gNow = 1050;
  const std::uint64_t second[] = {125};
  display.stored(second);
  EXPECT_EQ(out.shows, std::vector<std::string>{textOf(21) + textOf(70) + textOf(125)});
}

TEST(ProgressDisplay, OnATerminalTheLatestCountIsRefreshedAtMostEvery50Ms) {
  gNow = 1000;
  RecordingOutput out;
  ProgressDisplay display(out, false, testClock);
  std::uint64_t processed = 0;
  auto tell = [&](int blocks) {
    std::vector<std::uint64_t> ends;
    for (int i = 0; i < blocks; ++i) ends.push_back(processed += 7);
    display.stored(ends);
  };
  tell(100);
  EXPECT_TRUE(out.shows.empty());  // not 50 ms since the start
  gNow = 1049;
  tell(5);
  EXPECT_TRUE(out.shows.empty());
  gNow = 1050;
  tell(5);
  EXPECT_EQ(out.shows, std::vector<std::string>{textOf(770)});
  gNow = 1060;
  tell(1);
  EXPECT_EQ(out.shows.size(), 1u);
  gNow = 1100;
  tell(1);
  EXPECT_EQ(out.shows.back(), textOf(784));
  tell(3);
  EXPECT_EQ(out.shows.size(), 2u);
  // The last count is always shown, once.
  display.settle();
  EXPECT_EQ(out.shows.back(), textOf(805));
  display.settle();
  EXPECT_EQ(out.shows.size(), 3u);
}

TEST(ProgressDisplay, CountsOfEveryLengthAreWrittenInDecimal) {
  std::vector<std::uint64_t> counts = {0,
                                       4,
                                       9,
                                       10,
                                       99,
                                       100,
                                       12345678,
                                       99999999,
                                       100000000,
                                       100000001,
                                       1000000000000,
                                       9999999999999999,
                                       10000000000000000,
                                       18446744073709551615u};
  for (std::uint64_t power = 1; power < 10000000000000000000u; power *= 10) {
    counts.push_back(power * 7 + 3);
  }
  RecordingOutput out;
  ProgressDisplay display(out, true, testClock);
  display.stored(counts);
  display.settle();
  std::string expected;
  for (const std::uint64_t count : counts) expected += textOf(count);
  EXPECT_EQ(out.all(), expected);
}

// The count kept as digits, each block's size added with carry, reads as
// the number written anew, over runs of every kind of block size.
TEST(DecimalCount, FollowsTheCountThroughEveryCarry) {
  DecimalCount count;
  EXPECT_EQ(std::string(count.digitsWithSlack(), count.length()), "0");
  std::uint64_t value = 0;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Mostly tiny blocks, some of every length up to the longest, and now
    // and then a jump that carries through many digits.
    const std::uint64_t step =
        i % 1000 == 999 ? (std::uint64_t{seed} << 20) : (seed >> 8) % (i % 7 == 0 ? 65538 : 21);
    value += step;
    count.moveTo(value);
    ASSERT_EQ(std::string(count.digitsWithSlack(), count.length()), std::to_string(value)) << i;
  }
  count.moveTo(18446744073709551615u);
  EXPECT_EQ(std::string(count.digitsWithSlack(), count.length()), "18446744073709551615");
  count.moveTo(7);  // a smaller count is written anew
  EXPECT_EQ(std::string(count.digitsWithSlack(), count.length()), "7");
}

TEST(ProgressDisplay, NothingStoredShowsNothing) {
  for (const bool everyBlock : {true, false}) {
    RecordingOutput out;
    ProgressDisplay display(out, everyBlock, testClock);
    display.settle();
    EXPECT_TRUE(out.shows.empty());
  }
}

TEST(FailureReasons, EachReportHasItsCauseInWords) {
  const TapeNames names{"tape.qtz", "x.tap"};
  const struct {
    BlockFailure failure;
    const char* reason;
  } cases[] = {
      {{BlockStep::ReadLength, {0, FileOp::Read, false}, 0, 12},
       "tape.qtz: the tape ends inside a block at byte 12"},
      {{BlockStep::ReadData, {0, FileOp::Read, false}, 5, 9},
       "tape.qtz: the tape ends inside a block at byte 9"},
      {{BlockStep::ReadTrailer, {EIO, FileOp::Read, false}, 5, 9}, "tape.qtz: Input/output error"},
      {{BlockStep::WriteData, {ENOSPC, FileOp::Write, false}, 5, 9},
       "x.tap: No space left on device"},
      {{BlockStep::WriteBlockLength, {0, FileOp::Write, false}, 5, 0},
       "x.tap: No space left on device"},
      {{BlockStep::WriteChecksum, {EFBIG, FileOp::Write, false}, 5, 9}, "x.tap: File too large"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runtimeFailureOf(c.failure, names).reason, c.reason);
  }
  EXPECT_EQ(createFailureOf({ENOENT, FileOp::Create, false}, {"t.qtz", "nodir/x.tap"}).reason,
            "cannot create nodir/x.tap: No such file or directory");
  EXPECT_EQ(createFailureOf({EACCES, FileOp::Create, false}, names).where.offset,
            kAtCreateTarget.offset);
  const RuntimeFailure size = sizeFailureOf({ESPIPE, FileOp::Size, false}, names);
  EXPECT_EQ(size.number, kDosDiskReadError);
  EXPECT_EQ(size.where.offset, kAtSourceSize.offset);
  EXPECT_EQ(size.reason, "tape.qtz: not a regular file: its size cannot be known");
  EXPECT_EQ(sizeFailureOf({EIO, FileOp::Size, false}, names).reason,
            "cannot take the size of tape.qtz: Input/output error");
}

TEST(FailureReasons, AFailedCloseNamesItsFile) {
  for (const char* failing : {"out.tap", "in.qtz"}) {
    MemoryFileSystem files;
    files.files["in.qtz"] = {};
    files.failClose(failing, EIO);
    FileError error;
    std::unique_ptr<InputFile> in = files.openRead("in.qtz", &error);
    std::unique_ptr<OutputFile> out = files.create("out.tap", &error);
    TargetWriter writer(*out);
    RuntimeFailure report;
    EXPECT_FALSE(closeTapeFiles(writer, *in, &report, {"in.qtz", "out.tap"}));
    EXPECT_EQ(report.reason, std::string(failing) + ": Input/output error");
  }
}

}  // namespace
}  // namespace zx
