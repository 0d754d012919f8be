// Fuzz target: the snapshot translation. The input describes a snapshot file
// of any length with any header: its first bytes pick the file's length and
// give the Hobeta header, the rest is repeated to fill the memory image. The
// file is held in a buffer of exactly its length, so that AddressSanitizer
// sees any read past it. The properties: a file too short or with a start word
// that puts the register block outside memory is refused and leaves the image
// alone; every other file gives a 49182-byte image holding the memory
// unchanged and the registers from the block at the start word.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "formats/bytes.hpp"
#include "fuzz/check.hpp"
#include "magsnap/zxconvert.hpp"

namespace {

constexpr std::size_t kChoiceBytes = 3;  // length mode, two length bytes

// The length of the snapshot file that the input describes: near the shortest
// snapshot, anywhere up to 128K, or just long enough.
std::size_t chosenLength(std::span<const std::uint8_t> input) {
  const std::uint8_t mode = input[0];
  const std::uint16_t word = zx::readWord(input, 1);
  switch (mode & 3) {
    case 0:
      return zx::kSnapshotMinSize - 32 + (word % 64);
    case 1:
      return ((static_cast<std::size_t>(mode >> 2) << 16) | word) % (2 * 65536);
    default:
      return zx::kSnapshotMinSize + (word % 512);
  }
}

// Where each Z80 header byte comes from in the register block: the published
// layout of a version-1 header, written out here on its own.
struct FromBlock {
  std::size_t z80;
  std::size_t block;
};
constexpr FromBlock kMapping[] = {
    {0, 22}, {1, 23}, {2, 20},  {3, 21},  {4, 16},  {5, 17},  {6, 24},  {7, 25},
    {10, 3}, {11, 1}, {13, 18}, {14, 19}, {15, 10}, {16, 11}, {17, 8},  {18, 9},
    {19, 6}, {20, 7}, {21, 4},  {22, 5},  {23, 12}, {24, 13}, {25, 14}, {26, 15},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kChoiceBytes) return 0;
  const std::span<const std::uint8_t> input(data, size);
  const std::size_t length = chosenLength(input);
  const std::span<const std::uint8_t> fill = input.subspan(kChoiceBytes);

  // The file: the fill bytes from offset 0 (the Hobeta header first), then
  // repeated to the end; zeros when there are none.
  std::unique_ptr<std::uint8_t[]> file(new std::uint8_t[std::max<std::size_t>(length, 1)]);
  for (std::size_t i = 0; i < length; ++i) file[i] = fill.empty() ? 0 : fill[i % fill.size()];
  const std::span<const std::uint8_t> snapshot(file.get(), length);

  const std::vector<std::uint8_t> untouched{0xA5};
  std::vector<std::uint8_t> image = untouched;
  zx::SnapshotFault fault = zx::SnapshotFault::None;
  const bool converted = zx::zxconvert(snapshot, &image, &fault);

  if (length < zx::kSnapshotMinSize) {
    FUZZ_CHECK(!converted && fault == zx::SnapshotFault::TooShort && image == untouched);
    return 0;
  }
  const std::uint16_t start = zx::readWord(snapshot, 9);
  if (start < 16383 || start > 65510) {
    FUZZ_CHECK(!converted && fault == zx::SnapshotFault::BlockOutsideMemory);
    FUZZ_CHECK(image == untouched);
    return 0;
  }
  FUZZ_CHECK(converted && fault == zx::SnapshotFault::None);
  FUZZ_CHECK(image.size() == 49182);
  FUZZ_CHECK(std::memcmp(image.data() + 30, snapshot.data() + 17, 49152) == 0);
  // Block byte k of the block at address `start` is file byte start - 16367 + k.
  const std::size_t block = std::size_t{start} - 16367;
  for (const FromBlock& from : kMapping)
    FUZZ_CHECK(image[from.z80] == snapshot[block + from.block]);
  FUZZ_CHECK(zx::readWord(image, 8) == static_cast<std::uint16_t>(start + 26));
  FUZZ_CHECK(image[12] == 0 && image[28] == 0);
  FUZZ_CHECK(image[27] == ((snapshot[block + 2] & 4) != 0 ? 1 : 0));
  FUZZ_CHECK(image[29] == (snapshot[0] == '$' ? 2 : 0));
  return 0;
}
