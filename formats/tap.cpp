// The TAP checksum and the tape header.
#include "formats/tap.hpp"

#include <algorithm>
#include <cstring>

#include "formats/bytes.hpp"

namespace zx {

std::uint8_t tapChecksum(std::uint8_t flag, std::span<const std::uint8_t> data) {
  // XOR over wide words first, four at a time so that they do not wait on
  // one another: the checksum of a long block is on the hot path of the tape
  // exporter. Words are loaded with memcpy, which is exact for any alignment.
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  constexpr std::size_t kStride = 4 * kWord;
  std::uint64_t wide[4] = {0, 0, 0, 0};
  const std::uint8_t* bytes = data.data();
  std::size_t i = 0;
  for (; i + kStride <= data.size(); i += kStride) {
    for (std::size_t lane = 0; lane < 4; ++lane) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + i + lane * kWord, kWord);
      wide[lane] ^= word;
    }
  }
  for (; i + kWord <= data.size(); i += kWord) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + i, kWord);
    wide[0] ^= word;
  }
  // The byte order of the loads does not matter: every byte of the word is
  // folded into the one result byte.
  std::uint64_t folded = wide[0] ^ wide[1] ^ wide[2] ^ wide[3];
  folded ^= folded >> 32;
  folded ^= folded >> 16;
  folded ^= folded >> 8;
  std::uint8_t sum = static_cast<std::uint8_t>(flag ^ static_cast<std::uint8_t>(folded));
  for (; i < data.size(); ++i) sum ^= bytes[i];
  return sum;
}

std::array<std::uint8_t, kTapeHeaderSize> encodeTapeHeader(const TapeHeader& header) {
  std::array<std::uint8_t, kTapeHeaderSize> bytes{};
  bytes[kTapeTypeOffset] = header.type;
  std::copy(header.name.begin(), header.name.end(), bytes.begin() + kTapeNameOffset);
  writeWord(bytes, kTapeLengthOffset, header.length);
  writeWord(bytes, kTapeStart1Offset, header.start1);
  writeWord(bytes, kTapeStart2Offset, header.start2);
  return bytes;
}

TapeHeader decodeTapeHeader(std::span<const std::uint8_t> bytes) {
  TapeHeader header;
  header.type = bytes[kTapeTypeOffset];
  std::copy_n(bytes.begin() + kTapeNameOffset, kTapeNameSize, header.name.begin());
  header.length = readWord(bytes, kTapeLengthOffset);
  header.start1 = readWord(bytes, kTapeStart1Offset);
  header.start2 = readWord(bytes, kTapeStart2Offset);
  return header;
}

}  // namespace zx
