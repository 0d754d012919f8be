// Where the pairs of a split go: the one interface of the outputs (Hobeta
// files, the files of a disk image), and the choice among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "formats/hobeta.hpp"
#include "formats/tap.hpp"
#include "formats/trdos.hpp"
#include "platform/files.hpp"
#include "reelcut/pair_names.hpp"
#include "reelcut/split_report.hpp"
#include "reelcut/split_settings.hpp"

namespace zx {

// One file of a run, as the walk found it: the tape header it is named and
// described by, the data and checksum byte of its data block, and the Hobeta
// header and data area that a split writes for it; or a file of a disk image
// that is the input, as it stands. The spans stay valid until the walk's
// next step.
struct PairFile {
  // As a tape holds it; for a disk file, the header it gets on a tape
  // (tapeHeaderOfDiskFile) and its first bytes.
  TapeHeader tapeHeader;
  std::span<const std::uint8_t> data;  // tapeHeader.length bytes
  std::uint8_t tapeChecksum = 0;
  HobetaHeader hobeta;
  std::span<const std::uint8_t> dataArea;  // 256 x the Hobeta header's sector count bytes
  // The data block's flag, and a pair's header block's checksum byte as the
  // tape holds it (none for a headerless block or a disk file: a header
  // block made for them gets its checksum made).
  std::uint8_t dataFlag = kTapFlagData;
  std::optional<std::uint8_t> headerChecksum;
  // A disk file: its catalogue entry as it stands; null for a tape's pair,
  // whose checksum bytes a disk file has none of.
  const TrdosDescriptor* diskEntry = nullptr;
  // False for a disk file whose sectors hold fewer bytes than its tape
  // header's length, which no tape can hold; `data` is then empty.
  bool whole = true;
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
  // of the run; `names` as makeNames or makeDiskNames built them). Returns
  // false when it got no place.
  virtual bool place(const std::string& name, const PairNames& names, const PairFile& file,
                     SplitSink& sink) = 0;
  // True when the output takes a pair too long for a Hobeta file (its
  // PairFile then has data but no Hobeta header or data area).
  virtual bool takesLongPairs() const { return false; }
  // Completes the output after the walks, which `tapesReadToTheEnd` says
  // read every tape of the run to its end (whatever became of their pairs).
  // Returns false when it failed.
  virtual bool finish(bool tapesReadToTheEnd, SplitSink& sink) = 0;
};

// Returns the output that `settings` asks for: the disk image it names
// (makeDiskOutput), the TAP image (makeTapOutput), else one Hobeta file per
// pair (makeHobetaOutput).
std::unique_ptr<PairOutput> makePairOutput(const SplitSettings& settings, FileSystem& files);

}  // namespace zx
