// The blocks of a TZX tape image read from a buffered input, as frames for
// the walk over pairs: the blocks that carry a TAP block's body become frames
// as a TAP image's blocks do, recordings become recording frames, and every
// other block is stepped over by its length rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/tzx.hpp"
#include "platform/buffered_input.hpp"
#include "platform/errors.hpp"
#include "reelcut/tape_blocks.hpp"

namespace zx {

// Returns true when the input begins with the TZX signature "ZXTape!" 0x1A.
// Takes no byte: it looks at what the input's buffer holds at its start, so it
// must be asked before anything is read (and the buffer must hold at least
// the 8 bytes, as the programs' buffers all do).
bool startsWithTzxSignature(BufferedInput& input);

// The blocks of a TZX image, in file order, each once: jumps, loops and calls
// are not followed. Standard speed (0x10), turbo speed (0x11) and pure data
// (0x14) blocks are frames whose blockLength is the length of their data,
// the flag its first byte and the body the rest; the "used bits in the last
// byte" field changes nothing. Direct (0x15) and CSW (0x18) recordings and
// generalized data (0x19) are recording frames of the length their block
// gives. Every other block of revision 1.20 is passed over unseen; an id
// that revision does not define ends the tape (TapeEnd::UnknownBlock).
class TzxBlockReader : public FramedBlockReader {
 public:
  explicit TzxBlockReader(BufferedInput& input) : FramedBlockReader(input) {}

  // Reads the 10-byte file header, before any block; stores the version in
  // `*version` (when not null) once both version bytes have arrived. Returns
  // how the header was found. On anything but Accepted the tape is over, and
  // end() is ReadFailed when a read failed on the way.
  TzxHeaderCheck readHeader(TzxVersion* version);

  bool next(Frame* frame) override;

 private:
  // Reads a block's id and the fixed part its rule gives, into `*rule` and
  // the count of the bytes that follow into `*rest`. Returns false when the
  // tape is over before the block is whole, or at an id the rules do not
  // know.
  bool readBlockStart(const TzxBlockRule** rule, std::uint32_t* rest);
};

}  // namespace zx
