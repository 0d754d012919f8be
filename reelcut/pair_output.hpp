// Where the pairs of a split go: the one interface of the outputs (Hobeta
// files, the files of a disk image), and the choice among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "formats/hobeta.hpp"
#include "formats/tap.hpp"
#include "platform/files.hpp"
#include "reelcut/pair_names.hpp"
#include "reelcut/split_report.hpp"
#include "reelcut/split_settings.hpp"

namespace zx {

// One file of a run, as the walk found it: the tape header it is named and
// described by, the data and checksum byte of its data block, and the Hobeta
// header and data area that a split writes for it. The spans stay valid
// until the walk's next step.
struct PairFile {
  TapeHeader tapeHeader;
  std::span<const std::uint8_t> data;  // tapeHeader.length bytes
  std::uint8_t tapeChecksum = 0;
  HobetaHeader hobeta;
  std::span<const std::uint8_t> dataArea;  // 256 x the Hobeta header's sector count bytes
};

// Where the pairs of one run go. The pair loop calls begin() once, place()
// for every pair that can become a file, and finish() once the walk of the
// last tape is over;
// each hands its failures to `sink` as it meets them.
class PairOutput {
 public:
  virtual ~PairOutput() = default;
  // Makes ready before the walk, for the tapes of the run whose identities
  // are `tapeIds` (those that can be told). Returns false when no pair can
  // go anywhere: the run ends without walking a tape.
  virtual bool begin(std::span<const FileId> tapeIds, SplitSink& sink) = 0;
  // Returns how many files the output held before the run, once begin() has
  // read them: the names of the run's files go on after theirs.
  virtual std::size_t filesBefore() const { return 0; }
  // Takes `file`, whose Hobeta file a split names `name` (in the directory
  // of the run; `names` as makeNames built them). Returns false when it got
  // no place.
  virtual bool place(const std::string& name, const PairNames& names, const PairFile& file,
                     SplitSink& sink) = 0;
  // Completes the output after the walks, which `tapesReadToTheEnd` says
  // read every tape of the run to its end (whatever became of their pairs).
  // Returns false when it failed.
  virtual bool finish(bool tapesReadToTheEnd, SplitSink& sink) = 0;
};

// Returns the output that `settings` asks for: the disk image it names
// (makeDiskOutput), else one Hobeta file per pair (makeHobetaOutput).
std::unique_ptr<PairOutput> makePairOutput(const SplitSettings& settings, FileSystem& files);

}  // namespace zx
