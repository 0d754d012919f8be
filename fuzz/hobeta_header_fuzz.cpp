// Fuzz target: the Hobeta header builder and the data-area filling. The input
// gives the tape header values (kind, seven name bytes, length, start1), the
// eighth name byte and the data; the properties are the checksum rule, the
// sector rule and a data area that never exceeds 65280 bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/bytes.hpp"
#include "formats/hobeta.hpp"
#include "fuzz/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kValues = 13;  // kind, 7 name bytes, length, start1, eighth byte
  if (size < kValues) return 0;
  const std::span<const std::uint8_t> input(data, size);
  const std::uint8_t kind = input[0];
  std::array<std::uint8_t, 7> name{};
  for (std::size_t i = 0; i < name.size(); ++i) name[i] = input[1 + i];
  const std::uint16_t length = zx::readWord(input, 8);
  const std::uint16_t start1 = zx::readWord(input, 10);
  const std::uint8_t eighth = input[12];
  const std::span<const std::uint8_t> body = input.subspan(kValues);

  // Only lengths that fit the sector byte become headers; callers refuse the rest.
  if (length <= zx::kHobetaMaxLength) {
    const zx::HobetaHeader header = zx::buildHobetaHeader(kind, name, length, start1, eighth);
    const auto bytes = zx::encodeHobetaHeader(header);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < zx::kHobetaChecksummedBytes; ++i) sum += bytes[i];
    FUZZ_CHECK(header.checksum == static_cast<std::uint16_t>(257 * sum + 105));
    FUZZ_CHECK(bytes[13] == 0);
    FUZZ_CHECK(header.areaSize >= length && header.areaSize - length < 256);
    FUZZ_CHECK(header.areaSize <= zx::kHobetaMaxLength);
    FUZZ_CHECK(header.length == length);
    FUZZ_CHECK(header.start == (kind == 0 ? length : start1));
    for (std::size_t i = 0; i < name.size(); ++i) FUZZ_CHECK(header.name[i] == name[i]);
    FUZZ_CHECK(header.name[7] == eighth);
    FUZZ_CHECK(zx::decodeHobetaHeader(bytes) == header);
  }

  // The data area: the data, the tape checksum byte where the sector has room,
  // zeros after; never more than 255 sectors for data that fits a header.
  const std::span<const std::uint8_t> tapeData =
      body.subspan(0, std::min<std::size_t>(body.size(), length));
  const auto area = zx::hobetaDataArea(tapeData, eighth);
  FUZZ_CHECK(area.size() % zx::kHobetaSectorSize == 0);
  FUZZ_CHECK(area.size() >= tapeData.size() && area.size() - tapeData.size() < 256);
  if (tapeData.size() <= zx::kHobetaMaxLength) FUZZ_CHECK(area.size() <= zx::kHobetaMaxLength);
  for (std::size_t i = 0; i < tapeData.size(); ++i) FUZZ_CHECK(area[i] == tapeData[i]);
  if (tapeData.size() < area.size()) {
    FUZZ_CHECK(area[tapeData.size()] == eighth);
    for (std::size_t i = tapeData.size() + 1; i < area.size(); ++i) FUZZ_CHECK(area[i] == 0);
  }
  return 0;
}
