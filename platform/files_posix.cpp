// The operating system's files on POSIX: open, read, write, fstat and close,
// with every failure kept as a FileError; and the native calls that the
// outputs of replace() are built on (native_files.hpp).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/files.hpp"
#include "platform/internal.hpp"
#include "platform/native_files.hpp"

namespace zx {
namespace {

// An interrupted call is tried again unless Ctrl+Break interrupted it: then
// the failure goes back to the caller, whose next console call ends the run.
bool retryAfter(int err) {
  return err == EINTR && !platform_detail::breakPending();
}

// Largest count handed to one read or write call.
constexpr std::size_t kMaxTransfer = SSIZE_MAX < 0x40000000 ? SSIZE_MAX : 0x40000000;

// True when the directory that would hold `path` does not exist (or is not a
// directory), which turns "no such file" into "path not found".
bool directoryMissing(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return false;  // the current directory
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  struct stat info;
  return ::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
}

FileError errorOf(int err, FileOp op) {
  return FileError{err, op, false};
}

// The failure of opening or creating `path`.
FileError openError(int err, FileOp op, const std::string& path) {
  FileError error = errorOf(err, op);
  error.directoryMissing = err == ENOENT && directoryMissing(path);
  return error;
}

FileId idOfStat(const struct stat& info) {
  return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool closeFd(int* fd, FileError* error) {
  if (*fd < 0) return true;
  const int result = ::close(*fd);
  const int err = errno;
  *fd = -1;  // the descriptor is released even when close reports a failure
  // Linux closes the descriptor before an EINTR: nothing is left to retry.
  if (result != 0 && err != EINTR) {
    *error = errorOf(err, FileOp::Close);
    return false;
  }
  return true;
}

class PosixInputFile : public InputFile {
 public:
  // `info` is the file's status as the open found it, or null when it could
  // not be taken.
  PosixInputFile(int fd, const struct stat* info)
      : fd_(fd), regular_(info != nullptr && S_ISREG(info->st_mode)), idKnown_(info != nullptr) {
    if (info != nullptr) id_ = idOfStat(*info);
  }
  ~PosixInputFile() override {
    FileError ignored;
    closeFd(&fd_, &ignored);
  }

  bool read(std::span<std::uint8_t> buffer, std::size_t* got, FileError* error) override {
    *got = 0;
    while (*got < buffer.size()) {
      const std::size_t want = std::min(buffer.size() - *got, kMaxTransfer);
      const ssize_t n = ::read(fd_, buffer.data() + *got, want);
      if (n > 0) {
        *got += static_cast<std::size_t>(n);
        // A regular file gives fewer bytes than asked only at its end: no
        // second read is needed to find it.
        if (regular_ && static_cast<std::size_t>(n) < want) return true;
      } else if (n == 0) {
        return true;  // end of file
      } else if (!retryAfter(errno)) {
        *error = errorOf(errno, FileOp::Read);
        return false;
      }
    }
    return true;
  }

  bool size(std::uint64_t* bytes, FileError* error) override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) {
      *error = errorOf(errno, FileOp::Size);
      return false;
    }
    if (S_ISREG(info.st_mode)) {
      *bytes = static_cast<std::uint64_t>(info.st_size);
      return true;
    }
    // A device may still tell its length by a seek to its end; a pipe cannot.
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    const off_t end = here < 0 ? -1 : ::lseek(fd_, 0, SEEK_END);
    if (end < 0) {
      *error = errorOf(errno, FileOp::Size);
      return false;
    }
    if (::lseek(fd_, here, SEEK_SET) < 0) {
      *error = errorOf(errno, FileOp::Size);
      return false;
    }
    *bytes = static_cast<std::uint64_t>(end);
    return true;
  }

  bool id(FileId* id) override {
    if (idKnown_) *id = id_;
    return idKnown_;
  }

  bool close(FileError* error) override { return closeFd(&fd_, error); }

 private:
  int fd_;
  const bool regular_;
  const bool idKnown_;  // an open file's identity never changes
  FileId id_;
};

// Writes all of `bytes` to `fd`; see OutputFile::write.
bool writeAllToFile(int fd, std::span<const std::uint8_t> bytes, std::size_t* stored,
                    FileError* error) {
  std::size_t& done = *stored;
  done = 0;
  while (done < bytes.size()) {
    const std::size_t want = std::min(bytes.size() - done, kMaxTransfer);
    const ssize_t n = ::write(fd, bytes.data() + done, want);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      *error = errorOf(0, FileOp::Write);  // nothing stored, no reason given
      return false;
    } else if (!retryAfter(errno)) {
      *error = errorOf(errno, FileOp::Write);
      return false;
    }
  }
  return true;
}

class PosixOutputFile : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  ~PosixOutputFile() override {
    FileError ignored;
    closeFd(&fd_, &ignored);
  }

  bool write(std::span<const std::uint8_t> bytes, std::size_t* stored, FileError* error) override {
    return writeAllToFile(fd_, bytes, stored, error);
  }

  bool close(FileError* error) override { return closeFd(&fd_, error); }

 private:
  int fd_;
};

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> openRead(const std::string& path, FileError* error) override {
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && retryAfter(errno));
    if (fd < 0) {
      *error = openError(errno, FileOp::Open, path);
      return nullptr;
    }
    // A directory opens for reading here but is no file to read: refuse it
    // at the open, as creating one is refused.
    struct stat info;
    const bool known = ::fstat(fd, &info) == 0;
    if (known && S_ISDIR(info.st_mode)) {
      ::close(fd);
      *error = errorOf(EISDIR, FileOp::Open);
      return nullptr;
    }
    return std::make_unique<PosixInputFile>(fd, known ? &info : nullptr);
  }

  std::unique_ptr<OutputFile> create(const std::string& path, FileError* error) override {
    int fd;
    do {
      // 0666: the umask decides who else may read and write it.
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && retryAfter(errno));
    if (fd < 0) {
      *error = openError(errno, FileOp::Create, path);
      return nullptr;
    }
    return std::make_unique<PosixOutputFile>(fd);
  }

  std::unique_ptr<OutputFile> replace(const std::string& path, const OutputRules& rules,
                                      FileError* error) override {
    return platform_detail::openReplacing(path, rules, error);
  }

  bool canReplace(const std::string& path, const OutputRules& rules, FileError* error) override {
    return platform_detail::checkReplacing(path, rules, error);
  }

  bool idOf(const std::string& path, bool followLinks, FileId* id) override {
    return platform_detail::identityOf(path, followLinks, id);
  }

  bool standardStreamId(StandardStream stream, FileId* id) override {
    const int fd = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *id = idOfStat(info);
    return true;
  }

  bool sameFile(const std::string& a, const std::string& b) override {
    struct stat first, second;
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }

  bool remove(const std::string& path, FileError* error) override {
    if (::unlink(path.c_str()) != 0) {
      *error = errorOf(errno, FileOp::Remove);
      return false;
    }
    return true;
  }

  bool isDirectory(const std::string& path, FileError* error) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
      *error = errorOf(errno, FileOp::Open);
      return false;
    }
    if (!S_ISDIR(info.st_mode)) {
      *error = errorOf(ENOTDIR, FileOp::Open);
      return false;
    }
    return true;
  }
};

}  // namespace

namespace platform_detail {
namespace {

// What a file of `mode` is to an output.
Standing standingOf(mode_t mode) {
  if (S_ISDIR(mode)) return Standing::Directory;
  if (S_ISLNK(mode)) return Standing::Link;
  if (S_ISREG(mode)) return Standing::File;
  if (S_ISCHR(mode) || S_ISFIFO(mode)) return Standing::Device;
  return Standing::Special;
}

}  // namespace

bool lookAt(const std::string& path, bool followLinks, Standing* standing, FileError* error) {
  struct stat info;
  if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
    *standing = Standing::Nothing;  // a lookup that fails shows again at the create
    return true;
  }
  *standing = standingOf(info.st_mode);
  if (*standing == Standing::File) {
    // Replaced by a rename, a file that may not be written would lose its
    // protection: refused as create() would refuse it.
    if (S_ISREG(info.st_mode) && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EROFS)) {
      *error = errorOf(errno, FileOp::Create);
      return false;
    }
  }
  return true;
}

bool identityOf(const std::string& path, bool followLinks, FileId* id) {
  struct stat info;
  if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
    return false;
  }
  *id = idOfStat(info);
  return true;
}

bool openInPlace(const std::string& path, NativeFile* file, bool* gone, FileError* error) {
  *gone = false;
  int fd;
  do {
    // No O_CREAT, no O_TRUNC: what is there is written as it stands. A
    // terminal named this way does not become the controlling one.
    fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && retryAfter(errno));
  if (fd < 0) {
    *error = openError(errno, FileOp::Create, path);
    return false;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || standingOf(info.st_mode) != Standing::Device) {
    ::close(fd);  // replaced since it was looked at
    *gone = true;
    return false;
  }
  *file = fd;
  return true;
}

bool canCreateBeside(const std::string& path, FileError* error) {
  const std::string::size_type slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  struct stat info;
  int err = 0;
  if (::stat(directory.c_str(), &info) != 0) {
    err = errno;
  } else if (!S_ISDIR(info.st_mode)) {
    err = ENOTDIR;
  } else if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    err = errno;
  }
  if (err == 0) return true;
  *error = openError(err, FileOp::Create, path);
  return false;
}

bool createNew(const std::string& path, NativeFile* file, FileError* error) {
  int fd;
  do {
    // 0666: the umask decides who else may read and write it.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && retryAfter(errno));
  if (fd < 0) {
    *error = openError(errno, FileOp::Create, path);
    return false;
  }
  *file = fd;
  return true;
}

bool writeAll(NativeFile file, std::span<const std::uint8_t> bytes, std::size_t* stored,
              FileError* error) {
  return writeAllToFile(static_cast<int>(file), bytes, stored, error);
}

bool closeFile(NativeFile* file, FileError* error) {
  int fd = static_cast<int>(*file);
  const bool closed = closeFd(&fd, error);
  *file = kNoNativeFile;
  return closed;
}

bool renameOver(const std::string& from, const std::string& to, FileError* error) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  *error = errorOf(errno, FileOp::Close);
  return false;
}

void removeName(const std::string& path) {
  ::unlink(path.c_str());
}

std::string freshNameBeside(const std::string& path) {
  static const long process = static_cast<long>(::getpid());
  static unsigned counter = 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  ++counter;
  char name[64];
  std::snprintf(name, sizeof name, ".zxconv-%ld-%u-%08lx.tmp", process, counter,
                static_cast<unsigned long>(now.tv_nsec) ^ (counter * 2654435761u));
  const std::string::size_type slash = path.find_last_of('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

}  // namespace platform_detail

std::string pathInDirectory(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

FileSystem& realFileSystem() {
  static PosixFileSystem system;
  return system;
}

}  // namespace zx
