// Splitting a tape image into Hobeta files: one file per header-and-data pair,
// every block reported to a sink as it is met, failures handed over as values.
// Where the pairs go is one step of its own, a PairOutput: Hobeta files, or
// the files of a disk image. Also the texts of the listing lines and of the
// usage box.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formats/hobeta.hpp"
#include "formats/tap.hpp"
#include "formats/tzx.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "reelcut/names.hpp"
#include "reelcut/split_settings.hpp"
#include "reelcut/tape_walk.hpp"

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
};

// Receives the walk as it goes, so that listing lines and messages keep
// their order.
class SplitSink {
 public:
  virtual ~SplitSink() = default;
  // A header-and-data pair, before its file is written.
  virtual void pair(const TapeHeader& header) = 0;
  // Any other block, with its data length and flag.
  virtual void other(std::uint32_t length, std::uint8_t flag) = 0;
  // A recording, with its kind as the listing names it and its length.
  virtual void recording(std::string_view kind, std::uint32_t length) = 0;
  virtual void failure(const SplitFailure& failure) = 0;
};

// Where the pairs of one run go. The pair loop calls begin() once, place()
// for every pair that can become a file, and finish() once the walk is over;
// each hands its failures to `sink` as it meets them.
class PairOutput {
 public:
  virtual ~PairOutput() = default;
  // Makes ready before the walk, for the tape whose identity is `tapeId`
  // (null when it cannot be told). Returns false when no pair can go
  // anywhere: the run ends without walking the tape.
  virtual bool begin(const FileId* tapeId, SplitSink& sink) = 0;
  // Takes the pair whose Hobeta file a split names `name` (in the directory
  // of the run; `names` as makeNames built them), with Hobeta header
  // `header` and data area `dataArea` (256 x the header's sector count
  // bytes). Returns false when the pair got no place.
  virtual bool place(const std::string& name, const PairNames& names, const HobetaHeader& header,
                     std::span<const std::uint8_t> dataArea, SplitSink& sink) = 0;
  // Completes the output after the walk. Returns false when it failed.
  virtual bool finish(SplitSink& sink) = 0;
};

// Walks the tape `settings.tapeName` and writes one Hobeta file per pair into
// `settings.directory` (which must be a directory; nothing is opened when it
// is not) or else the current directory of `files`, named by makeNames, each
// through FileSystem::replace: a file that cannot be written completely never
// takes its name, and a name that leads to the tape itself gets no file. The
// tape is read as a TZX image when it begins with the TZX signature or its
// name ends in ".tzx", else as a TAP image. With `settings.sclImage` or
// `settings.trdImage` the pairs become the files of that disk image instead,
// in tape order, and the image is written whole once the walk is over (see
// makeDiskOutput). With `settings.listOnly` the walk, its listing and its
// failures are the same, but no file is written, created or looked for.
// Returns true when the tape was read to its end and every pair became its
// file (or, listing only, could become one); every failure has then been
// handed to `sink`, and the walk has gone on past those it can.
bool splitTape(const SplitSettings& settings, FileSystem& files, SplitSink& sink);

// Returns the listing line of a pair, without its line end: the label by type
// (none above 3), the ten raw name bytes, "Lenght:  ", the length, "  bytes.",
// " Start1:  ", start1, " Start2:  ", start2.
std::string pairListing(const TapeHeader& header);

// Returns the listing line of any other block, without its line end.
std::string otherBlockListing(std::uint32_t length, std::uint8_t flag);

// Returns the listing line of a recording, without its line end: the kind
// blank-padded to 16 and ": " where a pair has its label, blanks where it has
// its name, then "Lenght:  ", the length, "  bytes.".
std::string recordingListing(std::string_view kind, std::uint32_t length);

// Returns the six lines of the usage box, without line ends, in
// code-page-437 bytes: 76 characters each.
std::array<std::string, 6> usageBoxLines();

}  // namespace zx
