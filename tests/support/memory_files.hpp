// Files held in memory for the tests, fuzz targets and benchmarks, with
// failures that they can arrange. No program links this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace zx {

// Files held in memory, with failures that a test can arrange.
class MemoryFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> openRead(const std::string& path, FileError* error) override;
  std::unique_ptr<OutputFile> create(const std::string& path, FileError* error) override;
  using FileSystem::replace;
  std::unique_ptr<OutputFile> replace(const std::string& path, const OutputRules& rules,
                                      FileError* error) override;
  bool canReplace(const std::string& path, const OutputRules& rules, FileError* error) override;
  bool sameFile(const std::string& a, const std::string& b) override;
  bool idOf(const std::string& path, bool followLinks, FileId* id) override;
  bool standardStreamId(StandardStream stream, FileId* id) override;
  bool remove(const std::string& path, FileError* error) override;
  bool isDirectory(const std::string& path, FileError* error) override;

  // The files and their bytes; tests fill and inspect this directly.
  std::map<std::string, std::vector<std::uint8_t>> files;
  // The directories there are, by name; a file inside one is named
  // "directory/name" in `files`.
  std::set<std::string> directories;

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
  // Closing `path` (read or written) fails with system error `err`; what was
  // written stays in the file.
  void failClose(const std::string& path, int err) { closeFailures[path] = err; }
  // Two names for one file, as a hard link would give (or two spellings of
  // one name on a file system that ignores case): one directory entry.
  void link(const std::string& alias, const std::string& target) { aliases[alias] = target; }
  // A symbolic link: followed as link() is, but an entry of its own.
  void symlink(const std::string& alias, const std::string& target) {
    aliases[alias] = target;
    symbolic.insert(alias);
  }
  // What stands at a name and is no regular file, as the system tells them
  // apart for an output: a character device or FIFO, which an output whose
  // rules have devicesInPlace writes as it stands (at the name, or where a
  // symbolic link there leads), and anything else (a socket, a block device).
  enum class Special { Device, Other };
  // Plants `kind` at `path`. replace() refuses it (FileError::notRegularFile)
  // but for a Device written in place, whose bytes go to inPlace[path];
  // read, it holds nothing, as /dev/null.
  void special(const std::string& path, Special kind) { specials[path] = kind; }

  struct Limit {
    std::size_t bytes;
    int err;
  };
  std::map<std::string, int> openFailures;
  std::map<std::string, Limit> writeLimits;
  std::map<std::string, Limit> readFailures;
  std::map<std::string, std::string> aliases;
  std::map<std::string, int> closeFailures;
  std::set<std::string> symbolic;  // the aliases that are symbolic links
  std::map<std::string, Special> specials;
  // What outputs wrote to each device in place, in order.
  std::map<std::string, std::vector<std::uint8_t>> inPlace;
  // The files that stand for standard output and standard error (empty:
  // none, or no regular file).
  std::string standardOutput;
  std::string standardError;
  // How many outputs of replace() are open, not yet closed or dropped.
  int pendingReplacements = 0;

  // True when a file, a link, a directory or a special file stands at `path`.
  bool standsAt(const std::string& path) const;
  // The name a path resolves to after aliases.
  std::string resolve(const std::string& path) const;
  // Returns false with `*error` filled when closing the file `name`, opened
  // as `asked`, is arranged to fail.
  bool closeFails(const std::string& name, const std::string& asked, FileError* error) const;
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
