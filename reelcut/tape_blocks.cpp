// The framing of a TAP image, block by block.
#include "reelcut/tape_blocks.hpp"

#include <algorithm>
#include <array>

#include "formats/bytes.hpp"
#include "formats/tap.hpp"

namespace zx {

void TapBlockReader::stop() {
  end_ = input_.failed() ? TapeEnd::ReadFailed : TapeEnd::Cut;
  over_ = true;
  bodyLeft_ = 0;
}

bool TapBlockReader::next(Frame* frame) {
  if (over_ || !skipBody()) return false;
  *frame = Frame{};
  frame->offset = input_.position();
  std::array<std::uint8_t, kTapLengthWordSize> word{};
  std::size_t got = 0;
  if (!input_.readExact(word, &got)) {
    // No byte at all on a sound input is the end of a whole tape.
    if (got == 0 && !input_.failed()) {
      over_ = true;
    } else {
      stop();
    }
    return false;
  }
  frame->blockLength = readWord(word, 0);
  if (frame->blockLength == 0) return true;
  std::array<std::uint8_t, 1> flag{};
  if (!input_.readExact(flag)) {
    frame->flagMissing = true;
    stop();
    return true;
  }
  frame->flag = flag[0];
  bodyLeft_ = frame->blockLength - 1;
  return true;
}

std::size_t TapBlockReader::readBody(std::span<std::uint8_t> out) {
  out = out.first(std::min(out.size(), bodyLeft_));
  std::size_t got = 0;
  const bool whole = input_.readExact(out, &got);
  bodyLeft_ -= got;
  if (!whole) stop();
  return got;
}

bool TapBlockReader::skipBody() {
  if (bodyLeft_ == 0) return true;
  const bool whole = input_.skipExact(bodyLeft_);
  bodyLeft_ = 0;
  if (!whole) stop();
  return whole;
}

}  // namespace zx
