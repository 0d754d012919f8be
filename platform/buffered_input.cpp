// The buffered input.
#include "platform/buffered_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/internal.hpp"

namespace zx {

void AlignedBufferDelete::operator()(std::uint8_t* bytes) const {
  ::operator delete[](bytes, std::align_val_t{kBufferAlignment});
}

AlignedBuffer makeAlignedBuffer(std::size_t size) {
  return AlignedBuffer(new (std::align_val_t{kBufferAlignment}) std::uint8_t[size]);
}

BufferedInput::BufferedInput(InputFile& file, std::size_t capacity, BreakAtRead atBreak)
    : file_(file),
      buffer_(makeAlignedBuffer(std::max<std::size_t>(capacity, 1))),
      capacity_(std::max<std::size_t>(capacity, 1)),
      atBreak_(atBreak) {}

bool BufferedInput::refill() {
  if (atEnd_ || failed_) return false;
  if (atBreak_ == BreakAtRead::Fail && platform_detail::breakPending()) {
    // A file that never blocks (a sparse one, a device) gives no read an
    // interruption: the break is looked for here, once a buffer.
    begin_ = end_ = 0;
    failed_ = true;
    error_ = FileError{EINTR, FileOp::Read, false};
    return false;
  }
  std::size_t got = 0;
  FileError error;
  // A failed read may still have delivered bytes; they are handed out before
  // the failure, so a reader gets as far as the data allow.
  const bool ok = file_.read(std::span(buffer_.get(), capacity_), &got, &error);
  begin_ = 0;
  end_ = got;
  if (!ok) {
    failed_ = true;
    error_ = error;
  } else if (got < capacity_) {
    atEnd_ = true;  // a read stops early only at the end of the file
  }
  return got > 0;
}

std::span<const std::uint8_t> BufferedInput::peek(std::size_t max) {
  if (begin_ == end_ && !refill()) return {};
  return {buffer_.get() + begin_, std::min(max, end_ - begin_)};
}

void BufferedInput::consume(std::size_t count) {
  const std::size_t taken = std::min(count, end_ - begin_);
  begin_ += taken;
  position_ += taken;
}

bool BufferedInput::readExact(std::span<std::uint8_t> out, std::size_t* got) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::span<const std::uint8_t> bytes = peek(out.size() - done);
    if (bytes.empty()) break;
    std::memcpy(out.data() + done, bytes.data(), bytes.size());
    consume(bytes.size());
    done += bytes.size();
  }
  if (got != nullptr) *got = done;
  return done == out.size();
}

bool BufferedInput::skipExact(std::size_t count, std::size_t* passed) {
  std::size_t done = 0;
  while (done < count) {
    const std::span<const std::uint8_t> bytes = peek(count - done);
    if (bytes.empty()) break;
    consume(bytes.size());
    done += bytes.size();
  }
  if (passed != nullptr) *passed = done;
  return done == count;
}

}  // namespace zx
