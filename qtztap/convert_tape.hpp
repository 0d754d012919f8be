// The conversion of a whole .qtz tape, block after block, with a look for
// Ctrl+Break between blocks.
#pragma once

#include <cstdint>

#include "platform/buffered_input.hpp"
#include "qtztap/convert_block.hpp"
#include "qtztap/target_writer.hpp"

namespace zx {

// Looks for Ctrl+Break; it may end the program there, between two blocks,
// so that the target then keeps whole blocks.
using BreakCheck = void (*)();

// The break check is made after the first block, then once this many blocks
// or source bytes have passed since the last one, whichever comes first:
// a few microseconds apart, and never a call a block.
inline constexpr std::uint32_t kBlocksBetweenBreakChecks = 1024;
inline constexpr std::uint64_t kBytesBetweenBreakChecks = 64 * 1024;

// Converts blocks from `source` to `target` while some of the `total` source
// bytes remain, calling `lookForBreak` (when not null) between blocks as
// above, then flushes the target and settles its listener, on every way out.
// Returns true when the blocks ended exactly at `total` and the system
// stored all of them; false with `*failure` filled as convertBlock fills it.
// A store that fails in the final flush, or the flush after a failed read or
// a block too long, is the failure then: in the order of the tape, its bytes
// came first.
bool convertTape(BufferedInput& source, TargetWriter& target, std::uint64_t total,
                 BreakCheck lookForBreak, BlockFailure* failure);

}  // namespace zx
