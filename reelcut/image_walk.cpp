// The walk over a disk image's catalogue.
#include "reelcut/image_walk.hpp"

#include <string>

#include "formats/trdos.hpp"

namespace zx {

bool walkImage(const DiskCatalogue& catalogue, const SplitSettings& settings, NameCounter& counter,
               PairOutput& output, SplitSink& sink) {
  bool allGood = true;
  for (const DiskEntry& entry : catalogue.entries) {
    TapeForm tape;
    tape.header = tapeHeaderOfDiskFile(entry.descriptor, entry.dataArea);
    sink.diskFile(entry, tape.header);
    if (entry.deleted) continue;
    const PairNames names = makeDiskNames(entry.descriptor, settings, counter);
    const std::string path =
        settings.directory ? pathInDirectory(*settings.directory, names.fileName) : names.fileName;
    // On a tape, the file's bytes are its first; its sectors may hold fewer
    // than its entry says.
    tape.whole = entry.dataArea.size() >= tape.header.length;
    if (tape.whole) tape.data = entry.dataArea.first(tape.header.length);
    const HobetaHeader hobeta = hobetaHeaderOf(entry.descriptor);
    if (!output.place({path, names, hobeta, entry.dataArea, tape, &entry.descriptor}, sink)) {
      allGood = false;
    }
  }
  sink.diskEnd(catalogue);
  return allGood;
}

}  // namespace zx
