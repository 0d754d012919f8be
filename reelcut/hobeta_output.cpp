// One Hobeta file per pair of a split.
#include "reelcut/hobeta_output.hpp"

#include <algorithm>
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

  bool begin(std::span<const FileId> tapeIds, SplitSink&) override {
    // The tapes are never outputs: a name that leads to one (a hard link, or
    // a symbolic one) gets no file, which would take the tape's name away.
    // The file layer looks for them where a name is taken.
    tapeIds_.assign(tapeIds.begin(), tapeIds.end());
    rules_.guarded = tapeIds_;
    return true;
  }

  bool place(const std::string& path, const PairNames& names, const PairFile& pair,
             SplitSink& sink) override {
    if (listOnly_) return true;
    if (written_.wouldReplace(files_, names, path)) {
      SplitFailure failure{SplitFailure::Kind::CannotWrite, path,
                           FileError{EEXIST, FileOp::Create, false}};
      failure.earlierPair = true;
      sink.failure(failure);
      return false;
    }
    const auto headerBytes = encodeHobetaHeader(pair.hobeta);
    file_.assign(headerBytes.begin(), headerBytes.end());
    file_.insert(file_.end(), pair.dataArea.begin(), pair.dataArea.end());
    FileError writeError;
    // Complete under its name or not there at all, so that no half-written
    // file stays behind; a link planted at the name is replaced, never
    // written through.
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
  OutputRules rules_;  // with the tapes as what they guard once begin() knows them
  std::vector<FileId> tapeIds_;
  WrittenFiles written_;
  std::vector<std::uint8_t> file_;  // header and data area of the pair at hand
};

}  // namespace

std::unique_ptr<PairOutput> makeHobetaOutput(FileSystem& files, bool listOnly, OutputRules rules) {
  return std::make_unique<HobetaFiles>(files, listOnly, rules);
}

}  // namespace zx
