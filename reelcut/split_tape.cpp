// The pair loop of the tape splitter: the tapes of a run one after another,
// each tape's blocks walked in pairs, each pair (and, when asked, each
// headerless block) named and handed to the output the settings choose.
#include "reelcut/split_tape.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/hobeta.hpp"
#include "reelcut/image_walk.hpp"
#include "reelcut/pair_names.hpp"
#include "reelcut/pair_output.hpp"
#include "reelcut/tape_source.hpp"
#include "reelcut/tape_walk.hpp"

namespace zx {
namespace {

// Hands the file of `entry`, described by `header`, to `output` as the next
// file of the run. Returns false when it gets none.
bool placeFile(const TapeHeader& header, const TapeEntry& entry, const SplitSettings& settings,
               NameCounter& counter, PairOutput& output, SplitSink& sink) {
  // A file that gets no place still uses up its counter value.
  const PairNames names = makeNames(header, settings, counter);
  const std::string path =
      settings.directory ? pathInDirectory(*settings.directory, names.fileName) : names.fileName;
  // A TAP image takes a pair too long for a Hobeta file, whose data the
  // walk then read.
  if (entry.tooLong && (!output.takesLongPairs() || entry.data.size() != header.length)) {
    sink.failure({SplitFailure::Kind::TooLong, path, {}});
    return false;
  }
  PairFile file;
  file.tapeHeader = header;
  file.data = entry.data;
  file.tapeChecksum = entry.dataChecksum;
  file.dataArea = entry.dataArea;
  if (!entry.tooLong) {
    file.hobeta = buildHobetaHeader(header.type, std::span(header.name).first<7>(), header.length,
                                    header.start1, names.eighthNameByte);
  }
  // A headerless block has no header block of its own.
  const bool pair = entry.kind == TapeEntry::Kind::Pair;
  file.dataFlag = pair ? entry.dataFlag : entry.otherFlag;
  if (pair) file.headerChecksum = entry.headerChecksum;
  return output.place(path, names, file, sink);
}

// A tape header's kind of code, and the second parameter the ROM saves code
// with.
constexpr std::uint8_t kCodeFile = 3;
constexpr std::uint16_t kCodeSecondParameter = 32768;

// Returns the tape header a headerless block of `length` data bytes on the
// tape `tapeName` is given: a code file (start 0, and the 32768 that the
// ROM saves code with) named with the first ten bytes of the tape's file
// name without its directory and its last extension.
TapeHeader headerlessHeader(const std::string& tapeName, std::uint32_t length) {
  std::string_view name = std::string_view(tapeName).substr(splitPath(tapeName).directory.size());
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  TapeHeader header;
  header.type = kCodeFile;
  header.name.fill(' ');
  std::copy_n(name.begin(), std::min(name.size(), header.name.size()), header.name.begin());
  header.length = static_cast<std::uint16_t>(std::min<std::uint32_t>(length, 0xFFFF));
  header.start1 = 0;
  header.start2 = kCodeSecondParameter;
  return header;
}

// Reports how the walk over the tape `tapeName` ended. Returns false when it
// ended before the tape's end.
bool reportEnd(const TapeWalker& walker, const BlockReader& blocks, const std::string& tapeName,
               SplitSink& sink) {
  switch (walker.end()) {
    case TapeEnd::Complete:
      return true;
    case TapeEnd::Cut:
      sink.failure({SplitFailure::Kind::TapeCut, tapeName, {}});
      return false;
    case TapeEnd::ReadFailed:
      sink.failure({SplitFailure::Kind::TapeRead, tapeName, blocks.error()});
      return false;
    case TapeEnd::UnknownBlock: {
      SplitFailure failure{SplitFailure::Kind::UnknownBlock, tapeName, {}};
      failure.block = blocks.unknownBlock();
      sink.failure(failure);
      return false;
    }
  }
  return false;
}

// Walks the blocks of the tape `tapeName`, reporting each to `sink` and
// handing each pair to `output`, named on from `counter`. Returns true when
// the tape was read to its end and every pair got its file; `*readToTheEnd`
// tells the first.
bool walkTape(BlockReader& blocks, const std::string& tapeName, const SplitSettings& settings,
              NameCounter& counter, PairOutput& output, SplitSink& sink, bool* readToTheEnd) {
  TapeWalker walker(blocks, settings.headerless, output.takesLongPairs());
  bool allGood = true;
  TapeEntry entry;
  while (walker.next(&entry)) {
    switch (entry.kind) {
      case TapeEntry::Kind::Other:
        sink.other(entry.otherLength, entry.otherFlag);
        // Listed as it always was, then taken as a code file.
        if (entry.headerless && !placeFile(headerlessHeader(tapeName, entry.otherLength), entry,
                                           settings, counter, output, sink)) {
          allGood = false;
        }
        break;
      case TapeEntry::Kind::Recording:
        sink.recording(entry.recordingKind, entry.recordingLength);
        break;
      case TapeEntry::Kind::Pair:
        sink.pair(entry.header);
        if (!placeFile(entry.header, entry, settings, counter, output, sink)) allGood = false;
        break;
    }
  }
  *readToTheEnd = reportEnd(walker, blocks, tapeName, sink);
  return *readToTheEnd && allGood;
}

// One output and what it has taken so far, from tape to tape.
struct Run {
  const SplitSettings& settings;
  FileSystem& files;
  SplitSink& sink;
  std::span<const std::string> tapes;  // all of them, for the output's begin()
  std::unique_ptr<PairOutput> output;
  NameCounter counter;
  bool begun = false;   // the output's begin() has taken the tapes
  bool walked = false;  // a tape's blocks have been walked
  bool allGood = true;
  bool wholeTapes = true;  // every tape so far opened and read to its end
};

// Makes the run's output ready for its tapes, the one open as `tape` among
// them. Returns false when the output refuses them (the reason handed to the
// sink): the run ends.
bool beginOutput(InputFile& tape, const std::string& tapeName, Run& run) {
  std::vector<FileId> ids;
  if (FileId id; tape.id(&id)) ids.push_back(id);
  for (const std::string& other : run.tapes) {
    if (FileId id; other != tapeName && run.files.idOf(other, true, &id)) ids.push_back(id);
  }
  if (!run.output->begin(ids, run.sink)) return false;
  run.begun = true;
  // The names go on after the files the output holds already.
  for (std::size_t i = 0; i < run.output->filesBefore(); ++i) run.counter.advance();
  return true;
}

// Reads the disk image `input`, named `name`, whole and walks its files
// into the run's output; one that cannot be read is reported and ends
// nothing but itself.
void walkImageInput(SplitInput& input, const std::string& name, Run& run) {
  std::vector<std::uint8_t> image;
  if (!input.readImage(&image)) {
    run.sink.failure({SplitFailure::Kind::TapeRead, name, input.bytes().error()});
    run.allGood = false;
    run.wholeTapes = false;
    return;
  }
  SplitFailure refused{SplitFailure::Kind::BadInputImage, name, {}};
  // The whole image tells the kind where its first bytes hold the marks of
  // both; an image of neither is read as the kind its name gives.
  refused.sclImage = diskImageKind(image).value_or(*input.kind() == InputKind::Scl
                                                       ? DiskImageKind::Scl
                                                       : DiskImageKind::Trd) == DiskImageKind::Scl;
  DiskCatalogue catalogue;
  const bool read = refused.sclImage ? readSclCatalogue(image, &catalogue, &refused.diskError)
                                     : readTrdCatalogue(image, &catalogue, &refused.diskError);
  if (!read) {
    run.sink.failure(refused);
    run.allGood = false;
    run.wholeTapes = false;
    return;
  }
  run.walked = true;
  if (!walkImage(catalogue, run.settings, run.counter, *run.output, run.sink)) {
    run.allGood = false;
  }
}

// Reads the tape or disk image `tapeName` into the run's output (`opened`,
// when not null, is it already open); one that cannot be opened or read is
// reported and ends nothing but itself. Returns false when the output
// refuses the tapes before the first walk: the run ends.
bool readTape(const std::string& tapeName, std::unique_ptr<SplitInput> opened, Run& run) {
  FileError error;
  std::unique_ptr<SplitInput> input =
      opened ? std::move(opened) : SplitInput::open(run.files, tapeName, &error);
  if (!input || !input->kind()) {
    run.sink.failure({SplitFailure::Kind::TapeOpen, tapeName, error});
    run.allGood = false;
    run.wholeTapes = false;
    return true;
  }
  bool going = run.begun || beginOutput(input->file(), tapeName, run);
  if (going && isDiskImage(*input->kind())) {
    walkImageInput(*input, tapeName, run);
  } else if (going) {
    TapeSource source(input->bytes());
    SplitFailure refused{SplitFailure::Kind::BadTzxHeader, tapeName, {}};
    if (!source.open(*input->kind() == InputKind::Tzx, &refused.tzxHeader, &refused.tzxVersion)) {
      run.sink.failure(refused);
      run.allGood = false;
      run.wholeTapes = false;
    } else {
      run.walked = true;
      bool readToTheEnd = false;
      if (!walkTape(source.blocks(), tapeName, run.settings, run.counter, *run.output, run.sink,
                    &readToTheEnd)) {
        run.allGood = false;
      }
      if (!readToTheEnd) run.wholeTapes = false;
    }
  }
  FileError closeError;
  input->file().close(&closeError);  // nothing was written to it
  return going;
}

// Reads `tapes` one after another into one output, each under a line that
// names it when `named`, and completes the output. Returns true when every
// tape was read to its end and every pair became its file.
bool splitInto(std::span<const std::string> tapes, bool named, const SplitSettings& settings,
               FileSystem& files, SplitSink& sink, std::unique_ptr<SplitInput> opened) {
  Run run{settings, files, sink, tapes, makePairOutput(settings, files), {}};
  for (const std::string& tape : tapes) {
    if (named) sink.tape(tape);
    if (!readTape(tape, std::move(opened), run)) return false;
  }
  // No tape could be walked: there is nothing to complete.
  if (!run.walked) return false;
  // A disk image takes what the walks found, as the files of a split do.
  return run.output->finish(run.wholeTapes, sink) && run.allGood;
}

}  // namespace

bool splitTape(const SplitSettings& settings, FileSystem& files, SplitSink& sink,
               std::unique_ptr<SplitInput> opened) {
  FileError error;
  if (settings.directory && !files.isDirectory(*settings.directory, &error)) {
    sink.failure({SplitFailure::Kind::NoDirectory, *settings.directory, error});
    return false;
  }
  std::vector<std::string> tapes = {settings.tapeName};
  tapes.insert(tapes.end(), settings.furtherTapes.begin(), settings.furtherTapes.end());
  const bool named = tapes.size() > 1;
  if (settings.image || settings.tap) {
    return splitInto(tapes, named, settings, files, sink, std::move(opened));
  }
  // Without an image several tapes are only listed, each as its own split
  // would list it, its names counted from the start.
  bool allGood = true;
  for (const std::string& tape : tapes) {
    if (!splitInto(std::span(&tape, 1), named, settings, files, sink, std::move(opened))) {
      allGood = false;
    }
  }
  return allGood;
}

}  // namespace zx
