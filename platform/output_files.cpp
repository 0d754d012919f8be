// The outputs of FileSystem::replace(), the same on every system, as one
// small state machine over the native calls of native_files.hpp. An output
// takes one of three ways, chosen when it is opened:
//   - at its name, made there exclusively, where the name is free: the file
//     is complete under its name at a successful close, and removed again
//     after anything else (or kept as it is, where the rules keep what was
//     written);
//   - through a fresh file beside its name, made exclusively and renamed over
//     the name at a successful close, where a file or a link stands there:
//     until then the name keeps what it held, and after anything else the
//     fresh file is removed;
//   - in place, where the name is (or leads to) a character device or FIFO
//     that the rules let be written as it stands.
// What stands at a name is looked at, never opened, and a link there is never
// followed, but to a device written in place.
#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/files.hpp"
#include "platform/internal.hpp"
#include "platform/native_files.hpp"

namespace zx {
namespace platform_detail {
namespace {

// How many fresh names are tried before the directory is taken to refuse
// them all.
constexpr int kFreshNameAttempts = 100;

// How many times an output's name is looked at again when what stood there
// changed between the look and the open.
constexpr int kLookAgainAttempts = 8;

FileError errorOf(int err, FileOp op) {
  FileError error;
  error.err = err;
  error.op = op;
  return error;
}

FileError notRegularFile() {
  FileError error = errorOf(0, FileOp::Create);
  error.notRegularFile = true;
  return error;
}

enum class Way {
  AtName,   // made at its name, which was free
  Fresh,    // a fresh file, renamed over its name when complete
  InPlace,  // a device or FIFO, written as it stands
};

class ReplacingFile;

// The outputs open and not yet closed or removed: the end of the program by
// the failure report or a signal removes them (endOpenOutputs).
ReplacingFile* gOpenOutputs = nullptr;

// An output being written: `written_` is the name the file was made under,
// which becomes `final_` at a successful close. A failed write is sticky:
// nothing more is stored, and the close reports it.
class ReplacingFile : public OutputFile {
 public:
  ReplacingFile(Way way, NativeFile file, std::string written, std::string final, bool keep)
      : way_(way),
        keep_(keep),
        file_(file),
        written_(std::move(written)),
        final_(std::move(final)) {
    next_ = gOpenOutputs;
    if (next_ != nullptr) next_->previous_ = this;
    gOpenOutputs = this;
  }
  ~ReplacingFile() override { abandon(); }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool write(std::span<const std::uint8_t> bytes, std::size_t* stored, FileError* error) override {
    if (failed_ || done_) {
      *stored = 0;
      *error = failed_ ? failure_ : errorOf(EBADF, FileOp::Write);
      return false;
    }
    if (writeAll(file_, bytes, stored, error)) return true;
    failed_ = true;
    failure_ = *error;
    return false;
  }

  bool close(FileError* error) override {
    if (done_) {
      if (failed_) *error = failure_;
      return !failed_;
    }
    if (failed_) {
      *error = failure_;
      abandon();
      return false;
    }
    if (!closeFile(&file_, error)) {
      abandon();
      return false;
    }
    // A break or end signal that came while the file was written ends the
    // run: the file it interrupted is not put in place.
    if (way_ != Way::InPlace && breakPending()) {
      *error = errorOf(EINTR, FileOp::Close);
      abandon();
      return false;
    }
    if (way_ == Way::Fresh && !renameOver(written_, final_, error)) {
      abandon();
      return false;
    }
    finish();
    return true;
  }

  bool keepsEarlierFile() const override { return way_ == Way::Fresh; }

  // Closes the file without putting it in place: a fresh file is removed,
  // and a file made at its name too, unless what was written is kept.
  void abandon() {
    if (done_) return;
    FileError ignored;
    closeFile(&file_, &ignored);
    if (way_ == Way::Fresh || (way_ == Way::AtName && !keep_)) removeName(written_);
    if (!failed_) failure_ = errorOf(EBADF, FileOp::Close);  // ended before its close
    failed_ = true;
    finish();
  }

  ReplacingFile* next() const { return next_; }

 private:
  // Leaves the list of open outputs.
  void finish() {
    done_ = true;
    if (previous_ != nullptr) previous_->next_ = next_;
    if (next_ != nullptr) next_->previous_ = previous_;
    if (gOpenOutputs == this) gOpenOutputs = next_;
    previous_ = next_ = nullptr;
  }

  const Way way_;
  const bool keep_;
  NativeFile file_;
  std::string written_;
  std::string final_;
  bool failed_ = false;
  bool done_ = false;
  FileError failure_;
  ReplacingFile* previous_ = nullptr;
  ReplacingFile* next_ = nullptr;
};

// Makes a fresh file beside `path` that a close renames over it.
std::unique_ptr<OutputFile> openFresh(const std::string& path, FileError* error) {
  for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
    const std::string fresh = freshNameBeside(path);
    NativeFile file = kNoNativeFile;
    if (createNew(fresh, &file, error)) {
      return std::make_unique<ReplacingFile>(Way::Fresh, file, fresh, path, false);
    }
    if (error->err != EEXIST) return nullptr;  // EEXIST: the name was taken, try another
  }
  *error = errorOf(EEXIST, FileOp::Create);
  return nullptr;
}

// Opens the device or FIFO at `path` to be written as it stands. Returns
// null with `*error` filled when it cannot be opened, or with `*gone` set
// when no device stands there any more.
std::unique_ptr<OutputFile> openDevice(const std::string& path, bool* gone, FileError* error) {
  NativeFile file = kNoNativeFile;
  if (!openInPlace(path, &file, gone, error)) return nullptr;
  return std::make_unique<ReplacingFile>(Way::InPlace, file, path, path, false);
}

// What the rules do with what stands at a name that is taken.
enum class Taken {
  Refused,  // `*error` says why
  Fresh,    // replaced through a fresh file
  InPlace,  // a device or FIFO written as it stands
  Gone,     // nothing stands there any more: look again
};

Taken whatToDoWith(const std::string& path, const OutputRules& rules, FileError* error) {
  if (FileId at; !rules.guarded.empty() && identityOf(path, true, &at) &&
                 std::find(rules.guarded.begin(), rules.guarded.end(), at) != rules.guarded.end()) {
    *error = errorOf(0, FileOp::Create);
    error->guardedFile = true;
    return Taken::Refused;
  }
  Standing standing = Standing::Nothing;
  if (!lookAt(path, false, &standing, error)) return Taken::Refused;
  // A link leads the output to a device only where devices are written in
  // place; elsewhere the link itself is replaced.
  if (standing == Standing::Link && rules.devicesInPlace) {
    Standing led = Standing::Nothing;
    if (!lookAt(path, true, &led, error)) return Taken::Refused;
    if (led == Standing::Device) standing = led;
  }
  switch (standing) {
    case Standing::Nothing:
      return Taken::Gone;
    case Standing::Directory:
      *error = errorOf(EISDIR, FileOp::Create);
      return Taken::Refused;
    case Standing::Device:
      if (rules.devicesInPlace) return Taken::InPlace;
      [[fallthrough]];
    case Standing::Special:
      // Never replaced by a rename: a device or FIFO another program uses.
      *error = notRegularFile();
      return Taken::Refused;
    case Standing::File:
    case Standing::Link:
      break;
  }
  if (rules.noClobber) {
    *error = errorOf(EEXIST, FileOp::Create);
    return Taken::Refused;
  }
  return Taken::Fresh;
}

}  // namespace

std::unique_ptr<OutputFile> openReplacing(const std::string& path, const OutputRules& rules,
                                          FileError* error) {
  if (path.empty()) {
    *error = errorOf(ENOENT, FileOp::Create);
    return nullptr;
  }
  for (int attempt = 0; attempt < kLookAgainAttempts; ++attempt) {
    // A free name, the common case, is taken at once by the exclusive create.
    NativeFile file = kNoNativeFile;
    if (createNew(path, &file, error)) {
      return std::make_unique<ReplacingFile>(Way::AtName, file, path, path,
                                             rules.keepWhatWasWritten);
    }
    if (error->err != EEXIST) return nullptr;
    switch (whatToDoWith(path, rules, error)) {
      case Taken::Refused:
        return nullptr;
      case Taken::Fresh:
        return openFresh(path, error);
      case Taken::InPlace: {
        bool gone = false;
        std::unique_ptr<OutputFile> device = openDevice(path, &gone, error);
        if (device || !gone) return device;
        break;  // no device any more: looked at again
      }
      case Taken::Gone:
        break;
    }
  }
  *error = errorOf(EEXIST, FileOp::Create);  // the name keeps changing under the output
  return nullptr;
}

bool checkReplacing(const std::string& path, const OutputRules& rules, FileError* error) {
  if (path.empty()) {
    *error = errorOf(ENOENT, FileOp::Create);
    return false;
  }
  switch (whatToDoWith(path, rules, error)) {
    case Taken::Refused:
      return false;
    case Taken::InPlace:
      return true;
    case Taken::Fresh:
    case Taken::Gone:
      break;
  }
  return canCreateBeside(path, error);
}

void endOpenOutputs() {
  while (gOpenOutputs != nullptr) gOpenOutputs->abandon();
}

}  // namespace platform_detail

bool writeWholeFile(FileSystem& files, const std::string& path, std::span<const std::uint8_t> bytes,
                    const OutputRules& rules, FileError* error) {
  const std::span<const std::uint8_t> whole[] = {bytes};
  return writeWholeFile(files, path, whole, rules, error);
}

bool writeWholeFile(FileSystem& files, const std::string& path,
                    std::span<const std::span<const std::uint8_t>> parts, const OutputRules& rules,
                    FileError* error) {
  std::unique_ptr<OutputFile> out = files.replace(path, rules, error);
  if (!out) return false;
  bool written = true;
  for (std::size_t i = 0; written && i < parts.size(); ++i) written = out->write(parts[i], error);
  FileError closeError;
  const bool closed = out->close(&closeError);  // removes the file after a failed write
  if (written && !closed) *error = closeError;
  return written && closed;
}

}  // namespace zx
