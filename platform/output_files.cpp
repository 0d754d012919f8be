// The outputs of FileSystem::replace(), the same on every system: what stands
// at the name is looked at, never opened; the bytes go to a file made
// exclusively, either a fresh one beside the name that a successful close
// renames over it, or, where the name must never be replaced, one at the name
// itself while it is free. Every way out that is not a complete close
// removes the file again. The native calls are in native_files.hpp.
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

class EndSignalsHeld {
 public:
  EndSignalsHeld() { holdEndSignals(); }
  ~EndSignalsHeld() { releaseEndSignals(); }
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;
};

FileError errorOf(int err, FileOp op) {
  FileError error;
  error.err = err;
  error.op = op;
  return error;
}

// An output being written: `written_` is the name the file was made under,
// which becomes `final_` at a successful close (the same name when the file
// was made at its final name). A failed write is sticky: nothing more is
// stored, and the close reports it.
class ReplacingFile : public OutputFile {
 public:
  ReplacingFile(NativeFile file, std::string written, std::string final, int slot)
      : file_(file), written_(std::move(written)), final_(std::move(final)), slot_(slot) {}
  ~ReplacingFile() override { discard(); }

  bool write(std::span<const std::uint8_t> bytes, std::size_t* stored, FileError* error) override {
    if (failed_) {
      *stored = 0;
      *error = failure_;
      return false;
    }
    if (writeAll(file_, bytes, stored, error)) return true;
    failed_ = true;
    failure_ = *error;
    return false;
  }

  bool close(FileError* error) override {
    if (done_) return true;
    if (failed_) {
      *error = failure_;
      discard();
      return false;
    }
    if (!closeFile(&file_, error)) {
      discard();
      return false;
    }
    EndSignalsHeld held;
    if (written_ != final_ && !renameOver(written_, final_, error)) {
      discard();
      return false;
    }
    untrackFreshFile(slot_);
    done_ = true;
    return true;
  }

 private:
  // Removes the file after a failure, or when the output is dropped unclosed.
  void discard() {
    if (done_) return;
    FileError ignored;
    closeFile(&file_, &ignored);
    EndSignalsHeld held;
    removeName(written_);
    untrackFreshFile(slot_);
    done_ = true;
  }

  NativeFile file_;
  std::string written_;
  std::string final_;
  int slot_;
  bool failed_ = false;
  bool done_ = false;
  FileError failure_;
};

// Makes `name` exclusively and keeps it in the table of files the end of the
// program removes. Returns the output, or null with `*error` filled.
std::unique_ptr<OutputFile> makeTracked(const std::string& name, const std::string& final,
                                        FileError* error) {
  NativeFile file = kNoNativeFile;
  int slot = -1;
  {
    EndSignalsHeld held;
    if (!createNew(name, &file, error)) return nullptr;
    slot = trackFreshFile(name);
    if (slot < 0) {
      // More outputs at once than the table holds: a fault in the program.
      FileError ignored;
      closeFile(&file, &ignored);
      removeName(name);
      *error = errorOf(EMFILE, FileOp::Create);
      return nullptr;
    }
  }
  return std::make_unique<ReplacingFile>(file, name, final, slot);
}

// Looks at what stands at `path`: false with `*error` filled when it may not
// be replaced under `rules`.
bool mayReplace(const std::string& path, const OutputRules& rules, Standing* standing,
                FileError* error) {
  if (path.empty()) {
    *error = errorOf(ENOENT, FileOp::Create);
    return false;
  }
  if (!lookAt(path, standing, error)) return false;
  if (*standing == Standing::Directory) {
    *error = errorOf(EISDIR, FileOp::Create);
    return false;
  }
  if (rules.noClobber && *standing != Standing::Nothing) {
    *error = errorOf(EEXIST, FileOp::Create);
    return false;
  }
  return true;
}

}  // namespace

bool checkReplacing(const std::string& path, const OutputRules& rules, FileError* error) {
  Standing standing = Standing::Nothing;
  return mayReplace(path, rules, &standing, error) && canCreateBeside(path, error);
}

std::unique_ptr<OutputFile> openReplacing(const std::string& path, const OutputRules& rules,
                                          FileError* error) {
  Standing standing = Standing::Nothing;
  if (!mayReplace(path, rules, &standing, error)) return nullptr;
  // Made at the name itself, exclusively: a file that appears there before
  // the create is refused by it, and none can appear after.
  if (rules.noClobber) return makeTracked(path, path, error);
  for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
    std::unique_ptr<OutputFile> out = makeTracked(freshNameBeside(path), path, error);
    if (out || error->err != EEXIST) return out;  // EEXIST: the name was taken, try another
  }
  *error = errorOf(EEXIST, FileOp::Create);
  return nullptr;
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
