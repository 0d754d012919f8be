// TR-DOS descriptors: taken from the Hobeta header a split writes, encoded and
// decoded, given back as a Hobeta header, and made from a tape file as TR-DOS
// itself stores it.
#include "formats/trdos.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/formats/disk_files.hpp"
#include "tests/support/tapes.hpp"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TrdosDescriptor, CodeFileFromItsHobetaHeader) {
  const auto pair = test::pairFile(3, "screen", 6912, 1, '0');
  const auto bytes = encodeTrdosDescriptor(trdosDescriptor(pair.header));
  const Bytes expected = {0x73, 0x63, 0x72, 0x65, 0x65, 0x6E, 0x20,
                          0x30, 0x43, 0x00, 0x80, 0x00, 0x1B, 0x1B};
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
}

TEST(TrdosDescriptor, IsTheHobetaHeaderWithoutItsSectorWordLowByteAndChecksum) {
  for (const std::uint16_t length : {0, 1, 255, 256, 300, 6913, 65280}) {
    for (const std::uint8_t kind : {0, 1, 3}) {
      const auto pair = test::pairFile(kind, "name\xFF\x01", length, 9, 'x');
      const auto hobeta = encodeHobetaHeader(pair.header);
      const auto descriptor = trdosDescriptor(pair.header);
      const auto bytes = encodeTrdosDescriptor(descriptor);
      Bytes expected(hobeta.begin(), hobeta.begin() + 13);
      expected.push_back(hobeta[14]);
      EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected) << length << " " << int{kind};
      EXPECT_EQ(std::size_t{descriptor.sectors} * 256, pair.dataArea.size()) << length;
      EXPECT_EQ(decodeTrdosDescriptor(bytes), descriptor);
    }
  }
}

// The files that TR-DOS itself stores for the files of a tape: the worked
// entries of the public description of its catalogue, each made from a tape
// holding the same file (numbering off: the eighth name byte a blank).
using test::patternBytes;
using test::tapeHeader;

struct Made {
  TrdosDescriptor descriptor;
  Bytes area;
};

Made made(const TapeHeader& header, const Bytes& data, std::uint8_t checksum = 0x5A,
          std::uint8_t eighth = ' ') {
  Made out;
  EXPECT_TRUE(trdosFileOfTape(header, data, checksum, eighth, &out.descriptor, &out.area));
  return out;
}

Bytes entryBytes(const TrdosDescriptor& descriptor) {
  const auto bytes = encodeTrdosDescriptor(descriptor);
  return Bytes(bytes.begin(), bytes.end());
}

// "basic", saved with LINE 300 and its variables: 495 bytes of which the
// variables start at 360. The description's table gives 8 sectors; its raw
// entry, 62 ... 68 01 02 00 01, and the layout (495 + 4 bytes) give 2.
TEST(TrdosFileOfTape, WorkedProgramEntryAndItsAutostartLine) {
  const Bytes program = patternBytes(495, 3);
  const Made file = made(tapeHeader(0, "basic", 495, 300, 360), program);
  EXPECT_EQ(entryBytes(file.descriptor), (Bytes{0x62, 0x61, 0x73, 0x69, 0x63, 0x20, 0x20, 0x20,
                                                0x42, 0xEF, 0x01, 0x68, 0x01, 0x02}));
  Bytes area = program;
  for (const std::uint8_t b : {0x80, 0xAA, 0x2C, 0x01}) area.push_back(b);  // line 300
  area.resize(512, 0);
  EXPECT_EQ(file.area, area);
}

// "code", saved as CODE 30000,2000: 63 6F 64 65 20 20 20 20 43 30 75 D0 07 08.
TEST(TrdosFileOfTape, WorkedCodeEntryKeepsTheHobetaDataArea) {
  const Bytes code = patternBytes(2000, 4);
  const Made file = made(tapeHeader(3, "code", 2000, 30000, 32768), code, 0x77);
  EXPECT_EQ(entryBytes(file.descriptor), (Bytes{0x63, 0x6F, 0x64, 0x65, 0x20, 0x20, 0x20, 0x20,
                                                0x43, 0x30, 0x75, 0xD0, 0x07, 0x08}));
  EXPECT_EQ(file.area, hobetaDataArea(code, 0x77));
}

// "ndata" (b(), 35 bytes) and "cdata" (a$(), 55 bytes): D, the length, one
// sector. TR-DOS stores in bytes 9-10 the address the array was saved from
// (E1 5F, A7 5F), which a tape does not carry; the entry keeps the tape's
// first parameter there, whose high byte names the array.
TEST(TrdosFileOfTape, WorkedArrayEntriesButTheirSavedFromAddress) {
  const struct {
    std::uint8_t kind;
    const char* name;
    std::uint16_t length;
    std::uint16_t start1;
    Bytes described;
  } cases[] = {
      {1,
       "ndata",
       35,
       0x8200,
       {0x6E, 0x64, 0x61, 0x74, 0x61, 0x20, 0x20, 0x20, 0x44, 0xE1, 0x5F, 0x23, 0x00, 0x01}},
      {2,
       "cdata",
       55,
       0xC1FF,
       {0x63, 0x64, 0x61, 0x74, 0x61, 0x20, 0x20, 0x20, 0x44, 0xA7, 0x5F, 0x37, 0x00, 0x01}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = patternBytes(c.length, c.kind);
    const Made file = made(tapeHeader(c.kind, c.name, c.length, c.start1, 32768), data, 0x11);
    Bytes expected = c.described;
    expected[9] = static_cast<std::uint8_t>(c.start1 & 0xFF);
    expected[10] = static_cast<std::uint8_t>(c.start1 >> 8);
    EXPECT_EQ(entryBytes(file.descriptor), expected);
    EXPECT_EQ(file.area, hobetaDataArea(data, 0x11));
  }
}

TEST(TrdosFileOfTape, NamesAndOtherKindsAsInTheHobetaFile) {
  // The tape name's first seven bytes and the counter byte.
  const Made code = made(tapeHeader(3, "longername", 10, 5), patternBytes(10), 0, '7');
  EXPECT_EQ(Bytes(code.descriptor.name.begin(), code.descriptor.name.end()),
            (Bytes{'l', 'o', 'n', 'g', 'e', 'r', 'n', '7'}));
  // Any other kind: as its Hobeta file, no type letter.
  for (const std::uint8_t kind : {4, 0x80, 0xFF}) {
    const TapeHeader header = tapeHeader(kind, "other", 300, 1234, 99);
    const Bytes data = patternBytes(300, kind);
    const Made file = made(header, data, 0x42, '3');
    const std::array<std::uint8_t, 7> name7 = {'o', 't', 'h', 'e', 'r', ' ', ' '};
    EXPECT_EQ(file.descriptor, trdosDescriptor(buildHobetaHeader(kind, name7, 300, 1234, '3')))
        << int{kind};
    EXPECT_EQ(file.area, hobetaDataArea(data, 0x42)) << int{kind};
  }
}

TEST(TrdosFileOfTape, ProgramsWithoutALineAndAtTheSectorLimits) {
  // No autostart line: the tape's 32768 after the mark.
  const Made none = made(tapeHeader(0, "p", 10, 32768, 10), patternBytes(10));
  EXPECT_EQ(Bytes(none.area.begin() + 10, none.area.begin() + 14), (Bytes{0x80, 0xAA, 0x00, 0x80}));
  const struct {
    std::uint8_t kind;
    std::uint16_t length;
    int sectors;  // -1: too long
  } cases[] = {{0, 0, 1},      {0, 252, 1},    {0, 253, 2},    {0, 65276, 255},
               {0, 65277, -1}, {0, 65535, -1}, {3, 0, 0},      {3, 65280, 255},
               {3, 65281, -1}, {1, 65281, -1}, {9, 65280, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.length));
    const TapeHeader header = tapeHeader(c.kind, "limit", c.length, 10, c.length);
    const Bytes data = patternBytes(c.length);
    TrdosDescriptor descriptor;
    descriptor.length = 7;
    Bytes area = {1, 2, 3};
    const bool made = trdosFileOfTape(header, data, 0, ' ', &descriptor, &area);
    if (c.sectors < 0) {
      EXPECT_FALSE(made);
      EXPECT_EQ(descriptor.length, 7);
      EXPECT_EQ(area, (Bytes{1, 2, 3}));
      continue;
    }
    ASSERT_TRUE(made);
    EXPECT_EQ(descriptor.sectors, c.sectors);
    EXPECT_EQ(area.size(), std::size_t(c.sectors) * 256);
  }
}

TEST(HobetaHeaderOf, CarriesTheEntryAsItStands) {
  TrdosDescriptor descriptor;
  descriptor.name = {0x01, 'd', 'e', 'l', 'e', 't', 'e', 'D'};
  descriptor.type = '#';
  descriptor.start = 0xBEEF;
  descriptor.length = 0x1234;
  descriptor.sectors = 255;
  const HobetaHeader header = hobetaHeaderOf(descriptor);
  EXPECT_EQ(header.name, descriptor.name);
  EXPECT_EQ(header.type, '#');
  EXPECT_EQ(header.start, 0xBEEF);
  EXPECT_EQ(header.length, 0x1234);
  EXPECT_EQ(header.areaSize, 0xFF00);
  EXPECT_EQ(header.checksum, hobetaChecksum(encodeHobetaHeader(header)));
  EXPECT_EQ(trdosDescriptor(header), descriptor);
  // A split's own header comes back whole.
  const auto pair = test::pairFile(0, "prog", 300, 2, '1');
  EXPECT_EQ(hobetaHeaderOf(trdosDescriptor(pair.header)), pair.header);
}

// The tape pair that loads as a disk file: the file a tape pair became on a
// disk gives that pair back (names of seven bytes, numbering off), the
// second parameter of code and arrays what the ROM writes.
TEST(TapePairOf, GivesBackTheTapeFilesOfADisk) {
  const TapeHeader headers[] = {
      tapeHeader(0, "basic", 495, 300, 360),     tapeHeader(0, "noline", 40, 32768, 40),
      tapeHeader(0, "novars", 252, 0, 252),      tapeHeader(1, "ndata", 35, 0x8200, 32768),
      tapeHeader(2, "cdata", 55, 0xC1FF, 32768), tapeHeader(3, "code", 2000, 30000, 32768),
      tapeHeader(3, "empty", 0, 16384, 32768)};
  for (const TapeHeader& header : headers) {
    SCOPED_TRACE(std::string(header.name.begin(), header.name.end()));
    const Bytes data = patternBytes(header.length, header.type);
    const Made file = made(header, data);
    TapeHeader back;
    std::span<const std::uint8_t> backData;
    ASSERT_TRUE(tapePairOf(file.descriptor, file.area, &back, &backData));
    EXPECT_EQ(back, header);
    EXPECT_EQ(Bytes(backData.begin(), backData.end()), data);
    EXPECT_EQ(backData.data(), file.area.data());
  }
}

TEST(TapePairOf, FilesTrDosWroteAndDamagedOnes) {
  auto pairOf = [](std::uint8_t type, std::uint16_t start, std::uint16_t length, const Bytes& area,
                   TapeHeader* header) {
    TrdosDescriptor descriptor;
    descriptor.name = {'f', 'i', 'l', 'e', 'n', 'a', 'm', 'e'};
    descriptor.type = type;
    descriptor.start = start;
    descriptor.length = length;
    descriptor.sectors = static_cast<std::uint8_t>(area.size() / 256);
    std::span<const std::uint8_t> data;
    return tapePairOf(descriptor, area, header, &data);
  };
  TapeHeader header;
  // The arrays of the worked entries, as TR-DOS marks their kinds.
  ASSERT_TRUE(pairOf('D', 0x5FE1, 35, Bytes(256, 0), &header));
  EXPECT_EQ(header.type, 1);
  EXPECT_EQ(header.start1, 0x5FE1);
  EXPECT_EQ(Bytes(header.name.begin(), header.name.end()),
            (Bytes{'f', 'i', 'l', 'e', 'n', 'a', 'm', 'e', ' ', ' '}));
  ASSERT_TRUE(pairOf('D', 0x5FA7, 55, Bytes(256, 0), &header));
  EXPECT_EQ(header.type, 2);
  // A program with no mark after it, or no room for one: no autostart line.
  Bytes area(512, 0);
  area[300] = 0x80;
  area[301] = 0xAB;
  ASSERT_TRUE(pairOf('B', 300, 200, area, &header));
  EXPECT_EQ(header.type, 0);
  EXPECT_EQ(header.length, 300);
  EXPECT_EQ(header.start1, 32768);
  EXPECT_EQ(header.start2, 200);
  area[509] = 0x80;
  area[510] = 0xAA;
  ASSERT_TRUE(pairOf('B', 509, 0, area, &header));
  EXPECT_EQ(header.start1, 32768);
  ASSERT_TRUE(pairOf('B', 508, 0, area, &header));
  EXPECT_EQ(header.start1, 32768);
  area[508] = 0x80;
  area[509] = 0xAA;
  area[510] = 0x34;
  area[511] = 0x12;
  ASSERT_TRUE(pairOf('B', 508, 0, area, &header));
  EXPECT_EQ(header.start1, 0x1234);
  // Other types load as code.
  ASSERT_TRUE(pairOf('#', 7, 512, area, &header));
  EXPECT_EQ(header.type, 3);
  EXPECT_EQ(header.start1, 7);
  EXPECT_EQ(header.start2, 32768);
  // A length past the data area.
  header.length = 99;
  for (const auto& [type, start, length] :
       {std::tuple{'B', 513, 0}, {'C', 0, 513}, {'D', 0, 257}}) {
    EXPECT_FALSE(pairOf(static_cast<std::uint8_t>(type), static_cast<std::uint16_t>(start),
                        static_cast<std::uint16_t>(length), Bytes(length == 257 ? 256 : 512, 0),
                        &header))
        << type;
    EXPECT_EQ(header.length, 99);
  }
}

// The header of a disk file's tape pair is there whatever its sectors hold:
// the header tapePairOf gives where they hold the file, the same values
// where they hold less (a file cut short, a deleted file whose sectors are
// gone), a program's line only from a mark they hold whole.
TEST(TapeHeaderOfDiskFile, AHeaderWhateverTheSectorsHold) {
  const Made code = made(tapeHeader(3, "code", 2000, 30000, 32768), patternBytes(2000, 4));
  const Made program = made(tapeHeader(0, "basic", 495, 300, 360), patternBytes(495, 3));
  for (const Made* file : {&code, &program}) {
    TapeHeader whole;
    std::span<const std::uint8_t> data;
    ASSERT_TRUE(tapePairOf(file->descriptor, file->area, &whole, &data));
    EXPECT_EQ(tapeHeaderOfDiskFile(file->descriptor, file->area), whole);
    for (const std::size_t kept : {std::size_t{0}, std::size_t{256}, std::size_t{498}}) {
      const std::span<const std::uint8_t> area = std::span(file->area).first(kept);
      const TapeHeader cut = tapeHeaderOfDiskFile(file->descriptor, area);
      TapeHeader pair;
      EXPECT_EQ(tapePairOf(file->descriptor, area, &pair, &data), kept >= whole.length) << kept;
      EXPECT_EQ(cut.type, whole.type);
      EXPECT_EQ(cut.length, whole.length);
      EXPECT_EQ(cut.start2, whole.start2);
      // The line is after the program's 495 bytes, and 498 bytes do not
      // hold its mark and line whole.
      EXPECT_EQ(cut.start1, file == &program ? 32768 : 30000) << kept;
    }
  }
}

}  // namespace
}  // namespace zx
