// One .qtz block in, one TAP block out, the data passed through in spans.
#include "qtztap/convert_block.hpp"

#include <array>

#include "formats/bytes.hpp"
#include "formats/tap.hpp"
#include "qtztap/locations.hpp"

namespace zx {
namespace {

bool fail(BlockFailure* failure, BlockStep step, const FileError& error, std::uint32_t length) {
  *failure = BlockFailure{step, error, length};
  return false;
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

}  // namespace

bool convertBlock(BufferedInput& source, TargetWriter& target, std::uint32_t* count,
                  BlockFailure* failure) {
  FileError error;

  std::array<std::uint8_t, kTapLengthWordSize> word{};
  if (!readExact(source, word, &error)) return fail(failure, BlockStep::ReadLength, error, 0);
  const std::uint32_t length = readWord(word, 0);
  // Refused before anything of it is written: its TAP length word cannot
  // hold length + 2, and the target keeps only complete blocks.
  if (length > kTapMaxDataLength) return fail(failure, BlockStep::TooLong, error, length);

  writeWord(word, 0, static_cast<std::uint16_t>(length + 2));
  if (!target.write(word, &error)) return fail(failure, BlockStep::WriteBlockLength, error, length);

  std::array<std::uint8_t, 1> flag{};
  if (!readExact(source, flag, &error)) return fail(failure, BlockStep::ReadFlag, error, length);
  if (!target.write(flag, &error)) return fail(failure, BlockStep::WriteFlag, error, length);

  // Each span of data goes to the target as soon as it has been read, so a
  // source that ends inside the data leaves every byte it had in the target.
  std::uint8_t checksum = flag[0];
  for (std::uint32_t left = length; left > 0;) {
    const std::span<const std::uint8_t> data = source.peek(left);
    if (data.empty()) {
      return fail(failure, BlockStep::ReadData, source.failed() ? source.error() : endOfSource(),
                  length);
    }
    checksum = tapChecksum(checksum, data);
    if (!target.write(data, &error)) return fail(failure, BlockStep::WriteData, error, length);
    source.consume(data.size());
    left -= static_cast<std::uint32_t>(data.size());
  }

  // The trailing byte is read past and dropped; the checksum takes its place.
  std::array<std::uint8_t, 1> trailer{};
  if (!readExact(source, trailer, &error)) {
    return fail(failure, BlockStep::ReadTrailer, error, length);
  }
  const std::array<std::uint8_t, 1> sum{checksum};
  if (!target.write(sum, &error)) return fail(failure, BlockStep::WriteChecksum, error, length);

  *count = length + static_cast<std::uint32_t>(kQtzBlockOverhead);
  return true;
}

bool convertTape(BufferedInput& source, TargetWriter& target, std::uint64_t total,
                 const TapeProgress& progress, BlockFailure* failure) {
  // Signed, as the count of bytes to go: a block never reads past the end of
  // the source, so the loop ends exactly when a block ends at its last byte.
  std::int64_t remaining = static_cast<std::int64_t>(total);
  while (remaining > 0) {
    std::uint32_t count = 0;
    if (!convertBlock(source, target, &count, failure)) return false;
    remaining -= count;
    progress(static_cast<std::int64_t>(total) - remaining);
  }
  return true;
}

RuntimeFailure runtimeFailureOf(const BlockFailure& failure) {
  return {dosErrorNumber(failure.error), locationOf(failure.step)};
}

bool closeTapeFiles(TargetWriter& target, InputFile& source, RuntimeFailure* failure) {
  FileError error;
  if (!target.close(&error)) {
    *failure = {dosErrorNumber(error), kAtCloseTarget};
    return false;
  }
  if (!source.close(&error)) {
    *failure = {dosErrorNumber(error), kAtCloseSource};
    return false;
  }
  return true;
}

}  // namespace zx
