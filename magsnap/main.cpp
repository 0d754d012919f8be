// magsnap: converts a Magic ZX snapshot, kept as a Hobeta code file (".$c"),
// into a version-1 Z80 snapshot beside it. Here the outcome of the run
// becomes the console text and the exit status. Every failure also has one
// line on standard error, so that a run whose output is redirected still
// says why it failed: "NAME: REASON" for a file that cannot be opened or
// made, "magsnap: NAME: REASON" for the others.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "magsnap/disk_snapshots.hpp"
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
      if (outcome.earlierOutput) {
        zx::flushStandardOutput();
        std::fprintf(stderr, "%s: File exists (written for an earlier snapshot of this image)\n",
                     outcome.outputPath.c_str());
        return kStatusFailed;
      }
      reportSystemError(outcome.outputPath, outcome.error);
      return kStatusFailed;
    case ConversionResult::WriteFailed:
      say("Write Error . \n");
      reportReason(outcome.outputPath, outcome.error);
      return kStatusFailed;
  }
  return kStatusFailed;
}

// Why a disk image given as the input cannot be read, in the words reelcut
// uses for it.
std::string imageReason(const zx::DiskImageInput& image) {
  using Fault = zx::DiskReadFault;
  const bool scl = image.kind == zx::DiskImageKind::Scl;
  const zx::DiskReadError& error = image.imageError;
  // Counted from 1, as a catalogue lists its files.
  const std::string file = error.entry ? "file " + std::to_string(*error.entry + 1) : "";
  switch (error.fault) {
    case Fault::BadSignature:
      return scl ? "not an SCL image (no SINCLAIR at its start)"
                 : "not a TRD image (no TR-DOS disk information)";
    case Fault::BadDiskType:
      return "not a TRD image (a disk type other than 0x16-0x19)";
    case Fault::Truncated:
      if (error.entry) return "the image ends inside " + file;
      return scl ? "the image is cut short" : "the image ends inside its catalogue";
    case Fault::TrailingBytes:
      return "bytes follow the image's checksum";
    case Fault::BadChecksum:
      return "the image's checksum does not match its bytes";
    case Fault::EntryOutOfRange:
      return error.entry ? "the catalogue entry of " + file + " lies outside the disk"
                         : "the catalogue counts more files than a disk holds";
    case Fault::BadFreeSpace:
    case Fault::None:
      break;
  }
  return scl ? "not an SCL image" : "not a TRD image";
}

// Why a file of a disk image is no snapshot.
std::string passedOverReason(const zx::DiskEntry& entry) {
  if (entry.deleted) return "a deleted file";
  if (entry.descriptor.type != zx::kTrdosTypeCode) return "not a code file";
  return "not the " + std::to_string(zx::kSpectrumMemorySize) + " bytes of a 48K snapshot";
}

// Converts the snapshots of the disk image `path`, each as a single run
// would convert it (its banner and messages), and names every other file
// on standard error. Returns the status: 1 when the image cannot be read,
// holds no snapshot or a snapshot failed, else 0. An input that is no disk
// image is refused as any other name that is no snapshot is.
int convertImage(const std::string& path) {
  zx::FileSystem& files = zx::realFileSystem();
  const std::unique_ptr<zx::DiskImageInput> image = zx::readDiskImageFile(files, path);
  zx::endRunIfSignalled();
  using zx::ImageResult;
  zx::ConversionOutcome refused;
  refused.error = image->error;
  switch (image->result) {
    case ImageResult::Read:
      break;
    case ImageResult::InputNotOpened:
      sayBanner();
      refused.result = zx::ConversionResult::InputNotOpened;
      return report(refused, path);
    case ImageResult::NotImage:
      sayBanner();
      refused.result = zx::ConversionResult::NotSnapshot;
      return report(refused, path);
    case ImageResult::ReadFailed:
      sayBanner();
      refused.result = zx::ConversionResult::ReadFailed;
      return report(refused, path);
    case ImageResult::OutOfMemory:
      sayBanner();
      refused.result = zx::ConversionResult::OutOfMemory;
      return report(refused, path);
    case ImageResult::Unreadable:
      sayBanner();
      say("\n    File no ZX magic \n");
      reportLine(path + ": " + imageReason(*image));
      return kStatusFailed;
  }
  int status = kStatusOk;
  bool anySnapshot = false;
  zx::WrittenNames written;
  for (const zx::DiskEntry& entry : image->catalogue.entries) {
    // Named as the Z80 file would be: no byte of the name reaches the
    // terminal as it stands.
    const std::string name = zx::z80NameOf(entry.descriptor.name);
    const std::string shown = path + ": " + name.substr(0, name.size() - zx::kZ80Extension.size());
    if (!zx::isDiskSnapshot(entry)) {
      reportLine(shown + ": passed over: " + passedOverReason(entry));
      continue;
    }
    anySnapshot = true;
    sayBanner();
    const zx::ConversionOutcome outcome = zx::convertDiskSnapshot(files, path, entry, &written);
    zx::endRunIfSignalled();
    status = std::max(status, report(outcome, shown));
  }
  if (!anySnapshot) {
    sayBanner();
    say("\n    File no ZX magic \n");
    reportLine(path + ": no Magic snapshot on the image (a code file of " +
               std::to_string(zx::kSpectrumMemorySize) + " bytes)");
    return kStatusFailed;
  }
  return status;
}

constexpr const char* kHelp =
    "Usage: magsnap FILE.$c\n"
    "       magsnap FILE.$c...\n"
    "       magsnap DISK.trd | DISK.scl...\n"
    "Convert a 48K Magic ZX snapshot, kept as a Hobeta code file, into a\n"
    "version-1 Z80 snapshot beside it: FILE.$c becomes FILE.z80 (the\n"
    "extension .$c in any case). Several files are converted in turn.\n"
    "Quote the name for the shell: magsnap 'game.$c'\n"
    "A TRD or SCL disk image (told by its content) has each code file of the\n"
    "49152 bytes of memory on it converted into NAME.z80 beside it, NAME the\n"
    "file's name; its other files are named on standard error.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  -h         the same as --help\n"
    "  --version  show the version and exit\n"
    "Each option counts only as the only argument; a file of that name is\n"
    "given as ./--help.\n"
    "\n"
    "Exit status: 0 when every Z80 file was written, 1 after any failure.\n"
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
    const std::string inputPath = argv[i];
    // Any other name may be a disk image of snapshots, by its content.
    if (!zx::isSnapshotPath(inputPath)) {
      status = std::max(status, convertImage(inputPath));
      continue;
    }
    sayBanner();
    const zx::ConversionOutcome outcome = zx::convertSnapshotFile(zx::realFileSystem(), inputPath);
    zx::endRunIfSignalled();
    status = std::max(status, report(outcome, inputPath));
  }
  status = zx::closeOutStandardOutput(status);
  zx::endRunIfSignalled();
  return status;
}
