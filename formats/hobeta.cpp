// Hobeta header encoding, checksum, sector rule and data-area filling.
#include "formats/hobeta.hpp"

#include <algorithm>

#include "formats/bytes.hpp"

namespace zx {

std::uint16_t hobetaChecksum(std::span<const std::uint8_t> first15) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < kHobetaChecksummedBytes; ++i) {
    // 257 times a byte is at most 65535, so the fifteen terms reach at most 983130 and the 32-bit
    // sum cannot wrap before it is cut to 16 bits.
    sum += 257u * first15[i] + static_cast<std::uint32_t>(i);
  }
  return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::uint32_t hobetaSectors(std::uint32_t length) {
  constexpr std::uint32_t kSector = kHobetaSectorSize;
  // Dividing first and then adding one for a remainder cannot overflow, as adding 255 before the
  // division could near the top of 32 bits. 256 bytes give 1 sector, 257 give 2.
  return length / kSector + (length % kSector != 0 ? 1u : 0u);
}

std::array<std::uint8_t, kHobetaHeaderSize> encodeHobetaHeader(const HobetaHeader& header) {
  std::array<std::uint8_t, kHobetaHeaderSize> bytes{};
  std::copy(header.name.begin(), header.name.end(), bytes.begin() + kHobetaNameOffset);
  bytes[kHobetaTypeOffset] = header.type;
  writeWord(bytes, kHobetaStartOffset, header.start);
  writeWord(bytes, kHobetaLengthOffset, header.length);
  writeWord(bytes, kHobetaAreaSizeOffset, header.areaSize);
  writeWord(bytes, kHobetaChecksumOffset, header.checksum);
  return bytes;
}

HobetaHeader decodeHobetaHeader(std::span<const std::uint8_t> bytes) {
  HobetaHeader header;
  std::copy_n(bytes.begin() + kHobetaNameOffset, kHobetaNameSize, header.name.begin());
  header.type = bytes[kHobetaTypeOffset];
  header.start = readWord(bytes, kHobetaStartOffset);
  header.length = readWord(bytes, kHobetaLengthOffset);
  header.areaSize = readWord(bytes, kHobetaAreaSizeOffset);
  header.checksum = readWord(bytes, kHobetaChecksumOffset);
  return header;
}

HobetaHeader buildHobetaHeader(std::uint8_t tapeType, std::span<const std::uint8_t, 7> tapeName7,
                               std::uint16_t length, std::uint16_t start1,
                               std::uint8_t eighthNameByte) {
  HobetaHeader header;
  header.name.fill(' ');
  std::copy(tapeName7.begin(), tapeName7.end(), header.name.begin());
  header.name[7] = eighthNameByte;
  header.type = tapeType == 0   ? kHobetaTypeProgram
                : tapeType == 3 ? kHobetaTypeCode
                                : kHobetaTypeNone;
  // A program's start word carries its length; every other kind its start1.
  header.start = tapeType == 0 ? length : start1;
  header.length = length;
  // A length of 65280 gives 255 sectors and an area size of 65280. One byte more would give 256
  // sectors, and 65536 would be cut to 0 by the cast.
  header.areaSize = static_cast<std::uint16_t>(hobetaSectors(length) * kHobetaSectorSize);
  // This must come last: the sum covers the name, type, start, length and area size as encoded.
  // The checksum field, still 0 here, lies at bytes 15 and 16, outside the sum.
  header.checksum = hobetaChecksum(encodeHobetaHeader(header));
  return header;
}

std::vector<std::uint8_t> hobetaDataArea(std::span<const std::uint8_t> data,
                                         std::uint8_t tapeChecksum) {
  std::vector<std::uint8_t> area;
  hobetaDataArea(data, tapeChecksum, &area);
  return area;
}

void hobetaDataArea(std::span<const std::uint8_t> data, std::uint8_t tapeChecksum,
                    std::vector<std::uint8_t>* area) {
  // For 300 data bytes the area is 512 bytes, with the tape checksum at index 300 and zeros from
  // 301 on. For 256 bytes it is 256, with no room for the checksum.
  const std::size_t areaSize =
      hobetaSectors(static_cast<std::uint32_t>(data.size())) * kHobetaSectorSize;
  // Zeroing the whole area first clears what a reused vector held and supplies the padding. `data`
  // must not point into `*area`, which is overwritten here before it is copied from.
  area->assign(areaSize, 0);
  std::copy(data.begin(), data.end(), area->begin());
  // The tape's checksum byte follows the data only when the last sector has
  // room for it.
  if (data.size() < areaSize) (*area)[data.size()] = tapeChecksum;
}

}  // namespace zx
