// The conversion of one block of the emulator's .qtz tape into one TAP block.
//
// A .qtz block is its data length n (a word, low byte first), the flag byte,
// the n data bytes and one trailing byte of no use here. The TAP block written
// for it is n + 2 (a word, low byte first), the same flag and data, and the
// checksum: flag XOR every data byte. Both are n + 4 bytes long.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/buffered_input.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"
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
bool convertBlock(BufferedInput& source, TargetWriter& target, std::uint32_t* count,
                  BlockFailure* failure);

// Called after every block with the source bytes processed so far.
using TapeProgress = std::function<void(std::int64_t processed)>;

// Converts blocks from `source` to `target` while some of the `total` source
// bytes remain, calling `progress` after each. Returns true when the blocks
// ended exactly at `total`; false with `*failure` filled as convertBlock
// fills it, after the progress of the last complete block.
bool convertTape(BufferedInput& source, TargetWriter& target, std::uint64_t total,
                 const TapeProgress& progress, BlockFailure* failure);

// A file failure that ends the run through the run-time failure report: the
// error number (the exit status) and where the failing statement stands.
struct RuntimeFailure {
  int number = 0;
  CodeLocation where{0, 0};
};

// Returns the report of a conversion that stopped at `failure` (not TooLong).
RuntimeFailure runtimeFailureOf(const BlockFailure& failure);

// Closes the target, then the source. Returns false with `*failure` filled
// (the close's error number and its place) when either fails; the source is
// then left open when the target failed.
bool closeTapeFiles(TargetWriter& target, InputFile& source, RuntimeFailure* failure);


}  // namespace zx
