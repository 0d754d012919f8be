// A disk image file read whole into memory, for the files it holds: the image
// that --add adds to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/disk_image.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace zx {

// The largest image there is: an SCL image of 255 files of 255 sectors each.
// A TRD disk is far smaller.
inline constexpr std::size_t kLargestDiskImage = kSclLargestImageSize;

enum class ImageFileRead {
  Read,      // `*bytes` holds the whole file
  Missing,   // no file stands at the name
  Failed,    // it cannot be opened or read: `*error` tells why
  TooLarge,  // it holds more than kLargestDiskImage bytes, which no image does
};

// Reads the whole file `path` of `files` into `*bytes`, through one buffer,
// so that Ctrl+Break and the end signals end a long read as they end the
// tape's. Returns what it found; `*bytes` is complete only for Read.
ImageFileRead readImageFile(FileSystem& files, const std::string& path,
                            std::vector<std::uint8_t>* bytes, FileError* error);

}  // namespace zx
