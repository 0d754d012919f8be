// The files of a TR-DOS disk image as a split takes them: each file of the
// catalogue, in order, reported and handed to the run's output as a tape's
// pairs are.
#pragma once

#include "formats/disk_image.hpp"
#include "reelcut/pair_names.hpp"
#include "reelcut/pair_output.hpp"
#include "reelcut/split_report.hpp"
#include "reelcut/split_settings.hpp"

namespace zx {

// Reports every entry of `catalogue` to `sink`, in catalogue order, and
// hands each file that is not deleted to `output` under the names
// makeDiskNames gives it (in `settings.directory`, when there is one): its
// Hobeta header is its entry as it stands (hobetaHeaderOf), its data area
// its sectors. A deleted file is only reported: it gets no file and uses up
// no counter value. Reports the end of the disk last. Returns true when
// every file that is not deleted got its place.
bool walkImage(const DiskCatalogue& catalogue, const SplitSettings& settings, NameCounter& counter,
               PairOutput& output, SplitSink& sink);

}  // namespace zx
