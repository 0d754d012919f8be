// qtztap at a terminal: each answer is edited through libedit on a
// pseudo-terminal, with the keys a user types; Up recalls the answer before;
// Ctrl+C and Ctrl+D end the dialogue with the terminal set back as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/pty.hpp"
#include "tests/support/run.hpp"
#include "tests/support/tapes.hpp"

namespace zx::test {
namespace {

const char* const kSourcePrompt = "Source file name [.qtz] :";
const char* const kTargetPrompt = "Target file name [.tap] :";

std::string keys(std::initializer_list<std::string> parts) {
  std::string all;
  for (const std::string& part : parts) all += part;
  return all;
}

#define SKIP_UNDER_EMULATOR() \
  if (runningUnderEmulator()) GTEST_SKIP() << "a pseudo-terminal is POSIX-only"

TEST(QtztapTerminal, LeftArrowEditsTheAnswer) {
  SKIP_UNDER_EMULATOR();
  TempDir dir;
  const PtyResult run = runInPty(dir, "qtztap", {},
                                 {{kSourcePrompt, keys({"ab", kKeyLeft, "X", kKeyEnter})},
                                  {kTargetPrompt, keys({"out.tap", kKeyEnter})}});
  ASSERT_FALSE(run.timedOut) << run.screen;
  // The prompts stand as they always did, and the edited name is "aXb".
  EXPECT_EQ(run.screen.rfind(std::string("\r\n") + kSourcePrompt + "ab", 0), 0u) << run.screen;
  EXPECT_EQ(shownLines(run.screen),
            (std::vector<std::string>{"", std::string(kSourcePrompt) + "aXb",
                                      std::string(kTargetPrompt) + "out.tap",
                                      "Source file [*.qtz] not found: aXb",
                                      "qtztap: cannot open aXb: No such file or directory", ""}))
      << run.screen;
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(listDir(dir.path()).empty());
  EXPECT_TRUE(run.terminalRestored);
}

// The source's name, recalled at the second prompt and edited, is the target.
TEST(QtztapTerminal, UpRecallsTheAnswerBefore) {
  SKIP_UNDER_EMULATOR();
  TempDir dir;
  const std::vector<QtzBlock> blocks = {{0x00, patternBytes(17, 3), 0x11},
                                        {0xFF, patternBytes(100, 9), 0x22}};
  writeFile(dir / "tape.qtz", qtzTape(blocks));
  const std::string erase3 = keys({kKeyBackspace, kKeyBackspace, kKeyBackspace});
  const PtyResult run = runInPty(dir, "qtztap", {},
                                 {{kSourcePrompt, keys({"tape.qtz", kKeyEnter})},
                                  {kTargetPrompt, keys({kKeyUp, erase3, "tap", kKeyEnter})}});
  ASSERT_FALSE(run.timedOut) << run.screen;
  EXPECT_EQ(shownLines(run.screen),
            (std::vector<std::string>{"", std::string(kSourcePrompt) + "tape.qtz",
                                      std::string(kTargetPrompt) + "tape.tap", "",
                                      "Converting tape.qtz to tape.tap (125 bytes to go)",
                                      "Bytes processed: 125 ALL DONE", "", ""}))
      << run.screen;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir / "tape.tap"), tapImage(blocks));
  EXPECT_TRUE(run.terminalRestored);
}

// With the output redirected the answers are read as the terminal gives
// them, and the output holds the texts alone, no editing drawn into it.
TEST(QtztapTerminal, RedirectedOutputGetsNoLineEditing) {
  SKIP_UNDER_EMULATOR();
  TempDir dir;
  writeFile(dir / "tape.qtz", qtzTape({{0xFF, patternBytes(3, 1), 0x00}}));
  const PtyResult run =
      runInPty(dir, "qtztap", {}, {{"", "tape.qtz\rtape.tap\r", false}}, "log.txt");
  ASSERT_FALSE(run.timedOut) << run.screen;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir / "log.txt"),
            bytesOf("\nSource file name [.qtz] :Target file name [.tap] :\n"
                    "Converting tape.qtz to tape.tap (7 bytes to go)\n"
                    "\rBytes processed: 7 ALL DONE\n\n"));
  EXPECT_EQ(run.screen, "tape.qtz\r\ntape.tap\r\n");  // the terminal's own echo
}

TEST(QtztapTerminal, EditingKeysShapeTheAnswer) {
  SKIP_UNDER_EMULATOR();
  struct Case {
    const char* what;
    std::string keys, name;
  };
  const Case cases[] = {
      {"Home, End", keys({"bc", kKeyHome, "a", kKeyEnd, "d"}), "abcd"},
      {"Home and End as ESC O", keys({"bc", "\x1bOH", "a", "\x1bOF", "d"}), "abcd"},
      {"Home and End as ESC [1~ and [4~", keys({"bc", "\x1b[1~", "a", "\x1b[4~", "d"}), "abcd"},
      {"Ctrl+A, Ctrl+E", keys({"bc", "\x01", "a", "\x05", "d"}), "abcd"},
      {"Right", keys({"ac", kKeyLeft, kKeyLeft, kKeyRight, "b"}), "abc"},
      {"Ctrl+K", keys({"abXYZ", kKeyLeft, kKeyLeft, kKeyLeft, "\x0b"}), "ab"},
      {"Ctrl+U", keys({"junk", "\x15", "ok"}), "ok"},
      {"Backspace", keys({"abX", kKeyBackspace, "c"}), "abc"},
      {"Delete", keys({"aXbc", kKeyLeft, kKeyLeft, kKeyLeft, "\x1b[3~"}), "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const PtyResult run =
        runInPty(dir, "qtztap", {}, {{kSourcePrompt, c.keys + kKeyEnter}, {kTargetPrompt, "t\r"}});
    ASSERT_FALSE(run.timedOut) << run.screen;
    const std::vector<std::string> lines = shownLines(run.screen);
    ASSERT_EQ(lines.size(), 6u) << run.screen;
    EXPECT_EQ(lines[1], kSourcePrompt + c.name) << run.screen;
    EXPECT_EQ(lines[3], "Source file [*.qtz] not found: " + c.name) << run.screen;
    EXPECT_EQ(lines[4], "qtztap: cannot open " + c.name + ": No such file or directory")
        << run.screen;
    EXPECT_EQ(run.status, 1);
  }
}

// Sets an environment variable for the programs that a test starts, and
// gives the old value back at the end of the scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The name opened is exactly the bytes typed, in every locale: where the
// line editor cannot keep a byte (the C locale has no character above 0x7F,
// UTF-8 none for a Latin-1 byte), the rest of the line is read without it,
// shown as typed, with the erase key as the terminal's own line mode has it.
TEST(QtztapTerminal, TheNameIsTheBytesTypedInEveryLocale) {
  SKIP_UNDER_EMULATOR();
  struct Case {
    const char* locale;
    std::string keys, name;
  };
  const Case cases[] = {
      {"C", "caf\xC3\xA9.tap\r", "caf\xC3\xA9.tap"},
      {"C.UTF-8", "caf\xC3\xA9.tap\r", "caf\xC3\xA9.tap"},
      {"C.UTF-8", "caf\xE9.tap\r", "caf\xE9.tap"},
      // Edited before the byte, erased after it.
      {"C", keys({"cafX", kKeyLeft, "\xE9.tapY", kKeyBackspace, kKeyEnter}), "cafX\xE9.tap"},
      // Enter right after it.
      {"C", "caf\xE9\r", "caf\xE9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + ", " + c.name);
    const ScopedEnvironment locale("LC_ALL", c.locale);
    TempDir dir;
    const std::vector<QtzBlock> blocks = {{0xFF, patternBytes(3, 1), 0x00}};
    writeFile(dir / "hello.qtz", qtzTape(blocks));
    writeFile(dir / "caf.tap", std::string("another file"));
    const PtyResult run =
        runInPty(dir, "qtztap", {}, {{kSourcePrompt, "hello.qtz\r"}, {kTargetPrompt, c.keys}});
    ASSERT_FALSE(run.timedOut) << run.screen;
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(readFile(dir / c.name), tapImage(blocks));
    EXPECT_EQ(readFile(dir / "caf.tap"), bytesOf("another file"));
    const std::vector<std::string> lines = shownLines(run.screen);
    ASSERT_GE(lines.size(), 3u) << run.screen;
    EXPECT_EQ(lines[2], kTargetPrompt + c.name) << run.screen;
    EXPECT_TRUE(run.terminalRestored);
  }
}

// Tab completes the file name before the cursor as a shell does, without
// the blank a shell adds after a unique match, so that Enter opens it.
TEST(QtztapTerminal, TabCompletesFileNames) {
  SKIP_UNDER_EMULATOR();
  const struct {
    const char* what;
    std::string keys, source;
    const char* shown;  // a line the screen shows, if any
  } cases[] = {
      {"a unique match", "ga\t\r", "game.qtz", nullptr},
      {"what the matches share", "he\tlo.qtz\r", "hello.qtz", nullptr},
      {"the matches listed where they share no more", "hel\tlo.qtz\r", "hello.qtz",
       "hello.qtz  help.txt"},
      {"a directory, then a name in it", "ta\t\t\r", "tapes/x.qtz", nullptr},
      {"a hidden name only after a dot", ".h\t\r", ".hidden.qtz", nullptr},
      {"before the cursor", keys({"gaX", kKeyLeft, "\t", kKeyEnd, kKeyBackspace, "\r"}), "game.qtz",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(dir / "tapes");
    // Each tape told apart by the bytes of its block.
    const std::map<std::string, std::uint8_t> tapes = {
        {"hello.qtz", 1}, {"game.qtz", 2}, {"tapes/x.qtz", 3}, {".hidden.qtz", 4}};
    for (const auto& [name, seed] : tapes) {
      writeFile(dir / name, qtzTape({{0xFF, patternBytes(3, seed), 0x00}}));
    }
    writeFile(dir / "help.txt", std::string("not a tape"));
    writeFile(dir / "tapes/.x.qtz", std::string("hidden"));
    const PtyResult run =
        runInPty(dir, "qtztap", {}, {{kSourcePrompt, c.keys}, {kTargetPrompt, "out.tap\r"}});
    ASSERT_FALSE(run.timedOut) << run.screen;
    EXPECT_EQ(run.status, 0) << run.screen;
    const std::vector<std::string> lines = shownLines(run.screen);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Converting " + c.source + " to out.tap (7 bytes to go)"),
              lines.end())
        << run.screen;
    if (c.shown != nullptr) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.shown), lines.end()) << run.screen;
    }
    EXPECT_EQ(readFile(dir / "out.tap"),
              tapImage({{0xFF, patternBytes(3, tapes.at(c.source)), 0x00}}));
  }
}

// A name given on the command line is among the answers Up recalls.
TEST(QtztapTerminal, UpRecallsTheSourceGivenAsAnArgument) {
  SKIP_UNDER_EMULATOR();
  TempDir dir;
  const std::vector<QtzBlock> blocks = {{0xFF, patternBytes(3, 1), 0x00}};
  writeFile(dir / "hello.qtz", qtzTape(blocks));
  const PtyResult run = runInPty(
      dir, "qtztap", {"hello.qtz"},
      {{kTargetPrompt, keys({kKeyUp, kKeyBackspace, kKeyBackspace, kKeyBackspace, "tap\r"})}});
  ASSERT_FALSE(run.timedOut) << run.screen;
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(readFile(dir / "hello.tap"), tapImage(blocks));
}

// A name whose bytes the line editor would not give back as they are (no
// character of the locale) is not recalled: Up has nothing to give, and the
// empty answer keeps the preset target.
TEST(QtztapTerminal, UpRecallsNoNameTheEditorWouldChange) {
  SKIP_UNDER_EMULATOR();
  const ScopedEnvironment locale("LC_ALL", "C");
  TempDir dir;
  const std::vector<QtzBlock> blocks = {{0xFF, patternBytes(3, 1), 0x00}};
  writeFile(dir / "caf\xE9.qtz", qtzTape(blocks));
  const PtyResult run =
      runInPty(dir, "qtztap", {"caf\xE9.qtz"}, {{kTargetPrompt, keys({kKeyUp, "\r"})}});
  ASSERT_FALSE(run.timedOut) << run.screen;
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(readFile(dir / "tape_zx.tap"), tapImage(blocks));
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"caf\xE9.qtz", "tape_zx.tap"}));
}

// The line editor (libedit and the libraries it needs) is loaded only when a
// line is edited at a terminal: a run with its names as arguments or its
// answers from a pipe starts without it. The loader's own account of the
// files it maps tells.
TEST(QtztapTerminal, TheLineEditorIsLoadedOnlyWhenALineIsEdited) {
  SKIP_UNDER_EMULATOR();
  const std::vector<QtzBlock> blocks = {{0xFF, patternBytes(3, 1), 0x00}};
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "answers from a pipe" : "names as arguments");
    TempDir dir;
    writeFile(dir / "tape.qtz", qtzTape(blocks));
    RunOptions options;
    options.env = {"LD_DEBUG=files"};
    std::vector<std::string> args = {"tape.qtz", "out.tap"};
    if (piped) {
      options.input = "tape.qtz\nout.tap\n";
      args.clear();
    }
    const RunResult run = runIn(dir, "qtztap", args, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(dir / "out.tap"), tapImage(blocks));
    EXPECT_NE(run.err.find("file="), std::string::npos) << "the loader told nothing";
    EXPECT_EQ(run.err.find("libedit"), std::string::npos) << run.err;
  }
  const ScopedEnvironment debug("LD_DEBUG", "files");
  TempDir dir;
  writeFile(dir / "tape.qtz", qtzTape(blocks));
  const PtyResult run =
      runInPty(dir, "qtztap", {}, {{kSourcePrompt, "tape.qtz\r"}, {kTargetPrompt, "out.tap\r"}});
  ASSERT_FALSE(run.timedOut) << run.screen;
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find("libedit"), std::string::npos) << run.screen;
}

// Where libedit cannot be loaded, a terminal's answers are read as the
// terminal's own line mode gives them.
TEST(QtztapTerminal, WithoutTheLineEditorAnswersAreReadAsTyped) {
  SKIP_UNDER_EMULATOR();
  TempDir libraries;
  writeFile(libraries / "libedit.so.2", std::string("no library"));
  const ScopedEnvironment path("LD_LIBRARY_PATH", libraries.str().c_str());
  TempDir dir;
  const std::vector<QtzBlock> blocks = {{0xFF, patternBytes(3, 1), 0x00}};
  writeFile(dir / "tape.qtz", qtzTape(blocks));
  const PtyResult run =
      runInPty(dir, "qtztap", {},
               {{kSourcePrompt, "tape.qtz\r", false}, {kTargetPrompt, "out.tap\r", false}});
  ASSERT_FALSE(run.timedOut) << run.screen;
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(readFile(dir / "out.tap"), tapImage(blocks));
  const std::vector<std::string> lines = shownLines(run.screen);
  ASSERT_GE(lines.size(), 3u) << run.screen;
  EXPECT_EQ(lines[1], std::string(kSourcePrompt) + "tape.qtz") << run.screen;
  EXPECT_EQ(lines[2], std::string(kTargetPrompt) + "out.tap") << run.screen;
  EXPECT_TRUE(run.terminalRestored);
}

TEST(QtztapTerminal, CtrlCAndCtrlDEndTheDialogueAndRestoreTheTerminal) {
  SKIP_UNDER_EMULATOR();
  struct Case {
    const char* what;
    std::string keys, ending;
    int status;
  };
  const Case cases[] = {
      {"Ctrl+C", "ab\x03", "^C\r\n", 255},
      // libedit shows the ^D itself.
      {"Ctrl+D", "\x04", "\r\nqtztap: no source file name: end of input\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir / "tape_zx.qtz", qtzTape({{0xFF, patternBytes(3, 1), 0x00}}));
    const PtyResult run = runInPty(dir, "qtztap", {}, {{kSourcePrompt, c.keys}});
    ASSERT_FALSE(run.timedOut) << run.screen;
    ASSERT_GE(run.screen.size(), c.ending.size());
    EXPECT_EQ(run.screen.substr(run.screen.size() - c.ending.size()), c.ending) << run.screen;
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.terminalRestored);
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"tape_zx.qtz"});
  }
}

}  // namespace
}  // namespace zx::test
