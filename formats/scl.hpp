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
// The image is kept in the parts it is written in, the sum up to date, so
// that it is written without being put together in a second buffer: the
// signature, the count and the descriptors; the data areas, copied once each
// into chunks that never move; and the sum.
class SclBuilder {
 public:
  SclBuilder();

  // Starts over from the existing image `image` instead, to add files to it:
  // its entries and data areas as they stand, deleted ones included, the
  // files added after them and the sum made anew. Returns true; or false
  // with `*error` set and the builder unchanged when `image` cannot be read
  // (readSclCatalogue).
  bool startFrom(std::span<const std::uint8_t> image, DiskReadError* error);

  // Adds the file described by `descriptor` with its `dataArea`, which must
  // hold exactly 256 x descriptor.sectors bytes. Returns Placed, or, with the
  // image unchanged, BadDataArea for a data area of another size and
  // NoCatalogueEntry once 255 files are placed.
  DiskAddResult add(const TrdosDescriptor& descriptor, std::span<const std::uint8_t> dataArea);

  // Returns the number of files placed so far.
  std::size_t fileCount() const {
    return (head_.size() - kSclEntriesOffset) / kTrdosDescriptorSize;
  }

  // Returns the size in bytes of the whole image, checksum included.
  std::size_t imageSize() const { return head_.size() + dataBytes_ + kSclChecksumSize; }

  // Returns the image of the files placed so far as the pieces that, written
  // one after another, make it whole. They point into the builder and stay
  // valid until the next add() or the builder's end.
  std::vector<std::span<const std::uint8_t>> imageParts() const;

  // Returns the whole image in one piece: a copy of imageParts().
  std::vector<std::uint8_t> image() const;

 private:
  // Copies `bytes` to the end of the data areas.
  void appendData(std::span<const std::uint8_t> bytes);

  std::vector<std::uint8_t> head_;                 // signature, count, descriptors
  std::vector<std::vector<std::uint8_t>> chunks_;  // the data areas, in order
  std::size_t dataBytes_ = 0;
  std::uint32_t sum_ = 0;  // of every byte before the checksum
  std::array<std::uint8_t, kSclChecksumSize> sumBytes_{};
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
