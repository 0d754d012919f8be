// The failure reports of a conversion, and the closing of its two files.
#include "qtztap/failure_reports.hpp"

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "qtztap/locations.hpp"

namespace zx {

RuntimeFailure runtimeFailureOf(const BlockFailure& failure, const TapeNames& names) {
  std::string reason;
  switch (failure.step) {
    case BlockStep::ReadLength:
    case BlockStep::ReadFlag:
    case BlockStep::ReadData:
    case BlockStep::ReadTrailer:
      reason = failure.error.err == 0 && failure.error.dosNumber == 0
                   ? std::string(names.source) + ": the tape ends inside a block at byte " +
                         std::to_string(failure.at)
                   : std::string(names.source) + ": " + reportReason(failure.error);
      break;
    case BlockStep::WriteBlockLength:
    case BlockStep::WriteFlag:
    case BlockStep::WriteData:
    case BlockStep::WriteChecksum:
    case BlockStep::TooLong:
      reason = std::string(names.target) + ": " + reportReason(failure.error);
      break;
  }
  return {dosErrorNumber(failure.error), locationOf(failure.step), std::move(reason)};
}

RuntimeFailure createFailureOf(const FileError& error, const TapeNames& names) {
  return {dosErrorNumber(error), kAtCreateTarget,
          "cannot create " + std::string(names.target) + ": " + reportReason(error)};
}

RuntimeFailure sizeFailureOf(const FileError& error, const TapeNames& names) {
  // A pipe, a FIFO or a terminal has no size to take.
  if (error.err == ESPIPE) {
    return {dosErrorNumber(error), kAtSourceSize,
            std::string(names.source) + ": not a regular file: its size cannot be known"};
  }
  return {dosErrorNumber(error), kAtSourceSize,
          "cannot take the size of " + std::string(names.source) + ": " + reportReason(error)};
}

bool closeTapeFiles(TargetWriter& target, InputFile& source, RuntimeFailure* failure,
                    const TapeNames& names) {
  FileError error;
  // The last buffered bytes first: a store that fails there is reported at
  // the step of its first unstored byte, like any other failed write.
  std::uint64_t at = 0;
  BlockPart part = BlockPart::Data;
  std::uint32_t length = 0;
  if (!target.settle(&error) && target.unstored(&at, &part, &length)) {
    *failure = runtimeFailureOf(writeFailureOf(target, BlockStep::WriteChecksum, error, 0), names);
    FileError ignored;  // the failure to report is the store's
    target.close(&ignored);
    return false;
  }
  if (!target.close(&error)) {
    *failure = {dosErrorNumber(error), kAtCloseTarget,
                std::string(names.target) + ": " + reportReason(error)};
    return false;
  }
  if (!source.close(&error)) {
    *failure = {dosErrorNumber(error), kAtCloseSource,
                std::string(names.source) + ": " + reportReason(error)};
    return false;
  }
  return true;
}

}  // namespace zx
