// A TZX tape through the block reader and the pairing, from files read in
// pieces of several sizes: the blocks that carry TAP blocks pair as on a TAP
// tape, recordings are entries of their own, every other block is passed
// over, and the tape ends at an unknown id or where a block is cut. Then the
// pair loop on TZX tapes held in memory: recognition, refusals, and the same
// files as for the tape in TAP form.
#include "reelcut/tzx_blocks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/hobeta.hpp"
#include "platform/buffered_input.hpp"
#include "platform/files.hpp"
#include "reelcut/listing.hpp"
#include "reelcut/split_settings.hpp"
#include "reelcut/split_tape.hpp"
#include "reelcut/tape_blocks.hpp"
#include "reelcut/tape_walk.hpp"
#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/memory_files.hpp"
#include "tests/support/tzx_builder.hpp"

namespace zx {
namespace {

using test::patternBytes;
using test::TapeBuilder;
using test::tapeHeader;
using test::TzxBuilder;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// A TAP block's body (flag, data, checksum) carrying `header`.
Bytes headerBody(std::uint8_t type, const std::string& name, std::uint16_t length) {
  // The body is 19 bytes: the flag, 17 bytes of header and the checksum. In a standard block it
  // takes 1 + 4 + 19 = 24 bytes of tape, the step from 10 to 34 in the offsets expected further
  // down.
  return TzxBuilder::tapBody(kTapFlagHeader, test::headerData(type, name, length));
}

// The body is two bytes longer than `data`, for flag and checksum. 65533 bytes thus give a body of
// 65535, the most a TAP block's length word can hold; the cases on both sides of that limit are
// built with this.
Bytes dataBody(const Bytes& data) {
  return TzxBuilder::tapBody(kTapFlagData, data);
}

// The TAP image `tap` as a TZX image: each block's body in a standard (s),
// turbo (t) or pure data (p) block, as `kinds` picks in turn, and with
// `silent` every silent kind of block before each of them. A TAP image cut
// inside a block gives a TZX image cut as much inside the same block.
Bytes asTzx(const Bytes& tap, const std::string& kinds, bool silent) {
  TzxBuilder tzx;
  std::size_t at = 0;
  // Runs while a whole length word is left, so a tape cut between its two bytes leaves `at` short
  // of the end and fails the check after the loop.
  for (std::size_t n = 0; at + 2 <= tap.size(); ++n) {
    const std::size_t length = readWord(tap, at);
    // The bytes of the body that are really on the tape: all of them, or fewer in a last block
    // that was cut.
    const std::size_t held = std::min(length, tap.size() - at - 2);
    Bytes body(tap.begin() + static_cast<std::ptrdiff_t>(at + 2),
               tap.begin() + static_cast<std::ptrdiff_t>(at + 2 + held));
    // A cut body is filled up with zeros so that the TZX block still states the full length; the
    // same number of bytes is then cut off the image again. With a length of 302 and 202 bytes
    // held, 100 zeros are added here and 100 bytes removed below.
    body.resize(length);
    // These go before data blocks as well as headers, so they also stand between the two halves of
    // a pair, which must still be joined.
    if (silent) {
      tzx.pureTone().pulses(2).pause(100).groupStart("g").groupEnd().jump(2).loopStart(3);
      tzx.loopEnd().callSequence(2).returnFromSequence().select({"a", "bc"}).stop48();
      tzx.signalLevel(1).textDescription("text").message("hi").archiveInfo({"title"});
      tzx.hardwareType(2).emulationInfo().customInfo("POKEs", {1, 2, 3}).snapshot({1, 2});
      tzx.glue().c64(kTzxC64RomData, {1}).c64(kTzxC64TurboData, {});
    }
    // With "stp" the blocks go s, t, p, s and so on. As a pair is two blocks and the pattern
    // three, header and data come in blocks of different kinds. Any letter other than s and t
    // gives pure data.
    switch (kinds[n % kinds.size()]) {
      case 's':
        tzx.standard(body);
        break;
      case 't':
        tzx.turbo(body);
        break;
      default:
        tzx.pureData(body);
        break;
    }
    // The body is the last part of the block in all three kinds, so cutting from the end of the
    // image removes just the zeros added above. Nothing can follow a cut block, hence the return.
    if (held < length) return tzx.cut(length - held).bytes();
    at += 2 + length;
  }
  EXPECT_EQ(at, tap.size()) << "no half length word at the end";
  return tzx.bytes();
}

// All that one walk gives, in a form two walks can be compared by, whether they differ in buffer
// size or in tape format. `areas` has one element for each pair, in tape order; other blocks and
// recordings add none. `unknown` keeps its defaults unless the walk ended at an unknown id.
struct Walked {
  Lines entries;
  std::vector<Bytes> areas;
  TapeEnd end = TapeEnd::Complete;
  UnknownBlock unknown;
  bool operator==(const Walked& o) const {
    return entries == o.entries && areas == o.areas && end == o.end && unknown.id == o.unknown.id &&
           unknown.offset == o.unknown.offset;
  }
};

// GoogleTest finds this by its name and prints a Walked with it when a comparison fails. The areas
// are only counted, as their bytes would flood the message.
void PrintTo(const Walked& w, std::ostream* out) {
  for (const std::string& e : w.entries) *out << "[" << e << "] ";
  *out << "end " << static_cast<int>(w.end) << ", " << w.areas.size() << " areas";
}

// The entry in short; with `offsets`, where it lies on the tape.
std::string describe(const TapeEntry& e, bool offsets) {
  std::string text;
  switch (e.kind) {
    case TapeEntry::Kind::Pair:
      text = "pair " + std::to_string(e.header.type) + " " + std::to_string(e.header.length);
      if (e.tooLong) text += " long";
      if (e.cut) text += " cut";
      break;
    case TapeEntry::Kind::Other:
      // The length is that of the data without flag and checksum: a header block of 19 bytes is
      // listed as 17. Bodies of 0 and 1 bytes both give 0, and an empty body, having no flag,
      // shows flag 0.
      text = "other " + std::to_string(e.otherLength) + " " + std::to_string(e.otherFlag);
      break;
    case TapeEntry::Kind::Recording:
      // What counts as length depends on the kind: in the cases below 3 bytes of direct recording
      // give 3, while cswRecording(4) gives 14 and two bytes of generalized data give 26.
      text = std::string(e.recordingKind) + " " + std::to_string(e.recordingLength);
      break;
  }
  // Offsets are left out when a TAP and a TZX tape are compared, since the same block lies at
  // different places on the two.
  if (!offsets) return text;
  return text + " @" + std::to_string(e.offset) + "-" + std::to_string(e.end);
}

// Works on the common BlockReader, so both formats go through the very same pairing. A TZX reader
// must have had its readHeader called before it comes here.
Walked walkAll(BlockReader& blocks, bool offsets) {
  Walked walked;
  TapeWalker walker(blocks);
  TapeEntry entry;
  while (walker.next(&entry)) {
    walked.entries.push_back(describe(entry, offsets));
    if (entry.kind == TapeEntry::Kind::Pair) {
      // The bytes are copied because the next round fills the same `entry` again.
      walked.areas.emplace_back(entry.dataArea.begin(), entry.dataArea.end());
    }
  }
  EXPECT_FALSE(walker.next(&entry)) << "the walk stays over";
  // Read after the extra next() above, so an end that changed when the walker is asked once more
  // would show too.
  walked.end = walker.end();
  if (walked.end == TapeEnd::UnknownBlock) walked.unknown = blocks.unknownBlock();
  return walked;
}

// Walks the TZX image `tape` from a file read whole, and in pieces of 1, 5
// and 13 bytes; all must agree.
Walked walk(const Bytes& tape, bool offsets = true) {
  MemoryFileSystem files;
  files.files["t.tzx"] = tape;
  Walked whole;
  // The whole-buffer size has to come first, as its result is what the others are compared with. A
  // buffer of 1 byte splits every field that is longer than a byte, and 5 and 13 put the seams at
  // changing places inside blocks.
  for (std::size_t bufferSize :
       {kInputBufferSize, std::size_t{1}, std::size_t{5}, std::size_t{13}}) {
    FileError error;
    auto file = files.openRead("t.tzx", &error);
    BufferedInput input(*file, bufferSize);
    TzxBlockReader blocks(input);
    // Takes the 10 bytes of the file header, which is why the first block of every tape here lies
    // at offset 10. The version is not wanted, so null is passed.
    EXPECT_EQ(blocks.readHeader(nullptr), TzxHeaderCheck::Accepted);
    const Walked walked = walkAll(blocks, offsets);
    if (bufferSize == kInputBufferSize) {
      whole = walked;
    } else {
      EXPECT_EQ(walked, whole) << "buffer of " << bufferSize;
    }
  }
  return whole;
}

// The reference for the TZX walks. A TAP tape has no file header, so the walk starts at once, and
// the offsets are left out because they could not agree.
Walked walkTap(const Bytes& tape) {
  MemoryFileSystem files;
  files.files["t.tap"] = tape;
  FileError error;
  auto file = files.openRead("t.tap", &error);
  BufferedInput input(*file);
  TapBlockReader blocks(input);
  return walkAll(blocks, false);
}

TEST(TzxBlocks, DataBlocksPairAsOnTheTapTape) {
  // Every kind of TAP-tape entry, the cut ones included.
  const Bytes pairs = TapeBuilder()
                          .pair(0, "prog", patternBytes(300), 10, 300)
                          .block(0xFF, patternBytes(5))
                          .pair(3, "code", patternBytes(6912), 16384)
                          .header(tapeHeader(3, "lone", 50))
                          .pair(1, "nums", patternBytes(0))
                          .raw({0x00, 0x00, 0x01, 0x00, 0x42})
                          .pair(3, "big", patternBytes(65281))
                          .pair(2, "chars", patternBytes(10))
                          .bytes();
  const struct {
    const char* what;
    Bytes tap;
  } tapes[] = {
      {"pairs and other blocks", pairs},
      {"cut inside a pair's data",
       TapeBuilder().raw(pairs).pair(3, "c", patternBytes(300)).cut(100).bytes()},
      {"cut before a pair's checksum", TapeBuilder().pair(3, "c", patternBytes(30)).cut(1).bytes()},
      {"cut inside a header",
       TapeBuilder().pair(0, "a", {1}).header(tapeHeader(0, "b", 5)).cut(4).bytes()},
      {"cut inside another block", TapeBuilder().block(0xFF, patternBytes(40)).cut(1).bytes()},
  };
  for (const auto& t : tapes) {
    const Walked tap = walkTap(t.tap);
    // Guards against an empty test: a tape that gave no entries and a normal end would match a TZX
    // walk that saw nothing at all.
    ASSERT_FALSE(tap.entries.empty() && tap.end == TapeEnd::Complete) << t.what;
    // Three tapes of one kind only, then two mixtures. Each of the five TAP tapes is walked in all
    // of them, with and without silent blocks, and every walk is made in four buffer sizes.
    for (const char* kinds : {"s", "t", "p", "stp", "ppt"}) {
      for (const bool silent : {false, true}) {
        SCOPED_TRACE(std::string(t.what) + " as " + kinds + (silent ? " with silent blocks" : ""));
        Bytes tzx = asTzx(t.tap, kinds, silent);
        // Compares the data areas and the end as well as the entries, so a block that is listed
        // rightly but read from the wrong place fails too.
        EXPECT_EQ(walk(tzx, false), tap);
      }
    }
  }
}

TEST(TzxBlocks, EntriesAndEnds) {
  // Bodies of 19 and 7 bytes. Before its body a standard block has 5 bytes, a turbo block 19 and a
  // pure data block 11, id included, and the expected offsets are sums of these. A turbo header
  // and a pure data block with its data give 10 + 38 + 18 = 66.
  const Bytes header5 = headerBody(3, "code", 5);
  const Bytes data5 = dataBody(patternBytes(5));
  const struct {
    const char* what;
    Bytes tape;
    // A pair spans from the id of its header block to the end of its data block, so silent blocks
    // between them fall inside and those in front do not. In the case with tone and pulses, 5 + 8
    // bytes come first: the pair starts at 23.
    Lines entries;
    // Apart from the entries, since a cut shows in two ways. Once a whole header is followed by
    // the start of a matching data block, the pair is listed as cut, even if not one byte of the
    // body arrived. A cut header, other block, recording or silent block is not listed, and only
    // the end tells of it.
    TapeEnd end;
  } cases[] = {
      {"an empty tape", TzxBuilder().bytes(), {}, TapeEnd::Complete},
      {"silent blocks alone",
       TzxBuilder().pause(0).textDescription("x").pureTone().bytes(),
       {},
       TapeEnd::Complete},
      // A pair: 10 + (1 + 4 + 19) = 34, then 1 + 4 + 7.
      {"a pair of standard speed blocks",
       TzxBuilder().standard(header5).standard(data5).bytes(),
       {"pair 3 5 @10-46"},
       TapeEnd::Complete},
      {"tone and pulses before each block, a pause between",
       TzxBuilder()
           .pureTone()
           .pulses(3)
           .standard(header5)
           .pause(500)
           .pulses(1)
           .turbo(data5)
           .bytes(),
       {"pair 3 5 @23-80"},
       TapeEnd::Complete},
      {"used bits in the last byte change nothing",
       TzxBuilder().turbo(header5, 1).pureData(data5, 0).bytes(),
       {"pair 3 5 @10-66"},
       TapeEnd::Complete},
      {"a recording of each kind",
       TzxBuilder().directRecording({1, 2, 3}).cswRecording(4).generalizedData({7, 8}).bytes(),
       {"Direct recording 3 @10-22", "CSW recording 14 @22-41", "Generalized data 26 @41-72"},
       TapeEnd::Complete},
      {"a recording between a header and its data",
       TzxBuilder().standard(header5).directRecording({1}).standard(data5).bytes(),
       {"other 17 0 @10-34", "Direct recording 1 @34-44", "other 5 255 @44-56"},
       TapeEnd::Complete},
      {"a recording of the header's length + 2 is no data block",
       TzxBuilder().standard(header5).directRecording(patternBytes(7)).bytes(),
       {"other 17 0 @10-34", "Direct recording 7 @34-50"},
       TapeEnd::Complete},
      {"data blocks of length 0 and 1",
       TzxBuilder().standard({}).pureData({0x42}).bytes(),
       {"other 0 0 @10-15", "other 0 66 @15-27"},
       TapeEnd::Complete},
      {"a turbo block longer than a TAP block, listed with its length",
       TzxBuilder().turbo(dataBody(patternBytes(69998))).bytes(),
       {"other 69998 255 @10-70029"},
       TapeEnd::Complete},
      {"a block of 65536 never matches a header of 65534",
       TzxBuilder()
           .standard(headerBody(3, "x", 65534))
           .pureData(dataBody(patternBytes(65534)))
           .bytes(),
       {"other 17 0 @10-34", "other 65534 255 @34-65581"},
       TapeEnd::Complete},
      {"a block of 65535 matches a header of 65533",
       TzxBuilder()
           .standard(headerBody(3, "x", 65533))
           .turbo(dataBody(patternBytes(65533)))
           .bytes(),
       {"pair 3 65533 long @10-65588"},
       TapeEnd::Complete},
      {"an unknown id after a pair",
       TzxBuilder().standard(header5).standard(data5).raw({0x4B, 1, 2, 3}).bytes(),
       {"pair 3 5 @10-46"},
       TapeEnd::UnknownBlock},
      {"an unknown id after a header",
       TzxBuilder().standard(header5).raw({0x00}).bytes(),
       {"other 17 0 @10-34"},
       TapeEnd::UnknownBlock},
      {"the tape ends inside a fixed part",
       TzxBuilder().standard(header5).standard(data5).raw({0x11, 0x78, 0x08}).bytes(),
       {"pair 3 5 @10-46"},
       TapeEnd::Cut},
      {"the tape ends inside a silent block",
       TzxBuilder().textDescription("four").cut(1).bytes(),
       {},
       TapeEnd::Cut},
      {"the tape ends inside a recording",
       TzxBuilder().cswRecording(4).cut(1).bytes(),
       {},
       TapeEnd::Cut},
      {"the tape ends inside a header block",
       TzxBuilder().standard(header5).cut(3).bytes(),
       {},
       TapeEnd::Cut},
      {"the tape ends inside the data of a pair",
       TzxBuilder().standard(header5).turbo(data5).cut(4).bytes(),
       {"pair 3 5 cut @10-56"},
       TapeEnd::Cut},
      {"the tape ends before a pair's flag",
       TzxBuilder().standard(header5).standard(data5).cut(7).bytes(),
       {"pair 3 5 cut @10-39"},
       TapeEnd::Cut},
      {"the tape ends inside another block",
       TzxBuilder().standard(data5).cut(2).bytes(),
       {},
       TapeEnd::Cut},
      // Nothing of the block's bytes arrived, its flag neither.
      {"the tape ends right after another block's fixed part",
       TzxBuilder().standard(header5).standard(data5).standard(data5).cut(7).bytes(),
       {"pair 3 5 @10-46"},
       TapeEnd::Cut},
      {"the tape ends right after a header-sized block's fixed part",
       TzxBuilder().standard(header5).standard(data5).standard(header5).cut(19).bytes(),
       {"pair 3 5 @10-46"},
       TapeEnd::Cut},
  };
  for (const auto& c : cases) {
    // One call covers the four buffer sizes, so these cases also check that no cut or offset
    // depends on where a read stopped.
    const Walked w = walk(c.tape);
    EXPECT_EQ(w.entries, c.entries) << c.what;
    EXPECT_EQ(w.end, c.end) << c.what;
  }
}

TEST(TzxBlocks, UnknownIdTellsItsByteAndOffset) {
  // 10 bytes of file header, 24 of header block and 5 + 3 of data block: the next id lies at 42.
  const TzxBuilder head = TzxBuilder().standard(headerBody(0, "p", 1)).standard(dataBody({9}));
  // Several of these lie right beside ids the TZX format defines, such as 0x0F below 0x10 and 0x5B
  // above 0x5A, so a range that is off by one would show.
  for (const std::uint8_t id : {0x00, 0x0F, 0x1A, 0x29, 0x2C, 0x36, 0x4B, 0x5B, 0xFF}) {
    // The head is copied for each id, so the tapes don't grow from round to round. The bytes after
    // the id must not be taken for blocks: the length of an unknown block can't be told, so there
    // is no way to find the next one.
    const Walked w = walk(TzxBuilder(head).raw({id, 0x10}).pause(1).bytes());
    EXPECT_EQ(w.entries, Lines{"pair 0 1 @10-42"}) << int{id};
    EXPECT_EQ(w.end, TapeEnd::UnknownBlock) << int{id};
    EXPECT_EQ(w.unknown.id, id);
    // The offset is that of the id byte itself, not of the byte after it.
    EXPECT_EQ(w.unknown.offset, 42u);
  }
}

TEST(TzxBlocks, AreaOfACutPairKeepsWhatArrived) {
  const Bytes data = patternBytes(300);
  // The data start after the id, 18 bytes of fixed part and the flag.
  const Walked w =
      walk(TzxBuilder().standard(headerBody(3, "c", 300)).turbo(dataBody(data)).cut(200).bytes());
  ASSERT_EQ(w.areas.size(), 1u);
  // 300 bytes of data need two sectors of 256, and the area has that full size even though the
  // tape was cut. What never arrived stays zero.
  Bytes expected(512, 0);
  // The body is 302 bytes and 200 are cut, which leaves 102. The first of them is the flag, so 101
  // bytes of data are there.
  std::copy_n(data.begin(), 101, expected.begin());
  EXPECT_EQ(w.areas[0], expected);
  EXPECT_EQ(w.end, TapeEnd::Cut);
}

TEST(TzxBlocks, FileHeader) {
  const Bytes signature(kTzxSignature.begin(), kTzxSignature.end());
  const struct {
    const char* what;
    Bytes file;
    TzxHeaderCheck check;
    TzxVersion version;
  } cases[] = {
      {"revision 1.20", TzxBuilder().bytes(), TzxHeaderCheck::Accepted, {1, 20}},
      {"revision 1.13", TzxBuilder(1, 13).bytes(), TzxHeaderCheck::Accepted, {1, 13}},
      {"revision 1.99", TzxBuilder(1, 99).bytes(), TzxHeaderCheck::Accepted, {1, 99}},
      {"major version 2", TzxBuilder(2, 0).bytes(), TzxHeaderCheck::UnsupportedMajor, {2, 0}},
      {"major version 0", TzxBuilder(0, 20).bytes(), TzxHeaderCheck::UnsupportedMajor, {0, 20}},
      {"a TAP image", TapeBuilder().pair(0, "p", {1}).bytes(), TzxHeaderCheck::BadSignature, {}},
      {"an empty file", {}, TzxHeaderCheck::BadSignature, {}},
      {"the signature alone", signature, TzxHeaderCheck::Cut, {}},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.files["t.tzx"] = c.file;
    FileError error;
    auto file = files.openRead("t.tzx", &error);
    // A buffer of 3 bytes is smaller than the signature, so the header has to be put together from
    // several reads.
    BufferedInput input(*file, 3);
    TzxBlockReader blocks(input);
    TzxVersion version;
    EXPECT_EQ(blocks.readHeader(&version), c.check) << c.what;
    // The version is handed over for a refused major version too, so that a message can name it.
    // With a wrong signature or a header cut short it keeps its defaults.
    EXPECT_EQ(version, c.version) << c.what;
    // A refusal is told by the result of readHeader alone; the end stays Complete, even for a
    // header that was cut.
    EXPECT_EQ(blocks.end(), TapeEnd::Complete) << c.what;
    if (c.check != TzxHeaderCheck::Accepted) {
      Frame frame;
      EXPECT_FALSE(blocks.next(&frame)) << c.what << ": no block after a refused header";
    }
  }
}

TEST(TzxBlocks, ReadFailureEndsTheWalk) {
  const Bytes tape = TzxBuilder()
                         .standard(headerBody(0, "a", 10))
                         .standard(dataBody(patternBytes(10)))
                         .standard(headerBody(3, "b", 500))
                         .standard(dataBody(patternBytes(500)))
                         .bytes();
  // 5 lies inside the 10 bytes of the file header. 100 lies inside the second pair's data: that
  // pair starts at 51, its data block at 75 and the block's body at 80, so 20 bytes of the body
  // are read before the failure.
  for (const std::size_t failAt : {std::size_t{5}, std::size_t{100}}) {
    MemoryFileSystem files;
    files.files["t.tzx"] = tape;
    files.failReadsAfter("t.tzx", failAt, EIO);
    FileError error;
    auto file = files.openRead("t.tzx", &error);
    BufferedInput input(*file, 16);
    TzxBlockReader blocks(input);
    const TzxHeaderCheck check = blocks.readHeader(nullptr);
    // Walked even after a refused header, to see that no entry comes out and that the end still
    // tells of the failure.
    const Walked w = walkAll(blocks, true);
    if (failAt < kTzxHeaderSize) {
      // A failed read gives the same result as a wrong signature. Only the end of the walk and the
      // input's error tell the two apart, so a caller has to look there before blaming the file.
      EXPECT_EQ(check, TzxHeaderCheck::BadSignature);
      EXPECT_EQ(w.entries, Lines{});
    } else {
      EXPECT_EQ(check, TzxHeaderCheck::Accepted);
      // The bytes before the failure are used: the second pair is listed as cut and ends at 100,
      // where reading stopped.
      EXPECT_EQ(w.entries, (Lines{"pair 0 10 @10-51", "pair 3 500 cut @51-100"}));
    }
    EXPECT_EQ(w.end, TapeEnd::ReadFailed) << failAt;
    EXPECT_EQ(input.error().err, EIO);
  }
}

TEST(TzxBlocks, SignatureIsSeenWithoutTakingIt) {
  MemoryFileSystem files;
  files.files["a"] = TzxBuilder().bytes();
  // The text of the signature without its last byte; the next file has the right length but 0x1B
  // in that place.
  files.files["b"] = Bytes{'Z', 'X', 'T', 'a', 'p', 'e', '!'};
  files.files["c"] = Bytes{'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1B, 1, 20};
  for (const auto& [name, want] : {std::pair{"a", true}, {"b", false}, {"c", false}}) {
    FileError error;
    auto file = files.openRead(name, &error);
    BufferedInput input(*file);
    EXPECT_EQ(startsWithTzxSignature(input), want) << name;
    // The position must stay at 0, because whichever reader is chosen after this look has to start
    // at the first byte.
    EXPECT_EQ(input.position(), 0u) << name;
  }
}

TEST(TapeNames, TapAndTzxByTheLastExtension) {
  // The case of the letters doesn't matter, and only the end of the last path component counts:
  // "tapes.tzx/game" is no tape, while ".tzx" alone is one. Each name that is TZX is also a tape.
  const struct {
    const char* path;
    bool tape;
    bool tzx;
  } cases[] = {
      {"game.tap", true, false},   {"game.tzx", true, true},         {"GAME.TZX", true, true},
      {"game.Tzx", true, true},    {"game.tzx.bak", false, false},   {"my.game.tzx", true, true},
      {".tzx", true, true},        {"tapes.tzx/game", false, false}, {"dir/game.tzx", true, true},
      {"game.tzxx", false, false}, {"game", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hasTapeExtension(c.path), c.tape) << c.path;
    EXPECT_EQ(hasTzxExtension(c.path), c.tzx) << c.path;
    const std::vector<std::string> parameters = {c.path};
    // The command line goes by the name alone; no file is opened here, so a tape's contents play
    // no part in this outcome.
    EXPECT_EQ(parseCommandLine(parameters).outcome,
              c.tape ? CommandLineOutcome::Split : CommandLineOutcome::NotATape)
        << c.path;
  }
}

// Keeps what the pair loop reports as short lines.
class EventSink : public SplitSink {
 public:
  void pair(const TapeHeader& header) override {
    // Four characters are enough for the names used here; shorter ones are padded with spaces,
    // which is why an event reads "pair cut " with a space at its end.
    events.push_back("pair " + std::string(header.name.begin(), header.name.begin() + 4));
  }
  void other(std::uint32_t length, std::uint8_t flag) override {
    events.push_back("other " + std::to_string(length) + " " + std::to_string(flag));
  }
  void recording(std::string_view kind, std::uint32_t length) override {
    events.push_back(std::string(kind) + " " + std::to_string(length));
  }
  void failure(const SplitFailure& failure) override {
    using Kind = SplitFailure::Kind;
    std::string text;
    switch (failure.kind) {
      case Kind::BadTzxHeader:
        // The check is written as its number, so the expected lines depend on the order of
        // TzxHeaderCheck: 1 is a bad signature, 2 a header cut short, 3 an unsupported major
        // version.
        text = "header " + std::to_string(static_cast<int>(failure.tzxHeader)) + " " +
               std::to_string(failure.tzxVersion.major) + "." +
               std::to_string(failure.tzxVersion.minor);
        break;
      case Kind::UnknownBlock:
        // The id is written in decimal: 0x4B appears as 75.
        text = "unknown " + std::to_string(failure.block.id) + " @" +
               std::to_string(failure.block.offset);
        break;
      case Kind::TapeCut:
        text = "cut";
        break;
      case Kind::TapeRead:
        text = "read " + std::to_string(failure.error.err);
        break;
      default:
        // A kind that no test expects still leaves a line, so it makes the comparison fail instead
        // of passing unseen.
        text = "failure " + std::to_string(static_cast<int>(failure.kind));
        break;
    }
    events.push_back(text + " " + failure.fileName);
  }
  // In the order the calls came, with a failure in the same list, so the tests also check that it
  // is reported after the entries before it.
  Lines events;
};

SplitSettings settingsFor(const std::string& tape) {
  SplitSettings settings;  // field by field: a field added later keeps its default
  settings.tapeName = tape;
  return settings;
}

TEST(TzxSplit, SameFilesAsTheTapTape) {
  const Bytes tap = TapeBuilder()
                        .pair(0, "prog", patternBytes(300, 9), 10, 300)
                        .block(0xFF, patternBytes(5))
                        .pair(3, "scre", patternBytes(6912), 16384, 32768)
                        .pair(3, "cut ", patternBytes(700))
                        .cut(300)
                        .bytes();
  MemoryFileSystem tapFiles;
  tapFiles.files["t.tap"] = tap;
  EventSink tapSink;
  // False because the tape is cut, although the pairs, the cut one included, are still reported
  // and their files written.
  EXPECT_FALSE(splitTape(settingsFor("t.tap"), tapFiles, tapSink));
  EXPECT_EQ(tapSink.events,
            (Lines{"pair prog", "other 5 255", "pair scre", "pair cut ", "cut t.tap"}));
  // With the tape gone, only the written files are left to compare with.
  tapFiles.files.erase("t.tap");
  // By its name, and by its signature under a name that says TAP.
  for (const char* name : {"t.tzx", "t.tap"}) {
    SCOPED_TRACE(name);
    MemoryFileSystem files;
    // Mixed kinds and silent blocks together, the furthest from the TAP form that asTzx makes.
    files.files[name] = asTzx(tap, "stp", true);
    EventSink sink;
    EXPECT_FALSE(splitTape(settingsFor(name), files, sink));
    Lines want = tapSink.events;
    // The last event is the failure, and the tape's name in it is the one thing that may differ.
    want.back() = std::string("cut ") + name;
    EXPECT_EQ(sink.events, want);
    files.files.erase(name);
    // Compares the whole maps, names and contents, so a missing, extra or differently named file
    // fails as well.
    EXPECT_EQ(files.files, tapFiles.files);
  }
}

TEST(TzxSplit, RecordingsAndUnknownBlocks) {
  const Bytes data = patternBytes(20);
  MemoryFileSystem files;
  files.files["t.tzx"] = TzxBuilder()
                             .archiveInfo({"title"})
                             .directRecording(patternBytes(7))
                             .standard(headerBody(3, "code", 20))
                             .standard(dataBody(data))
                             .cswRecording(2)
                             .generalizedData({1})
                             .raw({0x4B, 0, 0})
                             .standard(headerBody(3, "late", 20))
                             .standard(dataBody(data))
                             .bytes();
  EventSink sink;
  EXPECT_FALSE(splitTape(settingsFor("t.tzx"), files, sink));
  // The archive info is 1 + 2 + 8 bytes, the direct recording 1 + 8 + 7,
  // the pair 24 + 1 + 4 + 22, the CSW recording 1 + 4 + 12, generalized
  // data 1 + 4 + 25: the unknown block starts at byte 10 + 125.
  EXPECT_EQ(sink.events, (Lines{"Direct recording 7", "pair code", "CSW recording 12",
                                "Generalized data 25", "unknown 75 @135 t.tzx"}));
  // The pair before the unknown block is written; nothing after it is read.
  ASSERT_EQ(files.files.size(), 2u);
  // Looking up a missing name would add an empty file here, which the size check below would
  // catch. 17 bytes of Hobeta header are followed by one sector of 256.
  const Bytes& file = files.files["code___0.$C"];
  ASSERT_EQ(file.size(), 17u + 256u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 17));
  // The sector holds the 20 bytes of data and, right after them, the checksum byte from the tape.
  EXPECT_EQ(file[17 + 20], tapChecksum(kTapFlagData, data));
}

TEST(TzxSplit, RefusedHeadersListNothing) {
  const Bytes tap = TapeBuilder().pair(0, "prog", patternBytes(3)).bytes();
  const Bytes tzx2 = asTzx(tap, "s", false);
  Bytes version2 = tzx2;
  // Only the version bytes change, so the signature is still good and the refusal can come from
  // nothing else.
  version2[kTzxMajorOffset] = 2;
  version2[kTzxMinorOffset] = 1;
  const struct {
    const char* what;
    const char* name;
    Bytes file;
    // A name in .tzx must have a TZX header, so a TAP image or an empty file under it is refused
    // for its signature. Under .tap the signature decides. The header of 9 bytes has its major
    // version but not the minor, and is reported as 0.0.
    std::string event;
  } cases[] = {
      {"a TAP image named .tzx", "t.tzx", tap, "header 1 0.0 t.tzx"},
      {"an empty file named .tzx", "t.tzx", {}, "header 1 0.0 t.tzx"},
      {"version 2.01 named .tzx", "t.tzx", version2, "header 3 2.1 t.tzx"},
      {"version 2.01 named .tap", "t.tap", version2, "header 3 2.1 t.tap"},
      {"the header cut short", "t.tap", Bytes(tzx2.begin(), tzx2.begin() + 9),
       "header 2 0.0 t.tap"},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.files[c.name] = c.file;
    EventSink sink;
    EXPECT_FALSE(splitTape(settingsFor(c.name), files, sink)) << c.what;
    EXPECT_EQ(sink.events, Lines{c.event}) << c.what;
    // The tape itself is the one file, so nothing was written.
    EXPECT_EQ(files.files.size(), 1u) << c.what;
  }
}

TEST(TzxSplit, ReadFailureInTheHeader) {
  MemoryFileSystem files;
  files.files["t.tzx"] = asTzx(TapeBuilder().pair(0, "prog", patternBytes(3)).bytes(), "s", false);
  // Fails inside the signature. It must be reported as a read failure and not as a bad header,
  // though readHeader by itself gives BadSignature in such a case.
  files.failReadsAfter("t.tzx", 4, EIO);
  EventSink sink;
  EXPECT_FALSE(splitTape(settingsFor("t.tzx"), files, sink));
  // The 5 is the value of EIO.
  EXPECT_EQ(sink.events, Lines{"read 5 t.tzx"});
}

TEST(Listing, RecordingLines) {
  // The kind fills 16 columns: "Direct recording" and "Generalized data" fit exactly, and "CSW
  // recording" gets three spaces before the colon.
  EXPECT_EQ(recordingListing("Direct recording", 1234),
            "Direct recording:       Lenght:  1234  bytes.");
  EXPECT_EQ(recordingListing("CSW recording", 0), "CSW recording   :       Lenght:  0  bytes.");
  // The largest 32-bit length, which would come out as -1 if it were printed as a signed number.
  EXPECT_EQ(recordingListing("Generalized data", 4294967295u),
            "Generalized data:       Lenght:  4294967295  bytes.");
  // "Lenght:" stands where it stands on the other lines.
  EXPECT_EQ(recordingListing("CSW recording", 5).find("Lenght:"),
            otherBlockListing(5, 0).find("Lenght:"));
}

}  // namespace
}  // namespace zx
