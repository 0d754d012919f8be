// The file names of a run: the command line's names and the answers, with
// the longest path name as the limit of both.
#include "qtztap/given_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/files.hpp"

namespace zx {
namespace {

const std::string kDashReason =
    "-: the source must be a file and the target a file name (./- is a file named -)";

const std::string kLongest(kLongestPathName, 'n');
const std::string kTooLong(kLongestPathName + 1, 'n');
const std::string kLimit = std::to_string(kLongestPathName);

TEST(GivenNames, ArgumentsNameTheSourceAndTheTarget) {
  struct Case {
    std::vector<const char*> args;
    std::optional<std::string> source, target;
  };
  const Case cases[] = {
      {{}, std::nullopt, std::nullopt},
      {{"game.qtz"}, "game.qtz", std::nullopt},
      {{"game.qtz", "game.tap"}, "game.qtz", "game.tap"},
      // Every argument is a name, an option's word too.
      {{"--help", "-x"}, "--help", "-x"},
      {{kLongest.c_str(), "t"}, kLongest, "t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size());
    GivenNames names;
    std::string reason;
    ASSERT_TRUE(parseGivenNames(c.args, &names, &reason)) << reason;
    EXPECT_EQ(names.source, c.source);
    EXPECT_EQ(names.target, c.target);
  }
}

TEST(GivenNames, WrongCommandLinesAreRefusedWithTheReason) {
  struct Case {
    std::vector<const char*> args;
    std::string reason;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, "too many arguments (3); usage: qtztap [SOURCE [TARGET]]"},
      {{"a.qtz", "b.tap", "c", "d"}, "too many arguments (4); usage: qtztap [SOURCE [TARGET]]"},
      {{""}, "empty source file name"},
      {{"a.qtz", ""}, "empty target file name"},
      {{kTooLong.c_str()},
       "source file name too long: " + std::to_string(kTooLong.size()) + " bytes, at most " +
           kLimit},
      {{"a.qtz", kTooLong.c_str()},
       "target file name too long: " + std::to_string(kTooLong.size()) + " bytes, at most " +
           kLimit},
      // "-" is no file here, the standard streams being no tape files.
      {{"-"}, kDashReason},
      {{"a.qtz", "-"}, kDashReason},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    GivenNames names;
    std::string reason;
    EXPECT_FALSE(parseGivenNames(c.args, &names, &reason));
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(Answers, ALineReplacesTheNameAnEmptyLineKeepsIt) {
  struct Case {
    std::optional<std::string> line;
    std::string name;
  };
  const Case cases[] = {
      {"", "tape_zx.qtz"},
      {"game.qtz", "game.qtz"},
      {" ", " "},  // used exactly as typed
      {kLongest, kLongest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    std::string name = "tape_zx.qtz";
    std::string reason;
    EXPECT_TRUE(takeAnswer(c.line, "source file name", &name, &reason)) << reason;
    EXPECT_EQ(name, c.name);
  }
}

TEST(Answers, NoLineATooLongLineOrANulByteIsRefusedAndKeepsTheName) {
  struct Case {
    std::optional<std::string> line;
    std::string reason;
  };
  const Case cases[] = {
      {std::nullopt, "no target file name: end of input"},
      {kTooLong, "target file name too long: " + std::to_string(kTooLong.size()) +
                     " bytes, at most " + kLimit},
      // The console kept only the start of a longer line.
      {std::string(kConsoleLineCapacity, 'n'), "target file name too long: at least " +
                                                   std::to_string(kConsoleLineCapacity) +
                                                   " bytes, at most " + kLimit},
      // The system would take the name up to the NUL: another file.
      {std::string("out.tap\0.x", 10), "the target file name holds a NUL byte"},
      {"-", kDashReason},
      {std::string(1, '\0'), "the target file name holds a NUL byte"},
      // Too long is told first, as for a line of NUL bytes cut at the limit.
      {std::string(kConsoleLineCapacity, '\0'), "target file name too long: at least " +
                                                    std::to_string(kConsoleLineCapacity) +
                                                    " bytes, at most " + kLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string name = "tape_zx.tap";
    std::string reason;
    EXPECT_FALSE(takeAnswer(c.line, "target file name", &name, &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(name, "tape_zx.tap");
  }
}

}  // namespace
}  // namespace zx
