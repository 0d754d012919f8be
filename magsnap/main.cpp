// magsnap: converts a Magic ZX snapshot, kept as a Hobeta code file (".$c"),
// into a version-1 Z80 snapshot beside it. Here the outcome of the run
// becomes the console text and the exit status. Every failure also has one
// line on standard error, so that a run whose output is redirected still
// says why it failed: "NAME: REASON" for a file that cannot be opened or
// made, "magsnap: NAME: REASON" for the others.
#include <algorithm>
#include <cstdio>
#include <string>

#include "magsnap/snapshot_file.hpp"
#include "magsnap/snapshot_path.hpp"
#include "magsnap/zxconvert.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"
#include "platform/standard_options.hpp"

namespace {

constexpr int kStatusOk = 0;
constexpr int kStatusFailed = 1;

// The sign-off line: ten blanks, the credit, a blank, a line end and one more
// blank with no line end after it.
constexpr const char* kCredit = "zxconv magsnap";

void say(const char* text) {
  std::fputs(text, stdout);
}

// The banner that starts every conversion, the usage included.
void sayBanner() {
  say("Emulation's ZX Spectrum  ORVA 1.41 \n");
  say("Load 'Magic ZX' format 'Hobeta' in ORVA\n\n");
  say("File   @.Z80    =    @.$C \n");
  say("      49182 b   =    49169 b   \n\n");
}

// Standard error is unbuffered: standard output goes first, so the banner
// stays ahead of any report where both streams share one file.
void reportSystemError(const std::string& path, const zx::FileError& error) {
  zx::flushStandardOutput();
  std::fprintf(stderr, "%s: %s\n", path.c_str(), zx::reportReason(error).c_str());
}

// The reason of a failure, after the program's own message: "magsnap: " and
// `reason`.
void reportLine(const std::string& reason) {
  zx::flushStandardOutput();
  zx::writeReasonLine(reason);
}

// The reason of a failed read or write, after the program's own message.
void reportReason(const std::string& path, const zx::FileError& error) {
  reportLine(path + ": " + zx::reportReason(error));
}

int report(const zx::ConversionOutcome& outcome, const std::string& inputPath) {
  using zx::ConversionResult;
  switch (outcome.result) {
    case ConversionResult::Done:
      say("Ok !!! \n");
      std::printf("          %s \n ", kCredit);
      return kStatusOk;
    case ConversionResult::InputNotOpened:
      reportSystemError(inputPath, outcome.error);
      return kStatusFailed;
    case ConversionResult::NotSnapshot:
      say("\n    File no ZX magic \n");
      reportLine(inputPath + ": not taken for a snapshot: its extension does not begin with " +
                 std::string(zx::kSnapshotExtension));
      return kStatusFailed;
    case ConversionResult::ReadFailed:
      say("Read Failed . \n");
      reportReason(inputPath, outcome.error);
      return kStatusFailed;
    case ConversionResult::OutOfMemory:
      say("Not enough memory to allocate buffer \n");
      reportLine("not enough memory");
      return kStatusFailed;
    case ConversionResult::TooShort:
      say("\n    File too short for a snapshot \n");
      reportLine(inputPath + ": too short for a snapshot: " + std::to_string(outcome.inputSize) +
                 " bytes, at least " + std::to_string(zx::kSnapshotMinSize));
      return kStatusFailed;
    case ConversionResult::BlockOutsideMemory:
      say("\n    Register block outside memory \n");
      reportLine(inputPath + ": the register block at " + std::to_string(outcome.blockStart) +
                 " lies outside memory (its start word must be " +
                 std::to_string(zx::kLowestBlockStart) + " to " +
                 std::to_string(zx::kHighestBlockStart) + ")");
      return kStatusFailed;
    case ConversionResult::OutputIsInput:
      say("\n    Output file is the input file \n");
      reportLine(outcome.outputPath + ": the output file is the input file");
      return kStatusFailed;
    case ConversionResult::OutputNotCreated:
      reportSystemError(outcome.outputPath, outcome.error);
      return kStatusFailed;
    case ConversionResult::WriteFailed:
      say("Write Error . \n");
      reportReason(outcome.outputPath, outcome.error);
      return kStatusFailed;
  }
  return kStatusFailed;
}

constexpr const char* kHelp =
    "Usage: magsnap FILE.$c\n"
    "       magsnap FILE.$c...\n"
    "Convert a 48K Magic ZX snapshot, kept as a Hobeta code file, into a\n"
    "version-1 Z80 snapshot beside it: FILE.$c becomes FILE.z80 (the\n"
    "extension .$c in any case). Several files are converted in turn.\n"
    "Quote the name for the shell: magsnap 'game.$c'\n"
    "\n"
    "  --help     show this help and exit\n"
    "  -h         the same as --help\n"
    "  --version  show the version and exit\n"
    "Each option counts only as the only argument; a file of that name is\n"
    "given as ./--help.\n"
    "\n"
    "Exit status: 0 when the Z80 file was written, 1 after any failure.\n"
    "See magsnap(1).\n";

constexpr const char* kVersion = "magsnap (zxconv) " ZXCONV_VERSION "\n";

}  // namespace

int main(int argc, char** argv) {
  zx::startProgram("magsnap");
  zx::endRunsOnSignals();
  // --help and --version print only their own text, without the banner.
  if (int status = 0; zx::answerStandardOptions(argc, argv, kHelp, kVersion, &status)) {
    return status;
  }
  if (argc < 2) {
    sayBanner();
    zx::flushStandardOutput();
    std::fprintf(stderr, "Usage:\n\t%s%s", argc > 0 ? argv[0] : "magsnap", " <filename.$c> \n");
    return zx::closeOutStandardOutput(kStatusFailed);
  }
  // Each snapshot in turn, as a run of its own would convert it (a shell's
  // glob gives several); the status is the worst of them. A signal during a
  // conversion ends the run with its status, whatever failure it caused (an
  // interrupted read, an output not put in place).
  int status = kStatusOk;
  for (int i = 1; i < argc; ++i) {
    sayBanner();
    const std::string inputPath = argv[i];
    const zx::ConversionOutcome outcome = zx::convertSnapshotFile(zx::realFileSystem(), inputPath);
    zx::endRunIfSignalled();
    status = std::max(status, report(outcome, inputPath));
  }
  status = zx::closeOutStandardOutput(status);
  zx::endRunIfSignalled();
  return status;
}
