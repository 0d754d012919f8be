// The conversion of one block of the emulator's .qtz tape (formats/qtz.hpp)
// into one TAP block: n + 2 (a word, low byte first), the same flag and data,
// and the checksum, flag XOR every data byte. Both are n + 4 bytes long.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "formats/qtz.hpp"
#include "platform/buffered_input.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"
#include "qtztap/tape_streams.hpp"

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

// Called after every block with the source bytes processed so far, once the
// block has been handed to the target (not necessarily stored yet).
using TapeProgress = std::function<void(std::int64_t processed)>;

// Converts blocks from `source` to `target` while some of the `total` source
// bytes remain, calling `progress` after each, then flushes the target and
// settles its listener, on every way out. Returns true when the blocks ended
// exactly at `total` and the system stored all of them; false with
// `*failure` filled as convertBlock fills it. A store that fails in the
// final flush, or the flush after a failed read or a block too long, is the
// failure then: in the order of the tape, its bytes came first.
bool convertTape(BufferedInput& source, TargetWriter& target, std::uint64_t total,
                 const TapeProgress& progress, BlockFailure* failure);

// The two names of a run, for the reasons given on standard error.
struct TapeNames {
  std::string_view source;
  std::string_view target;
};

// A file failure that ends the run through the run-time failure report: the
// error number (the exit status), where the failing statement stands, and
// the cause in words ("NAME: REASON").
struct RuntimeFailure {
  int number = 0;
  CodeLocation where{0, 0};
  std::string reason;
};

// Returns the report of a conversion that stopped at `failure` (not TooLong):
// the reason names the source for a read ("the tape ends inside a block at
// byte N" when it ended there), the target for a write.
RuntimeFailure runtimeFailureOf(const BlockFailure& failure, const TapeNames& names = {});

// Returns the report of a failed creation of the target or a failed taking
// of the source's size.
RuntimeFailure createFailureOf(const FileError& error, const TapeNames& names);
RuntimeFailure sizeFailureOf(const FileError& error, const TapeNames& names);

// Closes the target, then the source. Returns false with `*failure` filled
// when either fails: a store of the target's last bytes that fails is
// reported as convertTape reports it, a failed close with the close's error
// number and its place. The source is left open when the target failed.
bool closeTapeFiles(TargetWriter& target, InputFile& source, RuntimeFailure* failure,
                    const TapeNames& names = {});

}  // namespace zx
