// Buffered access to the two tape files: a reader over the .qtz source and a
// writer over the TAP target, each with one fixed buffer, so that memory use
// does not depend on the size of the file or of a block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace zx {

inline constexpr std::size_t kTapeBufferSize = 64 * 1024;
// Buffers start on a page boundary. The reader and the writer then hand the
// system whole buffers at file offsets that are multiples of the buffer
// size, with the same alignment in memory as in the file, which is the case
// the system copies fastest; and because a TAP block sits at the same offset
// as its .qtz block, bytes move between the two buffers at equal offsets.
inline constexpr std::size_t kTapeBufferAlignment = 4096;

// A buffer of kTapeBufferAlignment-aligned bytes.
struct AlignedBufferDelete {
  void operator()(std::uint8_t* bytes) const;
};
using AlignedBuffer = std::unique_ptr<std::uint8_t[], AlignedBufferDelete>;
AlignedBuffer makeAlignedBuffer(std::size_t size);

// Reads a file through one buffer of fixed size.
class SourceReader {
 public:
  // `capacity` must be at least 1.
  explicit SourceReader(InputFile& file, std::size_t capacity = kTapeBufferSize);
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // Stores in `*bytes` up to `max` bytes that are next in the file, without
  // taking them; they stay valid until the next call. Empty only at the end of
  // the file. Returns false with `*error` filled when the system reports a
  // failure; the bytes that arrived before it are handed out first.
  bool peek(std::size_t max, std::span<const std::uint8_t>* bytes, FileError* error);
  // Takes `count` bytes of those the last peek gave.
  void consume(std::size_t count);

 private:
  InputFile& file_;
  AlignedBuffer buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool failed_ = false;  // the system reported `failure_` after buffer_[end_ - 1]
  FileError failure_;
};

// Writes a file through one buffer of fixed size. While it lives it is
// flushed by every exit of the program that the platform layer owns (the
// run-time failure report, Ctrl+Break), so the file then holds exactly what
// was written to the writer.
class TargetWriter {
 public:
  // `capacity` must be at least 1.
  explicit TargetWriter(OutputFile& file, std::size_t capacity = kTapeBufferSize);
  ~TargetWriter();
  TargetWriter(const TargetWriter&) = delete;
  TargetWriter& operator=(const TargetWriter&) = delete;

  // Appends `bytes`. Returns false with `*error` filled when a part of the
  // buffer could not be stored; the writer then stores nothing more.
  bool write(std::span<const std::uint8_t> bytes, FileError* error);
  // Sends the buffered bytes to the file. Fails as write() does.
  bool flush(FileError* error);
  // Flushes and closes the file. Returns false with `*error` filled when
  // either fails.
  bool close(FileError* error);

 private:
  static void flushAtExit(void* writer);
  bool store(std::span<const std::uint8_t> bytes, FileError* error);

  OutputFile& file_;
  AlignedBuffer buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  bool failed_ = false;
  bool registered_ = false;
  FileError failure_;
};

}  // namespace zx
