// The disk image output of the tape splitter: an SCL or TRD builder, new or
// started from the image added to, fed pair by pair with the files TR-DOS
// stores for them, and the one write of the finished image.
#include "reelcut/disk_output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "formats/scl.hpp"
#include "formats/trd.hpp"
#include "formats/trdos.hpp"
#include "platform/runtime.hpp"
#include "reelcut/image_file.hpp"

namespace zx {
namespace {

// What the two layouts need from their builders, besides add() and image().
std::size_t freeSectorsOf(const SclBuilder&) {
  return 0;  // an SCL image grows with its files; only its catalogue fills up
}
std::size_t freeSectorsOf(const TrdBuilder& builder) {
  return builder.freeSectors();
}
constexpr std::size_t maxFilesOf(const SclBuilder&) {
  return kSclMaxFiles;
}
constexpr std::size_t maxFilesOf(const TrdBuilder&) {
  return kTrdMaxFiles;
}
void setLabelOf(SclBuilder&, const std::string&) {}  // an SCL image has no label
void setLabelOf(TrdBuilder& builder, const std::string& label) {
  builder.setLabel(label);
}

template <class Builder>
class DiskImage : public PairOutput {
 public:
  DiskImage(FileSystem& files, const ImageTarget& image, bool listOnly, OutputRules rules,
            Builder builder)
      : files_(files),
        path_(image.path),
        add_(image.add),
        label_(image.label),
        listOnly_(listOnly),
        rules_(rules),
        builder_(std::move(builder)) {}
  ~DiskImage() override { keepNoWatch(); }
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  bool begin(std::span<const FileId> tapeIds, SplitSink& sink) override {
    if (!listOnly_) {
      // Renamed over a tape's name, the image would take the tape away.
      if (FileId at; files_.idOf(path_, true, &at) &&
                     std::find(tapeIds.begin(), tapeIds.end(), at) != tapeIds.end()) {
        sink.failure({SplitFailure::Kind::IsTheTape, path_, {}});
        return false;
      }
      // The image is made only once the walk is over; a name that cannot
      // take it ends the run before the walk all the same.
      FileError error;
      if (!files_.canReplace(path_, rules_, &error)) {
        sink.failure({SplitFailure::Kind::CannotWrite, path_, error});
        return false;
      }
    }
    // Listing too, the image added to decides what room there is.
    if (add_ && !startFromImage(sink)) return false;
    if (label_) setLabelOf(builder_, *label_);
    if (listOnly_) return true;
    // An image that stands at the name is replaced only by a run that reads
    // its tapes to the end: a run that ends before says it left the image.
    OutputRules keeping = rules_;
    keeping.noClobber = true;
    if (FileError taken; !files_.canReplace(path_, keeping, &taken) && taken.err == EEXIST) {
      sink_ = &sink;
      addExitReport(&DiskImage::sayKept, this);
    }
    return true;
  }

  std::size_t filesBefore() const override { return filesBefore_; }

  bool place(const std::string& name, const PairNames& names, const PairFile& file,
             SplitSink& sink) override {
    // A disk file goes on as its entry stands. A pair gets the entry and
    // sectors TR-DOS itself gives the file, which differ from the Hobeta
    // header for a program (its variables offset, the autostart line after
    // it) and an array (type "D").
    TrdosDescriptor descriptor;
    std::span<const std::uint8_t> area = file.dataArea;
    if (file.diskEntry != nullptr) {
      descriptor = *file.diskEntry;
    } else if (trdosFileOfTape(file.tapeHeader, file.data, file.tapeChecksum, names.eighthNameByte,
                               &descriptor, &area_)) {
      area = area_;
    } else {
      sink.failure({SplitFailure::Kind::TooLongForDisk, name, {}});
      return false;
    }
    const std::size_t freeBefore = freeSectorsOf(builder_);
    switch (builder_.add(descriptor, area)) {
      case DiskAddResult::Placed:
        return true;
      case DiskAddResult::NoCatalogueEntry: {
        SplitFailure failure{SplitFailure::Kind::NoRoom, name, {}};
        failure.room = {path_, true, maxFilesOf(builder_), 0, 0};
        sink.failure(failure);
        return false;
      }
      case DiskAddResult::NoFreeSectors: {
        SplitFailure failure{SplitFailure::Kind::NoRoom, name, {}};
        failure.room = {path_, false, 0, descriptor.sectors, freeBefore};
        sink.failure(failure);
        return false;
      }
      case DiskAddResult::BadDataArea:
        break;
    }
    // trdosFileOfTape gives every file its whole sectors; an area of another
    // size can only belong to a pair too long for a sector count.
    sink.failure({SplitFailure::Kind::TooLong, name, {}});
    return false;
  }

  bool finish(bool tapeReadToTheEnd, SplitSink& sink) override {
    if (listOnly_) return true;
    keepNoWatch();
    // After a walk that ended early, only a free name (or a device) takes
    // the image of the pairs found, as the Hobeta files of a split are kept.
    OutputRules rules = rules_;
    if (!tapeReadToTheEnd) rules.noClobber = true;
    // The image goes out in the pieces the builder keeps it in, with no
    // second copy of it made.
    FileError error;
    if (writeWholeFile(files_, path_, builder_.imageParts(), rules, &error)) return true;
    const bool kept = !tapeReadToTheEnd && !rules_.noClobber && error.err == EEXIST;
    sink.failure({kept ? SplitFailure::Kind::ImageKept : SplitFailure::Kind::CannotWrite, path_,
                  kept ? FileError{} : error});
    return false;
  }

 private:
  // Starts the builder from the image that stands at the name, if one does.
  // Returns false, with the reason handed to `sink`, when it cannot be read
  // or is no image of the builder's layout that files can be added to.
  bool startFromImage(SplitSink& sink) {
    std::vector<std::uint8_t> bytes;
    FileError error;
    switch (readImageFile(files_, path_, &bytes, &error)) {
      case ImageFileRead::Missing:
        return true;  // made anew
      case ImageFileRead::Failed:
        sink.failure({SplitFailure::Kind::ImageUnreadable, path_, error});
        return false;
      case ImageFileRead::TooLarge: {
        SplitFailure failure{SplitFailure::Kind::BadImage, path_, {}};
        failure.imageTooLarge = true;
        sink.failure(failure);
        return false;
      }
      case ImageFileRead::Read:
        break;
    }
    SplitFailure failure{SplitFailure::Kind::BadImage, path_, {}};
    failure.sclImage = std::is_same_v<Builder, SclBuilder>;
    if (!builder_.startFrom(bytes, &failure.diskError)) {
      sink.failure(failure);
      return false;
    }
    filesBefore_ = builder_.fileCount();
    return true;
  }

  // Says, at the end of a run before finish() (Ctrl+Break, a signal, the
  // failure report), that the earlier image stays.
  static void sayKept(void* self) {
    const auto* image = static_cast<const DiskImage*>(self);
    image->sink_->failure({SplitFailure::Kind::ImageKept, image->path_, {}});
  }
  void keepNoWatch() {
    if (sink_ != nullptr) removeExitReport(&DiskImage::sayKept, this);
    sink_ = nullptr;
  }

  FileSystem& files_;
  const std::string path_;
  const bool add_;
  const std::optional<std::string> label_;
  std::size_t filesBefore_ = 0;
  const bool listOnly_;
  const OutputRules rules_;
  Builder builder_;
  std::vector<std::uint8_t> area_;  // the data area of the file at hand
  SplitSink* sink_ = nullptr;       // while an earlier image waits for the end of the walk
};

}  // namespace

std::unique_ptr<PairOutput> makeDiskOutput(const ImageTarget& image, bool listOnly,
                                           OutputRules rules, FileSystem& files) {
  // The image's name is the user's own: a device or FIFO it names (/dev/null,
  // /dev/stdout, a pipe to another program) is written as it stands.
  rules.devicesInPlace = true;
  switch (image.kind) {
    case ImageKind::Scl:
      return std::make_unique<DiskImage<SclBuilder>>(files, image, listOnly, rules, SclBuilder());
    case ImageKind::Trd:
      break;
  }
  return std::make_unique<DiskImage<TrdBuilder>>(files, image, listOnly, rules,
                                                 TrdBuilder(diskLabel(image.path)));
}

std::string diskLabel(std::string_view path) {
  std::string_view name = path.substr(splitPath(path).directory.size());
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  return std::string(name.substr(0, kTrdLabelSize));
}

}  // namespace zx
