// Where the pairs of a split go: the one interface of the outputs (Hobeta
// files, the files of a disk image), and the choice among them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "formats/hobeta.hpp"
#include "platform/files.hpp"
#include "reelcut/pair_names.hpp"
#include "reelcut/split_report.hpp"
#include "reelcut/split_settings.hpp"

namespace zx {

// Where the pairs of one run go. The pair loop calls begin() once, place()
// for every pair that can become a file, and finish() once the walk is over;
// each hands its failures to `sink` as it meets them.
class PairOutput {
 public:
  virtual ~PairOutput() = default;
  // Makes ready before the walk, for the tape whose identity is `tapeId`
  // (null when it cannot be told). Returns false when no pair can go
  // anywhere: the run ends without walking the tape.
  virtual bool begin(const FileId* tapeId, SplitSink& sink) = 0;
  // Takes the pair whose Hobeta file a split names `name` (in the directory
  // of the run; `names` as makeNames built them), with Hobeta header
  // `header` and data area `dataArea` (256 x the header's sector count
  // bytes). Returns false when the pair got no place.
  virtual bool place(const std::string& name, const PairNames& names, const HobetaHeader& header,
                     std::span<const std::uint8_t> dataArea, SplitSink& sink) = 0;
  // Completes the output after the walk, which `tapeReadToTheEnd` says
  // read the tape to its end (whatever became of its pairs). Returns false
  // when it failed.
  virtual bool finish(bool tapeReadToTheEnd, SplitSink& sink) = 0;
};

// Returns the output that `settings` asks for: the disk image it names
// (makeDiskOutput), else one Hobeta file per pair (makeHobetaOutput).
std::unique_ptr<PairOutput> makePairOutput(const SplitSettings& settings, FileSystem& files);

}  // namespace zx
