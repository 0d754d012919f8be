// The files a run of the tape splitter has written, so that a later pair
// never replaces one of them. Two pairs' names can be one only when their
// counter characters are equal, or equal but for letter case: pairs 241
// apart, when the counter comes round, or "A".."Y" against "a".."y" on a
// file system that ignores case (or a link planted between the two names).
// A name is kept as one 64-bit word in a table of bounded size, so that the
// memory used does not grow with the tape: a small table for a short tape,
// which gives way, once it fills, to the one of the table's full size. Only
// the files whose names the
// table cannot hold (past its last slot, or a name no word stands for) are
// kept by the identity of the file written, a set that grows with them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files.hpp"
#include "reelcut/pair_names.hpp"

namespace zx {

// Names the table holds before it is full: 85% of its 2^18 words (2 MiB).
inline constexpr std::size_t kWrittenFilesSlots = std::size_t{1} << 18;
inline constexpr std::size_t kWrittenFilesMost = kWrittenFilesSlots / 100 * 85;
// The words of the table a run starts with (8 KiB): a tape of up to 870
// names touches no more memory than that.
inline constexpr std::size_t kWrittenFilesFirstSlots = std::size_t{1} << 10;

class WrittenFiles {
 public:
  // `slots` is a power of two; tests make small tables to fill them.
  explicit WrittenFiles(std::size_t slots = kWrittenFilesSlots);

  // True when writing the pair named `names`, at `path` (its file name with
  // the run's directory, if any, before it), would replace a file this run
  // has written: an earlier name that is the same, or one whose directory
  // entry `files` finds to be the entry at `path` (the same but for letter
  // case where case is ignored, or a hard link planted between the two).
  // Entries are compared as they stand, links not followed: a symbolic link
  // at a name is replaced by that pair's own file. A name the table cannot
  // hold counts as taken when the entry at `path` is a file this run wrote
  // (add() with the file system kept its identity), and only then.
  bool wouldReplace(FileSystem& files, const PairNames& names, const std::string& path);
  // As above, for a run in the current directory.
  bool wouldReplace(FileSystem& files, const PairNames& names) {
    return wouldReplace(files, names, names.fileName);
  }
  // Records the pair named `names` as written, at `path` in `files`: where
  // the table cannot hold the name, by the identity of the file there.
  void add(FileSystem& files, const PairNames& names, const std::string& path);
  // Records the pair named `names` as written, where the table holds it.
  void add(const PairNames& names);

 private:
  struct FreeSlots {
    void operator()(std::uint64_t* slots) const { std::free(slots); }
  };
  // Whether other names lead to the directory entry at one path, which is
  // looked up only once a name must be compared with it: most pairs meet no
  // earlier name of their folded form.
  class SameEntry {
   public:
    SameEntry(FileSystem& files, const std::string& path) : files_(files), path_(path) {}
    // True when an entry stands at the path.
    bool exists();
    // True when the entry at `other` is the one at the path.
    bool operator()(const std::string& other);

   private:
    FileSystem& files_;
    const std::string& path_;
    FileId entry_;
    std::optional<bool> found_;
  };
  // The word for a name; 0 for a name that none can stand for (a base name
  // other than the run's one), which is then never found and never held.
  std::uint64_t keyOf(const NameParts& parts) const;
  // The name a word stands for.
  NameParts partsOf(std::uint64_t key) const;
  std::size_t home(std::uint64_t folded) const;
  // True when the table holds the word `key`, or a word of the same folded
  // form whose file, in `directory`, is the entry `sameEntry` looks for.
  bool heldOrLinked(std::uint64_t key, std::string_view directory, SameEntry& sameEntry) const;
  // Takes the base name of the run from the first pair whose name is not
  // from the tape.
  void learnBase(const NameParts& parts);

  // True when the table cannot hold the word `key` (0, or past its last slot).
  bool beyondTable(std::uint64_t key) const { return key == 0 || full_; }

  // Moves the words into a table of `slots` words.
  void growTo(std::size_t slots);

  std::size_t slotsAtMost_;  // the full size of the table
  std::size_t mask_;         // of the table in use
  std::size_t grownAt_;      // the count at which it gives way to the full one
  std::size_t most_;
  std::size_t count_ = 0;
  bool full_ = false;
  // Zeroed by the system as it is first touched: a short tape uses a few
  // pages of it.
  std::unique_ptr<std::uint64_t[], FreeSlots> slots_;
  // Positions 1 to 7 of the names when they come from a base name given by
  // the user: the same for every pair of the run.
  bool haveBase_ = false;
  std::array<std::uint8_t, kOutputNameChars> base_{};
  // The files written whose names the table cannot hold, by identity.
  std::set<std::pair<std::uint64_t, std::uint64_t>> beyond_;
};

}  // namespace zx
