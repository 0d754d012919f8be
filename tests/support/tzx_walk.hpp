// The reference walk over a TZX tape held in memory, for the tests, the fuzz
// targets and the benchmarks. The programs read their tapes as streams
// (reelcut/tzx_blocks.hpp); the tests and the fuzz targets compare that
// reader with this walk, which takes the blocks by the format library's
// length rules alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/tzx.hpp"

namespace zx::test {

// One block of a tape held in memory, as the walk yields it.
struct TzxBlock {
  std::uint64_t offset = 0;  // of the id byte in the file
  std::uint8_t id = 0;
  const TzxBlockRule* rule = nullptr;   // never null in a yielded block
  std::span<const std::uint8_t> fixed;  // the fixed part, whole
  // The length of the rest as the fixed part gives it: for a data block the
  // length of its TAP-style body, for a recording its length in bytes.
  std::uint64_t length = 0;
  // The rest as far as the file holds it: `length` bytes unless `cut`. For a
  // data block its TAP-style body: flag, bytes, checksum.
  std::span<const std::uint8_t> body;
  bool cut = false;  // the rest runs past the end of the file

  TzxBlockClass kind() const { return rule->kind; }
  // The offset just past the whole block (past the end of the file when cut).
  std::uint64_t end() const { return offset + 1 + fixed.size() + length; }
};

enum class TzxWalkEnd : std::uint8_t {
  Complete,            // the last block ends where the file ends
  Cut,                 // a block (or the file header) runs past the end of the file
  UnknownId,           // an id that revision 1.20 does not define
  BadSignature,        // the file does not begin with the signature
  UnsupportedVersion,  // a major version other than 1
};

struct TzxWalkResult {
  TzxWalkEnd end = TzxWalkEnd::Complete;
  // Complete: the file's size. Cut: the offset of the block that runs past
  // the end (0: the file header itself). UnknownId: the offset of its id
  // byte. BadSignature, UnsupportedVersion: 0.
  std::uint64_t offset = 0;
  std::uint8_t id = 0;       // UnknownId: the id found
  TzxVersion version;        // as stored, once both version bytes are there
  std::uint64_t blocks = 0;  // blocks yielded, a cut one included

  friend bool operator==(const TzxWalkResult&, const TzxWalkResult&) = default;
};

// Steps through the blocks of a TZX file held in memory, in file order, once
// each (jumps, loops and calls are not followed). It never reads past the
// end of `file`, and every step moves on by at least one byte, so it ends.
class TzxWalker {
 public:
  explicit TzxWalker(std::span<const std::uint8_t> file);

  // Stores the next block in `*block` and returns true; returns false once
  // the walk has ended (see result()). A block whose rest runs past the end
  // of the file is yielded with `cut` set, and is the last one; a block whose
  // fixed part runs past the end is not yielded.
  bool next(TzxBlock* block);

  // How the walk ended, or how far it has come while it goes on.
  const TzxWalkResult& result() const { return result_; }

 private:
  std::span<const std::uint8_t> file_;
  std::uint64_t at_ = 0;
  bool done_ = false;
  TzxWalkResult result_;
};

// Walks the whole of `file`, calling onBlock(const TzxBlock&) for every
// block; returns how the walk ended.
template <typename OnBlock>
TzxWalkResult walkTzx(std::span<const std::uint8_t> file, OnBlock&& onBlock) {
  TzxWalker walker(file);
  TzxBlock block;
  while (walker.next(&block)) onBlock(static_cast<const TzxBlock&>(block));
  return walker.result();
}

inline TzxWalker::TzxWalker(std::span<const std::uint8_t> file) : file_(file) {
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

inline bool TzxWalker::next(TzxBlock* block) {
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

}  // namespace zx::test
