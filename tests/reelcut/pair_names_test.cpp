// Naming of the Hobeta files: the counter sequence, the 13 positions, the
// eighth name byte and the file name given to the system.
#include "reelcut/pair_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reelcut/tape_builder.hpp"

namespace zx {
namespace {

using test::tapeHeader;

std::string builtText(const PairNames& names) {
  return std::string(names.built.begin(), names.built.end());
}

// Settings field by field, so that a field added later keeps its default.
SplitSettings settingsOf(bool isNumbered, bool customNamed, const std::string& name) {
  SplitSettings settings;
  settings.tapeName = "t.tap";
  settings.numbered = isNumbered;
  settings.customNamed = customNamed;
  settings.customName = name;
  return settings;
}
SplitSettings numbered() {
  return settingsOf(true, false, "");
}
SplitSettings custom(const std::string& name, bool isNumbered = true) {
  return settingsOf(isNumbered, true, name);
}

TEST(MakeNames, CounterOverTwoHundredFiftyPairs) {
  // The counter of pair n, as runs of consecutive byte values: "0" to "8",
  // "A" to "Y", "a" to "z", "{" on to 255, then 0 on to "8" again.
  const struct {
    int firstPair, lastPair, firstValue;
  } runs[] = {{1, 9, '0'}, {10, 34, 'A'}, {35, 60, 'a'}, {61, 193, '{'}, {194, 250, 0}};
  std::vector<int> expected;
  for (const auto& run : runs) {
    for (int pair = run.firstPair; pair <= run.lastPair; ++pair) {
      expected.push_back(run.firstValue + (pair - run.firstPair));
    }
  }
  ASSERT_EQ(expected.size(), 250u);

  NameCounter counter;
  std::vector<int> seen;
  std::vector<std::string> fileNames;
  for (int pair = 1; pair <= 250; ++pair) {
    const PairNames names = makeNames(tapeHeader(3, "abc", 1), numbered(), counter);
    seen.push_back(names.built[7]);
    EXPECT_EQ(names.eighthNameByte, names.built[7]) << pair;
    fileNames.push_back(names.fileName);
  }
  EXPECT_EQ(seen, expected);

  // The file names of the counter values that a name cannot carry as they
  // stand, and of a few around them.
  const struct {
    int pair;
    const char* fileName;
  } spots[] = {
      {1, "abc____0.$C"},     {9, "abc____8.$C"},    {10, "abc____A.$C"},    {34, "abc____Y.$C"},
      {35, "abc____a.$C"},    {60, "abc____z.$C"},   {61, "abc____{.$C"},    {64, "abc____~.$C"},
      {65, "abc____%7F.$C"},  {66, "abc____%80.$C"}, {193, "abc____%FF.$C"}, {194, "abc____%00.$C"},
      {226, "abc____%20.$C"}, {227, "abc____!.$C"},  {231, "abc____%25.$C"}, {240, "abc____..$C"},
      {241, "abc____%2F.$C"}, {242, "abc____0.$C"},  {250, "abc____8.$C"}};
  for (const auto& spot : spots) EXPECT_EQ(fileNames[spot.pair - 1], spot.fileName) << spot.pair;
}

TEST(MakeNames, NamePositionsAndTypeLetters) {
  const struct {
    TapeHeader header;
    SplitSettings settings;
    const char* built;
    const char* fileName;
  } cases[] = {
      {tapeHeader(0, "my prog"), numbered(), "my_prog0.$B  ", "my_prog0.$B"},
      {tapeHeader(3, "a.b-c+dEFGHIJ"), numbered(), "a_b_c_d0.$C  ", "a_b_c_d0.$C"},
      {tapeHeader(3, "Z9z0yY8xX"), numbered(), "Z9z0yY80.$C  ", "Z9z0yY80.$C"},
      // Arrays and unknown kinds have no type letters, and so no extension.
      {tapeHeader(1, "numbers"), numbered(), "numbers0.    ", "numbers0"},
      {tapeHeader(2, "chars"), numbered(), "chars__0.    ", "chars__0"},
      {tapeHeader(4, "odd"), numbered(), "odd____0.    ", "odd____0"},
      {tapeHeader(255, "odd"), numbered(), "odd____0.    ", "odd____0"},
      // A custom name replaces the tape name; blanks inside it stay.
      {tapeHeader(0, "ignored"), custom("AB"), "AB     0.$B  ", "AB     0.$B"},
      {tapeHeader(3, "ignored"), custom("ABCDEFGH"), "ABCDEFG0.$C  ", "ABCDEFG0.$C"},
      {tapeHeader(3, "ignored"), custom(""), "       0.$C  ", "       0.$C"},
      {tapeHeader(1, "ignored"), custom("a b.c"), "a b.c  0.    ", "a b.c  0"},
      // Bytes of 30 or below become blanks, 31 and above stay.
      {tapeHeader(0, "x"),
       custom("\x01\x1E\x1F"
              "a\x7F\xE9"),
       "  \x1F"
       "a\x7F\xE9 0.$B  ",
       "  \x1F"
       "a\x7F\xE9 0.$B"},
  };
  for (const auto& c : cases) {
    NameCounter counter;
    const PairNames names = makeNames(c.header, c.settings, counter);
    EXPECT_EQ(builtText(names), c.built) << c.fileName;
    EXPECT_EQ(names.fileName, c.fileName);
  }
}

TEST(MakeNames, EighthNameByteFollowsNumbering) {
  NameCounter on, off;
  const TapeHeader header = tapeHeader(0, "prog");
  for (int pair = 0; pair < 12; ++pair) {
    const PairNames numberedNames = makeNames(header, numbered(), on);
    const PairNames plain = makeNames(header, settingsOf(false, false, ""), off);
    EXPECT_EQ(numberedNames.eighthNameByte, numberedNames.built[7]);
    EXPECT_EQ(plain.eighthNameByte, ' ');
    // The file name carries the counter either way.
    EXPECT_EQ(plain.fileName, numberedNames.fileName);
  }
  NameCounter customCounter;
  EXPECT_EQ(makeNames(header, custom("new", false), customCounter).eighthNameByte, ' ');
}

TEST(CleanFileName, EscapesWhatWouldLeaveOrCutTheName) {
  auto built = [](const std::string& text) {
    std::array<std::uint8_t, kOutputNameSize> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
    return bytes;
  };
  EXPECT_EQ(cleanFileName(built("abcdefg\\.$B  ")), "abcdefg%5C.$B");
  EXPECT_EQ(cleanFileName(built("abcdefg/.    ")), "abcdefg%2F");
  EXPECT_EQ(cleanFileName(built("abcdefg .    ")), "abcdefg%20");
  // Separators and NUL in the name characters, which a custom name set by a
  // caller other than the command line could hold.
  std::array<std::uint8_t, kOutputNameSize> odd = built("a/b....0.$C  ");
  odd[3] = 0;
  EXPECT_EQ(cleanFileName(odd), "a%2Fb%00...0.$C");
}

}  // namespace
}  // namespace zx
