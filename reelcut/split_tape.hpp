// Splitting a tape image into Hobeta files: one file per header-and-data pair,
// every block reported to a sink as it is met, failures handed over as values.
// Where the pairs go is the PairOutput's business (pair_output.hpp).
#pragma once

#include "platform/files.hpp"
#include "reelcut/split_report.hpp"
#include "reelcut/split_settings.hpp"

namespace zx {

// Walks the tape `settings.tapeName` and writes one Hobeta file per pair into
// `settings.directory` (which must be a directory; nothing is opened when it
// is not) or else the current directory of `files`, named by makeNames, each
// through FileSystem::replace: a file that cannot be written completely never
// takes its name, and a name that leads to the tape itself gets no file. The
// tape is read as a TZX image when it begins with the TZX signature or its
// name ends in ".tzx", else as a TAP image (see TapeSource). With
// `settings.image` the pairs become the files of that disk image instead, in
// tape order, and the image is written whole once the walk is over (see
// makeDiskOutput). With `settings.listOnly` the walk, its listing and its
// failures are the same, but no file is written, created or looked for.
// Returns true when the tape was read to its end and every pair became its
// file (or, listing only, could become one); every failure has then been
// handed to `sink`, and the walk has gone on past those it can.
bool splitTape(const SplitSettings& settings, FileSystem& files, SplitSink& sink);

}  // namespace zx
