// The TR-DOS catalogue descriptor of one disk file, shared by the SCL and TRD
// disk images; the file (descriptor and data area) that both images hold;
// and a disk file as TR-DOS itself stores the file of a tape pair. Pure code
// over bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/hobeta.hpp"
#include "formats/tap.hpp"

namespace zx {

inline constexpr std::size_t kTrdosDescriptorSize = 14;
inline constexpr std::size_t kTrdosSectorSize = 256;
inline constexpr std::size_t kTrdosNameSize = 8;

// Field offsets inside a descriptor: the first 13 bytes are laid out as in a
// Hobeta header; byte 13 is the sector count (the Hobeta header's byte 14).
inline constexpr std::size_t kTrdosNameOffset = 0;
inline constexpr std::size_t kTrdosTypeOffset = 8;
inline constexpr std::size_t kTrdosStartOffset = 9;
inline constexpr std::size_t kTrdosLengthOffset = 11;
inline constexpr std::size_t kTrdosSectorsOffset = 13;

// The type letters TR-DOS gives the kinds of tape file: a program, an array
// (number or character) and code. Any other kind keeps the blank of a Hobeta
// header.
inline constexpr std::uint8_t kTrdosTypeProgram = 'B';
inline constexpr std::uint8_t kTrdosTypeArray = 'D';
inline constexpr std::uint8_t kTrdosTypeCode = 'C';

// A catalogue entry whose first name byte is this one is a file that TR-DOS
// erased: the entry and the file's sectors stay where they were.
inline constexpr std::uint8_t kTrdosDeletedMark = 0x01;

// TR-DOS stores a program with its autostart line after it: these two bytes,
// then the line, a word low byte first. A program saved without one carries
// the tape's parameter for none, 32768 or above.
inline constexpr std::array<std::uint8_t, 2> kTrdosAutostartMark = {0x80, 0xAA};
inline constexpr std::size_t kTrdosAutostartSize = 4;  // the mark and the line
inline constexpr std::uint16_t kNoAutostartLine = 32768;

struct TrdosDescriptor {
  std::array<std::uint8_t, kTrdosNameSize> name{};
  std::uint8_t type = kHobetaTypeNone;
  std::uint16_t start = 0;
  std::uint16_t length = 0;
  std::uint8_t sectors = 0;  // the data area holds 256 x sectors bytes

  friend bool operator==(const TrdosDescriptor&, const TrdosDescriptor&) = default;
};

// One file of a disk image: its descriptor and its data area, which holds
// exactly 256 x descriptor.sectors bytes.
struct TrdosFile {
  TrdosDescriptor descriptor;
  std::vector<std::uint8_t> dataArea;

  friend bool operator==(const TrdosFile&, const TrdosFile&) = default;
};

// Returns the descriptor of the disk file that a Hobeta file with `header`
// carries: name, type, start and length as they stand, and the sector count
// from the high byte of the header's sector word.
TrdosDescriptor trdosDescriptor(const HobetaHeader& header);

// Returns the Hobeta header that carries the disk file `descriptor` as it
// stands: name, type, start and length, the sector word of its sector count
// and the checksum.
HobetaHeader hobetaHeaderOf(const TrdosDescriptor& descriptor);

// Makes the disk file that TR-DOS itself stores for the tape file of
// `header`, whose `data` (header.length bytes) the tape follows with the
// checksum byte `tapeChecksum`. The name is the tape name's first seven
// bytes and `eighthNameByte`, as in the Hobeta file of the same pair. By the
// tape header's kind:
//  - program (0): type "B"; the start word the program's length with its
//    variables (the header's length), the length word the offset of the
//    variables (its second parameter); the data area the program, the
//    autostart mark and the line (its first parameter, as the tape holds
//    it), then zeros, the sectors covering those four bytes too;
//  - number and character array (1, 2): type "D", the start word the
//    header's first parameter as it stands (its high byte is the array's
//    name and kind);
//  - code (3): type "C", the start word its first parameter;
//  - any other kind: a blank type, the start word its first parameter.
// Every kind but a program has the data area of its Hobeta file (the data,
// the tape checksum, zeros: hobetaDataArea). Stores the entry in
// `*descriptor` and the data area in `*area`, whose memory is reused, and
// returns true; returns false, with neither touched, when the file needs
// more than 255 sectors.
bool trdosFileOfTape(const TapeHeader& header, std::span<const std::uint8_t> data,
                     std::uint8_t tapeChecksum, std::uint8_t eighthNameByte,
                     TrdosDescriptor* descriptor, std::vector<std::uint8_t>* area);

// Returns the 14 descriptor bytes in catalogue order, words low byte first.
std::array<std::uint8_t, kTrdosDescriptorSize> encodeTrdosDescriptor(
    const TrdosDescriptor& descriptor);

// Returns the descriptor read from the first 14 bytes of `bytes`, which must
// hold at least that many. Nothing is checked.
TrdosDescriptor decodeTrdosDescriptor(std::span<const std::uint8_t> bytes);

// Makes the tape header-and-data pair that loads as the disk file
// `descriptor` with `dataArea` (256 x its sectors bytes): the header's name
// the file's eight name bytes and two blanks; by its type letter
//  - "B": a program (0), the length its start word (the program and its
//    variables), the second parameter its length word (the offset of the
//    variables), the first its autostart line: the word after the autostart
//    mark when the mark follows the program in the data area, else 32768
//    (none);
//  - "D": an array, its first parameter the start word as it stands and its
//    second 32768; a character array (2) when the start word's high byte
//    names one as a tape header does (bits 7-5: 110), or else its low byte
//    as TR-DOS marks one (bits 7-5: 101), else a number array (1);
//  - "C" and any other type: code (3), the start word its first parameter,
//    32768 its second (what the ROM writes);
// and the length word the length of every kind but a program. Stores the
// header in `*header` and the data (the first `length` bytes of the data
// area) in `*data`, and returns true; returns false, with neither touched,
// when that length runs past the data area.
bool tapePairOf(const TrdosDescriptor& descriptor, std::span<const std::uint8_t> dataArea,
                TapeHeader* header, std::span<const std::uint8_t>* data);

// Returns the header of the tape pair of the disk file `descriptor`, by the
// rules of tapePairOf, whether or not `dataArea` holds its length: for a
// listing, and for a file whose sectors are missing or fewer than it says
// (a program's autostart line is then read where the area holds it).
TapeHeader tapeHeaderOfDiskFile(const TrdosDescriptor& descriptor,
                                std::span<const std::uint8_t> dataArea);

// What adding a file to a disk image builder did.
enum class DiskAddResult {
  Placed,            // the file is in the image
  NoCatalogueEntry,  // the catalogue is full; the image is unchanged
  NoFreeSectors,     // the file needs more sectors than are free; unchanged
  BadDataArea,       // the data area is not 256 x sectors bytes (a caller's
                     // fault); the image is unchanged
};

// Why a disk image cannot be read, or added to.
enum class DiskReadFault {
  None,
  Truncated,        // the image ends before a part it announces
  TrailingBytes,    // an SCL image goes on past its checksum
  BadSignature,     // no "SINCLAIR" (SCL) or no TR-DOS id (TRD)
  BadChecksum,      // the SCL sum does not match its bytes
  EntryOutOfRange,  // a file count or a TRD file position outside the disk
  BadDiskType,      // a TRD disk type other than 0x16-0x19
  // Adding to a TRD image: the first free place its disk information gives
  // lies outside the disk or before the end of a file, where new files
  // would overwrite it.
  BadFreeSpace,
};

// A fault and, where it concerns one, the catalogue entry it was found in
// (counted from 0).
struct DiskReadError {
  DiskReadFault fault = DiskReadFault::None;
  std::optional<std::size_t> entry;

  friend bool operator==(const DiskReadError&, const DiskReadError&) = default;
};

}  // namespace zx
