// Buffered writing of the TAP target through one fixed buffer, so that memory
// use does not depend on the size of the file or of a block. The .qtz source
// is read through a BufferedInput.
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
