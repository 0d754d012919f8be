// qtztap run as a user runs it: the names on the command line or the answers
// on standard input, the console transcript on standard output, the reasons
// on standard error, the exit status and the files left behind; the bundled
// sample; and an independent TAP reader on converted tapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/files.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"
#include "tests/support/tapes.hpp"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

const std::string kDialogue =
    "\nSource file name [.qtz] :tape.qtz\nTarget file name [.tap] :tape.tap\n";

RunResult runQtztap(const TempDir& dir, const std::string& answers, RunOptions options = {}) {
  options.input = answers;
  return runIn(dir, "qtztap", {}, options);
}

// A header block and a data block of 100 bytes: 125 bytes in all.
std::vector<QtzBlock> twoBlockTape() {
  return {{0x00, patternBytes(17, 3), 0x11}, {0xFF, patternBytes(100, 9), 0x22}};
}

TEST(QtztapRun, ConvertsATapeWithRunningCount) {
  TempDir dir;
  const auto blocks = twoBlockTape();
  writeFile(dir / "tape.qtz", qtzTape(blocks));
  const RunResult run = runQtztap(dir, "tape.qtz\ntape.tap\n");
  EXPECT_EQ(run.out, kDialogue +
                         "\nConverting tape.qtz to tape.tap (125 bytes to go)\n"
                         "\rBytes processed: 21\rBytes processed: 125 ALL DONE\n\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir / "tape.tap"), tapImage(blocks));
  EXPECT_EQ(readFile(dir / "tape.qtz"), qtzTape(blocks));
}

TEST(QtztapRun, EmptySourceGivesAnEmptyTarget) {
  TempDir dir;
  writeFile(dir / "tape.qtz", Bytes{});
  const RunResult run = runQtztap(dir, "tape.qtz\ntape.tap\n");
  EXPECT_EQ(run.out,
            kDialogue + "\nConverting tape.qtz to tape.tap (0 bytes to go)\n ALL DONE\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir / "tape.tap"), Bytes{});
}

TEST(QtztapRun, LargeTapeCrossesTheBuffersUnchanged) {
  TempDir dir;
  std::vector<QtzBlock> blocks;
  for (std::size_t i = 0; i < 12; ++i) {
    const std::size_t length = i % 3 == 0 ? 65533 : 1000 * i + 1;
    blocks.push_back({static_cast<std::uint8_t>(i * 17),
                      patternBytes(length, static_cast<std::uint8_t>(i)), 0xEE});
  }
  writeFile(dir / "big.qtz", qtzTape(blocks));
  const RunResult run = runQtztap(dir, "big.qtz\nbig.tap\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(readFile(dir / "big.tap") == tapImage(blocks));
}

TEST(QtztapRun, MissingSourceIsReportedByName) {
  // An answer is used as typed: "tape" is not "tape.qtz".
  for (const std::string name : {"tape", "none.qtz", "nodir/tape.qtz"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    writeFile(dir / "tape.qtz", qtzTape(twoBlockTape()));
    const RunResult run = runQtztap(dir, name + "\nout.tap\n");
    EXPECT_EQ(run.out, "\nSource file name [.qtz] :" + name +
                           "\nTarget file name [.tap] :out.tap\n"
                           "Source file [*.qtz] not found: " +
                           name + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"tape.qtz"});
  }
}

// The source that cannot be opened has its true reason on standard error,
// whatever the console says.
TEST(QtztapRun, SourceNotOpenedHasItsReasonOnStandardError) {
  const struct {
    const char* what;
    const char* name;
    const char* reason;
  } cases[] = {
      {"missing", "none.qtz", "No such file or directory"},
      {"a directory", "d", "Is a directory"},
      // Windows tells no file from no directory on the way.
      {"a path through a file", "tape.qtz/x",
       runningUnderEmulator() ? "No such file or directory" : "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir / "tape.qtz", qtzTape(twoBlockTape()));
    fs::create_directory(dir / "d");
    const RunResult run = runIn(dir, "qtztap", {c.name, "a.tap"});
    EXPECT_EQ(run.out, std::string("Source file [*.qtz] not found: ") + c.name + "\n");
    EXPECT_EQ(run.err, std::string("qtztap: cannot open ") + c.name + ": " + c.reason + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"d", "tape.qtz"}));
  }
}

// A NUL byte cannot be part of a file name: an answer that holds one is
// refused at once, before the next prompt and before any file is opened.
TEST(QtztapRun, AnswerWithANulByteIsRefused) {
  const struct {
    std::string answers, out, err;
  } cases[] = {
      {std::string("tape.qtz\0.x\nout.tap\0.x\n", 22), "\nSource file name [.qtz] :tape.qtz .x\n",
       "qtztap: the source file name holds a NUL byte\n"},
      {std::string("tape.qtz\nout.tap\0.x\n", 20),
       "\nSource file name [.qtz] :tape.qtz\nTarget file name [.tap] :out.tap .x\n",
       "qtztap: the target file name holds a NUL byte\n"},
      {std::string("\0\n", 2), "\nSource file name [.qtz] : \n",
       "qtztap: the source file name holds a NUL byte\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    TempDir dir;
    writeFile(dir / "tape.qtz", qtzTape(twoBlockTape()));
    const RunResult run = runQtztap(dir, c.answers);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"tape.qtz"});
  }
}

// An answer that never ends is refused as too long once the console's line
// is full, not read to its end.
TEST(QtztapRun, EndlessAnswerIsRefusedAtTheLineLimit) {
  if (runningUnderEmulator()) GTEST_SKIP() << "POSIX devices";
  const struct {
    const char* what;
    const char* line;
  } cases[] = {
      {"the zero device", "exec \"$0\" </dev/zero"},
      {"a pipe without a line end", "yes a | tr -d '\\n' | \"$0\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    RunOptions options;
    options.timeout = std::chrono::seconds(10);
    const RunResult run = runCommandIn(dir, {"sh", "-c", c.line, programPath("qtztap")}, options);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qtztap: source file name too long: at least " +
                           std::to_string(kConsoleLineCapacity) + " bytes, at most " +
                           std::to_string(kLongestPathName) + "\n");
    EXPECT_EQ(run.out.size(),
              std::string("\nSource file name [.qtz] :\n").size() + kConsoleLineCapacity);
    EXPECT_TRUE(listDir(dir.path()).empty());
  }
}

// Answers read from a regular file leave it just after the last one: what
// follows is there for the next reader of the file.
TEST(QtztapRun, AnswersFromAFileLeaveItJustAfterTheLastAnswer) {
  if (runningUnderEmulator()) GTEST_SKIP() << "a POSIX shell";
  TempDir dir;
  const auto blocks = twoBlockTape();
  writeFile(dir / "tape.qtz", qtzTape(blocks));
  writeFile(dir / "answers.txt", std::string("tape.qtz\ntape.tap\nthe rest\n"));
  const RunResult run =
      runCommandIn(dir, {"sh", "-c", "{ \"$0\"; cat; } <answers.txt", programPath("qtztap")});
  EXPECT_EQ(run.out, kDialogue +
                         "\nConverting tape.qtz to tape.tap (125 bytes to go)\n"
                         "\rBytes processed: 21\rBytes processed: 125 ALL DONE\n\nthe rest\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir / "tape.tap"), tapImage(blocks));
}

// The standard streams are no tape files: "-" is refused as a name before
// anything is opened, and a source that is a pipe ends with the true reason
// before the target is made.
TEST(QtztapRun, StandardStreamsAreNoTapeFiles) {
  if (runningUnderEmulator()) GTEST_SKIP() << "a POSIX shell";
  const std::string dash =
      "qtztap: -: the source must be a file and the target a file name (./- is a file named -)\n";
  const struct {
    const char* what;
    const char* line;
    std::string out, err;
    int status;
  } cases[] = {
      {"the target -", "exec \"$0\" tape.qtz -", "", dash, 1},
      {"the source -", "exec \"$0\" - x.tap", "", dash, 1},
      {"an answer -", "printf -- '-\\n' | \"$0\"", "\nSource file name [.qtz] :-\n", dash, 1},
      {"a piped source", "cat tape.qtz | \"$0\" /dev/stdin x.tap",
       "Runtime error 100 at 0001:0074.\n",
       "qtztap: /dev/stdin: not a regular file: its size cannot be known\n", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir / "tape.qtz", qtzTape(twoBlockTape()));
    const RunResult run = runCommandIn(dir, {"sh", "-c", c.line, programPath("qtztap")});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"tape.qtz"});
  }
}

TEST(QtztapRun, TargetInMissingDirectoryEndsWithError3) {
  TempDir dir;
  writeFile(dir / "tape.qtz", qtzTape(twoBlockTape()));
  const RunResult run = runQtztap(dir, "tape.qtz\nnodir/tape.tap\n");
  EXPECT_EQ(run.out,
            "\nSource file name [.qtz] :tape.qtz\nTarget file name [.tap] :nodir/tape.tap\n"
            "Runtime error 003 at 0001:0052.\n");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"tape.qtz"});
}

TEST(QtztapRun, TargetThatIsADirectoryIsRefusedAccess) {
  TempDir dir;
  writeFile(dir / "tape.qtz", qtzTape(twoBlockTape()));
  fs::create_directory(dir / "tape.tap");
  const RunResult run = runQtztap(dir, "tape.qtz\ntape.tap\n");
  EXPECT_EQ(run.out, kDialogue + "Runtime error 005 at 0001:0052.\n");
  EXPECT_EQ(run.status, 5);
}

TEST(QtztapRun, EmptyAnswersKeepThePresetNames) {
  for (const std::string answers : {"\n\n", "\r\n\r\n"}) {
    SCOPED_TRACE(answers.size());
    TempDir dir;
    const auto blocks = twoBlockTape();
    writeFile(dir / "tape_zx.qtz", qtzTape(blocks));
    const RunResult run = runQtztap(dir, answers);
    EXPECT_EQ(run.out,
              "\nSource file name [.qtz] :\nTarget file name [.tap] :\n"
              "\nConverting tape_zx.qtz to tape_zx.tap (125 bytes to go)\n"
              "\rBytes processed: 21\rBytes processed: 125 ALL DONE\n\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(dir / "tape_zx.tap"), tapImage(blocks));
  }
}

// The end of the input before an answer is no answer: the dialogue ends
// with a line end and a reason, and nothing is opened or created (an
// existing preset target is not emptied).
TEST(QtztapRun, EndOfInputBeforeAnAnswerOpensNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string answers, out, err;
  };
  const Case cases[] = {
      {"no input",
       {},
       "",
       "\nSource file name [.qtz] :\n",
       "qtztap: no source file name: end of input\n"},
      {"one answer",
       {},
       "mine.qtz\n",
       "\nSource file name [.qtz] :mine.qtz\nTarget file name [.tap] :\n",
       "qtztap: no target file name: end of input\n"},
      {"one answer, no line end",
       {},
       "mine.qtz",
       "\nSource file name [.qtz] :mine.qtz\nTarget file name [.tap] :\n",
       "qtztap: no target file name: end of input\n"},
      {"source given",
       {"mine.qtz"},
       "",
       "\nTarget file name [.tap] :\n",
       "qtztap: no target file name: end of input\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Bytes tape = qtzTape(twoBlockTape());
    writeFile(dir / "mine.qtz", tape);
    writeFile(dir / "tape_zx.qtz", tape);
    writeFile(dir / "tape_zx.tap", std::string("kept"));
    RunOptions options;
    options.input = c.answers;
    const RunResult run = runIn(dir, "qtztap", c.args, options);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(listDir(dir.path()),
              (std::vector<std::string>{"mine.qtz", "tape_zx.qtz", "tape_zx.tap"}));
    EXPECT_EQ(readFile(dir / "tape_zx.tap"), bytesOf("kept"));
  }
}

// The longest path name of the programs under test: under an emulator they
// are Windows programs.
std::size_t programPathLimit() {
  return runningUnderEmulator() ? 32767 : kLongestPathName;
}

// A path of exactly `length` bytes that names `name` in the current
// directory: "./" and then slashes, which name the same directory.
std::string pathOfLength(std::size_t length, const std::string& name) {
  return "." + std::string(length - 1 - name.size(), '/') + name;
}

// A path of exactly `length` bytes (at least 3 more than `name`) that names
// `name` in the current directory through "./" repeated, which Windows
// takes too.
std::string dottedPath(std::size_t length, const std::string& name) {
  std::size_t rest = length - name.size();
  std::string path;
  if (rest % 2 != 0) {
    path = ".//";
    rest -= 3;
  }
  for (; rest > 0; rest -= 2) path += "./";
  return path + name;
}

// Answers of any length up to the longest path name are taken whole; a
// longer line is refused before anything is opened.
TEST(QtztapRun, LongAnswersAreTakenWholeOrRefused) {
  const std::size_t limit = programPathLimit();
  const std::string over = std::string(limit + 1, 'a');
  const std::string far(100000, 'b');
  const std::string kept(kConsoleLineCapacity, 'b');
  const std::string limitText = std::to_string(limit);
  struct Case {
    const char* what;
    std::string source, target;
    bool converts;
    std::string err;
    bool posixOnly = false;
  };
  const Case cases[] = {
      // Both cut short by the DOS console line: my_con, and a lost ".tap".
      {"141-byte target", "tape.qtz", dottedPath(141, "my_conversion.tap"), true, ""},
      {"134-byte names", dottedPath(134, "tape.qtz"), dottedPath(134, "tape.tap"), true, ""},
      {"the longest source", pathOfLength(limit, "tape.qtz"), "tape.tap", true, "", true},
      {"source too long", over, "tape.tap", false,
       "qtztap: source file name too long: " + std::to_string(over.size()) + " bytes, at most " +
           limitText + "\n"},
      {"target too long", "tape.qtz", over, false,
       "qtztap: target file name too long: " + std::to_string(over.size()) + " bytes, at most " +
           limitText + "\n"},
      {"a line beyond the console's", far, "tape.tap", false,
       "qtztap: source file name too long: at least " + std::to_string(kept.size()) +
           " bytes, at most " + limitText + "\n"},
  };
  for (const Case& c : cases) {
    if (c.posixOnly && runningUnderEmulator()) continue;
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto blocks = twoBlockTape();
    writeFile(dir / "tape.qtz", qtzTape(blocks));
    const RunResult run = runQtztap(dir, c.source + "\n" + c.target + "\n");
    EXPECT_EQ(run.err, c.err);
    if (c.converts) {
      EXPECT_EQ(run.status, 0);
      EXPECT_NE(
          run.out.find("\nConverting " + c.source + " to " + c.target + " (125 bytes to go)\n"),
          std::string::npos);
      const std::string made = c.target.substr(c.target.find_last_of('/') + 1);
      EXPECT_EQ(readFile(dir / made), tapImage(blocks));
      std::vector<std::string> files{made, "tape.qtz"};
      std::sort(files.begin(), files.end());
      EXPECT_EQ(listDir(dir.path()), files);
    } else {
      // The dialogue ends at the refused answer, which is echoed as kept.
      const std::string echoed = c.source == far ? kept : c.source;
      std::string out = "\nSource file name [.qtz] :" + echoed + "\n";
      if (c.source != over && c.source != far) out += "Target file name [.tap] :" + c.target + "\n";
      EXPECT_EQ(run.out, out);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"tape.qtz"});
    }
  }
}

// Given on the command line, the names are used without a question; a name
// not given is asked for.
TEST(QtztapRun, CommandLineNamesTheFiles) {
  const std::string converted =
      "\nConverting tape.qtz to tape.tap (125 bytes to go)\n"
      "\rBytes processed: 21\rBytes processed: 125 ALL DONE\n\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string answers, out, target;
  };
  const Case cases[] = {
      // The input is not read: no prompt, no echo.
      {"both names", {"tape.qtz", "tape.tap"}, "other.qtz\nother.tap\n", converted, "tape.tap"},
      {"the source",
       {"tape.qtz"},
       "tape.tap\n",
       "\nTarget file name [.tap] :tape.tap\n" + converted,
       "tape.tap"},
      {"the source, the preset target",
       {"tape.qtz"},
       "\n",
       "\nTarget file name [.tap] :\n"
       "\nConverting tape.qtz to tape_zx.tap (125 bytes to go)\n"
       "\rBytes processed: 21\rBytes processed: 125 ALL DONE\n\n",
       "tape_zx.tap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto blocks = twoBlockTape();
    writeFile(dir / "tape.qtz", qtzTape(blocks));
    RunOptions options;
    options.input = c.answers;
    const RunResult run = runIn(dir, "qtztap", c.args, options);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(dir / c.target), tapImage(blocks));
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"tape.qtz", c.target}));
  }
}

// A wrong command line is refused with a reason before anything is opened;
// a named source that is missing is reported as at the prompt.
TEST(QtztapRun, WrongCommandLinesOpenNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  };
  const Case cases[] = {
      {{"tape.qtz", "tape.tap", "more"},
       "",
       "qtztap: too many arguments (3); usage: qtztap [SOURCE [TARGET]]\n"},
      {{"--help", "--version", "x"},
       "",
       "qtztap: too many arguments (3); usage: qtztap [SOURCE [TARGET]]\n"},
      {{"", "tape.tap"}, "", "qtztap: empty source file name\n"},
      {{"tape.qtz", ""}, "", "qtztap: empty target file name\n"},
      {{"none.qtz", "tape.tap"},
       "Source file [*.qtz] not found: none.qtz\n",
       "qtztap: cannot open none.qtz: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err + c.out);
    TempDir dir;
    writeFile(dir / "tape.qtz", qtzTape(twoBlockTape()));
    RunOptions options;
    options.input = "tape.qtz\ntape.tap\n";
    const RunResult run = runIn(dir, "qtztap", c.args, options);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"tape.qtz"});
  }
}

TEST(QtztapRun, TargetThatIsTheSourceIsRefused) {
  struct Case {
    const char* what;
    std::string target;
    void (*make)(const TempDir& dir);
    bool links;  // POSIX-only
  };
  const Case cases[] = {
      {"same name", "tape.qtz", [](const TempDir&) {}, false},
      {"symbolic link", "link.tap",
       [](const TempDir& dir) { fs::create_symlink("tape.qtz", dir / "link.tap"); }, true},
      {"hard link", "hard.tap",
       [](const TempDir& dir) { fs::create_hard_link(dir / "tape.qtz", dir / "hard.tap"); }, true},
      {"another path", "./sub/../tape.qtz",
       [](const TempDir& dir) { fs::create_directory(dir / "sub"); }, false},
  };
  for (const Case& c : cases) {
    if (c.links && runningUnderEmulator()) continue;
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Bytes source = qtzTape(twoBlockTape());
    writeFile(dir / "tape.qtz", source);
    c.make(dir);
    const RunResult run = runQtztap(dir, "tape.qtz\n" + c.target + "\n");
    EXPECT_EQ(run.out, "\nSource file name [.qtz] :tape.qtz\nTarget file name [.tap] :" + c.target +
                           "\nTarget file [*.tap] is the source file: " + c.target + "\n");
    EXPECT_EQ(run.err, "qtztap: " + c.target + ": the target is the source file\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(dir / "tape.qtz"), source);
  }
}

// A target that is the regular file standard error is appended to is
// refused as the console output is: the tape would replace the log. Where a
// stream is no regular file (the null device), the target is written there.
TEST(QtztapRun, TargetThatIsTheFileOfStandardErrorIsRefused) {
  if (runningUnderEmulator()) GTEST_SKIP() << "POSIX redirections";
  const struct {
    const char* what;
    const char* line;  // the command line after the program's path
    std::string out, log;
    int status;
  } cases[] = {
      {"/dev/stderr", "tape.qtz /dev/stderr 2>>errors.log",
       "Target file [*.tap] is the console output: /dev/stderr\n",
       "earlier\nqtztap: /dev/stderr: the target is standard error\n", 1},
      {"its name", "tape.qtz errors.log 2>>errors.log",
       "Target file [*.tap] is the console output: errors.log\n",
       "earlier\nqtztap: errors.log: the target is standard error\n", 1},
      {"the null device as standard output", "tape.qtz /dev/null >/dev/null", "", "earlier\n", 0},
      {"the null device as standard error", "tape.qtz /dev/stderr 2>/dev/null",
       "\nConverting tape.qtz to /dev/stderr (125 bytes to go)\n"
       "\rBytes processed: 21\rBytes processed: 125 ALL DONE\n\n",
       "earlier\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Bytes tape = qtzTape(twoBlockTape());
    writeFile(dir / "tape.qtz", tape);
    writeFile(dir / "errors.log", std::string("earlier\n"));
    const RunResult run = runCommandIn(
        dir, {"sh", "-c", std::string("exec \"$0\" ") + c.line, programPath("qtztap")});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(readFile(dir / "errors.log"), bytesOf(c.log));
    EXPECT_EQ(readFile(dir / "tape.qtz"), tape);
  }
}

TEST(QtztapRun, BlockTooLongForTapIsRefusedAfterTheCompleteBlocks) {
  TempDir dir;
  const QtzBlock first{0xFF, {0x01, 0x02, 0x03}, 0x00};
  Bytes source = qtzTape({first});
  source.insert(source.end(), {0xFF, 0xFF, 0xFF});
  source.insert(source.end(), 65536, 0x55);
  writeFile(dir / "tape.qtz", source);
  const RunResult run = runQtztap(dir, "tape.qtz\ntape.tap\n");
  EXPECT_EQ(run.out, kDialogue + "\nConverting tape.qtz to tape.tap (" +
                         std::to_string(source.size()) +
                         " bytes to go)\n"
                         "\rBytes processed: 7\nBlock too long for a tap file (65535 bytes)\n");
  EXPECT_EQ(run.err,
            "qtztap: tape.qtz: a block of 65535 data bytes is too long for a TAP file (at most "
            "65533)\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile(dir / "tape.tap"), tapImage({first}));
}

TEST(QtztapRun, TruncatedSourceEndsWithError100AndKeepsThePrefix) {
  const QtzBlock first{0xFF, {0x01, 0x02, 0x03}, 0x7E};
  const QtzBlock second{0x00, {0xD0, 0xD1, 0xD2, 0xD3, 0xD4}, 0x7E};
  const Bytes source = qtzTape({first, second});
  const Bytes done = tapImage({first});
  struct Case {
    std::size_t keep;
    const char* location;
    Bytes partial;
  };
  const Case cases[] = {
      {8, "0002:0015", {}},
      {9, "0002:003E", {0x07, 0x00}},
      {12, "0002:0066", {0x07, 0x00, 0x00, 0xD0, 0xD1}},
      {15, "0002:0095", {0x07, 0x00, 0x00, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    TempDir dir;
    writeFile(dir / "tape.qtz", Bytes(source.begin(), source.begin() + c.keep));
    const RunResult run = runQtztap(dir, "tape.qtz\ntape.tap\n");
    EXPECT_EQ(run.out, kDialogue + "\nConverting tape.qtz to tape.tap (" + std::to_string(c.keep) +
                           " bytes to go)\n\rBytes processed: 7Runtime error 100 at " + c.location +
                           ".\n");
    EXPECT_EQ(run.status, 100);
    Bytes expected = done;
    expected.insert(expected.end(), c.partial.begin(), c.partial.end());
    EXPECT_EQ(readFile(dir / "tape.tap"), expected);
  }
}

TEST(QtztapRun, FullDiskEndsWithError101AndKeepsWhatFitted) {
  if (runningUnderEmulator()) GTEST_SKIP() << "a file size limit is POSIX-only";
  TempDir dir;
  const auto blocks = twoBlockTape();
  writeFile(dir / "tape.qtz", qtzTape(blocks));
  RunOptions options;
  options.fileSizeLimit = 50;
  const RunResult run = runQtztap(dir, "tape.qtz\ntape.tap\n", options);
  // The blocks are held in the target's buffer until the end of the tape,
  // where the limit is met: only the first block was stored, and byte 50 is
  // a data byte of the second.
  EXPECT_EQ(run.out, kDialogue +
                         "\nConverting tape.qtz to tape.tap (125 bytes to go)\n"
                         "\rBytes processed: 21Runtime error 101 at 0002:007D.\n");
  EXPECT_EQ(run.status, 101);
  const Bytes image = tapImage(blocks);
  EXPECT_EQ(readFile(dir / "tape.tap"), Bytes(image.begin(), image.begin() + 50));
}

// The file size limit stops the target at a byte of a chosen step; the step
// of the first byte not stored is the one reported, and only the blocks
// stored whole have their count shown. The first block (65534 bytes in the
// TAP file) fills most of the first 64K buffer, so the second block's bytes
// are stored by the write of the next buffer.
TEST(QtztapRun, WriteThatMeetsTheLimitIsReportedAtItsStep) {
  if (runningUnderEmulator()) GTEST_SKIP() << "a file size limit is POSIX-only";
  const struct {
    std::uint64_t limit;
    const char* progress;
    const char* location;
  } cases[] = {
      {0, "", "0002:0031"},                              // the first length word
      {1000, "", "0002:007D"},                           // the first block's data
      {65533, "", "0002:00A8"},                          // its checksum
      {65535, "\rBytes processed: 65534", "0002:0031"},  // the second length word
      {65536, "\rBytes processed: 65534", "0002:0049"},  // the second flag
      {65540, "\rBytes processed: 65534", "0002:007D"},  // the second block's data
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    TempDir dir;
    const std::vector<QtzBlock> blocks = {{0xFF, patternBytes(65530, 5), 0x00},
                                          {0x00, patternBytes(10, 6), 0x00}};
    const Bytes source = qtzTape(blocks);
    writeFile(dir / "tape.qtz", source);
    RunOptions options;
    options.fileSizeLimit = c.limit;
    const RunResult run = runQtztap(dir, "tape.qtz\ntape.tap\n", options);
    EXPECT_EQ(run.out, kDialogue + "\nConverting tape.qtz to tape.tap (" +
                           std::to_string(source.size()) + " bytes to go)\n" + c.progress +
                           "Runtime error 101 at " + c.location + ".\n");
    EXPECT_EQ(run.status, 101);
    const Bytes image = tapImage(blocks);
    EXPECT_EQ(readFile(dir / "tape.tap"),
              Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(c.limit)));
  }
}

// A pipe has no size to tell: the source's size fails with error 100.
TEST(QtztapRun, SourceWithoutASizeEndsWithError100) {
  if (runningUnderEmulator()) GTEST_SKIP() << "/dev/stdin is POSIX-only";
  TempDir dir;
  const RunResult run = runQtztap(dir, "/dev/stdin\ntape.tap\n");
  EXPECT_EQ(run.out,
            "\nSource file name [.qtz] :/dev/stdin\nTarget file name [.tap] :tape.tap\n"
            "Runtime error 100 at 0001:0074.\n");
  EXPECT_EQ(run.status, 100);
}

TEST(QtztapRun, CtrlBreakDuringTheDialogueEndsWithStatus255) {
  if (runningUnderEmulator()) GTEST_SKIP() << "SIGINT is POSIX-only";
  TempDir dir;
  writeFile(dir / "tape.qtz", qtzTape(twoBlockTape()));
  RunOptions options;
  options.keepInputOpen = true;
  options.interruptWhenOutputHas = "Source file name [.qtz] :";
  const RunResult run = runQtztap(dir, "", options);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.out, "\nSource file name [.qtz] :^C\n");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"tape.qtz"});
}

fs::path committedSample() {
  return fs::path(sourceDir()) / "samples" / "hello.qtz";
}

TEST(QtzSample, GeneratorRebuildsTheCommittedSample) {
  TempDir dir;
  const RunResult made = runIn(dir, "make_qtz_sample", {"hello.qtz"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(readFile(dir / "hello.qtz"), readFile(committedSample()));
}

TEST(QtzSample, GeneratedTapeIsTheSameForTheSameSeed) {
  TempDir dir;
  for (const char* name : {"a.qtz", "b.qtz"}) {
    const RunResult made = runIn(dir, "make_qtz_sample", {name, "7", "20", "3000"});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  const Bytes tape = readFile(dir / "a.qtz");
  EXPECT_EQ(tape, readFile(dir / "b.qtz"));
  // Twenty blocks, each covered exactly by its length word.
  std::size_t at = 0, blocks = 0;
  while (at + 2 <= tape.size()) {
    at += (tape[at] | tape[at + 1] << 8) + 4u;
    ++blocks;
  }
  EXPECT_EQ(at, tape.size());
  EXPECT_EQ(blocks, 20u);
}

// Converts `qtz` with qtztap and lists the TAP image with tzxlist; every
// block must be listed and its checksum must pass.
void expectTzxlistAccepts(const TempDir& dir, const std::string& qtz, std::size_t blocks) {
  const RunResult run = runQtztap(dir, qtz + "\nout.tap\n");
  ASSERT_EQ(run.status, 0) << run.out;
  const RunResult list = runCommand({"tzxlist", (dir / "out.tap").string()});
  ASSERT_EQ(list.status, 0) << list.err;
  auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (auto at = list.out.find(text); at != std::string::npos; at = list.out.find(text, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("--= Block #"), blocks) << list.out;
  EXPECT_EQ(count("(PASS)"), blocks) << list.out;
  EXPECT_EQ(count("(FAIL)"), 0u) << list.out;
}

TEST(QtztapInterop, TzxlistAcceptsEveryChecksum) {
  if (!haveCommand("tzxlist")) GTEST_SKIP() << "tzxlist (fuse-emulator-utils) is not installed";
  TempDir dir;
  fs::copy_file(committedSample(), dir / "hello.qtz");
  expectTzxlistAccepts(dir, "hello.qtz", 4);
  const RunResult made = runIn(dir, "make_qtz_sample", {"gen.qtz", "3", "30"});
  ASSERT_EQ(made.status, 0) << made.err;
  expectTzxlistAccepts(dir, "gen.qtz", 30);
}

}  // namespace
}  // namespace zx::test
