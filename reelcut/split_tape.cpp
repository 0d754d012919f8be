// The pair loop of the tape splitter: a tape's blocks walked in pairs, each
// pair named and handed to the output the settings choose.
#include "reelcut/split_tape.hpp"

#include <memory>
#include <span>
#include <string>

#include "formats/hobeta.hpp"
#include "reelcut/pair_names.hpp"
#include "reelcut/pair_output.hpp"
#include "reelcut/tape_source.hpp"
#include "reelcut/tape_walk.hpp"

namespace zx {
namespace {

// Hands `pair` to `output` as the next file of the run. Returns false when it
// gets none.
bool splitPair(const TapeEntry& pair, const SplitSettings& settings, NameCounter& counter,
               PairOutput& output, SplitSink& sink) {
  const TapeHeader& header = pair.header;
  sink.pair(header);
  // A pair that gets no file still uses up its counter value.
  const PairNames names = makeNames(header, settings, counter);
  const std::string path =
      settings.directory ? pathInDirectory(*settings.directory, names.fileName) : names.fileName;
  if (pair.tooLong) {
    sink.failure({SplitFailure::Kind::TooLong, path, {}});
    return false;
  }
  const HobetaHeader hobeta = buildHobetaHeader(header.type, std::span(header.name).first<7>(),
                                                header.length, header.start1, names.eighthNameByte);
  return output.place(path, names, hobeta, pair.dataArea, sink);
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
// handing each pair to `output`. Returns true when the tape was read to its
// end and every pair got its file; `*readToTheEnd` tells the first.
bool walkTape(BlockReader& blocks, const std::string& tapeName, const SplitSettings& settings,
              PairOutput& output, SplitSink& sink, bool* readToTheEnd) {
  TapeWalker walker(blocks);
  NameCounter counter;
  bool allGood = true;
  TapeEntry entry;
  while (walker.next(&entry)) {
    switch (entry.kind) {
      case TapeEntry::Kind::Other:
        sink.other(entry.otherLength, entry.otherFlag);
        break;
      case TapeEntry::Kind::Recording:
        sink.recording(entry.recordingKind, entry.recordingLength);
        break;
      case TapeEntry::Kind::Pair:
        if (!splitPair(entry, settings, counter, output, sink)) allGood = false;
        break;
    }
  }
  *readToTheEnd = reportEnd(walker, blocks, tapeName, sink);
  return *readToTheEnd && allGood;
}

// Makes `output` ready for the open tape `tape` and walks the tape into it.
// Returns false when the output or the tape's format refuses the tape before
// its walk (the reason handed to `sink`); else true, with `*allGood` telling
// whether the tape was read to its end and every pair got its file, and
// `*readToTheEnd` the first.
bool walkInto(InputFile& tape, const SplitSettings& settings, PairOutput& output, SplitSink& sink,
              bool* allGood, bool* readToTheEnd) {
  FileId tapeId;
  const bool tapeKnown = tape.id(&tapeId);
  if (!output.begin(tapeKnown ? &tapeId : nullptr, sink)) return false;
  TapeSource source(tape);
  SplitFailure refused{SplitFailure::Kind::BadTzxHeader, settings.tapeName, {}};
  if (!source.open(settings.tapeName, &refused.tzxHeader, &refused.tzxVersion)) {
    sink.failure(refused);
    return false;
  }
  *allGood = walkTape(source.blocks(), settings.tapeName, settings, output, sink, readToTheEnd);
  return true;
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
  const std::unique_ptr<PairOutput> output = makePairOutput(settings, files);
  bool allGood = false;
  bool readToTheEnd = false;
  const bool walked = walkInto(*tape, settings, *output, sink, &allGood, &readToTheEnd);
  FileError closeError;
  tape->close(&closeError);  // nothing was written to it
  if (!walked) return false;
  // A disk image takes what the walk found, as the files of a split do.
  return output->finish(readToTheEnd, sink) && allGood;
}

}  // namespace zx
