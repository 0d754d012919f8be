// The pairs of a split as the files of one TR-DOS disk image, SCL or TRD: each
// pair's tape header and data give the catalogue entry and sectors TR-DOS
// would store, and the image is written whole once the walk is over.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "reelcut/pair_output.hpp"
#include "reelcut/split_settings.hpp"

namespace zx {

// Returns the output for the disk image `image`. The image takes the pairs
// in the order they come, each as the file TR-DOS stores for it
// (trdosFileOfTape: a program too long for 255 sectors with its autostart
// line is TooLongForDisk); a pair for which the disk has no catalogue entry
// or too few free sectors left is reported (NoRoom) and left out, and the
// later ones are still placed when they fit. A TRD image is labelled with
// `image.label`, else with diskLabel() of its name. With `image.add`,
// begin() starts from the image that stands at the name (a new one where
// none does; its own label kept unless `image.label` is given, and
// filesBefore() its count of entries), and refuses one it cannot read
// (ImageUnreadable) or add to (BadImage). begin() refuses an image name
// that leads to a tape (IsTheTape) or that FileSystem::replace would
// refuse (CannotWrite); finish() writes the whole image through it, to a
// fresh file made then and renamed over the name, so that an image that
// cannot be written, and a run that ends before finish(), leave the name as
// it was. With `rules.noClobber` an image that stands at the name is never
// replaced: begin() refuses it (CannotWrite, EEXIST), and so does finish()
// for one that appeared during the walk. With `listOnly` the pairs are
// placed all the same, for the reports, but nothing is written, created or
// looked at, but for the image added to, which is read.
std::unique_ptr<PairOutput> makeDiskOutput(const ImageTarget& image, bool listOnly,
                                           OutputRules rules, FileSystem& files);

// Returns the label a TRD image named `path` gets: its last component
// (after the last "/", "\" or ":") without its last extension (from its last
// "." on, unless that "." is the component's first byte), cut to 8 bytes.
std::string diskLabel(std::string_view path);

}  // namespace zx
