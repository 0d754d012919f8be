// The blocks of a tape, one frame at a time: the framing of a TAP image read
// from a buffered input. The walk over pairs (tape_walk) takes its blocks from
// any BlockReader, so other tape formats whose blocks carry a flag, data and a
// checksum can feed it too (tzx_blocks), and hand on recordings, blocks that
// hold a signal rather than bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/buffered_input.hpp"
#include "platform/errors.hpp"

namespace zx {

// How a tape ended.
enum class TapeEnd {
  Complete,    // on a block boundary
  Cut,         // a block runs past the end of the tape
  ReadFailed,  // a read failed (the reader's error() tells which)
  // A block of a kind the tape's format does not define: nothing after it can
  // be found (the reader's unknownBlock() tells which and where).
  UnknownBlock,
};

// The block that ended a tape as TapeEnd::UnknownBlock.
struct UnknownBlock {
  std::uint8_t id = 0;       // the byte that names its kind
  std::uint64_t offset = 0;  // where it starts on the tape
};

// One block as its framing gives it. Its body, the bytes after the flag (the
// data and the checksum, blockLength - 1 of them), is read or passed over on
// request.
struct Frame {
  enum class Kind : std::uint8_t {
    Block,      // a flag, data and a checksum, as every block of a TAP image
    Recording,  // a recorded signal: no flag, and a body of blockLength bytes
  };
  Kind kind = Kind::Block;
  std::uint64_t offset = 0;       // where the block's framing starts on the tape
  std::uint32_t blockLength = 0;  // the bytes after the length: flag, data, checksum
  std::uint8_t flag = 0;          // 0 when the block has none (blockLength 0)
  // The tape ended (or failed) after the length, before the flag: the block
  // has no flag and no body, and the tape is over after it.
  bool flagMissing = false;
  // Recording: the kind of recording, as a listing names it.
  std::string_view recording;
};

class BlockReader {
 public:
  virtual ~BlockReader() = default;
  // Passes over what is left of the current block's body and steps to the
  // next block. Returns false when the tape is over (end() then tells how): at
  // its end, or when the framing of the next block is cut short before its
  // length is whole.
  virtual bool next(Frame* frame) = 0;
  // Reads the next out.size() bytes of the current body (at most what is
  // left of it) and returns how many arrived. Fewer than asked means the tape
  // was cut there or failed: end() tells which, and the tape is over.
  virtual std::size_t readBody(std::span<std::uint8_t> out) = 0;
  // Passes over the rest of the current body. Returns false when the tape
  // ends first, as readBody.
  virtual bool skipBody() = 0;
  // Just past the last byte of the tape taken so far.
  virtual std::uint64_t position() const = 0;
  // How the tape ended, once it has (Complete before that).
  virtual TapeEnd end() const = 0;
  // The read failure, when end() is ReadFailed.
  virtual const FileError& error() const = 0;
  // The block that ended the tape, when end() is UnknownBlock.
  virtual UnknownBlock unknownBlock() const = 0;
};

// The body handling that every block reader shares: a block's body is read
// or passed over as the walk asks, a shortfall ends the tape as cut or
// failed, and a block's flag is the first byte after its framing. A reader
// of one format reads the framing of each block and hands its length to
// startBlock() or startBody().
class FramedBlockReader : public BlockReader {
 public:
  std::size_t readBody(std::span<std::uint8_t> out) override;
  bool skipBody() override;
  std::uint64_t position() const override { return input_.position(); }
  TapeEnd end() const override { return end_; }
  const FileError& error() const override { return input_.error(); }
  UnknownBlock unknownBlock() const override { return unknown_; }

 protected:
  explicit FramedBlockReader(BufferedInput& input) : input_(input) {}

  BufferedInput& input() { return input_; }
  // True once the tape is over: nothing more is read.
  bool over() const { return over_; }
  // Reads the first bytes of a block's framing into `out`. Returns false when
  // they are not all there; the tape is then over: complete when not a byte
  // arrived on a sound input, else cut or failed.
  bool readFraming(std::span<std::uint8_t> out);
  // Reads the rest of a block's framing into `out`; false, the tape then cut
  // or failed, when it ends first.
  bool readRestOfFraming(std::span<std::uint8_t> out);
  // Fills `*frame` as a block at `offset` of `blockLength` bytes (flag, data
  // and checksum) and reads its flag; a tape that ends before the flag ends
  // after this block (Frame::flagMissing).
  void startBlock(std::uint64_t offset, std::uint32_t blockLength, Frame* frame);
  // Makes the next `length` bytes the body of the current block.
  void startBody(std::uint64_t length) { bodyLeft_ = length; }
  // Passes over `count` bytes; false (the tape then over) when it ends first.
  bool skip(std::uint64_t count);
  // Ends the tape at the block `block`, whose kind the format does not define.
  void stopAtUnknown(UnknownBlock block);
  // Ends the tape where it stands, whole unless a read failed on the way.
  void stopHere();

 private:
  // Ends the tape after a shortfall: cut, or failed when the input says so.
  void stop();

  BufferedInput& input_;
  std::uint64_t bodyLeft_ = 0;
  bool over_ = false;
  TapeEnd end_ = TapeEnd::Complete;
  UnknownBlock unknown_;
};

// The blocks of a TAP image: a length word (low byte first) counting the flag,
// the data and the checksum, then those bytes. A TAP image has no kinds of
// block: its framing fits every block, and no block is unknown.
class TapBlockReader : public FramedBlockReader {
 public:
  explicit TapBlockReader(BufferedInput& input) : FramedBlockReader(input) {}
  bool next(Frame* frame) override;
};

}  // namespace zx
