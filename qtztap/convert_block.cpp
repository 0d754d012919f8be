// One .qtz block in, one TAP block out, the data passed through in spans.
#include "qtztap/convert_block.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "formats/bytes.hpp"
#include "formats/tap.hpp"
#include "qtztap/locations.hpp"

namespace zx {
namespace {

bool fail(BlockFailure* failure, BlockStep step, const FileError& error, std::uint32_t length,
          std::uint64_t at = 0) {
  *failure = BlockFailure{step, error, length, at};
  return false;
}

bool failReading(BlockFailure* failure, BlockStep step, const FileError& error,
                 std::uint32_t length, const BufferedInput& source) {
  return fail(failure, step, error, length, source.position());
}

BlockStep writeStepOf(BlockPart part) {
  switch (part) {
    case BlockPart::LengthWord:
      return BlockStep::WriteBlockLength;
    case BlockPart::Flag:
      return BlockStep::WriteFlag;
    case BlockPart::Data:
      return BlockStep::WriteData;
    case BlockPart::Checksum:
      break;
  }
  return BlockStep::WriteChecksum;
}

// A failed write, reported at the step that produced the first byte the
// system did not store: with the target buffered, that byte may have come
// from an earlier step than the write that met the failure. `step` and
// `length` are the failing write's own, for bytes written outside a block.
bool failWriting(BlockFailure* failure, const TargetWriter& target, BlockStep step,
                 const FileError& error, std::uint32_t length) {
  std::uint64_t at = 0;
  BlockPart part = BlockPart::Data;
  std::uint32_t blockLength = 0;
  if (target.unstored(&at, &part, &blockLength)) {
    return fail(failure, writeStepOf(part), error, blockLength, at);
  }
  return fail(failure, step, error, length);
}

// A read that found the end of the source.
FileError endOfSource() {
  return FileError{0, FileOp::Read, false};
}

// Reads exactly `out.size()` bytes. Returns false with `*error` filled when
// fewer arrive: the system's failure, or the end of the source.
bool readExact(BufferedInput& source, std::span<std::uint8_t> out, FileError* error) {
  if (source.readExact(out)) return true;
  *error = source.failed() ? source.error() : endOfSource();
  return false;
}

// Converts the block at the start of `bytes` when all of it is there and
// the target's buffer has room for it: the usual case, done in one pass with
// no failure possible. Returns true with `*count` set to its size; false,
// with nothing written, when the block needs the steps one by one. The
// caller takes the bytes from the source.
bool convertWholeBlock(std::span<const std::uint8_t> bytes, TargetWriter& target,
                       std::uint32_t* count) {
  if (bytes.size() < kQtzBlockOverhead) return false;
  const std::uint32_t length = readWord(bytes, kQtzLengthOffset);
  const std::size_t size = std::size_t{length} + kQtzBlockOverhead;
  if (length > kTapMaxDataLength || bytes.size() < size) return false;
  std::uint8_t* out = target.takeBlock(length);
  if (out == nullptr) return false;
  const std::uint8_t flag = bytes[kQtzFlagOffset];
  const std::span<const std::uint8_t> data = bytes.subspan(kQtzDataOffset, length);
  out[0] = static_cast<std::uint8_t>((length + 2) & 0xFF);
  out[1] = static_cast<std::uint8_t>((length + 2) >> 8);
  out[2] = flag;
  if (length > 0) std::memcpy(out + 3, data.data(), length);
  out[size - 1] = tapChecksum(flag, data);
  *count = static_cast<std::uint32_t>(size);
  return true;
}

}  // namespace

bool convertBlock(BufferedInput& source, TargetWriter& target, std::uint32_t* count,
                  BlockFailure* failure) {
  if (convertWholeBlock(source.peek(SIZE_MAX), target, count)) {
    source.consume(*count);
    return true;
  }
  FileError error;

  std::array<std::uint8_t, kTapLengthWordSize> word{};
  if (!readExact(source, word, &error)) {
    return failReading(failure, BlockStep::ReadLength, error, 0, source);
  }
  const std::uint32_t length = readWord(word, 0);
  // Refused before anything of it is written: its TAP length word cannot
  // hold length + 2, and the target keeps only complete blocks.
  if (length > kTapMaxDataLength) return fail(failure, BlockStep::TooLong, error, length);

  target.beginBlock(length);
  writeWord(word, 0, static_cast<std::uint16_t>(length + 2));
  if (!target.write(word, &error)) {
    return failWriting(failure, target, BlockStep::WriteBlockLength, error, length);
  }

  std::array<std::uint8_t, 1> flag{};
  if (!readExact(source, flag, &error)) {
    return failReading(failure, BlockStep::ReadFlag, error, length, source);
  }
  if (!target.write(flag, &error)) {
    return failWriting(failure, target, BlockStep::WriteFlag, error, length);
  }

  // Each span of data goes to the target as soon as it has been read, so a
  // source that ends inside the data leaves every byte it had in the target.
  std::uint8_t checksum = flag[0];
  for (std::uint32_t left = length; left > 0;) {
    const std::span<const std::uint8_t> data = source.peek(left);
    if (data.empty()) {
      return failReading(failure, BlockStep::ReadData,
                         source.failed() ? source.error() : endOfSource(), length, source);
    }
    checksum = tapChecksum(checksum, data);
    if (!target.write(data, &error)) {
      return failWriting(failure, target, BlockStep::WriteData, error, length);
    }
    source.consume(data.size());
    left -= static_cast<std::uint32_t>(data.size());
  }

  // The trailing byte is read past and dropped; the checksum takes its place.
  std::array<std::uint8_t, 1> trailer{};
  if (!readExact(source, trailer, &error)) {
    return failReading(failure, BlockStep::ReadTrailer, error, length, source);
  }
  const std::array<std::uint8_t, 1> sum{checksum};
  if (!target.write(sum, &error)) {
    return failWriting(failure, target, BlockStep::WriteChecksum, error, length);
  }

  *count = length + static_cast<std::uint32_t>(kQtzBlockOverhead);
  return true;
}

bool convertTape(BufferedInput& source, TargetWriter& target, std::uint64_t total,
                 const TapeProgress& progress, BlockFailure* failure) {
  // Signed, as the count of bytes to go: a block never reads past the end of
  // the source, so the loop ends exactly when a block ends at its last byte.
  std::int64_t remaining = static_cast<std::int64_t>(total);
  bool converted = true;
  while (remaining > 0) {
    // The blocks that lie whole in the source's buffer, one after the other;
    // the source is told what they took once the run of them ends.
    const std::span<const std::uint8_t> bytes = source.peek(SIZE_MAX);
    std::size_t taken = 0;
    std::uint32_t count = 0;
    while (remaining > 0 && convertWholeBlock(bytes.subspan(taken), target, &count)) {
      taken += count;
      remaining -= count;
      progress(static_cast<std::int64_t>(total) - remaining);
    }
    source.consume(taken);
    if (remaining <= 0) break;
    if (!convertBlock(source, target, &count, failure)) {
      converted = false;
      break;
    }
    remaining -= count;
    progress(static_cast<std::int64_t>(total) - remaining);
  }
  // The blocks still buffered go to the file now, so that the listener is
  // told of every block stored before the run goes on or ends.
  FileError error;
  const bool stored = target.flush(&error);
  if (!stored) failWriting(failure, target, BlockStep::WriteChecksum, error, 0);
  target.settle(&error);
  return converted && stored;
}

RuntimeFailure runtimeFailureOf(const BlockFailure& failure, const TapeNames& names) {
  std::string reason;
  switch (failure.step) {
    case BlockStep::ReadLength:
    case BlockStep::ReadFlag:
    case BlockStep::ReadData:
    case BlockStep::ReadTrailer:
      reason = failure.error.err == 0 && failure.error.dosNumber == 0
                   ? std::string(names.source) + ": the tape ends inside a block at byte " +
                         std::to_string(failure.at)
                   : std::string(names.source) + ": " + systemReason(failure.error);
      break;
    case BlockStep::WriteBlockLength:
    case BlockStep::WriteFlag:
    case BlockStep::WriteData:
    case BlockStep::WriteChecksum:
    case BlockStep::TooLong:
      reason = std::string(names.target) + ": " + systemReason(failure.error);
      break;
  }
  return {dosErrorNumber(failure.error), locationOf(failure.step), std::move(reason)};
}

RuntimeFailure createFailureOf(const FileError& error, const TapeNames& names) {
  return {dosErrorNumber(error), kAtCreateTarget,
          "cannot create " + std::string(names.target) + ": " + systemReason(error)};
}

RuntimeFailure sizeFailureOf(const FileError& error, const TapeNames& names) {
  return {dosErrorNumber(error), kAtSourceSize,
          "cannot take the size of " + std::string(names.source) + ": " + systemReason(error)};
}

bool closeTapeFiles(TargetWriter& target, InputFile& source, RuntimeFailure* failure,
                    const TapeNames& names) {
  FileError error;
  // The last buffered bytes first: a store that fails there is reported at
  // the step of its first unstored byte, like any other failed write.
  std::uint64_t at = 0;
  BlockPart part = BlockPart::Data;
  std::uint32_t length = 0;
  if (!target.settle(&error) && target.unstored(&at, &part, &length)) {
    BlockFailure writeFailure;
    failWriting(&writeFailure, target, BlockStep::WriteChecksum, error, 0);
    *failure = runtimeFailureOf(writeFailure, names);
    FileError ignored;  // the failure to report is the store's
    target.close(&ignored);
    return false;
  }
  if (!target.close(&error)) {
    *failure = {dosErrorNumber(error), kAtCloseTarget,
                std::string(names.target) + ": " + systemReason(error)};
    return false;
  }
  if (!source.close(&error)) {
    *failure = {dosErrorNumber(error), kAtCloseSource,
                std::string(names.source) + ": " + systemReason(error)};
    return false;
  }
  return true;
}

}  // namespace zx
