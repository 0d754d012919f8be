// The parameter forms of the tape splitter's command line.
#include "reelcut/split_settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zx {
namespace {

using Outcome = CommandLineOutcome;

struct FormCase {
  std::vector<std::string> parameters;
  Outcome outcome;
  std::string tapeName;
  bool numbered;
  bool customNamed;
  std::string customName;
};

TEST(ParseCommandLine, ParameterForms) {
  // clang-format off
  const FormCase cases[] = {
      {{}, Outcome::Usage, "", true, false, ""},
      // One parameter: the tape, numbered, names from the tape.
      {{"game.tap"}, Outcome::Split, "game.tap", true, false, ""},
      // Two: a command word of "/n" or "-n" (first two characters only).
      {{"/n", "game.tap"}, Outcome::Split, "game.tap", false, false, ""},
      {{"-n", "game.tap"}, Outcome::Split, "game.tap", false, false, ""},
      {{"/nothing", "game.tap"}, Outcome::Split, "game.tap", false, false, ""},
      {{"-nx", "game.tap"}, Outcome::Split, "game.tap", false, false, ""},
      // A capital N is no command word: "/N" becomes the tape name and fails.
      {{"/N", "game.tap"}, Outcome::NotATape, "/N", true, true, "game"},
      {{"/", "game.tap"}, Outcome::NotATape, "/", true, true, "game"},
      // Two: the tape and an output name, of which only the name part counts.
      {{"game.tap", "c:\\out\\new.hob"}, Outcome::Split, "game.tap", true, true, "new"},
      {{"game.tap", "out/dir/new.hob"}, Outcome::Split, "game.tap", true, true, "new"},
      {{"game.tap", "a:b.c.d"}, Outcome::Split, "game.tap", true, true, "b"},
      {{"game.tap", ".hob"}, Outcome::Split, "game.tap", true, true, ""},
      {{"game.tap", "verylongname"}, Outcome::Split, "game.tap", true, true, "verylong"},
      {{"game.tap", "out/"}, Outcome::Split, "game.tap", true, true, ""},
      // Three: the first is never examined; unnumbered, custom-named.
      {{"x", "game.tap", "new"}, Outcome::Split, "game.tap", false, true, "new"},
      {{"/n", "game.tap", "dir/new.hob"}, Outcome::Split, "game.tap", false, true, "new"},
      {{"x", "GAME.TAP", "new"}, Outcome::Split, "GAME.TAP", false, true, "new"},
      // Four or more: the first is the tape, the rest ignored.
      {{"game.tap", "a", "b", "c"}, Outcome::Split, "game.tap", true, false, ""},
      {{"/n", "game.tap", "a", "b"}, Outcome::NotATape, "/n", true, false, ""},
      // The ".tap" test: the last "." of the last path component, in any case.
      {{"/n"}, Outcome::NotATape, "/n", true, false, ""},
      {{"GAME.TAP"}, Outcome::Split, "GAME.TAP", true, false, ""},
      {{"game.Tap"}, Outcome::Split, "game.Tap", true, false, ""},
      {{"game.tape"}, Outcome::NotATape, "game.tape", true, false, ""},
      {{"game.tap.bak"}, Outcome::NotATape, "game.tap.bak", true, false, ""},
      {{"game"}, Outcome::NotATape, "game", true, false, ""},
      {{"tapes.tap/game"}, Outcome::NotATape, "tapes.tap/game", true, false, ""},
      {{"my.game.tap"}, Outcome::Split, "my.game.tap", true, false, ""},
      {{".tap"}, Outcome::Split, ".tap", true, false, ""},
      // Long paths are kept whole.
      {{"c:\\zxtapes\\game.tap"}, Outcome::Split, "c:\\zxtapes\\game.tap", true, false, ""},
      {{"/home/user/zx/collection/some game.tap"}, Outcome::Split,
       "/home/user/zx/collection/some game.tap", true, false, ""},
  };
  // clang-format on
  for (const FormCase& c : cases) {
    std::string shown;
    for (const auto& p : c.parameters) shown += "[" + p + "]";
    const CommandLine line = parseCommandLine(c.parameters);
    EXPECT_EQ(line.outcome, c.outcome) << shown;
    if (c.outcome == Outcome::Usage) continue;
    EXPECT_EQ(line.settings.tapeName, c.tapeName) << shown;
    EXPECT_EQ(line.settings.numbered, c.numbered) << shown;
    EXPECT_EQ(line.settings.customNamed, c.customNamed) << shown;
    EXPECT_EQ(line.settings.customName, c.customName) << shown;
    // Without options nothing but the forms is set.
    EXPECT_FALSE(line.settings.listOnly) << shown;
    EXPECT_FALSE(line.settings.noClobber) << shown;
    EXPECT_FALSE(line.settings.directory.has_value()) << shown;
  }
}

struct OptionCase {
  std::vector<std::string> parameters;
  Outcome outcome;
  bool listOnly;
  std::string directory;  // "-": none given
  std::string tapeName;
  bool numbered;
  std::string customName;  // empty: not custom-named
  std::string outNameDirectory;
  std::string option;  // MissingValue: the option named
};

TEST(ParseCommandLine, OptionsBeforeTheForms) {
  // clang-format off
  const OptionCase cases[] = {
      {{"--list", "game.tap"}, Outcome::Split, true, "-", "game.tap", true, "", "", ""},
      {{"-d", "out", "game.tap"}, Outcome::Split, false, "out", "game.tap", true, "", "", ""},
      {{"--directory", "a b/", "game.tap"}, Outcome::Split, false, "a b/", "game.tap", true, "", "", ""},
      // The three-parameter form whose command is an option is the option.
      {{"-d", "x.tap", "game.tap"}, Outcome::Split, false, "x.tap", "game.tap", true, "", "", ""},
      // Listing, every parameter is a tape.
      {{"--list", "game.tap", "new"}, Outcome::NotATapeAmong, true, "-", "game.tap", true, "", "", "--list"},
      // After the options the forms are the ones they always were.
      {{"--list", "-d", "out", "/n", "game.tap"}, Outcome::Split, true, "out", "game.tap", false, "", "", ""},
      {{"-d", "out", "x", "game.tap", "dir/new.hob"}, Outcome::Split, false, "out", "game.tap", false, "new", "dir/", ""},
      {{"-d", "", "game.tap"}, Outcome::Split, false, "", "game.tap", true, "", "", ""},
      {{"-d", "a", "-d", "b", "game.tap"}, Outcome::GivenTwice, false, "a", "", true, "", "", "--directory"},
      // "--" ends the options: what follows is taken as it stands.
      {{"--", "game.tap"}, Outcome::Split, false, "-", "game.tap", true, "", "", ""},
      {{"--", "--list", "game.tap", "new"}, Outcome::Split, false, "-", "game.tap", false, "new", "", ""},
      {{"-d", "out", "--", "-d.tap"}, Outcome::Split, false, "out", "-d.tap", true, "", "", ""},
      // The value of an option is taken whatever it looks like.
      {{"-d", "--list", "game.tap"}, Outcome::Split, false, "--list", "game.tap", true, "", "", ""},
      // Options only before the tape; a word spelled as one that is none is refused.
      {{"game.tap", "--list"}, Outcome::Split, false, "-", "game.tap", true, "--list", "", ""},
      {{"game.tap", "-d", "out"}, Outcome::NotATape, false, "-", "-d", false, "out", "", ""},
      {{"/n", "--list", "game.tap"}, Outcome::NotATape, false, "-", "--list", false, "game", "", ""},
      {{"--LIST", "game.tap"}, Outcome::UnknownOption, false, "-", "", true, "", "", "--LIST"},
      {{"--directory=out", "game.tap"}, Outcome::Split, false, "out", "game.tap", true, "", "", ""},
      {{"-dout", "game.tap"}, Outcome::Split, false, "out", "game.tap", true, "", "", ""},
      {{"--list", "GAME.TAP"}, Outcome::Split, true, "-", "GAME.TAP", true, "", "", ""},
      // An option without its value, and options with nothing after them.
      {{"-d"}, Outcome::MissingValue, false, "-", "", true, "", "", "-d"},
      {{"--list", "--directory"}, Outcome::MissingValue, true, "-", "", true, "", "", "--directory"},
      {{"--list"}, Outcome::NoTape, true, "-", "", true, "", "", ""},
      {{"-d", "out"}, Outcome::NoTape, false, "out", "", true, "", "", ""},
      {{"--"}, Outcome::NoTape, false, "-", "", true, "", "", ""},
      // The GNU forms, in any order, each option once; -n among them.
      {{"--directory=", "game.tap"}, Outcome::Split, false, "", "game.tap", true, "", "", ""},
      {{"-n", "-d", ".", "game.tap"}, Outcome::Split, false, ".", "game.tap", false, "", "", ""},
      {{"--list", "-dx", "-n", "game.tap"}, Outcome::Split, true, "x", "game.tap", false, "", "", ""},
      {{"-n", "game.tap", "new"}, Outcome::Split, false, "-", "game.tap", false, "new", "", ""},
      {{"-n", "/n", "game.tap"}, Outcome::Split, false, "-", "game.tap", false, "", "", ""},
      {{"-d", "-n", "game.tap"}, Outcome::Split, false, "-n", "game.tap", true, "", "", ""},
      {{"-nd", "game.tap"}, Outcome::Split, false, "-", "game.tap", false, "", "", ""},
      {{"-", "game.tap"}, Outcome::NotATape, false, "-", "-", true, "game", "", ""},
      {{"-1.tap"}, Outcome::Split, false, "-", "-1.tap", true, "", "", ""},
      {{"-n"}, Outcome::NoTape, false, "-", "", true, "", "", ""},
      {{"--verbose", "t.tap", "out"}, Outcome::UnknownOption, false, "-", "", true, "", "", "--verbose"},
      {{"--verbose=3", "t.tap"}, Outcome::UnknownOption, false, "-", "", true, "", "", "--verbose=3"},
      {{"-x", "t.tap"}, Outcome::UnknownOption, false, "-", "", true, "", "", "-x"},
      {{"-hx", "t.tap"}, Outcome::UnknownOption, false, "-", "", true, "", "", "-hx"},
      {{"--dir=x", "t.tap"}, Outcome::UnknownOption, false, "-", "", true, "", "", "--dir=x"},
      {{"--verbose", "-d"}, Outcome::UnknownOption, false, "-", "", true, "", "", "--verbose"},
      {{"-d", "x", "--bogus"}, Outcome::UnknownOption, false, "x", "", true, "", "", "--bogus"},
      {{"-n", "-n", "t.tap"}, Outcome::GivenTwice, false, "-", "", true, "", "", "-n"},
      {{"--list", "-n", "--list"}, Outcome::GivenTwice, true, "-", "", true, "", "", "--list"},
      {{"--directory=a", "-db", "t.tap"}, Outcome::GivenTwice, false, "a", "", true, "", "", "--directory"},
      {{"--list=yes", "t.tap"}, Outcome::ValueNotTaken, false, "-", "", true, "", "", "--list"},
      {{"--list", "-h", "t.tap"}, Outcome::Help, true, "-", "", true, "", "", ""},
      {{"--help", "x"}, Outcome::Help, false, "-", "", true, "", "", ""},
      {{"--version", "x"}, Outcome::Version, false, "-", "", true, "", "", ""},
      {{"-d", "--help", "t.tap"}, Outcome::Split, false, "--help", "t.tap", true, "", "", ""},
      {{"--no-clobber", "--no-clobber", "t.tap"}, Outcome::GivenTwice, false, "-", "", true, "", "", "--no-clobber"},
      {{"--no-clobber=x", "t.tap"}, Outcome::ValueNotTaken, false, "-", "", true, "", "", "--no-clobber"},
      // After "--" no word is an option, and "-n" no command word.
      {{"--", "-n.tap", "out"}, Outcome::Split, false, "-", "-n.tap", true, "out", "", ""},
      {{"--", "-n", "t.tap"}, Outcome::NotATape, false, "-", "-n", true, "t", "", ""},
      {{"--", "/n", "t.tap"}, Outcome::Split, false, "-", "t.tap", false, "", "", ""},
      {{"--", "-d", "t.tap"}, Outcome::NotATape, false, "-", "-d", true, "t", "", ""},
      {{"--", "--", "t.tap"}, Outcome::NotATape, false, "-", "--", true, "t", "", ""},
      // The directory part of an output name is reported, in every form.
      {{"game.tap", "c:\\out\\new.hob"}, Outcome::Split, false, "-", "game.tap", true, "new", "c:\\out\\", ""},
      {{"game.tap", "/new"}, Outcome::Split, false, "-", "game.tap", true, "new", "/", ""},
  };
  // clang-format on
  for (const OptionCase& c : cases) {
    std::string shown;
    for (const auto& p : c.parameters) shown += "[" + p + "]";
    const CommandLine line = parseCommandLine(c.parameters);
    EXPECT_EQ(line.outcome, c.outcome) << shown;
    EXPECT_EQ(line.settings.listOnly, c.listOnly) << shown;
    EXPECT_EQ(line.settings.directory.value_or("-"), c.directory) << shown;
    EXPECT_EQ(line.option, c.option) << shown;
    if (c.outcome == Outcome::MissingValue || c.outcome == Outcome::NoTape ||
        c.outcome == Outcome::UnknownOption || c.outcome == Outcome::GivenTwice ||
        c.outcome == Outcome::ValueNotTaken || c.outcome == Outcome::Help ||
        c.outcome == Outcome::Version) {
      continue;
    }
    EXPECT_EQ(line.settings.tapeName, c.tapeName) << shown;
    if (c.outcome == Outcome::NotATapeAmong) continue;  // the word refused: TapeLists
    EXPECT_EQ(line.settings.numbered, c.numbered) << shown;
    EXPECT_EQ(line.settings.customNamed, !c.customName.empty()) << shown;
    EXPECT_EQ(line.settings.customName, c.customName) << shown;
    EXPECT_EQ(line.outNameDirectory, c.outNameDirectory) << shown;
    EXPECT_EQ(line.outName.empty(), c.customName.empty()) << shown;
  }
}

struct ImageCase {
  std::vector<std::string> parameters;
  Outcome outcome;
  std::string scl;  // "-": none given
  std::string trd;
  std::string tapeName;
  bool numbered;
  bool listOnly;
  std::string option;  // Conflict, OutNameWithImage, MissingValue
  std::string otherOption;
  std::string outName;
};

// The image of kind `kind` that `settings` names, or "-".
std::string imageOf(const SplitSettings& settings, ImageKind kind) {
  return settings.image && settings.image->kind == kind ? settings.image->path : "-";
}

TEST(ParseCommandLine, DiskImageOptions) {
  // clang-format off
  const ImageCase cases[] = {
      {{"--scl", "d.scl", "game.tap"}, Outcome::Split, "d.scl", "-", "game.tap", true, false, "", "", ""},
      {{"--trd", "d.trd", "/n", "game.tap"}, Outcome::Split, "-", "d.trd", "game.tap", false, false, "", "", ""},
      {{"--scl=d.scl", "game.tap"}, Outcome::Split, "d.scl", "-", "game.tap", true, false, "", "", ""},
      {{"--trd=", "-n", "game.tap"}, Outcome::Split, "-", "", "game.tap", false, false, "", "", ""},
      {{"--scl", "a", "--scl=b", "game.tap"}, Outcome::GivenTwice, "a", "-", "", true, false, "--scl", "", ""},
      {{"--trd=a", "--scl=b"}, Outcome::Conflict, "-", "a", "", true, false, "--scl", "--trd", ""},
      // The option chooses the layout, whatever the name's ending.
      {{"--scl", "x.trd", "game.tap"}, Outcome::Split, "x.trd", "-", "game.tap", true, false, "", "", ""},
      {{"--list", "--trd", "d", "game.tap"}, Outcome::Split, "-", "d", "game.tap", true, true, "", "", ""},
      {{"--trd", "a", "--trd", "b", "game.tap"}, Outcome::GivenTwice, "-", "a", "", true, false, "--trd", "", ""},
      {{"--trd", "d", "--", "-n.tap"}, Outcome::Split, "-", "d", "-n.tap", true, false, "", "", ""},
      // Every parameter is a tape: one that is not is refused.
      {{"--scl", "d", "game.tap", "a", "b", "c"}, Outcome::NotATapeAmong, "d", "-", "game.tap", true, false, "--scl", "", ""},
      {{"--scl", "d", "GAME.TAP"}, Outcome::Split, "d", "-", "GAME.TAP", true, false, "", "", ""},
      // Only one place for the pairs; the settings keep the first image.
      {{"--scl", "a", "--trd", "b", "game.tap"}, Outcome::Conflict, "a", "-", "", true, false, "--scl", "--trd", ""},
      {{"--trd", "b", "--scl", "a"}, Outcome::Conflict, "-", "b", "", true, false, "--scl", "--trd", ""},
      {{"-d", "out", "--trd", "b", "game.tap"}, Outcome::Conflict, "-", "b", "", true, false, "--directory", "--trd", ""},
      {{"--scl", "a", "--directory", "out", "game.tap"}, Outcome::Conflict, "a", "-", "", true, false, "--directory", "--scl", ""},
      // An image has no PC file names: an output name is refused in every form.
      {{"--trd", "d", "game.tap", "new"}, Outcome::OutNameWithImage, "-", "d", "game.tap", true, false, "--trd", "", "new"},
      {{"--scl", "d", "x", "game.tap", "dir/new.hob"}, Outcome::OutNameWithImage, "d", "-", "game.tap", false, false, "--scl", "", "dir/new.hob"},
      {{"--scl", "d", "GAME.TAP", "new"}, Outcome::OutNameWithImage, "d", "-", "GAME.TAP", true, false, "--scl", "", "new"},
      // After the tape the words are what they always were.
      {{"game.tap", "--scl", "d"}, Outcome::NotATape, "-", "-", "--scl", false, false, "", "", "d"},
      {{"--scl"}, Outcome::MissingValue, "-", "-", "", true, false, "--scl", "", ""},
      {{"--trd", "d"}, Outcome::NoTape, "-", "d", "", true, false, "", "", ""},
  };
  // clang-format on
  for (const ImageCase& c : cases) {
    std::string shown;
    for (const auto& p : c.parameters) shown += "[" + p + "]";
    const CommandLine line = parseCommandLine(c.parameters);
    EXPECT_EQ(line.outcome, c.outcome) << shown;
    EXPECT_EQ(imageOf(line.settings, ImageKind::Scl), c.scl) << shown;
    EXPECT_EQ(imageOf(line.settings, ImageKind::Trd), c.trd) << shown;
    EXPECT_EQ(line.option, c.option) << shown;
    EXPECT_EQ(line.otherOption, c.otherOption) << shown;
    EXPECT_EQ(line.settings.listOnly, c.listOnly) << shown;
    if (c.outcome == Outcome::Conflict || c.outcome == Outcome::MissingValue ||
        c.outcome == Outcome::NoTape || c.outcome == Outcome::GivenTwice) {
      continue;
    }
    EXPECT_EQ(line.settings.tapeName, c.tapeName) << shown;
    EXPECT_EQ(line.settings.numbered, c.numbered) << shown;
    EXPECT_EQ(line.outName, c.outName) << shown;
  }
}

// --add and --label go with an image, wherever they stand among the options;
// a label holds 1 to 8 bytes, and an SCL image has none.
TEST(ParseCommandLine, AddAndLabel) {
  // clang-format off
  const struct {
    std::vector<std::string> parameters;
    Outcome outcome;
    bool add;
    std::string label;  // "-": none
    std::string option;
    std::string otherOption;
    std::string word;
  } cases[] = {
      {{"--add", "--trd", "d", "t.tap"}, Outcome::Split, true, "-", "", "", ""},
      {{"--scl", "d", "--add", "a.tap", "b.tap"}, Outcome::Split, true, "-", "", "", ""},
      {{"--label", "GAMES", "--trd", "d", "t.tap"}, Outcome::Split, false, "GAMES", "", "", ""},
      {{"--trd", "d", "--label=ABCDEFGH", "--add", "t.tap"}, Outcome::Split, true, "ABCDEFGH", "", "", ""},
      {{"--trd", "d", "--label", "a b", "t.tap"}, Outcome::Split, false, "a b", "", "", ""},
      {{"--trd", "d", "t.tap"}, Outcome::Split, false, "-", "", "", ""},
      {{"--label", "ABCDEFGHI", "--trd", "d", "t.tap"}, Outcome::BadLabel, false, "-", "--label", "", "ABCDEFGHI"},
      {{"--trd", "d", "--label=", "t.tap"}, Outcome::BadLabel, false, "-", "--label", "", ""},
      {{"--label", "X", "--scl", "d", "t.tap"}, Outcome::Conflict, false, "-", "--label", "--scl", ""},
      {{"--label", "X", "t.tap"}, Outcome::NeedsImage, false, "-", "--label", "", ""},
      {{"--add", "t.tap"}, Outcome::NeedsImage, false, "-", "--add", "", ""},
      {{"--list", "--add", "--label", "X", "t.tap"}, Outcome::NeedsImage, false, "-", "--add", "", ""},
      {{"--add", "--add", "--trd", "d", "t.tap"}, Outcome::GivenTwice, false, "-", "--add", "", ""},
      {{"--add=yes", "--trd", "d", "t.tap"}, Outcome::ValueNotTaken, false, "-", "--add", "", ""},
      {{"--trd", "d", "--label"}, Outcome::MissingValue, false, "-", "--label", "", ""},
      {{"--trd", "d", "--label", "x", "--label", "y", "t.tap"}, Outcome::GivenTwice, false, "-", "--label", "", ""},
      // After the tape the words are parameters, as they always were: here
      // the OUTNAME that an image refuses.
      {{"--trd", "d", "t.tap", "--add"}, Outcome::OutNameWithImage, false, "-", "--trd", "", ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& p : c.parameters) shown += "[" + p + "]";
    const CommandLine line = parseCommandLine(c.parameters);
    EXPECT_EQ(line.outcome, c.outcome) << shown;
    EXPECT_EQ(line.option, c.option) << shown;
    EXPECT_EQ(line.otherOption, c.otherOption) << shown;
    EXPECT_EQ(line.word, c.word) << shown;
    if (c.outcome != Outcome::Split) continue;
    ASSERT_TRUE(line.settings.image.has_value()) << shown;
    EXPECT_EQ(line.settings.image->add, c.add) << shown;
    EXPECT_EQ(line.settings.image->label.value_or("-"), c.label) << shown;
  }
}

// With an image or --list every parameter is a tape, after a first "/n" or
// "-n" when more follow; each must end in .tap or .tzx.
TEST(ParseCommandLine, TapeLists) {
  using Tapes = std::vector<std::string>;
  // clang-format off
  const struct {
    std::vector<std::string> parameters;
    Outcome outcome;
    std::string tapeName;
    Tapes further;
    bool numbered;
    std::string option;   // NotATapeAmong, OutNameWithImage
    std::string refused;  // the word refused
  } cases[] = {
      {{"--trd", "d", "a.tap", "b.tap"}, Outcome::Split, "a.tap", {"b.tap"}, true, "", ""},
      {{"--scl", "d", "/n", "a.tap", "b.tzx", "C.TAP"}, Outcome::Split, "a.tap", {"b.tzx", "C.TAP"}, false, "", ""},
      {{"--list", "a.tap", "b.tap", "c.tap"}, Outcome::Split, "a.tap", {"b.tap", "c.tap"}, true, "", ""},
      {{"--list", "-n", "a.tap", "b.tap"}, Outcome::Split, "a.tap", {"b.tap"}, false, "", ""},
      {{"--list", "--trd", "d", "a.tap", "b.tap"}, Outcome::Split, "a.tap", {"b.tap"}, true, "", ""},
      // The command word of the forms, first: any word that begins with "/n".
      {{"--trd", "d", "/nx", "a.tap"}, Outcome::Split, "a.tap", {}, false, "", ""},
      {{"--trd", "d", "-n", "a.tap"}, Outcome::Split, "a.tap", {}, false, "", ""},
      {{"--trd", "d", "a.tap", "/n", "b.tap"}, Outcome::NotATapeAmong, "a.tap", {"/n", "b.tap"}, true, "--trd", "/n"},
      {{"--trd", "d", "--", "/n", "a.tap", "b.tap"}, Outcome::Split, "a.tap", {"b.tap"}, false, "", ""},
      {{"--trd", "d", "--", "-n", "a.tap"}, Outcome::NotATapeAmong, "-n", {"a.tap"}, true, "--trd", "-n"},
      // A word that is no tape, among several: the first one.
      {{"--trd", "d", "a.tap", "notes.txt", "b.tap", "x"}, Outcome::NotATapeAmong, "a.tap", {"notes.txt", "b.tap", "x"}, true, "--trd", "notes.txt"},
      {{"--scl", "d", "notes.txt", "game.tap"}, Outcome::NotATapeAmong, "notes.txt", {"game.tap"}, true, "--scl", "notes.txt"},
      {{"--trd", "d", "x", "game.tap", "u.tap"}, Outcome::NotATapeAmong, "x", {"game.tap", "u.tap"}, true, "--trd", "x"},
      {{"--list", "a.tap", "b"}, Outcome::NotATapeAmong, "a.tap", {"b"}, true, "--list", "b"},
      {{"--list", "-d", "out", "x", "a.tap", "b.tap"}, Outcome::NotATapeAmong, "x", {"a.tap", "b.tap"}, true, "--list", "x"},
      // The word the forms take as OUTNAME is refused as it always was.
      {{"--trd", "d", "game.tap", "notes"}, Outcome::OutNameWithImage, "game.tap", {}, true, "--trd", "notes"},
      {{"--trd", "d", "x", "game.tap", "new"}, Outcome::OutNameWithImage, "game.tap", {}, false, "--trd", "new"},
      // A lone parameter is the tape: refused by the tape name test.
      {{"--trd", "d", "/n"}, Outcome::NotATape, "/n", {}, true, "", ""},
      {{"--list", "GAME"}, Outcome::NotATape, "GAME", {}, true, "", ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& p : c.parameters) shown += "[" + p + "]";
    const CommandLine line = parseCommandLine(c.parameters);
    EXPECT_EQ(line.outcome, c.outcome) << shown;
    EXPECT_EQ(line.settings.tapeName, c.tapeName) << shown;
    EXPECT_EQ(line.settings.furtherTapes, c.further) << shown;
    EXPECT_EQ(line.settings.numbered, c.numbered) << shown;
    EXPECT_EQ(line.option, c.option) << shown;
    EXPECT_EQ(c.outcome == Outcome::OutNameWithImage ? line.outName : line.word, c.refused)
        << shown;
    EXPECT_FALSE(line.settings.customNamed && c.outcome == Outcome::Split) << shown;
    EXPECT_TRUE(line.doubtful.empty()) << shown;
  }
}

// Disk images by their names, and the names that only their content can
// make inputs: a lone one is NotATape (the caller looks at what it holds),
// one among several is refused.
TEST(ParseCommandLine, DiskImagesAsInputs) {
  using Tapes = std::vector<std::string>;
  // clang-format off
  const struct {
    std::vector<std::string> parameters;
    Outcome outcome;
    std::string tapeName;
    Tapes further;
    bool customNamed;
  } cases[] = {
      {{"d.trd"}, Outcome::Split, "d.trd", {}, false},
      {{"GAMES.SCL"}, Outcome::Split, "GAMES.SCL", {}, false},
      {{"/n", "d.Trd"}, Outcome::Split, "d.Trd", {}, false},
      {{"d.scl", "new"}, Outcome::Split, "d.scl", {}, true},
      {{"x", "d.trd", "new"}, Outcome::Split, "d.trd", {}, true},
      {{"d.img"}, Outcome::NotATape, "d.img", {}, false},
      {{"d.trd.bak", "new"}, Outcome::NotATape, "d.trd.bak", {}, true},
      {{"--trd", "all.trd", "a.tap", "d.scl", "e.TRD"}, Outcome::Split, "a.tap", {"d.scl", "e.TRD"}, false},
      {{"--list", "d.scl", "e.trd"}, Outcome::Split, "d.scl", {"e.trd"}, false},
      {{"--tap", "all.tap", "d.scl", "t.tzx"}, Outcome::Split, "d.scl", {"t.tzx"}, false},
      {{"--list", "d.trd", "d.img"}, Outcome::NotATapeAmong, "d.trd", {"d.img"}, false},
      {{"--list", "d.img"}, Outcome::NotATape, "d.img", {}, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& p : c.parameters) shown += "[" + p + "]";
    const CommandLine line = parseCommandLine(c.parameters);
    EXPECT_EQ(line.outcome, c.outcome) << shown;
    EXPECT_EQ(line.settings.tapeName, c.tapeName) << shown;
    EXPECT_EQ(line.settings.furtherTapes, c.further) << shown;
    EXPECT_EQ(line.settings.customNamed, c.customNamed) << shown;
  }
}

// --tap names a TAP image that takes the files: one output of them at a
// time, written where its name says, with no PC file names.
TEST(ParseCommandLine, TapOption) {
  // clang-format off
  const struct {
    std::vector<std::string> parameters;
    Outcome outcome;
    std::string tap;  // "-" for none
    std::string tapeName;
    std::string option;
    std::string otherOption;
    std::string outName;
  } cases[] = {
      {{"--tap", "out.tap", "game.tap"}, Outcome::Split, "out.tap", "game.tap", "", "", ""},
      {{"--tap=out.tap", "-n", "d.trd"}, Outcome::Split, "out.tap", "d.trd", "", "", ""},
      {{"--list", "--tap", "o", "game.tap"}, Outcome::Split, "o", "game.tap", "", "", ""},
      {{"--tap", "a", "--tap", "b", "game.tap"}, Outcome::GivenTwice, "a", "", "--tap", "", ""},
      {{"--tap", "a", "--trd", "b", "game.tap"}, Outcome::Conflict, "a", "", "--tap", "--trd", ""},
      {{"--scl", "b", "--tap", "a", "game.tap"}, Outcome::Conflict, "-", "", "--scl", "--tap", ""},
      {{"--tap", "a", "-d", "out", "game.tap"}, Outcome::Conflict, "a", "", "--directory", "--tap", ""},
      {{"--tap", "a", "game.tap", "new"}, Outcome::OutNameWithImage, "a", "game.tap", "--tap", "", "new"},
      {{"--tap", "a", "x", "game.tap", "new"}, Outcome::OutNameWithImage, "a", "game.tap", "--tap", "", "new"},
      {{"--tap"}, Outcome::MissingValue, "-", "", "--tap", "", ""},
      {{"--tap", "a"}, Outcome::NoTape, "a", "", "", "", ""},
      {{"game.tap", "--tap", "a"}, Outcome::NotATape, "-", "game.tap", "", "", "a"},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& p : c.parameters) shown += "[" + p + "]";
    const CommandLine line = parseCommandLine(c.parameters);
    EXPECT_EQ(line.outcome, c.outcome) << shown;
    EXPECT_EQ(line.settings.tap.value_or("-"), c.tap) << shown;
    EXPECT_EQ(line.option, c.option) << shown;
    EXPECT_EQ(line.otherOption, c.otherOption) << shown;
    if (c.outcome == Outcome::Split || c.outcome == Outcome::OutNameWithImage) {
      EXPECT_EQ(line.settings.tapeName, c.tapeName) << shown;
      EXPECT_EQ(line.outName, c.outName) << shown;
    }
  }
}

// The parameters the DOS forms take for something else than they may be
// meant: a tape name as COMMAND or OUTNAME or passed over, "/n" or "-n" as
// OUTNAME. Whether a file of such a name exists is the caller's to see.
// --no-clobber sets its own field and nothing else, wherever it stands.
TEST(ParseCommandLine, NoClobberSetsOnlyItself) {
  const struct {
    std::vector<std::string> with, without;
  } cases[] = {
      {{"--no-clobber", "t.tap"}, {"t.tap"}},
      {{"-n", "--no-clobber", "-d", "out", "t.tap", "new"}, {"-n", "-d", "out", "t.tap", "new"}},
      {{"--trd", "d", "--no-clobber", "/n", "t.tap"}, {"--trd", "d", "/n", "t.tap"}},
  };
  for (const auto& c : cases) {
    const CommandLine line = parseCommandLine(c.with);
    EXPECT_EQ(line.outcome, Outcome::Split) << c.with[0];
    SplitSettings expected = parseCommandLine(c.without).settings;
    expected.noClobber = true;
    EXPECT_EQ(line.settings, expected) << c.with[0];
  }
}

// --headerless sets its own field and nothing else, wherever it stands.
TEST(ParseCommandLine, HeaderlessSetsOnlyItself) {
  const struct {
    std::vector<std::string> with, without;
  } cases[] = {
      {{"--headerless", "t.tap"}, {"t.tap"}},
      {{"-n", "--headerless", "-d", "out", "t.tap", "new"}, {"-n", "-d", "out", "t.tap", "new"}},
      {{"--trd", "d", "--headerless", "/n", "a.tap", "b.tap"},
       {"--trd", "d", "/n", "a.tap", "b.tap"}},
  };
  for (const auto& c : cases) {
    const CommandLine line = parseCommandLine(c.with);
    EXPECT_EQ(line.outcome, Outcome::Split) << c.with[0];
    SplitSettings expected = parseCommandLine(c.without).settings;
    expected.headerless = true;
    EXPECT_EQ(line.settings, expected) << c.with[0];
  }
  EXPECT_EQ(parseCommandLine(std::vector<std::string>{"--headerless=1", "t.tap"}).outcome,
            Outcome::ValueNotTaken);
  EXPECT_EQ(
      parseCommandLine(std::vector<std::string>{"--headerless", "--headerless", "t.tap"}).outcome,
      Outcome::GivenTwice);
}

TEST(ParseCommandLine, DoubtfulWordsOfTheForms) {
  using TakenAs = DoubtfulWord::TakenAs;
  const DoubtfulWord bAsOutName{TakenAs::OutName, "b.tap", false};
  // clang-format off
  const struct {
    std::vector<std::string> parameters;
    std::vector<DoubtfulWord> doubtful;
  } cases[] = {
      {{"a.tap", "b.tap"}, {bAsOutName}},
      {{"a.tap", "B.TZX"}, {{TakenAs::OutName, "B.TZX", false}}},
      // Listing, both are tapes.
      {{"--list", "a.tap", "b.tap"}, {}},
      {{"-n", "a.tap", "b.tap"}, {bAsOutName}},
      {{"a.tap", "out"}, {}},
      {{"a.tap", "b.tap.bak"}, {}},
      {{"a.tap", "/n"}, {{TakenAs::OutName, "/n", true}}},
      {{"a.tap", "-n"}, {{TakenAs::OutName, "-n", true}}},
      {{"a.tap", "/nx"}, {}},
      // A /n first is the plain unnumbered form; as the command word of
      // three it is what the user meant too.
      {{"/n", "a.tap"}, {}},
      {{"/n", "a.tap", "new"}, {}},
      {{"/n", "a.tap", "/n"}, {{TakenAs::OutName, "/n", true}}},
      {{"a.tap", "b.tap", "c.tap"}, {{TakenAs::Command, "a.tap", false}, {TakenAs::OutName, "c.tap", false}}},
      {{"a.tap", "b.tap", "c.tap", "d.tzx"},
       {{TakenAs::Ignored, "b.tap", false}, {TakenAs::Ignored, "c.tap", false}, {TakenAs::Ignored, "d.tzx", false}}},
      {{"a.tap", "x", "/n", "z"}, {}},
      {{"a.tap"}, {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& p : c.parameters) shown += "[" + p + "]";
    const CommandLine line = parseCommandLine(c.parameters);
    EXPECT_EQ(line.doubtful, c.doubtful) << shown;
  }
}

}  // namespace
}  // namespace zx
