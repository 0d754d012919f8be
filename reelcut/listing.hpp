// The texts the tape splitter shows on the console: the listing line of each
// block a walk meets, and the usage box. Pure code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/disk_image.hpp"
#include "formats/tap.hpp"

namespace zx {

// Returns the listing line of a pair, without its line end: the label by type
// (none above 3), the ten raw name bytes, "Lenght:  ", the length, "  bytes.",
// " Start1:  ", start1, " Start2:  ", start2.
std::string pairListing(const TapeHeader& header);

// Returns the line that names the tape `name` above its listing, when a run
// lists several, without its line end: "Tape", blank-padded where a pair
// has its label, ": " and the name as given.
std::string tapeListing(std::string_view name);

// Returns the listing line of any other block, without its line end.
std::string otherBlockListing(std::uint32_t length, std::uint8_t flag);

// Returns the listing line of a recording, without its line end: the kind
// blank-padded to 16 and ": " where a pair has its label, blanks where it has
// its name, then "Lenght:  ", the length, "  bytes.".
std::string recordingListing(std::string_view kind, std::uint32_t length);

// Returns the listing line of a file of a disk image, without its line end,
// in the style of a pair's: the label by its type letter ("B" a program,
// "C" code, "D" an array, the kind of array from `asTape`; none for any
// other letter), "Deleted file: " for a deleted one, then its eight raw name
// bytes and two blanks, and the length and parameters of `asTape`, the tape
// header it would have on a tape: "Lenght:  ", the length, "  bytes.",
// " Start1:  ", the first parameter, and for a program " Start2:  ", the
// offset of its variables.
std::string diskFileListing(const DiskEntry& entry, const TapeHeader& asTape);

// Returns the line that ends the listing of a disk image, without its line
// end: "Disk        : ", the label's eight raw bytes (blanks for an SCL
// image, which has none) and two blanks, "Free:  ", the free sectors,
// "  sectors.".
std::string diskListing(const DiskCatalogue& catalogue);

// Returns the six lines of the usage box, without line ends, in
// code-page-437 bytes: 76 characters each.
std::array<std::string, 6> usageBoxLines();

}  // namespace zx
