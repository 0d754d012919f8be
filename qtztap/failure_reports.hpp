// How each failed file step of a conversion becomes the run-time failure
// report: its error number (the exit status), the place of the failing
// statement, and the cause in words for standard error.
#pragma once

#include <string>
#include <string_view>

#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"
#include "qtztap/convert_block.hpp"
#include "qtztap/target_writer.hpp"

namespace zx {

// The two names of a run, for the reasons given on standard error.
struct TapeNames {
  std::string_view source;
  std::string_view target;
};

// A file failure that ends the run through the run-time failure report: the
// error number (the exit status), where the failing statement stands, and
// the cause in words ("NAME: REASON").
struct RuntimeFailure {
  int number = 0;
  CodeLocation where{0, 0};
  std::string reason;
};

// Returns the report of a conversion that stopped at `failure` (not TooLong):
// the reason names the source for a read ("the tape ends inside a block at
// byte N" when it ended there), the target for a write.
RuntimeFailure runtimeFailureOf(const BlockFailure& failure, const TapeNames& names = {});

// Returns the report of a failed creation of the target or a failed taking
// of the source's size.
RuntimeFailure createFailureOf(const FileError& error, const TapeNames& names);
RuntimeFailure sizeFailureOf(const FileError& error, const TapeNames& names);

// Closes the target, then the source. Returns false with `*failure` filled
// when either fails: a store of the target's last bytes that fails is
// reported as convertTape reports it, a failed close with the close's error
// number and its place. The source is left open when the target failed.
bool closeTapeFiles(TargetWriter& target, InputFile& source, RuntimeFailure* failure,
                    const TapeNames& names = {});

}  // namespace zx
