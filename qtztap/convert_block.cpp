// One .qtz block in, one TAP block out, the data passed through in spans.
#include "qtztap/convert_block.hpp"

#include <array>

#include "formats/bytes.hpp"
#include "formats/tap.hpp"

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
// fewer arrive.
bool readExact(SourceReader& source, std::span<std::uint8_t> out, FileError* error) {
  std::size_t done = 0;
  while (done < out.size()) {
    std::span<const std::uint8_t> got;
    if (!source.peek(out.size() - done, &got, error)) return false;
    if (got.empty()) {
      *error = endOfSource();
      return false;
    }
    std::copy(got.begin(), got.end(), out.begin() + static_cast<std::ptrdiff_t>(done));
    source.consume(got.size());
    done += got.size();
  }
  return true;
}

}  // namespace

bool convertBlock(SourceReader& source, TargetWriter& target, std::uint32_t* count,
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
    std::span<const std::uint8_t> data;
    if (!source.peek(left, &data, &error)) return fail(failure, BlockStep::ReadData, error, length);
    if (data.empty()) return fail(failure, BlockStep::ReadData, endOfSource(), length);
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

}  // namespace zx
