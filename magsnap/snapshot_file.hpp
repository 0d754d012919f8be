// The snapshot file, read and written: one run of the converter over a file
// system, from the input path to the Z80 file beside it, with the outcome
// returned as a value for main to report. (The translation itself, over
// bytes, is zxconvert.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/files.hpp"

namespace zx {

enum class ConversionResult {
  Done,
  InputNotOpened,      // `error` says why; reported for the input path
  NotSnapshot,         // the extension does not begin with ".$c"
  ReadFailed,          // the system refused a read of the input
  OutOfMemory,         // no room for the input or the Z80 image
  TooShort,            // fewer bytes than a 48K snapshot needs
  BlockOutsideMemory,  // the start word puts the register block outside memory
  OutputIsInput,       // the output path names the input file itself
  OutputNotCreated,    // `error` says why; reported for `outputPath`
  WriteFailed,         // not all 49182 bytes stored, or the close or rename failed
};

struct ConversionOutcome {
  ConversionResult result = ConversionResult::Done;
  std::string outputPath;        // set once the Z80 image is built
  FileError error;               // the failed file operation, where there is one
  std::size_t inputSize = 0;     // TooShort: the bytes the input holds
  std::uint16_t blockStart = 0;  // BlockOutsideMemory: the start word
  // OutputNotCreated (EEXIST): the name is that of a Z80 file this run wrote
  // for an earlier snapshot of the same disk image.
  bool earlierOutput = false;
};

// Converts the snapshot at `inputPath` into the Z80 file beside it. In order:
// opens the input, tests its extension, reads the header and the 48K memory
// image (never more: whatever follows is not read), builds the image, and
// only then checks that the output is not the input and writes the output to
// a fresh file that replaces the name when complete. So no failure creates or
// changes any file at the output's name.
ConversionOutcome convertSnapshotFile(FileSystem& files, const std::string& inputPath);

// Converts the snapshot `snapshot` (its Hobeta header and memory, read from
// `inputPath`) into the Z80 file `outputPath`: builds the image, checks that
// the output is not the input, and writes it to a fresh file that replaces
// the name when complete. Returns the outcome, as convertSnapshotFile does
// from its translation on.
ConversionOutcome convertSnapshot(FileSystem& files, std::span<const std::uint8_t> snapshot,
                                  const std::string& inputPath, std::string outputPath);

}  // namespace zx
