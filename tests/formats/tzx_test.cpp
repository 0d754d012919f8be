// TZX layout: the length rule and kind of every block id, the file header
// and its versions, the walk over whole, cut and unknown tapes, and two
// independent readers (fuse-emulator-utils' tapeconv and tzxlist) where they
// are installed.
#include "formats/tzx.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "formats/tap.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"
#include "tests/support/tapes.hpp"
#include "tests/support/tzx_builder.hpp"
#include "tests/support/tzx_walk.hpp"

namespace zx::test {
namespace {

using Blocks = std::vector<TzxBlock>;

struct Walked {
  Blocks blocks;
  TzxWalkResult result;
};

Walked walk(std::span<const std::uint8_t> file) {
  Walked w;
  w.result = walkTzx(file, [&](const TzxBlock& b) { w.blocks.push_back(b); });
  return w;
}

Bytes bodyOf(const TzxBlock& block) {
  return Bytes(block.body.begin(), block.body.end());
}

// The rule of every id, read by hand from the layout: with the fixed part
// filled with the bytes 01 02 03 ..., the rest that it gives.
TEST(TzxBlockRule, EveryIdHasItsFixedPartAndCount) {
  struct Case {
    std::uint8_t id;
    std::size_t fixed;
    std::uint64_t rest;      // from the fixed part 01 02 03 ...
    std::uint64_t restOfFF;  // from a fixed part of FF bytes
  };
  const Case cases[] = {
      {0x10, 4, 0x0403, 0xFFFF},           // word at 2
      {0x11, 18, 0x121110, 0xFFFFFF},      // 24 bits at 15
      {0x12, 4, 0, 0},                     // pulse length, count
      {0x13, 1, 2, 510},                   // 2 x byte at 0
      {0x14, 10, 0x0A0908, 0xFFFFFF},      // 24 bits at 7
      {0x15, 8, 0x080706, 0xFFFFFF},       // 24 bits at 5
      {0x16, 4, 0x04030201, 0xFFFFFFFF},   // 32 bits at 0
      {0x17, 4, 0x04030201, 0xFFFFFFFF},   // 32 bits at 0
      {0x18, 4, 0x04030201, 0xFFFFFFFF},   // 32 bits at 0
      {0x19, 4, 0x04030201, 0xFFFFFFFF},   // 32 bits at 0
      {0x20, 2, 0, 0},                     // pause
      {0x21, 1, 1, 255},                   // byte at 0
      {0x22, 0, 0, 0},                     // nothing
      {0x23, 2, 0, 0},                     // relative jump
      {0x24, 2, 0, 0},                     // repetitions
      {0x25, 0, 0, 0},                     // nothing
      {0x26, 2, 2 * 0x0201, 2 * 0xFFFF},   // 2 x word at 0
      {0x27, 0, 0, 0},                     // nothing
      {0x28, 2, 0x0201, 0xFFFF},           // word at 0
      {0x2A, 4, 0, 0},                     // a length that is always 0
      {0x2B, 5, 0, 0},                     // a length that is always 1, the level
      {0x30, 1, 1, 255},                   // byte at 0
      {0x31, 2, 2, 255},                   // byte at 1, after the display time
      {0x32, 2, 0x0201, 0xFFFF},           // word at 0
      {0x33, 1, 3, 765},                   // 3 x byte at 0
      {0x34, 8, 0, 0},                     // fixed eight bytes
      {0x35, 20, 0x14131211, 0xFFFFFFFF},  // 32 bits at 16, after a 16-byte id
      {0x40, 4, 0x040302, 0xFFFFFF},       // 24 bits at 1, after the type
      {0x5A, 9, 0, 0},                     // "XTape!" 0x1A, two version bytes
  };
  std::set<int> defined;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << int{c.id});
    const TzxBlockRule* rule = tzxBlockRule(c.id);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->id, c.id);
    EXPECT_EQ(rule->fixedSize, c.fixed);
    EXPECT_LE(rule->fixedSize, kTzxMaxFixedSize);
    Bytes counting(kTzxMaxFixedSize);
    for (std::size_t i = 0; i < counting.size(); ++i)
      counting[i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(tzxRestLength(*rule, Bytes(counting.begin(), counting.begin() + c.fixed)), c.rest);
    EXPECT_EQ(tzxRestLength(*rule, Bytes(c.fixed, 0xFF)), c.restOfFF);
    EXPECT_EQ(tzxRestLength(*rule, Bytes(c.fixed, 0x00)), 0u);
    defined.insert(c.id);
  }
  // Every other byte value is no block of revision 1.20.
  for (int id = 0; id < 256; ++id) {
    if (defined.count(id) == 0) {
      EXPECT_EQ(tzxBlockRule(static_cast<std::uint8_t>(id)), nullptr) << id;
    }
  }
  ASSERT_EQ(tzxBlockRules().size(), defined.size());
  for (const TzxBlockRule& rule : tzxBlockRules()) EXPECT_EQ(tzxBlockRule(rule.id), &rule);
}

TEST(TzxBlockRule, KindsNamesAndDeprecatedIds) {
  const std::set<int> data = {0x10, 0x11, 0x14};
  const std::set<int> deprecated = {0x16, 0x17, 0x34, 0x40};
  for (const TzxBlockRule& rule : tzxBlockRules()) {
    SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << int{rule.id});
    EXPECT_FALSE(rule.name.empty());
    EXPECT_EQ(rule.deprecated, deprecated.count(rule.id) == 1);
    if (data.count(rule.id) == 1) {
      EXPECT_EQ(rule.kind, TzxBlockClass::Data);
    } else if (rule.id == 0x15 || rule.id == 0x18 || rule.id == 0x19) {
      EXPECT_EQ(rule.kind, TzxBlockClass::Recording);
    } else {
      EXPECT_EQ(rule.kind, TzxBlockClass::Silent);
    }
  }
  EXPECT_EQ(tzxBlockRule(0x15)->name, "Direct recording");
  EXPECT_EQ(tzxBlockRule(0x18)->name, "CSW recording");
  EXPECT_EQ(tzxBlockRule(0x19)->name, "Generalized data");
}

// One block of every id, laid out field by field by the builder: the walk
// steps over each exactly and ends where the tape ends.
TEST(TzxWalk, StepsOverOneBlockOfEveryId) {
  struct Case {
    std::uint8_t id;
    void (*build)(TzxBuilder&);
    std::uint64_t length;  // the rest after the fixed part
  };
  static const Bytes kBody = TzxBuilder::tapBody(0xFF, patternBytes(40));
  const Case cases[] = {
      {0x10, [](TzxBuilder& t) { t.standard(kBody); }, 42},
      {0x11, [](TzxBuilder& t) { t.turbo(kBody); }, 42},
      {0x12, [](TzxBuilder& t) { t.pureTone(); }, 0},
      {0x13, [](TzxBuilder& t) { t.pulses(3); }, 6},
      {0x14, [](TzxBuilder& t) { t.pureData(kBody); }, 42},
      {0x15, [](TzxBuilder& t) { t.directRecording(patternBytes(33)); }, 33},
      {0x16, [](TzxBuilder& t) { t.c64(0x16, patternBytes(21)); }, 21},
      {0x17, [](TzxBuilder& t) { t.c64(0x17, patternBytes(22)); }, 22},
      {0x18, [](TzxBuilder& t) { t.cswRecording(7); }, 17},
      {0x19, [](TzxBuilder& t) { t.generalizedData(patternBytes(5)); }, 29},
      {0x20, [](TzxBuilder& t) { t.pause(0); }, 0},
      {0x21, [](TzxBuilder& t) { t.groupStart("Speedlock"); }, 9},
      {0x22, [](TzxBuilder& t) { t.groupEnd(); }, 0},
      {0x23, [](TzxBuilder& t) { t.jump(2); }, 0},
      {0x24, [](TzxBuilder& t) { t.loopStart(3); }, 0},
      {0x25, [](TzxBuilder& t) { t.loopEnd(); }, 0},
      {0x26, [](TzxBuilder& t) { t.callSequence(3); }, 6},
      {0x27, [](TzxBuilder& t) { t.returnFromSequence(); }, 0},
      {0x28,
       [](TzxBuilder& t) {
         t.select({"game", "trainer"});
       },
       1 + 3 + 4 + 3 + 7},
      {0x2A, [](TzxBuilder& t) { t.stop48(); }, 0},
      {0x2B, [](TzxBuilder& t) { t.signalLevel(1); }, 0},
      {0x30, [](TzxBuilder& t) { t.textDescription("level 2"); }, 7},
      {0x31, [](TzxBuilder& t) { t.message("rewind", 9); }, 6},
      {0x32,
       [](TzxBuilder& t) {
         t.archiveInfo({"Title", "House"});
       },
       1 + 7 + 7},
      {0x33, [](TzxBuilder& t) { t.hardwareType(2); }, 6},
      {0x34, [](TzxBuilder& t) { t.emulationInfo(); }, 0},
      {0x35, [](TzxBuilder& t) { t.customInfo("POKEs", patternBytes(12)); }, 12},
      {0x40, [](TzxBuilder& t) { t.snapshot(patternBytes(30)); }, 30},
      {0x5A, [](TzxBuilder& t) { t.glue(); }, 0},
  };
  ASSERT_EQ(std::size(cases), tzxBlockRules().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << int{c.id});
    TzxBuilder tape;
    c.build(tape);
    const std::size_t second = tape.size();
    tape.pause(100);  // a block after it shows that the walk is in step
    const Walked w = walk(tape.bytes());
    EXPECT_EQ(w.result.end, TzxWalkEnd::Complete);
    EXPECT_EQ(w.result.offset, tape.size());
    ASSERT_EQ(w.blocks.size(), 2u);
    const TzxBlock& b = w.blocks[0];
    EXPECT_EQ(b.offset, kTzxHeaderSize);
    EXPECT_EQ(b.id, c.id);
    EXPECT_EQ(b.rule, tzxBlockRule(c.id));
    EXPECT_EQ(b.length, c.length);
    EXPECT_EQ(b.body.size(), c.length);
    EXPECT_FALSE(b.cut);
    EXPECT_EQ(b.end(), second);
    EXPECT_EQ(w.blocks[1].offset, second);
    EXPECT_EQ(w.blocks[1].id, kTzxPause);
    if (b.kind() == TzxBlockClass::Data) {
      EXPECT_EQ(bodyOf(b), kBody);
    }
  }
}

TEST(TzxWalk, DataBlocksCarryTheTapBodyAsItStands) {
  const Bytes header = TzxBuilder::tapBody(0x00, headerData(3, "screen", 6912, 16384));
  const Bytes screen = TzxBuilder::tapBody(0xFF, patternBytes(6912));
  // Longer than a TAP block can be: the 24-bit length of turbo and pure data.
  const Bytes huge = TzxBuilder::tapBody(0xFF, patternBytes(70000, 9));
  Bytes badChecksum = TzxBuilder::tapBody(0xFF, patternBytes(10));
  badChecksum.back() ^= 0x55;
  const Bytes empty;       // no flag at all
  const Bytes lone{0x00};  // a flag, no checksum
  TzxBuilder tape;
  tape.standard(header).turbo(screen, 3).pureData(huge, 1).standard(badChecksum);
  tape.turbo(empty).pureData(lone).standard(Bytes(65535, 0xAA));
  const Walked w = walk(tape.bytes());
  EXPECT_EQ(w.result.end, TzxWalkEnd::Complete);
  const std::vector<Bytes> want = {
      header, screen, huge, badChecksum, empty, lone, Bytes(65535, 0xAA)};
  ASSERT_EQ(w.blocks.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(w.blocks[i].kind(), TzxBlockClass::Data);
    EXPECT_EQ(w.blocks[i].length, want[i].size());
    EXPECT_EQ(bodyOf(w.blocks[i]), want[i]);
  }
}

TEST(TzxHeader, SignatureAndVersions) {
  const std::string signature("ZXTape!\x1A", 8);
  struct Case {
    const char* what;
    std::string bytes;
    TzxHeaderCheck check;
    TzxWalkEnd end;
  };
  const Case cases[] = {
      {"empty file", "", TzxHeaderCheck::BadSignature, TzxWalkEnd::BadSignature},
      {"seven bytes of it", "ZXTape!", TzxHeaderCheck::BadSignature, TzxWalkEnd::BadSignature},
      {"lower-case letter", std::string("ZXtape!\x1A\x01\x14", 10), TzxHeaderCheck::BadSignature,
       TzxWalkEnd::BadSignature},
      {"no end-of-text byte", "ZXTape!!\x01\x14", TzxHeaderCheck::BadSignature,
       TzxWalkEnd::BadSignature},
      {"a TAP file", std::string("\x13\x00\x00\x03", 4), TzxHeaderCheck::BadSignature,
       TzxWalkEnd::BadSignature},
      {"signature alone", signature, TzxHeaderCheck::Cut, TzxWalkEnd::Cut},
      {"major version only", signature + "\x01", TzxHeaderCheck::Cut, TzxWalkEnd::Cut},
      {"1.20", signature + "\x01\x14", TzxHeaderCheck::Accepted, TzxWalkEnd::Complete},
      {"1.00", signature + std::string("\x01\x00", 2), TzxHeaderCheck::Accepted,
       TzxWalkEnd::Complete},
      {"1.13", signature + "\x01\x0D", TzxHeaderCheck::Accepted, TzxWalkEnd::Complete},
      {"1.21, newer minor", signature + "\x01\x15", TzxHeaderCheck::Accepted, TzxWalkEnd::Complete},
      {"1.255", signature + "\x01\xFF", TzxHeaderCheck::Accepted, TzxWalkEnd::Complete},
      {"0.20", signature + std::string("\x00\x14", 2), TzxHeaderCheck::UnsupportedMajor,
       TzxWalkEnd::UnsupportedVersion},
      {"2.00", signature + std::string("\x02\x00", 2), TzxHeaderCheck::UnsupportedMajor,
       TzxWalkEnd::UnsupportedVersion},
      {"10.1, bytes swapped", signature + "\x0A\x01", TzxHeaderCheck::UnsupportedMajor,
       TzxWalkEnd::UnsupportedVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes = bytesOf(c.bytes);
    EXPECT_EQ(isTzxSignature(bytes), c.bytes.size() >= 8 && c.bytes.compare(0, 8, signature) == 0);
    TzxVersion version{0xEE, 0xEE};
    EXPECT_EQ(checkTzxHeader(bytes, &version), c.check);
    // The version is stored once the signature and both version bytes are there.
    if (c.check == TzxHeaderCheck::Accepted || c.check == TzxHeaderCheck::UnsupportedMajor) {
      EXPECT_EQ(version, (TzxVersion{bytes[8], bytes[9]}));
      EXPECT_EQ(decodeTzxVersion(bytes), version);
      EXPECT_EQ(tzxVersionSupported(version), c.check == TzxHeaderCheck::Accepted);
    } else {
      EXPECT_EQ(version, (TzxVersion{0xEE, 0xEE}));
    }
    // A supported header followed by one block walks it; every other walk
    // ends before any block.
    Bytes withBlock = bytes;
    withBlock.insert(withBlock.end(), {kTzxPause, 0x10, 0x00});
    const Walked w = walk(c.check == TzxHeaderCheck::Accepted ? withBlock : bytes);
    EXPECT_EQ(w.result.end, c.end);
    if (bytes.size() >= kTzxHeaderSize && isTzxSignature(bytes)) {
      EXPECT_EQ(w.result.version, version);
    }
    EXPECT_EQ(w.blocks.size(), c.check == TzxHeaderCheck::Accepted ? 1u : 0u);
    if (c.check != TzxHeaderCheck::Accepted) {
      EXPECT_EQ(w.result.offset, 0u);
    }
  }
  EXPECT_TRUE(walk(TzxBuilder().bytes()).blocks.empty());
  EXPECT_EQ(walk(TzxBuilder().bytes()).result.end, TzxWalkEnd::Complete);
}

// A small tape cut after every byte: whole blocks before the cut are yielded
// as they stand; the block that holds the cut is yielded with the bytes of
// its rest that arrived when its fixed part is whole, and the walk ends Cut
// at its offset.
TEST(TzxWalk, CutAtEveryOffset) {
  TzxBuilder tape;
  tape.archiveInfo({"Cut"}).standard(0x00, headerData(3, "cut", 5, 32768));
  tape.standard(0xFF, patternBytes(5)).groupEnd().turbo(TzxBuilder::tapBody(0xFF, {1, 2}));
  tape.pulses(2).pureData(TzxBuilder::tapBody(0x42, {})).customInfo("id", {9, 8, 7});
  tape.cswRecording(3).glue().returnFromSequence();
  const Bytes& whole = tape.bytes();
  const Walked full = walk(whole);
  ASSERT_EQ(full.result.end, TzxWalkEnd::Complete);
  ASSERT_EQ(full.blocks.size(), 11u);

  for (std::size_t keep = 0; keep < whole.size(); ++keep) {
    SCOPED_TRACE(keep);
    const std::span<const std::uint8_t> cut(whole.data(), keep);
    const Walked w = walk(cut);
    if (keep < kTzxSignatureSize) {
      EXPECT_EQ(w.result.end, TzxWalkEnd::BadSignature);
      continue;
    }
    if (keep < kTzxHeaderSize) {
      EXPECT_EQ(w.result.end, TzxWalkEnd::Cut);
      EXPECT_EQ(w.result.offset, 0u);
      EXPECT_TRUE(w.blocks.empty());
      continue;
    }
    // The blocks that lie wholly before the cut, and the one it falls in.
    std::size_t before = 0;
    while (before < full.blocks.size() && full.blocks[before].end() <= keep) ++before;
    if (before == full.blocks.size() || full.blocks[before].offset == keep) {
      EXPECT_EQ(w.result.end, TzxWalkEnd::Complete);
      EXPECT_EQ(w.result.offset, keep);
      ASSERT_EQ(w.blocks.size(), before);
      continue;
    }
    const TzxBlock& inside = full.blocks[before];
    EXPECT_EQ(w.result.end, TzxWalkEnd::Cut);
    EXPECT_EQ(w.result.offset, inside.offset);
    const bool fixedWhole = keep >= inside.offset + 1 + inside.fixed.size();
    ASSERT_EQ(w.blocks.size(), before + (fixedWhole ? 1 : 0));
    EXPECT_EQ(w.result.blocks, w.blocks.size());
    for (std::size_t i = 0; i < before; ++i) {
      EXPECT_FALSE(w.blocks[i].cut);
      EXPECT_EQ(w.blocks[i].offset, full.blocks[i].offset);
      EXPECT_EQ(bodyOf(w.blocks[i]), bodyOf(full.blocks[i]));
    }
    if (fixedWhole) {
      const TzxBlock& last = w.blocks.back();
      EXPECT_TRUE(last.cut);
      EXPECT_EQ(last.id, inside.id);
      EXPECT_EQ(last.length, inside.length);
      const std::size_t bodyAt = static_cast<std::size_t>(inside.offset + 1 + inside.fixed.size());
      EXPECT_EQ(bodyOf(last), Bytes(whole.begin() + static_cast<std::ptrdiff_t>(bodyAt),
                                    whole.begin() + static_cast<std::ptrdiff_t>(keep)));
    }
  }
}

// Lengths up to 32 bits in a short file: the walk neither wraps nor reads on.
TEST(TzxWalk, LongestLengthsInAShortFile) {
  for (std::uint8_t id : {kTzxCswRecording, kTzxGeneralizedData, kTzxC64RomData, kTzxCustomInfo,
                          kTzxTurboData, kTzxSnapshot}) {
    SCOPED_TRACE(int{id});
    TzxBuilder tape;
    tape.raw({id});
    tape.raw(Bytes(tzxBlockRule(id)->fixedSize, 0xFF));
    tape.raw({1, 2, 3});
    const Walked w = walk(tape.bytes());
    EXPECT_EQ(w.result.end, TzxWalkEnd::Cut);
    EXPECT_EQ(w.result.offset, kTzxHeaderSize);
    ASSERT_EQ(w.blocks.size(), 1u);
    EXPECT_TRUE(w.blocks[0].cut);
    EXPECT_EQ(w.blocks[0].length, tzxRestLength(*tzxBlockRule(id), w.blocks[0].fixed));
    EXPECT_GE(w.blocks[0].length, 0xFFFFFFu);
    EXPECT_EQ(bodyOf(w.blocks[0]), (Bytes{1, 2, 3}));
  }
}

TEST(TzxWalk, UnknownIdEndsTheWalk) {
  for (int id = 0; id < 256; ++id) {
    if (tzxBlockRule(static_cast<std::uint8_t>(id)) != nullptr) continue;
    SCOPED_TRACE(id);
    TzxBuilder tape;
    tape.standard(0xFF, patternBytes(3));
    const std::size_t at = tape.size();
    tape.raw({static_cast<std::uint8_t>(id), 0x20, 0x00, 0x00}).pause(1);
    const Walked w = walk(tape.bytes());
    EXPECT_EQ(w.result.end, TzxWalkEnd::UnknownId);
    EXPECT_EQ(w.result.offset, at);
    EXPECT_EQ(w.result.id, id);
    EXPECT_EQ(w.blocks.size(), 1u);
  }
  // Right after the header, and the walker stays ended.
  TzxBuilder tape;
  tape.raw({0x00});
  TzxWalker walker(tape.bytes());
  TzxBlock block;
  EXPECT_FALSE(walker.next(&block));
  EXPECT_FALSE(walker.next(&block));
  EXPECT_EQ(walker.result(),
            (TzxWalkResult{TzxWalkEnd::UnknownId, kTzxHeaderSize, 0x00, TzxVersion{1, 20}, 0}));
}

// tapeconv (fuse-emulator-utils) turns a TAP image into a TZX file; the walk
// over it gives back exactly the TAP's blocks, in order.
TEST(TzxInterop, TapeconvTapeWalksAsTheTap) {
  if (!haveCommand("tapeconv")) GTEST_SKIP() << "tapeconv (fuse-emulator-utils) is not installed";
  std::vector<Bytes> bodies = {
      TzxBuilder::tapBody(0x00, headerData(0, "loader", 300, 10)),
      TzxBuilder::tapBody(0xFF, patternBytes(300)),
      TzxBuilder::tapBody(0x00, headerData(3, "screen", 6912, 16384)),
      TzxBuilder::tapBody(0xFF, patternBytes(6912, 4)),
      TzxBuilder::tapBody(0xFF, {}),                                  // empty data block
      TzxBuilder::tapBody(0x42, patternBytes(17, 2)),                 // odd flag
      TzxBuilder::tapBody(0xFF, patternBytes(kTapMaxDataLength, 5)),  // the longest
  };
  Bytes tap;
  for (const Bytes& body : bodies) {
    tap.push_back(static_cast<std::uint8_t>(body.size() & 0xFF));
    tap.push_back(static_cast<std::uint8_t>(body.size() >> 8));
    tap.insert(tap.end(), body.begin(), body.end());
  }
  TempDir dir;
  writeFile(dir / "in.tap", tap);
  const RunResult run =
      runCommand({"tapeconv", (dir / "in.tap").string(), (dir / "out.tzx").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const Bytes tzx = readFile(dir / "out.tzx");
  const Walked w = walk(tzx);
  EXPECT_EQ(w.result.end, TzxWalkEnd::Complete);
  std::vector<Bytes> got;
  for (const TzxBlock& b : w.blocks) {
    EXPECT_FALSE(b.cut);
    if (b.kind() == TzxBlockClass::Data) got.push_back(bodyOf(b));
  }
  EXPECT_EQ(got, bodies);
}

// tzxlist (fuse-emulator-utils) lists a tape of this builder's with as many
// blocks as the walk finds: turbo, pure data, recordings and blocks without
// data, every one that its library reads (it knows neither the deprecated
// ids nor CSW recordings, calls and returns, and does not list glue).
TEST(TzxInterop, TzxlistCountsTheBlocksOfTheWalk) {
  if (!haveCommand("tzxlist")) GTEST_SKIP() << "tzxlist (fuse-emulator-utils) is not installed";
  TzxBuilder tape;
  tape.archiveInfo({"Interop", "zxconv"}).hardwareType(2).textDescription("side A");
  tape.standard(0x00, headerData(3, "code", 500, 32768)).pureTone(2168, 3223).pulses(2);
  tape.turbo(TzxBuilder::tapBody(0xFF, patternBytes(500))).pause(1000);
  tape.pureData(TzxBuilder::tapBody(0xFF, patternBytes(70000, 3)));
  tape.directRecording(patternBytes(300)).generalizedData(patternBytes(20));
  tape.groupStart("loader").pureTone().groupEnd().loopStart(2).pulses(1).loopEnd();
  tape.jump(1).select({"game", "trainer"}).stop48().signalLevel(0).message("Rewind", 3);
  tape.customInfo("POKEs", patternBytes(40)).pause(0);
  const Walked w = walk(tape.bytes());
  ASSERT_EQ(w.result.end, TzxWalkEnd::Complete);
  EXPECT_EQ(w.blocks.size(), 24u);
  TempDir dir;
  writeFile(dir / "t.tzx", tape.bytes());
  const RunResult list = runCommand({"tzxlist", (dir / "t.tzx").string()});
  ASSERT_EQ(list.status, 0) << list.err;
  std::size_t listed = 0;
  for (auto at = list.out.find("--= Block #"); at != std::string::npos;
       at = list.out.find("--= Block #", at + 1))
    ++listed;
  EXPECT_EQ(listed, w.blocks.size()) << list.out;
}

}  // namespace
}  // namespace zx::test
