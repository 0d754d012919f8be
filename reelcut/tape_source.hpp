// The blocks of one tape as the walk takes them: the tape's format, told by
// its first bytes or its name, and a TZX image's header, checked before its
// first block.
#pragma once

#include <string_view>

#include "formats/tzx.hpp"
#include "platform/buffered_input.hpp"
#include "platform/files.hpp"
#include "reelcut/tape_blocks.hpp"
#include "reelcut/tzx_blocks.hpp"

namespace zx {

class TapeSource {
 public:
  // Reads `tape` through one buffer; nothing is read before open().
  explicit TapeSource(InputFile& tape) : input_(tape), tap_(input_), tzx_(input_) {}
  TapeSource(const TapeSource&) = delete;
  TapeSource& operator=(const TapeSource&) = delete;

  // Tells the format of the tape, whose name is `tapeName`: a TZX image when
  // it begins with the TZX signature or its name ends in ".tzx", else a TAP
  // image; of a TZX image it reads the file header. Returns false when that
  // header refuses the tape, with how in `*check` and the version it gives
  // in `*version`. A read that fails on the way refuses nothing: blocks()
  // then ends at once with that failure.
  bool open(std::string_view tapeName, TzxHeaderCheck* check, TzxVersion* version);
  // The tape's blocks, once open() has accepted it.
  BlockReader& blocks() { return *blocks_; }

 private:
  BufferedInput input_;
  TapBlockReader tap_;
  TzxBlockReader tzx_;
  BlockReader* blocks_ = &tap_;
};

}  // namespace zx
