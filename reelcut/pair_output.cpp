// The choice of a split's output.
#include "reelcut/pair_output.hpp"

#include "reelcut/disk_output.hpp"
#include "reelcut/hobeta_output.hpp"
#include "reelcut/tap_output.hpp"

namespace zx {

// Picks one output by testing the image before the TAP target; parseCommandLine refuses the two
// together, so for its settings that order decides nothing.
std::unique_ptr<PairOutput> makePairOutput(const SplitSettings& settings, FileSystem& files) {
  const OutputRules rules{settings.noClobber};
  if (settings.image) return makeDiskOutput(*settings.image, settings.listOnly, rules, files);
  if (settings.tap) return makeTapOutput(*settings.tap, settings.listOnly, rules, files);
  // A plain --list with no image or TAP target also ends here, so listOnly must be passed on.
  return makeHobetaOutput(files, settings.listOnly, rules);
}

}  // namespace zx
