// Fuzz target: the tape splitter's walk over a TAP image, its naming and its
// pair loop, on in-memory files. The first input byte picks the settings and
// the size of the file reader's buffer, the second the length of an output
// name parameter that follows it (and whether a word after it gives the byte
// count at which reading the tape file fails); the rest is the tape.
// The properties: every entry lies inside the tape and follows the one before
// it; a pair is exactly a header block and the block that matches its length,
// with its data area holding the tape's bytes; the walk over a file read in
// pieces is the walk over the bytes in memory, and a file whose reading fails
// walks as the bytes that arrived and reports the failure; every file name
// built is non-empty, holds no "/" and no NUL byte, is never "." or "..", and
// tells every counter value apart; every Hobeta file written is a header with
// a correct checksum and a data area of at most 65280 bytes. With bit 5 of
// the second byte the first pair's output name is a second name of the tape,
// with bit 6 a symbolic link to another file: the tape and that file are
// never written, the tape's name stays, and the link is replaced; with bit 7
// it is no regular file (a device or FIFO with bit 6, else a socket), which
// is refused as such and left as it is. Walked keeping headerless blocks,
// the entries are the same, those blocks with the data and area of a pair.
// Split again without clobbering, over what the first split left, every
// pair that gets a file is refused and nothing changes.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/hobeta.hpp"
#include "formats/tap.hpp"
#include "formats/tzx.hpp"
#include "fuzz/check.hpp"
#include "platform/buffered_input.hpp"
#include "platform/files.hpp"
#include "reelcut/pair_names.hpp"
#include "reelcut/split_settings.hpp"
#include "reelcut/split_tape.hpp"
#include "reelcut/tape_blocks.hpp"
#include "reelcut/tape_walk.hpp"
#include "tests/support/memory_files.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kChoiceBytes = 2;
constexpr const char* kTapeName = "fuzz.tap";

struct Entry {
  zx::TapeEntry entry;
  Bytes area;  // a copy: the walk's own area lasts one step only
};

// Walks the tape file `name` of `files`, read through a buffer of `capacity`
// bytes, keeping headerless blocks when `headerless`; `*error` receives the
// read failure, if any.
std::vector<Entry> walk(zx::FileSystem& files, const std::string& name, std::size_t capacity,
                        zx::TapeEnd* end, zx::FileError* error, bool headerless = false) {
  std::vector<Entry> entries;
  const std::unique_ptr<zx::InputFile> file = files.openRead(name, error);
  FUZZ_CHECK(file != nullptr);
  zx::BufferedInput input(*file, capacity);
  zx::TapBlockReader blocks(input);
  zx::TapeWalker walker(blocks, headerless);
  zx::TapeEntry entry;
  while (walker.next(&entry)) {
    entries.push_back({entry, Bytes(entry.dataArea.begin(), entry.dataArea.end())});
    entries.back().entry.dataArea = {};
  }
  *end = walker.end();
  *error = blocks.error();
  return entries;
}

bool sameEntry(const Entry& a, const Entry& b) {
  const zx::TapeEntry& x = a.entry;
  const zx::TapeEntry& y = b.entry;
  return x.kind == y.kind && x.offset == y.offset && x.end == y.end && x.header == y.header &&
         x.dataFlag == y.dataFlag && x.tooLong == y.tooLong && x.cut == y.cut &&
         x.otherLength == y.otherLength && x.otherFlag == y.otherFlag && a.area == b.area;
}

void checkName(const std::string& name) {
  FUZZ_CHECK(!name.empty());
  FUZZ_CHECK(name.find('/') == std::string::npos);
  FUZZ_CHECK(name.find('\0') == std::string::npos);
  FUZZ_CHECK(name != "." && name != "..");
}

// Checks one entry against the tape bytes it was taken from.
void checkEntry(std::span<const std::uint8_t> tape, const Entry& e, std::uint64_t expectedOffset) {
  const zx::TapeEntry& entry = e.entry;
  FUZZ_CHECK(entry.offset == expectedOffset);
  FUZZ_CHECK(entry.offset < entry.end && entry.end <= tape.size());
  const std::size_t at = static_cast<std::size_t>(entry.offset);
  const std::uint16_t blockLength = zx::readWord(tape, at);
  if (entry.kind == zx::TapeEntry::Kind::Other) {
    FUZZ_CHECK(entry.otherLength == (blockLength >= 2 ? blockLength - 2u : 0u));
    // Only whole blocks are other entries.
    FUZZ_CHECK(entry.end == at + 2 + blockLength);
    FUZZ_CHECK(entry.otherFlag == (blockLength >= 1 ? tape[at + 2] : 0));
    return;
  }
  // A pair: a header block of 19 with flag 0, then a block of length + 2.
  FUZZ_CHECK(blockLength == zx::kTapHeaderBlockLength && tape[at + 2] == zx::kTapFlagHeader);
  const zx::TapeHeader header = zx::decodeTapeHeader(tape.subspan(at + 3, zx::kTapeHeaderSize));
  FUZZ_CHECK(header == entry.header);
  FUZZ_CHECK(zx::readWord(tape, at + 21) == std::uint32_t{header.length} + 2);
  const std::size_t dataAt =
      at + zx::kTapLengthWordSize + zx::kTapHeaderBlockLength + zx::kTapLengthWordSize + 1;
  const std::size_t wholeEnd = dataAt + header.length + 1;
  FUZZ_CHECK(entry.cut == (wholeEnd > tape.size()));
  FUZZ_CHECK(entry.end == std::min(wholeEnd, tape.size()));
  FUZZ_CHECK(entry.dataFlag == (dataAt - 1 < tape.size() ? tape[dataAt - 1] : 0));
  FUZZ_CHECK(entry.tooLong == (header.length > zx::kHobetaMaxLength));
  if (entry.tooLong) {
    FUZZ_CHECK(e.area.empty());
    return;
  }
  FUZZ_CHECK(e.area.size() == zx::hobetaSectors(header.length) * zx::kHobetaSectorSize);
  FUZZ_CHECK(e.area.size() <= zx::kHobetaMaxLength);
  // The data, then the block's checksum byte where the sector has room, then
  // zeros; bytes past the end of the tape read as zeros.
  for (std::size_t i = 0; i < e.area.size(); ++i) {
    const std::size_t from = dataAt + i;
    const std::uint8_t want = i <= header.length && from < tape.size() ? tape[from] : 0;
    FUZZ_CHECK(e.area[i] == want);
  }
}

class ListSink : public zx::SplitSink {
 public:
  void pair(const zx::TapeHeader& header) override { pairs.push_back(header); }
  void other(std::uint32_t length, std::uint8_t flag) override { others.push_back({length, flag}); }
  void recording(std::string_view, std::uint32_t) override { ++recordings; }
  void failure(const zx::SplitFailure& failure) override {
    failures.push_back(failure.kind);
    reports.push_back(failure);
  }
  std::vector<zx::TapeHeader> pairs;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> others;
  std::vector<zx::SplitFailure::Kind> failures;
  std::vector<zx::SplitFailure> reports;
  std::size_t recordings = 0;  // a TAP image has none
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kChoiceBytes) return 0;
  const std::span<const std::uint8_t> input(data, size);
  const std::uint8_t choice = input[0];
  const std::size_t parameterLength = std::min<std::size_t>(input[1] % 16, size - kChoiceBytes);
  const auto parameterBytes = input.subspan(kChoiceBytes, parameterLength);
  std::span<const std::uint8_t> tape = input.subspan(kChoiceBytes + parameterLength);
  // With bit 4 of the second byte, a word after the parameter gives the byte
  // count at which reading the tape file fails.
  const bool failRead = (input[1] & 0x10) != 0 && tape.size() >= 2;
  std::size_t failAt = 0;
  if (failRead) {
    failAt = zx::readWord(tape, 0);
    tape = tape.subspan(2);
  }

  // The settings as the command line gives them: the tape alone, "/n" and
  // the tape, or the tape and an output name of any bytes.
  std::vector<std::string> parameters;
  const std::string outputName(parameterBytes.begin(), parameterBytes.end());
  switch (choice & 3) {
    case 0:
      parameters = {kTapeName};
      break;
    case 1:
      parameters = {"/n", kTapeName};
      break;
    case 2:
      parameters = {kTapeName, outputName};
      break;
    default:
      parameters = {"x", kTapeName, outputName};
      break;
  }
  const zx::CommandLine line = zx::parseCommandLine(parameters);
  FUZZ_CHECK(line.outcome == zx::CommandLineOutcome::Split);
  const zx::SplitSettings& settings = line.settings;
  FUZZ_CHECK(settings.tapeName == kTapeName);
  FUZZ_CHECK(settings.customName.size() <= zx::kCustomNameCapacity);
  FUZZ_CHECK(settings.customName.find_first_of("/\\:.") == std::string::npos);

  // The walk over the bytes, checked entry by entry.
  zx::MemoryFileSystem files;
  files.files[kTapeName] = Bytes(tape.begin(), tape.end());
  zx::TapeEnd wholeEnd = zx::TapeEnd::Complete;
  zx::FileError error;
  const std::vector<Entry> entries =
      walk(files, kTapeName, zx::kInputBufferSize, &wholeEnd, &error);
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    checkEntry(tape, entries[i], offset);
    offset = entries[i].entry.end;
    // Only a cut pair's data block ends the walk with an entry.
    if (entries[i].entry.cut) FUZZ_CHECK(i + 1 == entries.size());
  }
  FUZZ_CHECK(wholeEnd != zx::TapeEnd::ReadFailed);
  if (wholeEnd == zx::TapeEnd::Complete) FUZZ_CHECK(offset == tape.size());
  if (wholeEnd == zx::TapeEnd::Cut) FUZZ_CHECK(!tape.empty());

  // Kept, the headerless blocks are the same entries: each a whole data
  // block (flag 0xFF) that no header block stands right before, its area the
  // block's bytes as a pair's would be; every other entry is as it was.
  {
    zx::TapeEnd keptEnd = zx::TapeEnd::Complete;
    const std::vector<Entry> kept =
        walk(files, kTapeName, zx::kInputBufferSize, &keptEnd, &error, true);
    FUZZ_CHECK(keptEnd == wholeEnd);
    FUZZ_CHECK(kept.size() == entries.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const zx::TapeEntry& k = kept[i].entry;
      const zx::TapeEntry& e = entries[i].entry;
      const bool afterHeader = i > 0 && entries[i - 1].entry.kind == zx::TapeEntry::Kind::Other &&
                               entries[i - 1].entry.otherFlag == zx::kTapFlagHeader &&
                               entries[i - 1].entry.otherLength == zx::kTapeHeaderSize;
      const std::size_t at = static_cast<std::size_t>(e.offset);
      const bool dataBlock = e.kind == zx::TapeEntry::Kind::Other && zx::readWord(tape, at) >= 2 &&
                             tape[at + 2] == zx::kTapFlagData;
      FUZZ_CHECK(k.headerless == (dataBlock && !afterHeader));
      FUZZ_CHECK(k.kind == e.kind && k.offset == e.offset && k.end == e.end &&
                 k.otherLength == e.otherLength && k.otherFlag == e.otherFlag);
      if (!k.headerless) {
        FUZZ_CHECK(sameEntry(kept[i], entries[i]));
        continue;
      }
      FUZZ_CHECK(k.tooLong == (k.otherLength > zx::kHobetaMaxLength));
      if (k.tooLong) continue;
      const auto data = tape.subspan(at + 3, k.otherLength);
      FUZZ_CHECK(kept[i].area == zx::hobetaDataArea(data, tape[at + 3 + k.otherLength]));
    }
  }

  // The same walk over a file read in pieces.
  const std::size_t pieces = 1 + (choice >> 2) * 3;
  {
    zx::TapeEnd piecesEnd = zx::TapeEnd::Complete;
    const std::vector<Entry> again = walk(files, kTapeName, pieces, &piecesEnd, &error);
    FUZZ_CHECK(piecesEnd == wholeEnd);
    FUZZ_CHECK(again.size() == entries.size());
    for (std::size_t i = 0; i < again.size(); ++i) FUZZ_CHECK(sameEntry(again[i], entries[i]));
  }

  // A file whose reading fails after `failAt` bytes walks as the bytes that
  // did arrive, and the walk ends reporting the failure when it needed more.
  if (failRead) {
    zx::MemoryFileSystem failing;
    failing.files[kTapeName] = Bytes(tape.begin(), tape.end());
    failing.failReadsAfter(kTapeName, failAt, EIO);
    failing.files["arrived.tap"] = Bytes(
        tape.begin(), tape.begin() + static_cast<std::ptrdiff_t>(std::min(failAt, tape.size())));
    zx::TapeEnd failedEnd = zx::TapeEnd::Complete;
    zx::FileError failure;
    const std::vector<Entry> got = walk(failing, kTapeName, pieces, &failedEnd, &failure);
    zx::TapeEnd arrivedEnd = zx::TapeEnd::Complete;
    const std::vector<Entry> want =
        walk(failing, "arrived.tap", zx::kInputBufferSize, &arrivedEnd, &error);
    FUZZ_CHECK(got.size() == want.size());
    for (std::size_t i = 0; i < got.size(); ++i) FUZZ_CHECK(sameEntry(got[i], want[i]));
    FUZZ_CHECK(failedEnd == arrivedEnd || failedEnd == zx::TapeEnd::ReadFailed);
    if (failAt < tape.size()) FUZZ_CHECK(failedEnd == zx::TapeEnd::ReadFailed);
    if (failedEnd == zx::TapeEnd::ReadFailed) FUZZ_CHECK(failure.err == EIO);
  }

  // The names of every pair, and of every counter value for the first one.
  zx::NameCounter counter;
  std::size_t pairCount = 0;
  std::size_t tooLongPairs = 0;
  bool allWritable = true;
  std::string firstName;
  bool firstTooLong = false;
  for (const Entry& e : entries) {
    if (e.entry.kind != zx::TapeEntry::Kind::Pair) continue;
    const zx::PairNames names = zx::makeNames(e.entry.header, settings, counter);
    checkName(names.fileName);
    FUZZ_CHECK(names.built[7] == counter.value && names.built[8] == '.');
    FUZZ_CHECK(names.eighthNameByte == (settings.numbered ? counter.value : ' '));
    if (pairCount++ == 0) {
      firstName = names.fileName;
      firstTooLong = e.entry.tooLong;
      std::set<std::string> seen;
      auto built = names.built;
      for (int c = 0; c < 256; ++c) {
        built[7] = static_cast<std::uint8_t>(c);
        const std::string name = zx::cleanFileName(built);
        checkName(name);
        seen.insert(name);
      }
      FUZZ_CHECK(seen.size() == 256);
    }
    if (e.entry.tooLong) {
      allWritable = false;
      ++tooLongPairs;
    }
  }

  // A tape that begins with the TZX signature is read as a TZX image,
  // whatever its name (that reading has a target of its own: tzx_split),
  // and one whose content is an SCL or TRD image as that image.
  if (zx::isTzxSignature(tape)) return 0;
  if (zx::inputKindOf(tape.first(std::min(tape.size(), zx::kInputKindHead)), kTapeName) !=
      zx::InputKind::Tap) {
    return 0;
  }

  // Names planted at the first pair's output name.
  constexpr const char* kVictim = "victim";
  const Bytes victim = {0x56};
  using Special = zx::MemoryFileSystem::Special;
  const bool specialPlanted = (input[1] & 0x80) != 0 && pairCount > 0;
  const Special specialKind = (input[1] & 0x40) != 0 ? Special::Device : Special::Other;
  const bool tapeLinked = !specialPlanted && (input[1] & 0x20) != 0 && pairCount > 0;
  const bool victimLinked =
      !specialPlanted && !tapeLinked && (input[1] & 0x40) != 0 && pairCount > 0;
  if (specialPlanted) {
    files.special(firstName, specialKind);
    if (!firstTooLong) allWritable = false;  // that pair gets no file
  }
  if (tapeLinked) {
    files.link(firstName, kTapeName);
    if (!firstTooLong) allWritable = false;  // that pair gets no file
  }
  if (victimLinked) {
    files.files[kVictim] = victim;
    files.symlink(firstName, kVictim);
  }

  // The pair loop: what it lists, what it writes, and what it reports.
  ListSink sink;
  const bool whole = zx::splitTape(settings, files, sink);
  FUZZ_CHECK(sink.pairs.size() == pairCount);
  FUZZ_CHECK(sink.pairs.size() + sink.others.size() == entries.size());
  FUZZ_CHECK(sink.recordings == 0);
  FUZZ_CHECK(whole == (allWritable && wholeEnd == zx::TapeEnd::Complete));
  FUZZ_CHECK(whole == sink.failures.empty());
  std::size_t written = 0;
  FUZZ_CHECK(files.pendingReplacements == 0);
  if (tapeLinked) {
    FUZZ_CHECK(files.resolve(firstName) == kTapeName);
    const bool refused = std::find(sink.failures.begin(), sink.failures.end(),
                                   zx::SplitFailure::Kind::IsTheTape) != sink.failures.end();
    FUZZ_CHECK(refused == !firstTooLong);
  }
  if (specialPlanted) {
    // Not even a device takes a Hobeta file: it is neither written nor
    // replaced.
    FUZZ_CHECK(files.specials.size() == 1 && files.specials[firstName] == specialKind);
    FUZZ_CHECK(files.inPlace.empty() && files.files.count(firstName) == 0);
    const bool refused =
        std::any_of(sink.reports.begin(), sink.reports.end(), [&](const zx::SplitFailure& f) {
          return f.kind == zx::SplitFailure::Kind::CannotWrite && f.fileName == firstName &&
                 f.error.notRegularFile && f.error.err == 0;
        });
    FUZZ_CHECK(refused == !firstTooLong);
  }
  if (victimLinked) {
    FUZZ_CHECK(files.files[kVictim] == victim);
    FUZZ_CHECK(firstTooLong == (files.aliases.count(firstName) == 1));
    files.files.erase(kVictim);
  }
  for (const auto& [name, bytes] : files.files) {
    if (name == kTapeName) continue;
    ++written;
    checkName(name);
    FUZZ_CHECK(bytes.size() >= zx::kHobetaHeaderSize);
    const zx::HobetaHeader header = zx::decodeHobetaHeader(bytes);
    FUZZ_CHECK(header.checksum == zx::hobetaChecksum(bytes));
    FUZZ_CHECK(header.areaSize <= zx::kHobetaMaxLength && header.areaSize % 256 == 0);
    FUZZ_CHECK(bytes.size() == zx::kHobetaHeaderSize + header.areaSize);
  }
  FUZZ_CHECK(written <= pairCount);
  FUZZ_CHECK(files.files[kTapeName] == Bytes(tape.begin(), tape.end()));

  // Without clobbering, over what the split left: every name a pair takes
  // now stands (its own file, an earlier pair's, the tape's link or the
  // special file), so every pair that gets a file is refused, and nothing
  // changes.
  {
    zx::SplitSettings noClobber = settings;
    noClobber.noClobber = true;
    const zx::MemoryFileSystem before = files;
    ListSink again;
    const bool wholeAgain = zx::splitTape(noClobber, files, again);
    FUZZ_CHECK(files.files == before.files && files.aliases == before.aliases &&
               files.specials == before.specials && files.inPlace.empty());
    FUZZ_CHECK(again.pairs == sink.pairs && again.others == sink.others);
    std::size_t refused = 0;
    for (const zx::SplitFailure& f : again.reports) {
      if (f.kind == zx::SplitFailure::Kind::IsTheTape) {
        FUZZ_CHECK(tapeLinked && f.fileName == firstName);
        ++refused;
      } else if (f.kind == zx::SplitFailure::Kind::CannotWrite) {
        FUZZ_CHECK(!f.earlierPair && f.error.op == zx::FileOp::Create);
        FUZZ_CHECK(f.error.err == EEXIST || (specialPlanted && f.error.notRegularFile));
        ++refused;
      }
    }
    FUZZ_CHECK(refused == pairCount - tooLongPairs);
    FUZZ_CHECK(wholeAgain == again.failures.empty());
    FUZZ_CHECK(wholeAgain == (pairCount == 0 && wholeEnd == zx::TapeEnd::Complete));
  }
  return 0;
}
