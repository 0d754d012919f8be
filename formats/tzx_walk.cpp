// The walk over a TZX tape held in memory, for the tests, the fuzz targets
// and the benchmarks; kept apart from the length rules so that the program,
// which reads its tapes as streams, does not carry it.
#include "formats/tzx.hpp"

namespace zx {

TzxWalker::TzxWalker(std::span<const std::uint8_t> file) : file_(file) {
  switch (checkTzxHeader(file, &result_.version)) {
    case TzxHeaderCheck::Accepted:
      at_ = kTzxHeaderSize;
      return;
    case TzxHeaderCheck::BadSignature:
      result_.end = TzxWalkEnd::BadSignature;
      break;
    case TzxHeaderCheck::Cut:
      result_.end = TzxWalkEnd::Cut;
      break;
    case TzxHeaderCheck::UnsupportedMajor:
      result_.end = TzxWalkEnd::UnsupportedVersion;
      break;
  }
  done_ = true;
}

bool TzxWalker::next(TzxBlock* block) {
  if (done_) return false;
  const std::uint64_t size = file_.size();
  if (at_ == size) {
    result_.end = TzxWalkEnd::Complete;
    result_.offset = size;
    done_ = true;
    return false;
  }
  const std::size_t at = static_cast<std::size_t>(at_);
  const std::uint8_t id = file_[at];
  const TzxBlockRule* r = tzxBlockRule(id);
  if (r == nullptr) {
    result_.end = TzxWalkEnd::UnknownId;
    result_.offset = at_;
    result_.id = id;
    done_ = true;
    return false;
  }
  // Past the id, `left` bytes remain; the fixed part must fit in them whole
  // before its count is read.
  const std::uint64_t left = size - at_ - 1;
  if (r->fixedSize > left) {
    result_.end = TzxWalkEnd::Cut;
    result_.offset = at_;
    done_ = true;
    return false;
  }
  const auto fixed = file_.subspan(at + 1, r->fixedSize);
  const std::uint64_t length = tzxRestLength(*r, fixed);
  const std::uint64_t held = left - r->fixedSize;
  const bool cut = length > held;
  block->offset = at_;
  block->id = id;
  block->rule = r;
  block->fixed = fixed;
  block->length = length;
  block->body =
      file_.subspan(at + 1 + r->fixedSize, static_cast<std::size_t>(std::min(length, held)));
  block->cut = cut;
  ++result_.blocks;
  if (cut) {
    result_.end = TzxWalkEnd::Cut;
    result_.offset = at_;
    done_ = true;
  } else {
    at_ += 1 + r->fixedSize + length;
    result_.offset = at_;
  }
  return true;
}

}  // namespace zx
