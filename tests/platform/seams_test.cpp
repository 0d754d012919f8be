// Faults that only a precise moment shows, planted through seams: this test
// binary is linked with open, close, rename, ppoll and pselect wrapped
// (-Wl,--wrap), and each wrapper, once armed by a test, does its mischief
// just before the real call: a link planted at the name a file is about to
// be made under, a close that says EINTR after closing, a signal that comes
// just before a wait for room or for input, or during a rename.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"
#include "tests/support/files.hpp"

namespace {

// What the armed wrappers do, each once.
std::string gPlantLinkAt;  // a name ("/.zxconv-": any fresh file's) to plant a link at
std::string gLinkTarget;   // where the planted link leads
bool gCloseSaysInterrupted = false;
int gSignalBeforeWait = 0;    // raised just before the next ppoll or pselect
int gSignalDuringRename = 0;  // raised just before the next rename

}  // namespace

extern "C" {

int __real_open(const char* path, int flags, ...);
int __real_close(int fd);
int __real_rename(const char* from, const char* to);
int __real_ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout,
                 const sigset_t* mask);
int __real_pselect(int count, fd_set* read, fd_set* write, fd_set* except,
                   const struct timespec* timeout, const sigset_t* mask);

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list more;
    va_start(more, flags);
    mode = static_cast<mode_t>(va_arg(more, int));
    va_end(more);
  }
  if (!gPlantLinkAt.empty() &&
      (gPlantLinkAt == path || (gPlantLinkAt == "/.zxconv-" && std::strstr(path, "/.zxconv-")))) {
    gPlantLinkAt.clear();
    if (::symlink(gLinkTarget.c_str(), path) != 0) std::abort();
  }
  return __real_open(path, flags, mode);
}

int __wrap_close(int fd) {
  const int result = __real_close(fd);
  if (!gCloseSaysInterrupted || result != 0) return result;
  gCloseSaysInterrupted = false;
  errno = EINTR;  // as Linux may say after it has closed the descriptor
  return -1;
}

int __wrap_rename(const char* from, const char* to) {
  if (gSignalDuringRename != 0) {
    std::raise(gSignalDuringRename);
    gSignalDuringRename = 0;
  }
  return __real_rename(from, to);
}

int __wrap_ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout,
                 const sigset_t* mask) {
  if (gSignalBeforeWait != 0) {
    std::raise(gSignalBeforeWait);
    gSignalBeforeWait = 0;
  }
  return __real_ppoll(fds, count, timeout, mask);
}

int __wrap_pselect(int count, fd_set* read, fd_set* write, fd_set* except,
                   const struct timespec* timeout, const sigset_t* mask) {
  if (gSignalBeforeWait != 0) {
    std::raise(gSignalBeforeWait);
    gSignalBeforeWait = 0;
  }
  return __real_pselect(count, read, write, except, timeout, mask);
}

}  // extern "C"

namespace zx {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::TempDir;

// A run that a fault would leave waiting forever ends by SIGALRM instead,
// which no death test takes for the status it expects.
constexpr unsigned kHungAfterSeconds = 10;

// A link planted at the name a file is about to be made under is never
// followed: the exclusive create refuses it, and the output goes where it
// belongs, with the link's target untouched.
TEST(Seams, ALinkPlantedJustBeforeTheCreateIsNeverFollowed) {
  const struct {
    const char* what;
    bool earlier;       // a file stands at the name: the output goes through a fresh file
    const char* plant;  // where the link appears
  } cases[] = {
      {"at a free name", false, "game.z80"},
      {"at the fresh file's name", true, "/.zxconv-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = (dir / "game.z80").string();
    test::writeFile(dir / "victim", std::string("not to be touched"));
    if (c.earlier) test::writeFile(path, std::string("earlier"));
    gLinkTarget = (dir / "victim").string();
    gPlantLinkAt = c.plant == std::string("/.zxconv-") ? c.plant : path;
    FileError error;
    EXPECT_TRUE(writeWholeFile(realFileSystem(), path, Bytes{1, 2, 3}, OutputRules{}, &error))
        << error.err;
    EXPECT_TRUE(gPlantLinkAt.empty()) << "the seam was not reached";
    EXPECT_EQ(test::readFile(dir / "victim"), test::bytesOf("not to be touched"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(test::readFile(path), (Bytes{1, 2, 3}));
  }
}

// Linux closes a descriptor before a close says EINTR: the file is closed,
// and its output completes.
TEST(Seams, EintrFromCloseIsAClosedFile) {
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "over an earlier file" : "at a free name");
    TempDir dir;
    const std::string path = (dir / "game.z80").string();
    if (earlier) test::writeFile(path, std::string("earlier"));
    FileError error;
    auto out = realFileSystem().replace(path, &error);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->write(Bytes(100, 7), &error));
    gCloseSaysInterrupted = true;
    EXPECT_TRUE(out->close(&error)) << error.err;
    EXPECT_FALSE(gCloseSaysInterrupted) << "the seam was not reached";
    EXPECT_EQ(test::readFile(path), Bytes(100, 7));
    EXPECT_EQ(test::listDir(dir.path()), std::vector<std::string>{"game.z80"});
  }
}

// A signal that comes during a rename leaves the file renamed, whole; the
// run then ends with its status, and the file stays.
TEST(SeamsDeathTest, ASignalDuringARenameLeavesTheFileWhole) {
  TempDir dir;
  const std::string path = (dir / "game.z80").string();
  test::writeFile(path, std::string("earlier"));
  EXPECT_EXIT(
      {
        endRunsOnSignals();
        FileError error;
        auto out = realFileSystem().replace(path, &error);
        if (out == nullptr || !out->write(Bytes(100, 7), &error)) std::_Exit(2);
        gSignalDuringRename = SIGTERM;
        if (!out->close(&error)) std::_Exit(3);
        endRunIfSignalled();
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
  EXPECT_EQ(test::readFile(path), Bytes(100, 7));
  EXPECT_EQ(test::listDir(dir.path()), std::vector<std::string>{"game.z80"});
}

// An end signal that comes just before the wait for room in a pipe that its
// reader leaves full is not lost: the wait gives way to it, and the run ends
// with its status.
TEST(SeamsDeathTest, ASignalJustBeforeTheWaitForRoomIsNotLost) {
  EXPECT_EXIT(
      {
        ::alarm(kHungAfterSeconds);
        int fds[2];
        if (::pipe(fds) != 0) std::_Exit(2);
        // The pipe full: the next write has to wait for a reader that never reads.
        ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
        const std::string chunk(4096, 'x');
        while (::write(fds[1], chunk.data(), chunk.size()) > 0) {
        }
        ::fcntl(fds[1], F_SETFL, 0);
        if (::dup2(fds[1], STDOUT_FILENO) < 0) std::_Exit(2);
        installBreakHandler();
        Console& console = Console::standard();
        gSignalBeforeWait = SIGTERM;
        console.write(std::string_view("Bytes processed: 1"));
        console.flush();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
}

// Ctrl+Break that comes just before the wait for an answer is not lost.
TEST(SeamsDeathTest, ASignalJustBeforeTheWaitForInputIsNotLost) {
  EXPECT_EXIT(
      {
        ::alarm(kHungAfterSeconds);
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) std::_Exit(2);
        installBreakHandler();
        Console console(out[1], in[0]);  // an input that never brings a byte
        gSignalBeforeWait = SIGINT;
        console.readLine();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace zx
