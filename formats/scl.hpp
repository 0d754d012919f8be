// The SCL disk image: the signature "SINCLAIR", a byte with the number of
// files, their 14-byte descriptors in order, their data areas in the same
// order, and a 32-bit little-endian sum of every byte before it. Pure code
// over bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/trdos.hpp"

namespace zx {

inline constexpr std::array<std::uint8_t, 8> kSclSignature = {'S', 'I', 'N', 'C',
                                                              'L', 'A', 'I', 'R'};
inline constexpr std::size_t kSclCountOffset = 8;
inline constexpr std::size_t kSclEntriesOffset = 9;
inline constexpr std::size_t kSclChecksumSize = 4;
inline constexpr std::size_t kSclMaxFiles = 255;

// Builds an SCL image one file at a time, in the order the files are added.
class SclBuilder {
 public:
  // Adds the file described by `descriptor` with its `dataArea`, which must
  // hold exactly 256 x descriptor.sectors bytes. Returns Placed, or, with the
  // image unchanged, BadDataArea for a data area of another size and
  // NoCatalogueEntry once 255 files are placed.
  DiskAddResult add(const TrdosDescriptor& descriptor, std::span<const std::uint8_t> dataArea);

  // Returns the number of files placed so far.
  std::size_t fileCount() const { return descriptors_.size() / kTrdosDescriptorSize; }

  // Returns the whole image of the files placed so far, checksum included.
  std::vector<std::uint8_t> image() const;

 private:
  std::vector<std::uint8_t> descriptors_;  // the 14-byte entries, in order
  std::vector<std::uint8_t> dataAreas_;    // the data areas, in the same order
};

// Returns the sum of `bytes`, modulo 2^32: the SCL checksum of an image's
// bytes before its checksum.
std::uint32_t sclChecksum(std::span<const std::uint8_t> bytes);

// Reads the files of the SCL image `image` into `*files`, in catalogue order.
// Returns false with `*fault` set, and `*files` untouched, when the signature
// is missing, the image ends early or goes on past its checksum, or the
// checksum does not match.
bool readScl(std::span<const std::uint8_t> image, std::vector<TrdosFile>* files,
             DiskReadFault* fault);

}  // namespace zx
