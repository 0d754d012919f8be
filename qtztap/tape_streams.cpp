// The buffered tape writer.
#include "qtztap/tape_streams.hpp"

#include <algorithm>
#include <cstring>

#include "platform/runtime.hpp"

namespace zx {

TargetWriter::TargetWriter(OutputFile& file, std::size_t capacity)
    : file_(file), buffer_(makeAlignedBuffer(capacity)), capacity_(capacity) {
  addExitFlush(&TargetWriter::flushAtExit, this);
  registered_ = true;
}

TargetWriter::~TargetWriter() {
  if (registered_) removeExitFlush(&TargetWriter::flushAtExit, this);
}

void TargetWriter::flushAtExit(void* writer) {
  FileError ignored;  // the program is ending already; nothing is left to tell
  static_cast<TargetWriter*>(writer)->flush(&ignored);
}

bool TargetWriter::store(std::span<const std::uint8_t> bytes, FileError* error) {
  if (file_.write(bytes, error)) return true;
  failed_ = true;
  failure_ = *error;
  return false;
}

bool TargetWriter::write(std::span<const std::uint8_t> bytes, FileError* error) {
  if (failed_) {
    *error = failure_;
    return false;
  }
  while (!bytes.empty()) {
    if (used_ == 0 && bytes.size() >= capacity_) {
      // A long run goes to the file straight from where it stands, in whole
      // buffers, so that later flushes keep to buffer-sized file offsets.
      const std::size_t whole = bytes.size() - bytes.size() % capacity_;
      if (!store(bytes.first(whole), error)) return false;
      bytes = bytes.subspan(whole);
      continue;
    }
    const std::size_t take = std::min(bytes.size(), capacity_ - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), take);
    used_ += take;
    bytes = bytes.subspan(take);
    if (used_ == capacity_ && !flush(error)) return false;
  }
  return true;
}

bool TargetWriter::flush(FileError* error) {
  if (failed_) {
    *error = failure_;
    return false;
  }
  if (used_ == 0) return true;
  const std::size_t count = used_;
  used_ = 0;
  return store(std::span<const std::uint8_t>(buffer_.get(), count), error);
}

bool TargetWriter::close(FileError* error) {
  const bool flushed = flush(error);
  if (registered_) {
    removeExitFlush(&TargetWriter::flushAtExit, this);
    registered_ = false;
  }
  FileError closeError;
  const bool closed = file_.close(&closeError);
  if (flushed && !closed) *error = closeError;
  return flushed && closed;
}

}  // namespace zx
