// The body handling shared by the block readers, and the framing of a TAP
// image, block by block.
#include "reelcut/tape_blocks.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "formats/bytes.hpp"
#include "formats/tap.hpp"

namespace zx {

void FramedBlockReader::stop() {
  end_ = input_.failed() ? TapeEnd::ReadFailed : TapeEnd::Cut;
  over_ = true;
  bodyLeft_ = 0;
}

void FramedBlockReader::stopAtUnknown(UnknownBlock block) {
  end_ = TapeEnd::UnknownBlock;
  unknown_ = block;
  over_ = true;
  bodyLeft_ = 0;
}

void FramedBlockReader::stopHere() {
  if (input_.failed()) end_ = TapeEnd::ReadFailed;
  over_ = true;
  bodyLeft_ = 0;
}

bool FramedBlockReader::readFraming(std::span<std::uint8_t> out) {
  std::size_t got = 0;
  if (input_.readExact(out, &got)) return true;
  // No byte at all on a sound input is the end of a whole tape.
  if (got == 0 && !input_.failed()) {
    over_ = true;
  } else {
    stop();
  }
  return false;
}

bool FramedBlockReader::readRestOfFraming(std::span<std::uint8_t> out) {
  if (input_.readExact(out)) return true;
  stop();
  return false;
}

void FramedBlockReader::startBlock(std::uint64_t offset, std::uint32_t blockLength, Frame* frame) {
  *frame = Frame{};
  frame->offset = offset;
  frame->blockLength = blockLength;
  if (blockLength == 0) return;
  std::array<std::uint8_t, 1> flag{};
  if (!input_.readExact(flag)) {
    frame->flagMissing = true;
    stop();
    return;
  }
  frame->flag = flag[0];
  bodyLeft_ = blockLength - 1u;
}

bool FramedBlockReader::skip(std::uint64_t count) {
  // In pieces that a size_t holds, for a 32-bit length on any system.
  constexpr std::uint64_t kPiece = std::numeric_limits<std::size_t>::max();
  while (count > 0) {
    const std::uint64_t piece = std::min(count, kPiece);
    if (!input_.skipExact(static_cast<std::size_t>(piece))) {
      stop();
      return false;
    }
    count -= piece;
  }
  return true;
}

std::size_t FramedBlockReader::readBody(std::span<std::uint8_t> out) {
  out = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bodyLeft_)));
  std::size_t got = 0;
  const bool whole = input_.readExact(out, &got);
  bodyLeft_ -= got;
  if (!whole) stop();
  return got;
}

bool FramedBlockReader::skipBody() {
  const std::uint64_t left = bodyLeft_;
  bodyLeft_ = 0;
  return skip(left);
}

bool TapBlockReader::next(Frame* frame) {
  if (over() || !skipBody()) return false;
  const std::uint64_t offset = position();
  std::array<std::uint8_t, kTapLengthWordSize> word{};
  if (!readFraming(word)) return false;
  startBlock(offset, readWord(word, 0), frame);
  return true;
}

}  // namespace zx
