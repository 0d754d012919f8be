// The operating system's files on POSIX: open, read, write, fstat and close,
// with every failure kept as a FileError; and outputs written to a fresh file
// that is renamed over their name when complete.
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

FileId idOfStat(const struct stat& info) {
  return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The fresh files of replace() not yet renamed or removed, kept where a
// signal handler can remove them: fixed buffers, no allocation.
constexpr int kMaxTemporaries = 4;
constexpr std::size_t kMaxTemporaryPath = 4096;
char gTemporaries[kMaxTemporaries][kMaxTemporaryPath];
volatile std::sig_atomic_t gTemporaryUsed[kMaxTemporaries];

// Holds back the signals that end a program (and remove the fresh files)
// while a fresh file is made or renamed and its entry in the table changes,
// so that no signal finds a file that is not in the table, or an entry whose
// file is someone else's.
class EndSignalsHeld {
 public:
  EndSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~EndSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Returns the slot that now holds `path`, or -1 when the table is full or
// the path too long for it.
int trackTemporary(const std::string& path) {
  if (path.size() >= kMaxTemporaryPath) return -1;
  for (int slot = 0; slot < kMaxTemporaries; ++slot) {
    if (gTemporaryUsed[slot] != 0) continue;
    std::memcpy(gTemporaries[slot], path.c_str(), path.size() + 1);
    gTemporaryUsed[slot] = 1;
    return slot;
  }
  return -1;
}

void untrackTemporary(int slot) {
  if (slot >= 0) gTemporaryUsed[slot] = 0;
}

// The directory part of `path` with its closing "/", or "" for a bare name.
std::string directoryOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name for a fresh file in `directory` that is unlikely to be taken; the
// exclusive create tells whether it is.
std::string temporaryName(const std::string& directory) {
  static unsigned counter = 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  ++counter;
  char name[64];
  std::snprintf(name, sizeof name, ".zxconv-%ld-%u-%08lx.tmp", static_cast<long>(::getpid()),
                counter, static_cast<unsigned long>(now.tv_nsec) ^ (counter * 2654435761u));
  return directory + name;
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

  bool id(FileId* id) override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return false;
    *id = idOfStat(info);
    return true;
  }

  bool close(FileError* error) override { return closeFd(&fd_, error); }

 private:
  int fd_;
};

// Writes all of `bytes` to `fd`; see OutputFile::write.
bool writeAll(int fd, std::span<const std::uint8_t> bytes, std::size_t* stored, FileError* error) {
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
    return writeAll(fd_, bytes, stored, error);
  }

  bool close(FileError* error) override { return closeFd(&fd_, error); }

 private:
  int fd_;
};

// The output of replace(): a fresh file that becomes `final` when closed.
class PosixReplacingFile : public OutputFile {
 public:
  PosixReplacingFile(int fd, std::string temporary, std::string final, int slot)
      : fd_(fd), temporary_(std::move(temporary)), final_(std::move(final)), slot_(slot) {}
  ~PosixReplacingFile() override { discard(); }

  bool write(std::span<const std::uint8_t> bytes, std::size_t* stored, FileError* error) override {
    if (failed_) {
      *stored = 0;
      *error = failure_;
      return false;
    }
    if (writeAll(fd_, bytes, stored, error)) return true;
    failed_ = true;
    failure_ = *error;
    return false;
  }

  // Closes the fresh file and renames it over the final name; after a failed
  // write, or when either step fails, removes it instead.
  bool close(FileError* error) override {
    if (done_) return true;
    if (failed_) {
      *error = failure_;
      discard();
      return false;
    }
    if (!closeFd(&fd_, error)) {
      discard();
      return false;
    }
    EndSignalsHeld held;
    if (::rename(temporary_.c_str(), final_.c_str()) != 0) {
      *error = errorOf(errno, FileOp::Close);
      discard();
      return false;
    }
    untrackTemporary(slot_);
    done_ = true;
    return true;
  }

 private:
  void discard() {
    if (done_) return;
    FileError ignored;
    closeFd(&fd_, &ignored);
    EndSignalsHeld held;
    ::unlink(temporary_.c_str());
    untrackTemporary(slot_);
    done_ = true;
  }

  int fd_;
  std::string temporary_;
  std::string final_;
  int slot_;
  bool failed_ = false;
  bool done_ = false;
  FileError failure_;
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

  std::unique_ptr<OutputFile> replace(const std::string& path, FileError* error) override {
    // What stands at the name is looked at, never opened: a directory or a
    // file that may not be written is refused as create() would refuse it;
    // anything else (a file, a link, a FIFO) is replaced by the rename.
    struct stat info;
    if (path.empty()) {
      *error = errorOf(ENOENT, FileOp::Create);
      return nullptr;
    }
    if (::lstat(path.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) {
        *error = errorOf(EISDIR, FileOp::Create);
        return nullptr;
      }
      if (S_ISREG(info.st_mode) && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 &&
          (errno == EACCES || errno == EROFS)) {
        *error = errorOf(errno, FileOp::Create);
        return nullptr;
      }
    }
    const std::string directory = directoryOf(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string temporary = temporaryName(directory);
      int fd;
      int slot = -1;
      {
        EndSignalsHeld held;
        do {
          // 0666: the umask decides who else may read and write it.
          fd =
              ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } while (fd < 0 && retryAfter(errno));
        if (fd >= 0) slot = trackTemporary(temporary);
      }
      if (fd < 0 && errno == EEXIST) continue;  // taken: another name
      if (fd < 0) {
        *error = openError(errno, FileOp::Create, path);
        return nullptr;
      }
      if (slot < 0) {
        // More fresh files at once than the table holds: a fault in the program.
        ::close(fd);
        ::unlink(temporary.c_str());
        *error = errorOf(EMFILE, FileOp::Create);
        return nullptr;
      }
      return std::make_unique<PosixReplacingFile>(fd, temporary, path, slot);
    }
    *error = errorOf(EEXIST, FileOp::Create);
    return nullptr;
  }

  bool idOf(const std::string& path, bool followLinks, FileId* id) override {
    struct stat info;
    const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (result != 0) return false;
    *id = idOfStat(info);
    return true;
  }

  bool standardOutputId(FileId* id) override {
    struct stat info;
    if (::fstat(STDOUT_FILENO, &info) != 0) return false;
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

 private:
  static FileError openError(int err, FileOp op, const std::string& path) {
    FileError error = errorOf(err, op);
    error.directoryMissing = err == ENOENT && directoryMissing(path);
    return error;
  }
};

}  // namespace

namespace platform_detail {

void removeTemporaryFiles() {
  // Only unlink: this also runs in a signal handler.
  for (int slot = 0; slot < kMaxTemporaries; ++slot) {
    if (gTemporaryUsed[slot] == 0) continue;
    ::unlink(gTemporaries[slot]);
    gTemporaryUsed[slot] = 0;
  }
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
