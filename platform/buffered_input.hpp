// A file read through one buffer of fixed size: the programs' one way of
// taking bytes from an input in order. Bytes that arrived before a failed read
// are handed out first; nothing is read after a failure or the end of the
// file, and the failure is kept for the caller to report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace zx {

inline constexpr std::size_t kInputBufferSize = 64 * 1024;
// Buffers start on a page boundary. Whole buffers then go to and from the
// system at file offsets that are multiples of the buffer size, with the same
// alignment in memory as in the file, which is the case the system copies
// fastest.
inline constexpr std::size_t kBufferAlignment = 4096;

// A buffer of kBufferAlignment-aligned bytes.
struct AlignedBufferDelete {
  void operator()(std::uint8_t* bytes) const;
};
using AlignedBuffer = std::unique_ptr<std::uint8_t[], AlignedBufferDelete>;
// Returns a buffer of `size` bytes; throws std::bad_alloc when there is no room.
AlignedBuffer makeAlignedBuffer(std::size_t size);

// What a read of the next buffer does while Ctrl+Break or an end signal is
// pending (installBreakHandler).
enum class BreakAtRead {
  // It fails with EINTR, as a read the signal interrupted does: however long
  // a read or skip, it ends within one buffer of the signal.
  Fail,
  // It reads on: the caller looks for the break itself, at points of its own
  // at least one buffer apart.
  LeftToCaller,
};

class BufferedInput {
 public:
  // `capacity` is the size of the one buffer; 0 counts as 1.
  explicit BufferedInput(InputFile& file, std::size_t capacity = kInputBufferSize,
                         BreakAtRead atBreak = BreakAtRead::Fail);
  BufferedInput(const BufferedInput&) = delete;
  BufferedInput& operator=(const BufferedInput&) = delete;

  // Returns up to `max` bytes that are next in the input, without taking
  // them; they stay valid until the next call. Empty only at the end of the
  // input, or once a read has failed and every byte before the failure has
  // been taken (failed() then tells).
  std::span<const std::uint8_t> peek(std::size_t max);
  // Takes `count` bytes of those the last peek gave.
  void consume(std::size_t count);

  // Takes the next out.size() bytes into `out`. Returns true when all of them
  // were there; false when the input ended or failed first, with the bytes
  // that did arrive at the start of `out` and their count in `*got`.
  bool readExact(std::span<std::uint8_t> out, std::size_t* got = nullptr);
  // Takes the next `count` bytes and drops them. Returns true when all of
  // them were there; false as readExact, with the count passed in `*passed`.
  bool skipExact(std::size_t count, std::size_t* passed = nullptr);

  // The bytes taken so far.
  std::uint64_t position() const { return position_; }
  // True once a read has failed and its bytes have all been taken; error()
  // then tells why.
  bool failed() const { return failed_ && begin_ == end_; }
  const FileError& error() const { return error_; }

 private:
  // Reads the next buffer; returns false when nothing more is to be had.
  bool refill();

  InputFile& file_;
  AlignedBuffer buffer_;
  std::size_t capacity_;
  BreakAtRead atBreak_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t position_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;  // the system reported `error_` after buffer_[end_ - 1]
  FileError error_;
};

}  // namespace zx
