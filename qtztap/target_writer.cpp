// The buffered tape writer and its record of stored blocks.
#include "qtztap/target_writer.hpp"

#include <algorithm>
#include <cstring>

#include "platform/runtime.hpp"

namespace zx {

TargetWriter::TargetWriter(OutputFile& file, std::size_t capacity, StoredBlocks* listener)
    : file_(file),
      buffer_(makeAlignedBuffer(capacity)),
      capacity_(capacity),
      takeLimit_(capacity),
      listener_(listener),
      pendingCapacity_(capacity / 4 + 3) {
  pending_ = std::make_unique<std::uint64_t[]>(pendingCapacity_);
  addExitFlush(&TargetWriter::flushAtExit, this);
  registered_ = true;
}

TargetWriter::~TargetWriter() {
  if (registered_) removeExitFlush(&TargetWriter::flushAtExit, this);
}

void TargetWriter::flushAtExit(void* writer) {
  FileError ignored;  // the program is ending already; nothing is left to tell
  static_cast<TargetWriter*>(writer)->settle(&ignored);
}

void TargetWriter::beginBlock(std::uint32_t length) {
  if (pendingCount_ == pendingCapacity_) {
    // Never met while blocks are written back to back (see pending_); kept
    // so that the record cannot overflow whatever the caller does.
    FileError ignored;
    flush(&ignored);
    if (pendingCount_ == pendingCapacity_) return;  // the file has failed: nothing is told any more
  }
  const std::uint64_t written = stored_ + used_;
  if (pendingCount_ == 0) pendingStart_ = written;
  pending_[pendingCount_++] = written + length + 4;
}

void TargetWriter::reportStored() {
  // The ends are in order: those of the blocks stored lead.
  const auto count = static_cast<std::size_t>(
      std::upper_bound(pending_.get(), pending_.get() + pendingCount_, stored_) - pending_.get());
  if (count == 0) return;
  if (listener_ != nullptr) listener_->stored(std::span(pending_.get(), count));
  pendingStart_ = pending_[count - 1];
  std::copy(pending_.get() + count, pending_.get() + pendingCount_, pending_.get());
  pendingCount_ -= count;
}

bool TargetWriter::store(std::span<const std::uint8_t> bytes, FileError* error) {
  std::size_t count = 0;
  const bool ok = file_.write(bytes, &count, error);
  stored_ += count;
  if (!ok) {
    failed_ = true;
    takeLimit_ = 0;
    failure_ = *error;
  }
  reportStored();
  return ok;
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

bool TargetWriter::settle(FileError* error) {
  const bool flushed = flush(error);
  if (listener_ != nullptr) listener_->settle();
  return flushed;
}

bool TargetWriter::close(FileError* error) {
  const bool flushed = settle(error);
  if (registered_) {
    removeExitFlush(&TargetWriter::flushAtExit, this);
    registered_ = false;
  }
  FileError closeError;
  const bool closed = file_.close(&closeError);
  if (flushed && !closed) *error = closeError;
  return flushed && closed;
}

bool TargetWriter::unstored(std::uint64_t* offset, BlockPart* part, std::uint32_t* length) const {
  if (!failed_ || pendingCount_ == 0) return false;
  // The stored blocks have been told and dropped: the first byte not stored
  // lies in the first block still held.
  const std::uint64_t at = stored_;
  const std::uint64_t start = pendingStart_;
  const std::uint64_t end = pending_[0];
  if (at < start || at >= end) return false;
  const std::uint64_t within = at - start;
  *offset = at;
  *length = static_cast<std::uint32_t>(end - start - 4);
  if (within < 2) {
    *part = BlockPart::LengthWord;
  } else if (within == 2) {
    *part = BlockPart::Flag;
  } else if (at == end - 1) {
    *part = BlockPart::Checksum;
  } else {
    *part = BlockPart::Data;
  }
  return true;
}

}  // namespace zx
