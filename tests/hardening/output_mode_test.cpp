// The mode of every file the programs write: 0666 less the umask, so that the
// user's umask alone decides who else may read or write it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/hobeta.hpp"
#include "tests/magsnap/snapshot_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"
#include "tests/support/tapes.hpp"

namespace zx::test {
namespace {

unsigned modeOf(const TempDir& dir, const std::string& name) {
  struct stat info;
  if (::stat((dir / name).c_str(), &info) != 0) {
    ADD_FAILURE() << name << " is not there";
    return 0;
  }
  return info.st_mode & 07777;
}

TEST(OutputMode, EveryProgramCreatesItsFilesWith0666LessTheUmask) {
  if (runningUnderEmulator()) GTEST_SKIP() << "POSIX file modes";
  const std::vector<QtzBlock> blocks = {{0x00, headerData(3, "code", 2)}, {0xFF, {1, 2}}};
  const struct {
    int umask;
    unsigned mode;
  } masks[] = {{0000, 0666}, {0022, 0644}, {0077, 0600}};
  for (const auto& m : masks) {
    SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << m.umask);
    RunOptions options;
    options.umask = m.umask;

    TempDir magsnap;
    writeFile(magsnap / "game.$c", buildSnapshot());
    EXPECT_EQ(runIn(magsnap, "magsnap", {"game.$c"}, options).status, 0);
    EXPECT_EQ(modeOf(magsnap, "game.z80"), m.mode) << "magsnap";

    TempDir reelcut;
    writeFile(reelcut / "t.tap", tapImage(blocks));
    EXPECT_EQ(runIn(reelcut, "reelcut", {"t.tap"}, options).status, 0);
    EXPECT_EQ(modeOf(reelcut, "code___0.$C"), m.mode) << "reelcut";

    TempDir qtztap;
    writeFile(qtztap / "t.qtz", qtzTape(blocks));
    options.input = "t.qtz\nt.tap\n";
    EXPECT_EQ(runIn(qtztap, "qtztap", {}, options).status, 0);
    EXPECT_EQ(modeOf(qtztap, "t.tap"), m.mode) << "qtztap";
  }
}

}  // namespace
}  // namespace zx::test
