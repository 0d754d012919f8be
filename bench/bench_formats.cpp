// The TAP checksum over blocks of the sizes tapes hold: a header, a short
// program, a screen, the largest block.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "formats/tap.hpp"

namespace {

void BM_TapChecksum(benchmark::State& state) {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(data.data());
    std::uint8_t sum = zx::tapChecksum(0xFF, data);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TapChecksum)->Arg(17)->Arg(300)->Arg(6912)->Arg(65533);

}  // namespace

BENCHMARK_MAIN();
