// The pair loop over files held in memory: which files it writes, what it
// reports and in which order, and the texts of the listing and usage box.
#include "reelcut/split_tape.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "formats/hobeta.hpp"
#include "platform/files.hpp"
#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/memory_files.hpp"

namespace zx {
namespace {

using test::patternBytes;
using test::TapeBuilder;
using test::tapeHeader;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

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
    static const char* kinds[] = {"open", "read", "cut", "long", "write", "tape", "nodir"};
    events.push_back(std::string(kinds[static_cast<int>(failure.kind)]) + " " + failure.fileName +
                     " " + std::to_string(failure.error.err));
  }
  Lines events;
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
