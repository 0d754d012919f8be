// The snapshot converter's file naming: which paths are taken for snapshots,
// and the name of the Z80 file written beside the input.
#pragma once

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

}  // namespace zx
