// The snapshot translation of a whole 49169-byte snapshot into its Z80 image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/hobeta.hpp"
#include "magsnap/zxconvert.hpp"

namespace {

void BM_Zxconvert(benchmark::State& state) {
  std::vector<std::uint8_t> input(zx::kSnapshotMinSize);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 17 + 5);
  // The register block just below a stack at 65280.
  zx::writeWord(input, zx::kHobetaStartOffset, 65280 - zx::kRegisterBlockSize);
  std::vector<std::uint8_t> image;
  for (auto _ : state) {
    zx::SnapshotFault fault = zx::SnapshotFault::None;
    const bool done = zx::zxconvert(input, &image, &fault);
    benchmark::DoNotOptimize(done);
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_Zxconvert);

}  // namespace

BENCHMARK_MAIN();
