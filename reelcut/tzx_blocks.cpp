// The blocks of a TZX image, block by block, by the length rules of the
// format library.
#include "reelcut/tzx_blocks.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace zx {

bool startsWithTzxSignature(BufferedInput& input) {
  return isTzxSignature(input.peek(kTzxSignatureSize));
}

void TzxBlockReader::stop() {
  end_ = input_.failed() ? TapeEnd::ReadFailed : TapeEnd::Cut;
  over_ = true;
  bodyLeft_ = 0;
}

bool TzxBlockReader::skip(std::uint64_t count) {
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

TzxHeaderCheck TzxBlockReader::readHeader(TzxVersion* version) {
  std::array<std::uint8_t, kTzxHeaderSize> header{};
  std::size_t got = 0;
  input_.readExact(header, &got);
  const TzxHeaderCheck check = checkTzxHeader(std::span(header).first(got), version);
  if (check != TzxHeaderCheck::Accepted) {
    over_ = true;
    if (input_.failed()) end_ = TapeEnd::ReadFailed;
  }
  return check;
}

bool TzxBlockReader::next(Frame* frame) {
  if (over_ || !skipBody()) return false;
  // Silent blocks are passed over here; every round takes at least the id.
  for (;;) {
    const std::uint64_t offset = input_.position();
    std::array<std::uint8_t, 1> id{};
    if (!input_.readExact(id)) {
      // No byte at all on a sound input is the end of a whole tape.
      if (input_.failed()) {
        stop();
      } else {
        over_ = true;
      }
      return false;
    }
    const TzxBlockRule* rule = tzxBlockRule(id[0]);
    if (rule == nullptr) {
      end_ = TapeEnd::UnknownBlock;
      unknown_ = {id[0], offset};
      over_ = true;
      return false;
    }
    std::array<std::uint8_t, kTzxMaxFixedSize> fixedBytes{};
    const std::span<std::uint8_t> fixed = std::span(fixedBytes).first(rule->fixedSize);
    if (!input_.readExact(fixed)) {
      stop();
      return false;
    }
    // At most 32 bits wide by the rules.
    const auto rest = static_cast<std::uint32_t>(tzxRestLength(*rule, fixed));
    switch (rule->kind) {
      case TzxBlockClass::Silent:
        if (!skip(rest)) return false;
        continue;
      case TzxBlockClass::Recording:
        *frame = Frame{};
        frame->kind = Frame::Kind::Recording;
        frame->offset = offset;
        frame->blockLength = rest;
        frame->recording = rule->name;
        bodyLeft_ = rest;
        return true;
      case TzxBlockClass::Data:
        break;
    }
    *frame = Frame{};
    frame->offset = offset;
    frame->blockLength = rest;
    if (rest == 0) return true;
    std::array<std::uint8_t, 1> flag{};
    if (!input_.readExact(flag)) {
      frame->flagMissing = true;
      stop();
      return true;
    }
    frame->flag = flag[0];
    bodyLeft_ = rest - 1u;
    return true;
  }
}

std::size_t TzxBlockReader::readBody(std::span<std::uint8_t> out) {
  out = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bodyLeft_)));
  std::size_t got = 0;
  const bool whole = input_.readExact(out, &got);
  bodyLeft_ -= got;
  if (!whole) stop();
  return got;
}

bool TzxBlockReader::skipBody() {
  const std::uint64_t left = bodyLeft_;
  bodyLeft_ = 0;
  return skip(left);
}

}  // namespace zx
