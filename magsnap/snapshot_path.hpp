// The snapshot converter's file naming: which paths are taken for snapshots,
// and the name of the Z80 file written beside the input.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zx {

// The extension that marks a snapshot: the first three characters of the
// input's extension must be these, in any case (names kept from DOS, where
// case never mattered, are upper case).
inline constexpr std::string_view kSnapshotExtension = ".$c";
inline constexpr std::string_view kZ80Extension = ".z80";

// Returns the extension of `path`: the part of its last component from that
// component's last "." to the end, or empty when the component has no dot.
// Leading blanks of a bare file name (a path without "/" or "\") are
// skipped; "/" and "\" both end a directory.
std::string_view pathExtension(std::string_view path);

// True when the extension of `path` begins with ".$c" or ".$C".
bool isSnapshotPath(std::string_view path);

// Returns the output path for `path`: the path (a bare file name with its
// leading blanks skipped) with the extension of its last component replaced
// by ".z80" (added when there is none), so the Z80 file lies beside the input.
std::string z80PathFor(std::string_view path);

// Returns the name of the Z80 file of the disk file named `name` (its eight
// raw name bytes): the name without its trailing blanks, each byte that a
// file name cannot carry as it stands (a control byte, DEL, "/", "\") and
// "%" written as "%" and two upper-case hexadecimal digits, then ".z80". So
// it never leaves the directory and never holds a NUL byte.
std::string z80NameOf(std::span<const std::uint8_t, 8> name);

// Returns the path of the file `name` beside `path`: `path`'s directory part
// (up to its last "/" or "\", none for a bare name) and `name`.
std::string pathBeside(std::string_view path, std::string_view name);

}  // namespace zx
