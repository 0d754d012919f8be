// One Hobeta file per pair of a split.
#include "reelcut/hobeta_output.hpp"

#include <cerrno>
#include <string>
#include <vector>

#include "formats/hobeta.hpp"
#include "reelcut/written_files.hpp"

namespace zx {
namespace {

class HobetaFiles : public PairOutput {
 public:
  HobetaFiles(FileSystem& files, bool listOnly, OutputRules rules)
      : files_(files), listOnly_(listOnly), rules_(rules) {}

  bool begin(const FileId* tapeId, SplitSink&) override {
    // The tape is never an output: a name that leads to it (a hard link, or
    // a symbolic one) gets no file, which would take the tape's name away.
    // The file layer looks for it where a name is taken.
    if (tapeId != nullptr) {
      tapeId_ = *tapeId;
      rules_.guard = &tapeId_;
    }
    return true;
  }

  bool place(const std::string& path, const PairNames& names, const HobetaHeader& header,
             std::span<const std::uint8_t> dataArea, SplitSink& sink) override {
    if (listOnly_) return true;
    if (written_.wouldReplace(files_, names, path)) {
      SplitFailure failure{SplitFailure::Kind::CannotWrite, path,
                           FileError{EEXIST, FileOp::Create, false}};
      failure.earlierPair = true;
      sink.failure(failure);
      return false;
    }
    const auto headerBytes = encodeHobetaHeader(header);
    file_.assign(headerBytes.begin(), headerBytes.end());
    file_.insert(file_.end(), dataArea.begin(), dataArea.end());
    FileError writeError;
    // Through a fresh file that takes the name only once it is complete, so
    // that no half-written file stays behind and a link or FIFO planted at
    // the name is replaced, never written through.
    if (!writeWholeFile(files_, path, file_, rules_, &writeError)) {
      if (writeError.guardedFile) {
        sink.failure({SplitFailure::Kind::IsTheTape, path, {}});
      } else {
        sink.failure({SplitFailure::Kind::CannotWrite, path, writeError});
      }
      return false;
    }
    written_.add(files_, names, path);
    return true;
  }

  bool finish(bool, SplitSink&) override { return true; }

 private:
  FileSystem& files_;
  const bool listOnly_;
  OutputRules rules_;  // with the tape as their guard once it is known
  FileId tapeId_;
  WrittenFiles written_;
  std::vector<std::uint8_t> file_;  // header and data area of the pair at hand
};

}  // namespace

std::unique_ptr<PairOutput> makeHobetaOutput(FileSystem& files, bool listOnly, OutputRules rules) {
  return std::make_unique<HobetaFiles>(files, listOnly, rules);
}

}  // namespace zx
