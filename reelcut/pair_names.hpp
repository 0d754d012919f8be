// Naming of the Hobeta files that the tape splitter writes: the counter
// character that tells the files of one run apart, the parts of a pair's name
// and the 13 positions they are laid out in, the eighth byte of the Hobeta
// name, and the file name handed to the system. Pure code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/tap.hpp"
#include "formats/trdos.hpp"
#include "reelcut/split_settings.hpp"

namespace zx {

inline constexpr std::size_t kOutputNameSize = 13;
inline constexpr std::size_t kOutputNameChars = 7;  // positions 1 to 7
inline constexpr std::uint8_t kNameCounterStart = '/';

// The counter character, kept for a whole run. It starts at "/", so that the
// first pair gets "0".
struct NameCounter {
  std::uint8_t value = kNameCounterStart;

  // Moves to the next value and returns it: one up (modulo 256), then "9"
  // becomes "A", then "Z" becomes "a". So "9" and "Z" never occur, nor do the
  // characters between them and the next letter.
  std::uint8_t advance();
};

// The parts of a pair's name, each as it stands in the name.
struct NameParts {
  std::array<std::uint8_t, kOutputNameChars> chars{};  // positions 1 to 7
  std::uint8_t counter = 0;                            // position 8
  // The letter after "$" in the extension ("B" program, "C" code), or 0 for
  // an extension of blanks.
  std::uint8_t typeLetter = 0;
  // `typeLetter` is a disk file's type byte that a file name cannot carry as
  // it stands (0 and the blank among them): the extension is "$" and the
  // byte written as "%XX". Any other type byte of a disk file is a plain
  // letter here, as "B" and "C" are for a tape.
  bool typeEscaped = false;

  friend bool operator==(const NameParts&, const NameParts&) = default;
};

struct PairNames {
  NameParts parts;
  // The name as built from `parts`, positions 1 to 13: seven name
  // characters, the counter, ".", the type letters ("$B" program, "$C" code,
  // else blanks) and two blanks.
  std::array<std::uint8_t, kOutputNameSize> built{};
  // Byte 7 of the Hobeta name: the counter when numbered, else a blank.
  std::uint8_t eighthNameByte = ' ';
  // The file name for the system: `built` with its trailing blanks dropped,
  // the "." too when the extension is all blank, and the counter written as
  // "%XX" (upper-case hex) when it is outside 33..126 or is "/", "\" or "%",
  // as a disk file's type byte is too. Never empty; never holds "/" or a NUL
  // byte.
  std::string fileName;
};

// Advances `counter` and returns the names of the pair with header
// `header`. Without customNamed, positions 1 to 7 come from the first seven
// tape name bytes, letters and digits kept and every other byte made "_";
// with it, from customName, bytes of value 30 or below (and the positions
// past its end) made blanks and all others kept.
PairNames makeNames(const TapeHeader& header, const SplitSettings& settings, NameCounter& counter);

// Advances `counter` and returns the names of the disk file `descriptor`:
// positions 1 to 7 from its first seven name bytes (or from customName) by
// the rules of makeNames, and the extension "$" and its type byte. The Hobeta
// header of a disk file keeps its own eighth name byte, so `eighthNameByte`
// is that byte whatever `settings.numbered` says.
PairNames makeDiskNames(const TrdosDescriptor& descriptor, const SplitSettings& settings,
                        NameCounter& counter);

// Returns the 13 positions of the name made of `parts`.
std::array<std::uint8_t, kOutputNameSize> buildName(const NameParts& parts);

// Returns the file name that the system is given for the name made of
// `parts` (see PairNames::fileName).
std::string fileNameOf(const NameParts& parts);

// Returns `built` as the file name that the system is given (see
// PairNames::fileName).
std::string cleanFileName(const std::array<std::uint8_t, kOutputNameSize>& built);

}  // namespace zx
