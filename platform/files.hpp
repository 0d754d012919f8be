// The file layer: an interface over the operating system's files, with errors
// kept as values, and its real implementation. The tests' in-memory one is in
// tests/support/memory_files.hpp.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "platform/errors.hpp"

namespace zx {

// Which file a name or an open file is: its device and its number there (the
// inode, or the volume and file index). Two equal identities are one file.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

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
  // Stores the identity of the open file in `*id`. Returns false when the
  // system cannot tell it.
  virtual bool id(FileId* id) = 0;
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
  // True when the file is a fresh one that takes its name only at a
  // successful close: after any failure the file that stood at the name
  // stays as it was (see FileSystem::replace).
  virtual bool keepsEarlierFile() const { return false; }
};

// What an output of FileSystem::replace() may do to what stands at its name.
struct OutputRules {
  // No file or link that stands at the name is ever replaced: the output
  // fails with EEXIST, also for a file that appears there before it is made.
  bool noClobber = false;
  // A character device or FIFO at the name, or where the links at the name
  // lead, is opened and written as it stands (for a name the user gave, as
  // `tar -f /dev/stdout` does). Without it such a file is refused.
  bool devicesInPlace = false;
  // Where the name was free, the file made there keeps what was written to
  // it however the output ends (a damaged source is salvaged that far);
  // where a file stood, that file still stays as it was after a failure.
  bool keepWhatWasWritten = false;
  // Files the output never replaces nor writes (the tapes being read): a
  // name that is one, or leads to one through links, is refused with
  // FileError::guardedFile. Looked at only where the name is taken.
  std::span<const FileId> guarded = {};
};

// The two streams that a program's texts go to.
enum class StandardStream { Output, Error };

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
  // Writes a new file for `path`, complete under that name or not there at
  // all, without writing through what stands at the name:
  //   - a free name is taken by a file made there exclusively (never through
  //     a link), which holds the bytes written so far until the close;
  //   - a file or a symbolic link at the name is replaced whole: the bytes go
  //     to a fresh file in the same directory (made exclusively), which a
  //     successful close() renames over `path`, so that until then `path`
  //     is as it was and a link there is never followed;
  //   - a device, FIFO or socket at the name is never replaced: refused as
  //     notRegularFile, unless `rules.devicesInPlace` has a character device
  //     or FIFO (at the name or where its links lead) written as it stands.
  // A failed write or close, an output dropped without close(), a break or
  // end signal pending at the close, and the end of the program by the
  // failure report, Ctrl+Break or a signal remove the file again (where the
  // name was free and `rules.keepWhatWasWritten`, it is kept as written).
  // A made file gets the permissions create() would give (0666 less the
  // umask). Returns null with `*error` filled (op Create) when create()
  // would fail for `path`: a missing or unwritable directory, a directory or
  // a read-only file at the name; with `rules.noClobber`, EEXIST when a file
  // or link stands at the name.
  virtual std::unique_ptr<OutputFile> replace(const std::string& path, const OutputRules& rules,
                                              FileError* error) = 0;
  // As above, with the rules of a plain replace.
  std::unique_ptr<OutputFile> replace(const std::string& path, FileError* error) {
    return replace(path, OutputRules{}, error);
  }
  // Tells, without making or changing anything, whether replace() with
  // `rules` would be refused for `path` as things stand: returns false with
  // `*error` filled as replace() would fill it for a missing, unwritable or
  // read-only directory, a directory or a read-only file at the name, or
  // (noClobber) anything at the name. For an output that is made only once
  // its bytes are known.
  virtual bool canReplace(const std::string& path, const OutputRules& rules, FileError* error) = 0;
  // True when both paths name one existing file (links followed): writing to
  // one would destroy the other.
  virtual bool sameFile(const std::string& a, const std::string& b) = 0;
  // Stores the identity of the file `path` names in `*id`: with
  // `followLinks` the file a link leads to, else the directory entry itself
  // (a link is a file of its own then). Returns false when there is none.
  virtual bool idOf(const std::string& path, bool followLinks, FileId* id) = 0;
  // Stores in `*id` the identity of the regular file that standard output
  // or standard error writes to. Returns false when the stream is no regular
  // file (a terminal, a pipe, a device), is closed, or cannot be told.
  virtual bool standardStreamId(StandardStream stream, FileId* id) = 0;
  // Removes `path`. Returns false with `*error` filled (op Remove) on failure.
  virtual bool remove(const std::string& path, FileError* error) = 0;
  // True when `path` names a directory (links followed). Returns false with
  // `*error` filled (op Open): ENOENT when nothing is there, ENOTDIR when it
  // is something else.
  virtual bool isDirectory(const std::string& path, FileError* error) = 0;
};

// Writes `bytes` as the whole of the file `path`, through replace() with
// `rules`: the name gets the complete file or keeps what it held. Returns
// false with `*error` filled by the first step that failed: op Create when
// the file could not be made, else a write or the close (where a full disk
// may first show).
bool writeWholeFile(FileSystem& files, const std::string& path, std::span<const std::uint8_t> bytes,
                    const OutputRules& rules, FileError* error);
// As above, for a file that is the `parts` one after another, written as
// they stand, with no copy of them put together first.
bool writeWholeFile(FileSystem& files, const std::string& path,
                    std::span<const std::span<const std::uint8_t>> parts, const OutputRules& rules,
                    FileError* error);

// Returns the path of the file `name` inside `directory`: one separator
// between the two, none added where `directory` already ends in one (or, on
// Windows, in a drive's ":").
std::string pathInDirectory(const std::string& directory, const std::string& name);

// The operating system's files.
FileSystem& realFileSystem();

}  // namespace zx
