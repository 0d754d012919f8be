// Snapshot file naming: extension test and output path.
#include "magsnap/snapshot_path.hpp"

namespace zx {
namespace {

// Leading blanks are skipped from a bare file name only. Here a blank is part
// of a file name, so before a directory part skipping them would name another
// directory: " /games/x.$c" lies in the directory " ", not in "/games", and its
// Z80 file must lie there too.
std::string_view skipLeadingBlanks(std::string_view path) {
  if (path.find_first_of("/\\") != std::string_view::npos) return path;
  const std::size_t first = path.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : path.substr(first);
}

// Offset in `path` where its extension starts, or path.size() when it has none.
std::size_t extensionStart(std::string_view path) {
  const std::size_t lastSeparator = path.find_last_of("/\\");
  const std::size_t componentStart =
      lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
  const std::size_t dot = path.rfind('.');
  // A dot in a directory part does not count.
  if (dot == std::string_view::npos || dot < componentStart) return path.size();
  return dot;
}

}  // namespace

std::string_view pathExtension(std::string_view path) {
  const std::string_view trimmed = skipLeadingBlanks(path);
  return trimmed.substr(extensionStart(trimmed));
}

bool isSnapshotPath(std::string_view path) {
  const std::string_view extension = pathExtension(path);
  if (extension.size() < kSnapshotExtension.size()) return false;
  // Compared in ASCII: the C library's case rules would follow the locale.
  for (std::size_t i = 0; i < kSnapshotExtension.size(); ++i) {
    const char c = extension[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kSnapshotExtension[i]) return false;
  }
  return true;
}

std::string z80PathFor(std::string_view path) {
  const std::string_view trimmed = skipLeadingBlanks(path);
  std::string out(trimmed.substr(0, extensionStart(trimmed)));
  out += kZ80Extension;
  return out;
}

std::string z80NameOf(std::span<const std::uint8_t, 8> name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t end = name.size();
  while (end > 0 && name[end - 1] == ' ') --end;
  std::string out;
  for (std::size_t i = 0; i < end; ++i) {
    const std::uint8_t c = name[i];
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + std::string(kZ80Extension);
}

std::string pathBeside(std::string_view path, std::string_view name) {
  const std::size_t lastSeparator = path.find_last_of("/\\");
  std::string out(lastSeparator == std::string_view::npos ? std::string_view()
                                                          : path.substr(0, lastSeparator + 1));
  out += name;
  return out;
}

}  // namespace zx
