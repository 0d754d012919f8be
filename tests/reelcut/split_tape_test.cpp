// The pair loop over files held in memory: which files it writes, what it
// reports and in which order, and the texts of the listing and usage box.
#include "reelcut/split_tape.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "formats/hobeta.hpp"
#include "formats/scl.hpp"
#include "formats/trd.hpp"
#include "platform/files.hpp"
#include "reelcut/disk_output.hpp"
#include "reelcut/image_file.hpp"
#include "reelcut/listing.hpp"
#include "reelcut/pair_names.hpp"
#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/memory_files.hpp"

namespace zx {
namespace {

using test::patternBytes;
using test::TapeBuilder;
using test::tapeHeader;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

Bytes bytesOfText(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Keeps what the walk reports as short lines.
class RecordingSink : public SplitSink {
 public:
  void pair(const TapeHeader& header) override {
    events.push_back("pair " + std::string(header.name.begin(), header.name.begin() + 4));
  }
  void other(std::uint32_t length, std::uint8_t flag) override {
    events.push_back("other " + std::to_string(length) + " " + std::to_string(flag));
  }
  void recording(std::string_view kind, std::uint32_t length) override {
    events.push_back(std::string(kind) + " " + std::to_string(length));
  }
  void failure(const SplitFailure& failure) override {
    std::string event =
        kindName(failure.kind) + " " + failure.fileName + " " + std::to_string(failure.error.err);
    if (failure.kind == SplitFailure::Kind::NoRoom) {
      const SplitFailure::Room& room = failure.room;
      event += " on " + room.image +
               (room.catalogueFull ? " full at " + std::to_string(room.maxFiles)
                                   : " needs " + std::to_string(room.sectorsNeeded) + " of " +
                                         std::to_string(room.sectorsFree));
    }
    if (failure.kind == SplitFailure::Kind::BadImage) {
      event += failure.imageTooLarge
                   ? " too large"
                   : " fault " + std::to_string(static_cast<int>(failure.diskError.fault));
    }
    events.push_back(event);
  }
  Lines events;

 private:
  static std::string kindName(SplitFailure::Kind kind) {
    using Kind = SplitFailure::Kind;
    switch (kind) {
      case Kind::TapeOpen:
        return "open";
      case Kind::TapeRead:
        return "read";
      case Kind::TapeCut:
        return "cut";
      case Kind::TooLong:
        return "long";
      case Kind::TooLongForDisk:
        return "disklong";
      case Kind::ImageUnreadable:
        return "unreadable";
      case Kind::BadImage:
        return "badimage";
      case Kind::CannotWrite:
        return "write";
      case Kind::IsTheTape:
        return "tape";
      case Kind::NoDirectory:
        return "nodir";
      case Kind::BadTzxHeader:
        return "tzxheader";
      case Kind::UnknownBlock:
        return "unknown";
      case Kind::NoRoom:
        return "room";
      case Kind::BadInputImage:
        return "image";
      case Kind::ShortSectors:
        return "short";
      case Kind::ImageKept:
        return "kept";
    }
    return "?";
  }
};

SplitSettings settingsFor(const std::string& tape, bool numbered = true) {
  SplitSettings settings;  // field by field: a field added later keeps its default
  settings.tapeName = tape;
  settings.numbered = numbered;
  return settings;
}

std::vector<std::string> namesOf(const MemoryFileSystem& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files.files) names.push_back(name);
  return names;
}

TEST(SplitTape, WritesOneHobetaFilePerPair) {
  const Bytes screen = patternBytes(6912);
  const Bytes program = patternBytes(300, 9);
  MemoryFileSystem files;
  files.files["game.tap"] = TapeBuilder()
                                .pair(3, "screen", screen, 16384, 32768)
                                .block(0xFF, patternBytes(5))
                                .pair(0, "prog", program, 10, 300)
                                .bytes();
  RecordingSink sink;
  EXPECT_TRUE(splitTape(settingsFor("game.tap"), files, sink));
  EXPECT_EQ(sink.events, (Lines{"pair scre", "other 5 255", "pair prog"}));
  // The block in between uses no counter value.
  EXPECT_EQ(namesOf(files), (Lines{"game.tap", "prog___1.$B", "screen_0.$C"}));

  const Bytes& code = files.files["screen_0.$C"];
  ASSERT_EQ(code.size(), 17u + 6912u);
  const Bytes header(code.begin(), code.begin() + 17);
  EXPECT_EQ(header, (Bytes{0x73, 0x63, 0x72, 0x65, 0x65, 0x6E, 0x20, 0x30, 0x43, 0x00, 0x40, 0x00,
                           0x1B, 0x00, 0x1B, 0xF2, 0x8C}));
  EXPECT_TRUE(std::equal(screen.begin(), screen.end(), code.begin() + 17));

  const Bytes& prog = files.files["prog___1.$B"];
  ASSERT_EQ(prog.size(), 17u + 512u);
  const HobetaHeader progHeader = decodeHobetaHeader(prog);
  EXPECT_EQ(progHeader.start, 300);  // a program's start word is its length
  EXPECT_EQ(progHeader.name[7], '1');
  EXPECT_EQ(prog[17 + 300], tapChecksum(kTapFlagData, program));
}

TEST(SplitTape, UnnumberedHeadersKeepTheCounterInTheFileName) {
  MemoryFileSystem files;
  files.files["t.tap"] = TapeBuilder().pair(3, "abcdefghij", {1, 2, 3}).bytes();
  RecordingSink sink;
  EXPECT_TRUE(splitTape(settingsFor("t.tap", false), files, sink));
  const Bytes& file = files.files["abcdefg0.$C"];
  ASSERT_EQ(file.size(), 17u + 256u);
  EXPECT_EQ(decodeHobetaHeader(file).name[7], ' ');
}

TEST(SplitTape, ReportsEachFailureAndGoesOn) {
  const struct {
    const char* what;
    Bytes tape;
    void (*arrange)(MemoryFileSystem&);
    Lines events;
    Lines filesLeft;
  } cases[] = {
      {"a file that cannot be created",
       TapeBuilder().pair(0, "aaaa", {1}).pair(3, "bbbb", {2}).pair(3, "cccc", {3}).bytes(),
       [](MemoryFileSystem& f) { f.failOpen("bbbb___1.$C", EACCES); },
       {"pair aaaa", "pair bbbb", "write bbbb___1.$C 13", "pair cccc"},
       {"aaaa___0.$B", "cccc___2.$C", "t.tap"}},
      {"a write that falls short removes the file",
       TapeBuilder().pair(0, "aaaa", patternBytes(600)).pair(3, "bbbb", {2}).bytes(),
       [](MemoryFileSystem& f) { f.limitWrites("aaaa___0.$B", 100, ENOSPC); },
       {"pair aaaa", "write aaaa___0.$B 28", "pair bbbb"},
       {"bbbb___1.$C", "t.tap"}},
      {"a close that fails removes the file",
       TapeBuilder().pair(0, "aaaa", patternBytes(600)).pair(3, "bbbb", {2}).bytes(),
       [](MemoryFileSystem& f) { f.failClose("aaaa___0.$B", EIO); },
       {"pair aaaa", "write aaaa___0.$B 5", "pair bbbb"},
       {"bbbb___1.$C", "t.tap"}},
      {"a pair too long for a Hobeta file uses its counter value",
       TapeBuilder().pair(3, "long", patternBytes(65281)).pair(3, "next", {2}).bytes(),
       [](MemoryFileSystem&) {},
       {"pair long", "long long___0.$C 0", "pair next"},
       {"next___1.$C", "t.tap"}},
      {"a tape cut inside a pair's data",
       TapeBuilder().pair(3, "cutt", patternBytes(40)).cut(20).bytes(),
       [](MemoryFileSystem&) {},
       {"pair cutt", "cut t.tap 0"},
       {"cutt___0.$C", "t.tap"}},
      {"a tape cut after a lone header",
       TapeBuilder().header(tapeHeader(0, "lone", 9)).raw({9}).bytes(),
       [](MemoryFileSystem&) {},
       {"other 17 0", "cut t.tap 0"},
       {"t.tap"}},
      {"a tape that cannot be read",
       TapeBuilder().pair(3, "good", {1}).pair(3, "bad.", patternBytes(90)).bytes(),
       [](MemoryFileSystem& f) { f.failReadsAfter("t.tap", 60, EIO); },
       {"pair good", "pair bad.", "read t.tap 5"},
       {"bad____1.$C", "good___0.$C", "t.tap"}},
      {"a tape that cannot be opened",
       {},
       [](MemoryFileSystem& f) { f.failOpen("t.tap", EACCES); },
       {"open t.tap 13"},
       {"t.tap"}},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.files["t.tap"] = c.tape;
    c.arrange(files);
    RecordingSink sink;
    EXPECT_FALSE(splitTape(settingsFor("t.tap"), files, sink)) << c.what;
    EXPECT_EQ(sink.events, c.events) << c.what;
    EXPECT_EQ(namesOf(files), c.filesLeft) << c.what;
  }
}

TEST(SplitTape, NeverWritesOverAFileOfTheSameRun) {
  // Pair 242 gets the counter of pair 1 again; where the file system takes
  // "A" and "a" for one name (made here by a link), pair 35 names the file
  // of pair 10. Either later pair is refused, and the earlier file stays.
  const struct {
    std::size_t pairs;
    const char* alias;  // a second name for the file of `earlier`
    const char* earlier;
    const char* later;
  } cases[] = {
      {242, nullptr, "n______0.$C", "n______0.$C"},
      {35, "n______a.$C", "n______A.$C", "n______a.$C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.later);
    MemoryFileSystem files;
    TapeBuilder tape;
    for (std::size_t i = 0; i < c.pairs; ++i) tape.pair(3, "n", {static_cast<std::uint8_t>(i)});
    files.files["t.tap"] = tape.bytes();
    if (c.alias != nullptr) files.link(c.alias, c.earlier);
    RecordingSink sink;
    EXPECT_FALSE(splitTape(settingsFor("t.tap"), files, sink));
    ASSERT_EQ(sink.events.size(), c.pairs + 1);
    EXPECT_EQ(sink.events.back(), std::string("write ") + c.later + " " + std::to_string(EEXIST));
    const Bytes& kept = files.files[c.earlier];
    ASSERT_EQ(kept.size(), 17u + 256u);
    EXPECT_EQ(kept[17], c.pairs == 242 ? 0 : 9);  // the data byte of pair 1 or pair 10
  }
}

// Keeps every failure whole, for what the short events do not show.
class FailureSink : public RecordingSink {
 public:
  void failure(const SplitFailure& failure) override {
    RecordingSink::failure(failure);
    failures.push_back(failure);
  }
  std::vector<SplitFailure> failures;
};

// With noClobber a file that stands at a pair's name stays as it is and the
// pair gets no file, as a name this run wrote does; the two are told apart.
TEST(SplitTape, NoClobberKeepsEveryFileThatStandsAtAName) {
  MemoryFileSystem files;
  TapeBuilder tape;
  for (int i = 0; i < 242; ++i) tape.pair(3, i == 1 ? "b" : "n", {static_cast<std::uint8_t>(i)});
  files.files["t.tap"] = tape.bytes();
  files.files["b______1.$C"] = bytesOfText("old");
  SplitSettings settings = settingsFor("t.tap");
  settings.noClobber = true;
  FailureSink sink;
  EXPECT_FALSE(splitTape(settings, files, sink));
  ASSERT_EQ(sink.failures.size(), 2u);
  EXPECT_EQ(sink.events[2], "write b______1.$C " + std::to_string(EEXIST));
  EXPECT_FALSE(sink.failures[0].earlierPair);
  EXPECT_EQ(sink.events.back(), "write n______0.$C " + std::to_string(EEXIST));
  EXPECT_TRUE(sink.failures[1].earlierPair);
  EXPECT_EQ(files.files["b______1.$C"], bytesOfText("old"));
  EXPECT_EQ(files.files["n______0.$C"].size(), 17u + 256u);
  EXPECT_EQ(files.files["n______0.$C"][17], 0);
  EXPECT_EQ(files.pendingReplacements, 0);

  // Without it the file of an earlier run is replaced, as always.
  FailureSink plain;
  EXPECT_FALSE(splitTape(settingsFor("t.tap"), files, plain));
  ASSERT_EQ(plain.failures.size(), 1u);
  EXPECT_TRUE(plain.failures[0].earlierPair);
  EXPECT_EQ(files.files["b______1.$C"].size(), 17u + 256u);
}

TEST(SplitTape, FilesGoIntoTheDirectoryGiven) {
  MemoryFileSystem files;
  files.directories.insert("out");
  files.files["t.tap"] = TapeBuilder().pair(0, "prog", {1, 2}).pair(3, "code", {3}).bytes();
  SplitSettings settings = settingsFor("t.tap");
  settings.directory = "out";
  RecordingSink sink;
  EXPECT_TRUE(splitTape(settings, files, sink));
  EXPECT_EQ(sink.events, (Lines{"pair prog", "pair code"}));
  EXPECT_EQ(namesOf(files), (Lines{"out/code___1.$C", "out/prog___0.$B", "t.tap"}));
  EXPECT_EQ(files.files["out/prog___0.$B"].size(), 17u + 256u);

  // A directory that ends in its separator gets no second one.
  settings.directory = "out/";
  MemoryFileSystem again;
  again.directories.insert("out/");
  again.files["t.tap"] = files.files["t.tap"];
  EXPECT_TRUE(splitTape(settings, again, sink));
  EXPECT_EQ(namesOf(again), (Lines{"out/code___1.$C", "out/prog___0.$B", "t.tap"}));
}

TEST(SplitTape, FailuresInTheDirectoryNameItsFiles) {
  // The same-run guard and the report of a file that cannot be written work
  // on the file's path in the directory.
  MemoryFileSystem files;
  files.directories.insert("out");
  TapeBuilder tape;
  for (int i = 0; i < 242; ++i) tape.pair(3, "n", {static_cast<std::uint8_t>(i)});
  files.files["t.tap"] = tape.bytes();
  files.failOpen("out/n______1.$C", EACCES);
  SplitSettings settings = settingsFor("t.tap");
  settings.directory = "out";
  RecordingSink sink;
  EXPECT_FALSE(splitTape(settings, files, sink));
  ASSERT_EQ(sink.events.size(), 242u + 2u);
  EXPECT_EQ(sink.events[2], "write out/n______1.$C " + std::to_string(EACCES));
  EXPECT_EQ(sink.events.back(), "write out/n______0.$C " + std::to_string(EEXIST));
  EXPECT_EQ(files.files["out/n______0.$C"][17], 0);
  EXPECT_EQ(files.files.count("n______0.$C"), 0u);
}

TEST(SplitTape, DirectoryThatIsNoneOpensNothing) {
  const struct {
    const char* directory;
    int err;
  } cases[] = {{"missing", ENOENT}, {"t.tap", ENOTDIR}, {"", ENOENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    MemoryFileSystem files;
    files.files["t.tap"] = TapeBuilder().pair(3, "code", {3}).bytes();
    files.failOpen("t.tap", EIO);  // the tape is not even opened
    SplitSettings settings = settingsFor("t.tap");
    settings.directory = c.directory;
    RecordingSink sink;
    EXPECT_FALSE(splitTape(settings, files, sink));
    EXPECT_EQ(sink.events,
              Lines{"nodir " + std::string(c.directory) + " " + std::to_string(c.err)});
    EXPECT_EQ(namesOf(files), Lines{"t.tap"});
  }
}

TEST(SplitTape, ListingOnlyWalksAsASplitAndWritesNothing) {
  const struct {
    const char* what;
    Bytes tape;
    bool whole;
    Lines events;
  } cases[] = {
      {"a whole tape",
       TapeBuilder().pair(0, "aaaa", {1}).block(0xFF, {2}).pair(3, "bbbb", {3}).bytes(),
       true,
       {"pair aaaa", "other 1 255", "pair bbbb"}},
      {"a pair too long for a Hobeta file",
       TapeBuilder().pair(3, "long", patternBytes(65281)).pair(3, "next", {2}).bytes(),
       false,
       {"pair long", "long long___0.$C 0", "pair next"}},
      {"a tape cut inside a pair's data",
       TapeBuilder().pair(3, "cutt", patternBytes(40)).cut(20).bytes(),
       false,
       {"pair cutt", "cut t.tap 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.files["t.tap"] = c.tape;
    // Creating any file would fail, and a file in the way stays as it is.
    files.failOpen("aaaa___0.$B", EACCES);
    files.files["bbbb___1.$C"] = {7};
    SplitSettings settings = settingsFor("t.tap");
    settings.listOnly = true;
    RecordingSink sink;
    EXPECT_EQ(splitTape(settings, files, sink), c.whole);
    EXPECT_EQ(sink.events, c.events);
    EXPECT_EQ(namesOf(files), (Lines{"bbbb___1.$C", "t.tap"}));
    EXPECT_EQ(files.files["bbbb___1.$C"], Bytes{7});
    // The split of the same tape reports the same walk.
    MemoryFileSystem split;
    split.files["t.tap"] = c.tape;
    RecordingSink splitSink;
    EXPECT_EQ(splitTape(settingsFor("t.tap"), split, splitSink), c.whole);
    EXPECT_EQ(splitSink.events, c.events);
  }
}

TEST(SplitTape, MissingTapeListsNothing) {
  MemoryFileSystem files;
  RecordingSink sink;
  EXPECT_FALSE(splitTape(settingsFor("none.tap"), files, sink));
  EXPECT_EQ(sink.events, (Lines{"open none.tap " + std::to_string(ENOENT)}));
  EXPECT_TRUE(files.files.empty());
}

TEST(SplitTape, CutPairKeepsTheBytesThatArrived) {
  const Bytes data = patternBytes(40);
  MemoryFileSystem files;
  files.files["t.tap"] = TapeBuilder().pair(3, "cutt", data).cut(20).bytes();
  RecordingSink sink;
  splitTape(settingsFor("t.tap"), files, sink);
  const Bytes& file = files.files["cutt___0.$C"];
  ASSERT_EQ(file.size(), 17u + 256u);
  // 45 bytes of tape, 24 before the data: 21 data bytes arrived.
  Bytes area(256, 0);
  std::copy_n(data.begin(), 21, area.begin());
  EXPECT_EQ(Bytes(file.begin() + 17, file.end()), area);
  EXPECT_EQ(decodeHobetaHeader(file).length, 40);
}

// --- Disk images: the pairs as the files of one SCL or TRD image -----------

SplitSettings imageSettings(const std::string& tape, bool trd, const std::string& image) {
  SplitSettings settings = settingsFor(tape);
  settings.image = ImageTarget{trd ? ImageKind::Trd : ImageKind::Scl, image};
  return settings;
}

// Returns the files of the image `bytes`, failing the test when it cannot be
// read back.
std::vector<TrdosFile> filesOf(const Bytes& bytes, bool trd) {
  std::vector<TrdosFile> read;
  DiskReadFault fault = DiskReadFault::None;
  EXPECT_TRUE(trd ? readTrd(bytes, &read, &fault) : readScl(bytes, &read, &fault))
      << static_cast<int>(fault);
  return read;
}

TEST(SplitToDisk, EachPairBecomesAFileOfTheImageInTapeOrder) {
  for (const bool trd : {false, true}) {
    SCOPED_TRACE(trd ? "trd" : "scl");
    const Bytes program = patternBytes(300, 9);
    const Bytes screen = patternBytes(6912);
    MemoryFileSystem files;
    files.files["t.tap"] = TapeBuilder()
                               .pair(0, "prog", program, 10, 300)
                               .block(0xFF, patternBytes(5))
                               .pair(3, "screen", screen, 16384, 32768)
                               .bytes();
    files.files["disk"] = {1, 2, 3};  // an image of an earlier run is replaced
    RecordingSink sink;
    EXPECT_TRUE(splitTape(imageSettings("t.tap", trd, "disk"), files, sink));
    EXPECT_EQ(sink.events, (Lines{"pair prog", "other 5 255", "pair scre"}));
    // No Hobeta file, and no fresh file left open.
    EXPECT_EQ(namesOf(files), (Lines{"disk", "t.tap"}));
    EXPECT_EQ(files.pendingReplacements, 0);
    const std::vector<TrdosFile> read = filesOf(files.files["disk"], trd);
    ASSERT_EQ(read.size(), 2u);
    // The name is the Hobeta header's, counter byte included; the rest is
    // the entry TR-DOS makes (the program saved without variables: both
    // words its length).
    EXPECT_EQ(read[0].descriptor.name,
              (std::array<std::uint8_t, 8>{'p', 'r', 'o', 'g', ' ', ' ', ' ', '0'}));
    EXPECT_EQ(read[0].descriptor.type, 'B');
    EXPECT_EQ(read[0].descriptor.start, 300);
    EXPECT_EQ(read[0].descriptor.length, 300);
    EXPECT_EQ(read[0].descriptor.sectors, 2);
    // The program, then the autostart mark and line 10 where a Hobeta file
    // has the tape's checksum byte.
    Bytes area(512, 0);
    std::copy(program.begin(), program.end(), area.begin());
    area[300] = 0x80;
    area[301] = 0xAA;
    area[302] = 10;
    EXPECT_EQ(read[0].dataArea, area);
    EXPECT_EQ(read[1].descriptor.name[7], '1');
    EXPECT_EQ(read[1].descriptor.start, 16384);
    EXPECT_EQ(read[1].descriptor.sectors, 27);
    EXPECT_EQ(read[1].dataArea, screen);
  }
}

// With noClobber an image that stands at its name is refused before the
// walk and stays as it is; a new one is made as without it.
TEST(SplitToDisk, NoClobberKeepsAnImageThatStandsAtItsName) {
  for (const bool trd : {false, true}) {
    SCOPED_TRACE(trd ? "trd" : "scl");
    MemoryFileSystem files;
    files.files["t.tap"] = TapeBuilder().pair(3, "c", {1}).bytes();
    files.files["old"] = bytesOfText("old");
    SplitSettings settings = imageSettings("t.tap", trd, "old");
    settings.noClobber = true;
    RecordingSink sink;
    EXPECT_FALSE(splitTape(settings, files, sink));
    EXPECT_EQ(sink.events, (Lines{"write old " + std::to_string(EEXIST)}));
    EXPECT_EQ(files.files["old"], bytesOfText("old"));

    settings.image->path = "new";
    RecordingSink made;
    EXPECT_TRUE(splitTape(settings, files, made));
    EXPECT_EQ(made.events, (Lines{"pair c   "}));
    EXPECT_EQ(filesOf(files.files["new"], trd).size(), 1u);
    EXPECT_EQ(files.pendingReplacements, 0);
  }
}

TEST(SplitToDisk, TrdLabelIsTheImageName) {
  MemoryFileSystem files;
  files.files["t.tap"] = TapeBuilder().pair(3, "c", {1}).bytes();
  RecordingSink sink;
  EXPECT_TRUE(splitTape(imageSettings("t.tap", true, "disks/My Game.trd"), files, sink));
  const Bytes& image = files.files["disks/My Game.trd"];
  ASSERT_EQ(image.size(), kTrdImageSize);
  EXPECT_EQ(Bytes(image.begin() + 2048 + 0xF5, image.begin() + 2048 + 0xFD),
            bytesOfText("My Game "));
}

TEST(DiskLabel, BaseNameWithoutDirectoryAndLastExtension) {
  const struct {
    const char* path;
    const char* label;
  } cases[] = {
      {"disk.trd", "disk"},
      {"dir/sub/game.trd", "game"},
      {"c:\\zx\\elite.trd", "elite"},
      {"a.b.trd", "a.b"},
      {"averylongname.trd", "averylon"},
      {"noext", "noext"},
      {".trd", ".trd"},
      {"dir/", ""},
      {"x.trd.", "x.trd"},
  };
  for (const auto& c : cases) EXPECT_EQ(diskLabel(c.path), c.label) << c.path;
}

// Returns the file name a split gives pair `number` (from 1) of a tape whose
// pairs are all code files named "n".
std::string nameOfPair(std::size_t number) {
  NameCounter counter;
  PairNames names;
  for (std::size_t i = 0; i < number; ++i) {
    names = makeNames(tapeHeader(3, "n"), settingsFor("t.tap"), counter);
  }
  return names.fileName;
}

TEST(SplitToDisk, PairsThatDoNotFitAreReportedAndLeftOut) {
  const struct {
    const char* what;
    bool trd;
    std::vector<std::size_t> sectors;  // of each pair, in tape order
    Lines failures;                    // the events besides "pair"
    std::vector<std::size_t> left;     // the pairs left out, from 0
  } cases[] = {
      {"the 129th file of a TRD",
       true,
       std::vector<std::size_t>(130, 0),
       {"room " + nameOfPair(129) + " 0 on d full at 128",
        "room " + nameOfPair(130) + " 0 on d full at 128"},
       {128, 129}},
      {"the 256th file of an SCL",
       false,
       std::vector<std::size_t>(256, 1),
       {"room " + nameOfPair(256) + " 0 on d full at 255"},
       {255}},
      // 9 x 255 sectors leave 249: 250 do not fit, 249 fill the disk, then
      // only an empty file does.
      {"the sectors of a TRD",
       true,
       {255, 255, 255, 255, 255, 255, 255, 255, 255, 250, 249, 1, 0},
       {"room " + nameOfPair(10) + " 0 on d needs 250 of 249",
        "room " + nameOfPair(12) + " 0 on d needs 1 of 0"},
       {9, 11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    TapeBuilder tape;
    for (std::size_t i = 0; i < c.sectors.size(); ++i) {
      // The pair's number goes into its start word and its data.
      tape.pair(3, "n", Bytes(c.sectors[i] * 256, static_cast<std::uint8_t>(i)),
                static_cast<std::uint16_t>(i));
    }
    files.files["t.tap"] = tape.bytes();
    RecordingSink sink;
    EXPECT_FALSE(splitTape(imageSettings("t.tap", c.trd, "d"), files, sink));
    Lines failures = sink.events;
    std::erase(failures, "pair n   ");
    EXPECT_EQ(failures, c.failures);
    std::vector<std::size_t> placed;
    for (std::size_t i = 0; i < c.sectors.size(); ++i) {
      if (std::find(c.left.begin(), c.left.end(), i) == c.left.end()) placed.push_back(i);
    }
    const std::vector<TrdosFile> read = filesOf(files.files["d"], c.trd);
    ASSERT_EQ(read.size(), placed.size());
    for (std::size_t k = 0; k < read.size(); ++k) {
      EXPECT_EQ(read[k].descriptor.start, placed[k]);
      EXPECT_EQ(read[k].dataArea,
                Bytes(c.sectors[placed[k]] * 256, static_cast<std::uint8_t>(placed[k])));
    }
  }
}

TEST(SplitToDisk, ImageFailuresLeaveTheNameAsItWas) {
  const struct {
    const char* what;
    void (*arrange)(MemoryFileSystem&);
    Lines events;
  } cases[] = {
      {"the image cannot be made: the run ends before the walk",
       [](MemoryFileSystem& f) { f.failOpen("d", EACCES); },
       {"write d 13"}},
      {"a write that falls short",
       [](MemoryFileSystem& f) { f.limitWrites("d", 500, ENOSPC); },
       {"pair aaaa", "pair bbbb", "write d 28"}},
      {"a close that fails",
       [](MemoryFileSystem& f) { f.failClose("d", EIO); },
       {"pair aaaa", "pair bbbb", "write d 5"}},
      {"a name that leads to the tape",
       [](MemoryFileSystem& f) {
         f.files.erase("d");
         f.link("d", "t.tap");
       },
       {"tape d 0"}},
      {"a tape that cannot be opened: no image is made",
       [](MemoryFileSystem& f) { f.failOpen("t.tap", EACCES); },
       {"open t.tap 13"}},
  };
  for (const bool trd : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(trd ? "trd: " : "scl: ") + c.what);
      MemoryFileSystem files;
      const Bytes tape = TapeBuilder().pair(0, "aaaa", {1}).pair(3, "bbbb", {2}).bytes();
      files.files["t.tap"] = tape;
      files.files["d"] = {7, 7};
      c.arrange(files);
      RecordingSink sink;
      EXPECT_FALSE(splitTape(imageSettings("t.tap", trd, "d"), files, sink));
      EXPECT_EQ(sink.events, c.events);
      EXPECT_EQ(files.files["t.tap"], tape);
      if (files.aliases.count("d") == 0) {
        EXPECT_EQ(files.files["d"], (Bytes{7, 7}));
      }
      EXPECT_EQ(files.pendingReplacements, 0);
    }
  }
}

TEST(SplitToDisk, TapeCutShortStillGivesTheImageOfWhatArrived) {
  MemoryFileSystem files;
  files.files["t.tap"] =
      TapeBuilder().pair(3, "good", {1}).pair(3, "cutt", patternBytes(40)).cut(20).bytes();
  RecordingSink sink;
  EXPECT_FALSE(splitTape(imageSettings("t.tap", true, "d.trd"), files, sink));
  EXPECT_EQ(sink.events, (Lines{"pair good", "pair cutt", "cut t.tap 0"}));
  const std::vector<TrdosFile> read = filesOf(files.files["d.trd"], true);
  ASSERT_EQ(read.size(), 2u);
  Bytes area(256, 0);
  const Bytes data = patternBytes(40);
  std::copy_n(data.begin(), 21, area.begin());
  EXPECT_EQ(read[1].dataArea, area);
}

TEST(SplitToDisk, ListingOnlyReportsWhatTheImageWouldAndTouchesNothing) {
  TapeBuilder tape;
  for (int i = 0; i < 130; ++i) tape.pair(3, "n", {1});
  MemoryFileSystem files;
  files.files["t.tap"] = tape.bytes();
  files.files["d"] = {7};
  files.failOpen("d", EACCES);  // were it looked at, the run would end at once
  SplitSettings settings = imageSettings("t.tap", true, "d");
  settings.listOnly = true;
  RecordingSink list;
  EXPECT_FALSE(splitTape(settings, files, list));
  EXPECT_EQ(files.files["d"], Bytes{7});
  EXPECT_EQ(files.pendingReplacements, 0);
  MemoryFileSystem written;
  written.files["t.tap"] = tape.bytes();
  RecordingSink split;
  EXPECT_FALSE(splitTape(imageSettings("t.tap", true, "d"), written, split));
  EXPECT_EQ(list.events, split.events);
  EXPECT_EQ(std::count_if(list.events.begin(), list.events.end(),
                          [](const std::string& e) { return e.starts_with("room "); }),
            2);
}

// --- Adding to an image that stands at the name -----------------------------

SplitSettings addSettings(const std::string& tape, bool trd, const std::string& image) {
  SplitSettings settings = imageSettings(tape, trd, image);
  settings.image->add = true;
  return settings;
}

// Files added to an image go on after its own, named on after them: the
// image two runs make is the one a run of both tapes makes.
TEST(AddToDisk, TwoRunsMakeTheImageOfOne) {
  const Bytes first = TapeBuilder().pair(0, "prog", patternBytes(300), 10, 300).bytes();
  const Bytes second =
      TapeBuilder().pair(3, "code", patternBytes(700), 30000).pair(1, "nums", {1, 2}).bytes();
  for (const bool trd : {false, true}) {
    SCOPED_TRACE(trd ? "trd" : "scl");
    MemoryFileSystem files;
    files.files["a.tap"] = first;
    files.files["b.tap"] = second;
    RecordingSink sink;
    EXPECT_TRUE(splitTape(imageSettings("a.tap", trd, "d.img"), files, sink));
    EXPECT_TRUE(splitTape(addSettings("b.tap", trd, "d.img"), files, sink));
    EXPECT_EQ(sink.events, (Lines{"pair prog", "pair code", "pair nums"}));
    EXPECT_EQ(files.pendingReplacements, 0);
    // Without an image at the name, --add makes one.
    MemoryFileSystem one;
    one.files["a.tap"] = first;
    one.files["b.tap"] = second;
    SplitSettings both = addSettings("a.tap", trd, "d.img");
    both.furtherTapes = {"b.tap"};
    RecordingSink oneSink;
    EXPECT_TRUE(splitTape(both, one, oneSink));
    EXPECT_EQ(files.files["d.img"], one.files["d.img"]);
    ASSERT_EQ(filesOf(files.files["d.img"], trd).size(), 3u);
    EXPECT_EQ(filesOf(files.files["d.img"], trd)[2].descriptor.name[7], '2');
  }
}

// A TRD image's deleted files keep their entries and sectors, and count
// among the files the names go on after.
TEST(AddToDisk, DeletedFilesOfATrdStay) {
  MemoryFileSystem files;
  files.files["a.tap"] = TapeBuilder().pair(3, "gone", {1}).pair(3, "kept", {2}).bytes();
  files.files["b.tap"] = TapeBuilder().pair(3, "new", {3}).bytes();
  RecordingSink sink;
  EXPECT_TRUE(splitTape(imageSettings("a.tap", true, "d.trd"), files, sink));
  Bytes& image = files.files["d.trd"];
  image[0] = kTrdosDeletedMark;  // as TR-DOS erases a file
  image[2048 + 0xF4] = 1;
  const Bytes before = image;
  EXPECT_TRUE(splitTape(addSettings("b.tap", true, "d.trd"), files, sink));
  const Bytes& after = files.files["d.trd"];
  const std::vector<TrdosFile> read = filesOf(after, true);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].descriptor.name[0], kTrdosDeletedMark);
  EXPECT_EQ(read[2].descriptor.name,
            (std::array<std::uint8_t, 8>{'n', 'e', 'w', ' ', ' ', ' ', ' ', '2'}));
  EXPECT_EQ(after[2048 + 0xF4], 1);
  // Everything but the catalogue entry and disk information the new file
  // changes, up to its sector, is as it was.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 32, after.begin()));
  EXPECT_TRUE(std::equal(before.begin() + 48, before.begin() + 2048, after.begin() + 48));
  EXPECT_TRUE(std::equal(before.begin() + 2304, before.begin() + 18 * 256, after.begin() + 2304));
}

// An image that cannot be read, or is none files can be added to, is
// refused before the walk and left as it was.
TEST(AddToDisk, AnImageThatCannotBeAddedToIsRefused) {
  Bytes badChecksum = [] {
    SclBuilder scl;
    scl.add(TrdosDescriptor{}, {});
    Bytes image = scl.image();
    image.back() ^= 1;
    return image;
  }();
  Bytes cutTrd = TrdBuilder("cut").image();
  cutTrd.resize(2000);
  const auto fault = [](DiskReadFault f) {
    return " fault " + std::to_string(static_cast<int>(f));
  };
  const struct {
    const char* what;
    bool trd;
    Bytes image;
    void (*arrange)(MemoryFileSystem&);
    std::string event;
  } cases[] = {
      {"no TRD", true, Bytes(kTrdImageSize, 0), nullptr,
       "badimage d 0" + fault(DiskReadFault::BadSignature)},
      {"a TRD cut inside its catalogue", true, cutTrd, nullptr,
       "badimage d 0" + fault(DiskReadFault::Truncated)},
      {"an SCL given as a TRD", true, SclBuilder().image(), nullptr,
       "badimage d 0" + fault(DiskReadFault::Truncated)},
      {"a TRD given as an SCL", false, TrdBuilder("x").image(), nullptr,
       "badimage d 0" + fault(DiskReadFault::BadSignature)},
      {"an SCL whose sum is wrong", false, badChecksum, nullptr,
       "badimage d 0" + fault(DiskReadFault::BadChecksum)},
      {"larger than any image", false, Bytes(kLargestDiskImage + 1, 0), nullptr,
       "badimage d 0 too large"},
      {"a read that fails", true, TrdBuilder("x").image(),
       [](MemoryFileSystem& f) { f.failReadsAfter("d", 70000, EIO); },
       "unreadable d " + std::to_string(EIO)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.files["t.tap"] = TapeBuilder().pair(3, "c", {1}).bytes();
    files.files["d"] = c.image;
    if (c.arrange != nullptr) c.arrange(files);
    for (const bool listOnly : {false, true}) {
      SplitSettings settings = addSettings("t.tap", c.trd, "d");
      settings.listOnly = listOnly;
      RecordingSink sink;
      EXPECT_FALSE(splitTape(settings, files, sink));
      EXPECT_EQ(sink.events, Lines{c.event});
      EXPECT_TRUE(files.files["d"] == c.image);
      EXPECT_EQ(files.pendingReplacements, 0);
    }
  }
}

// A TRD's label: the one --label gives, else the image's own when files are
// added to it, else the one its name gives.
TEST(AddToDisk, TheLabelOfATrd) {
  const auto labelOf = [](const Bytes& image) {
    return std::string(image.begin() + 2048 + 0xF5, image.begin() + 2048 + 0xFD);
  };
  MemoryFileSystem files;
  files.files["t.tap"] = TapeBuilder().pair(3, "c", {1}).bytes();
  RecordingSink sink;
  SplitSettings labelled = imageSettings("t.tap", true, "disk.trd");
  labelled.image->label = "Games";
  EXPECT_TRUE(splitTape(labelled, files, sink));
  EXPECT_EQ(labelOf(files.files["disk.trd"]), "Games   ");
  EXPECT_TRUE(splitTape(addSettings("t.tap", true, "disk.trd"), files, sink));
  EXPECT_EQ(labelOf(files.files["disk.trd"]), "Games   ");
  EXPECT_EQ(filesOf(files.files["disk.trd"], true).size(), 2u);
  SplitSettings relabelled = addSettings("t.tap", true, "disk.trd");
  relabelled.image->label = "ABCDEFGH";
  EXPECT_TRUE(splitTape(relabelled, files, sink));
  EXPECT_EQ(labelOf(files.files["disk.trd"]), "ABCDEFGH");
  EXPECT_EQ(filesOf(files.files["disk.trd"], true).size(), 3u);
  EXPECT_TRUE(splitTape(imageSettings("t.tap", true, "disk.trd"), files, sink));
  EXPECT_EQ(labelOf(files.files["disk.trd"]), "disk    ");
  EXPECT_EQ(filesOf(files.files["disk.trd"], true).size(), 1u);
}

// Listing what adding would do reads the image, for its room, and writes
// nothing.
TEST(AddToDisk, ListingReadsTheImageForItsRoom) {
  TapeBuilder full;
  for (int i = 0; i < 128; ++i) full.pair(3, "n", {1});
  MemoryFileSystem files;
  files.files["full.tap"] = full.bytes();
  files.files["t.tap"] = TapeBuilder().pair(3, "c", {1}).bytes();
  RecordingSink made;
  EXPECT_TRUE(splitTape(imageSettings("full.tap", true, "d"), files, made));
  const Bytes image = files.files["d"];
  SplitSettings settings = addSettings("t.tap", true, "d");
  settings.listOnly = true;
  RecordingSink sink;
  EXPECT_FALSE(splitTape(settings, files, sink));
  // The 129th file of the disk, named as the 129th pair of one tape.
  EXPECT_EQ(sink.events, (Lines{"pair c   ", "room " + [] {
                                  NameCounter counter;
                                  for (int i = 0; i < 128; ++i) counter.advance();
                                  NameParts parts;
                                  parts.chars = {'c', '_', '_', '_', '_', '_', '_'};
                                  parts.counter = counter.advance();
                                  parts.typeLetter = 'C';
                                  return fileNameOf(parts);
                                }() + " 0 on d full at 128"}));
  EXPECT_EQ(files.files["d"], image);
  EXPECT_EQ(files.pendingReplacements, 0);
}

TEST(Listing, LineTexts) {
  const struct {
    TapeHeader header;
    std::string line;
  } cases[] = {
      {tapeHeader(0, "run"), "Program     : run       Lenght:  0  bytes. Start1:  0 Start2:  0"},
      {tapeHeader(1, "n", 65535, 1, 2),
       "Number array: n         Lenght:  65535  bytes. Start1:  1 Start2:  2"},
      {tapeHeader(2, "c", 7, 40000, 65535),
       "Char array  : c         Lenght:  7  bytes. Start1:  40000 Start2:  65535"},
      {tapeHeader(3, "screen", 6912, 16384, 32768),
       "Code file   : screen    Lenght:  6912  bytes. Start1:  16384 Start2:  32768"},
      {tapeHeader(4, "four", 1, 2, 3), "four      Lenght:  1  bytes. Start1:  2 Start2:  3"},
      {tapeHeader(200, "abcdefghijkl"), "abcdefghijLenght:  0  bytes. Start1:  0 Start2:  0"},
  };
  for (const auto& c : cases) EXPECT_EQ(pairListing(c.header), c.line);

  // Name bytes pass as they stand, control bytes and NUL included.
  TapeHeader raw = tapeHeader(3, "");
  for (std::size_t i = 0; i < raw.name.size(); ++i) raw.name[i] = static_cast<std::uint8_t>(i * 9);
  const std::string line = pairListing(raw);
  EXPECT_EQ(line.substr(14, 10), std::string(raw.name.begin(), raw.name.end()));

  EXPECT_EQ(otherBlockListing(100, 255), "Other block :           Lenght:  100  bytes. Flag:  255");
  EXPECT_EQ(otherBlockListing(0, 0), "Other block :           Lenght:  0  bytes. Flag:  0");
}

TEST(Listing, UsageBox) {
  const auto lines = usageBoxLines();
  const std::string bar(74, '\xC4');
  EXPECT_EQ(lines[0], std::string("\xDA") + bar + "\xBF");
  EXPECT_EQ(lines[1], std::string("\xB3 Reelcutter v1.01b") + std::string(56, ' ') + "\xB3");
  EXPECT_EQ(lines[2], std::string("\xB3") + std::string(74, ' ') + "\xB3");
  EXPECT_EQ(lines[3], std::string("\xB3 Usage  : reelcut.exe <command> <infile.tap> <outfile>") +
                          std::string(20, ' ') + "\xB3");
  EXPECT_EQ(lines[4],
            std::string("\xB3 Command: /n -unnumber files.") + std::string(45, ' ') + "\xB3");
  EXPECT_EQ(lines[5], std::string("\xC0") + bar + "\xD9");
  for (const auto& line : lines) EXPECT_EQ(line.size(), 76u);
}

}  // namespace
}  // namespace zx
