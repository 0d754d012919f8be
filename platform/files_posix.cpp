// The operating system's files on POSIX: open, read, write, fstat and close,
// with every failure kept as a FileError.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/files.hpp"
#include "platform/internal.hpp"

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
  explicit PosixInputFile(int fd) : fd_(fd) {}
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

  bool close(FileError* error) override { return closeFd(&fd_, error); }

 private:
  int fd_;
};

class PosixOutputFile : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  ~PosixOutputFile() override {
    FileError ignored;
    closeFd(&fd_, &ignored);
  }

  bool write(std::span<const std::uint8_t> bytes, std::size_t* stored, FileError* error) override {
    std::size_t& done = *stored;
    done = 0;
    while (done < bytes.size()) {
      const std::size_t want = std::min(bytes.size() - done, kMaxTransfer);
      const ssize_t n = ::write(fd_, bytes.data() + done, want);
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
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(fd);
      *error = errorOf(EISDIR, FileOp::Open);
      return nullptr;
    }
    return std::make_unique<PosixInputFile>(fd);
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

 private:
  static FileError openError(int err, FileOp op, const std::string& path) {
    FileError error = errorOf(err, op);
    error.directoryMissing = err == ENOENT && directoryMissing(path);
    return error;
  }
};

}  // namespace

FileSystem& realFileSystem() {
  static PosixFileSystem system;
  return system;
}

}  // namespace zx
