// The same-run guard of the tape splitter against the plain rule it keeps
// (an earlier name that is the same, or whose directory entry the file
// system takes for the same one), over names that collide often, on file
// systems that heed and that ignore case; and what it does once its table is
// full.
#include "reelcut/written_files.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/reelcut/tape_builder.hpp"
#include "tests/support/memory_files.hpp"

namespace zx {
namespace {

// The settings of a run: numbered names, from the tape or from `customName`.
SplitSettings settingsOf(bool customNamed, const std::string& customName) {
  SplitSettings settings;  // field by field: a field added later keeps its default
  settings.tapeName = "t.tap";
  settings.customNamed = customNamed;
  settings.customName = customName;
  return settings;
}

// The names of the first `count` pairs of a run over code files named "n":
// pair 10 is "n______A.$C", pair 35 "n______a.$C".
std::vector<PairNames> codeFileNames(int count) {
  const SplitSettings settings = settingsOf(false, "");
  NameCounter counter;
  std::vector<PairNames> names;
  for (int pair = 0; pair < count; ++pair) {
    names.push_back(makeNames(test::tapeHeader(3, "n"), settings, counter));
  }
  return names;
}

std::string lowerCase(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return name;
}

// Files in memory on a file system that may ignore letter case: a name
// leads to the entry of any file whose name differs from it only in case.
class CaseFiles : public MemoryFileSystem {
 public:
  explicit CaseFiles(bool ignoreCase) : ignoreCase_(ignoreCase) {}
  bool idOf(const std::string& path, bool followLinks, FileId* id) override {
    return MemoryFileSystem::idOf(ignoreCase_ ? stored(path) : path, followLinks, id);
  }

 private:
  std::string stored(const std::string& name) const {
    for (const auto& [file, bytes] : files) {
      if (lowerCase(file) == lowerCase(name)) return file;
    }
    return name;
  }
  bool ignoreCase_;
};

// The rule as it reads: every earlier name, grouped by its lower-case form;
// a name is taken when it is one of them or leads to the same directory
// entry.
class PlainRule {
 public:
  bool wouldReplace(FileSystem& files, const std::string& name) const {
    const auto group = byFolded_.find(lowerCase(name));
    if (group == byFolded_.end()) return false;
    for (const std::string& earlier : group->second) {
      if (earlier == name) return true;
      FileId first, second;
      if (files.idOf(earlier, false, &first) && files.idOf(name, false, &second) &&
          first == second) {
        return true;
      }
    }
    return false;
  }
  void add(const std::string& name) { byFolded_[lowerCase(name)].push_back(name); }

 private:
  std::map<std::string, std::vector<std::string>> byFolded_;
};

TEST(WrittenFiles, RefusesExactlyWhatThePlainRuleRefuses) {
  const char* letters = "aAzZ_0";
  for (const bool ignoreCase : {false, true}) {
    for (const bool customNamed : {false, true}) {
      SCOPED_TRACE(std::string(ignoreCase ? "ignoring case" : "heeding case") +
                   (customNamed ? ", base name" : ", tape names"));
      std::mt19937 random(7);
      CaseFiles files(ignoreCase);
      const SplitSettings settings = settingsOf(customNamed, "Ab/%x");
      NameCounter counter;
      WrittenFiles table;
      PlainRule rule;
      std::size_t refused = 0;
      for (int pair = 0; pair < 3000; ++pair) {
        // Two characters of six, the rest fixed: names come round often.
        std::string name = "..x_Zz9";
        name[0] = letters[random() % 6];
        name[1] = letters[random() % 6];
        const std::uint8_t types[] = {0, 3, 1};
        const PairNames names =
            makeNames(test::tapeHeader(types[random() % 3], name), settings, counter);
        const bool expected = rule.wouldReplace(files, names.fileName);
        ASSERT_EQ(table.wouldReplace(files, names), expected) << pair << " " << names.fileName;
        if (expected) {
          ++refused;
          continue;
        }
        files.files[names.fileName] = {};
        rule.add(names.fileName);
        table.add(names);
      }
      // The run met both outcomes many times.
      EXPECT_GT(refused, 100u);
      EXPECT_LT(refused, 2900u);
    }
  }
}

// The files of a disk image, whose type bytes may be any byte: those a name
// cannot carry as they stand ("%XX") are told apart and found again as well.
TEST(WrittenFiles, DiskFilesOfEveryTypeAsThePlainRuleHasThem) {
  const char* letters = "aAzZ_0";
  const std::uint8_t types[] = {'D', 'd', 0x00, ' ', 0xE9};
  for (const bool ignoreCase : {false, true}) {
    SCOPED_TRACE(ignoreCase ? "ignoring case" : "heeding case");
    std::mt19937 random(11);
    CaseFiles files(ignoreCase);
    const SplitSettings settings = settingsOf(false, "");
    NameCounter counter;
    WrittenFiles table;
    PlainRule rule;
    std::size_t refused = 0;
    for (int file = 0; file < 3000; ++file) {
      TrdosDescriptor descriptor;
      descriptor.name = {'.', '.', 'x', '_', 'Z', 'z', '9', ' '};
      descriptor.name[0] = static_cast<std::uint8_t>(letters[random() % 6]);
      descriptor.name[1] = static_cast<std::uint8_t>(letters[random() % 6]);
      descriptor.type = types[random() % std::size(types)];
      const PairNames names = makeDiskNames(descriptor, settings, counter);
      const bool expected = rule.wouldReplace(files, names.fileName);
      ASSERT_EQ(table.wouldReplace(files, names), expected) << file << " " << names.fileName;
      if (expected) {
        ++refused;
        continue;
      }
      files.files[names.fileName] = {};
      rule.add(names.fileName);
      table.add(names);
    }
    EXPECT_GT(refused, 100u);
    EXPECT_LT(refused, 2900u);
  }
}

TEST(WrittenFiles, AFileOfTheRunIsFoundThroughALinkPlantedAtALaterName) {
  MemoryFileSystem files;
  WrittenFiles table;
  const std::vector<PairNames> names = codeFileNames(35);
  // Pair 35's name as a link to pair 10's file.
  files.files[names[9].fileName] = {};
  table.add(names[9]);
  EXPECT_FALSE(table.wouldReplace(files, names[34]));
  // A symbolic link is an entry of its own: the pair's file replaces it.
  files.symlink(names[34].fileName, names[9].fileName);
  EXPECT_FALSE(table.wouldReplace(files, names[34]));
  FileError error;
  ASSERT_TRUE(files.remove(names[34].fileName, &error));
  files.link(names[34].fileName, names[9].fileName);
  EXPECT_TRUE(table.wouldReplace(files, names[34]));
}

TEST(WrittenFiles, NamesInADirectoryAreComparedThere) {
  CaseFiles files(true);
  WrittenFiles table;
  const std::vector<PairNames> names = codeFileNames(35);
  // "n______A.$C" written in d/; "n______a.$C" is the same file there, and
  // a file of that name in the current directory is no file of the run.
  files.files["d/" + names[9].fileName] = {};
  table.add(names[9]);
  files.files[names[34].fileName] = {};
  EXPECT_TRUE(table.wouldReplace(files, names[34], "d/" + names[34].fileName));
  EXPECT_FALSE(table.wouldReplace(files, names[34], "e/" + names[34].fileName));
}

// Past a full table, a run still knows the files it wrote, by their
// identities: those are refused again; a file from before the run is not
// taken for one of them, and is replaced.
TEST(WrittenFiles, AFullTableTakesOnlyTheFilesThisRunWroteAsTaken) {
  MemoryFileSystem files;
  const SplitSettings settings = settingsOf(false, "");
  NameCounter counter;
  WrittenFiles table(64);  // holds no name: 85 for each whole hundred of slots, so full at once
  std::vector<PairNames> written;
  for (int pair = 0; pair < 100; ++pair) {
    const PairNames names =
        makeNames(test::tapeHeader(3, "p" + std::to_string(pair)), settings, counter);
    ASSERT_FALSE(table.wouldReplace(files, names)) << pair;
    files.files[names.fileName] = {};
    table.add(files, names, names.fileName);
    written.push_back(names);
  }
  // Held or not, every name written is refused again.
  for (const PairNames& names : written) EXPECT_TRUE(table.wouldReplace(files, names));
  // A name no file holds is free, and so is one a file from before the run
  // holds, full table or not.
  const PairNames fresh = makeNames(test::tapeHeader(3, "fresh"), settings, counter);
  EXPECT_FALSE(table.wouldReplace(files, fresh));
  files.files[fresh.fileName] = {};
  EXPECT_FALSE(table.wouldReplace(files, fresh));
  WrittenFiles roomy;
  EXPECT_FALSE(roomy.wouldReplace(files, fresh));
  // Once this run has written it, it is taken.
  table.add(files, fresh, fresh.fileName);
  EXPECT_TRUE(table.wouldReplace(files, fresh));
}

// The table of a run holds kWrittenFilesMost names and not one more: each of
// them is refused again though no file holds it, the next is not held.
TEST(WrittenFiles, TheTableHoldsItsMostNamesAndNoMore) {
  MemoryFileSystem files;  // no file at all: only what the table holds is refused
  const SplitSettings settings = settingsOf(false, "");
  NameCounter counter;
  WrittenFiles table;
  std::vector<PairNames> names;
  for (std::size_t pair = 0; pair <= kWrittenFilesMost; ++pair) {
    names.push_back(makeNames(test::tapeHeader(3, "p" + std::to_string(pair)), settings, counter));
    table.add(names.back());
  }
  std::size_t held = 0;
  for (std::size_t pair = 0; pair < kWrittenFilesMost; ++pair) {
    if (table.wouldReplace(files, names[pair])) ++held;
  }
  EXPECT_EQ(held, kWrittenFilesMost);
  EXPECT_FALSE(table.wouldReplace(files, names[kWrittenFilesMost]));
}

}  // namespace
}  // namespace zx
