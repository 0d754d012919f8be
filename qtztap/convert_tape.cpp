// The tape loop: runs of blocks that lie whole in the source's buffer in one
// pass each, the others step by step.
#include "qtztap/convert_tape.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace zx {
namespace {

// When the break check is due: after the first block, then after
// kBlocksBetweenBreakChecks blocks or kBytesBetweenBreakChecks bytes.
class BreakSchedule {
 public:
  explicit BreakSchedule(BreakCheck check) : check_(check) {}

  // Called after each block with the source bytes processed so far.
  void afterBlock(std::uint64_t processed) {
    if (--blocksLeft_ != 0 && processed < next_) return;
    blocksLeft_ = kBlocksBetweenBreakChecks;
    next_ = processed + kBytesBetweenBreakChecks;
    if (check_ != nullptr) check_();
  }

 private:
  BreakCheck check_;
  std::uint32_t blocksLeft_ = 1;
  std::uint64_t next_ = 0;
};

}  // namespace

bool convertTape(BufferedInput& source, TargetWriter& target, std::uint64_t total,
                 BreakCheck lookForBreak, BlockFailure* failure) {
  // Signed, as the count of bytes to go: a block never reads past the end of
  // the source, so the loop ends exactly when a block ends at its last byte.
  const auto whole = static_cast<std::int64_t>(total);
  std::int64_t remaining = whole;
  BreakSchedule breaks(lookForBreak);
  bool converted = true;
  while (remaining > 0) {
    // The blocks that lie whole in the source's buffer, one after the other;
    // the source is told what they took once the run of them ends.
    const std::span<const std::uint8_t> bytes = source.peek(SIZE_MAX);
    std::size_t taken = 0;
    std::uint32_t count = 0;
    while (remaining > 0 && convertWholeBlock(bytes.subspan(taken), target, &count)) {
      taken += count;
      remaining -= count;
      breaks.afterBlock(static_cast<std::uint64_t>(whole - remaining));
    }
    source.consume(taken);
    if (remaining <= 0) break;
    if (!convertBlock(source, target, &count, failure)) {
      converted = false;
      break;
    }
    remaining -= count;
    breaks.afterBlock(static_cast<std::uint64_t>(whole - remaining));
  }
  // The blocks still buffered go to the file now, so that the listener is
  // told of every block stored before the run goes on or ends.
  FileError error;
  const bool stored = target.flush(&error);
  if (!stored) *failure = writeFailureOf(target, BlockStep::WriteChecksum, error, 0);
  target.settle(&error);
  return converted && stored;
}

}  // namespace zx
