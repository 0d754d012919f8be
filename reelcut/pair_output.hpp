// Where the pairs of a split go: the one interface of the outputs (Hobeta
// files, the files of a disk image), and the choice among them.
#pragma once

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

// A file as a tape holds it: its header, and its data block's flag, data
// and checksum.
struct TapeForm {
  TapeHeader header;
  std::uint8_t dataFlag = kTapFlagData;
  std::span<const std::uint8_t> data;  // header.length bytes
  // False for a disk file whose sectors hold fewer bytes than its length,
  // which no tape can hold; `data` is then empty.
  bool whole = true;
  // The checksum bytes of its two blocks as a tape holds them; none where
  // they are to be computed (a disk file never was on a tape).
  std::optional<std::uint8_t> headerChecksum;
  std::optional<std::uint8_t> dataChecksum;
};

// One file of a run, in every form an output may take it: a pair of a tape,
// or a file of a disk image that is the input.
struct RunFile {
  // The name its Hobeta file gets, in the directory of the run, and the
  // names makeNames or makeDiskNames built.
  const std::string& path;
  const PairNames& names;
  // Its Hobeta header and data area (256 x the header's sector count bytes).
  const HobetaHeader& hobeta;
  std::span<const std::uint8_t> dataArea;
  // The file as a tape holds it.
  const TapeForm& tape;
  // A disk file: its catalogue entry as it stands; null for a tape's pair.
  const TrdosDescriptor* diskEntry = nullptr;
};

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
  // Takes the file `file`, a pair or a disk file. Returns false when it got
  // no place.
  virtual bool place(const RunFile& file, SplitSink& sink) = 0;
  // Completes the output after the walk. Returns false when it failed.
  virtual bool finish(SplitSink& sink) = 0;
};

// Returns the output that `settings` asks for: the disk image it names
// (makeDiskOutput), the TAP image (makeTapOutput), else one Hobeta file per
// pair (makeHobetaOutput).
std::unique_ptr<PairOutput> makePairOutput(const SplitSettings& settings, FileSystem& files);

}  // namespace zx
