// A disk image as the tape splitter's input, in memory: which inputs are
// taken for images, the names and listing lines of their files, and a split
// of one over files held in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/hobeta.hpp"
#include "formats/scl.hpp"
#include "formats/trd.hpp"
#include "formats/trdos.hpp"
#include "reelcut/listing.hpp"
#include "reelcut/pair_names.hpp"
#include "reelcut/split_input.hpp"
#include "reelcut/split_tape.hpp"
#include "tests/formats/disk_files.hpp"
#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/memory_files.hpp"
#include "tests/support/tzx_builder.hpp"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

TrdosDescriptor entry(const std::string& name8, std::uint8_t type, std::uint16_t start = 0,
                      std::uint16_t length = 0, std::uint8_t sectors = 0) {
  TrdosDescriptor descriptor;
  descriptor.name.fill(' ');
  std::copy(name8.begin(), name8.end(), descriptor.name.begin());
  descriptor.type = type;
  descriptor.start = start;
  descriptor.length = length;
  descriptor.sectors = sectors;
  return descriptor;
}

DiskEntry live(const TrdosDescriptor& descriptor) {
  DiskEntry file;
  file.descriptor = descriptor;
  return file;
}

Bytes trdWith(const std::vector<TrdosFile>& files) {
  TrdBuilder trd("label");
  for (const TrdosFile& file : files) trd.add(file.descriptor, file.dataArea);
  return trd.image();
}

Bytes head(const Bytes& image) {
  return Bytes(image.begin(), image.begin() + std::min(image.size(), kInputKindHead));
}

TEST(InputKind, ContentFirstThenTheName) {
  const Bytes trd = trdWith({test::tapeFile(3, "code", 100, 30000, 0)});
  SclBuilder scl;
  const Bytes sclImage = scl.image();
  const Bytes tzx = test::TzxBuilder().standard({0, 1, 2}).bytes();
  // A tape whose bytes hold a TRD's id and disk type where a TRD keeps them,
  // and counts one file: the tape's first 16 bytes, whose sector byte is
  // the data length's low byte, 0xB8, no sector of a track.
  Bytes chance = test::TapeBuilder().pair(3, "chance", test::patternBytes(3000)).bytes();
  chance[kTrdInfoOffset + kTrdInfoTrdosId] = kTrdTrdosId;
  chance[kTrdInfoOffset + kTrdInfoDiskType] = kTrdDiskTypeDoubleSided80;
  chance[kTrdInfoOffset + kTrdInfoFileCount] = 1;
  // The same, counting no file: an empty disk, whatever the name.
  Bytes emptyDisk = chance;
  emptyDisk[kTrdInfoOffset + kTrdInfoFileCount] = 0;
  const Bytes none;
  const std::optional<InputKind> notTaken;
  const struct {
    const Bytes& bytes;
    const char* name;
    std::optional<InputKind> kind;
  } cases[] = {
      {tzx, "t.tzx", InputKind::Tzx},
      {tzx, "t.tap", InputKind::Tzx},
      {tzx, "t.trd", InputKind::Tzx},
      // A TZX tape by its content (which reelcut reads only under a tape's
      // name: a name of another ending is taken for images alone).
      {tzx, "t", InputKind::Tzx},
      {sclImage, "d.scl", InputKind::Scl},
      {sclImage, "d.tap", InputKind::Scl},
      {sclImage, "d.trd", InputKind::Scl},
      {sclImage, "disk", InputKind::Scl},
      {trd, "d.trd", InputKind::Trd},
      {trd, "D.TRD", InputKind::Trd},
      {trd, "d.scl", InputKind::Trd},
      {trd, "d.img", InputKind::Trd},
      {trd, "d.tap", InputKind::Trd},
      {trd, "d.TZX", InputKind::Trd},
      {chance, "chance.tap", InputKind::Tap},
      {chance, "chance.tzx", InputKind::Tzx},
      {chance, "chance.img", InputKind::Trd},
      {chance, "chance.trd", InputKind::Trd},
      {emptyDisk, "chance.tap", InputKind::Trd},
      {none, "e.tap", InputKind::Tap},
      {none, "e.TZX", InputKind::Tzx},
      {none, "e.Scl", InputKind::Scl},
      {none, "e.trd", InputKind::Trd},
      {none, "e.tap.bak", notTaken},
      {none, "e.img", notTaken},
      {none, "dir.trd/e", notTaken},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inputKindOf(head(c.bytes), c.name), c.kind) << c.name;
  }
}

TEST(DiskNames, FromTheEntryTheCounterAndTheTypeByte) {
  const struct {
    const char* name8;
    std::uint8_t type;
    const char* fileName;
  } cases[] = {
      {"boot", 'B', "boot___0.$B"},     {"screen", 'C', "screen_0.$C"},
      {"data", 'D', "data___0.$D"},     {"seq", '#', "seq____0.$#"},
      {"lower", 'd', "lower__0.$d"},    {"a.b-c\x01", 'C', "a_b_c__0.$C"},
      {"eightchr", 'C', "eightch0.$C"},  // the eighth gives way to the counter
      {"zero", 0x00, "zero___0.$%00"},  {"blank", ' ', "blank__0.$%20"},
      {"slash", '/', "slash__0.$%2F"},  {"back", '\\', "back___0.$%5C"},
      {"pct", '%', "pct____0.$%25"},    {"high", 0xE9, "high___0.$%E9"},
      {"del", 0x7F, "del____0.$%7F"},
  };
  for (const bool numbered : {true, false}) {
    for (const auto& c : cases) {
      SplitSettings settings;
      settings.numbered = numbered;
      NameCounter counter;
      const TrdosDescriptor descriptor = entry(c.name8, c.type);
      const PairNames names = makeDiskNames(descriptor, settings, counter);
      EXPECT_EQ(names.fileName, c.fileName) << c.name8;
      EXPECT_EQ(fileNameOf(names.parts), names.fileName) << c.name8;
      // The header keeps the disk's own eighth name byte.
      EXPECT_EQ(names.eighthNameByte, descriptor.name[7]) << c.name8;
    }
  }
  // The counter runs on from file to file, as for pairs; a base name given
  // takes positions 1 to 7.
  SplitSettings settings;
  settings.customNamed = true;
  settings.customName = "AB";
  NameCounter counter;
  EXPECT_EQ(makeDiskNames(entry("x", 'C'), settings, counter).fileName, "AB     0.$C");
  EXPECT_EQ(makeDiskNames(entry("x", 0), settings, counter).fileName, "AB     1.$%00");
}

TEST(DiskListing, LinesInTheStyleOfAPairs) {
  const DiskEntry program = live(entry("basic", 'B', 495, 360, 2));
  DiskEntry deleted = live(entry("\x01oldcode", 'C', 30000, 2000, 8));
  deleted.deleted = true;
  const struct {
    DiskEntry file;
    TapeHeader asTape;
    std::string line;
  } cases[] = {
      {program, test::tapeHeader(0, "", 495, 300, 360),
       "Program     : basic     Lenght:  495  bytes. Start1:  300 Start2:  360"},
      {live(entry("screen", 'C')), test::tapeHeader(3, "", 6912, 16384, 32768),
       "Code file   : screen    Lenght:  6912  bytes. Start1:  16384"},
      {live(entry("ndata", 'D')), test::tapeHeader(1, "", 35, 33280, 32768),
       "Number array: ndata     Lenght:  35  bytes. Start1:  33280"},
      {live(entry("cdata", 'D')), test::tapeHeader(2, "", 55, 49663, 32768),
       "Char array  : cdata     Lenght:  55  bytes. Start1:  49663"},
      {live(entry("seqfile1", '#')), test::tapeHeader(3, "", 300, 0, 32768),
       "seqfile1  Lenght:  300  bytes. Start1:  0"},
      {deleted, test::tapeHeader(3, "", 2000, 30000, 32768),
       "Deleted file: \x01oldcode  Lenght:  2000  bytes. Start1:  30000"},
  };
  for (const auto& c : cases) EXPECT_EQ(diskFileListing(c.file, c.asTape), c.line);

  DiskCatalogue trd;
  trd.label = {'m', 'y', ' ', 'd', 'i', 's', 'k', '!'};
  trd.freeSectors = 2544;
  EXPECT_EQ(diskListing(trd), "Disk        : my disk!  Free:  2544  sectors.");
  DiskCatalogue scl;
  scl.kind = DiskImageKind::Scl;
  scl.label.reset();
  scl.freeSectors = 0;
  EXPECT_EQ(diskListing(scl), "Disk        :           Free:  0  sectors.");
}

// Keeps what a split of an image reports as short lines.
class ImageSink : public SplitSink {
 public:
  void pair(const TapeHeader&) override { events.push_back("pair"); }
  void other(std::uint32_t, std::uint8_t) override { events.push_back("other"); }
  void recording(std::string_view, std::uint32_t) override { events.push_back("recording"); }
  void failure(const SplitFailure& failure) override {
    events.push_back("failure " + std::to_string(static_cast<int>(failure.kind)) + " " +
                     failure.fileName);
  }
  void diskFile(const DiskEntry& entry, const TapeHeader& asTape) override {
    events.push_back((entry.deleted ? "deleted " : "file ") + std::to_string(asTape.type) + " " +
                     std::to_string(asTape.start1));
  }
  void diskEnd(const DiskCatalogue& catalogue) override {
    events.push_back("disk " + std::to_string(catalogue.freeSectors));
  }
  Lines events;
};

// Each file that is not deleted becomes the Hobeta file of its entry as it
// stands; a deleted one is reported, in its place, and uses no counter.
TEST(SplitImage, EveryFileAsItsEntryStandsDeletedOnesPassedOver) {
  std::vector<TrdosFile> files = {
      test::tapeFile(0, "basic", 495, 300, 360, 3, '7'),
      test::tapeFile(3, "gone", 100, 30000, 0, 4),
      test::tapeFile(2, "cdata", 55, 0xC1FF, 0, 5),
  };
  files[1].descriptor.name[0] = kTrdosDeletedMark;
  for (const bool trd : {true, false}) {
    SCOPED_TRACE(trd ? "trd" : "scl");
    Bytes image;
    if (trd) {
      image = trdWith(files);
    } else {
      SclBuilder scl;
      for (const TrdosFile& file : files) scl.add(file.descriptor, file.dataArea);
      image = scl.image();
    }
    MemoryFileSystem memory;
    memory.files["in"] = image;
    SplitSettings settings;
    settings.tapeName = "in";
    settings.numbered = false;  // changes nothing for a disk's files
    FileError error;
    std::unique_ptr<SplitInput> input = SplitInput::open(memory, "in", &error);
    ASSERT_TRUE(input);
    ImageSink sink;
    EXPECT_TRUE(splitTape(settings, memory, sink, std::move(input)));
    EXPECT_EQ(sink.events, (Lines{"file 0 300", "deleted 3 30000", "file 2 49663",
                                  trd ? "disk 2540" : "disk 2540"}));
    Lines names;
    for (const auto& [name, bytes] : memory.files) names.push_back(name);
    EXPECT_EQ(names, (Lines{"basic__0.$B", "cdata__1.$D", "in"}));
    for (const auto& [name, file] : std::vector<std::pair<std::string, TrdosFile>>{
             {"basic__0.$B", files[0]}, {"cdata__1.$D", files[2]}}) {
      const auto header = encodeHobetaHeader(hobetaHeaderOf(file.descriptor));
      Bytes expected(header.begin(), header.end());
      expected.insert(expected.end(), file.dataArea.begin(), file.dataArea.end());
      EXPECT_EQ(memory.files[name], expected) << name;
    }
  }
}

// The first bytes of an SCL image may hold a TRD's marks in a file's data,
// and a TRD's first file may be named "SINCLAIR": the whole image tells
// which it is.
TEST(SplitImage, AnImageWithTheMarksOfBothIsTheKindItsWholeSays) {
  TrdosFile marked = test::tapeFile(3, "marked", 4000, 1, 0);
  // SCL: 9 bytes of head and 14 of the one entry before the data.
  const std::size_t dataAt = kSclEntriesOffset + kTrdosDescriptorSize;
  marked.dataArea[kTrdInfoOffset + kTrdInfoTrdosId - dataAt] = kTrdTrdosId;
  marked.dataArea[kTrdInfoOffset + kTrdInfoDiskType - dataAt] = kTrdDiskTypeDoubleSided80;
  SclBuilder scl;
  scl.add(marked.descriptor, marked.dataArea);
  TrdosFile sinclair = test::tapeFile(3, "SINCLAIR", 10, 2, 0);
  sinclair.descriptor.name = {'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R'};
  for (const auto& [image, event] : std::vector<std::pair<Bytes, std::string>>{
           {scl.image(), "disk 2528"}, {trdWith({sinclair}), "disk 2543"}}) {
    MemoryFileSystem memory;
    memory.files["in.img"] = image;
    SplitSettings settings;
    settings.tapeName = "in.img";
    settings.listOnly = true;
    FileError error;
    ImageSink sink;
    EXPECT_TRUE(splitTape(settings, memory, sink, SplitInput::open(memory, "in.img", &error)));
    EXPECT_EQ(sink.events,
              (Lines{"file 3 " + std::to_string(image == scl.image() ? 1 : 2), event}));
  }
}

}  // namespace
}  // namespace zx
