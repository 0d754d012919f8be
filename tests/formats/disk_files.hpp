// Builders of disk-image files for the SCL and TRD tests: the descriptor and
// data area that a split would give a tape pair, from a kind, a name and a
// data length, as its Hobeta file has them or as TR-DOS stores them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/hobeta.hpp"
#include "formats/tap.hpp"
#include "formats/trdos.hpp"

namespace zx::test {

// A tape pair as a split turns it into a Hobeta file: its header and its data
// area, and the disk file they make.
struct PairFile {
  HobetaHeader header;
  std::vector<std::uint8_t> dataArea;
  TrdosFile file;
};

// Returns the file of a tape pair of `kind` named `name` (first seven bytes,
// blank-padded) with `length` data bytes drawn from `seed`, its tape checksum
// byte 0xA5 and `eighth` as the counter byte.
inline PairFile pairFile(std::uint8_t kind, const std::string& name, std::uint16_t length,
                         std::uint8_t seed = 1, std::uint8_t eighth = ' ') {
  std::array<std::uint8_t, 7> name7{};
  name7.fill(' ');
  for (std::size_t i = 0; i < name.size() && i < name7.size(); ++i) {
    name7[i] = static_cast<std::uint8_t>(name[i]);
  }
  std::vector<std::uint8_t> data(length);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(seed + i * 13 + (i >> 8));
  }
  PairFile pair;
  pair.header = buildHobetaHeader(kind, name7, length, 32768, eighth);
  pair.dataArea = hobetaDataArea(data, 0xA5);
  pair.file.descriptor = trdosDescriptor(pair.header);
  pair.file.dataArea = pair.dataArea;
  return pair;
}

// Returns a file of `sectors` whole sectors, numbered `index` in its name.
inline PairFile sectorsFile(std::size_t sectors, std::size_t index) {
  const std::string name = "f" + std::to_string(index);
  return pairFile(3, name, static_cast<std::uint16_t>(sectors * 256),
                  static_cast<std::uint8_t>(index), static_cast<std::uint8_t>('0' + index % 10));
}

// Returns the disk file TR-DOS stores for a tape file of `kind` named `name`
// with `length` data bytes drawn from `seed` and the parameters `start1` and
// `start2`, `eighth` as the counter byte.
inline TrdosFile tapeFile(std::uint8_t kind, const std::string& name, std::uint16_t length,
                          std::uint16_t start1, std::uint16_t start2, std::uint8_t seed = 1,
                          std::uint8_t eighth = ' ') {
  TapeHeader header;
  header.type = kind;
  header.name.fill(' ');
  for (std::size_t i = 0; i < name.size() && i < header.name.size(); ++i) {
    header.name[i] = static_cast<std::uint8_t>(name[i]);
  }
  header.length = length;
  header.start1 = start1;
  header.start2 = start2;
  std::vector<std::uint8_t> data(length);
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(seed + i * 11 + (i >> 8));
  }
  TrdosFile file;
  trdosFileOfTape(header, data, 0xA5, eighth, &file.descriptor, &file.dataArea);
  return file;
}

}  // namespace zx::test
