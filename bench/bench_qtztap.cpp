// The block conversion of the tape exporter over a .qtz tape held in memory,
// through its buffered reader and writer, with every block's progress text
// built: blocks of one size each, and the mix of sizes the whole-run timing
// uses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/files.hpp"
#include "qtztap/convert_tape.hpp"
#include "qtztap/progress.hpp"
#include "qtztap/target_writer.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A source file over bytes in memory.
class MemoryInput : public zx::InputFile {
 public:
  explicit MemoryInput(const Bytes& bytes) : bytes_(bytes) {}
  bool read(std::span<std::uint8_t> buffer, std::size_t* got, zx::FileError*) override {
    const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
    std::memcpy(buffer.data(), bytes_.data() + position_, count);
    position_ += count;
    *got = count;
    return true;
  }
  bool size(std::uint64_t* bytes, zx::FileError*) override {
    *bytes = bytes_.size();
    return true;
  }
  bool id(zx::FileId*) override { return false; }
  bool close(zx::FileError*) override { return true; }

 private:
  const Bytes& bytes_;
  std::size_t position_ = 0;
};

// A target file that keeps its bytes in a buffer sized in advance.
class MemoryOutput : public zx::OutputFile {
 public:
  explicit MemoryOutput(Bytes& bytes) : bytes_(bytes) {}
  bool write(std::span<const std::uint8_t> bytes, std::size_t* stored, zx::FileError*) override {
    std::memcpy(bytes_.data() + position_, bytes.data(), bytes.size());
    position_ += bytes.size();
    *stored = bytes.size();
    return true;
  }
  bool close(zx::FileError*) override { return true; }

 private:
  Bytes& bytes_;
  std::size_t position_ = 0;
};

void appendBlock(std::uint32_t length, std::uint8_t flag, Bytes& out) {
  out.push_back(static_cast<std::uint8_t>(length & 0xFF));
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(flag);
  for (std::uint32_t i = 0; i < length; ++i) out.push_back(static_cast<std::uint8_t>(i * 29 + 3));
  out.push_back(0x7E);
}

// About 8 MiB of blocks of `length` data bytes each, or of mixed lengths
// (headers and random lengths up to 65533) when `length` is negative.
Bytes makeTape(std::int64_t length) {
  Bytes tape;
  std::uint32_t seed = 12345;
  while (tape.size() < (8u << 20)) {
    if (length >= 0) {
      appendBlock(static_cast<std::uint32_t>(length), 0xFF, tape);
      continue;
    }
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 4 == 0) {
      appendBlock(17, 0x00, tape);
    } else {
      appendBlock((seed >> 8) % 65534, 0xFF, tape);
    }
  }
  return tape;
}

// Takes the progress texts and drops them, as /dev/null does.
class DroppedProgress : public zx::ProgressOutput {
 public:
  void show(std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
};

void BM_ConvertTape(benchmark::State& state) {
  const Bytes tape = makeTape(state.range(0));
  Bytes target(tape.size());
  for (auto _ : state) {
    MemoryInput input(tape);
    MemoryOutput output(target);
    zx::BufferedInput reader(input, zx::kTapeBufferSize);
    DroppedProgress dropped;
    // Every block's text, as with standard output redirected.
    zx::ProgressDisplay display(dropped, true);
    zx::TargetWriter writer(output, zx::kTapeBufferSize, &display);
    zx::BlockFailure failure;
    if (!zx::convertTape(reader, writer, tape.size(), nullptr, &failure)) {
      state.SkipWithError("conversion failed");
    }
    zx::FileError error;
    writer.close(&error);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tape.size()));
}
BENCHMARK(BM_ConvertTape)
    ->ArgName("length")
    ->Arg(0)
    ->Arg(17)
    ->Arg(300)
    ->Arg(6912)
    ->Arg(65533)
    ->Arg(-1);

}  // namespace

BENCHMARK_MAIN();
