// TR-DOS catalogue descriptors: taken from a Hobeta header, encoded, decoded.
#include "formats/trdos.hpp"

#include <algorithm>

#include "formats/bytes.hpp"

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
