// The pair loop of the tape splitter, its listing lines and its usage box.
#include "reelcut/split_tape.hpp"

#include <cerrno>
#include <vector>

#include "formats/hobeta.hpp"
#include "reelcut/disk_output.hpp"
#include "reelcut/names.hpp"
#include "reelcut/tzx_blocks.hpp"
#include "reelcut/written_files.hpp"

namespace zx {
namespace {

constexpr std::size_t kBoxInnerWidth = 74;

// One Hobeta file per pair, in the directory of the run: the header, then the
// data area, in one write. A name that leads to the tape, or to a file this
// run wrote already, gets no file. Listing only, nothing is written or looked
// at.
class HobetaFiles : public PairOutput {
 public:
  HobetaFiles(FileSystem& files, bool listOnly) : files_(files), listOnly_(listOnly) {}

  bool begin(const FileId* tapeId, SplitSink&) override {
    if (tapeId != nullptr) tapeId_ = *tapeId;
    tapeKnown_ = tapeId != nullptr;
    return true;
  }

  bool place(const std::string& path, const PairNames& names, const HobetaHeader& header,
             std::span<const std::uint8_t> dataArea, SplitSink& sink) override {
    if (listOnly_) return true;
    // The tape is never an output: a name that leads to it (a hard link, or
    // a symbolic one) gets no file, which would take the tape's name away.
    if (FileId at; tapeKnown_ && files_.idOf(path, true, &at) && at == tapeId_) {
      sink.failure({SplitFailure::Kind::IsTheTape, path, {}});
      return false;
    }
    if (written_.wouldReplace(files_, names, path)) {
      sink.failure(
          {SplitFailure::Kind::CannotWrite, path, FileError{EEXIST, FileOp::Create, false}});
      return false;
    }
    const auto headerBytes = encodeHobetaHeader(header);
    file_.assign(headerBytes.begin(), headerBytes.end());
    file_.insert(file_.end(), dataArea.begin(), dataArea.end());
    FileError writeError;
    // Through a fresh file that takes the name only once it is complete, so
    // that no half-written file stays behind and a link or FIFO planted at
    // the name is replaced, never written through.
    if (!writeWholeFile(files_, path, file_, OutputRules{}, &writeError)) {
      sink.failure({SplitFailure::Kind::CannotWrite, path, writeError});
      return false;
    }
    written_.add(names);
    return true;
  }

  bool finish(SplitSink&) override { return true; }

 private:
  FileSystem& files_;
  const bool listOnly_;
  FileId tapeId_;
  bool tapeKnown_ = false;
  WrittenFiles written_;
  std::vector<std::uint8_t> file_;  // header and data area of the pair at hand
};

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
  if (settings.directory && !files.isDirectory(*settings.directory, &error)) {
    sink.failure({SplitFailure::Kind::NoDirectory, *settings.directory, error});
    return false;
  }
  std::unique_ptr<InputFile> tape = files.openRead(settings.tapeName, &error);
  if (!tape) {
    sink.failure({SplitFailure::Kind::TapeOpen, settings.tapeName, error});
    return false;
  }
  std::unique_ptr<PairOutput> output = makeDiskOutput(settings, files);
  if (!output) output = std::make_unique<HobetaFiles>(files, settings.listOnly);
  FileId tapeId;
  const bool tapeKnown = tape->id(&tapeId);
  if (!output->begin(tapeKnown ? &tapeId : nullptr, sink)) {
    FileError closeError;
    tape->close(&closeError);  // nothing was read from it
    return false;
  }
  BufferedInput input(*tape);
  TapBlockReader tapBlocks(input);
  TzxBlockReader tzxBlocks(input);
  const bool tzx = startsWithTzxSignature(input) || hasTzxExtension(settings.tapeName);
  BlockReader& blocks = tzx ? static_cast<BlockReader&>(tzxBlocks) : tapBlocks;
  if (tzx) {
    SplitFailure failure{SplitFailure::Kind::BadTzxHeader, settings.tapeName, {}};
    failure.tzxHeader = tzxBlocks.readHeader(&failure.tzxVersion);
    if (failure.tzxHeader != TzxHeaderCheck::Accepted && blocks.end() != TapeEnd::ReadFailed) {
      sink.failure(failure);
      FileError closeError;
      tape->close(&closeError);  // nothing was written to it
      return false;
    }
  }
  TapeWalker walker(blocks);
  NameCounter counter;
  bool allGood = true;
  TapeEntry entry;
  while (walker.next(&entry)) {
    if (entry.kind == TapeEntry::Kind::Other) {
      sink.other(entry.otherLength, entry.otherFlag);
      continue;
    }
    if (entry.kind == TapeEntry::Kind::Recording) {
      sink.recording(entry.recordingKind, entry.recordingLength);
      continue;
    }
    const TapeHeader& header = entry.header;
    sink.pair(header);
    // A pair that gets no file still uses up its counter value.
    const PairNames names = makeNames(header, settings, counter);
    const std::string path =
        settings.directory ? pathInDirectory(*settings.directory, names.fileName) : names.fileName;
    if (entry.tooLong) {
      sink.failure({SplitFailure::Kind::TooLong, path, {}});
      allGood = false;
      continue;
    }
    const HobetaHeader hobeta =
        buildHobetaHeader(header.type, std::span(header.name).first<7>(), header.length,
                          header.start1, names.eighthNameByte);
    if (!output->place(path, names, hobeta, entry.dataArea, sink)) allGood = false;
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
    case TapeEnd::UnknownBlock: {
      SplitFailure failure{SplitFailure::Kind::UnknownBlock, settings.tapeName, {}};
      failure.block = blocks.unknownBlock();
      sink.failure(failure);
      allGood = false;
      break;
    }
  }
  FileError closeError;
  tape->close(&closeError);  // nothing was written to it
  // A disk image takes what the walk found, as the files of a split do.
  if (!output->finish(sink)) allGood = false;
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

std::string recordingListing(std::string_view kind, std::uint32_t length) {
  // The kind's colon falls where the labels would put theirs were they 16
  // wide; "Lenght:" stands where it stands on every other line.
  constexpr std::size_t kKindWidth = 16;
  constexpr std::size_t kLengthColumn = 24;  // label and name
  std::string line(kind);
  if (line.size() < kKindWidth) line.append(kKindWidth - line.size(), ' ');
  line += ": ";
  if (line.size() < kLengthColumn) line.append(kLengthColumn - line.size(), ' ');
  return line + "Lenght:  " + std::to_string(length) + "  bytes.";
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
