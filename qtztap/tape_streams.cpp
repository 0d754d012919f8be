// The buffered tape reader and writer.
#include "qtztap/tape_streams.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/runtime.hpp"

namespace zx {

void AlignedBufferDelete::operator()(std::uint8_t* bytes) const {
  ::operator delete[](bytes, std::align_val_t{kTapeBufferAlignment});
}

AlignedBuffer makeAlignedBuffer(std::size_t size) {
  return AlignedBuffer(new (std::align_val_t{kTapeBufferAlignment}) std::uint8_t[size]);
}

SourceReader::SourceReader(InputFile& file, std::size_t capacity)
    : file_(file), buffer_(makeAlignedBuffer(capacity)), capacity_(capacity) {}

bool SourceReader::peek(std::size_t max, std::span<const std::uint8_t>* bytes, FileError* error) {
  if (begin_ == end_) {
    if (failed_) {
      *error = failure_;
      *bytes = {};
      return false;
    }
    std::size_t got = 0;
    FileError readError;
    // A failed read may still have delivered bytes; they are handed out
    // before the failure, so the conversion gets as far as the data allows.
    if (!file_.read(std::span(buffer_.get(), capacity_), &got, &readError)) {
      failed_ = true;
      failure_ = readError;
    }
    begin_ = 0;
    end_ = got;
    if (got == 0 && failed_) {
      *error = failure_;
      *bytes = {};
      return false;
    }
  }
  *bytes = std::span<const std::uint8_t>(buffer_.get() + begin_, std::min(max, end_ - begin_));
  return true;
}

void SourceReader::consume(std::size_t count) {
  begin_ += std::min(count, end_ - begin_);
}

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
