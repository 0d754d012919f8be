// The snapshot translation: a Magic ZX snapshot, read whole from its Hobeta
// code file, becomes the image of a version-1 uncompressed Z80 snapshot file.
// Pure code over bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/snapshot.hpp"

namespace zx {

// A Hobeta name starting with this byte records interrupt mode 2; any other
// name records mode 0.
inline constexpr std::uint8_t kMode2NameMark = '$';

// Why an input cannot be translated.
enum class SnapshotFault {
  None,
  TooShort,            // fewer than 49169 bytes
  BlockOutsideMemory,  // start word outside 16383..65510
};

// Builds the 49182-byte Z80 image of the snapshot in `input` (the whole input
// file, Hobeta header first) into `*image`. Returns false with `*fault` set,
// and `*image` untouched, when the input is too short or its start word puts
// the register block outside memory. Bytes past offset 49168 are never read.
// Allocating the image may throw std::bad_alloc.
bool zxconvert(std::span<const std::uint8_t> input, std::vector<std::uint8_t>* image,
               SnapshotFault* fault);

}  // namespace zx
