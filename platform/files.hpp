// The file layer: an interface over the operating system's files, with errors
// kept as values, its real implementation and an in-memory one for tests.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.hpp"

namespace zx {

// The longest path name, in bytes, that the system's file calls take: on
// POSIX PATH_MAX less its terminating NUL (4095 on Linux, 1023 on macOS); on
// Windows 32767, the most its wide-character calls know (a name over the
// classic 259 characters is then refused by the call itself).
#if defined(_WIN32)
inline constexpr std::size_t kLongestPathName = 32767;
#elif defined(PATH_MAX)
inline constexpr std::size_t kLongestPathName = PATH_MAX - 1;
#else
inline constexpr std::size_t kLongestPathName = 4095;
#endif

// A file open for reading, positioned at its start.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `buffer.size()` bytes into `buffer`, stopping early only at
  // the end of the file, and stores the count in `*got`. Returns false with
  // `*error` filled when the system reports a failure (`*got` then holds what
  // did arrive). A read interrupted by Ctrl+Break fails with EINTR.
  virtual bool read(std::span<std::uint8_t> buffer, std::size_t* got, FileError* error) = 0;
  // Stores the file's length in `*bytes`, leaving the position where it is.
  // Returns false with `*error` filled when the length cannot be taken.
  virtual bool size(std::uint64_t* bytes, FileError* error) = 0;
  // Closes the file. Returns false with `*error` filled on failure.
  virtual bool close(FileError* error) = 0;
};

// A file open for writing, positioned at its start (created empty).
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all of `bytes`. Returns false with `*error` filled when not all of
  // them could be stored; what was stored stays in the file.
  virtual bool write(std::span<const std::uint8_t> bytes, FileError* error) = 0;
  // Closes the file, which is when some systems report a full disk. Returns
  // false with `*error` filled on failure.
  virtual bool close(FileError* error) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading, bytes untranslated. Returns null with
  // `*error` filled (op Open) on failure; a directory fails with EISDIR.
  // `directoryMissing` is set for an ENOENT whose directory part is missing.
  virtual std::unique_ptr<InputFile> openRead(const std::string& path, FileError* error) = 0;
  // Creates `path` for writing, or empties it when it exists, readable and
  // writable by its owner (the umask applies). Returns null with `*error`
  // filled (op Create) on failure.
  virtual std::unique_ptr<OutputFile> create(const std::string& path, FileError* error) = 0;
  // True when both paths name one existing file (links followed): writing to
  // one would destroy the other.
  virtual bool sameFile(const std::string& a, const std::string& b) = 0;
  // Removes `path`. Returns false with `*error` filled (op Remove) on failure.
  virtual bool remove(const std::string& path, FileError* error) = 0;
};

// The operating system's files.
FileSystem& realFileSystem();

// Files held in memory, with failures that a test can arrange.
class MemoryFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> openRead(const std::string& path, FileError* error) override;
  std::unique_ptr<OutputFile> create(const std::string& path, FileError* error) override;
  bool sameFile(const std::string& a, const std::string& b) override;
  bool remove(const std::string& path, FileError* error) override;

  // The files and their bytes; tests fill and inspect this directly.
  std::map<std::string, std::vector<std::uint8_t>> files;

  // Opening or creating `path` fails with system error `err`.
  void failOpen(const std::string& path, int err) { openFailures[path] = err; }
  // Writes to `path` store at most `limit` bytes in all, then fail with `err`
  // (0 for a short write with no reason given).
  void limitWrites(const std::string& path, std::size_t limit, int err) {
    writeLimits[path] = {limit, err};
  }
  // Reads of `path` fail with `err` once `limit` bytes have been delivered:
  // a read that asks for bytes past `limit` delivers those before it, then
  // fails (with `err` 0 it stops short, as at the end of the file).
  void failReadsAfter(const std::string& path, std::size_t limit, int err) {
    readFailures[path] = {limit, err};
  }
  // Two names for one file, as a link would give.
  void link(const std::string& alias, const std::string& target) { aliases[alias] = target; }

  struct Limit {
    std::size_t bytes;
    int err;
  };
  std::map<std::string, int> openFailures;
  std::map<std::string, Limit> writeLimits;
  std::map<std::string, Limit> readFailures;
  std::map<std::string, std::string> aliases;

  // The name a path resolves to after aliases.
  std::string resolve(const std::string& path) const;
};

}  // namespace zx
