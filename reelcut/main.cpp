// reelcut: lists a TAP or TZX tape image and splits it into Hobeta files, one per
// header-and-data pair, in the current directory. Decides every message and
// exit status of the program.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"
#include "platform/standard_options.hpp"
#include "reelcut/split_settings.hpp"
#include "reelcut/split_tape.hpp"

namespace {

constexpr int kStatusGood = 0;
constexpr int kStatusFailed = 1;
// Where the run-time failure report places a failed allocation.
constexpr zx::CodeLocation kNoMemoryAt{0x0000, 0x0A3C};

constexpr const char* kNotATape = " No infile or no tap format !";

// Writes the listing and the messages of a run to the console, in the order
// the walk meets them.
class ConsoleSink : public zx::SplitSink {
 public:
  explicit ConsoleSink(zx::Console& console) : console_(console) {}

  void pair(const zx::TapeHeader& header) override { line(zx::pairListing(header)); }
  void other(std::uint32_t length, std::uint8_t flag) override {
    line(zx::otherBlockListing(length, flag));
  }
  void recording(std::string_view kind, std::uint32_t length) override {
    line(zx::recordingListing(kind, length));
  }
  void failure(const zx::SplitFailure& failure) override {
    using Kind = zx::SplitFailure::Kind;
    switch (failure.kind) {
      case Kind::TapeOpen:
        line(kNotATape);
        break;
      case Kind::TapeRead:
        line(" Cannot read " + failure.fileName + ": " + zx::systemReason(failure.error));
        break;
      case Kind::TapeCut:
        line(" Tape ends inside a block");
        break;
      case Kind::TooLong:
        line(" Too long for a Hobeta file");
        break;
      case Kind::CannotWrite:
        line(" Cannot write " + failure.fileName + ": " + zx::systemReason(failure.error));
        break;
      case Kind::BadTzxHeader:
        line(kNotATape);
        reason(failure.fileName, tzxHeaderReason(failure));
        break;
      case Kind::UnknownBlock: {
        // The id as two upper-case hexadecimal digits, the offset in decimal.
        char id[8];
        std::snprintf(id, sizeof id, "0x%02X", static_cast<unsigned>(failure.block.id));
        line(std::string(" Unknown TZX block ") + id + " at byte " +
             std::to_string(failure.block.offset));
        break;
      }
    }
  }

 private:
  void line(const std::string& text) {
    console_.write(text);
    console_.lineEnd();
  }
  // Writes "reelcut: NAME: REASON" to standard error, after what the console
  // holds so far.
  void reason(const std::string& name, const std::string& text) {
    console_.flush();
    std::fprintf(stderr, "reelcut: %s: %s\n", name.c_str(), text.c_str());
  }
  static std::string tzxHeaderReason(const zx::SplitFailure& failure) {
    switch (failure.tzxHeader) {
      case zx::TzxHeaderCheck::UnsupportedMajor: {
        // As revisions are named: 1.20, 2.00.
        char version[16];
        std::snprintf(version, sizeof version, "%u.%02u",
                      static_cast<unsigned>(failure.tzxVersion.major),
                      static_cast<unsigned>(failure.tzxVersion.minor));
        return std::string("unsupported TZX version ") + version;
      }
      case zx::TzxHeaderCheck::Cut:
        return "TZX header cut short";
      case zx::TzxHeaderCheck::BadSignature:
      case zx::TzxHeaderCheck::Accepted:
        break;
    }
    return "not a TZX tape";
  }
  zx::Console& console_;
};

void printUsage(zx::Console& console) {
  console.setTextColour(zx::kColourLightGrey);
  console.lineEnd();
  for (const std::string& line : zx::usageBoxLines()) {
    console.write(line);
    console.lineEnd();
  }
  console.resetColour();
}

int run(const std::vector<std::string>& parameters, zx::Console& console) {
  const zx::CommandLine commandLine = zx::parseCommandLine(parameters);
  switch (commandLine.outcome) {
    case zx::CommandLineOutcome::Usage:
      printUsage(console);
      return kStatusGood;
    case zx::CommandLineOutcome::NotATape:
      console.write(kNotATape);
      console.lineEnd();
      return kStatusFailed;
    case zx::CommandLineOutcome::Split:
      break;
  }
  ConsoleSink sink(console);
  return zx::splitTape(commandLine.settings, zx::realFileSystem(), sink) ? kStatusGood
                                                                         : kStatusFailed;
}

constexpr const char* kHelp =
    "Usage: reelcut [/n | -n] TAPE.tap [OUTNAME]\n"
    "       reelcut COMMAND TAPE.tap OUTNAME\n"
    "List a TAP or TZX tape image and write one Hobeta file per header and data\n"
    "pair into the current directory. Without parameters, show the usage box.\n"
    "TAPE ends in .tap or .tzx; a file that begins as a TZX image is read as one\n"
    "whatever its name.\n"
    "\n"
    "  reelcut TAPE.tap                  names numbered, files named from the tape\n"
    "  reelcut /n TAPE.tap               names not numbered (also -n)\n"
    "  reelcut TAPE.tap OUTNAME          numbered, files named from OUTNAME\n"
    "  reelcut COMMAND TAPE.tap OUTNAME  not numbered, files named from OUTNAME\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "Each option counts only as the only parameter.\n"
    "\n"
    "Exit status: 0 when every pair became its file, 1 after any failure.\n"
    "See reelcut(1).\n";

constexpr const char* kVersion = "reelcut (zxconv) " ZXCONV_VERSION "\n";

}  // namespace

int main(int argc, char** argv) {
  if (int status = 0; zx::answerStandardOptions(argc, argv, kHelp, kVersion, &status)) {
    return status;
  }
  zx::installBreakHandler();
  zx::Console& console = zx::Console::standard();
  int status = kStatusFailed;
  try {
    const std::vector<std::string> parameters(argv + 1, argv + argc);
    status = run(parameters, console);
  } catch (const std::bad_alloc&) {
    zx::runtimeError(zx::kDosOutOfMemory, kNoMemoryAt);
  }
  console.flush();
  return status;
}
