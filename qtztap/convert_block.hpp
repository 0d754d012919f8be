// The conversion of one block of the emulator's .qtz tape into one TAP block.
//
// A .qtz block is its data length n (a word, low byte first), the flag byte,
// the n data bytes and one trailing byte of no use here. The TAP block written
// for it is n + 2 (a word, low byte first), the same flag and data, and the
// checksum: flag XOR every data byte. Both are n + 4 bytes long.
#pragma once

#include <cstdint>

#include "platform/errors.hpp"
#include "qtztap/tape_streams.hpp"

namespace zx {

inline constexpr std::size_t kQtzBlockOverhead = 4;  // length word, flag, trailer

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
};

// Converts the block that `source` stands at and appends it to `target`.
// Returns true with `*count` set to the source bytes consumed (n + 4).
// Returns false with `*failure` filled when a read or write fails or the
// length is above 65533; `target` then holds the part of the block that the
// steps before had produced: nothing when the length word was short or too
// long, the length word when the flag was missing, the length word, the flag
// and the data bytes read so far when the data ran short, and all but the
// checksum when only the trailing byte was missing.
bool convertBlock(SourceReader& source, TargetWriter& target, std::uint32_t* count,
                  BlockFailure* failure);

}  // namespace zx
