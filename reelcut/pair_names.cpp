// The counter character and the names of each pair's Hobeta file.
#include "reelcut/pair_names.hpp"

#include <algorithm>

namespace zx {
namespace {

constexpr std::size_t kCounterPosition = 7;  // position 8
constexpr std::size_t kDotPosition = 8;      // position 9
constexpr std::size_t kTypeLettersPosition = 9;

bool keptFromTape(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A counter byte that a file name cannot carry as it stands: a control byte,
// the blank, a byte above 126, a directory separator, or the escape itself.
bool needsEscape(std::uint8_t c) {
  return c < 33 || c > 126 || c == '/' || c == '\\' || c == '%';
}

// Positions 1 to 7 from a tape's or a disk file's name: letters and digits
// kept, the rest "_".
template <std::size_t N>
std::array<std::uint8_t, kOutputNameChars> charsFromName(const std::array<std::uint8_t, N>& name) {
  static_assert(N >= kOutputNameChars);
  std::array<std::uint8_t, kOutputNameChars> chars{};
  for (std::size_t i = 0; i < kOutputNameChars; ++i) {
    chars[i] = keptFromTape(name[i]) ? name[i] : '_';
  }
  return chars;
}

void appendEscaped(std::string& name, std::uint8_t c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  name += '%';
  name += kHex[c >> 4];
  name += kHex[c & 0x0F];
}

// Appends `c` as a file name carries it: as itself, or as "%XX".
void appendNameByte(std::string& name, std::uint8_t c) {
  if (needsEscape(c)) {
    appendEscaped(name, c);
  } else {
    name += static_cast<char>(c);
  }
}

// Positions 1 to 7 from the user's base name: bytes of value 30 or below made
// blanks; positions past its end read as 0, which becomes a blank too.
std::array<std::uint8_t, kOutputNameChars> charsFromBase(const std::string& base) {
  std::array<std::uint8_t, kOutputNameChars> chars{};
  for (std::size_t i = 0; i < kOutputNameChars; ++i) {
    const std::uint8_t c = i < base.size() ? static_cast<std::uint8_t>(base[i]) : 0;
    chars[i] = c <= 30 ? ' ' : c;
  }
  return chars;
}

std::uint8_t typeLetterOf(std::uint8_t type) {
  if (type == 0) return 'B';
  if (type == 3) return 'C';
  return 0;
}

}  // namespace

std::uint8_t NameCounter::advance() {
  value = static_cast<std::uint8_t>(value + 1);
  if (value == '9') value = 'A';
  if (value == 'Z') value = 'a';
  return value;
}

PairNames makeNames(const TapeHeader& header, const SplitSettings& settings, NameCounter& counter) {
  PairNames names;
  names.parts.counter = counter.advance();
  names.parts.chars =
      settings.customNamed ? charsFromBase(settings.customName) : charsFromName(header.name);
  names.parts.typeLetter = typeLetterOf(header.type);
  names.built = buildName(names.parts);
  names.eighthNameByte = settings.numbered ? names.parts.counter : ' ';
  names.fileName = cleanFileName(names.built);
  return names;
}

PairNames makeDiskNames(const TrdosDescriptor& descriptor, const SplitSettings& settings,
                        NameCounter& counter) {
  PairNames names;
  names.parts.counter = counter.advance();
  names.parts.chars =
      settings.customNamed ? charsFromBase(settings.customName) : charsFromName(descriptor.name);
  names.parts.typeLetter = descriptor.type;
  names.parts.typeEscaped = needsEscape(descriptor.type);
  names.built = buildName(names.parts);
  names.eighthNameByte = descriptor.name[kTrdosNameSize - 1];
  names.fileName = fileNameOf(names.parts);
  return names;
}

std::array<std::uint8_t, kOutputNameSize> buildName(const NameParts& parts) {
  std::array<std::uint8_t, kOutputNameSize> built{};
  built.fill(' ');
  std::copy(parts.chars.begin(), parts.chars.end(), built.begin());
  built[kCounterPosition] = parts.counter;
  built[kDotPosition] = '.';
  if (parts.typeLetter != 0 || parts.typeEscaped) {
    built[kTypeLettersPosition] = '$';
    built[kTypeLettersPosition + 1] = parts.typeLetter;
  }
  return built;
}

std::string fileNameOf(const NameParts& parts) {
  if (!parts.typeEscaped) return cleanFileName(buildName(parts));
  // After the name and counter that a name without extension has.
  NameParts bare = parts;
  bare.typeLetter = 0;
  bare.typeEscaped = false;
  std::string name = cleanFileName(buildName(bare)) + ".$";
  appendEscaped(name, parts.typeLetter);
  return name;
}

std::string cleanFileName(const std::array<std::uint8_t, kOutputNameSize>& built) {
  std::string name;
  // The name characters hold no separator or NUL when they come from the
  // command line or the tape; a caller that fills customName itself is held
  // to the same rule here.
  for (std::size_t i = 0; i < kCounterPosition; ++i) {
    const std::uint8_t c = built[i];
    if (c == '/' || c == 0) {
      appendEscaped(name, c);
    } else {
      name += static_cast<char>(c);
    }
  }
  appendNameByte(name, built[kCounterPosition]);
  std::size_t extensionEnd = kOutputNameSize;
  while (extensionEnd > kDotPosition + 1 && built[extensionEnd - 1] == ' ') --extensionEnd;
  // An extension that is all blank drops its "." as well.
  if (extensionEnd > kDotPosition + 1) {
    name.append(built.begin() + kDotPosition, built.begin() + extensionEnd);
  }
  return name;
}

}  // namespace zx
