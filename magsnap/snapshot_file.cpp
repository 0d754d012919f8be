// The converter's run over a file system, each failure returned as a value.
#include "magsnap/snapshot_file.hpp"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "formats/bytes.hpp"
#include "magsnap/snapshot_path.hpp"
#include "magsnap/zxconvert.hpp"

namespace zx {
namespace {

ConversionOutcome failed(ConversionResult result, const FileError& error = {}) {
  ConversionOutcome outcome;
  outcome.result = result;
  outcome.error = error;
  return outcome;
}

// Reads the bytes the conversion uses into `*bytes`: the first
// kSnapshotMinSize bytes of `file`, or all of a shorter file. Nothing past
// them is read, so a huge file or an endless device costs no more than a
// snapshot does.
ConversionResult readSnapshot(InputFile& file, std::vector<std::uint8_t>* bytes, FileError* error) {
  try {
    bytes->resize(kSnapshotMinSize);
  } catch (const std::bad_alloc&) {
    return ConversionResult::OutOfMemory;
  }
  std::size_t got = 0;
  const bool ok = file.read(*bytes, &got, error);
  bytes->resize(got);
  return ok ? ConversionResult::Done : ConversionResult::ReadFailed;
}

}  // namespace

ConversionOutcome convertSnapshotFile(FileSystem& files, const std::string& inputPath) {
  FileError error;
  std::unique_ptr<InputFile> input = files.openRead(inputPath, &error);
  if (!input) return failed(ConversionResult::InputNotOpened, error);
  if (!isSnapshotPath(inputPath)) return failed(ConversionResult::NotSnapshot);

  std::vector<std::uint8_t> snapshot;
  const ConversionResult read = readSnapshot(*input, &snapshot, &error);
  if (read != ConversionResult::Done) return failed(read, error);
  FileError ignored;
  input->close(&ignored);  // nothing was written to it; a failed close loses nothing
  input.reset();

  return convertSnapshot(files, snapshot, inputPath, z80PathFor(inputPath));
}

ConversionOutcome convertSnapshot(FileSystem& files, std::span<const std::uint8_t> snapshot,
                                  const std::string& inputPath, std::string outputPath) {
  std::vector<std::uint8_t> image;
  SnapshotFault fault = SnapshotFault::None;
  try {
    if (!zxconvert(snapshot, &image, &fault)) {
      ConversionOutcome outcome =
          failed(fault == SnapshotFault::TooShort ? ConversionResult::TooShort
                                                  : ConversionResult::BlockOutsideMemory);
      outcome.inputSize = snapshot.size();
      if (fault == SnapshotFault::BlockOutsideMemory) {
        outcome.blockStart = readWord(snapshot, kHobetaStartOffset);
      }
      return outcome;
    }
  } catch (const std::bad_alloc&) {
    return failed(ConversionResult::OutOfMemory);
  }

  ConversionOutcome outcome;
  outcome.outputPath = std::move(outputPath);
  // Never when it is the input under another name (a link): the name would
  // then lose the snapshot it holds.
  if (files.sameFile(inputPath, outcome.outputPath)) {
    outcome.result = ConversionResult::OutputIsInput;
    return outcome;
  }
  // Written to a fresh file that takes the name only once it is complete: an
  // earlier Z80 file stays as it was after any failure, and a link at the
  // name is replaced, never written through. A short write and a failed close
  // (where a full disk may first show) both leave no Z80 file.
  if (!writeWholeFile(files, outcome.outputPath, image, OutputRules{}, &outcome.error)) {
    outcome.result = outcome.error.op == FileOp::Create ? ConversionResult::OutputNotCreated
                                                        : ConversionResult::WriteFailed;
    return outcome;
  }
  outcome.result = ConversionResult::Done;
  return outcome;
}

}  // namespace zx
