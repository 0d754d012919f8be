// The conversion of one block of the emulator's .qtz tape (formats/qtz.hpp)
// into one TAP block: n + 2 (a word, low byte first), the same flag and data,
// and the checksum, flag XOR every data byte. Both are n + 4 bytes long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "formats/bytes.hpp"
#include "formats/qtz.hpp"
#include "formats/tap.hpp"
#include "platform/buffered_input.hpp"
#include "platform/errors.hpp"
#include "qtztap/target_writer.hpp"

namespace zx {

// The step of convertBlock at which a conversion stopped.
enum class BlockStep {
  ReadLength,        // the length word (the source ended inside it, or the read failed)
  WriteBlockLength,  // the TAP length word
  ReadFlag,
  WriteFlag,
  ReadData,
  WriteData,
  ReadTrailer,
  WriteChecksum,
  TooLong,  // the length word asks for more than a TAP block can hold
};

struct BlockFailure {
  BlockStep step = BlockStep::ReadLength;
  // The file failure; for a read past the end of the source, err 0 and op
  // Read. Not used for TooLong.
  FileError error;
  // The block's data length, once its length word has been read.
  std::uint32_t length = 0;
  // For a failed read, the source bytes taken before it (where the tape
  // ends, when it ends inside a block); for a failed write, the offset of
  // the first target byte that was not stored.
  std::uint64_t at = 0;
};

// The longest block whose data convertWholeBlock sums byte by byte.
inline constexpr std::uint32_t kShortBlock = 32;

// Converts the block at the start of `bytes` when all of it is there and
// the target's buffer has room for it: the usual case, done in one pass with
// no failure possible. Returns true with `*count` set to its size (n + 4);
// false, with nothing written, when the block needs convertBlock's steps one
// by one. The caller takes the bytes from the source. Inline, as the tape
// loop calls it once a block.
inline bool convertWholeBlock(std::span<const std::uint8_t> bytes, TargetWriter& target,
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
  // A short block (the many of a tape of tiny ones) is copied and summed in
  // one loop here, a long one copied whole and summed a word at a time.
  std::uint8_t sum = flag;
  if (length <= kShortBlock) {
    const std::uint8_t* from = data.data();
    for (std::uint32_t i = 0; i < length; ++i) {
      out[3 + i] = from[i];
      sum ^= from[i];
    }
  } else {
    std::memcpy(out + 3, data.data(), length);
    sum = tapChecksum(flag, data);
  }
  out[size - 1] = sum;
  *count = static_cast<std::uint32_t>(size);
  return true;
}

// Converts the block that `source` stands at and appends it to `target`,
// marking its start there (TargetWriter::beginBlock). Returns true with
// `*count` set to the source bytes consumed (n + 4). Returns false with
// `*failure` filled when a read or write fails or the length is above
// 65533; `target` then holds the part of the block that the steps before had
// produced: nothing when the length word was short or too long, the length
// word when the flag was missing, the length word, the flag and the data
// bytes read so far when the data ran short, and all but the checksum when
// only the trailing byte was missing. A write that fails is reported at the
// step that produced the first byte the system did not store, which may be
// an earlier step, or a block before, when the target's buffer held it.
bool convertBlock(BufferedInput& source, TargetWriter& target, std::uint32_t* count,
                  BlockFailure* failure);

// Returns the failure of a write to `target` that failed with `error`,
// placed at the step that produced the first byte the system did not store
// (with the target buffered, that byte may come from an earlier step or an
// earlier block). `step` and `length` are those of the failing write itself,
// for a byte that lies in no block begun on the target.
BlockFailure writeFailureOf(const TargetWriter& target, BlockStep step, const FileError& error,
                            std::uint32_t length);

}  // namespace zx
