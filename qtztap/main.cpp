// qtztap: asks for a .qtz tape and a TAP file name, converts the tape block by
// block with a running count of the bytes processed, and ends with " ALL DONE".
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "platform/buffered_input.hpp"
#include "platform/console.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"
#include "platform/standard_options.hpp"
#include "qtztap/convert_block.hpp"
#include "qtztap/locations.hpp"
#include "qtztap/tape_streams.hpp"

namespace {

// The names used when an answer is left empty.
constexpr const char* kPresetSource = "tape_zx.qtz";
constexpr const char* kPresetTarget = "tape_zx.tap";

constexpr int kStatusRefused = 1;

// Where each failing statement stands: qtztap/locations.hpp.
using zx::kAtCreateTarget;
using zx::kAtNoMemory;
using zx::kAtSourceSize;

// Ends the program through the run-time failure report.
[[noreturn]] void fail(const zx::RuntimeFailure& failure) {
  zx::runtimeError(failure.number, failure.where);
}

// Closes both files; a failure ends the program through the report.
void closeFiles(zx::TargetWriter& target, zx::InputFile& source) {
  if (zx::RuntimeFailure failure; !zx::closeTapeFiles(target, source, &failure)) fail(failure);
}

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
  // Nor may it be the file the console writes to: the tape would overwrite
  // the dialogue, and the dialogue the tape.
  if (zx::FileId target, output; files.idOf(targetName, true, &target) &&
                                 files.standardOutputId(&output) && target == output) {
    console.write("Target file [*.tap] is the console output: ");
    console.write(targetName);
    console.lineEnd();
    return kStatusRefused;
  }
  // The size first: a source that cannot tell it (a pipe) ends the run
  // before the target is touched.
  std::uint64_t total = 0;
  if (!source->size(&total, &error)) fail({zx::dosErrorNumber(error), kAtSourceSize});
  std::unique_ptr<zx::OutputFile> targetFile = files.create(targetName, &error);
  if (!targetFile) fail({zx::dosErrorNumber(error), kAtCreateTarget});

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

  zx::BufferedInput reader(*source, zx::kTapeBufferSize);
  zx::TargetWriter target(*targetFile);
  // The progress text goes out in one console write, so a Ctrl+Break is
  // taken before it or after it, never between the label and the number.
  const auto progress = [&console](std::int64_t processed) {
    console.toLineStart();
    console.write("Bytes processed: " + std::to_string(processed));
    console.flush();
  };
  if (zx::BlockFailure failure; !zx::convertTape(reader, target, total, progress, &failure)) {
    if (failure.step != zx::BlockStep::TooLong) fail(zx::runtimeFailureOf(failure));
    console.lineEnd();
    console.write("Block too long for a tap file (");
    console.writeNumber(failure.length);
    console.write(" bytes)");
    console.lineEnd();
    closeFiles(target, *source);
    return kStatusRefused;
  }

  closeFiles(target, *source);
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
  // Any other arguments are not read.
  try {
    return run();
  } catch (const std::bad_alloc&) {
    zx::runtimeError(zx::kDosOutOfMemory, kAtNoMemory);
  }
}
