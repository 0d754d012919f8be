// The converter's run over a file system, each failure returned as a value.
#include "magsnap/snapshot_file.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

#include "magsnap/names.hpp"
#include "magsnap/zxconvert.hpp"

namespace zx {
namespace {

ConversionOutcome failed(ConversionResult result, const FileError& error = {}) {
  ConversionOutcome outcome;
  outcome.result = result;
  outcome.error = error;
  return outcome;
}

// Reads the whole of `file` into `*bytes`, whatever its length. The length
// the file reports sets the first request; a file that reports none (a pipe)
// or turns out longer is read on in growing requests to its end.
ConversionResult readWhole(InputFile& file, std::vector<std::uint8_t>* bytes, FileError* error) {
  constexpr std::size_t kFirstRequestWithoutLength = 65536;
  std::uint64_t length = 0;
  FileError noLength;
  std::size_t want = kFirstRequestWithoutLength;
  if (file.size(&length, &noLength)) {
    // One byte more than the length, so that the end shows in one request.
    if (length >= std::numeric_limits<std::size_t>::max()) return ConversionResult::OutOfMemory;
    want = static_cast<std::size_t>(length) + 1;
  }
  std::size_t have = 0;
  try {
    for (;;) {
      if (want > bytes->max_size() - have) return ConversionResult::OutOfMemory;
      bytes->resize(have + want);
      std::size_t got = 0;
      const bool ok = file.read(std::span(*bytes).subspan(have, want), &got, error);
      have += got;
      if (!ok) return ConversionResult::ReadFailed;
      if (got < want) break;  // the end of the file
      want = have;
    }
    bytes->resize(have);
  } catch (const std::bad_alloc&) {
    return ConversionResult::OutOfMemory;
  } catch (const std::length_error&) {
    return ConversionResult::OutOfMemory;
  }
  return ConversionResult::Done;
}

}  // namespace

ConversionOutcome convertSnapshotFile(FileSystem& files, const std::string& inputPath) {
  FileError error;
  std::unique_ptr<InputFile> input = files.openRead(inputPath, &error);
  if (!input) return failed(ConversionResult::InputNotOpened, error);
  if (!isSnapshotPath(inputPath)) return failed(ConversionResult::NotSnapshot);

  std::vector<std::uint8_t> snapshot;
  const ConversionResult read = readWhole(*input, &snapshot, &error);
  if (read != ConversionResult::Done) return failed(read, error);
  FileError ignored;
  input->close(&ignored);  // nothing was written to it; a failed close loses nothing
  input.reset();

  std::vector<std::uint8_t> image;
  SnapshotFault fault = SnapshotFault::None;
  try {
    if (!zxconvert(snapshot, &image, &fault)) {
      return failed(fault == SnapshotFault::TooShort ? ConversionResult::TooShort
                                                     : ConversionResult::BlockOutsideMemory);
    }
  } catch (const std::bad_alloc&) {
    return failed(ConversionResult::OutOfMemory);
  }

  ConversionOutcome outcome;
  outcome.outputPath = z80PathFor(inputPath);
  // Creating the output empties it: never when it is the input under another
  // name (a link), which would destroy the snapshot before it is written.
  if (files.sameFile(inputPath, outcome.outputPath)) {
    outcome.result = ConversionResult::OutputIsInput;
    return outcome;
  }
  std::unique_ptr<OutputFile> output = files.create(outcome.outputPath, &outcome.error);
  if (!output) {
    outcome.result = ConversionResult::OutputNotCreated;
    return outcome;
  }
  // A short write and a failed close (where a full disk may first show) both
  // leave an incomplete Z80 file.
  if (!output->write(image, &outcome.error) || !output->close(&outcome.error)) {
    outcome.result = ConversionResult::WriteFailed;
    return outcome;
  }
  outcome.result = ConversionResult::Done;
  return outcome;
}

}  // namespace zx
