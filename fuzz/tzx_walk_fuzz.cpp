// Fuzz target: the reference walk over a TZX tape held in memory, which the
// tests hold the streaming reader to. The first input byte picks the mode.
// Even: the rest is a TZX file (with bit 1 set, after a valid file header of
// version 1.20). Odd: the rest is a TAP image, whose blocks the tests' TZX
// builder wraps one by one in standard, turbo or pure data blocks (bits 1 to
// 7 pick the kinds in turn, and put a silent block between some of them),
// with the last one cut where the TAP image is cut.
// The properties: the walk never reads past the end (AddressSanitizer sees
// to it) and ends; its blocks follow one another from the end of the file
// header, each within the file, the last one alone cut; its end agrees with
// the bytes (complete at the end of the file, an unknown id where the byte is
// none of revision 1.20, cut where a block runs past the end); a reader that
// takes the id, the fixed part and then the rest, by the rule table alone,
// steps exactly as the walk does; and a tape built from TAP blocks gives back
// exactly those blocks, in order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/tap.hpp"
#include "formats/tzx.hpp"
#include "fuzz/check.hpp"
#include "tests/support/tzx_builder.hpp"
#include "tests/support/tzx_walk.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zx::test::TzxBlock;
using zx::test::TzxBuilder;
using zx::test::TzxWalkEnd;
using zx::test::TzxWalkResult;

// Checks the walk over `file` against the bytes; returns its blocks.
std::vector<TzxBlock> checkWalk(std::span<const std::uint8_t> file, TzxWalkResult* end) {
  std::vector<TzxBlock> blocks;
  const TzxWalkResult result =
      zx::test::walkTzx(file, [&](const TzxBlock& block) { blocks.push_back(block); });
  *end = result;
  FUZZ_CHECK(result.blocks == blocks.size());
  // Every block takes at least its id byte.
  FUZZ_CHECK(blocks.size() <= file.size());

  zx::TzxVersion version;
  const zx::TzxHeaderCheck header = zx::checkTzxHeader(file, &version);
  if (header != zx::TzxHeaderCheck::Accepted) {
    FUZZ_CHECK(blocks.empty());
    FUZZ_CHECK(result.offset == 0);
    const TzxWalkEnd want = header == zx::TzxHeaderCheck::BadSignature ? TzxWalkEnd::BadSignature
                            : header == zx::TzxHeaderCheck::Cut        ? TzxWalkEnd::Cut
                                                                : TzxWalkEnd::UnsupportedVersion;
    FUZZ_CHECK(result.end == want);
    return blocks;
  }
  FUZZ_CHECK(result.version == version);

  // A reader over a stream: the id, then the fixed part, then the rest, by
  // the rule table alone.
  std::uint64_t at = zx::kTzxHeaderSize;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const TzxBlock& block = blocks[i];
    FUZZ_CHECK(block.offset == at);
    FUZZ_CHECK(at < file.size());
    const std::size_t idAt = static_cast<std::size_t>(at);
    FUZZ_CHECK(block.id == file[idAt]);
    const zx::TzxBlockRule* rule = zx::tzxBlockRule(block.id);
    FUZZ_CHECK(rule != nullptr && block.rule == rule);
    FUZZ_CHECK(block.fixed.size() == rule->fixedSize);
    FUZZ_CHECK(file.size() - idAt - 1 >= rule->fixedSize);
    FUZZ_CHECK(block.fixed.data() == file.data() + idAt + 1);
    FUZZ_CHECK(block.length == zx::tzxRestLength(*rule, block.fixed));
    FUZZ_CHECK(block.body.data() == block.fixed.data() + block.fixed.size());
    const std::uint64_t held = file.size() - idAt - 1 - rule->fixedSize;
    FUZZ_CHECK(block.cut == (block.length > held));
    FUZZ_CHECK(block.body.size() == std::min(block.length, held));
    if (block.cut) FUZZ_CHECK(i + 1 == blocks.size());
    at = block.end();
  }
  switch (result.end) {
    case TzxWalkEnd::Complete:
      FUZZ_CHECK(at == file.size() && result.offset == at);
      FUZZ_CHECK(blocks.empty() || !blocks.back().cut);
      break;
    case TzxWalkEnd::UnknownId:
      FUZZ_CHECK(result.offset == at && at < file.size());
      FUZZ_CHECK(result.id == file[static_cast<std::size_t>(at)]);
      FUZZ_CHECK(zx::tzxBlockRule(result.id) == nullptr);
      break;
    case TzxWalkEnd::Cut:
      if (!blocks.empty() && blocks.back().cut) {
        FUZZ_CHECK(result.offset == blocks.back().offset);
      } else {
        // The fixed part of the block at `at` runs past the end.
        FUZZ_CHECK(result.offset == at && at < file.size());
        const zx::TzxBlockRule* rule = zx::tzxBlockRule(file[static_cast<std::size_t>(at)]);
        FUZZ_CHECK(rule != nullptr && file.size() - at - 1 < rule->fixedSize);
      }
      break;
    default:
      FUZZ_CHECK(false);
  }
  return blocks;
}

// Appends `body` (a TAP block's flag, bytes and checksum, `length` bytes
// unless cut short) as a data block of the kind that `pick` chooses, which
// declares `length` and holds what there is of the body.
void wrap(TzxBuilder& tzx, unsigned pick, std::size_t length, std::span<const std::uint8_t> body) {
  Bytes whole(body.begin(), body.end());
  whole.resize(length);
  switch (pick % 3) {
    case 0:
      tzx.standard(whole);
      break;
    case 1:
      tzx.turbo(whole);
      break;
    default:
      tzx.pureData(whole);
      break;
  }
  tzx.cut(length - body.size());
}

// The TAP image in `tap` as TZX blocks; the TAP bodies in `bodies`, the last
// one cut short where the image is cut.
void tapToTzx(std::span<const std::uint8_t> tap, std::uint8_t kinds, Bytes* tzx,
              std::vector<Bytes>* bodies, bool* cut) {
  TzxBuilder out;
  *cut = false;
  std::size_t at = 0;
  unsigned n = 0;
  while (at + zx::kTapLengthWordSize <= tap.size()) {
    const std::size_t length = zx::readWord(tap, at);
    const std::size_t from = at + zx::kTapLengthWordSize;
    const std::size_t held = std::min(length, tap.size() - from);
    const auto body = tap.subspan(from, held);
    const unsigned pick = (kinds >> (2 * (n % 3))) & 3;
    if (pick == 3) out.textDescription("hi").groupEnd();
    wrap(out, pick + n, length, body);
    bodies->emplace_back(body.begin(), body.end());
    ++n;
    if (held < length) {
      *cut = true;
      *tzx = out.bytes();
      return;
    }
    at = from + length;
  }
  // A lone byte at the end is half a length word: the data block's own word
  // is cut in the same way, after its low byte.
  if (at < tap.size()) {
    const std::size_t low = tap[at];
    out.standard(Bytes(low, 0)).cut(low + 1);
    *cut = true;
  }
  *tzx = out.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> input(data, size);
  const std::uint8_t mode = input[0];
  const auto rest = input.subspan(1);
  TzxWalkResult end;

  if ((mode & 1) == 0) {
    if ((mode & 2) == 0) {
      checkWalk(rest, &end);
      return 0;
    }
    const Bytes file = TzxBuilder().raw(Bytes(rest.begin(), rest.end())).bytes();
    checkWalk(file, &end);
    FUZZ_CHECK(end.end != TzxWalkEnd::BadSignature && end.end != TzxWalkEnd::UnsupportedVersion);
    return 0;
  }

  Bytes tzx;
  std::vector<Bytes> bodies;
  bool cut = false;
  tapToTzx(rest, static_cast<std::uint8_t>(mode >> 1), &tzx, &bodies, &cut);
  const std::vector<TzxBlock> blocks = checkWalk(tzx, &end);
  FUZZ_CHECK(end.end == (cut ? TzxWalkEnd::Cut : TzxWalkEnd::Complete));
  std::vector<Bytes> got;
  for (const TzxBlock& block : blocks) {
    if (block.kind() == zx::TzxBlockClass::Data)
      got.emplace_back(block.body.begin(), block.body.end());
  }
  // A cut body comes back as the bytes that arrived; a length word cut in
  // half leaves a fixed part that never arrives, and no block.
  FUZZ_CHECK(got == bodies);
  return 0;
}
