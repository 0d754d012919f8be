// One .qtz block in, one TAP block out, step by step, the data passed through
// in spans; and where in the block a failed write is placed.
#include "qtztap/convert_block.hpp"

#include <array>
#include <cstdint>

namespace zx {
namespace {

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

// A read that found the end of the source.
FileError endOfSource() {
  return FileError{0, FileOp::Read, false};
}

// Fills `*failure` for a read of `source` at `step` that got fewer bytes than
// it asked for: the system's failure, or the end of the source. Returns false.
bool failedRead(const BufferedInput& source, BlockStep step, std::uint32_t length,
                BlockFailure* failure) {
  const FileError error = source.failed() ? source.error() : endOfSource();
  *failure = BlockFailure{step, error, length, source.position()};
  return false;
}

// Fills `*failure` for a write at `step` that failed with `error`. Returns
// false.
bool failedWrite(const TargetWriter& target, BlockStep step, const FileError& error,
                 std::uint32_t length, BlockFailure* failure) {
  *failure = writeFailureOf(target, step, error, length);
  return false;
}

// Reads the length word into `*length` and writes the TAP one (n + 2),
// marking the start of the block in the target.
bool copyLength(BufferedInput& source, TargetWriter& target, std::uint32_t* length,
                BlockFailure* failure) {
  std::array<std::uint8_t, kTapLengthWordSize> word{};
  if (!source.readExact(word)) return failedRead(source, BlockStep::ReadLength, 0, failure);
  *length = readWord(word, 0);
  // Refused before anything of it is written: its TAP length word cannot
  // hold length + 2, and the target keeps only complete blocks.
  if (*length > kTapMaxDataLength) {
    *failure = BlockFailure{BlockStep::TooLong, FileError{}, *length, 0};
    return false;
  }
  target.beginBlock(*length);
  writeWord(word, 0, static_cast<std::uint16_t>(*length + 2));
  FileError error;
  if (!target.write(word, &error)) {
    return failedWrite(target, BlockStep::WriteBlockLength, error, *length, failure);
  }
  return true;
}

// Copies the flag byte, which starts the checksum.
bool copyFlag(BufferedInput& source, TargetWriter& target, std::uint32_t length,
              std::uint8_t* checksum, BlockFailure* failure) {
  std::array<std::uint8_t, 1> flag{};
  if (!source.readExact(flag)) return failedRead(source, BlockStep::ReadFlag, length, failure);
  FileError error;
  if (!target.write(flag, &error)) {
    return failedWrite(target, BlockStep::WriteFlag, error, length, failure);
  }
  *checksum = flag[0];
  return true;
}

// Copies the `length` data bytes, each span as soon as it has been read, so
// that a source that ends inside the data leaves every byte it had in the
// target.
bool copyData(BufferedInput& source, TargetWriter& target, std::uint32_t length,
              std::uint8_t* checksum, BlockFailure* failure) {
  for (std::uint32_t left = length; left > 0;) {
    const std::span<const std::uint8_t> data = source.peek(left);
    if (data.empty()) return failedRead(source, BlockStep::ReadData, length, failure);
    *checksum = tapChecksum(*checksum, data);
    FileError error;
    if (!target.write(data, &error)) {
      return failedWrite(target, BlockStep::WriteData, error, length, failure);
    }
    source.consume(data.size());
    left -= static_cast<std::uint32_t>(data.size());
  }
  return true;
}

// Reads past the trailing byte, which is dropped, and writes the checksum in
// its place.
bool copyChecksum(BufferedInput& source, TargetWriter& target, std::uint32_t length,
                  std::uint8_t checksum, BlockFailure* failure) {
  std::array<std::uint8_t, 1> trailer{};
  if (!source.readExact(trailer)) {
    return failedRead(source, BlockStep::ReadTrailer, length, failure);
  }
  const std::array<std::uint8_t, 1> sum{checksum};
  FileError error;
  if (!target.write(sum, &error)) {
    return failedWrite(target, BlockStep::WriteChecksum, error, length, failure);
  }
  return true;
}

}  // namespace

bool convertBlock(BufferedInput& source, TargetWriter& target, std::uint32_t* count,
                  BlockFailure* failure) {
  if (convertWholeBlock(source.peek(SIZE_MAX), target, count)) {
    source.consume(*count);
    return true;
  }
  std::uint32_t length = 0;
  std::uint8_t checksum = 0;
  if (!copyLength(source, target, &length, failure) ||
      !copyFlag(source, target, length, &checksum, failure) ||
      !copyData(source, target, length, &checksum, failure) ||
      !copyChecksum(source, target, length, checksum, failure)) {
    return false;
  }
  *count = length + static_cast<std::uint32_t>(kQtzBlockOverhead);
  return true;
}

BlockFailure writeFailureOf(const TargetWriter& target, BlockStep step, const FileError& error,
                            std::uint32_t length) {
  std::uint64_t at = 0;
  BlockPart part = BlockPart::Data;
  std::uint32_t blockLength = 0;
  if (target.unstored(&at, &part, &blockLength)) {
    return BlockFailure{writeStepOf(part), error, blockLength, at};
  }
  return BlockFailure{step, error, length, 0};
}

}  // namespace zx
