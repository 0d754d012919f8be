// The Magic snapshots of a TR-DOS disk image (SCL or TRD): the image told by
// its content (or its name), read whole, and each code file that holds the
// 49,152 bytes of memory converted into NAME.z80 beside it, every failure a
// value for main to report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/disk_image.hpp"
#include "magsnap/snapshot_file.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace zx {

enum class ImageResult {
  Read,            // `catalogue` holds its files
  InputNotOpened,  // `error` says why
  NotImage,        // neither its content nor its name makes it a disk image
  ReadFailed,      // the system refused a read; `error` says why
  OutOfMemory,     // no room for the image
  Unreadable,      // its catalogue cannot be read: `kind` and `imageError` tell why
};

// A disk image given to the converter, read whole.
struct DiskImageInput {
  ImageResult result = ImageResult::Read;
  FileError error;
  DiskImageKind kind = DiskImageKind::Trd;
  DiskReadError imageError;
  // The image's bytes, and its catalogue, whose data areas point into them.
  std::vector<std::uint8_t> bytes;
  DiskCatalogue catalogue;

  DiskImageInput() = default;
  DiskImageInput(const DiskImageInput&) = delete;
  DiskImageInput& operator=(const DiskImageInput&) = delete;
};

// Opens `path`, tells by its first bytes whether it is an SCL or TRD image
// (or, without that content, by a name that ends in ".scl" or ".trd", in any
// case), and reads it whole, up to the largest image of its kind, and its
// catalogue. Every outcome but Read leaves `catalogue` empty; NotImage is
// found after the open, having read no more than the first bytes.
std::unique_ptr<DiskImageInput> readDiskImageFile(FileSystem& files, const std::string& path);

// True when `entry` is taken for a Magic snapshot: not deleted, and a code
// file of the 49,152 bytes of memory that its sectors hold.
bool isDiskSnapshot(const DiskEntry& entry);

// The Z80 file names the snapshots of one image have been given so far.
using WrittenNames = std::vector<std::string>;

// Converts the snapshot file `entry` of the image at `imagePath` into the
// Z80 file beside the image named by z80NameOf (its name without trailing
// blanks), as a Hobeta file of the same entry would be converted. A name
// that a snapshot of this image took already in this run (`*written`, or a
// name that leads to the same file) is not replaced: OutputNotCreated,
// EEXIST, earlierOutput. Records the name in `*written` once it is written.
ConversionOutcome convertDiskSnapshot(FileSystem& files, const std::string& imagePath,
                                      const DiskEntry& entry, WrittenNames* written);

}  // namespace zx
