// TR-DOS catalogue descriptors: taken from a Hobeta header or made from a tape
// file as TR-DOS stores it, encoded, decoded.
#include "formats/trdos.hpp"

#include <algorithm>

#include "formats/bytes.hpp"
#include "formats/hobeta.hpp"

namespace zx {

TrdosDescriptor trdosDescriptor(const HobetaHeader& header) {
  TrdosDescriptor descriptor;
  descriptor.name = header.name;
  descriptor.type = header.type;
  descriptor.start = header.start;
  descriptor.length = header.length;
  descriptor.sectors = static_cast<std::uint8_t>(header.areaSize >> 8);
  return descriptor;
}

HobetaHeader hobetaHeaderOf(const TrdosDescriptor& descriptor) {
  HobetaHeader header;
  header.name = descriptor.name;
  header.type = descriptor.type;
  header.start = descriptor.start;
  header.length = descriptor.length;
  header.areaSize = static_cast<std::uint16_t>(descriptor.sectors * kTrdosSectorSize);
  header.checksum = hobetaChecksum(encodeHobetaHeader(header));
  return header;
}

bool trdosFileOfTape(const TapeHeader& header, std::span<const std::uint8_t> data,
                     std::uint8_t tapeChecksum, std::uint8_t eighthNameByte,
                     TrdosDescriptor* descriptor, std::vector<std::uint8_t>* area) {
  constexpr std::uint8_t kProgram = 0, kNumberArray = 1, kCharacterArray = 2, kCode = 3;
  const bool program = header.type == kProgram;
  const std::size_t bytes = data.size() + (program ? kTrdosAutostartSize : 0);
  const std::uint32_t sectors = hobetaSectors(static_cast<std::uint32_t>(bytes));
  if (sectors > kHobetaMaxLength / kTrdosSectorSize) return false;

  TrdosDescriptor made;
  made.name.fill(' ');
  std::copy_n(header.name.begin(), kTrdosNameSize - 1, made.name.begin());
  made.name[kTrdosNameSize - 1] = eighthNameByte;
  made.sectors = static_cast<std::uint8_t>(sectors);
  made.start = header.start1;
  made.length = header.length;
  switch (header.type) {
    case kProgram:
      made.type = kTrdosTypeProgram;
      made.start = header.length;
      made.length = header.start2;
      break;
    case kNumberArray:
    case kCharacterArray:
      made.type = kTrdosTypeArray;
      break;
    case kCode:
      made.type = kTrdosTypeCode;
      break;
    default:
      made.type = kHobetaTypeNone;
      break;
  }
  *descriptor = made;
  if (!program) {
    hobetaDataArea(data, tapeChecksum, area);
    return true;
  }
  area->assign(sectors * kTrdosSectorSize, 0);
  std::copy(data.begin(), data.end(), area->begin());
  const auto mark = area->begin() + static_cast<std::ptrdiff_t>(data.size());
  std::copy(kTrdosAutostartMark.begin(), kTrdosAutostartMark.end(), mark);
  writeWord(*area, data.size() + kTrdosAutostartMark.size(), header.start1);
  return true;
}

TapeHeader tapeHeaderOfDiskFile(const TrdosDescriptor& descriptor,
                                std::span<const std::uint8_t> dataArea) {
  constexpr std::uint8_t kProgram = 0, kNumberArray = 1, kCharacterArray = 2, kCode = 3;
  TapeHeader made;
  made.name.fill(' ');
  std::copy(descriptor.name.begin(), descriptor.name.end(), made.name.begin());
  made.start1 = descriptor.start;
  made.start2 = kNoAutostartLine;
  made.length = descriptor.length;
  switch (descriptor.type) {
    case kTrdosTypeProgram:
      made.type = kProgram;
      made.length = descriptor.start;
      made.start2 = descriptor.length;
      made.start1 = kNoAutostartLine;
      break;
    case kTrdosTypeArray: {
      // A tape header names an array in its first parameter's high byte
      // (110xxxxx for characters, 100xxxxx for numbers); TR-DOS marks the
      // kind in the start word's low byte (101xxxxx characters, 111xxxxx
      // numbers).
      const std::uint8_t high = static_cast<std::uint8_t>(descriptor.start >> 8);
      const std::uint8_t low = static_cast<std::uint8_t>(descriptor.start & 0xFF);
      const bool characters = (high & 0xA0) == 0x80 ? (high & 0x40) != 0 : (low & 0xE0) == 0xA0;
      made.type = characters ? kCharacterArray : kNumberArray;
      break;
    }
    default:
      made.type = kCode;
      break;
  }
  if (made.type == kProgram && dataArea.size() >= made.length &&
      dataArea.size() - made.length >= kTrdosAutostartSize &&
      std::equal(kTrdosAutostartMark.begin(), kTrdosAutostartMark.end(),
                 dataArea.begin() + made.length)) {
    made.start1 = readWord(dataArea, made.length + kTrdosAutostartMark.size());
  }
  return made;
}

bool tapePairOf(const TrdosDescriptor& descriptor, std::span<const std::uint8_t> dataArea,
                TapeHeader* header, std::span<const std::uint8_t>* data) {
  const TapeHeader made = tapeHeaderOfDiskFile(descriptor, dataArea);
  if (made.length > dataArea.size()) return false;
  *header = made;
  *data = dataArea.first(made.length);
  return true;
}

std::array<std::uint8_t, kTrdosDescriptorSize> encodeTrdosDescriptor(
    const TrdosDescriptor& descriptor) {
  std::array<std::uint8_t, kTrdosDescriptorSize> bytes{};
  std::copy(descriptor.name.begin(), descriptor.name.end(), bytes.begin() + kTrdosNameOffset);
  bytes[kTrdosTypeOffset] = descriptor.type;
  writeWord(bytes, kTrdosStartOffset, descriptor.start);
  writeWord(bytes, kTrdosLengthOffset, descriptor.length);
  bytes[kTrdosSectorsOffset] = descriptor.sectors;
  return bytes;
}

TrdosDescriptor decodeTrdosDescriptor(std::span<const std::uint8_t> bytes) {
  TrdosDescriptor descriptor;
  std::copy_n(bytes.begin() + kTrdosNameOffset, kTrdosNameSize, descriptor.name.begin());
  descriptor.type = bytes[kTrdosTypeOffset];
  descriptor.start = readWord(bytes, kTrdosStartOffset);
  descriptor.length = readWord(bytes, kTrdosLengthOffset);
  descriptor.sectors = bytes[kTrdosSectorsOffset];
  return descriptor;
}

}  // namespace zx
