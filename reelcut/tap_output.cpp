// The TAP image output of the tape splitter: the blocks of each file kept in
// chunks that never move, and the one write of the finished image.
#include "reelcut/tap_output.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/tap.hpp"
#include "platform/runtime.hpp"

namespace zx {
namespace {

// The image grows a chunk at a time, so that no byte is copied twice.
constexpr std::size_t kChunkSize = std::size_t{1} << 20;

class TapImage : public PairOutput {
 public:
  TapImage(FileSystem& files, std::string path, bool listOnly, OutputRules rules)
      : files_(files), path_(std::move(path)), listOnly_(listOnly), rules_(rules) {}
  ~TapImage() override { keepNoWatch(); }
  TapImage(const TapImage&) = delete;
  TapImage& operator=(const TapImage&) = delete;

  bool begin(std::span<const FileId> inputIds, SplitSink& sink) override {
    if (listOnly_) return true;
    // Renamed over an input's name, the image would take the input away.
    if (FileId at; files_.idOf(path_, true, &at) &&
                   std::find(inputIds.begin(), inputIds.end(), at) != inputIds.end()) {
      sink.failure({SplitFailure::Kind::IsTheTape, path_, {}});
      return false;
    }
    // The image is made only once the walk is over; a name that cannot take
    // it ends the run before the walk all the same.
    FileError error;
    if (!files_.canReplace(path_, rules_, &error)) {
      sink.failure({SplitFailure::Kind::CannotWrite, path_, error});
      return false;
    }
    // An image that stands at the name is replaced only by a run that reads
    // its inputs to the end: a run that ends before says it left the image.
    OutputRules keeping = rules_;
    keeping.noClobber = true;
    if (FileError taken; !files_.canReplace(path_, keeping, &taken) && taken.err == EEXIST) {
      sink_ = &sink;
      addExitReport(&TapImage::sayKept, this);
    }
    return true;
  }

  bool place(const std::string& name, const PairNames&, const PairFile& file,
             SplitSink& sink) override {
    if (!file.whole) {
      SplitFailure failure{SplitFailure::Kind::ShortSectors, name, {}};
      failure.fileLength = file.tapeHeader.length;
      failure.sectorBytes = file.dataArea.size();
      sink.failure(failure);
      return false;
    }
    if (listOnly_) return true;
    // A pair's blocks as the tape holds them; a disk file, which never was
    // on a tape, gets its checksums made, as a header made for a headerless
    // block does.
    const bool fromTape = file.diskEntry == nullptr;
    const auto header = encodeTapeHeader(file.tapeHeader);
    block(kTapFlagHeader, header, file.headerChecksum);
    block(file.dataFlag, file.data, fromTape ? std::optional(file.tapeChecksum) : std::nullopt);
    return true;
  }

  // A TAP block holds up to 65533 bytes, more than a Hobeta file.
  bool takesLongPairs() const override { return true; }

  bool finish(bool inputsReadToTheEnd, SplitSink& sink) override {
    if (listOnly_) return true;
    keepNoWatch();
    // After a walk that ended early, only a free name (or a device) takes
    // the image of the files found, as a disk image is kept.
    OutputRules rules = rules_;
    if (!inputsReadToTheEnd) rules.noClobber = true;
    const std::vector<std::span<const std::uint8_t>> parts(chunks_.begin(), chunks_.end());
    FileError error;
    if (writeWholeFile(files_, path_, parts, rules, &error)) return true;
    const bool kept = !inputsReadToTheEnd && !rules_.noClobber && error.err == EEXIST;
    sink.failure({kept ? SplitFailure::Kind::ImageKept : SplitFailure::Kind::CannotWrite, path_,
                  kept ? FileError{} : error});
    return false;
  }

 private:
  // Appends one block: its length word, `flag`, `data` and `checksum`, or
  // where that is none the XOR of the flag and the data.
  void block(std::uint8_t flag, std::span<const std::uint8_t> data,
             std::optional<std::uint8_t> checksum) {
    std::vector<std::uint8_t> framing;
    appendWord(framing, static_cast<std::uint16_t>(data.size() + 2));
    framing.push_back(flag);
    append(framing);
    append(data);
    const std::uint8_t sum = checksum ? *checksum : tapChecksum(flag, data);
    append(std::span(&sum, 1));
  }

  void append(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      if (chunks_.empty() || chunks_.back().size() == kChunkSize) {
        chunks_.emplace_back();
        chunks_.back().reserve(kChunkSize);
      }
      std::vector<std::uint8_t>& chunk = chunks_.back();
      const std::size_t taken = std::min(bytes.size(), kChunkSize - chunk.size());
      chunk.insert(chunk.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
      bytes = bytes.subspan(taken);
    }
  }

  // Says, at the end of a run before finish() (Ctrl+Break, a signal, the
  // failure report), that the earlier image stays.
  static void sayKept(void* self) {
    const auto* image = static_cast<const TapImage*>(self);
    image->sink_->failure({SplitFailure::Kind::ImageKept, image->path_, {}});
  }
  void keepNoWatch() {
    if (sink_ != nullptr) removeExitReport(&TapImage::sayKept, this);
    sink_ = nullptr;
  }

  FileSystem& files_;
  const std::string path_;
  const bool listOnly_;
  const OutputRules rules_;
  std::vector<std::vector<std::uint8_t>> chunks_;
  SplitSink* sink_ = nullptr;  // while an earlier image waits for the end of the walk
};

}  // namespace

std::unique_ptr<PairOutput> makeTapOutput(const std::string& path, bool listOnly, OutputRules rules,
                                          FileSystem& files) {
  // A name the user gave: a device or FIFO it leads to takes the image.
  rules.devicesInPlace = true;
  return std::make_unique<TapImage>(files, path, listOnly, rules);
}

}  // namespace zx
