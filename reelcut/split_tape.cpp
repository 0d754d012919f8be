// The pair loop of the tape splitter: a tape's blocks walked in pairs, each
// pair named and handed to the output the settings choose.
#include "reelcut/split_tape.hpp"

#include <memory>
#include <span>
#include <string>
#include <vector>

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
  PairFile file{header, pair.data, pair.dataChecksum, {}, pair.dataArea};
  file.hobeta = buildHobetaHeader(header.type, std::span(header.name).first<7>(), header.length,
                                  header.start1, names.eighthNameByte);
  return output.place(path, names, file, sink);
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
  TapeWalker walker(blocks);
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

// Reads the tape `tapeName` into the run's output; a tape that cannot be
// opened or read is reported and ends nothing but itself. Returns false when
// the output refuses the tapes before the first walk: the run ends.
bool readTape(const std::string& tapeName, Run& run) {
  FileError error;
  std::unique_ptr<InputFile> tape = run.files.openRead(tapeName, &error);
  if (!tape) {
    run.sink.failure({SplitFailure::Kind::TapeOpen, tapeName, error});
    run.allGood = false;
    run.wholeTapes = false;
    return true;
  }
  bool going = run.begun || beginOutput(*tape, tapeName, run);
  if (going) {
    TapeSource source(*tape);
    SplitFailure refused{SplitFailure::Kind::BadTzxHeader, tapeName, {}};
    if (!source.open(tapeName, &refused.tzxHeader, &refused.tzxVersion)) {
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
  tape->close(&closeError);  // nothing was written to it
  return going;
}

// Reads `tapes` one after another into one output, each under a line that
// names it when `named`, and completes the output. Returns true when every
// tape was read to its end and every pair became its file.
bool splitInto(std::span<const std::string> tapes, bool named, const SplitSettings& settings,
               FileSystem& files, SplitSink& sink) {
  Run run{settings, files, sink, tapes, makePairOutput(settings, files), {}};
  for (const std::string& tape : tapes) {
    if (named) sink.tape(tape);
    if (!readTape(tape, run)) return false;
  }
  // No tape could be walked: there is nothing to complete.
  if (!run.walked) return false;
  // A disk image takes what the walks found, as the files of a split do.
  return run.output->finish(run.wholeTapes, sink) && run.allGood;
}

}  // namespace

bool splitTape(const SplitSettings& settings, FileSystem& files, SplitSink& sink) {
  FileError error;
  if (settings.directory && !files.isDirectory(*settings.directory, &error)) {
    sink.failure({SplitFailure::Kind::NoDirectory, *settings.directory, error});
    return false;
  }
  std::vector<std::string> tapes = {settings.tapeName};
  tapes.insert(tapes.end(), settings.furtherTapes.begin(), settings.furtherTapes.end());
  const bool named = tapes.size() > 1;
  if (settings.image) return splitInto(tapes, named, settings, files, sink);
  // Without an image several tapes are only listed, each as its own split
  // would list it, its names counted from the start.
  bool allGood = true;
  for (const std::string& tape : tapes) {
    if (!splitInto(std::span(&tape, 1), named, settings, files, sink)) allGood = false;
  }
  return allGood;
}

}  // namespace zx
