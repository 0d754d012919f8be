// The pair loop of the tape splitter, its listing lines and its usage box.
#include "reelcut/split_tape.hpp"

#include <cerrno>
#include <vector>

#include "formats/hobeta.hpp"
#include "reelcut/names.hpp"
#include "reelcut/written_files.hpp"

namespace zx {
namespace {

constexpr std::size_t kBoxInnerWidth = 74;

// Creates `path` holding `bytes`. On a failure the file is removed again, so
// that no half-written file stays behind.
bool writeWholeFile(FileSystem& files, const std::string& path, std::span<const std::uint8_t> bytes,
                    FileError* error) {
  std::unique_ptr<OutputFile> out = files.create(path, error);
  if (!out) return false;
  const bool written = out->write(bytes, error);
  FileError closeError;
  const bool closed = out->close(&closeError);
  out.reset();
  if (written && closed) return true;
  if (written) *error = closeError;
  FileError removeError;
  files.remove(path, &removeError);
  return false;
}

std::string boxLine(char left, std::string_view inside, char fill, char right) {
  std::string line(1, left);
  line += inside;
  line.append(kBoxInnerWidth - inside.size(), fill);
  line += right;
  return line;
}

}  // namespace

bool splitTape(const SplitSettings& settings, FileSystem& files, SplitSink& sink) {
  FileError error;
  std::unique_ptr<InputFile> tape = files.openRead(settings.tapeName, &error);
  if (!tape) {
    sink.failure({SplitFailure::Kind::TapeOpen, settings.tapeName, error});
    return false;
  }
  BufferedInput input(*tape);
  TapBlockReader blocks(input);
  TapeWalker walker(blocks);
  NameCounter counter;
  WrittenFiles written;
  bool allGood = true;
  TapeEntry entry;
  std::vector<std::uint8_t> file;
  while (walker.next(&entry)) {
    if (entry.kind == TapeEntry::Kind::Other) {
      sink.other(entry.otherLength, entry.otherFlag);
      continue;
    }
    const TapeHeader& header = entry.header;
    sink.pair(header);
    // A pair that gets no file still uses up its counter value.
    const PairNames names = makeNames(header, settings, counter);
    if (entry.tooLong) {
      sink.failure({SplitFailure::Kind::TooLong, names.fileName, {}});
      allGood = false;
      continue;
    }
    const HobetaHeader hobeta =
        buildHobetaHeader(header.type, std::span(header.name).first<7>(), header.length,
                          header.start1, names.eighthNameByte);
    const auto headerBytes = encodeHobetaHeader(hobeta);
    // Header and data area go to the system in one write.
    file.assign(headerBytes.begin(), headerBytes.end());
    file.insert(file.end(), entry.dataArea.begin(), entry.dataArea.end());
    if (written.wouldReplace(files, names)) {
      sink.failure({SplitFailure::Kind::CannotWrite, names.fileName,
                    FileError{EEXIST, FileOp::Create, false}});
      allGood = false;
      continue;
    }
    FileError writeError;
    if (!writeWholeFile(files, names.fileName, file, &writeError)) {
      sink.failure({SplitFailure::Kind::CannotWrite, names.fileName, writeError});
      allGood = false;
      continue;
    }
    written.add(names);
  }
  switch (walker.end()) {
    case TapeEnd::Complete:
      break;
    case TapeEnd::Cut:
      sink.failure({SplitFailure::Kind::TapeCut, settings.tapeName, {}});
      allGood = false;
      break;
    case TapeEnd::ReadFailed:
      sink.failure({SplitFailure::Kind::TapeRead, settings.tapeName, blocks.error()});
      allGood = false;
      break;
  }
  FileError closeError;
  tape->close(&closeError);  // nothing was written to it
  return allGood;
}

std::string pairListing(const TapeHeader& header) {
  static constexpr const char* kLabels[] = {
      "Program     : ", "Number array: ", "Char array  : ", "Code file   : "};
  std::string line;
  if (header.type <= 3) line += kLabels[header.type];
  line.append(header.name.begin(), header.name.end());
  line += "Lenght:  " + std::to_string(header.length) + "  bytes.";
  line += " Start1:  " + std::to_string(header.start1);
  line += " Start2:  " + std::to_string(header.start2);
  return line;
}

std::string otherBlockListing(std::uint32_t length, std::uint8_t flag) {
  return "Other block : " + std::string(kTapeNameSize, ' ') + "Lenght:  " + std::to_string(length) +
         "  bytes." + " Flag:  " + std::to_string(flag);
}

std::array<std::string, 6> usageBoxLines() {
  // Code-page-437 box characters.
  constexpr char kTopLeft = '\xDA', kHorizontal = '\xC4', kTopRight = '\xBF';
  constexpr char kVertical = '\xB3', kBottomLeft = '\xC0', kBottomRight = '\xD9';
  return {
      boxLine(kTopLeft, "", kHorizontal, kTopRight),
      boxLine(kVertical, " Reelcutter v1.01b", ' ', kVertical),
      boxLine(kVertical, "", ' ', kVertical),
      boxLine(kVertical, " Usage  : reelcut.exe <command> <infile.tap> <outfile>", ' ', kVertical),
      boxLine(kVertical, " Command: /n -unnumber files.", ' ', kVertical),
      boxLine(kBottomLeft, "", kHorizontal, kBottomRight),
  };
}

}  // namespace zx
