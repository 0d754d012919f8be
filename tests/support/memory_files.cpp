// Files held in memory for tests, with failures a test can arrange.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "tests/support/memory_files.hpp"

namespace zx {
namespace {

// Reads the live bytes of one file of the map, so that a file emptied or
// rewritten while open reads as it is now.
class MemoryInputFile : public InputFile {
 public:
  // A failure arranged for the path as asked wins over one for the name it resolves to. It is
  // copied now, so later changes to the map do not touch an open file.
  MemoryInputFile(MemoryFileSystem* system, std::string name, const std::string& asked)
      : system_(system), name_(std::move(name)), asked_(asked) {
    if (auto it = system->readFailures.find(asked); it != system->readFailures.end()) {
      failure_ = it->second;
    } else if (auto it2 = system->readFailures.find(name_); it2 != system->readFailures.end()) {
      failure_ = it2->second;
    }
  }

  // Gives what lies before the failure point together with the error. With a failure at 10 and
  // reads of 8, the first gives 8 bytes, and the second gives 2 and fails.
  bool read(std::span<std::uint8_t> buffer, std::size_t* got, FileError* error) override {
    *got = 0;
    const std::vector<std::uint8_t>* bytes = content();
    const std::size_t size = bytes == nullptr ? 0 : bytes->size();
    std::size_t end = std::min(size, position_ + buffer.size());
    const bool fails = failure_.has_value() && position_ + buffer.size() > failure_->bytes;
    // The failure point may already lie behind the position; the end must then not move back
    // before it.
    if (fails) end = std::min(end, std::max(position_, failure_->bytes));
    // A file that shrank or vanished while open can end before the position. The check keeps the
    // subtraction from wrapping and a null content from being read.
    if (end > position_) {
      std::memcpy(buffer.data(), bytes->data() + position_, end - position_);
      *got = end - position_;
      position_ = end;
    }
    // An arranged error of 0 makes a short read that still succeeds, as if the data just ended
    // there.
    if (fails && failure_->err != 0) {
      *error = FileError{failure_->err, FileOp::Read, false};
      return false;
    }
    return true;
  }

  // A file gone from the map counts as empty, not as an error.
  bool size(std::uint64_t* bytes, FileError*) override {
    const std::vector<std::uint8_t>* data = content();
    *bytes = data == nullptr ? 0 : data->size();
    return true;
  }

  bool id(FileId* id) override {
    *id = system_->idOfName(name_);
    return true;
  }

  bool close(FileError* error) override { return system_->closeFails(name_, asked_, error); }

 private:
  // Looked up afresh at each use, since a pointer kept between calls would dangle once the file is
  // removed from the map.
  const std::vector<std::uint8_t>* content() const {
    auto it = system_->files.find(name_);
    return it == system_->files.end() ? nullptr : &it->second;
  }

  MemoryFileSystem* system_;
  std::string name_;
  std::string asked_;
  std::size_t position_ = 0;
  std::optional<MemoryFileSystem::Limit> failure_;
};

// Writes go straight into the live file, so what was stored before a failure remains there.
class MemoryOutputFile : public OutputFile {
 public:
  MemoryOutputFile(MemoryFileSystem* system, std::string name, const std::string& asked)
      : system_(system), name_(std::move(name)), asked_(asked) {
    if (auto it = system->writeLimits.find(asked); it != system->writeLimits.end()) {
      limit_ = it->second;
    } else if (auto it2 = system->writeLimits.find(name_); it2 != system->writeLimits.end()) {
      limit_ = it2->second;
    }
  }

  bool write(std::span<const std::uint8_t> bytes, std::size_t* stored, FileError* error) override {
    std::size_t take = bytes.size();
    // With a limit of 10 and 8 bytes written, a write of 5 stores 2 and fails. Any later write
    // that is not empty stores 0 and fails again.
    const bool fails = limit_.has_value() && written_ + take > limit_->bytes;
    if (fails) take = limit_->bytes > written_ ? limit_->bytes - written_ : 0;
    // The entry is made anew if the file was removed while open.
    std::vector<std::uint8_t>& file = system_->files[name_];
    file.insert(file.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    written_ += take;
    *stored = take;
    if (fails) {
      *error = FileError{limit_->err, FileOp::Write, false};
      return false;
    }
    return true;
  }

  bool close(FileError* error) override { return system_->closeFails(name_, asked_, error); }

 private:
  MemoryFileSystem* system_;
  std::string name_;
  std::string asked_;
  std::size_t written_ = 0;
  std::optional<MemoryFileSystem::Limit> limit_;
};

// The output of replace() at a device written as it stands: every write goes
// to the device at once, and nothing is undone.
class MemoryDeviceFile : public OutputFile {
 public:
  MemoryDeviceFile(MemoryFileSystem* system, std::string name)
      : system_(system), name_(std::move(name)) {}

  bool write(std::span<const std::uint8_t> bytes, std::size_t* stored, FileError*) override {
    // Kept apart from the ordinary files, so a test can tell bytes sent to a device from a file
    // put in its place.
    std::vector<std::uint8_t>& device = system_->inPlace[name_];
    device.insert(device.end(), bytes.begin(), bytes.end());
    *stored = bytes.size();
    return true;
  }

  bool close(FileError* error) override { return system_->closeFails(name_, name_, error); }

 private:
  MemoryFileSystem* system_;
  std::string name_;
};

// The output of replace(): the bytes are held apart and become the file at
// the name, in place of whatever stood there, only when closed after whole
// writes; or, kept as written where the name was free, whenever it ends.
class MemoryReplacingFile : public OutputFile {
 public:
  // Members are initialized in the order they are declared, so path_ is set before standsAt looks
  // at it; the parameter has been moved from by then. earlier_ is settled here, so a file that
  // appears later does not change keep_.
  MemoryReplacingFile(MemoryFileSystem* system, std::string path, const OutputRules& rules)
      : system_(system),
        path_(std::move(path)),
        noClobber_(rules.noClobber),
        earlier_(system->standsAt(path_)),
        keep_(rules.keepWhatWasWritten && !earlier_) {
    if (auto it = system->writeLimits.find(path_); it != system->writeLimits.end()) {
      limit_ = it->second;
    }
    // Counts the replacements still alive; the destructor takes each one off again.
    ++system_->pendingReplacements;
  }
  ~MemoryReplacingFile() override {
    // Dropped without a close, the output leaves no trace unless the name was free and the rules
    // keep what was written.
    if (!closed_ && keep_) system_->files[path_] = std::move(bytes_);
    --system_->pendingReplacements;
  }

  bool keepsEarlierFile() const override { return earlier_; }

  bool write(std::span<const std::uint8_t> bytes, std::size_t* stored, FileError* error) override {
    *stored = 0;
    // The first failure sticks: later writes store nothing and repeat it, and close reports it
    // too.
    if (failed_) {
      *error = failure_;
      return false;
    }
    std::size_t take = bytes.size();
    const bool fails = limit_.has_value() && bytes_.size() + take > limit_->bytes;
    if (fails) take = limit_->bytes > bytes_.size() ? limit_->bytes - bytes_.size() : 0;
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    *stored = take;
    if (fails) {
      failed_ = true;
      failure_ = FileError{limit_->err, FileOp::Write, false};
      *error = failure_;
      return false;
    }
    return true;
  }

  bool close(FileError* error) override {
    if (closed_) return true;
    // Set before the outcome is known, so that neither a second close nor the destructor stores
    // the bytes again after they were moved away.
    closed_ = true;
    if (failed_) {
      *error = failure_;
      // The written part is kept even though the close reports failure.
      if (keep_) system_->files[path_] = std::move(bytes_);
      return false;
    }
    // A failed close leaves the name as it was: the fresh file is dropped.
    if (!system_->closeFails(path_, path_, error)) {
      if (keep_) system_->files[path_] = std::move(bytes_);
      return false;
    }
    // What appeared at the name meanwhile is kept, where nothing may be replaced.
    if (noClobber_ && system_->standsAt(path_)) {
      *error = FileError{EEXIST, FileOp::Create, false};
      return false;
    }
    system_->aliases.erase(path_);  // a link at the name is replaced, not followed
    system_->symbolic.erase(path_);
    system_->files[path_] = std::move(bytes_);
    // The new file gets a fresh identity when next asked for, as a file renamed over another has
    // its own.
    system_->forgetId(path_);
    return true;
  }

 private:
  MemoryFileSystem* system_;
  std::string path_;
  const bool noClobber_;
  const bool earlier_;  // a file or link stood at the name
  const bool keep_;     // what was written stays, whatever the end
  std::vector<std::uint8_t> bytes_;
  std::optional<MemoryFileSystem::Limit> limit_;
  bool failed_ = false;
  bool closed_ = false;
  FileError failure_;
};

}  // namespace

// Returns true when the close succeeds and false when a failure was arranged, so callers pass the
// result on as their own. The path as asked is looked up before the resolved name.
bool MemoryFileSystem::closeFails(const std::string& name, const std::string& asked,
                                  FileError* error) const {
  auto failure = closeFailures.find(asked);
  if (failure == closeFailures.end()) failure = closeFailures.find(name);
  if (failure == closeFailures.end()) return true;
  *error = FileError{failure->second, FileOp::Close, false};
  return false;
}

// A name gets its number at the first request and keeps it until forgotten. Numbers only go up, so
// a forgotten one is not given to another name.
FileId MemoryFileSystem::idOfName(const std::string& name) {
  auto [it, added] = ids_.try_emplace(name, nextId_);
  if (added) ++nextId_;
  return FileId{0, it->second};
}

void MemoryFileSystem::forgetId(const std::string& name) {
  ids_.erase(name);
}

// Follows both hard and symbolic links, which share the alias map. The name returned need not
// exist.
std::string MemoryFileSystem::resolve(const std::string& path) const {
  std::string name = path;
  // A bounded walk, so that a loop of aliases ends (as ELOOP would).
  for (int hops = 0; hops < 16; ++hops) {
    auto it = aliases.find(name);
    if (it == aliases.end()) break;
    name = it->second;
  }
  return name;
}

std::unique_ptr<InputFile> MemoryFileSystem::openRead(const std::string& path, FileError* error) {
  const std::string name = resolve(path);
  auto failure = openFailures.find(path);
  if (failure == openFailures.end()) failure = openFailures.find(name);
  // Checked before the file is looked for, so a test can arrange an error even for a name that
  // holds nothing.
  if (failure != openFailures.end()) {
    *error = FileError{failure->second, FileOp::Open, false};
    return nullptr;
  }
  // A special name opens too; with no entry among the files it reads as empty.
  if (files.find(name) == files.end() && specials.count(name) == 0) {
    *error = FileError{ENOENT, FileOp::Open, false};
    return nullptr;
  }
  return std::make_unique<MemoryInputFile>(this, name, path);
}

std::unique_ptr<OutputFile> MemoryFileSystem::create(const std::string& path, FileError* error) {
  const std::string name = resolve(path);
  auto failure = openFailures.find(path);
  if (failure == openFailures.end()) failure = openFailures.find(name);
  if (failure != openFailures.end()) {
    *error = FileError{failure->second, FileOp::Create, false};
    return nullptr;
  }
  // Empties the file at the moment of opening, or makes it. Since the name is resolved, a link
  // leads to its target here, unlike in replace().
  files[name].clear();
  return std::make_unique<MemoryOutputFile>(this, name, path);
}

// Refusals come in a set order: an arranged failure, a guarded file, a special file, then a name
// already taken. The name itself changes only when the output ends.
std::unique_ptr<OutputFile> MemoryFileSystem::replace(const std::string& path,
                                                      const OutputRules& rules, FileError* error) {
  if (auto failure = openFailures.find(path); failure != openFailures.end()) {
    *error = FileError{failure->second, FileOp::Create, false};
    return nullptr;
  }
  // Links are followed, so a guarded file is recognized under another name. There is no system
  // error to give, hence 0 and a flag that carries the reason.
  if (FileId at; !rules.guarded.empty() && idOf(path, true, &at) &&
                 std::find(rules.guarded.begin(), rules.guarded.end(), at) != rules.guarded.end()) {
    *error = FileError{0, FileOp::Create, false};
    error->guardedFile = true;
    return nullptr;
  }
  // A link leads an output to a device only where devices are written in
  // place; elsewhere the link itself is replaced.
  std::string led = path;
  // Only a symbolic link is followed, and only to a device. A link to anything else leaves led as
  // the path itself.
  if (rules.devicesInPlace && symbolic.count(path) != 0) {
    const auto end = specials.find(resolve(path));
    if (end != specials.end() && end->second == Special::Device) led = end->first;
  }
  if (auto special = specials.find(led); special != specials.end()) {
    if (rules.devicesInPlace && special->second == Special::Device) {
      return std::make_unique<MemoryDeviceFile>(this, led);
    }
    *error = FileError{0, FileOp::Create, false};
    error->notRegularFile = true;
    return nullptr;
  }
  if (rules.noClobber && standsAt(path)) {
    *error = FileError{EEXIST, FileOp::Create, false};
    return nullptr;
  }
  return std::make_unique<MemoryReplacingFile>(this, path, rules);
}

bool MemoryFileSystem::canReplace(const std::string& path, const OutputRules& rules,
                                  FileError* error) {
  return replace(path, rules, error) != nullptr;  // dropped at once: nothing changes
}

// Looks at the name alone without following it, so a link whose target is missing still counts as
// standing there.
bool MemoryFileSystem::standsAt(const std::string& path) const {
  return files.count(path) != 0 || aliases.count(path) != 0 || directories.count(path) != 0 ||
         specials.count(path) != 0;
}

// For a hard link b to a, both modes give the identity of a. For a symbolic link, followLinks
// decides between the target and the link itself.
bool MemoryFileSystem::idOf(const std::string& path, bool followLinks, FileId* id) {
  if (!followLinks && symbolic.count(path) != 0 && aliases.count(path) != 0) {
    *id = idOfName(path);  // the link itself
    return true;
  }
  // A hard link is the entry of the file it names.
  const std::string name = followLinks || aliases.count(path) != 0 ? resolve(path) : path;
  // Only ordinary files are found here; for a directory, a special name or a broken link the
  // result is false and the id is left as it was.
  if (files.find(name) == files.end()) return false;
  *id = idOfName(name);
  return true;
}

// A stream has an identity only when the test has named an existing file for it; an empty name
// means none.
bool MemoryFileSystem::standardStreamId(StandardStream stream, FileId* id) {
  const std::string& file = stream == StandardStream::Output ? standardOutput : standardError;
  const std::string name = resolve(file);
  if (file.empty() || files.find(name) == files.end()) return false;
  *id = idOfName(name);
  return true;
}

// Two paths to the same missing file are not the same file, so existence is checked as well.
bool MemoryFileSystem::sameFile(const std::string& a, const std::string& b) {
  const std::string first = resolve(a);
  return first == resolve(b) && files.find(first) != files.end();
}

bool MemoryFileSystem::remove(const std::string& path, FileError* error) {
  // Removing an alias removes that name only, as unlinking a link does.
  if (aliases.erase(path) != 0) {
    // Otherwise a later hard link at this name would be taken for a symbolic one.
    symbolic.erase(path);
    return true;
  }
  if (files.erase(path) == 0) {
    *error = FileError{ENOENT, FileOp::Remove, false};
    return false;
  }
  return true;
}

// Links are followed. An ordinary file at the end gives ENOTDIR, and a name found in neither map
// gives ENOENT.
bool MemoryFileSystem::isDirectory(const std::string& path, FileError* error) {
  const std::string name = resolve(path);
  if (directories.count(name) != 0) return true;
  *error = FileError{files.count(name) != 0 ? ENOTDIR : ENOENT, FileOp::Open, false};
  return false;
}

}  // namespace zx
