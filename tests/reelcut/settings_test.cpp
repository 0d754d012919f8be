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
      {{"x", "GAME.TAP", "new"}, Outcome::NotATape, "GAME.TAP", false, true, "new"},
      // Four or more: the first is the tape, the rest ignored.
      {{"game.tap", "a", "b", "c"}, Outcome::Split, "game.tap", true, false, ""},
      {{"/n", "game.tap", "a", "b"}, Outcome::NotATape, "/n", true, false, ""},
      // The ".tap" test: the last "." of the last path component, exact bytes.
      {{"/n"}, Outcome::NotATape, "/n", true, false, ""},
      {{"GAME.TAP"}, Outcome::NotATape, "GAME.TAP", true, false, ""},
      {{"game.Tap"}, Outcome::NotATape, "game.Tap", true, false, ""},
      {{"game.tape"}, Outcome::NotATape, "game.tape", true, false, ""},
      {{"game.tap.bak"}, Outcome::NotATape, "game.tap.bak", true, false, ""},
      {{"game"}, Outcome::NotATape, "game", true, false, ""},
      {{"tapes.tap/game"}, Outcome::NotATape, "tapes.tap/game", true, false, ""},
      {{"my.game.tap"}, Outcome::Split, "my.game.tap", true, false, ""},
      {{".tap"}, Outcome::Split, ".tap", true, false, ""},
      // Long paths are kept whole.
      {{"c:\\zxtapes\\game.tap"}, Outcome::Split, "c:\\zxtapes\\game.tap", true, false, ""},
      {{"/home/user/zx/collection/some game.tap"},
       Outcome::Split,
       "/home/user/zx/collection/some game.tap",
       true,
       false,
       ""},
  };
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
  }
}

}  // namespace
}  // namespace zx
