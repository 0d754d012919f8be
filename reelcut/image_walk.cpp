// The walk over a disk image's catalogue.
#include "reelcut/image_walk.hpp"

#include <string>

#include "formats/trdos.hpp"

namespace zx {

bool walkImage(const DiskCatalogue& catalogue, const SplitSettings& settings, NameCounter& counter,
               PairOutput& output, SplitSink& sink) {
  bool allGood = true;
  for (const DiskEntry& entry : catalogue.entries) {
    PairFile file;
    file.tapeHeader = tapeHeaderOfDiskFile(entry.descriptor, entry.dataArea);
    sink.diskFile(entry, file.tapeHeader);
    if (entry.deleted) continue;
    const PairNames names = makeDiskNames(entry.descriptor, settings, counter);
    const std::string path =
        settings.directory ? pathInDirectory(*settings.directory, names.fileName) : names.fileName;
    // Its sectors may hold fewer bytes than its entry says: then no tape
    // holds it.
    file.whole = tapePairOf(entry.descriptor, entry.dataArea, &file.tapeHeader, &file.data);
    file.hobeta = hobetaHeaderOf(entry.descriptor);
    file.dataArea = entry.dataArea;
    file.diskEntry = &entry.descriptor;
    if (!output.place(path, names, file, sink)) allGood = false;
  }
  sink.diskEnd(catalogue);
  return allGood;
}

}  // namespace zx
