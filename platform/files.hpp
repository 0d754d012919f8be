// The file layer: an interface over the operating system's files, with errors
// kept as values, its real implementation and an in-memory one for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.hpp"

namespace zx {

// Which file a name or an open file is: its device and its number there (the
// inode, or the volume and file index). Two equal identities are one file.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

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
  // Writes a new file for `path` without opening what stands at that name:
  // the bytes go to a fresh file in the same directory (made exclusively,
  // never through a link), which a successful close() renames over `path`.
  // So a file, link or FIFO at `path` is replaced whole, never written or
  // followed, and until the close `path` is as it was. A failed write or
  // close, an output dropped without close(), and the end of the program by
  // the failure report, Ctrl+Break or a signal remove the fresh file again.
  // The finished file gets the permissions create() would give (0666 less
  // the umask). Returns null with `*error` filled (op Create) when create()
  // would fail for `path`: a missing or unwritable directory, a directory or
  // a read-only file at the name.
  virtual std::unique_ptr<OutputFile> replace(const std::string& path, FileError* error) = 0;
  // True when both paths name one existing file (links followed): writing to
  // one would destroy the other.
  virtual bool sameFile(const std::string& a, const std::string& b) = 0;
  // Stores the identity of the file `path` names in `*id`: with
  // `followLinks` the file a link leads to, else the directory entry itself
  // (a link is a file of its own then). Returns false when there is none.
  virtual bool idOf(const std::string& path, bool followLinks, FileId* id) = 0;
  // Stores the identity of the file on standard output in `*id`. Returns
  // false when it cannot be told.
  virtual bool standardOutputId(FileId* id) = 0;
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
  std::unique_ptr<OutputFile> replace(const std::string& path, FileError* error) override;
  bool sameFile(const std::string& a, const std::string& b) override;
  bool idOf(const std::string& path, bool followLinks, FileId* id) override;
  bool standardOutputId(FileId* id) override;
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
  // Two names for one file, as a hard link would give (or two spellings of
  // one name on a file system that ignores case): one directory entry.
  void link(const std::string& alias, const std::string& target) { aliases[alias] = target; }
  // A symbolic link: followed as link() is, but an entry of its own.
  void symlink(const std::string& alias, const std::string& target) {
    aliases[alias] = target;
    symbolic.insert(alias);
  }

  struct Limit {
    std::size_t bytes;
    int err;
  };
  std::map<std::string, int> openFailures;
  std::map<std::string, Limit> writeLimits;
  std::map<std::string, Limit> readFailures;
  std::map<std::string, std::string> aliases;
  std::set<std::string> symbolic;  // the aliases that are symbolic links
  // The file that stands for standard output (empty: none).
  std::string standardOutput;
  // How many outputs of replace() are open, not yet closed or dropped.
  int pendingReplacements = 0;

  // The name a path resolves to after aliases.
  std::string resolve(const std::string& path) const;
  // The identity of the file or alias called `name`; a file replaced gets a
  // new one, as a new file would.
  FileId idOfName(const std::string& name);
  // Gives `name` a new identity when it is next asked for.
  void forgetId(const std::string& name);

 private:
  std::map<std::string, std::uint64_t> ids_;
  std::uint64_t nextId_ = 1;
};

}  // namespace zx
