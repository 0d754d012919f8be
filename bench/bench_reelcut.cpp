// The tape splitter's hot steps in memory: the walk over a tape of pairs
// read from an in-memory file
// (with the Hobeta data area of each pair filled), and the naming of pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "formats/tap.hpp"
#include "platform/buffered_input.hpp"
#include "reelcut/pair_names.hpp"
#include "reelcut/split_settings.hpp"
#include "reelcut/tape_blocks.hpp"
#include "reelcut/tape_walk.hpp"
#include "tests/support/memory_files.hpp"
#include "tests/support/tapes.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

zx::TapeHeader codeHeader(std::uint32_t index, std::uint16_t length) {
  zx::TapeHeader header;
  header.type = 3;
  char name[16];
  std::snprintf(name, sizeof name, "p%06u   ", static_cast<unsigned>(index % 1000000));
  std::copy_n(name, zx::kTapeNameSize, header.name.begin());
  header.length = length;
  header.start1 = 32768;
  header.start2 = 32768;
  return header;
}

Bytes makeTape(std::uint32_t pairs, std::uint16_t length) {
  Bytes tape;
  Bytes data(length);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13 + 1);
  for (std::uint32_t i = 0; i < pairs; ++i) {
    zx::test::appendTapBlock(
        zx::test::makeTapBlock(zx::kTapFlagHeader, zx::encodeTapeHeader(codeHeader(i, length))),
        tape);
    zx::test::appendTapBlock(zx::test::makeTapBlock(zx::kTapFlagData, data), tape);
  }
  return tape;
}

// Arguments: the number of pairs and their data length.
void BM_TapeWalk(benchmark::State& state) {
  const Bytes tape = makeTape(static_cast<std::uint32_t>(state.range(0)),
                              static_cast<std::uint16_t>(state.range(1)));
  zx::MemoryFileSystem files;
  files.files["t.tap"] = tape;
  for (auto _ : state) {
    zx::FileError error;
    const std::unique_ptr<zx::InputFile> file = files.openRead("t.tap", &error);
    zx::BufferedInput input(*file);
    zx::TapBlockReader blocks(input);
    zx::TapeWalker walker(blocks);
    zx::TapeEntry entry;
    std::size_t entries = 0;
    while (walker.next(&entry)) {
      benchmark::DoNotOptimize(entry.dataArea.data());
      ++entries;
    }
    benchmark::DoNotOptimize(entries);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tape.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TapeWalk)->ArgNames({"pairs", "length"})->Args({20000, 300})->Args({2000, 49152});

void BM_MakeNames(benchmark::State& state) {
  zx::SplitSettings settings;
  settings.customNamed = state.range(0) != 0;
  settings.customName = "GAME";
  std::vector<zx::TapeHeader> headers;
  for (std::uint32_t i = 0; i < 256; ++i) headers.push_back(codeHeader(i, 300));
  zx::NameCounter counter;
  std::size_t i = 0;
  for (auto _ : state) {
    zx::PairNames names = zx::makeNames(headers[i++ & 255], settings, counter);
    benchmark::DoNotOptimize(names.fileName.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_MakeNames)->ArgName("customNamed")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
