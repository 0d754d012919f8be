// What a split reports as it goes: the failures it meets, as values, and the
// sink that takes them, with every block of the walk, in the order met.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/disk_image.hpp"
#include "formats/tap.hpp"
#include "formats/trdos.hpp"
#include "formats/tzx.hpp"
#include "platform/errors.hpp"
#include "reelcut/tape_blocks.hpp"

namespace zx {

// What went wrong on the way, in the order met.
struct SplitFailure {
  enum class Kind {
    TapeOpen,     // the tape cannot be opened; `error` tells why
    TapeRead,     // a read of the tape failed; `error` tells why
    TapeCut,      // a block runs past the end of the tape
    TooLong,      // the pair just listed is over 65280 bytes: no file
    CannotWrite,  // `fileName` could not be created or written; `error` tells why
    IsTheTape,    // `fileName` names the tape being read: no file written there
    NoDirectory,  // `fileName`, the directory for the files, is none; `error` tells why
    // The tape is a TZX image (or named as one) that cannot be read: its
    // header as `tzxHeader` and `tzxVersion` tell. Nothing has been listed.
    BadTzxHeader,
    UnknownBlock,  // the tape holds a block `block` of a kind its format does not define
    NoRoom,        // the pair just listed does not fit on the disk image: `room` tells why
    // The input is a disk image that cannot be read: `diskError` tells why
    // (of an SCL image when `sclImage`, else of a TRD image). Nothing has
    // been listed.
    BadInputImage,
    // The disk file just listed says it is `fileLength` bytes long, but its
    // sectors hold only `sectorBytes`: no tape can hold it.
    ShortSectors,
    // The image `fileName` that --add adds to cannot be opened or read;
    // `error` tells why. No pair has been listed.
    ImageUnreadable,
    // The image `fileName` that --add adds to is none that files can be
    // added to: `diskError` tells why (of an SCL image when `sclImage`, else
    // of a TRD image), or it is larger than any image (`imageTooLarge`).
    // No pair has been listed.
    BadImage,
    // The disk image `fileName` that stood before the run is left as it was:
    // the run did not read its tapes to the end.
    ImageKept,
    // The program just listed fits a Hobeta file but not, with the four
    // bytes of its autostart line after it, the 255 sectors of a disk file.
    TooLongForDisk,
  };
  // What a disk image lacked for a pair: a catalogue entry (it holds
  // `maxFiles` already) or sectors (`sectorsNeeded`, of which `sectorsFree`
  // are left).
  struct Room {
    std::string image;
    bool catalogueFull = false;
    std::size_t maxFiles = 0;
    std::size_t sectorsNeeded = 0;
    std::size_t sectorsFree = 0;
  };
  Kind kind = Kind::TapeOpen;
  // The output file (CannotWrite, TooLong, IsTheTape; the disk image when it
  // is the image that fails), the pair's Hobeta file name (NoRoom), the
  // directory (NoDirectory) or the tape.
  std::string fileName;
  FileError error;
  TzxHeaderCheck tzxHeader = TzxHeaderCheck::Accepted;
  TzxVersion tzxVersion{};
  zx::UnknownBlock block{};
  Room room{};  // NoRoom only
  // CannotWrite: the name is one that an earlier pair of this run wrote.
  bool earlierPair = false;
  // BadImage and BadInputImage.
  DiskReadError diskError{};
  bool sclImage = false;
  bool imageTooLarge = false;
  std::size_t fileLength = 0;   // ShortSectors only
  std::size_t sectorBytes = 0;  // ShortSectors only
};

// Receives the walk as it goes, so that listing lines and messages keep
// their order.
class SplitSink {
 public:
  virtual ~SplitSink() = default;
  // The tape `name`, one of several of the run, before its blocks; a run of
  // one tape names none. A sink that takes one tape need not take it.
  virtual void tape(const std::string& /*name*/) {}
  // A header-and-data pair, before its file is written.
  virtual void pair(const TapeHeader& header) = 0;
  // Any other block, with its data length and flag.
  virtual void other(std::uint32_t length, std::uint8_t flag) = 0;
  // A recording, with its kind as the listing names it and its length.
  virtual void recording(std::string_view kind, std::uint32_t length) = 0;
  // A file of a disk image, before its file is written: its catalogue
  // entry, and the tape header it would have on a tape
  // (tapeHeaderOfDiskFile). A deleted file gets no file. (A sink that lists
  // no disk passes these two over.)
  virtual void diskFile(const DiskEntry& /*entry*/, const TapeHeader& /*asTape*/) {}
  // The end of a disk image's files: the image as read (its label and free
  // sectors).
  virtual void diskEnd(const DiskCatalogue& /*catalogue*/) {}
  virtual void failure(const SplitFailure& failure) = 0;
};

}  // namespace zx
