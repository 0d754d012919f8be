// qtztap: takes a .qtz tape and a TAP file name from the command line or asks
// for them, converts the tape block by block with a running count of the
// bytes processed, and ends with " ALL DONE".
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/tap.hpp"
#include "platform/buffered_input.hpp"
#include "platform/console.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"
#include "platform/standard_options.hpp"
#include "qtztap/convert_tape.hpp"
#include "qtztap/failure_reports.hpp"
#include "qtztap/given_names.hpp"
#include "qtztap/locations.hpp"
#include "qtztap/progress.hpp"
#include "qtztap/target_writer.hpp"

namespace {

// The names used when an answer is left empty.
constexpr const char* kPresetSource = "tape_zx.qtz";
constexpr const char* kPresetTarget = "tape_zx.tap";

constexpr int kStatusRefused = 1;

// The target is the user's own name: a device or FIFO there is written as it
// stands. Where no file stood, the file made there keeps what was converted
// whatever the end (a damaged tape is salvaged that far); a file that stood
// there is replaced only by a conversion that ends well.
constexpr zx::OutputRules kTargetRules{.devicesInPlace = true, .keepWhatWasWritten = true};

// Says on standard error that the target `name` (a std::string) that stood
// before the run is left as it was.
void sayLeftAsItWas(void* name) {
  zx::writeReasonLine(*static_cast<const std::string*>(name) +
                      ": left as it was; the blocks converted before the failure were not kept");
}

// Ends the program through the run-time failure report, with the cause in
// words on standard error.
[[noreturn]] void fail(const zx::RuntimeFailure& failure) {
  zx::runtimeError(failure.number, failure.where, failure.reason);
}

// Closes both files; a failure ends the program through the report.
void closeFiles(zx::TargetWriter& target, zx::InputFile& source, const zx::TapeNames& names) {
  if (zx::RuntimeFailure failure; !zx::closeTapeFiles(target, source, &failure, names)) {
    fail(failure);
  }
}

// The progress texts go to the console as they are: they are ASCII.
class ConsoleProgress : public zx::ProgressOutput {
 public:
  explicit ConsoleProgress(zx::Console& console) : console_(console) {}
  void show(std::string_view text) override { console_.writeAsciiNow(text); }

 private:
  zx::Console& console_;
};

// Writes "qtztap: `reason`" as a line on standard error, after the console's
// output so far.
void reportToStandardError(zx::Console& console, const std::string& reason) {
  console.flush();
  zx::writeReasonLine(reason);
}

// Asks with `prompt` for `what`; an empty answer keeps `name`. Returns false,
// the reason reported, when the input ended first or the answer is too long
// for a name.
bool ask(zx::Console& console, const char* prompt, const char* what, std::string& name) {
  console.write(prompt);
  std::string reason;
  if (zx::takeAnswer(console.readLine(), what, &name, &reason)) return true;
  reportToStandardError(console, reason);
  return false;
}

constexpr const char* kHelp =
    "Usage: qtztap\n"
    "       qtztap SOURCE [TARGET]\n"
    "Convert an emulator tape file (.qtz) into a TAP tape image. Given SOURCE\n"
    "and TARGET, qtztap converts without asking; otherwise it asks for the\n"
    "names not given. An empty answer keeps tape_zx.qtz or tape_zx.tap; on a\n"
    "terminal the answer can be edited, Tab completes a file name and Up\n"
    "recalls the name before. The answers may also come from a pipe:\n"
    "  printf 'game.qtz\\ngame.tap\\n' | qtztap\n"
    "\n"
    "  --help     show this help and exit\n"
    "  -h         the same as --help\n"
    "  --version  show the version and exit\n"
    "Each option counts only as the only argument; otherwise every argument\n"
    "is a file name.\n"
    "\n"
    "Exit status: 0 when the tape was converted; 1 for a wrong command line,\n"
    "input that ends before an answer, a name longer than the system takes\n"
    "or that is - or holds a NUL byte, a source that cannot be opened, a\n"
    "target that is the source or the file of standard output or error, or\n"
    "a block too long for a TAP file; 255 after Ctrl+C; the error number\n"
    "after a \"Runtime error\" report. See qtztap(1).\n";

constexpr const char* kVersion = "qtztap (zxconv) " ZXCONV_VERSION "\n";

// Asks for the names that the command line did not give, after the empty
// line that opens the dialogue; with both names given there is none, and
// the output starts with what follows it. Returns false, the reason
// reported, when an answer is refused.
bool askForNames(zx::Console& console, const zx::GivenNames& given, std::string* source,
                 std::string* target) {
  if (given.source && given.target) return true;
  // A name given is recalled by Up, as one typed would be.
  if (given.source) console.remember(*given.source);
  console.lineEnd();
  if (!given.source && !ask(console, "Source file name [.qtz] :", "source file name", *source)) {
    return false;
  }
  return given.target || ask(console, "Target file name [.tap] :", "target file name", *target);
}

// A name refused before any file is made: the line on standard output
// (`message` and the name) and the reason on standard error.
struct Refusal {
  const char* message;
  std::string reason;
};

// Writes `refusal` for `name` and returns the status of a refusal.
int refuse(zx::Console& console, const Refusal& refusal, const std::string& name) {
  console.write(refusal.message);
  console.write(name);
  console.lineEnd();
  reportToStandardError(console, refusal.reason);
  return kStatusRefused;
}

// Returns the refusal of `target` as the target, or nothing when it may be
// created.
std::optional<Refusal> targetRefusal(zx::FileSystem& files, const std::string& source,
                                     const std::string& target) {
  // Creating the target would empty the source before it was read.
  if (files.sameFile(source, target)) {
    return Refusal{"Target file [*.tap] is the source file: ",
                   target + ": the target is the source file"};
  }
  // Nor may it be the file that the console or its reasons are written to:
  // the tape would overwrite the dialogue, and the dialogue the tape. Only a
  // regular file is lost so; a device or a pipe takes both as they come.
  zx::FileId targetId, stream;
  if (!files.idOf(target, true, &targetId)) return std::nullopt;
  if (files.standardStreamId(zx::StandardStream::Output, &stream) && targetId == stream) {
    return Refusal{"Target file [*.tap] is the console output: ",
                   target + ": the target is standard output"};
  }
  if (files.standardStreamId(zx::StandardStream::Error, &stream) && targetId == stream) {
    return Refusal{"Target file [*.tap] is the console output: ",
                   target + ": the target is standard error"};
  }
  return std::nullopt;
}

void showConverting(zx::Console& console, const zx::TapeNames& names, std::uint64_t total) {
  console.lineEnd();
  console.write("Converting ");
  console.write(names.source);
  console.write(" to ");
  console.write(names.target);
  console.write(" (");
  console.writeNumber(total);
  console.write(" bytes to go)");
  console.lineEnd();
  console.flush();
}

// Converts the `total` bytes of `source` into `targetFile` with the running
// count, then closes both. Returns 0, or the status of a refusal after a
// block too long for a TAP file (the blocks before it are kept); any other
// failure ends the program through the run-time failure report.
int convert(zx::Console& console, zx::InputFile& source, zx::OutputFile& targetFile,
            std::uint64_t total, const zx::TapeNames& names) {
  // The count of a block is shown once the block is stored in the target:
  // every count where the output keeps them, the latest on a terminal.
  ConsoleProgress progressOutput(console);
  zx::ProgressDisplay display(progressOutput, !console.outputIsTerminal());
  // The tape loop looks for Ctrl+Break itself, between blocks, at most
  // 64 KiB apart.
  zx::BufferedInput reader(source, zx::kTapeBufferSize, zx::BreakAtRead::LeftToCaller);
  zx::TargetWriter target(targetFile, zx::kTapeBufferSize, &display);
  // Ctrl+Break is taken between blocks, so that the target keeps whole
  // blocks; the exit stores them and shows their count first.
  zx::BlockFailure failure;
  const bool converted = zx::convertTape(reader, target, total, zx::checkForBreak, &failure);
  if (!converted && failure.step != zx::BlockStep::TooLong) {
    fail(zx::runtimeFailureOf(failure, names));
  }
  if (!converted) {
    console.lineEnd();
    console.write("Block too long for a tap file (");
    console.writeNumber(failure.length);
    console.write(" bytes)");
    console.lineEnd();
    reportToStandardError(console, std::string(names.source) + ": a block of " +
                                       std::to_string(failure.length) +
                                       " data bytes is too long for a TAP file (at most " +
                                       std::to_string(zx::kTapMaxDataLength) + ")");
    // A file that stood at the target's name is not replaced by the blocks
    // before it: the caller drops the fresh file.
    if (targetFile.keepsEarlierFile()) return kStatusRefused;
  }
  closeFiles(target, source, names);
  return converted ? 0 : kStatusRefused;
}

// The dialogue for the names not `given`, and the conversion.
int run(const zx::GivenNames& given) {
  zx::installBreakHandler();
  zx::Console& console = zx::Console::standard();
  zx::FileSystem& files = zx::realFileSystem();

  std::string sourceName = given.source.value_or(kPresetSource);
  std::string targetName = given.target.value_or(kPresetTarget);
  if (!askForNames(console, given, &sourceName, &targetName)) return kStatusRefused;

  zx::FileError error;
  std::unique_ptr<zx::InputFile> source = files.openRead(sourceName, &error);
  if (!source) {
    return refuse(console,
                  {"Source file [*.qtz] not found: ",
                   "cannot open " + sourceName + ": " + zx::reportReason(error)},
                  sourceName);
  }
  if (const std::optional<Refusal> refusal = targetRefusal(files, sourceName, targetName)) {
    return refuse(console, *refusal, targetName);
  }
  // The size first: a source that cannot tell it (a pipe) ends the run
  // before the target is touched.
  const zx::TapeNames names{sourceName, targetName};
  std::uint64_t total = 0;
  if (!source->size(&total, &error)) fail(zx::sizeFailureOf(error, names));
  std::unique_ptr<zx::OutputFile> targetFile = files.replace(targetName, kTargetRules, &error);
  if (!targetFile) fail(zx::createFailureOf(error, names));
  // Any end but a good one leaves an earlier target as it was, and says so
  // last.
  const bool earlier = targetFile->keepsEarlierFile();
  if (earlier) zx::addExitReport(sayLeftAsItWas, &targetName);

  showConverting(console, names, total);
  if (const int status = convert(console, *source, *targetFile, total, names); status != 0) {
    if (earlier) {
      zx::removeExitReport(sayLeftAsItWas, &targetName);
      targetFile.reset();  // the fresh file goes
      sayLeftAsItWas(&targetName);
    }
    return status;
  }
  if (earlier) zx::removeExitReport(sayLeftAsItWas, &targetName);
  console.write(" ALL DONE");
  console.lineEnd();
  console.lineEnd();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  zx::startProgram("qtztap");
  if (int status = 0; zx::answerStandardOptions(argc, argv, kHelp, kVersion, &status)) {
    return status;
  }
  // The arguments after the program's name (none when even that is missing).
  const std::span<const char* const> args =
      argc > 1 ? std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
               : std::span<const char* const>();
  zx::GivenNames given;
  if (std::string reason; !zx::parseGivenNames(args, &given, &reason)) {
    zx::writeReasonLine(reason);
    return kStatusRefused;
  }
  try {
    const int status = run(given);
    // A signal that came after the last console call still ends the run.
    zx::checkForBreak();
    return status;
  } catch (const std::bad_alloc&) {
    zx::runtimeError(zx::kDosOutOfMemory, zx::kAtNoMemory, "not enough memory");
  }
}
