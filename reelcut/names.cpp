// The counter character and the names of each pair's Hobeta file.
#include "reelcut/names.hpp"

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

}  // namespace

std::uint8_t NameCounter::advance() {
  value = static_cast<std::uint8_t>(value + 1);
  if (value == '9') value = 'A';
  if (value == 'Z') value = 'a';
  return value;
}

PairNames makeNames(const TapeHeader& header, const SplitSettings& settings, NameCounter& counter) {
  PairNames names;
  const std::uint8_t count = counter.advance();
  names.built.fill(' ');
  for (std::size_t i = 0; i < kOutputNameChars; ++i) {
    if (settings.customNamed) {
      // Positions past the end of the custom name read as 0, which becomes a blank.
      const std::uint8_t c =
          i < settings.customName.size() ? static_cast<std::uint8_t>(settings.customName[i]) : 0;
      names.built[i] = c <= 30 ? ' ' : c;
    } else {
      const std::uint8_t c = header.name[i];
      names.built[i] = keptFromTape(c) ? c : '_';
    }
  }
  names.built[kDotPosition] = '.';
  if (header.type == 0) {
    names.built[kTypeLettersPosition] = '$';
    names.built[kTypeLettersPosition + 1] = 'B';
  } else if (header.type == 3) {
    names.built[kTypeLettersPosition] = '$';
    names.built[kTypeLettersPosition + 1] = 'C';
  }
  names.built[kCounterPosition] = count;
  names.eighthNameByte = settings.numbered ? count : ' ';
  names.fileName = cleanFileName(names.built);
  return names;
}

std::string cleanFileName(const std::array<std::uint8_t, kOutputNameSize>& built) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  auto escaped = [&name](std::uint8_t c) {
    name += '%';
    name += kHex[c >> 4];
    name += kHex[c & 0x0F];
  };
  // The name characters hold no separator or NUL when they come from the
  // command line or the tape; a caller that fills customName itself is held
  // to the same rule here.
  for (std::size_t i = 0; i < kCounterPosition; ++i) {
    const std::uint8_t c = built[i];
    if (c == '/' || c == 0) {
      escaped(c);
    } else {
      name += static_cast<char>(c);
    }
  }
  const std::uint8_t count = built[kCounterPosition];
  if (needsEscape(count)) {
    escaped(count);
  } else {
    name += static_cast<char>(count);
  }
  std::size_t extensionEnd = kOutputNameSize;
  while (extensionEnd > kDotPosition + 1 && built[extensionEnd - 1] == ' ') --extensionEnd;
  // An extension that is all blank drops its "." as well.
  if (extensionEnd > kDotPosition + 1) {
    name.append(built.begin() + kDotPosition, built.begin() + extensionEnd);
  }
  return name;
}

}  // namespace zx
