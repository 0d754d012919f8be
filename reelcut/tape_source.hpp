// The blocks of one tape as the walk takes them: a TAP or TZX image (its
// kind told by SplitInput), and a TZX image's header, checked before its
// first block.
#pragma once

#include "formats/tzx.hpp"
#include "platform/buffered_input.hpp"
#include "reelcut/tape_blocks.hpp"
#include "reelcut/tzx_blocks.hpp"

namespace zx {

class TapeSource {
 public:
  // Reads the tape from `input`, of which nothing is taken yet; nothing is
  // read before open().
  explicit TapeSource(BufferedInput& input) : tap_(input), tzx_(input) {}
  TapeSource(const TapeSource&) = delete;
  TapeSource& operator=(const TapeSource&) = delete;

  // Makes ready to read a TZX image when `tzx` is true, else a TAP image;
  // of a TZX image it reads the file header. Returns false when that header
  // refuses the tape, with how in `*check` and the version it gives in
  // `*version`. A read that fails on the way refuses nothing: blocks() then
  // ends at once with that failure.
  bool open(bool tzx, TzxHeaderCheck* check, TzxVersion* version);
  // The tape's blocks, once open() has accepted it.
  BlockReader& blocks() { return *blocks_; }

 private:
  TapBlockReader tap_;
  TzxBlockReader tzx_;
  BlockReader* blocks_ = &tap_;
};

}  // namespace zx
