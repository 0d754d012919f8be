// Buffered writing of the TAP target through one fixed buffer, so that memory
// use does not depend on the size of the file or of a block, with a record of
// where each block ends: the blocks whose bytes the system has stored are
// told to a listener (the progress display), so that nothing is shown of a
// block before it is in the file. The .qtz source is read through a
// BufferedInput.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/buffered_input.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace zx {

// The size of the target's buffer, and of the source's (see BufferedInput).
// Because a TAP block sits at the same offset as its .qtz block, bytes move
// between the two aligned buffers at equal offsets.
inline constexpr std::size_t kTapeBufferSize = kInputBufferSize;

// Where in its TAP block a byte of the target lies.
enum class BlockPart { LengthWord, Flag, Data, Checksum };

// Told of the blocks that the system has stored completely.
class StoredBlocks {
 public:
  virtual ~StoredBlocks() = default;
  // `ends` holds, in order, the file offset just past each block stored
  // completely since the last call (never empty).
  virtual void stored(std::span<const std::uint64_t> ends) = 0;
  // Nothing more will be stored for now (the conversion has ended, or the
  // program is ending): what is still held back is to be shown.
  virtual void settle() = 0;
};

// Writes a file through one buffer of fixed size. While it lives it is
// flushed by every exit of the program that the platform layer owns (the
// run-time failure report, Ctrl+Break), so the file then holds exactly what
// was written to the writer, and the listener is told of it.
class TargetWriter {
 public:
  // `capacity` must be at least 1. `listener`, when given, must outlive the
  // writer.
  explicit TargetWriter(OutputFile& file, std::size_t capacity = kTapeBufferSize,
                        StoredBlocks* listener = nullptr);
  ~TargetWriter();
  TargetWriter(const TargetWriter&) = delete;
  TargetWriter& operator=(const TargetWriter&) = delete;

  // Marks the start of a TAP block of `length` data bytes (n + 4 bytes in
  // all) at the end of what has been written. Blocks are written back to
  // back: each one begins where the one before it ended.
  void beginBlock(std::uint32_t length);
  // Appends `bytes`. Returns false with `*error` filled when a part of the
  // buffer could not be stored; the writer then stores nothing more.
  bool write(std::span<const std::uint8_t> bytes, FileError* error);
  // Begins a block of `length` data bytes as beginBlock does and returns
  // room in the buffer for all of its n + 4 bytes, counted as written, for
  // the caller to fill at once. Returns null, with nothing changed, when the
  // buffer has less room or the writer has failed.
  std::uint8_t* takeBlock(std::uint32_t length) {
    const std::size_t size = std::size_t{length} + 4;
    if (used_ + size > takeLimit_ || pendingCount_ == pendingCapacity_) return nullptr;
    const std::uint64_t written = stored_ + used_;
    if (pendingCount_ == 0) pendingStart_ = written;
    pending_[pendingCount_++] = written + size;
    std::uint8_t* room = buffer_.get() + used_;
    used_ += size;
    return room;
  }
  // Sends the buffered bytes to the file. Fails as write() does.
  bool flush(FileError* error);
  // Flushes, then lets the listener show what is stored. Fails as flush().
  bool settle(FileError* error);
  // Settles and closes the file. Returns false with `*error` filled when
  // either fails.
  bool close(FileError* error);

  // After a store that failed: true with the file offset of the first byte
  // the system did not store and the part of its block, when that byte lies
  // in a block begun with beginBlock; the block's data length in `*length`.
  bool unstored(std::uint64_t* offset, BlockPart* part, std::uint32_t* length) const;
  // True once a store has failed.
  bool failed() const { return failed_; }

 private:
  static void flushAtExit(void* writer);
  bool store(std::span<const std::uint8_t> bytes, FileError* error);
  // Tells the listener of the begun blocks that now lie wholly in the file.
  void reportStored();

  OutputFile& file_;
  AlignedBuffer buffer_;
  std::size_t capacity_;
  std::size_t takeLimit_;  // capacity_, or 0 once a store has failed
  std::size_t used_ = 0;
  std::uint64_t stored_ = 0;  // bytes the file has stored
  bool failed_ = false;
  bool registered_ = false;
  FileError failure_;

  StoredBlocks* listener_;
  // The ends of the begun blocks not yet stored completely, in order, and
  // where the first of them starts. A block is at least 4 bytes and all but
  // the first and the last of these lie wholly in the buffer, so a quarter
  // of its capacity and a few more always hold them.
  std::unique_ptr<std::uint64_t[]> pending_;
  std::size_t pendingCapacity_;
  std::size_t pendingCount_ = 0;
  std::uint64_t pendingStart_ = 0;
};

}  // namespace zx
