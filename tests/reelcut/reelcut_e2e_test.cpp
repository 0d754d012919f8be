// reelcut run as a user runs it, each case in its own directory: parameter
// forms, listing lines, the Hobeta files left behind, messages and statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/hobeta.hpp"
#include "platform/console.hpp"
#include "platform/errors.hpp"
#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"

namespace zx::test {
namespace {

using Lines = std::vector<std::string>;

// The console shows bytes as their code-page-437 glyphs.
std::string shown(const std::string& bytes) {
  return cp437ToUtf8(bytes);
}

// Each line gets its newline, the last one too, so the result compares equal to a whole listing;
// an empty list gives an empty string.
std::string lines(const Lines& each) {
  std::string text;
  for (const auto& line : each) text += line + "\n";
  return text;
}

// The one message for a bad extension, a missing input, a directory and a command without a tape;
// ParameterForms pairs it with status 1 in each case.
const std::string kNotATape = " No infile or no tap format !\n";

// A tape of one program and one code file.
Bytes twoPairTape() {
  // After the kind and name come the data and the two start words, in the order the listing prints
  // them as Start1 and Start2. The first pair takes counter 0 and the second counter 1, which the
  // expected file names rely on.
  return TapeBuilder()
      .pair(0, "prog", patternBytes(300), 10, 300)
      .pair(3, "screen", patternBytes(6912), 16384, 32768)
      .bytes();
}

const std::string kTwoPairListing =
    "Program     : prog      Lenght:  300  bytes. Start1:  10 Start2:  300\n"
    "Code file   : screen    Lenght:  6912  bytes. Start1:  16384 Start2:  32768\n";

// The order from listDir is kept, and callers compare whole vectors, so their expected names must
// stand in that same order: "chars__2" before "code___3.$C", whatever the order on the tape.
std::vector<std::string> filesBesides(const TempDir& dir, const std::string& tape) {
  std::vector<std::string> names = listDir(dir.path());
  names.erase(std::remove(names.begin(), names.end(), tape), names.end());
  return names;
}

TEST(ReelcutRun, UsageBoxWithoutParameters) {
  TempDir dir;
  const RunResult r = runIn(dir, "reelcut", {});
  // Running without parameters is a request for help, not a failure, hence status 0 and an empty
  // error stream.
  EXPECT_EQ(r.status, 0);
  std::string bar;
  // The bar is appended piece by piece because the line-drawing character takes several bytes in
  // UTF-8, so the count-and-char string constructor used for the spaces cannot repeat it. Text and
  // padding must add up to the same 74 columns: 18 characters of title and 56 spaces, for example.
  for (int i = 0; i < 74; ++i) bar += "─";
  const std::string expected = "\n┌" + bar + "┐\n" + "│ Reelcutter v1.01b" + std::string(56, ' ') +
                               "│\n" + "│" + std::string(74, ' ') + "│\n" +
                               "│ Usage  : reelcut.exe <command> <infile.tap> <outfile>" +
                               std::string(20, ' ') + "│\n" + "│ Command: /n -unnumber files." +
                               std::string(45, ' ') + "│\n" + "└" + bar + "┘\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(listDir(dir.path()), Lines{});
}

// Besides statuses, the table pins two ways of padding: a name from the tape is filled with
// underscores ("prog___0"), one from the output parameter with spaces ("new    0"). That parameter
// loses its directory and extension and is cut to seven characters, so "verylongname" gives
// "verylon0". With four parameters the output name is not used and the tape's names return.
TEST(ReelcutRun, ParameterForms) {
  const struct {
    std::vector<std::string> args;
    int status;
    // Chooses the expected output: the full two-pair listing, or else the not-a-tape message.
    bool listed;
    Lines files;  // in the working directory, besides the tape
    // Concerns only the name inside the Hobeta header. The name on disk carries its counter either
    // way, so both forms expect the same files.
    bool numbered;
  } cases[] = {
      {{"game.tap"}, 0, true, {"prog___0.$B", "screen_1.$C"}, true},
      {{"/n", "game.tap"}, 0, true, {"prog___0.$B", "screen_1.$C"}, false},
      {{"-n", "game.tap"}, 0, true, {"prog___0.$B", "screen_1.$C"}, false},
      {{"/nothing", "game.tap"}, 0, true, {"prog___0.$B", "screen_1.$C"}, false},
      {{"game.tap", "c:\\out\\new.hob"}, 0, true, {"new    0.$B", "new    1.$C"}, true},
      {{"game.tap", "elsewhere/new.hob"}, 0, true, {"new    0.$B", "new    1.$C"}, true},
      {{"x", "game.tap", "new"}, 0, true, {"new    0.$B", "new    1.$C"}, false},
      {{"game.tap", ".hob"}, 0, true, {"       0.$B", "       1.$C"}, true},
      {{"game.tap", "verylongname"}, 0, true, {"verylon0.$B", "verylon1.$C"}, true},
      {{"game.tap", "a", "b", "c"}, 0, true, {"prog___0.$B", "screen_1.$C"}, true},
      {{"tapes/game.tap"}, 0, true, {"prog___0.$B", "screen_1.$C"}, true},
      {{"./tapes/../game.tap"}, 0, true, {"prog___0.$B", "screen_1.$C"}, true},
      {{"GAME.TAPE"}, 1, false, {}, true},  // GAME.TAP is taken: see ReelcutOptions
      {{"game.tape"}, 1, false, {}, true},
      {{"/n"}, 1, false, {}, true},
      {{"/N", "game.tap"}, 1, false, {}, true},
      {{"missing.tap"}, 1, false, {}, true},
      {{"tapes"}, 1, false, {}, true},
      {{"dir.tap"}, 1, false, {}, true},  // a directory is no tape
  };
  for (const auto& c : cases) {
    std::string what;
    // Brackets keep the parameters apart in a failure message, as in [/n][game.tap].
    for (const auto& a : c.args) what += "[" + a + "]";
    // A fresh directory for each case keeps files of an earlier case from passing for this one's.
    TempDir dir;
    writeFile(dir / "game.tap", twoPairTape());
    std::filesystem::create_directory(dir / "tapes");
    std::filesystem::create_directory(dir / "dir.tap");
    // A second copy of the tape lets a case name one in a subdirectory. The files must still land
    // in the working directory, which is why "tapes" is checked below to hold nothing but its
    // tape.
    writeFile(dir / "tapes" / "game.tap", twoPairTape());
    const RunResult r = runIn(dir, "reelcut", c.args);
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.out, c.listed ? kTwoPairListing : kNotATape) << what;
    std::vector<std::string> made = listDir(dir.path());
    std::erase_if(made, [](const std::string& n) {
      return n == "game.tap" || n == "tapes" || n == "dir.tap";
    });
    EXPECT_EQ(made, c.files) << what;
    EXPECT_EQ(listDir(dir / "tapes"), Lines{"game.tap"}) << what;
    for (const auto& name : made) {
      const Bytes file = readFile(dir / name);
      // The header is 17 bytes long, and this must be an ASSERT: going on with a shorter file
      // could index past its end.
      ASSERT_GE(file.size(), 17u);
      // Byte 7 is the last of the eight name characters. Numbered, it holds the counter: '0' for
      // the file ending in B, the first pair, and '1' for the one ending in C. Unnumbered, it is a
      // space.
      EXPECT_EQ(file[7], c.numbered ? name.back() == 'B' ? '0' : '1' : ' ') << what << name;
    }
  }
}

TEST(ReelcutRun, ListingLinesForEveryKind) {
  TempDir dir;
  // One pair of each kind from 0 to 3, one of a kind without a label, and two blocks outside any
  // pair. Those two are listed with their flag, even the empty one, but leave no file.
  writeFile(dir / "all.tap", TapeBuilder()
                                 .pair(0, "basic", patternBytes(20), 10, 20)
                                 .pair(1, "numbers", patternBytes(30), 33333, 1)
                                 .pair(2, "chars", patternBytes(40), 44444, 2)
                                 .pair(3, "code", patternBytes(50), 32768, 0)
                                 .pair(4, "other", patternBytes(60), 1, 65535)
                                 .block(0xFF, patternBytes(70))
                                 .block(0x7E, {})
                                 .bytes());
  const RunResult r = runIn(dir, "reelcut", {"all.tap"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines({
                       "Program     : basic     Lenght:  20  bytes. Start1:  10 Start2:  20",
                       "Number array: numbers   Lenght:  30  bytes. Start1:  33333 Start2:  1",
                       "Char array  : chars     Lenght:  40  bytes. Start1:  44444 Start2:  2",
                       "Code file   : code      Lenght:  50  bytes. Start1:  32768 Start2:  0",
                       "other     Lenght:  60  bytes. Start1:  1 Start2:  65535",
                       "Other block :           Lenght:  70  bytes. Flag:  255",
                       "Other block :           Lenght:  0  bytes. Flag:  126",
                   }));
  // Arrays and unknown kinds have no extension.
  EXPECT_EQ(filesBesides(dir, "all.tap"),
            (Lines{"basic__0.$B", "chars__2", "code___3.$C", "numbers1", "other__4"}));
  const HobetaHeader array = decodeHobetaHeader(readFile(dir / "numbers1"));
  EXPECT_EQ(array.type, ' ');
  // A start above 32767 shows that the word is read as unsigned.
  EXPECT_EQ(array.start, 33333);
}

TEST(ReelcutRun, NameBytesShowAsConsoleGlyphs) {
  TempDir dir;
  // The length of 2 must match the data block that follows, or the two would be listed as separate
  // blocks instead of a pair.
  TapeHeader header = tapeHeader(3, "", 2);
  // The explicit length of 10 is needed because the name contains a zero byte, at which a plain C
  // string would end.
  const std::string name("\x01\xE9\xB0\x00za\x7F\x80\xFF!", 10);
  std::copy(name.begin(), name.end(), header.name.begin());
  writeFile(dir / "g.tap", TapeBuilder().header(header).block(0xFF, {1, 2}).bytes());
  const RunResult r = runIn(dir, "reelcut", {"g.tap"});
  EXPECT_EQ(r.status, 0);
  // No space is added before "Lenght" because the name already fills its ten columns.
  EXPECT_EQ(r.out, "Code file   : " + shown(name) + "Lenght:  2  bytes. Start1:  0 Start2:  0\n");
  // The name characters keep letters and digits only; the Hobeta name keeps
  // the raw bytes.
  const Bytes file = readFile(dir / "____za_0.$C");
  ASSERT_GE(file.size(), 17u);
  const Bytes raw = bytesOf(name);
  // Seven raw bytes survive: 01 E9 B0 00 'z' 'a' 7F. On disk the same seven read "____za_", and
  // the last three bytes of the tape name are dropped from both.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 7), Bytes(raw.begin(), raw.begin() + 7));
}

TEST(ReelcutRun, WorkedCodeFileByteForByte) {
  TempDir dir;
  const Bytes screen = patternBytes(6912, 3);
  writeFile(dir / "s.tap", TapeBuilder().pair(3, "screen", screen, 16384, 32768).bytes());
  const RunResult r = runIn(dir, "reelcut", {"s.tap"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Code file   : screen    Lenght:  6912  bytes. Start1:  16384 Start2:  32768\n");
  // Eight name bytes, "screen " and '0', then the type 'C' and four little-endian words: start
  // 0x4000 (16384), length 0x1B00 (6912), the size of the data area, again 0x1B00, and the
  // checksum 0x8CF2. Start2 is not stored.
  const std::array<std::uint8_t, 17> header = {0x73, 0x63, 0x72, 0x65, 0x65, 0x6E, 0x20, 0x30, 0x43,
                                               0x00, 0x40, 0x00, 0x1B, 0x00, 0x1B, 0xF2, 0x8C};
  Bytes expected(header.begin(), header.end());
  // 6912 is exactly 27 sectors of 256 bytes, so the file ends with the data, leaving no room for
  // the tape's checksum byte.
  expected.resize(header.size() + screen.size());
  std::copy(screen.begin(), screen.end(), expected.begin() + header.size());
  EXPECT_EQ(readFile(dir / "screen_0.$C"), expected);
}

TEST(ReelcutRun, NumberedAgainstUnnumbered) {
  for (const bool numbered : {true, false}) {
    TempDir dir;
    const Bytes data = patternBytes(300, 5);
    // Both start words are zero so that the 300 found later in the start field can only come from
    // the length. The second pair has no data at all.
    writeFile(dir / "p.tap", TapeBuilder().pair(0, "program", data, 0, 0).pair(0, "x", {}).bytes());
    const RunResult r =
        runIn(dir, "reelcut", numbered ? std::vector<std::string>{"p.tap"} : Lines{"/n", "p.tap"});
    EXPECT_EQ(r.status, 0);
    const Bytes file = readFile(dir / "program0.$B");
    // 300 bytes are rounded up to two sectors of 256, and the 17 header bytes come on top.
    ASSERT_EQ(file.size(), 17u + 512u);
    Bytes header(17);
    std::copy_n(file.begin(), 17, header.begin());
    const Bytes name(file.begin(), file.begin() + 8);
    EXPECT_EQ(name, bytesOf(numbered ? "program0" : "program "));
    EXPECT_EQ(file[8], 'B');
    EXPECT_EQ(readWord(file, 9), 300);  // a program's start word is its length
    EXPECT_EQ(readWord(file, 11), 300);
    EXPECT_EQ(readWord(file, 13), 512);
    EXPECT_EQ(readWord(file, 15), hobetaChecksum(header));
    // The data, the tape's checksum byte, then zeros.
    Bytes area(512, 0);
    std::copy(data.begin(), data.end(), area.begin());
    // The data occupies indexes 0 to 299, so the checksum byte lands at 300 and the remaining 211
    // bytes stay zero.
    area[300] = tapChecksum(kTapFlagData, data);
    EXPECT_EQ(Bytes(file.begin() + 17, file.end()), area);
    // An empty data block gives a file of the header alone.
    EXPECT_EQ(readFile(dir / "x______1.$B").size(), 17u);
  }
}

// An OUTNAME without a letter or digit names the files all the same: a
// second run replaces the files of the first, as for any other OUTNAME.
TEST(ReelcutRun, AnOutnameOfPunctuationAloneReplacesAnEarlierRunsFiles) {
  for (const char* outName : {"...", "%", "+&"}) {
    SCOPED_TRACE(outName);
    TempDir dir;
    // Lives outside the loop over runs, as does the directory, so that the second run meets the
    // first run's files and its names can be compared with theirs.
    std::vector<std::string> first;
    // The run number doubles as the data byte of both pairs, so the content tells which run wrote
    // a file.
    for (const std::uint8_t run : {1, 2}) {
      writeFile(dir / "t.tap", TapeBuilder().pair(0, "p", {run}).pair(3, "c", {run}).bytes());
      const RunResult r = runIn(dir, "reelcut", {"t.tap", outName});
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out.find(" Cannot write "), std::string::npos) << r.out;
      const std::vector<std::string> names = filesBesides(dir, "t.tap");
      // Had the second run picked new names, four files would be here instead of two.
      ASSERT_EQ(names.size(), 2u);
      if (run == 1) first = names;
      EXPECT_EQ(names, first);
      // Offset 17 is the first data byte after the header. A file too short for it makes at()
      // throw, which fails the test.
      for (const std::string& name : names) EXPECT_EQ(readFile(dir / name).at(17), run) << name;
    }
  }
}

TEST(ReelcutRun, HeaderlessBlocksDoNotPutPairsOutOfStep) {
  TempDir dir;
  // A header forms a pair only with a data block of the length it announces. "lost" is followed by
  // another header, and "wrong" announces 10 bytes but gets 11, so both are listed as plain
  // 17-byte blocks with flag 0. Blocks outside pairs do not advance the counter: "loader" has 0
  // and "last" has 1.
  writeFile(dir / "mixed.tap", TapeBuilder()
                                   .block(0xFF, patternBytes(6912))  // a headerless screen
                                   .pair(0, "loader", patternBytes(80))
                                   .header(tapeHeader(3, "lost", 500))  // no data after it
                                   .header(tapeHeader(3, "wrong", 10))
                                   .block(0xFF, patternBytes(11))  // one byte too many
                                   .pair(3, "last", patternBytes(4), 40000)
                                   .bytes());
  const RunResult r = runIn(dir, "reelcut", {"mixed.tap"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines({
                       "Other block :           Lenght:  6912  bytes. Flag:  255",
                       "Program     : loader    Lenght:  80  bytes. Start1:  0 Start2:  0",
                       "Other block :           Lenght:  17  bytes. Flag:  0",
                       "Other block :           Lenght:  17  bytes. Flag:  0",
                       "Other block :           Lenght:  11  bytes. Flag:  255",
                       "Code file   : last      Lenght:  4  bytes. Start1:  40000 Start2:  0",
                   }));
  EXPECT_EQ(filesBesides(dir, "mixed.tap"), (Lines{"last___1.$C", "loader_0.$B"}));
}

TEST(ReelcutRun, TapeEndingInsideABlock) {
  const Bytes data = patternBytes(1000, 8);
  // A cut pair is still listed with the full length and gets a file, while a cut header or
  // headerless block gives just the message. Complete pairs before the cut keep their files, but
  // the status is 1 in each case.
  const struct {
    const char* what;
    Bytes tape;
    std::string out;
    Lines files;
  } cases[] = {
      {"inside a pair's data",
       TapeBuilder().pair(3, "first", {1}).pair(3, "cut", data, 5).cut(500).bytes(),
       "Code file   : first     Lenght:  1  bytes. Start1:  0 Start2:  0\n"
       "Code file   : cut       Lenght:  1000  bytes. Start1:  5 Start2:  0\n"
       " Tape ends inside a block\n",
       {"cut____1.$C", "first__0.$C"}},
      {"inside a header block",
       TapeBuilder().pair(3, "first", {1}).header(tapeHeader(0, "h", 1)).cut(3).bytes(),
       "Code file   : first     Lenght:  1  bytes. Start1:  0 Start2:  0\n"
       " Tape ends inside a block\n",
       {"first__0.$C"}},
      {"inside a headerless block",
       TapeBuilder().block(0xFF, data).cut(1).bytes(),
       " Tape ends inside a block\n",
       {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir / "t.tap", c.tape);
    const RunResult r = runIn(dir, "reelcut", {"t.tap"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(filesBesides(dir, "t.tap"), c.files) << c.what;
  }
  // The cut pair's file holds what did arrive and zeros for the rest.
  TempDir dir;
  writeFile(dir / "t.tap", TapeBuilder().pair(3, "cut", data, 5).cut(500).bytes());
  runIn(dir, "reelcut", {"t.tap"});
  const Bytes file = readFile(dir / "cut____0.$C");
  ASSERT_EQ(file.size(), 17u + 1024u);
  // The length word stays at the announced 1000 although fewer bytes arrived.
  EXPECT_EQ(readWord(file, 11), 1000);
  Bytes area(1024, 0);
  // Data and checksum make 1001 bytes. Cutting 500 takes the checksum and 499 data bytes, so the
  // count works out at 501.
  std::copy_n(data.begin(), 1025 - 500 - 24, area.begin());
  EXPECT_EQ(Bytes(file.begin() + 17, file.end()), area);
}

TEST(ReelcutRun, PairTooLongForAHobetaFile) {
  TempDir dir;
  // The limit comes from the 16-bit word for the data area: 65280 is 255 sectors, 0xFF00, while
  // 65281 would round up to 65536, which does not fit. The failed pair sets status 1 but does not
  // stop the run.
  writeFile(dir / "t.tap", TapeBuilder()
                               .pair(3, "huge", patternBytes(65281))
                               .pair(3, "fits", patternBytes(65280))
                               .bytes());
  const RunResult r = runIn(dir, "reelcut", {"t.tap"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Code file   : huge      Lenght:  65281  bytes. Start1:  0 Start2:  0\n"
            " Too long for a Hobeta file\n"
            "Code file   : fits      Lenght:  65280  bytes. Start1:  0 Start2:  0\n");
  // The long pair used up counter value "0".
  EXPECT_EQ(filesBesides(dir, "t.tap"), Lines{"fits___1.$C"});
  const Bytes file = readFile(dir / "fits___1.$C");
  ASSERT_EQ(file.size(), 17u + 65280u);
  EXPECT_EQ(file[14], 0xFF);
  EXPECT_EQ(file[13], 0x00);
}

TEST(ReelcutRun, FileThatCannotBeWritten) {
  TempDir dir;
  writeFile(dir / "t.tap", TapeBuilder().pair(0, "prog", {1, 2}).pair(3, "code", {3}).bytes());
  // A directory where the file should go refuses it, even to root.
  std::filesystem::create_directory(dir / "prog___0.$B");
  const RunResult r = runIn(dir, "reelcut", {"t.tap"});
  EXPECT_EQ(r.status, 1);
  // The reason is built by the program's own function, so the expected text follows the platform's
  // wording for this error.
  const std::string reason = systemText(FileError{EISDIR, FileOp::Create, false});
  EXPECT_EQ(r.out,
            "Program     : prog      Lenght:  2  bytes. Start1:  0 Start2:  0\n"
            " Cannot write prog___0.$B: " +
                reason +
                "\n"
                "Code file   : code      Lenght:  1  bytes. Start1:  0 Start2:  0\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "prog___0.$B"));
  // The refused file does not end the run: the next pair is written with counter 1, since the
  // failed one has used 0. Its single byte fills one whole sector.
  EXPECT_EQ(readFile(dir / "code___1.$C").size(), 17u + 256u);
}

TEST(ReelcutRun, CounterValuesThatNeedEscaping) {
  // Windows names ignore case and refuse "|": there the counters collide.
  if (runningUnderEmulator()) GTEST_SKIP() << "counter names need a case-sensitive file system";
  TempDir dir;
  TapeBuilder tape;
  // Kind 1 gives names without an extension, leaving the counter as their last part. Each pair
  // holds its own index, so a file can be traced back to its pair.
  for (int i = 0; i < 66; ++i) tape.pair(1, "x", {static_cast<std::uint8_t>(i)});
  writeFile(dir / "many.tap", tape.bytes());
  const RunResult r = runIn(dir, "reelcut", {"many.tap"});
  EXPECT_EQ(r.status, 0);
  const Lines files = filesBesides(dir, "many.tap");
  // Equal counters would overwrite files, so 66 names prove 66 different values. They are not
  // consecutive: from '0', 65 single steps would reach 0x71, not the 0x80 expected for the last
  // pair.
  EXPECT_EQ(files.size(), 66u);
  for (const char* name :
       {"x______0", "x______A", "x______z", "x______~", "x______%7F", "x______%80"}) {
    EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
  }
  // Pair 66 (counter 0x80) holds the data byte 65.
  const Bytes last = readFile(dir / "x______%80");
  ASSERT_GT(last.size(), 17u);
  EXPECT_EQ(last[17], 65);
}

TEST(ReelcutRun, EmptyTapeListsNothing) {
  TempDir dir;
  writeFile(dir / "empty.tap", Bytes{});
  const RunResult r = runIn(dir, "reelcut", {"empty.tap"});
  // A tape without blocks is still a tape: success and no output, unlike the not-a-tape cases.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(listDir(dir.path()), Lines{"empty.tap"});
}

TEST(ReelcutRun, CtrlBreakEndsTheRun) {
  TempDir dir;
  TapeBuilder tape;
  // So many pairs keep the run busy long enough for the interrupt to arrive midway; empty data
  // keeps each file down to its header.
  for (int i = 0; i < 40000; ++i) tape.pair(3, "n", {});
  writeFile(dir / "long.tap", tape.bytes());
  RunOptions options;
  options.interruptWhenOutputHas = "Code file";
  const RunResult r = runIn(dir, "reelcut", {"long.tap"}, options);
  EXPECT_EQ(r.status, 255);
  // On failure the last 80 characters are shown. The size test is needed because the unsigned
  // subtraction would wrap for shorter output and make substr throw.
  EXPECT_TRUE(r.out.ends_with("^C\n")) << r.out.substr(r.out.size() > 80 ? r.out.size() - 80 : 0);
  EXPECT_LT(filesBesides(dir, "long.tap").size(), 40000u);
}

// A tape read from a FIFO whose writer sends nothing: reelcut waits inside
// the read, and Ctrl+C must end that wait rather than restart it.
TEST(ReelcutRun, CtrlBreakEndsAReadWaitingOnAFifo) {
  if (runningUnderEmulator()) GTEST_SKIP() << "FIFOs and SIGINT are POSIX-only";
  TempDir dir;
  const std::string fifo = (dir / "wait.tap").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int writer = -1;
  RunOptions options;
  // If the interrupt failed to end the read, nothing else would, so the timeout turns a hang into
  // a failure.
  options.timeout = std::chrono::milliseconds(10000);
  // The open for writing succeeds once reelcut has the FIFO open for reading,
  // after its Ctrl+C handler is in place; the writer then stays open, silent.
  options.interruptRepeatedlyOnce = [&] {
    // A non-blocking open for writing fails while the FIFO has no reader, so the callback can
    // return false and be tried again. The test on writer keeps a later call from opening a second
    // descriptor.
    if (writer < 0) writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return writer >= 0;
  };
  const RunResult r = runIn(dir, "reelcut", {"wait.tap"}, options);
  // Closed only after the run: an earlier close would give the reader an end of file, ending the
  // wait without any interrupt.
  if (writer >= 0) ::close(writer);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.out, "^C\n");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(listDir(dir.path()), Lines{"wait.tap"});
}

}  // namespace
}  // namespace zx::test
