// Fuzz target: the emulator tape block conversion over a whole source, as the
// tape exporter runs it (blocks converted while source bytes remain, then the
// target closed: convertTape and the writer's close), on in-memory files. The first input byte
// picks the sizes of the two stream buffers and whether a read failure or a full disk is arranged;
// the next two give the byte count at which it strikes; the rest is the .qtz source. The
// properties: the target is exactly the TAP image of the source's complete blocks, followed by at
// most one cut block holding the prefix that the failing step had written, with every complete
// block framed and checksummed; a run that stored less than that reports a failure; and the
// blocks told as stored are exactly the complete blocks of the target, each told only once the
// file held it.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/tap.hpp"
#include "fuzz/check.hpp"
#include "platform/files.hpp"
#include "qtztap/convert_tape.hpp"
#include "qtztap/target_writer.hpp"
#include "tests/support/memory_files.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kChoiceBytes = 3;
constexpr std::uint8_t kFailReads = 0x40;
constexpr std::uint8_t kFillDisk = 0x80;

// What a conversion of `source` must write, worked out on its own from the
// layout of the two formats: every complete block, then the part of the
// first incomplete one written before its missing byte. `*stopped` tells
// whether the source ends inside a block (or a block is too long).
Bytes expectedTarget(std::span<const std::uint8_t> source, bool* stopped) {
  Bytes out;
  std::size_t at = 0;
  *stopped = true;
  while (at < source.size()) {
    const std::size_t left = source.size() - at;
    if (left < 2) return out;
    const std::uint32_t n = zx::readWord(source, at);
    if (n > 65533) return out;
    zx::appendWord(out, static_cast<std::uint16_t>(n + 2));
    if (left < 3) return out;
    const std::uint8_t flag = source[at + 2];
    out.push_back(flag);
    const std::size_t have = std::min<std::size_t>(n, left - 3);
    std::uint8_t sum = flag;
    for (std::size_t i = 0; i < have; ++i) {
      out.push_back(source[at + 3 + i]);
      sum ^= source[at + 3 + i];
    }
    if (have < n || left < std::size_t{n} + 4) return out;
    out.push_back(sum);
    at += std::size_t{n} + 4;
  }
  *stopped = false;
  return out;
}

// True when `tap` is a run of complete TAP blocks with correct checksums,
// followed by at most one block cut short.
bool wellFramed(std::span<const std::uint8_t> tap) {
  std::size_t at = 0;
  while (tap.size() - at >= 2) {
    const std::size_t blockLength = zx::readWord(tap, at);
    if (blockLength < 2) return false;
    if (tap.size() - at - 2 < blockLength) return true;  // the cut block, last
    const auto body = tap.subspan(at + 2, blockLength);
    const auto data = body.subspan(1, blockLength - 2);
    if (zx::tapChecksum(body[0], data) != body[blockLength - 1]) return false;
    at += 2 + blockLength;
  }
  return true;  // nothing, or one byte of a cut length word
}

// Records the blocks the writer tells of as stored; each must already be in
// the file when it is told.
class StoredEnds : public zx::StoredBlocks {
 public:
  explicit StoredEnds(const Bytes& file) : file_(file) {}
  void stored(std::span<const std::uint64_t> ends) override {
    FUZZ_CHECK(!ends.empty());
    for (const std::uint64_t end : ends) {
      FUZZ_CHECK(end <= file_.size());
      // Every block is 4 to 65537 bytes, and none reads past the end.
      const std::uint64_t start = told.empty() ? 0 : told.back();
      FUZZ_CHECK(end - start >= 4 && end - start <= 65537);
      told.push_back(end);
    }
  }
  void settle() override {}
  std::vector<std::uint64_t> told;

 private:
  const Bytes& file_;
};

// The ends of the complete TAP blocks at the start of `tap`.
std::vector<std::uint64_t> blockEnds(std::span<const std::uint8_t> tap) {
  std::vector<std::uint64_t> ends;
  std::size_t at = 0;
  while (tap.size() - at >= 2) {
    const std::size_t next = at + 2 + zx::readWord(tap, at);
    if (next > tap.size()) break;
    ends.push_back(next);
    at = next;
  }
  return ends;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kChoiceBytes) return 0;
  const std::span<const std::uint8_t> input(data, size);
  const std::uint8_t choice = input[0];
  const std::size_t faultAt = zx::readWord(input, 1);
  const std::span<const std::uint8_t> source = input.subspan(kChoiceBytes);

  zx::MemoryFileSystem files;
  files.files["tape.qtz"] = Bytes(source.begin(), source.end());
  // A read failure at `faultAt` looks, to the target, like a source that ends
  // there; a full disk keeps the first `faultAt` bytes written.
  const bool failReads = (choice & kFailReads) != 0;
  const bool fillDisk = (choice & kFillDisk) != 0;
  if (failReads) files.failReadsAfter("tape.qtz", faultAt, EIO);
  if (fillDisk) files.limitWrites("tape.tap", faultAt, ENOSPC);

  zx::FileError error;
  std::unique_ptr<zx::InputFile> in = files.openRead("tape.qtz", &error);
  std::unique_ptr<zx::OutputFile> out = files.create("tape.tap", &error);
  FUZZ_CHECK(in && out);
  std::uint64_t total = 0;
  FUZZ_CHECK(in->size(&total, &error) && total == source.size());

  bool failed = false;
  StoredEnds told(files.files["tape.tap"]);
  {
    // Small buffers put their edges inside blocks, large ones hold many.
    const std::size_t readBuffer = 1 + (choice & 7) * 5;
    const std::size_t writeBuffer = 1 + ((choice >> 3) & 7) * 9;
    zx::BufferedInput reader(*in, readBuffer);
    zx::TargetWriter writer(*out, writeBuffer, &told);
    zx::BlockFailure failure;
    if (!zx::convertTape(reader, writer, total, nullptr, &failure)) {
      failed = true;
      if (failure.step == zx::BlockStep::TooLong) FUZZ_CHECK(failure.length > 65533);
    }
    // A run that ends well has told every block, the last ending at the end.
    if (!failed) FUZZ_CHECK(told.told.empty() ? total == 0 : told.told.back() == total);
    if (!writer.close(&error)) failed = true;
  }

  const std::span<const std::uint8_t> readable =
      failReads ? source.first(std::min(faultAt, source.size())) : source;
  bool stopped = false;
  Bytes expected = expectedTarget(readable, &stopped);
  // A read failure before the end of the source always stops the run.
  if (failReads && faultAt < source.size()) stopped = true;
  bool cutShort = false;
  if (fillDisk && faultAt < expected.size()) {
    expected.resize(faultAt);
    cutShort = true;
  }
  const Bytes& target = files.files["tape.tap"];
  FUZZ_CHECK(target == expected);
  FUZZ_CHECK(wellFramed(target));
  // Exactly the blocks that reached the file whole were told of.
  FUZZ_CHECK(told.told == blockEnds(target));
  FUZZ_CHECK(failed == (stopped || cutShort));
  // A source converted whole gives a TAP image exactly as long.
  if (!failed) FUZZ_CHECK(target.size() == source.size());
  return 0;
}
