// reelcut: lists a TAP or TZX tape image and splits it into Hobeta files, one
// per header-and-data pair, in the current directory or the one given, or
// into the files of one SCL or TRD disk image. Decides every message and exit
// status of the program: its own messages on the console (standard output),
// and for every failure one line on standard error, "reelcut: NAME: REASON",
// so that a run whose output is redirected still shows that it failed.
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/hobeta.hpp"
#include "formats/trdos.hpp"
#include "platform/console.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"
#include "platform/standard_options.hpp"
#include "reelcut/image_file.hpp"
#include "reelcut/listing.hpp"
#include "reelcut/locations.hpp"
#include "reelcut/split_input.hpp"
#include "reelcut/split_settings.hpp"
#include "reelcut/split_tape.hpp"

namespace {

constexpr int kStatusGood = 0;
constexpr int kStatusFailed = 1;

constexpr const char* kNotATape = " No infile or no tap format !";

// The longest program a disk file holds: its 255 sectors also take the
// autostart mark and line after it.
constexpr std::uint32_t kLongestDiskProgram = zx::kHobetaMaxLength - zx::kTrdosAutostartSize;

// Writes one line to standard error: "reelcut: ", `text` and a line end. The
// console goes first, so that where both streams share one file the line
// stands after the listing line it belongs to.
void reportLine(zx::Console& console, const std::string& text) {
  console.flush();
  zx::writeReasonLine(text);
}

// Writes the listing and the messages of a run to the console, in the order
// the walk meets them, and the reason of every failure to standard error.
class ConsoleSink : public zx::SplitSink {
 public:
  explicit ConsoleSink(zx::Console& console) : console_(console) {}

  void tape(const std::string& name) override { line(zx::tapeListing(name)); }
  void pair(const zx::TapeHeader& header) override {
    length_ = header.length;
    line(zx::pairListing(header));
  }
  void other(std::uint32_t length, std::uint8_t flag) override {
    length_ = length;  // a headerless block's file follows it
    line(zx::otherBlockListing(length, flag));
  }
  void recording(std::string_view kind, std::uint32_t length) override {
    line(zx::recordingListing(kind, length));
  }
  void failure(const zx::SplitFailure& failure) override {
    using Kind = zx::SplitFailure::Kind;
    const std::string& name = failure.fileName;
    switch (failure.kind) {
      case Kind::TapeOpen:
        line(kNotATape);
        reportLine(console_, name + ": " + zx::reportReason(failure.error));
        break;
      case Kind::TapeRead:
        line(" Cannot read " + name + ": " + zx::systemReason(failure.error));
        reportLine(console_, name + ": " + zx::reportReason(failure.error));
        break;
      case Kind::TapeCut:
        line(" Tape ends inside a block");
        reportLine(console_, name + ": the tape ends inside a block");
        break;
      case Kind::TooLong:
        line(" Too long for a Hobeta file");
        reportLine(console_, name + ": " + std::to_string(length_) +
                                 " bytes are too long for a Hobeta file (at most " +
                                 std::to_string(zx::kHobetaMaxLength) + ")");
        break;
      case Kind::TooLongForDisk:
        line(" Too long for a disk file");
        reportLine(console_, name + ": a program of " + std::to_string(length_) +
                                 " bytes is too long for a disk file with its autostart line "
                                 "(at most " +
                                 std::to_string(kLongestDiskProgram) + ")");
        break;
      case Kind::CannotWrite:
        line(" Cannot write " + name + ": " + zx::systemReason(failure.error));
        reportLine(console_, name + ": " + writeReason(failure));
        break;
      case Kind::NoDirectory:
        // Nothing was opened; the console has no message of its own for it.
        reportLine(console_, "--directory " + name + ": " + zx::reportReason(failure.error));
        break;
      case Kind::IsTheTape:
        line(" Cannot write " + name + ": It is the tape being read");
        reportLine(console_, name + ": it is the tape being read; no file written over it");
        break;
      case Kind::BadTzxHeader:
        line(kNotATape);
        reportLine(console_, name + ": " + tzxHeaderReason(failure));
        break;
      case Kind::UnknownBlock: {
        // The id as two upper-case hexadecimal digits, the offset in decimal.
        char id[8];
        std::snprintf(id, sizeof id, "0x%02X", static_cast<unsigned>(failure.block.id));
        const std::string where =
            std::string(id) + " at byte " + std::to_string(failure.block.offset);
        line(" Unknown TZX block " + where);
        reportLine(console_, name + ": unknown TZX block " + where + "; the walk ends there");
        break;
      }
      case Kind::ImageUnreadable:
        line(" Cannot read " + name + ": " + zx::systemReason(failure.error));
        reportLine(console_, name + ": " + zx::reportReason(failure.error) + addedNothing);
        break;
      case Kind::BadImage: {
        const std::string reason = imageReason(failure);
        line(" Cannot add to " + name + ": " + reason);
        reportLine(console_, name + ": " + reason + addedNothing);
        break;
      }
      case Kind::ImageKept:
        // Nothing was written: the console has no message of its own for it.
        reportLine(console_,
                   name + ": left as it was; the pairs read before the failure were not kept");
        break;
      case Kind::NoRoom:
        line(" No room on the disk for this file");
        reportLine(console_, name + ": " + noRoomReason(failure.room));
        break;
      case Kind::BadInputImage:
        line(kNotATape);
        reportLine(console_, name + ": " + imageReason(failure));
        break;
      case Kind::ShortSectors:
        line(" Fewer bytes on the disk than its length");
        reportLine(console_, name + ": " + std::to_string(failure.fileLength) +
                                 " bytes long, but its sectors hold " +
                                 std::to_string(failure.sectorBytes) + "; no tape file made of it");
        break;
    }
  }
  void diskFile(const zx::DiskEntry& entry, const zx::TapeHeader& asTape) override {
    line(zx::diskFileListing(entry, asTape));
  }
  void diskEnd(const zx::DiskCatalogue& catalogue) override { line(zx::diskListing(catalogue)); }

 private:
  // A name this run wrote already is kept, which a bare "File exists" would
  // not say: without --no-clobber, files of earlier runs are replaced.
  static std::string writeReason(const zx::SplitFailure& failure) {
    if (failure.earlierPair) return "File exists (written by an earlier pair of this tape)";
    return zx::reportReason(failure.error);
  }
  static constexpr const char* addedNothing = "; nothing added, the image is left as it was";
  // Why an image cannot be read, or added to, in the words of its layout.
  static std::string imageReason(const zx::SplitFailure& failure) {
    using Fault = zx::DiskReadFault;
    if (failure.imageTooLarge) {
      return "larger than any disk image (" + std::to_string(zx::kLargestDiskImage) + " bytes)";
    }
    const zx::DiskReadError& error = failure.diskError;
    const std::string file = error.entry ? "file " + std::to_string(*error.entry + 1) : "";
    switch (error.fault) {
      case Fault::BadSignature:
        return failure.sclImage ? "not an SCL image (no SINCLAIR at its start)"
                                : "not a TRD image (no TR-DOS disk information)";
      case Fault::BadDiskType:
        return "not a TRD image (a disk type other than 0x16-0x19)";
      case Fault::Truncated:
        if (error.entry) return "the image ends inside " + file;
        return failure.sclImage ? "the image is cut short" : "the image ends inside its catalogue";
      case Fault::TrailingBytes:
        return "bytes follow the image's checksum";
      case Fault::BadChecksum:
        return "the image's checksum does not match its bytes";
      case Fault::EntryOutOfRange:
        return error.entry ? "the catalogue entry of " + file + " lies outside the disk"
                           : "the catalogue counts more files than a disk holds";
      case Fault::BadFreeSpace:
        return "its first free sector lies outside the disk or inside a file";
      case Fault::None:
        break;
    }
    return "not an image files can be added to";
  }
  static std::string noRoomReason(const zx::SplitFailure::Room& room) {
    if (room.catalogueFull) {
      return "no room on " + room.image + ", which holds " + std::to_string(room.maxFiles) +
             " files already, as many as it can";
    }
    return "no room on " + room.image + ": " + std::to_string(room.sectorsNeeded) +
           " sectors needed, " + std::to_string(room.sectorsFree) + " free";
  }
  void line(const std::string& text) {
    console_.write(text);
    console_.lineEnd();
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
  std::uint32_t length_ = 0;  // of the pair or block listed last
};

// Returns the directory part of an output name as --directory would take it:
// without its closing separator, unless that is all there is.
std::string asDirectory(std::string directory) {
  if (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\')) {
    directory.pop_back();
  }
  return directory;
}

void printUsage(zx::Console& console) {
  console.setTextColour(zx::kColourLightGrey);
  console.lineEnd();
  for (const std::string& line : zx::usageBoxLines()) {
    console.write(line);
    console.lineEnd();
  }
  console.resetColour();
}

constexpr const char* kHelp =
    "Usage: reelcut [/n | -n] TAPE.tap [OUTNAME]\n"
    "       reelcut COMMAND TAPE.tap OUTNAME\n"
    "       reelcut [OPTION]... [--] PARAMETERS\n"
    "       reelcut [OPTION]... (--scl DISK | --trd DISK | --list) [/n] TAPE...\n"
    "       reelcut [OPTION]... --tap OUT.tap [/n] TAPE...\n"
    "List a TAP or TZX tape image and write one Hobeta file per header and data\n"
    "pair into the current directory, or every pair as one file of a TR-DOS disk\n"
    "image or as a pair of a TAP image. Without parameters, show the usage box.\n"
    "TAPE ends in .tap or .tzx, in any letter case; a .tap file that begins as a\n"
    "TZX image is read as one.\n"
    "TAPE may also be an SCL or TRD disk image, told by its content whatever its\n"
    "name: each file of its catalogue is listed and split as a pair is, its Hobeta\n"
    "header the entry as it stands; deleted files are listed and passed over.\n"
    "\n"
    "  reelcut TAPE.tap                  names numbered, files named from the tape\n"
    "  reelcut /n TAPE.tap               names not numbered (also -n)\n"
    "  reelcut TAPE.tap OUTNAME          numbered, files named from OUTNAME\n"
    "  reelcut COMMAND TAPE.tap OUTNAME  not numbered, files named from OUTNAME\n"
    "With four or more PARAMETERS the first is the tape and the rest are ignored.\n"
    "With --scl, --trd, --tap or --list every parameter is a tape (after /n or\n"
    "-n, which leaves the names unnumbered), each listed under a line that names\n"
    "it when there are several; the files of all of them go onto the one image.\n"
    "\n"
    "Options, before the parameters, in any order, each at most once; a value\n"
    "is the next word or is joined to its option (-dDIR, --directory=DIR):\n"
    "  --list               list the tapes and write no file\n"
    "  -d, --directory DIR  write the files into DIR, which must exist\n"
    "  -n                   names not numbered, in every form above\n"
    "  --no-clobber         replace no file that stands at a name (a Hobeta\n"
    "                       file or the disk image): File exists, status 1\n"
    "  --headerless         a data block outside any pair (flag 255, no header\n"
    "                       before it) becomes a code file too, start 0, named\n"
    "                       after the tape's file name; listed as before\n"
    "  --scl DISK           write each pair, in tape order, as one file of the\n"
    "                       SCL disk image DISK (at most 255 files), in place of\n"
    "                       Hobeta files; no OUTNAME, no --directory\n"
    "  --trd DISK           the same, as a TRD image of a double-sided 80-track\n"
    "                       disk (at most 128 files and 2544 sectors); a pair\n"
    "                       that does not fit is listed and left out\n"
    "  --add                add the files to the image that stands at DISK, after\n"
    "                       its own, its catalogue and label kept (a new image\n"
    "                       where none stands); one that cannot be read is refused\n"
    "  --label TEXT         the TRD label, 1 to 8 characters (default: the image's\n"
    "                       own with --add, else its file name without extension)\n"
    "  --tap OUT            write each pair, or each file of a disk image, as a\n"
    "                       header and data block of the TAP image OUT, in place\n"
    "                       of Hobeta files; no OUTNAME, no --directory\n"
    "  --                   end the options: every parameter after it is taken\n"
    "                       as it stands, and only /n is the command word\n"
    "  --help     show this help and exit (also -h)\n"
    "  --version  show the version and exit\n"
    "Any other word that begins with \"--\", or with \"-\" and a letter, is refused,\n"
    "but for the DOS command words that begin with \"-n\" (-nx TAPE.tap).\n"
    "\n"
    "Exit status: 0 when every pair became its file, 1 after any failure;\n"
    "each failure's reason is one line on standard error. See reelcut(1).\n";

constexpr const char* kVersion = "reelcut (zxconv) " ZXCONV_VERSION "\n";

// Returns why the two options of a Conflict do not go together.
std::string conflictReason(const zx::CommandLine& line) {
  const bool tap = line.option == "--tap" || line.otherOption == "--tap";
  if (line.option == "--directory") {
    return tap ? "a TAP image is written where its name says"
               : "an image is written where its name says";
  }
  if (line.option == "--label") return "an SCL image has no label";
  return tap ? "the files go to one output at a time" : "one disk image at a time";
}

// Returns the reason standard error gets, after "reelcut: ", for a command
// line refused before anything is read; empty for one that is not.
std::string refusalReason(const zx::CommandLine& line) {
  using Outcome = zx::CommandLineOutcome;
  const std::string seeHelp = "; see reelcut --help";
  switch (line.outcome) {
    case Outcome::MissingValue:
      return line.option + ": no value follows the option";
    case Outcome::NoTape:
      return "no tape named after the options";
    case Outcome::Conflict:
      return line.option + " and " + line.otherOption +
             " do not go together: " + conflictReason(line);
    case Outcome::NeedsImage:
      return line.option + " goes with --scl or --trd, the disk image it is for" + seeHelp;
    case Outcome::BadLabel:
      return line.word.empty()
                 ? "--label: the label is empty; a TRD label holds 1 to 8 characters"
                 : "--label " + line.word + ": a TRD label holds at most 8 characters";
    case Outcome::OutNameWithImage:
      return "OUTNAME " + line.outName + ": " + (line.option == "--tap" ? "a TAP" : "a disk") +
             " image holds no PC file names; give none with " + line.option;
    case Outcome::NotATapeAmong:
      return line.word + ": the name does not end in " + std::string(zx::kInputEndingsText) +
             "; with " + line.option +
             " every parameter after the options is a tape or a disk image";
    case Outcome::UnknownOption:
      return "unknown option " + line.option + seeHelp;
    case Outcome::GivenTwice:
      return line.option + " given twice" + seeHelp;
    case Outcome::ValueNotTaken:
      return line.option + " takes no value" + seeHelp;
    case Outcome::Split:
    case Outcome::Usage:
    case Outcome::NotATape:
    case Outcome::Help:
    case Outcome::Version:
      break;
  }
  return {};
}

// Returns the warning standard error gets, after "reelcut: ", for a
// parameter that the forms take as something else than it may be meant.
std::string doubtfulWordWarning(const zx::DoubtfulWord& doubtful) {
  using TakenAs = zx::DoubtfulWord::TakenAs;
  if (doubtful.unnumberWord) {
    return doubtful.word + " is taken as OUTNAME; give " + doubtful.word +
           " before the tape to leave the names unnumbered";
  }
  const char* taken = doubtful.takenAs == TakenAs::Command   ? "is taken as COMMAND"
                      : doubtful.takenAs == TakenAs::OutName ? "is taken as OUTNAME"
                                                             : "is ignored";
  return doubtful.word + " " + taken +
         "; a split reads one tape (several go into one image with --scl or --trd)";
}

// Splits the tape as `commandLine` asks, after the warnings it calls for;
// `input` is the tape or image already opened, or null.
int split(const zx::CommandLine& commandLine, zx::Console& console,
          std::unique_ptr<zx::SplitInput> input = nullptr) {
  zx::FileSystem& files = zx::realFileSystem();
  for (const zx::DoubtfulWord& doubtful : commandLine.doubtful) {
    // A name of no file is no tape that was meant.
    if (zx::FileId id; doubtful.unnumberWord || files.idOf(doubtful.word, true, &id)) {
      reportLine(console, doubtfulWordWarning(doubtful));
    }
  }
  if (!commandLine.outNameDirectory.empty()) {
    // The files go where they always went; say where the user's directory
    // would have been taken.
    reportLine(console, "OUTNAME " + commandLine.outName +
                            ": the directory part is not used; use --directory " +
                            asDirectory(commandLine.outNameDirectory));
  }
  ConsoleSink sink(console);
  return zx::splitTape(commandLine.settings, files, sink, std::move(input)) ? kStatusGood
                                                                            : kStatusFailed;
}

int run(const std::vector<std::string>& parameters, zx::Console& console) {
  using Outcome = zx::CommandLineOutcome;
  const zx::CommandLine commandLine = zx::parseCommandLine(parameters);
  switch (commandLine.outcome) {
    case Outcome::Usage:
      printUsage(console);
      return kStatusGood;
    case Outcome::Help:
      return zx::answerStandardOption(kHelp);
    case Outcome::Version:
      return zx::answerStandardOption(kVersion);
    case Outcome::NotATape: {
      // A name of none of the endings is still a disk image where its
      // content makes it one; anything else is refused as it always was.
      zx::FileError error;
      std::unique_ptr<zx::SplitInput> input =
          zx::SplitInput::open(zx::realFileSystem(), commandLine.settings.tapeName, &error);
      if (input && input->kind() && zx::isDiskImage(*input->kind())) {
        return split(commandLine, console, std::move(input));
      }
      console.write(kNotATape);
      console.lineEnd();
      reportLine(console, commandLine.settings.tapeName + ": the name does not end in " +
                              std::string(zx::kTapeEndingsText));
      return kStatusFailed;
    }
    case Outcome::MissingValue:
    case Outcome::NoTape:
    case Outcome::Conflict:
    case Outcome::OutNameWithImage:
    case Outcome::NotATapeAmong:
    case Outcome::NeedsImage:
    case Outcome::BadLabel:
    case Outcome::UnknownOption:
    case Outcome::GivenTwice:
    case Outcome::ValueNotTaken:
      reportLine(console, refusalReason(commandLine));
      return kStatusFailed;
    case Outcome::Split:
      break;
  }
  return split(commandLine, console);
}

}  // namespace

int main(int argc, char** argv) {
  zx::startProgram("reelcut");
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
    zx::runtimeError(zx::kDosOutOfMemory, zx::kAtNoMemory);
  }
  // A signal that came after the last console call still ends the run.
  zx::checkForBreak();
  console.flush();
  return status;
}
