// The emulator's .qtz tape: blocks back to back from offset 0, with no file
// header and no end marker. A block is its data length n (a word, low byte
// first), the flag byte, the n data bytes and one trailing byte of no use;
// it occupies n + 4 bytes, as the TAP block made from it does. Pure code over
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zx {

// Field offsets inside a block; the trailing byte follows the data.
inline constexpr std::size_t kQtzLengthOffset = 0;
inline constexpr std::size_t kQtzFlagOffset = 2;
inline constexpr std::size_t kQtzDataOffset = 3;
inline constexpr std::size_t kQtzBlockOverhead = 4;  // length word, flag, trailer

// Appends the block of `flag` and `data` to `out` as the emulator stores it:
// the length word, the flag, the data and `trailer`. `data` must be at most
// 65535 bytes for its length to fit the word.
void appendQtzBlock(std::uint8_t flag, std::span<const std::uint8_t> data, std::uint8_t trailer,
                    std::vector<std::uint8_t>& out);

}  // namespace zx
