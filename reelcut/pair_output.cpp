// The choice of a split's output.
#include "reelcut/pair_output.hpp"

#include "reelcut/disk_output.hpp"
#include "reelcut/hobeta_output.hpp"

namespace zx {

std::unique_ptr<PairOutput> makePairOutput(const SplitSettings& settings, FileSystem& files) {
  if (settings.image) return makeDiskOutput(*settings.image, settings.listOnly, files);
  return makeHobetaOutput(files, settings.listOnly);
}

}  // namespace zx
