// The walk over a tape by its block framing, from a file read in pieces of
// several sizes, and the data area it gives each pair.
#include "reelcut/tape_walk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "formats/hobeta.hpp"
#include "platform/buffered_input.hpp"
#include "platform/files.hpp"
#include "reelcut/tape_blocks.hpp"
#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/memory_files.hpp"

namespace zx {
namespace {

using test::patternBytes;
using test::TapeBuilder;
using test::tapeHeader;
using Bytes = std::vector<std::uint8_t>;

// Holds the outcome of one walk in plain values, so that walks over the same tape with different
// buffer sizes can be compared as a whole.
struct Walked {
  std::vector<std::string> entries;
  // Filled only for entries that have an area to check, so areas[i] need not belong to entries[i]:
  // seven entries give three areas in the test of kept headerless blocks.
  std::vector<Bytes> areas;
  TapeEnd end = TapeEnd::Complete;
  bool operator==(const Walked&) const = default;
};

// Turns an entry into one line, so that a table row can state it and a failed comparison shows it
// readably. A pair of type 3 and length 300 whose tape stops at byte 225 reads "pair 3 300 cut
// @0-225": the length is the header's, not the count of bytes that arrived, and the end offset is
// one past the last byte.
std::string describe(const TapeEntry& e) {
  std::string text;
  if (e.kind == TapeEntry::Kind::Pair) {
    text = "pair " + std::to_string(e.header.type) + " " + std::to_string(e.header.length);
    if (e.tooLong) text += " long";
    if (e.cut) text += " cut";
  } else {
    // The length counts data bytes only, without flag and checksum, so a header standing alone
    // shows as 17. The flag is printed in decimal: 0xFF as 255.
    text = "other " + std::to_string(e.otherLength) + " " + std::to_string(e.otherFlag);
    // An excessive length is marked only on a headerless entry; without that option the same block
    // prints as a plain "other".
    if (e.headerless) text += e.tooLong ? " headerless long" : " headerless";
  }
  return text + " @" + std::to_string(e.offset) + "-" + std::to_string(e.end);
}

// Runs the walker to its end and records each entry before asking for the next, since one
// TapeEntry is reused for the whole walk. The caller keeps the input and can still query its error
// afterwards.
Walked walkAll(BufferedInput& input, bool headerless = false) {
  Walked walked;
  TapBlockReader blocks(input);
  TapeWalker walker(blocks, headerless);
  TapeEntry entry;
  while (walker.next(&entry)) {
    walked.entries.push_back(describe(entry));
    if (entry.kind == TapeEntry::Kind::Pair || (entry.headerless && !entry.tooLong)) {
      // The bytes are copied out here, so a later step that refills the entry cannot change what
      // was recorded.
      walked.areas.emplace_back(entry.dataArea.begin(), entry.dataArea.end());
    }
  }
  // One more call after the end must give false again. The end state is read only after it, so
  // that state has to survive the extra call too.
  EXPECT_FALSE(walker.next(&entry)) << "the walk stays over";
  walked.end = walker.end();
  return walked;
}

// Walks `tape` from a file read whole, and in pieces of 1 and of 5 bytes;
// all three must agree. With `headerless` the walk keeps headerless blocks.
Walked walk(const Bytes& tape, bool headerless = false) {
  MemoryFileSystem files;
  files.files["t.tap"] = tape;
  Walked whole;
  // The full-size buffer must come first: its result is the reference that the other two are
  // compared with. A buffer of 1 can never hold a two-byte length word whole, and one of 5 splits
  // blocks at other places.
  for (std::size_t bufferSize : {kInputBufferSize, std::size_t{1}, std::size_t{5}}) {
    FileError error;
    // Opened anew on each round, so every walk starts at offset 0.
    auto file = files.openRead("t.tap", &error);
    BufferedInput input(*file, bufferSize);
    const Walked walked = walkAll(input, headerless);
    if (bufferSize == kInputBufferSize) {
      whole = walked;
    } else {
      EXPECT_EQ(walked, whole) << "buffer of " << bufferSize;
    }
  }
  return whole;
}

using Lines = std::vector<std::string>;

// 17 bytes laid out as a tape header of `length` (bytes 11 and 12).
Bytes headerLike(std::uint16_t length) {
  Bytes bytes = patternBytes(kTapeHeaderSize);
  // The length is stored low byte first: 300 (0x012C) gives 0x2C in byte 11 and 0x01 in byte 12.
  bytes[11] = static_cast<std::uint8_t>(length & 0xFF);
  bytes[12] = static_cast<std::uint8_t>(length >> 8);
  return bytes;
}

TEST(TapeWalk, EmptyTapeHasNoEntries) {
  // A tape that stops at a block boundary is complete, and with no bytes at all it stops at offset
  // 0.
  const Walked w = walk({});
  EXPECT_EQ(w.entries, Lines{});
  EXPECT_EQ(w.end, TapeEnd::Complete);
}

TEST(TapeWalk, PairsAndOtherBlocks) {
  // Offsets follow from the framing: n data bytes take n + 4 on tape (length word, flag,
  // checksum), so a header takes 21 and a pair n + 25. A pair of 10 thus ends at 35. The limit of
  // 65280 is 255 sectors of 256 bytes; one byte more needs a 256th. In the cut cases a pair is
  // still reported once its data block's length word has arrived whole, even with no data after
  // it; before that point its header counts as a lone block. Any other unfinished block gives no
  // entry.
  const struct {
    const char* what;
    Bytes tape;
    Lines entries;
    TapeEnd end;
  } cases[] = {
      {"two pairs",
       TapeBuilder().pair(0, "prog", patternBytes(10)).pair(3, "code", patternBytes(0)).bytes(),
       {"pair 0 10 @0-35", "pair 3 0 @35-60"},
       TapeEnd::Complete},
      {"a headerless block between pairs",
       TapeBuilder()
           .pair(0, "a", patternBytes(3))
           .block(0xFF, patternBytes(100))
           .pair(3, "b", patternBytes(2))
           .bytes(),
       {"pair 0 3 @0-28", "other 100 255 @28-132", "pair 3 2 @132-159"},
       TapeEnd::Complete},
      {"a lone header at the end",
       TapeBuilder().pair(0, "a", patternBytes(1)).header(tapeHeader(3, "lone", 50)).bytes(),
       {"pair 0 1 @0-26", "other 17 0 @26-47"},
       TapeEnd::Complete},
      {"two headers in a row",
       TapeBuilder().header(tapeHeader(3, "lone", 50)).pair(3, "b", patternBytes(4)).bytes(),
       {"other 17 0 @0-21", "pair 3 4 @21-50"},
       TapeEnd::Complete},
      {"a data block longer than its header says",
       TapeBuilder().header(tapeHeader(3, "x", 10)).block(0xFF, patternBytes(12)).bytes(),
       {"other 17 0 @0-21", "other 12 255 @21-37"},
       TapeEnd::Complete},
      {"a header that no block can match",
       TapeBuilder().header(tapeHeader(3, "x", 65534)).block(0xFF, patternBytes(0)).bytes(),
       {"other 17 0 @0-21", "other 0 255 @21-25"},
       TapeEnd::Complete},
      {"a block of header size with a data flag",
       TapeBuilder().block(0xFF, patternBytes(17)).block(0xFF, patternBytes(3)).bytes(),
       {"other 17 255 @0-21", "other 3 255 @21-28"},
       TapeEnd::Complete},
      {"a block of header size with a data flag, whose length matches the next block",
       TapeBuilder().block(0xFF, headerLike(3)).block(0xFF, patternBytes(3)).bytes(),
       {"other 17 255 @0-21", "other 3 255 @21-28"},
       TapeEnd::Complete},
      {"a header of length 65535, then a block of length 1 (65535 + 2 in 16 bits)",
       TapeBuilder().header(tapeHeader(3, "x", 65535)).raw({0x01, 0x00, 0xFF}).bytes(),
       {"other 17 0 @0-21", "other 0 255 @21-24"},
       TapeEnd::Complete},
      {"blocks of length 0 and 1",
       TapeBuilder().raw({0x00, 0x00}).raw({0x01, 0x00, 0x42}).pair(0, "p", {7}).bytes(),
       {"other 0 0 @0-2", "other 0 66 @2-5", "pair 0 1 @5-31"},
       TapeEnd::Complete},
      {"a pair of the largest length that fits",
       TapeBuilder().pair(3, "big", patternBytes(65280)).bytes(),
       {"pair 3 65280 @0-65305"},
       TapeEnd::Complete},
      {"a pair too long for a Hobeta file, and one after it",
       TapeBuilder().pair(3, "big", patternBytes(65281)).pair(0, "p", {1, 2}).bytes(),
       {"pair 3 65281 long @0-65306", "pair 0 2 @65306-65333"},
       TapeEnd::Complete},
      {"the tape ends inside a length word",
       TapeBuilder().pair(0, "a", {1}).raw({0x13}).bytes(),
       {"pair 0 1 @0-26"},
       TapeEnd::Cut},
      {"the tape ends inside a header block",
       TapeBuilder().pair(0, "a", {1}).header(tapeHeader(0, "b", 5)).cut(4).bytes(),
       {"pair 0 1 @0-26"},
       TapeEnd::Cut},
      {"the tape ends inside another block",
       TapeBuilder().block(0xFF, patternBytes(40)).cut(1).bytes(),
       {},
       TapeEnd::Cut},
      {"the tape ends right after another block's length word",
       TapeBuilder().pair(0, "a", {1}).block(0xFF, patternBytes(40)).cut(42).bytes(),
       {"pair 0 1 @0-26"},
       TapeEnd::Cut},
      {"the tape ends right after a header-sized block's length word",
       TapeBuilder().pair(0, "a", {1}).header(tapeHeader(0, "b", 5)).cut(19).bytes(),
       {"pair 0 1 @0-26"},
       TapeEnd::Cut},
      {"the tape ends inside the length word after a header",
       TapeBuilder().header(tapeHeader(0, "b", 5)).raw({0x07}).bytes(),
       {"other 17 0 @0-21"},
       TapeEnd::Cut},
      {"the tape ends inside the data of a pair",
       TapeBuilder().pair(3, "c", patternBytes(300)).cut(100).bytes(),
       {"pair 3 300 cut @0-225"},
       TapeEnd::Cut},
      {"the tape ends before a pair's checksum byte",
       TapeBuilder().pair(3, "c", patternBytes(300)).cut(1).bytes(),
       {"pair 3 300 cut @0-324"},
       TapeEnd::Cut},
      {"the tape ends after a pair's length word",
       TapeBuilder().pair(3, "c", patternBytes(30)).cut(32).bytes(),
       {"pair 3 30 cut @0-23"},
       TapeEnd::Cut},
      {"a long pair cut short",
       TapeBuilder().pair(3, "big", patternBytes(65300)).cut(10).bytes(),
       {"pair 3 65300 long cut @0-65315"},
       TapeEnd::Cut},
  };
  for (const auto& c : cases) {
    // Each row passes through all three buffer sizes here, so a row also checks that its cut or
    // match does not depend on where reads split.
    const Walked w = walk(c.tape);
    EXPECT_EQ(w.entries, c.entries) << c.what;
    EXPECT_EQ(w.end, c.end) << c.what;
  }
}

TEST(TapeWalk, AreaOfACutPairKeepsWhatArrived) {
  const Bytes data = patternBytes(300);
  const Walked w = walk(TapeBuilder().pair(3, "c", data).cut(100).bytes());
  ASSERT_EQ(w.areas.size(), 1u);
  // The pair's data start at offset 24, so the 225 bytes left hold 201 of them.
  Bytes expected(512, 0);
  // The area keeps the size that the header's 300 bytes need, two sectors or 512 bytes, although
  // only 201 arrived. Bytes 201 to 511 stay zero, with no checksum among them, as it was cut off
  // as well.
  std::copy_n(data.begin(), 201, expected.begin());
  EXPECT_EQ(w.areas[0], expected);
  // After a longer pair, what is missing is zeros still, not that pair's bytes.
  const Walked after = walk(
      TapeBuilder().pair(3, "long", patternBytes(600, 0x81)).pair(3, "c", data).cut(100).bytes());
  ASSERT_EQ(after.areas.size(), 2u);
  // The 600 bytes of the pair before reach past 512, so leftovers from it would show anywhere in
  // the part that must be zero.
  EXPECT_EQ(after.areas[1], expected);
}

TEST(TapeWalk, DataAreaFilling) {
  // The lengths cover no data, a partly filled sector, exactly one sector, one sector and a part,
  // and 27 full sectors (6912).
  for (std::size_t length : {0, 100, 256, 300, 6912}) {
    const Bytes data = patternBytes(length, static_cast<std::uint8_t>(length));
    const std::uint8_t checksum = tapChecksum(kTapFlagData, data);
    const Walked w = walk(TapeBuilder().pair(3, "x", data).bytes());
    ASSERT_EQ(w.areas.size(), 1u);
    const Bytes& area = w.areas[0];
    // Rounded up to whole sectors: 0 stays 0, 100 gives 256, 256 stays 256 and 300 gives 512.
    EXPECT_EQ(area.size(), (length + 255) / 256 * 256) << length;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), area.begin())) << length;
    // With a length that fills its last sector the checksum has no room in the area, and
    // area[length] would lie past its end. For 300 the checksum is at 300 and the zeros run from
    // 301 to 511.
    if (length % 256 != 0) {
      // The tape's checksum byte follows the data, then zeros to the sector end.
      EXPECT_EQ(area[length], checksum) << length;
      EXPECT_TRUE(std::all_of(area.begin() + length + 1, area.end(), [](auto b) { return b == 0; }))
          << length;
    }
    EXPECT_EQ(area, hobetaDataArea(data, checksum)) << length;
  }
}

TEST(TapeWalk, ReadFailureEndsTheWalk) {
  const Bytes tape =
      TapeBuilder().pair(0, "a", patternBytes(10)).pair(3, "b", patternBytes(500)).bytes();
  MemoryFileSystem files;
  files.files["t.tap"] = tape;
  files.failReadsAfter("t.tap", 100, EIO);
  FileError error;
  auto file = files.openRead("t.tap", &error);
  // Reads of 16 do not divide 100 evenly: six make 96 and 4 bytes remain. The expected end offset
  // of 100 shows that those last bytes count.
  BufferedInput input(*file, 16);
  const Walked w = walkAll(input);
  // The second pair's data start at offset 59, so 41 of its 500 bytes came before the failure. It
  // is reported as cut, just as on a short tape; only the end state tells the two apart.
  EXPECT_EQ(w.entries, (Lines{"pair 0 10 @0-35", "pair 3 500 cut @35-100"}));
  EXPECT_EQ(w.end, TapeEnd::ReadFailed);
  EXPECT_EQ(input.error().err, EIO);
}

// Kept, a data block that no header block stands right before gets the data
// and area of a pair; every other block is as without the option, and so is
// the walk.
TEST(TapeWalk, HeaderlessBlocksKept) {
  const Bytes a = patternBytes(300, 1), b = patternBytes(0), c = patternBytes(7, 3);
  const Bytes tape = TapeBuilder()
                         .block(0xFF, a)                       // first on the tape
                         .pair(3, "p", {9})                    // a pair
                         .block(0xFF, b)                       // after a pair
                         .header(tapeHeader(3, "x", 10))       // a header it does not match
                         .block(0xFF, c)                       // stands right after it
                         .block(0x55, c)                       // another flag
                         .block(0xFF, patternBytes(65281, 4))  // too long for a file
                         .bytes();
  const Walked kept = walk(tape, true);
  EXPECT_EQ(kept.entries,
            (Lines{"other 300 255 headerless @0-304", "pair 3 1 @304-330",
                   "other 0 255 headerless @330-334", "other 17 0 @334-355", "other 7 255 @355-366",
                   "other 7 85 @366-377", "other 65281 255 headerless long @377-65662"}));
  EXPECT_EQ(kept.end, TapeEnd::Complete);
  // The areas belong to the first block, the pair and the empty block. The 7-byte blocks are not
  // kept, one for the header before it and one for its flag, and walkAll records no area for the
  // headerless block that is too long.
  ASSERT_EQ(kept.areas.size(), 3u);
  EXPECT_EQ(kept.areas[0], hobetaDataArea(a, tapChecksum(0xFF, a)));
  // The checksum is the XOR of the flag and the data bytes, here 0xFF ^ 9 = 0xF6.
  EXPECT_EQ(kept.areas[1], hobetaDataArea(Bytes{9}, 0xFF ^ 9));  // the pair's
  EXPECT_EQ(kept.areas[2], Bytes{});
  // Without the option: the same entries, none kept.
  const Walked passed = walk(tape);
  // Must stop the test on a mismatch, because the loop below indexes both lists by the same i.
  ASSERT_EQ(passed.entries.size(), kept.entries.size());
  for (std::size_t i = 0; i < passed.entries.size(); ++i) {
    std::string expected = kept.entries[i];
    // The longer mark has to be tried first. Removing " headerless" from "other 65281 255
    // headerless long @377-65662" would leave " long" behind, and the longer mark would then no
    // longer be found.
    for (const char* mark : {" headerless long", " headerless"}) {
      if (const std::size_t at = expected.find(mark); at != std::string::npos) {
        expected.erase(at, std::string(mark).size());
      }
    }
    EXPECT_EQ(passed.entries[i], expected);
  }
  // A headerless block cut short is no entry, as without the option.
  const Walked cut = walk(TapeBuilder().block(0xFF, a).cut(10).bytes(), true);
  // This differs from a pair, which is still reported when its data are cut.
  EXPECT_EQ(cut.entries, Lines{});
  EXPECT_EQ(cut.end, TapeEnd::Cut);
}

}  // namespace
}  // namespace zx
