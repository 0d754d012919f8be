// qtztap: asks for a .qtz tape and a TAP file name, converts the tape block by
// block with a running count of the bytes processed, and ends with " ALL DONE".
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "platform/console.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"
#include "platform/standard_options.hpp"
#include "qtztap/convert_block.hpp"
#include "qtztap/tape_streams.hpp"

namespace {

// The names used when an answer is left empty.
constexpr const char* kPresetSource = "tape_zx.qtz";
constexpr const char* kPresetTarget = "tape_zx.tap";

constexpr int kStatusRefused = 1;

// Where each failing statement stands, as the run-time failure report shows it.
constexpr zx::CodeLocation kAtCreateTarget{0x0001, 0x0052};
constexpr zx::CodeLocation kAtSourceSize{0x0001, 0x0074};
constexpr zx::CodeLocation kAtCloseTarget{0x0001, 0x0113};
constexpr zx::CodeLocation kAtCloseSource{0x0001, 0x0127};
constexpr zx::CodeLocation kAtNoMemory{0x0001, 0x0008};

zx::CodeLocation locationOf(zx::BlockStep step) {
  switch (step) {
    case zx::BlockStep::ReadLength:
      return {0x0002, 0x0015};
    case zx::BlockStep::WriteBlockLength:
      return {0x0002, 0x0031};
    case zx::BlockStep::ReadFlag:
      return {0x0002, 0x003E};
    case zx::BlockStep::WriteFlag:
      return {0x0002, 0x0049};
    case zx::BlockStep::ReadData:
      return {0x0002, 0x0066};
    case zx::BlockStep::WriteData:
      return {0x0002, 0x007D};
    case zx::BlockStep::ReadTrailer:
      return {0x0002, 0x0095};
    case zx::BlockStep::WriteChecksum:
    case zx::BlockStep::TooLong:  // not a file failure; never reported here
      break;
  }
  return {0x0002, 0x00A8};
}

// Closes the target, then the source; a failure ends the program through the
// run-time failure report.
void closeFiles(zx::TargetWriter& target, zx::InputFile& source) {
  zx::FileError error;
  if (!target.close(&error)) zx::runtimeError(zx::dosErrorNumber(error), kAtCloseTarget);
  if (!source.close(&error)) zx::runtimeError(zx::dosErrorNumber(error), kAtCloseSource);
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
  if (!source->size(&total, &error)) zx::runtimeError(zx::dosErrorNumber(error), kAtSourceSize);
  std::unique_ptr<zx::OutputFile> targetFile = files.create(targetName, &error);
  if (!targetFile) zx::runtimeError(zx::dosErrorNumber(error), kAtCreateTarget);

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

  zx::SourceReader reader(*source);
  zx::TargetWriter target(*targetFile);
  std::int64_t remaining = static_cast<std::int64_t>(total);
  while (remaining > 0) {
    std::uint32_t count = 0;
    zx::BlockFailure failure;
    if (!zx::convertBlock(reader, target, &count, &failure)) {
      if (failure.step == zx::BlockStep::TooLong) {
        console.lineEnd();
        console.write("Block too long for a tap file (");
        console.writeNumber(failure.length);
        console.write(" bytes)");
        console.lineEnd();
        closeFiles(target, *source);
        return kStatusRefused;
      }
      zx::runtimeError(zx::dosErrorNumber(failure.error), locationOf(failure.step));
    }
    remaining -= count;
    // The progress text goes out in one console write, so a Ctrl+Break is
    // taken before it or after it, never between the label and the number.
    console.toLineStart();
    console.write("Bytes processed: " +
                  std::to_string(static_cast<std::int64_t>(total) - remaining));
    console.flush();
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
