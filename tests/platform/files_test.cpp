// The operating system's files: the round trip, and the failures as DOS error
// numbers and system texts.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/files.hpp"
#include "tests/support/files.hpp"

namespace zx {
namespace {

using test::Bytes;
using test::TempDir;

FileSystem& fs() {
  return realFileSystem();
}

TEST(RealFiles, CreateWriteReadSize) {
  TempDir dir;
  const std::string path = (dir / "tape.tap").string();
  test::writeFile(path, std::string(1000, 'x'));  // created anew: emptied first
  FileError error;
  auto out = fs().create(path, &error);
  ASSERT_NE(out, nullptr);
  const Bytes bytes = {1, 2, 3, 0, 255};
  ASSERT_TRUE(out->write(bytes, &error));
  ASSERT_TRUE(out->close(&error));

  auto in = fs().openRead(path, &error);
  ASSERT_NE(in, nullptr);
  std::uint64_t size = 0;
  ASSERT_TRUE(in->size(&size, &error));
  EXPECT_EQ(size, 5u);
  Bytes buffer(3);
  std::size_t got = 0;
  ASSERT_TRUE(in->read(buffer, &got, &error));
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(buffer, Bytes({1, 2, 3}));
  ASSERT_TRUE(in->size(&size, &error));  // the position stays
  ASSERT_TRUE(in->read(buffer, &got, &error));
  EXPECT_EQ(got, 2u);  // end of file: fewer than asked, and no error
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 255);
  ASSERT_TRUE(in->read(buffer, &got, &error));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(in->close(&error));
}

TEST(RealFiles, CreatedFileFollowsTheUmask) {
  TempDir dir;
  const mode_t old = ::umask(022);
  FileError error;
  auto out = fs().create((dir / "game.z80").string(), &error);
  ::umask(old);
  ASSERT_NE(out, nullptr);
  struct stat info;
  ASSERT_EQ(::stat((dir / "game.z80").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

struct OpenFailure {
  const char* what;
  std::string path;
  bool create;
  int err;
  int dos;
  const char* text;
};

TEST(RealFiles, OpenAndCreateFailures) {
  TempDir dir;
  test::writeFile(dir / "file", std::string("x"));
  std::filesystem::create_directory(dir / "sub");
  const OpenFailure cases[] = {
      {"missing file", (dir / "none.qtz").string(), false, ENOENT, 2, "No such file or directory"},
      {"missing directory, open", (dir / "nodir/a.qtz").string(), false, ENOENT, 3,
       "No such file or directory"},
      {"missing directory, create", (dir / "nodir/a.tap").string(), true, ENOENT, 3,
       "No such file or directory"},
      {"file as directory", (dir / "file/a.tap").string(), true, ENOTDIR, 3,
       "No such file or directory"},
      {"directory, create", (dir / "sub").string(), true, EISDIR, 5, "Permission denied"},
      {"directory, open", (dir / "sub").string(), false, EISDIR, 5, "Permission denied"},
      {"empty name", "", false, ENOENT, 2, "No such file or directory"},
  };
  for (const OpenFailure& c : cases) {
    SCOPED_TRACE(c.what);
    FileError error;
    const bool opened = c.create ? fs().create(c.path, &error) != nullptr
                                 : fs().openRead(c.path, &error) != nullptr;
    ASSERT_FALSE(opened);
    EXPECT_EQ(error.err, c.err);
    EXPECT_EQ(error.op, c.create ? FileOp::Create : FileOp::Open);
    EXPECT_EQ(dosErrorNumber(error), c.dos);
    EXPECT_EQ(systemText(error), c.text);
  }
}

TEST(RealFiles, SameFileThroughLinks) {
  TempDir dir;
  const std::string a = (dir / "tape.qtz").string();
  const std::string b = (dir / "other.qtz").string();
  test::writeFile(a, std::string("a"));
  test::writeFile(b, std::string("b"));
  std::filesystem::create_symlink(a, dir / "soft.tap");
  std::filesystem::create_hard_link(a, dir / "hard.tap");
  EXPECT_TRUE(fs().sameFile(a, a));
  EXPECT_TRUE(fs().sameFile(a, (dir / "soft.tap").string()));
  EXPECT_TRUE(fs().sameFile((dir / "hard.tap").string(), a));
  EXPECT_TRUE(fs().sameFile(a, (dir / "." / "tape.qtz").string()));
  EXPECT_FALSE(fs().sameFile(a, b));
  EXPECT_FALSE(fs().sameFile(a, (dir / "missing.tap").string()));
  EXPECT_FALSE(fs().sameFile((dir / "missing.tap").string(), (dir / "missing.tap").string()));
}

TEST(RealFiles, FullDiskIsAWriteError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  std::filesystem::create_symlink("/dev/full", dir / "full.tap");
  FileError error;
  auto out = fs().create((dir / "full.tap").string(), &error);
  ASSERT_NE(out, nullptr);
  const Bytes bytes(100, 7);
  ASSERT_FALSE(out->write(bytes, &error));
  EXPECT_EQ(error.err, ENOSPC);
  EXPECT_EQ(error.op, FileOp::Write);
  EXPECT_EQ(dosErrorNumber(error), 101);
}

TEST(RealFiles, SizeOfADeviceAndOfAPipe) {
  FileError error;
  auto null = fs().openRead("/dev/null", &error);
  ASSERT_NE(null, nullptr);
  std::uint64_t size = 1;
  EXPECT_TRUE(null->size(&size, &error));
  EXPECT_EQ(size, 0u);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  auto pipe = fs().openRead("/dev/fd/" + std::to_string(fds[0]), &error);
  ::close(fds[0]);
  ASSERT_NE(pipe, nullptr);
  EXPECT_FALSE(pipe->size(&size, &error));
  EXPECT_EQ(error.err, ESPIPE);
  EXPECT_EQ(error.op, FileOp::Size);
  EXPECT_EQ(dosErrorNumber(error), 100);
}

// The longest path name is the system's own: a path of that many bytes
// opens, one byte more is too long for the system.
TEST(RealFiles, LongestPathNameIsTheSystemsLimit) {
  TempDir dir;
  test::writeFile(dir / "t", std::string("x"));
  const std::string head = dir.str();
  ASSERT_LT(head.size() + 2, kLongestPathName);
  // Repeated slashes name the same directory: "DIR//...//t".
  const std::string longest = head + std::string(kLongestPathName - head.size() - 1, '/') + "t";
  ASSERT_EQ(longest.size(), kLongestPathName);
  FileError error;
  EXPECT_NE(fs().openRead(longest, &error), nullptr) << error.err;
  EXPECT_EQ(fs().openRead("/" + longest, &error), nullptr);
  EXPECT_EQ(error.err, ENAMETOOLONG);
}

TEST(RealFiles, Remove) {
  TempDir dir;
  const std::string path = (dir / "gone.tap").string();
  test::writeFile(path, std::string("x"));
  FileError error;
  EXPECT_TRUE(fs().remove(path, &error));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(fs().remove(path, &error));
  EXPECT_EQ(error.err, ENOENT);
  EXPECT_EQ(error.op, FileOp::Remove);
}

}  // namespace
}  // namespace zx
