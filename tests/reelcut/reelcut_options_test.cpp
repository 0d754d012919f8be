// reelcut's options. --help and --version: each answers only as the whole
// command line, on standard output with status 0; every other command line
// keeps its meaning, and a tape named like an option is still split. --list,
// --directory DIR (-d DIR) and "--" before the tape: what each lists, writes
// and says, and the command lines they leave alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

// --help and -h, alone or among the options, answer with the help; the rest
// of the command line is not looked at.
TEST(ReelcutOptions, HelpNamesTheOptions) {
  const std::vector<std::vector<std::string>> cases = {
      {"--help"}, {"-h"}, {"--list", "-h"}, {"-d", "none", "--help", "x"}, {"--help", "x"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    TempDir dir;
    const RunResult help = runIn(dir, "reelcut", args);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: reelcut [/n | -n] TAPE.tap [OUTNAME]\n", 0), 0u) << help.out;
    for (const char* option : {"\n  --list ", "\n  -d, --directory DIR ", "\n  -- "}) {
      EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(listDir(dir.path()).empty());
  }
}

// Words spelled as options: --version among the options answers, a word
// that begins with "--" and names no option is refused, and one that does
// not look like an option is a tape name that fails the ".tap" test.
TEST(ReelcutOptions, WordsSpelledAsOptions) {
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--version", "out"}, "reelcut (zxconv) " ZXCONV_VERSION "\n", ""},
      {{"./--help"},
       " No infile or no tap format !\n",
       "reelcut: ./--help: the name does not end in .tap or .tzx\n"},
      {{"--HELP"}, "", "reelcut: unknown option --HELP; see reelcut --help\n"},
      {{"--help.bak"}, "", "reelcut: unknown option --help.bak; see reelcut --help\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const RunResult r = runIn(dir, "reelcut", c.args);
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_TRUE(listDir(dir.path()).empty()) << c.args[0];
  }
}

// A tape named like an option is split where it cannot be taken for one:
// after "--" or with a directory part.
TEST(ReelcutOptions, TapeNamedLikeAnOptionIsSplit) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--", "--version.tap"}, {"./--version.tap"}}) {
    TempDir dir;
    const std::vector<std::uint8_t> tape =
        TapeBuilder().pair(3, "screen", patternBytes(10)).bytes();
    writeFile(dir / "--version.tap", tape);
    const RunResult r = runIn(dir, "reelcut", args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"--version.tap", "screen_0.$C"}));
  }
}

using Lines = std::vector<std::string>;

const std::string kNotATape = " No infile or no tap format !\n";
const std::string kListing =
    "Program     : prog      Lenght:  300  bytes. Start1:  10 Start2:  300\n"
    "Code file   : screen    Lenght:  6912  bytes. Start1:  16384 Start2:  32768\n";

std::vector<std::uint8_t> twoPairTape() {
  return TapeBuilder()
      .pair(0, "prog", patternBytes(300), 10, 300)
      .pair(3, "screen", patternBytes(6912), 16384, 32768)
      .bytes();
}

// Returns the entries of `dir` without the fixtures of the test below.
Lines madeIn(const std::filesystem::path& dir) {
  Lines names = listDir(dir);
  std::erase_if(names,
                [](const std::string& n) { return n == "game.tap" || n == "out" || n == "afile"; });
  return names;
}

TEST(ReelcutOptions, ListDirectoryAndEndOfOptions) {
  const Lines kTapeNamed = {"prog___0.$B", "screen_1.$C"};
  const Lines kNew = {"new    0.$B", "new    1.$C"};
  const struct {
    Lines args;
    int status;
    std::string out;
    std::string err;
    Lines here;   // files made in the working directory
    Lines inOut;  // files made in out/
    bool numbered;
  } cases[] = {
      {{"--list", "game.tap"}, 0, kListing, "", {}, {}, true},
      // Listing, every parameter is a tape: one that is not is refused.
      {{"--list", "game.tap", "new"},
       1,
       "",
       "reelcut: new: the name does not end in .tap, .tzx, .scl or .trd; with --list every "
       "parameter after the options is a tape or a disk image\n",
       {},
       {},
       true},
      {{"--list", "-d", "out", "game.tap"}, 0, kListing, "", {}, {}, true},
      {{"-d", "out", "game.tap"}, 0, kListing, "", {}, kTapeNamed, true},
      {{"--directory", "out", "game.tap"}, 0, kListing, "", {}, kTapeNamed, true},
      {{"-d", "out/", "/n", "game.tap"}, 0, kListing, "", {}, kTapeNamed, false},
      {{"-d", "out", "x", "game.tap", "new"}, 0, kListing, "", {}, kNew, false},
      {{"-d", "out", "game.tap", "new"}, 0, kListing, "", {}, kNew, true},
      // "--" ends the options; what follows keeps its old forms.
      {{"--", "game.tap"}, 0, kListing, "", kTapeNamed, {}, true},
      {{"--", "--list", "game.tap", "new"}, 0, kListing, "", kNew, {}, false},
      // Options only before the tape: after it the word is what it was.
      {{"game.tap", "--list"}, 0, kListing, "", {"--list 0.$B", "--list 1.$C"}, {}, true},
      // A word spelled as an option that is none is refused.
      {{"--LIST", "game.tap"},
       1,
       "",
       "reelcut: unknown option --LIST; see reelcut --help\n",
       {},
       {},
       true},
      // The GNU forms, in any order; -n among the options.
      {{"--directory=out", "game.tap"}, 0, kListing, "", {}, kTapeNamed, true},
      {{"-dout", "game.tap"}, 0, kListing, "", {}, kTapeNamed, true},
      {{"-n", "-d", "out", "game.tap"}, 0, kListing, "", {}, kTapeNamed, false},
      {{"-d", "out", "-n", "game.tap"}, 0, kListing, "", {}, kTapeNamed, false},
      {{"-n", "game.tap", "new"}, 0, kListing, "", kNew, {}, false},
      {{"--list", "-n", "--directory=out", "game.tap"}, 0, kListing, "", {}, {}, true},
      // After "--" only the DOS /n is the command word.
      {{"--", "/n", "game.tap"}, 0, kListing, "", kTapeNamed, {}, false},
      {{"--", "-n", "game.tap"},
       1,
       kNotATape,
       "reelcut: -n: the name does not end in .tap or .tzx\n",
       {},
       {},
       true},
      // Refused before anything is read: an unknown option, an option given
      // twice, a value for an option that takes none.
      {{"--verbose", "game.tap", "out"},
       1,
       "",
       "reelcut: unknown option --verbose; see reelcut --help\n",
       {},
       {},
       true},
      {{"-x", "game.tap"}, 1, "", "reelcut: unknown option -x; see reelcut --help\n", {}, {}, true},
      {{"-nd", "out", "game.tap"},
       1,
       kNotATape,
       "reelcut: out: the name does not end in .tap or .tzx\n",
       {},
       {},
       true},
      {{"-d", "out", "--directory=out", "game.tap"},
       1,
       "",
       "reelcut: --directory given twice; see reelcut --help\n",
       {},
       {},
       true},
      {{"-n", "-n", "game.tap"},
       1,
       "",
       "reelcut: -n given twice; see reelcut --help\n",
       {},
       {},
       true},
      {{"--list", "--list", "game.tap"},
       1,
       "",
       "reelcut: --list given twice; see reelcut --help\n",
       {},
       {},
       true},
      {{"--list=yes", "game.tap"},
       1,
       "",
       "reelcut: --list takes no value; see reelcut --help\n",
       {},
       {},
       true},
      // The directory must be one; nothing is read or written otherwise.
      {{"-d", "none", "game.tap"},
       1,
       "",
       "reelcut: --directory none: No such file or directory\n",
       {},
       {},
       true},
      {{"--directory", "afile", "game.tap"},
       1,
       "",
       "reelcut: --directory afile: Not a directory\n",
       {},
       {},
       true},
      {{"-d", "", "game.tap"},
       1,
       "",
       "reelcut: --directory : No such file or directory\n",
       {},
       {},
       true},
      {{"--list", "-d", "none", "game.tap"},
       1,
       "",
       "reelcut: --directory none: No such file or directory\n",
       {},
       {},
       true},
      // Before the options, this split game.tap into files named "game".
      {{"-d", "game.tap", "game.tap"},
       1,
       "",
       "reelcut: --directory game.tap: Not a directory\n",
       {},
       {},
       true},
      // An option without its value, options without a tape.
      {{"-d"}, 1, "", "reelcut: -d: no value follows the option\n", {}, {}, true},
      {{"--list", "--directory"},
       1,
       "",
       "reelcut: --directory: no value follows the option\n",
       {},
       {},
       true},
      {{"--list"}, 1, "", "reelcut: no tape named after the options\n", {}, {}, true},
      {{"-d", "out"}, 1, "", "reelcut: no tape named after the options\n", {}, {}, true},
      {{"--"}, 1, "", "reelcut: no tape named after the options\n", {}, {}, true},
      // The directory part of an output name is still dropped, and said so.
      {{"game.tap", "out/new.hob"},
       0,
       kListing,
       "reelcut: OUTNAME out/new.hob: the directory part is not used; use --directory out\n",
       kNew,
       {},
       true},
      // Where the directory part is the root, it is given as it stands.
      {{"game.tap", "/new"},
       0,
       kListing,
       "reelcut: OUTNAME /new: the directory part is not used; use --directory /\n",
       kNew,
       {},
       true},
      {{"-d", "out", "x", "game.tap", "c:\\disk\\new"},
       0,
       kListing,
       "reelcut: OUTNAME c:\\disk\\new: the directory part is not used; use --directory "
       "c:\\disk\n",
       {},
       kNew,
       false},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += "[" + a + "]";
    SCOPED_TRACE(what);
    TempDir dir;
    writeFile(dir / "game.tap", twoPairTape());
    writeFile(dir / "afile", std::string("not a directory"));
    std::filesystem::create_directory(dir / "out");
    const RunResult r = runIn(dir, "reelcut", c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(madeIn(dir.path()), c.here);
    EXPECT_EQ(listDir(dir / "out"), c.inOut);
    EXPECT_EQ(readFile(dir / "game.tap"), twoPairTape());
    const std::filesystem::path where = c.here.empty() ? dir / "out" : dir.path();
    for (const auto& name : c.here.empty() ? c.inOut : c.here) {
      const Bytes file = readFile(where / name);
      ASSERT_GE(file.size(), 17u) << name;
      EXPECT_EQ(file[7], c.numbered ? name[7] : ' ') << name;
    }
  }
}

// --list gives the listing, the messages and the status that splitting the
// same tape gives, and leaves every name alone: no file is written, created
// or looked at, links at the names are not followed.
TEST(ReelcutOptions, ListGivesWhatASplitGivesAndTouchesNoFile) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> tape;
  } tapes[] = {
      {"whole", twoPairTape()},
      {"cut inside a pair",
       TapeBuilder().pair(3, "a", {1}).pair(3, "b", patternBytes(90)).cut(9).bytes()},
      {"a pair too long",
       TapeBuilder().pair(3, "huge", patternBytes(65281)).pair(0, "prog", {1}).bytes()},
      {"headerless blocks", TapeBuilder().block(0xFF, {1, 2}).pair(0, "prog", {3}).bytes()},
  };
  for (const auto& t : tapes) {
    SCOPED_TRACE(t.what);
    TempDir splitDir, listDirectory;
    writeFile(splitDir / "t.tap", t.tape);
    writeFile(listDirectory / "t.tap", t.tape);
    // Names the split writes stand taken in the listing directory.
    writeFile(listDirectory / "prog___0.$B", std::string("kept"));
    writeFile(listDirectory / "prog___1.$B", std::string("kept"));
    const bool links = !runningUnderEmulator();
    if (links) std::filesystem::create_symlink("made", listDirectory / "a______0.$C");
    const RunResult split = runIn(splitDir, "reelcut", {"t.tap"});
    const RunResult list = runIn(listDirectory, "reelcut", {"--list", "t.tap"});
    EXPECT_EQ(list.status, split.status);
    EXPECT_EQ(list.out, split.out);
    EXPECT_EQ(list.err, split.err);
    EXPECT_GT(listDir(splitDir.path()).size(), 1u);
    Lines expected = {"prog___0.$B", "prog___1.$B", "t.tap"};
    if (links) expected.insert(expected.begin(), "a______0.$C");
    EXPECT_EQ(listDir(listDirectory.path()), expected);
    EXPECT_EQ(readFile(listDirectory / "prog___0.$B"), bytesOf("kept"));
    EXPECT_EQ(readFile(listDirectory / "prog___1.$B"), bytesOf("kept"));
  }
}

// The DOS forms keep their meaning; standard error warns where they take a
// tape that exists as COMMAND or OUTNAME, or pass it over, and where they
// take "/n" or "-n" as OUTNAME. (With --list or an image every parameter is
// a tape: reelcut_tapes_test.cpp.)
TEST(ReelcutOptions, DosFormsWarnOfWordsTakenForWhatTheyAreNot) {
  const std::string kOneTape =
      "; a split reads one tape (several go into one image with --scl or --trd)\n";
  // Each tape's one pair is named after it: the listing tells which was split.
  const auto listed = [](char tape) {
    return "Code file   : " + std::string(1, tape) +
           "         Lenght:  1  bytes. Start1:  0 Start2:  0\n";
  };
  const struct {
    Lines args;
    char tape;  // the tape split
    std::string err;
    Lines made;  // besides the three tapes
  } cases[] = {
      {{"a.tap", "b.tap"}, 'a', "reelcut: b.tap is taken as OUTNAME" + kOneTape, {"b      0.$C"}},
      {{"a.tap", "none.tap"}, 'a', "", {"none   0.$C"}},
      {{"a.tap", "b.tap", "c.tap"},
       'b',
       "reelcut: a.tap is taken as COMMAND" + kOneTape + "reelcut: c.tap is taken as OUTNAME" +
           kOneTape,
       {"c      0.$C"}},
      {{"a.tap", "b.tap", "c.tap", "none.tap", "x"},
       'a',
       "reelcut: b.tap is ignored" + kOneTape + "reelcut: c.tap is ignored" + kOneTape,
       {"a______0.$C"}},
      {{"a.tap", "-n"},
       'a',
       "reelcut: -n is taken as OUTNAME; give -n before the tape to leave the names unnumbered\n",
       {"-n     0.$C"}},
      {{"a.tap", "/n"},
       'a',
       "reelcut: /n is taken as OUTNAME; give /n before the tape to leave the names unnumbered\n"
       "reelcut: OUTNAME /n: the directory part is not used; use --directory /\n",
       {"n      0.$C"}},
      // A /n first is the plain unnumbered form.
      {{"/n", "a.tap"}, 'a', "", {"a______0.$C"}},
      {{"-n", "a.tap"}, 'a', "", {"a______0.$C"}},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += "[" + a + "]";
    SCOPED_TRACE(what);
    TempDir dir;
    for (const char* name : {"a.tap", "b.tap", "c.tap"}) {
      writeFile(dir / name, TapeBuilder().pair(3, std::string(1, name[0]), {1}).bytes());
    }
    const RunResult r = runIn(dir, "reelcut", c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, listed(c.tape));
    EXPECT_EQ(r.err, c.err);
    Lines made = listDir(dir.path());
    std::erase_if(made, [](const std::string& n) { return n.ends_with(".tap"); });
    EXPECT_EQ(made, c.made);
  }
}

// Tapes kept from DOS have upper-case names: the extension test ignores
// case, and a name ending in .tzx in any case is read as a TZX image.
TEST(ReelcutOptions, TapeNamesInAnyCase) {
  const Bytes tap = TapeBuilder().pair(3, "a", {1}).bytes();
  const std::string kLine = "Code file   : a         Lenght:  1  bytes. Start1:  0 Start2:  0\n";
  for (const char* name : {"GAME.TAP", "Game.Tap", "game.TAP"}) {
    TempDir dir;
    writeFile(dir / name, tap);
    const RunResult r = runIn(dir, "reelcut", {name});
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out, kLine) << name;
    EXPECT_EQ(r.err, "") << name;
    Lines expected = {std::string(name), "a______0.$C"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listDir(dir.path()), expected) << name;
  }
  TempDir dir;
  writeFile(dir / "GAME.TZX", tap);
  const RunResult r = runIn(dir, "reelcut", {"GAME.TZX"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kNotATape);
  EXPECT_EQ(r.err, "reelcut: GAME.TZX: not a TZX tape\n");
  EXPECT_EQ(listDir(dir.path()), Lines{"GAME.TZX"});
}

// After "--" a tape whose name begins with "-n" is the tape, and the next
// parameter its OUTNAME, where before it was taken for the command word.
TEST(ReelcutOptions, EndOfOptionsTakesADashNameAsTheTape) {
  TempDir dir;
  writeFile(dir / "-n.tap", twoPairTape());
  const RunResult r = runIn(dir, "reelcut", {"--", "-n.tap", "out"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kListing);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(listDir(dir.path()), (Lines{"-n.tap", "out    0.$B", "out    1.$C"}));
  // Numbered inside, as the two-parameter form is.
  EXPECT_EQ(readFile(dir / "out    0.$B")[7], '0');
}

// A folder of tapes split one after another: without --no-clobber a later
// tape's files replace an earlier tape's of the same name; with it every
// file that stands is kept and named on standard error, and the run says it
// failed.
TEST(ReelcutOptions, NoClobberKeepsTheFilesOfEarlierTapes) {
  TempDir dir;
  const Bytes first = TapeBuilder().pair(0, "prog", {1}).pair(3, "code", {2}).bytes();
  const Bytes second = TapeBuilder().pair(0, "prog", {3}).pair(3, "other", {4}).bytes();
  writeFile(dir / "a.tap", first);
  writeFile(dir / "b.tap", second);
  ASSERT_EQ(runIn(dir, "reelcut", {"a.tap"}).status, 0);
  const Bytes progOfA = readFile(dir / "prog___0.$B");

  const RunResult r = runIn(dir, "reelcut", {"--no-clobber", "b.tap"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Program     : prog      Lenght:  1  bytes. Start1:  0 Start2:  0\n"
            " Cannot write prog___0.$B: File exists\n"
            "Code file   : other     Lenght:  1  bytes. Start1:  0 Start2:  0\n");
  EXPECT_EQ(r.err, "reelcut: prog___0.$B: File exists\n");
  EXPECT_EQ(listDir(dir.path()),
            (Lines{"a.tap", "b.tap", "code___1.$C", "other__1.$C", "prog___0.$B"}));
  EXPECT_EQ(readFile(dir / "prog___0.$B"), progOfA);

  // A disk image that stands is kept too, and refused before the listing.
  writeFile(dir / "d.trd", std::string("old"));
  const RunResult image = runIn(dir, "reelcut", {"--no-clobber", "--trd", "d.trd", "a.tap"});
  EXPECT_EQ(image.status, 1);
  EXPECT_EQ(image.out, " Cannot write d.trd: File exists\n");
  EXPECT_EQ(image.err, "reelcut: d.trd: File exists\n");
  EXPECT_EQ(readFile(dir / "d.trd"), bytesOf("old"));
  ASSERT_EQ(runIn(dir, "reelcut", {"--no-clobber", "--trd=e.trd", "a.tap"}).status, 0);
  EXPECT_EQ(readFile(dir / "e.trd").size(), 655360u);

  // A name this run wrote (pair 242 gets pair 1's counter again) says so;
  // where case is ignored, pairs 35 on meet pairs 10 on well before that.
  if (runningUnderEmulator()) return;
  TempDir fresh;
  TapeBuilder many;
  for (int i = 0; i < 242; ++i) many.pair(3, "n", {static_cast<std::uint8_t>(i)});
  writeFile(fresh / "t.tap", many.bytes());
  const RunResult again = runIn(fresh, "reelcut", {"--no-clobber", "t.tap"});
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(again.out.ends_with(" Cannot write n______0.$C: File exists\n"));
  EXPECT_EQ(again.err,
            "reelcut: n______0.$C: File exists (written by an earlier pair of this tape)\n");
  EXPECT_EQ(readFile(fresh / "n______0.$C")[17], 0);
}

}  // namespace
}  // namespace zx::test
