// The file layer: an interface over the operating system's files, with errors
// kept as values, and its real implementation. The tests' in-memory one is in
// tests/support/memory_files.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/errors.hpp"

namespace zx {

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
  // them could be stored; what was stored stays in the file, and `*stored`
  // gets its count (all of `bytes` on success).
  virtual bool write(std::span<const std::uint8_t> bytes, std::size_t* stored,
                     FileError* error) = 0;
  // As above, for a caller that needs no count.
  bool write(std::span<const std::uint8_t> bytes, FileError* error) {
    std::size_t stored = 0;
    return write(bytes, &stored, error);
  }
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

}  // namespace zx
