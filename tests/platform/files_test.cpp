// The operating system's files: the round trip, and the failures as DOS error
// numbers and system texts.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/runtime.hpp"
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
      // The directory of "/x" is "/", which is there.
      {"missing file in the root", "/zxconv-no-such-file.qtz", false, ENOENT, 2,
       "No such file or directory"},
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

// The mount points of different file systems often share an inode number
// (the root of each is inode 1 or 2): a file is the same only on one device.
TEST(RealFiles, SameInodeOnAnotherDeviceIsAnotherFile) {
  const char* candidates[] = {"/", "/proc", "/sys", "/dev", "/dev/pts", "/dev/shm", "/run"};
  std::string first, second;
  for (const char* a : candidates) {
    for (const char* b : candidates) {
      struct stat x, y;
      if (first.empty() && ::stat(a, &x) == 0 && ::stat(b, &y) == 0 && x.st_ino == y.st_ino &&
          x.st_dev != y.st_dev) {
        first = a;
        second = b;
      }
    }
  }
  if (first.empty()) GTEST_SKIP() << "no two file systems here share an inode number";
  SCOPED_TRACE(first + " and " + second);
  EXPECT_FALSE(fs().sameFile(first, second));
  EXPECT_TRUE(fs().sameFile(first, first));
}

// A failed close still gives the descriptor up: the file does not close it
// again, when its number may already belong to another file.
TEST(RealFiles, FailedCloseReleasesTheDescriptor) {
  TempDir dir;
  const std::string path = (dir / "a.qtz").string();
  const std::string other = (dir / "b.qtz").string();
  test::writeFile(path, std::string("a"));
  test::writeFile(other, std::string("other"));
  FileError error;
  auto in = fs().openRead(path, &error);
  ASSERT_NE(in, nullptr);
  // Find the file's descriptor and close it behind its back.
  struct stat file;
  ASSERT_EQ(::stat(path.c_str(), &file), 0);
  int fd = -1;
  for (int i = 0; i < 1024 && fd < 0; ++i) {
    struct stat info;
    if (::fstat(i, &info) == 0 && info.st_dev == file.st_dev && info.st_ino == file.st_ino) fd = i;
  }
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::close(fd), 0);
  EXPECT_FALSE(in->close(&error));
  EXPECT_EQ(error.err, EBADF);
  EXPECT_EQ(error.op, FileOp::Close);
  // Another file gets the number just freed.
  const int reused = ::open(other.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reused, 0);
  if (reused != fd) {
    ASSERT_EQ(::dup2(reused, fd), fd);
    ::close(reused);
  }
  EXPECT_TRUE(in->close(&error));  // nothing left to close
  in.reset();
  char bytes[16];
  EXPECT_EQ(::read(fd, bytes, sizeof bytes), 5) << "the other file was closed";
  ::close(fd);
}

TEST(RealFiles, IsDirectory) {
  TempDir dir;
  test::writeFile(dir / "file", std::string("x"));
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_directory_symlink(dir / "sub", dir / "link");
  FileError error;
  EXPECT_TRUE(fs().isDirectory((dir / "sub").string(), &error));
  EXPECT_TRUE(fs().isDirectory((dir / "link").string(), &error));  // the link is followed
  const struct {
    std::string path;
    int err;
  } refused[] = {{(dir / "file").string(), ENOTDIR},
                 {(dir / "missing").string(), ENOENT},
                 {(dir / "file" / "sub").string(), ENOTDIR},
                 {"", ENOENT}};
  for (const auto& c : refused) {
    error = FileError{};
    EXPECT_FALSE(fs().isDirectory(c.path, &error)) << c.path;
    EXPECT_EQ(error.err, c.err) << c.path;
  }
  EXPECT_EQ(pathInDirectory("out", "x______0.$C"), "out/x______0.$C");
  EXPECT_EQ(pathInDirectory("out/", "x"), "out/x");
  EXPECT_EQ(pathInDirectory("/", "x"), "/x");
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

// The fresh files of replace() in `dir`.
std::vector<std::string> temporariesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const std::string& name : test::listDir(dir.path())) {
    if (name.starts_with(".zxconv-")) names.push_back(name);
  }
  return names;
}

TEST(RealFiles, ReplaceTakesTheNameOnlyWhenClosed) {
  TempDir dir;
  const std::string path = (dir / "game.z80").string();
  test::writeFile(path, std::string("earlier"));
  std::filesystem::create_hard_link(path, dir / "other.z80");
  FileError error;
  auto out = fs().replace(path, &error);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->write(Bytes{1, 2, 3}, &error));
  EXPECT_EQ(test::readFile(path), test::bytesOf("earlier"));
  EXPECT_EQ(temporariesIn(dir).size(), 1u);
  ASSERT_TRUE(out->close(&error));
  EXPECT_EQ(test::readFile(path), (Bytes{1, 2, 3}));
  EXPECT_TRUE(temporariesIn(dir).empty());
  // The name was given a new file; the old one lives on under its other name.
  EXPECT_EQ(test::readFile(dir / "other.z80"), test::bytesOf("earlier"));
}

TEST(RealFiles, ReplaceDroppedOrEndedLeavesTheNameAsItWas) {
  TempDir dir;
  const std::string path = (dir / "game.z80").string();
  test::writeFile(path, std::string("earlier"));
  FileError error;
  {
    auto out = fs().replace(path, &error);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->write(Bytes(100, 7), &error));
  }  // dropped without close()
  EXPECT_TRUE(temporariesIn(dir).empty());
  // The exit paths of the program (failure report, Ctrl+Break) remove it too.
  auto out = fs().replace(path, &error);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(temporariesIn(dir).size(), 1u);
  runExitFlushes();
  EXPECT_TRUE(temporariesIn(dir).empty());
  EXPECT_FALSE(out->close(&error));  // nothing is left to put in place
  EXPECT_EQ(test::readFile(path), test::bytesOf("earlier"));
}

TEST(RealFiles, ReplaceRefusesWhatCreateRefuses) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  FileError error;
  EXPECT_EQ(fs().replace((dir / "sub").string(), &error), nullptr);
  EXPECT_EQ(error.err, EISDIR);
  EXPECT_EQ(error.op, FileOp::Create);
  EXPECT_EQ(systemText(error), "Permission denied");
  EXPECT_EQ(fs().replace((dir / "none" / "game.z80").string(), &error), nullptr);
  EXPECT_EQ(error.err, ENOENT);
  EXPECT_EQ(dosErrorNumber(error), 3);
  EXPECT_EQ(systemText(error), "No such file or directory");
  EXPECT_TRUE(temporariesIn(dir).empty());
}

TEST(RealFiles, ReplacedFileFollowsTheUmask) {
  for (const auto& [mask, mode] : {std::pair{0000, 0666}, std::pair{0022, 0644}}) {
    TempDir dir;
    const std::string path = (dir / "game.z80").string();
    const mode_t old = ::umask(static_cast<mode_t>(mask));
    FileError error;
    auto out = fs().replace(path, &error);
    ::umask(old);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->close(&error));
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, static_cast<unsigned>(mode)) << mask;
  }
}

// Without clobbering, the file is made at its name while the name is free,
// and nothing that stands there is ever replaced.
TEST(RealFiles, NoClobberNeverReplacesWhatStandsAtTheName) {
  const OutputRules noClobber{.noClobber = true};
  TempDir dir;
  const std::string path = (dir / "game.z80").string();
  FileError error;
  auto out = fs().replace(path, noClobber, &error);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->write(Bytes{1, 2, 3}, &error));
  // The name is taken from the start: a second output for it is refused.
  EXPECT_EQ(fs().replace(path, noClobber, &error), nullptr);
  EXPECT_EQ(error.err, EEXIST);
  ASSERT_TRUE(out->close(&error));
  EXPECT_EQ(test::readFile(path), (Bytes{1, 2, 3}));
  EXPECT_EQ(test::listDir(dir.path()), std::vector<std::string>{"game.z80"});

  // Whatever stands at a name stays as it was.
  test::writeFile(dir / "file", std::string("earlier"));
  std::filesystem::create_symlink("file", dir / "link");
  std::filesystem::create_symlink("missing", dir / "dangling");
  for (const char* name : {"file", "link", "dangling"}) {
    SCOPED_TRACE(name);
    const std::string at = (dir / name).string();
    error = FileError{};
    EXPECT_EQ(fs().replace(at, noClobber, &error), nullptr);
    EXPECT_EQ(error.err, EEXIST);
    EXPECT_EQ(error.op, FileOp::Create);
    error = FileError{};
    EXPECT_FALSE(fs().canReplace(at, noClobber, &error));
    EXPECT_EQ(error.err, EEXIST);
    EXPECT_TRUE(fs().canReplace(at, OutputRules{}, &error));
  }
  EXPECT_EQ(test::readFile(dir / "file"), test::bytesOf("earlier"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
  EXPECT_TRUE(temporariesIn(dir).empty());

  // A file made at its name goes again after a failure, or when dropped.
  {
    auto dropped = fs().replace((dir / "new.z80").string(), noClobber, &error);
    ASSERT_NE(dropped, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir / "new.z80"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "new.z80"));
  out = fs().replace((dir / "new.z80").string(), noClobber, &error);
  ASSERT_NE(out, nullptr);
  runExitFlushes();
  EXPECT_FALSE(std::filesystem::exists(dir / "new.z80"));
}

// A free name is taken at once by the file itself: no fresh file beside it,
// and nothing left there after a failure or a drop.
TEST(RealFiles, FreeNameIsMadeInPlaceAndGoesAfterAFailure) {
  TempDir dir;
  const std::string path = (dir / "game.z80").string();
  FileError error;
  {
    auto out = fs().replace(path, &error);
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(out->keepsEarlierFile());
    ASSERT_TRUE(out->write(Bytes(10, 1), &error));
    EXPECT_EQ(test::listDir(dir.path()), std::vector<std::string>{"game.z80"});
  }
  EXPECT_TRUE(test::listDir(dir.path()).empty());
  auto out = fs().replace(path, &error);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->close(&error));
  EXPECT_TRUE(out->close(&error));  // closing again changes nothing
  EXPECT_EQ(test::readFile(path), Bytes{});
  // A name already taken goes through a fresh file.
  out = fs().replace(path, &error);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->keepsEarlierFile());
  EXPECT_EQ(temporariesIn(dir).size(), 1u);
}

// Kept as written: where the name was free, what was written stays however
// the output ends; where a file stood, that file stays after a failure.
TEST(RealFiles, KeepWhatWasWrittenWhereTheNameWasFree) {
  const OutputRules keep{.keepWhatWasWritten = true};
  TempDir dir;
  const std::string fresh = (dir / "new.tap").string();
  const std::string earlier = (dir / "old.tap").string();
  test::writeFile(earlier, std::string("earlier"));
  FileError error;
  auto a = fs().replace(fresh, keep, &error);
  auto b = fs().replace(earlier, keep, &error);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(a->write(Bytes{1, 2}, &error));
  ASSERT_TRUE(b->write(Bytes{1, 2}, &error));
  runExitFlushes();  // the end of the program by the failure report or a signal
  EXPECT_EQ(test::readFile(fresh), (Bytes{1, 2}));
  EXPECT_EQ(test::readFile(earlier), test::bytesOf("earlier"));
  EXPECT_TRUE(temporariesIn(dir).empty());
}

// A device, FIFO or socket at an output's name is never replaced; where the
// rules let a device be written in place, the device or FIFO the name leads
// to gets the bytes as it stands.
TEST(RealFiles, DevicesAndFifosAreNeverReplaced) {
  TempDir dir;
  const auto at = [&](const char* name) { return (dir / name).string(); };
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("fifo", dir / "to-fifo");
  std::filesystem::create_symlink("/dev/null", dir / "to-null");
  test::writeFile(dir / "file", std::string("earlier"));
  std::filesystem::create_symlink("file", dir / "to-file");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = at("socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const OutputRules inPlace{.devicesInPlace = true};
  const struct {
    std::string path;
    bool refused;         // with the plain rules
    bool refusedInPlace;  // with devices written in place
  } cases[] = {
      {at("fifo"), true, false},     {"/dev/null", true, false},    {at("socket"), true, true},
      {at("to-fifo"), false, false}, {at("to-null"), false, false},
  };
  for (const auto& c : cases) {
    for (const bool devices : {false, true}) {
      SCOPED_TRACE(c.path + (devices ? ", devices in place" : ""));
      const bool refused = devices ? c.refusedInPlace : c.refused;
      FileError error;
      EXPECT_EQ(fs().canReplace(c.path, devices ? inPlace : OutputRules{}, &error), !refused);
      if (!refused) continue;
      EXPECT_TRUE(error.notRegularFile);
      EXPECT_EQ(error.op, FileOp::Create);
      EXPECT_EQ(systemReason(error), "Not a regular file");
      error = FileError{};
      EXPECT_EQ(fs().replace(c.path, devices ? inPlace : OutputRules{}, &error), nullptr);
      EXPECT_TRUE(error.notRegularFile);
    }
  }
  // Written in place: the FIFO's reader gets the bytes, through the link too.
  const int reader = ::open(at("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FileError error;
  for (const char* name : {"fifo", "to-fifo"}) {
    ASSERT_TRUE(writeWholeFile(fs(), at(name), Bytes{1, 2, 3}, inPlace, &error)) << name;
    unsigned char got[8];
    EXPECT_EQ(::read(reader, got, sizeof got), 3) << name;
  }
  ::close(reader);
  ASSERT_TRUE(writeWholeFile(fs(), "/dev/null", Bytes{1}, inPlace, &error));
  ASSERT_TRUE(writeWholeFile(fs(), at("to-null"), Bytes{1}, inPlace, &error));
  // Without clobbering too, a device is written, never replaced.
  ASSERT_TRUE(writeWholeFile(fs(), at("to-null"), Bytes{1},
                             {.noClobber = true, .devicesInPlace = true}, &error));
  // A link elsewhere is replaced by a file of its own, as ever.
  ASSERT_TRUE(writeWholeFile(fs(), at("to-file"), Bytes{4}, inPlace, &error));
  EXPECT_EQ(test::readFile(dir / "to-file"), Bytes{4});
  EXPECT_EQ(test::readFile(dir / "file"), test::bytesOf("earlier"));
  // Plain rules replace the links, never what they lead to.
  ASSERT_TRUE(writeWholeFile(fs(), at("to-fifo"), Bytes{5}, OutputRules{}, &error));
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "to-fifo")));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_socket(dir / "socket"));
  EXPECT_TRUE(temporariesIn(dir).empty());
  ::close(sock);
}

// The guarded file (the tape a run reads) is never replaced nor written,
// whatever name leads to it.
TEST(RealFiles, TheGuardedFileIsNeverAnOutput) {
  TempDir dir;
  test::writeFile(dir / "t.tap", std::string("tape"));
  std::filesystem::create_hard_link(dir / "t.tap", dir / "hard");
  std::filesystem::create_symlink("t.tap", dir / "soft");
  FileId tape;
  ASSERT_TRUE(fs().idOf((dir / "t.tap").string(), true, &tape));
  const OutputRules guarded{.guarded = std::span(&tape, 1)};
  for (const char* name : {"t.tap", "hard", "soft"}) {
    SCOPED_TRACE(name);
    FileError error;
    EXPECT_EQ(fs().replace((dir / name).string(), guarded, &error), nullptr);
    EXPECT_TRUE(error.guardedFile);
    EXPECT_EQ(systemReason(error), "It is the file being read");
    error = FileError{};
    EXPECT_FALSE(fs().canReplace((dir / name).string(), guarded, &error));
    EXPECT_TRUE(error.guardedFile);
  }
  FileError error;
  EXPECT_TRUE(writeWholeFile(fs(), (dir / "new").string(), Bytes{1}, guarded, &error));
  EXPECT_EQ(test::readFile(dir / "t.tap"), test::bytesOf("tape"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "soft"));
}

// canReplace answers as replace() would, and makes nothing.
TEST(RealFiles, CanReplaceAnswersAsReplaceWould) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  test::writeFile(dir / "file", std::string("x"));
  const struct {
    std::string path;
    int err;  // 0: may be replaced
    int dos;
  } cases[] = {
      {(dir / "new.scl").string(), 0, 0},
      {(dir / "file").string(), 0, 0},
      {(dir / "sub").string(), EISDIR, 5},
      {(dir / "none" / "d.scl").string(), ENOENT, 3},
      {(dir / "file" / "d.scl").string(), ENOTDIR, 3},
      {"", ENOENT, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FileError error;
    EXPECT_EQ(fs().canReplace(c.path, OutputRules{}, &error), c.err == 0);
    if (c.err == 0) continue;
    EXPECT_EQ(error.err, c.err);
    EXPECT_EQ(error.op, FileOp::Create);
    EXPECT_EQ(dosErrorNumber(error), c.dos);
    FileError replaceError;
    EXPECT_EQ(fs().replace(c.path, &replaceError), nullptr);
    EXPECT_EQ(replaceError.err, error.err);
    EXPECT_EQ(dosErrorNumber(replaceError), c.dos);
  }
  EXPECT_EQ(test::listDir(dir.path()), (std::vector<std::string>{"file", "sub"}));
}

// One call writes a whole file: the name gets all of it, or keeps what it held.
TEST(RealFiles, WriteWholeFile) {
  TempDir dir;
  const std::string path = (dir / "game.z80").string();
  test::writeFile(path, std::string("earlier"));
  FileError error;
  ASSERT_TRUE(writeWholeFile(fs(), path, Bytes(3000, 5), OutputRules{}, &error));
  EXPECT_EQ(test::readFile(path), Bytes(3000, 5));
  EXPECT_FALSE(
      writeWholeFile(fs(), (dir / "none" / "x").string(), Bytes{1}, OutputRules{}, &error));
  EXPECT_EQ(error.op, FileOp::Create);
  EXPECT_EQ(error.err, ENOENT);
  EXPECT_TRUE(temporariesIn(dir).empty());
}

// An end signal ends the run at its next look: the output it interrupted,
// made at a free name or beside an earlier file, goes; the earlier file stays.
TEST(RealFilesDeathTest, EndSignalRemovesTheFreshFile) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    for (const bool earlier : {false, true}) {
      TempDir dir;
      const std::string path = (dir / "game.z80").string();
      if (earlier) test::writeFile(path, std::string("earlier"));
      EXPECT_EXIT(
          {
            endRunsOnSignals();
            FileError error;
            auto out = fs().replace(path, &error);
            if (out == nullptr || !out->write(Bytes(100, 7), &error)) std::_Exit(2);
            std::raise(signal);
            endRunIfSignalled();
            std::_Exit(3);
          },
          ::testing::ExitedWithCode(128 + signal), "");
      if (earlier) {
        EXPECT_EQ(test::listDir(dir.path()), std::vector<std::string>{"game.z80"}) << signal;
        EXPECT_EQ(test::readFile(path), test::bytesOf("earlier"));
      } else {
        EXPECT_TRUE(test::listDir(dir.path()).empty()) << signal;
      }
    }
  }
}

// A signal pending at the close keeps the output from its name.
TEST(RealFilesDeathTest, OutputPendingAtASignalIsNotPutInPlace) {
  for (const bool earlier : {false, true}) {
    TempDir dir;
    const std::string path = (dir / "game.z80").string();
    if (earlier) test::writeFile(path, std::string("earlier"));
    EXPECT_EXIT(
        {
          endRunsOnSignals();
          FileError error;
          auto out = fs().replace(path, &error);
          if (out == nullptr || !out->write(Bytes(100, 7), &error)) std::_Exit(2);
          std::raise(SIGTERM);
          if (out->close(&error) || error.err != EINTR) std::_Exit(4);
          std::_Exit(5);
        },
        ::testing::ExitedWithCode(5), "");
    EXPECT_EQ(test::listDir(dir.path()).size(), earlier ? 1u : 0u);
  }
}

TEST(RealFiles, IdentitiesOfNamesAndOpenFiles) {
  TempDir dir;
  const std::string a = (dir / "tape.tap").string();
  test::writeFile(a, std::string("a"));
  std::filesystem::create_symlink(a, dir / "soft");
  std::filesystem::create_hard_link(a, dir / "hard");
  FileId file, soft, softEntry, hard, open;
  ASSERT_TRUE(fs().idOf(a, true, &file));
  ASSERT_TRUE(fs().idOf((dir / "soft").string(), true, &soft));
  ASSERT_TRUE(fs().idOf((dir / "soft").string(), false, &softEntry));
  ASSERT_TRUE(fs().idOf((dir / "hard").string(), false, &hard));
  EXPECT_EQ(soft, file);
  EXPECT_NE(softEntry, file);  // a link is an entry of its own
  EXPECT_EQ(hard, file);
  FileError error;
  auto in = fs().openRead(a, &error);
  ASSERT_NE(in, nullptr);
  ASSERT_TRUE(in->id(&open));
  EXPECT_EQ(open, file);
  EXPECT_FALSE(fs().idOf((dir / "missing").string(), true, &open));
}

// A standard stream has an identity only where it writes to a regular file:
// a device or a pipe has none, so that no name is taken for it.
TEST(RealFiles, StandardStreamIdentityOnlyForARegularFile) {
  TempDir dir;
  const std::string log = (dir / "errors.log").string();
  test::writeFile(log, std::string("kept"));
  FileId logId;
  ASSERT_TRUE(fs().idOf(log, true, &logId));
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const struct {
    const char* what;
    int fd;  // what the stream is made, -1: the regular file
    bool known;
  } cases[] = {
      {"a regular file", -1, true},
      {"the null device", ::open("/dev/null", O_WRONLY), false},
      {"a pipe", pipeEnds[1], false},
  };
  for (const StandardStream stream : {StandardStream::Output, StandardStream::Error}) {
    const int number = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (number == 1 ? ", standard output" : ", standard error"));
      const int fd = c.fd >= 0 ? c.fd : ::open(log.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      const int saved = ::dup(number);
      ::dup2(fd, number);
      FileId id;
      const bool known = fs().standardStreamId(stream, &id);
      ::dup2(saved, number);
      ::close(saved);
      if (c.fd < 0) ::close(fd);
      EXPECT_EQ(known, c.known);
      if (c.known) {
        EXPECT_EQ(id, logId);
      }
    }
  }
  for (const auto& c : cases) {
    if (c.fd >= 0) ::close(c.fd);
  }
  ::close(pipeEnds[0]);
}

}  // namespace
}  // namespace zx
