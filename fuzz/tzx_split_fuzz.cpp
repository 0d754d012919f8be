// Fuzz target: the tape splitter on a TZX tape: the streaming block reader,
// the pairing and the pair loop, on in-memory files. The first input byte
// picks the mode and the size of the file reader's buffer.
//   Even: the rest is a TZX file (with bit 1 set, the blocks after a valid
//   file header of version 1.20). With bit 2, a word before it gives the
//   byte count at which reading the file fails.
//   Odd: the rest is a TAP image, whose blocks are wrapped one by one in
//   standard, turbo or pure data blocks, silent blocks of every kind between
//   them as the second byte picks.
// The properties: the walk ends, never reads past the end (AddressSanitizer)
// and takes every id; its entries lie inside the file, one after another;
// it is the walk that the pairing makes of the blocks the format library's
// in-memory walk finds, with the same end (unknown id and offset included);
// read in pieces, or failing part way, it walks as the bytes that arrived;
// a TAP image wrapped in TZX blocks walks, lists and splits exactly as the
// TAP image itself; and split into a disk image, the tape lists as before,
// an image that stood is replaced only when the tape was read to its end
// (else it stays, and the run says so), and an image made where none stood,
// or written to a device at the name, holds every pair that found room,
// whole tape or not.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/disk_image.hpp"
#include "formats/tap.hpp"
#include "formats/tzx.hpp"
#include "fuzz/check.hpp"
#include "platform/buffered_input.hpp"
#include "platform/files.hpp"
#include "reelcut/split_settings.hpp"
#include "reelcut/split_tape.hpp"
#include "reelcut/tape_blocks.hpp"
#include "reelcut/tape_walk.hpp"
#include "reelcut/tzx_blocks.hpp"
#include "tests/support/memory_files.hpp"
#include "tests/support/tzx_builder.hpp"
#include "tests/support/tzx_walk.hpp"

namespace {

// The settings of a plain split of `tape`: numbered, named from the tape.
zx::SplitSettings settingsFor(const std::string& tape) {
  zx::SplitSettings settings;  // field by field: a field added later keeps its default
  settings.tapeName = tape;
  return settings;
}

using Bytes = std::vector<std::uint8_t>;
using zx::test::TzxBuilder;

struct Entry {
  zx::TapeEntry entry;
  Bytes area;  // a copy: the walk's own area lasts one step only
};

struct Walk {
  std::vector<Entry> entries;
  zx::TapeEnd end = zx::TapeEnd::Complete;
  zx::UnknownBlock unknown;
  bool refused = false;  // the file header was not accepted
};

// Runs the pairing over `blocks` to its end.
void pairAll(zx::BlockReader& blocks, Walk* walk, std::size_t limit) {
  zx::TapeWalker walker(blocks);
  zx::TapeEntry entry;
  while (walker.next(&entry)) {
    walk->entries.push_back({entry, Bytes(entry.dataArea.begin(), entry.dataArea.end())});
    walk->entries.back().entry.dataArea = {};
    // Every entry takes at least a byte: the walk cannot go round forever.
    FUZZ_CHECK(walk->entries.size() <= limit);
  }
  FUZZ_CHECK(!walker.next(&entry));
  walk->end = walker.end();
  if (walk->end == zx::TapeEnd::UnknownBlock) walk->unknown = blocks.unknownBlock();
}

// Walks the file `name` of `files` with the TZX block reader, read through a
// buffer of `capacity` bytes.
Walk walkTzxFile(zx::FileSystem& files, const std::string& name, std::size_t capacity,
                 std::size_t size, zx::FileError* error) {
  Walk walk;
  const std::unique_ptr<zx::InputFile> file = files.openRead(name, error);
  FUZZ_CHECK(file != nullptr);
  zx::BufferedInput input(*file, capacity);
  zx::TzxBlockReader blocks(input);
  walk.refused = blocks.readHeader(nullptr) != zx::TzxHeaderCheck::Accepted;
  pairAll(blocks, &walk, size);
  *error = blocks.error();
  return walk;
}

Walk walkTapFile(zx::FileSystem& files, const std::string& name, std::size_t size) {
  Walk walk;
  zx::FileError error;
  const std::unique_ptr<zx::InputFile> file = files.openRead(name, &error);
  FUZZ_CHECK(file != nullptr);
  zx::BufferedInput input(*file);
  zx::TapBlockReader blocks(input);
  pairAll(blocks, &walk, size + 1);
  return walk;
}

bool sameEntry(const Entry& a, const Entry& b, bool offsets) {
  const zx::TapeEntry& x = a.entry;
  const zx::TapeEntry& y = b.entry;
  if (offsets && (x.offset != y.offset || x.end != y.end)) return false;
  return x.kind == y.kind && x.header == y.header && x.dataFlag == y.dataFlag &&
         x.tooLong == y.tooLong && x.cut == y.cut && x.otherLength == y.otherLength &&
         x.otherFlag == y.otherFlag && x.recordingKind == y.recordingKind &&
         x.recordingLength == y.recordingLength && a.area == b.area;
}

bool sameWalk(const Walk& a, const Walk& b, bool offsets) {
  if (a.entries.size() != b.entries.size() || a.end != b.end || a.refused != b.refused) {
    return false;
  }
  if (a.end == zx::TapeEnd::UnknownBlock &&
      (a.unknown.id != b.unknown.id || (offsets && a.unknown.offset != b.unknown.offset))) {
    return false;
  }
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    if (!sameEntry(a.entries[i], b.entries[i], offsets)) return false;
  }
  return true;
}

// The blocks that the reference walk over the whole file finds, as a block
// reader: what the streaming reader must match.
class ReferenceReader : public zx::BlockReader {
 public:
  explicit ReferenceReader(std::span<const std::uint8_t> file) {
    result_ = zx::test::walkTzx(file, [&](const zx::test::TzxBlock& block) {
      if (block.kind() != zx::TzxBlockClass::Silent) blocks_.push_back(block);
    });
    refused_ = result_.end == zx::test::TzxWalkEnd::BadSignature ||
               result_.end == zx::test::TzxWalkEnd::UnsupportedVersion ||
               (result_.end == zx::test::TzxWalkEnd::Cut && result_.offset == 0);
  }
  bool refused() const { return refused_; }

  bool next(zx::Frame* frame) override {
    if (over_ || !skipBody()) return false;
    if (next_ == blocks_.size()) return finish();
    const zx::test::TzxBlock& block = blocks_[next_++];
    *frame = zx::Frame{};
    frame->offset = block.offset;
    frame->blockLength = static_cast<std::uint32_t>(block.length);
    position_ = block.offset + 1 + block.fixed.size();
    body_ = block.body;
    if (block.kind() == zx::TzxBlockClass::Recording) {
      frame->kind = zx::Frame::Kind::Recording;
      frame->recording = block.rule->name;
      cut_ = block.cut;
      return true;
    }
    cut_ = block.cut;
    if (block.length == 0) return true;
    if (body_.empty()) {
      frame->flagMissing = true;
      over_ = true;
      end_ = zx::TapeEnd::Cut;
      return true;
    }
    frame->flag = body_[0];
    body_ = body_.subspan(1);
    ++position_;
    return true;
  }
  std::size_t readBody(std::span<std::uint8_t> out) override {
    const std::size_t got = std::min(out.size(), body_.size());
    std::copy_n(body_.begin(), got, out.begin());
    body_ = body_.subspan(got);
    position_ += got;
    if (body_.empty() && cut_ && got < out.size()) stopCut();
    return got;
  }
  bool skipBody() override {
    position_ += body_.size();
    body_ = {};
    if (cut_) {
      stopCut();
      return false;
    }
    return true;
  }
  std::uint64_t position() const override { return position_; }
  zx::TapeEnd end() const override { return end_; }
  const zx::FileError& error() const override { return error_; }
  zx::UnknownBlock unknownBlock() const override { return {result_.id, result_.offset}; }

 private:
  bool finish() {
    over_ = true;
    switch (result_.end) {
      case zx::test::TzxWalkEnd::UnknownId:
        end_ = zx::TapeEnd::UnknownBlock;
        break;
      case zx::test::TzxWalkEnd::Cut:
        end_ = zx::TapeEnd::Cut;
        break;
      default:
        break;
    }
    return false;
  }
  void stopCut() {
    over_ = true;
    cut_ = false;
    end_ = zx::TapeEnd::Cut;
  }

  zx::test::TzxWalkResult result_;
  std::vector<zx::test::TzxBlock> blocks_;
  std::size_t next_ = 0;
  std::span<const std::uint8_t> body_;
  std::uint64_t position_ = 0;
  bool cut_ = false;
  bool over_ = false;
  bool refused_ = false;
  zx::TapeEnd end_ = zx::TapeEnd::Complete;
  zx::FileError error_;
};

// Appends silent block `which` (of 24 kinds, every silent id) to `tzx`.
void silentBlock(TzxBuilder& tzx, unsigned which) {
  switch (which % 24) {
    case 0:
      tzx.pureTone(2168, 10);
      break;
    case 1:
      tzx.pulses(2);
      break;
    case 2:
      tzx.c64(zx::kTzxC64RomData, {1, 2});
      break;
    case 3:
      tzx.c64(zx::kTzxC64TurboData, {});
      break;
    case 4:
      tzx.pause(1000);
      break;
    case 5:
      tzx.groupStart("grp");
      break;
    case 6:
      tzx.groupEnd();
      break;
    case 7:
      tzx.jump(0xFFFE);
      break;
    case 8:
      tzx.loopStart(2);
      break;
    case 9:
      tzx.loopEnd();
      break;
    case 10:
      tzx.callSequence(2);
      break;
    case 11:
      tzx.returnFromSequence();
      break;
    case 12:
      tzx.select({"ab"});
      break;
    case 13:
      tzx.stop48();
      break;
    case 14:
      tzx.signalLevel(1);
      break;
    case 15:
      tzx.textDescription("text");
      break;
    case 16:
      tzx.message("msg", 3);
      break;
    case 17:
      tzx.archiveInfo({"title"});
      break;
    case 18:
      tzx.hardwareType(1);
      break;
    case 19:
      tzx.emulationInfo();
      break;
    case 20:
      tzx.customInfo("POKEs", {1, 2});
      break;
    case 21:
      tzx.snapshot({1, 2});
      break;
    case 22:
      tzx.glue();
      break;
    default:
      tzx.pureTone(2168, 0);
      break;
  }
}

// Appends a TAP block's body (`length` bytes unless cut short) as a data
// block of the kind `pick` chooses, which declares `length` and holds what
// there is of the body.
void wrap(TzxBuilder& tzx, unsigned pick, std::size_t length, std::span<const std::uint8_t> body) {
  Bytes whole(body.begin(), body.end());
  whole.resize(length);
  switch (pick % 3) {
    case 0:
      tzx.standard(whole);
      break;
    case 1:
      tzx.turbo(whole, static_cast<std::uint8_t>(1 + pick % 8));  // used bits change nothing
      break;
    default:
      tzx.pureData(whole);
      break;
  }
  tzx.cut(length - body.size());
}

// The TAP image `tap` as a TZX image: each block wrapped as `kinds` picks,
// silent blocks between them; cut where the TAP image is cut.
Bytes tapToTzx(std::span<const std::uint8_t> tap, std::uint8_t kinds) {
  TzxBuilder tzx;
  std::size_t at = 0;
  unsigned n = 0;
  while (at + zx::kTapLengthWordSize <= tap.size()) {
    const std::size_t length = zx::readWord(tap, at);
    const std::size_t from = at + zx::kTapLengthWordSize;
    const std::size_t held = std::min(length, tap.size() - from);
    if ((kinds >> (n % 8)) & 1) silentBlock(tzx, kinds + n * 7);
    wrap(tzx, kinds + n, length, tap.subspan(from, held));
    ++n;
    if (held < length) return tzx.bytes();
    at = from + length;
  }
  if ((kinds & 0x80) != 0) silentBlock(tzx, n);
  // A lone byte at the end is half a length word: the data block's fixed
  // part is cut in the same way, after the word's low byte.
  if (at < tap.size()) {
    const std::size_t low = tap[at];
    tzx.standard(Bytes(low, 0)).cut(low + 1);
  }
  return tzx.bytes();
}

// Keeps what the pair loop reports, with the tape's name left out.
class EventSink : public zx::SplitSink {
 public:
  void pair(const zx::TapeHeader& header) override {
    events.push_back("pair " + std::string(header.name.begin(), header.name.end()));
  }
  void other(std::uint32_t length, std::uint8_t flag) override {
    events.push_back("other " + std::to_string(length) + " " + std::to_string(flag));
  }
  void recording(std::string_view kind, std::uint32_t length) override {
    events.push_back(std::string(kind) + " " + std::to_string(length));
  }
  void failure(const zx::SplitFailure& failure) override {
    const bool ofTape = failure.kind != zx::SplitFailure::Kind::CannotWrite &&
                        failure.kind != zx::SplitFailure::Kind::TooLong;
    failures.push_back(failure.kind);
    failureEvents.push_back(std::to_string(static_cast<int>(failure.kind)) + " " +
                            (ofTape ? std::string() : failure.fileName) + " after " +
                            std::to_string(events.size()));
  }
  std::vector<std::string> events;  // the listing
  std::vector<zx::SplitFailure::Kind> failures;
  std::vector<std::string> failureEvents;  // with the listing entries before them
};

// Splits `file` into the disk image of `kind` at a name where the image
// `earlier` stood (none when empty) or, with `device`, a device stands, and
// checks the image against the walk `whole` and the Hobeta split's listing
// `listed`.
void checkImage(std::span<const std::uint8_t> file, const Walk& whole,
                const std::vector<std::string>& listed, zx::ImageKind kind, const Bytes& earlier,
                bool device = false) {
  const std::string image = kind == zx::ImageKind::Scl ? "disk.scl" : "disk.trd";
  zx::MemoryFileSystem files;
  files.files["t.tzx"] = Bytes(file.begin(), file.end());
  if (!earlier.empty()) files.files[image] = earlier;
  if (device) files.special(image, zx::MemoryFileSystem::Special::Device);
  zx::SplitSettings settings = settingsFor("t.tzx");
  settings.image = zx::ImageTarget{kind, image};
  EventSink sink;
  const bool good = zx::splitTape(settings, files, sink);
  FUZZ_CHECK(good == sink.failures.empty());
  FUZZ_CHECK(sink.events == listed);
  FUZZ_CHECK(files.files["t.tzx"] == Bytes(file.begin(), file.end()));
  FUZZ_CHECK(files.pendingReplacements == 0);
  using Kind = zx::SplitFailure::Kind;
  const auto kept = std::count(sink.failures.begin(), sink.failures.end(), Kind::ImageKept);
  // A tape refused by its header is not walked: nothing is made, nothing
  // replaced.
  if (whole.refused) {
    FUZZ_CHECK(kept == 0 && files.inPlace.empty());
    FUZZ_CHECK(earlier.empty() ? files.files.count(image) == 0 : files.files[image] == earlier);
    return;
  }
  const bool readToTheEnd = whole.end == zx::TapeEnd::Complete;
  if (!readToTheEnd && !earlier.empty()) {
    FUZZ_CHECK(files.files[image] == earlier);
    FUZZ_CHECK(kept == 1 && sink.failures.back() == Kind::ImageKept);
    return;
  }
  FUZZ_CHECK(kept == 0);
  // Every pair listed is in the image but for those refused on the way.
  std::size_t refused = 0;
  for (const Kind k : sink.failures) {
    refused += k == Kind::TooLong || k == Kind::TooLongForDisk || k == Kind::NoRoom ? 1 : 0;
  }
  const std::size_t pairs = static_cast<std::size_t>(
      std::count_if(listed.begin(), listed.end(),
                    [](const std::string& event) { return event.starts_with("pair "); }));
  zx::DiskCatalogue catalogue;
  zx::DiskReadError error;
  // A device takes the image as it stands, and stays.
  FUZZ_CHECK(files.inPlace.count(image) == (device ? 1 : 0));
  FUZZ_CHECK(files.files.count(image) == (device ? 0 : 1));
  FUZZ_CHECK(
      zx::readDiskImage(device ? files.inPlace[image] : files.files[image], &catalogue, &error));
  FUZZ_CHECK((catalogue.kind == zx::DiskImageKind::Scl) == (kind == zx::ImageKind::Scl));
  FUZZ_CHECK(catalogue.entries.size() + refused == pairs);
}

// Checks the walk over `file` against the file and the reference reader.
void checkTzx(std::span<const std::uint8_t> file, std::size_t capacity, bool failRead,
              std::size_t failAt) {
  zx::MemoryFileSystem files;
  files.files["t.tzx"] = Bytes(file.begin(), file.end());
  zx::FileError error;
  const Walk whole = walkTzxFile(files, "t.tzx", zx::kInputBufferSize, file.size(), &error);
  FUZZ_CHECK(whole.end != zx::TapeEnd::ReadFailed);
  std::uint64_t at = zx::kTzxHeaderSize;
  for (std::size_t i = 0; i < whole.entries.size(); ++i) {
    const zx::TapeEntry& e = whole.entries[i].entry;
    FUZZ_CHECK(e.offset >= at && e.offset < e.end && e.end <= file.size());
    if (e.cut) FUZZ_CHECK(i + 1 == whole.entries.size());
    at = e.end;
  }
  if (whole.end == zx::TapeEnd::UnknownBlock) {
    FUZZ_CHECK(whole.unknown.offset >= at && whole.unknown.offset < file.size());
    FUZZ_CHECK(file[static_cast<std::size_t>(whole.unknown.offset)] == whole.unknown.id);
    FUZZ_CHECK(zx::tzxBlockRule(whole.unknown.id) == nullptr);
  }

  // The pairing over the blocks that the in-memory walk finds.
  ReferenceReader reference(file);
  Walk want;
  want.refused = reference.refused();
  if (!want.refused) pairAll(reference, &want, file.size());
  FUZZ_CHECK(sameWalk(whole, want, true));

  // Read in pieces.
  const Walk pieces = walkTzxFile(files, "t.tzx", capacity, file.size(), &error);
  FUZZ_CHECK(sameWalk(pieces, whole, true));

  // Failing after `failAt` bytes: the walk of the bytes that arrived, ending
  // with the failure when it needed more.
  if (failRead) {
    files.failReadsAfter("t.tzx", failAt, EIO);
    files.files["arrived.tzx"] = Bytes(
        file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(failAt, file.size())));
    zx::FileError failure;
    Walk got = walkTzxFile(files, "t.tzx", capacity, file.size(), &failure);
    const Walk arrived = walkTzxFile(files, "arrived.tzx", capacity, file.size(), &error);
    // Only a walk that stops before the failure (an unknown id, a header
    // refused whole) does not meet it.
    const bool stopsFirst = arrived.end == zx::TapeEnd::UnknownBlock ||
                            (arrived.refused && failAt >= zx::kTzxHeaderSize);
    if (failAt < file.size() && !stopsFirst) FUZZ_CHECK(got.end == zx::TapeEnd::ReadFailed);
    if (got.end == zx::TapeEnd::ReadFailed) {
      FUZZ_CHECK(failure.err == EIO);
      got.end = arrived.end;  // compared apart from the end
    }
    FUZZ_CHECK(sameWalk(got, arrived, true));
  }

  // The pair loop lists every entry of the walk, and reports how it ended;
  // an input whose content is an SCL or TRD image is read as that image.
  if (failRead) return;
  if (zx::inputKindOf(std::span(file).first(std::min(file.size(), zx::kInputKindHead)), "t.tzx") !=
      zx::InputKind::Tzx) {
    return;
  }
  EventSink sink;
  const bool good = zx::splitTape(settingsFor("t.tzx"), files, sink);
  FUZZ_CHECK(good == sink.failures.empty());
  FUZZ_CHECK(sink.events.size() == whole.entries.size());
  using Kind = zx::SplitFailure::Kind;
  const auto reported = [&](Kind kind) {
    return std::count(sink.failures.begin(), sink.failures.end(), kind);
  };
  FUZZ_CHECK(reported(Kind::BadTzxHeader) == (whole.refused ? 1 : 0));
  FUZZ_CHECK(reported(Kind::TapeCut) == (whole.end == zx::TapeEnd::Cut ? 1 : 0));
  FUZZ_CHECK(reported(Kind::UnknownBlock) == (whole.end == zx::TapeEnd::UnknownBlock ? 1 : 0));
  FUZZ_CHECK(reported(Kind::TapeRead) == 0 && reported(Kind::TapeOpen) == 0);
  for (const Entry& e : whole.entries) {
    if (e.entry.tooLong) FUZZ_CHECK(reported(Kind::TooLong) > 0);
  }

  // Into a disk image: where one stood, and where none did, of either
  // layout as the file's size picks.
  const bool odd = (file.size() & 1) != 0;
  checkImage(file, whole, sink.events, odd ? zx::ImageKind::Scl : zx::ImageKind::Trd,
             Bytes{'o', 'l', 'd'});
  checkImage(file, whole, sink.events, odd ? zx::ImageKind::Trd : zx::ImageKind::Scl, {});
  checkImage(file, whole, sink.events, zx::ImageKind::Scl, {}, true);
}

// Checks that `tap` walks, lists and splits as its TZX form.
void checkWrapped(std::span<const std::uint8_t> tap, std::uint8_t kinds, std::size_t capacity) {
  const Bytes tzx = tapToTzx(tap, kinds);
  zx::MemoryFileSystem files;
  files.files["t.tap"] = Bytes(tap.begin(), tap.end());
  files.files["t.tzx"] = tzx;
  const Walk fromTap = walkTapFile(files, "t.tap", tap.size());
  zx::FileError error;
  const Walk fromTzx = walkTzxFile(files, "t.tzx", capacity, tzx.size(), &error);
  FUZZ_CHECK(!fromTzx.refused);
  FUZZ_CHECK(sameWalk(fromTzx, fromTap, false));

  // A TAP image that begins with the TZX signature is read as a TZX image
  // by the pair loop, whatever its name.
  if (zx::isTzxSignature(tap)) return;
  // One whose content is an SCL or TRD image is read as that image.
  if (zx::inputKindOf(tap.first(std::min(tap.size(), zx::kInputKindHead)), "t.tap") !=
      zx::InputKind::Tap) {
    return;
  }
  zx::MemoryFileSystem tapFiles;
  tapFiles.files["t.tap"] = Bytes(tap.begin(), tap.end());
  EventSink tapSink;
  const bool tapGood = zx::splitTape(settingsFor("t.tap"), tapFiles, tapSink);
  tapFiles.files.erase("t.tap");
  // By its name, and by its signature under a TAP name.
  for (const char* name : {"t.tzx", "x.tap"}) {
    zx::MemoryFileSystem tzxFiles;
    tzxFiles.files[name] = tzx;
    EventSink tzxSink;
    const bool tzxGood = zx::splitTape(settingsFor(name), tzxFiles, tzxSink);
    tzxFiles.files.erase(name);
    FUZZ_CHECK(tzxGood == tapGood);
    FUZZ_CHECK(tzxSink.events == tapSink.events);
    FUZZ_CHECK(tzxSink.failureEvents == tapSink.failureEvents);
    FUZZ_CHECK(tzxFiles.files == tapFiles.files);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::span<const std::uint8_t> input(data, size);
  const std::uint8_t mode = input[0];
  const std::size_t capacity = 1 + (mode >> 3) * 5;
  if ((mode & 1) != 0) {
    checkWrapped(input.subspan(2), input[1], capacity);
    return 0;
  }
  std::span<const std::uint8_t> rest = input.subspan(1);
  const bool failRead = (mode & 4) != 0 && rest.size() >= 2;
  std::size_t failAt = 0;
  if (failRead) {
    failAt = zx::readWord(rest, 0);
    rest = rest.subspan(2);
  }
  if ((mode & 2) == 0) {
    checkTzx(rest, capacity, failRead, failAt);
    return 0;
  }
  const Bytes file = TzxBuilder().raw(Bytes(rest.begin(), rest.end())).bytes();
  checkTzx(file, capacity, failRead, failAt);
  return 0;
}
