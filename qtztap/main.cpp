// qtztap: asks for a .qtz tape and a TAP file name, converts the tape block by
// block with a running count of the bytes processed, and ends with " ALL DONE".
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/buffered_input.hpp"
#include "platform/console.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"
#include "platform/standard_options.hpp"
#include "qtztap/convert_block.hpp"
#include "qtztap/progress.hpp"
#include "qtztap/tape_streams.hpp"

namespace {

// The names used when an answer is left empty.
constexpr const char* kPresetSource = "tape_zx.qtz";
constexpr const char* kPresetTarget = "tape_zx.tap";

constexpr int kStatusRefused = 1;

constexpr int kBlocksBetweenBreakChecks = 1024;
constexpr std::int64_t kBytesBetweenBreakChecks = 64 * 1024;

// Where the run-time failure report places a failed allocation; the file
// steps have their places in qtztap_core.
constexpr zx::CodeLocation kAtNoMemory{0x0001, 0x0008};

// Ends the program through the run-time failure report, with the cause in
// words on standard error.
[[noreturn]] void fail(const zx::RuntimeFailure& failure) {
  zx::runtimeError(failure.number, failure.where, "qtztap: " + failure.reason);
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

// Asks with `prompt`; an empty answer keeps `name`.
void ask(zx::Console& console, const char* prompt, std::string& name) {
  console.write(prompt);
  std::string answer = console.readLine();
  if (!answer.empty()) name = std::move(answer);
}

constexpr const char* kHelp =
    "Usage: qtztap\n"
    "Convert an emulator tape file (.qtz) into a TAP tape image. qtztap asks\n"
    "for the source and the target name; an empty answer keeps tape_zx.qtz or\n"
    "tape_zx.tap. The answers may come from a pipe:\n"
    "  printf 'game.qtz\\ngame.tap\\n' | qtztap\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "Each option counts only as the only argument; other arguments are ignored.\n"
    "\n"
    "Exit status: 0 when the tape was converted; 1 when the source cannot be\n"
    "opened, the target is the source, or a block is too long for a TAP file;\n"
    "255 after Ctrl+C; the error number after a \"Runtime error\" report.\n"
    "See qtztap(1).\n";

constexpr const char* kVersion = "qtztap (zxconv) " ZXCONV_VERSION "\n";

// The dialogue and the conversion, after the options.
int run() {
  zx::installBreakHandler();
  zx::Console& console = zx::Console::standard();
  zx::FileSystem& files = zx::realFileSystem();

  std::string sourceName = kPresetSource;
  std::string targetName = kPresetTarget;
  console.lineEnd();
  ask(console, "Source file name [.qtz] :", sourceName);
  ask(console, "Target file name [.tap] :", targetName);

  zx::FileError error;
  std::unique_ptr<zx::InputFile> source = files.openRead(sourceName, &error);
  if (!source) {
    console.write("Source file [*.qtz] not found: ");
    console.write(sourceName);
    console.lineEnd();
    return kStatusRefused;
  }
  // Creating the target would empty the source before it was read.
  if (files.sameFile(sourceName, targetName)) {
    console.write("Target file [*.tap] is the source file: ");
    console.write(targetName);
    console.lineEnd();
    return kStatusRefused;
  }
  const zx::TapeNames names{sourceName, targetName};
  std::unique_ptr<zx::OutputFile> targetFile = files.create(targetName, &error);
  if (!targetFile) fail(zx::createFailureOf(error, names));
  std::uint64_t total = 0;
  if (!source->size(&total, &error)) fail(zx::sizeFailureOf(error, names));

  console.lineEnd();
  console.write("Converting ");
  console.write(sourceName);
  console.write(" to ");
  console.write(targetName);
  console.write(" (");
  console.writeNumber(total);
  console.write(" bytes to go)");
  console.lineEnd();
  console.flush();

  // The count of a block is shown once the block is stored in the target:
  // every count where the output keeps them, the latest on a terminal.
  ConsoleProgress progressOutput(console);
  zx::ProgressDisplay display(progressOutput, !console.outputIsTerminal());
  zx::BufferedInput reader(*source, zx::kTapeBufferSize);
  zx::TargetWriter target(*targetFile, zx::kTapeBufferSize, &display);
  // Ctrl+Break is taken between blocks, so that the target keeps whole
  // blocks; the exit stores them and shows their count first. It is looked
  // for after every 64 KiB or 1024 blocks, a few microseconds apart.
  const auto betweenBlocks = [blocks = 0, next = std::int64_t{0}](std::int64_t processed) mutable {
    if (++blocks < kBlocksBetweenBreakChecks && processed < next) return;
    blocks = 0;
    next = processed + kBytesBetweenBreakChecks;
    zx::checkForBreak();
  };
  if (zx::BlockFailure failure; !zx::convertTape(reader, target, total, betweenBlocks, &failure)) {
    if (failure.step != zx::BlockStep::TooLong) fail(zx::runtimeFailureOf(failure, names));
    console.lineEnd();
    console.write("Block too long for a tap file (");
    console.writeNumber(failure.length);
    console.write(" bytes)");
    console.lineEnd();
    closeFiles(target, *source, names);
    return kStatusRefused;
  }

  closeFiles(target, *source, names);
  console.write(" ALL DONE");
  console.lineEnd();
  console.lineEnd();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (int status = 0; zx::answerStandardOptions(argc, argv, kHelp, kVersion, &status)) {
    return status;
  }
  // Any other arguments are not read.
  try {
    return run();
  } catch (const std::bad_alloc&) {
    zx::runtimeError(zx::kDosOutOfMemory, kAtNoMemory, "qtztap: not enough memory");
  }
}
