// The walk over a disk image's catalogue.
#include "reelcut/image_walk.hpp"

#include <string>

#include "formats/trdos.hpp"

namespace zx {

bool walkImage(const DiskCatalogue& catalogue, const SplitSettings& settings, NameCounter& counter,
               PairOutput& output, SplitSink& sink) {
  bool allGood = true;
  for (const DiskEntry& entry : catalogue.entries) {
    sink.diskFile(entry, tapeHeaderOfDiskFile(entry.descriptor, entry.dataArea));
    if (entry.deleted) continue;
    const PairNames names = makeDiskNames(entry.descriptor, settings, counter);
    const std::string path =
        settings.directory ? pathInDirectory(*settings.directory, names.fileName) : names.fileName;
    if (!output.place(path, names, hobetaHeaderOf(entry.descriptor), entry.dataArea, sink)) {
      allGood = false;
    }
  }
  sink.diskEnd(catalogue);
  return allGood;
}

}  // namespace zx
