// Splitting a tape image into Hobeta files: one file per header-and-data pair,
// every block reported to a sink as it is met, failures handed over as values.
// Also the texts of the listing lines and of the usage box.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/tap.hpp"
#include "formats/tzx.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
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
  };
  Kind kind = Kind::TapeOpen;
  // The output file (CannotWrite, TooLong), the directory (NoDirectory) or
  // the tape.
  std::string fileName;
  FileError error;
  TzxHeaderCheck tzxHeader = TzxHeaderCheck::Accepted;
  TzxVersion tzxVersion{};
  zx::UnknownBlock block{};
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

// Walks the tape `settings.tapeName` and writes one Hobeta file per pair into
// `settings.directory` (which must be a directory; nothing is opened when it
// is not) or else the current directory of `files`, named by makeNames, each
// through FileSystem::replace: a file that cannot be written completely never
// takes its name, and a name that leads to the tape itself gets no file. The
// tape is read as a TZX image when it begins with the TZX signature or its
// name ends in ".tzx", else as a TAP image. With `settings.listOnly` the walk,
// its listing and its failures are the same, but no file is written, created
// or looked for. Returns true when the tape was read to its end and every pair
// became its file (or, listing only, could become one); every failure has then
// been handed to `sink`, and the walk has gone on past those it can.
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
