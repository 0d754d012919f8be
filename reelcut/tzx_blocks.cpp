// The blocks of a TZX image, block by block, by the length rules of the
// format library.
#include "reelcut/tzx_blocks.hpp"

#include <array>

namespace zx {

bool startsWithTzxSignature(BufferedInput& input) {
  return isTzxSignature(input.peek(kTzxSignatureSize));
}

TzxHeaderCheck TzxBlockReader::readHeader(TzxVersion* version) {
  std::array<std::uint8_t, kTzxHeaderSize> header{};
  std::size_t got = 0;
  input().readExact(header, &got);
  const TzxHeaderCheck check = checkTzxHeader(std::span(header).first(got), version);
  if (check != TzxHeaderCheck::Accepted) stopHere();
  return check;
}

bool TzxBlockReader::readBlockStart(const TzxBlockRule** rule, std::uint32_t* rest) {
  const std::uint64_t offset = position();
  std::array<std::uint8_t, 1> id{};
  if (!readFraming(id)) return false;
  *rule = tzxBlockRule(id[0]);
  if (*rule == nullptr) {
    stopAtUnknown({id[0], offset});
    return false;
  }
  std::array<std::uint8_t, kTzxMaxFixedSize> fixedBytes{};
  const std::span<std::uint8_t> fixed = std::span(fixedBytes).first((*rule)->fixedSize);
  if (!readRestOfFraming(fixed)) return false;
  // At most 32 bits wide by the rules.
  *rest = static_cast<std::uint32_t>(tzxRestLength(**rule, fixed));
  return true;
}

bool TzxBlockReader::next(Frame* frame) {
  if (over() || !skipBody()) return false;
  // Silent blocks are passed over here; every round takes at least the id.
  for (;;) {
    const std::uint64_t offset = position();
    const TzxBlockRule* rule = nullptr;
    std::uint32_t rest = 0;
    if (!readBlockStart(&rule, &rest)) return false;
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
        startBody(rest);
        return true;
      case TzxBlockClass::Data:
        startBlock(offset, rest, frame);
        return true;
    }
  }
}

}  // namespace zx
