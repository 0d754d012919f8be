// The code locations of qtztap's run-time failure report, with the exact text
// of each. Most are also reached by a run of the program; a failed close of
// the source, a failed size of a regular file and running out of memory are
// reached only here.
#include <gtest/gtest.h>

#include <string>

#include "platform/internal.hpp"
#include "qtztap/locations.hpp"

namespace zx {
namespace {

TEST(QtztapLocations, EveryFailingStatementHasItsOwnPlace) {
  const struct {
    const char* what;
    int number;
    CodeLocation where;
    const char* text;
  } cases[] = {
      {"create the target", 3, kAtCreateTarget, "Runtime error 003 at 0001:0052.\n"},
      {"size of the source", 100, kAtSourceSize, "Runtime error 100 at 0001:0074.\n"},
      {"close the target", 101, kAtCloseTarget, "Runtime error 101 at 0001:0113.\n"},
      {"close the source", 162, kAtCloseSource, "Runtime error 162 at 0001:0127.\n"},
      {"out of memory", 203, kAtNoMemory, "Runtime error 203 at 0001:0008.\n"},
      {"read the length", 100, locationOf(BlockStep::ReadLength),
       "Runtime error 100 at 0002:0015.\n"},
      {"write the length", 101, locationOf(BlockStep::WriteBlockLength),
       "Runtime error 101 at 0002:0031.\n"},
      {"read the flag", 100, locationOf(BlockStep::ReadFlag), "Runtime error 100 at 0002:003E.\n"},
      {"write the flag", 101, locationOf(BlockStep::WriteFlag),
       "Runtime error 101 at 0002:0049.\n"},
      {"read the data", 100, locationOf(BlockStep::ReadData), "Runtime error 100 at 0002:0066.\n"},
      {"write the data", 101, locationOf(BlockStep::WriteData),
       "Runtime error 101 at 0002:007D.\n"},
      {"read the trailer", 100, locationOf(BlockStep::ReadTrailer),
       "Runtime error 100 at 0002:0095.\n"},
      {"write the checksum", 101, locationOf(BlockStep::WriteChecksum),
       "Runtime error 101 at 0002:00A8.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform_detail::runtimeErrorText(c.number, c.where), c.text);
  }
}

}  // namespace
}  // namespace zx
