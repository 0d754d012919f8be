// The pairs of a split as Hobeta files, one per pair, in the directory of the
// run.
#pragma once

#include <memory>

#include "platform/files.hpp"
#include "reelcut/pair_output.hpp"

namespace zx {

// Returns the output that writes each pair as one Hobeta file: the header,
// then the data area, in one write, through FileSystem::replace, so that a
// file that cannot be written completely never takes its name. A name that
// leads to the tape (a hard link, or a symbolic one) gets no file
// (IsTheTape), nor does one that would replace a file this run wrote already
// (CannotWrite, EEXIST, earlierPair; see WrittenFiles); with
// `rules.noClobber` no file that stands at a name is replaced either
// (CannotWrite, EEXIST). With `listOnly` nothing is written or looked at.
std::unique_ptr<PairOutput> makeHobetaOutput(FileSystem& files, bool listOnly, OutputRules rules);

}  // namespace zx
