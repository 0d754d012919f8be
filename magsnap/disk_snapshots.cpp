// A disk image's Magic snapshots, read and converted.
#include "magsnap/disk_snapshots.hpp"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>

#include "formats/hobeta.hpp"
#include "formats/snapshot.hpp"
#include "formats/trdos.hpp"
#include "magsnap/snapshot_path.hpp"
#include "platform/buffered_input.hpp"

namespace zx {
namespace {

// The first bytes that tell an image's kind: a TRD's catalogue and disk
// information.
constexpr std::size_t kKindHead = kTrdInfoOffset + kTrdosSectorSize;

bool endsIn(std::string_view path, std::string_view ending) {
  if (path.size() < ending.size()) return false;
  const std::string_view tail = path.substr(path.size() - ending.size());
  return std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// The kind the name gives: ".scl" or ".trd", in any case.
std::optional<DiskImageKind> kindByName(std::string_view path) {
  if (endsIn(path, ".scl")) return DiskImageKind::Scl;
  if (endsIn(path, ".trd")) return DiskImageKind::Trd;
  return std::nullopt;
}

}  // namespace

std::unique_ptr<DiskImageInput> readDiskImageFile(FileSystem& files, const std::string& path) {
  auto image = std::make_unique<DiskImageInput>();
  std::unique_ptr<InputFile> file = files.openRead(path, &image->error);
  if (!file) {
    image->result = ImageResult::InputNotOpened;
    return image;
  }
  BufferedInput input(*file);
  const std::optional<DiskImageKind> byContent = diskImageKind(input.peek(kKindHead));
  const std::optional<DiskImageKind> kind = byContent ? byContent : kindByName(path);
  if (!kind) {
    image->result = ImageResult::NotImage;
    return image;
  }
  // One byte past the largest SCL image, so that one that goes on past it
  // is seen to; a TRD image as far as its largest disk.
  const std::size_t most =
      *kind == DiskImageKind::Scl ? kSclLargestImageSize + 1 : kTrdLargestImageSize;
  try {
    while (image->bytes.size() < most) {
      const std::span<const std::uint8_t> bytes = input.peek(most - image->bytes.size());
      if (bytes.empty()) break;
      image->bytes.insert(image->bytes.end(), bytes.begin(), bytes.end());
      input.consume(bytes.size());
    }
  } catch (const std::bad_alloc&) {
    image->bytes = {};
    image->result = ImageResult::OutOfMemory;
    return image;
  }
  FileError ignored;
  if (input.failed()) {
    image->error = input.error();
    image->result = ImageResult::ReadFailed;
    file->close(&ignored);
    return image;
  }
  file->close(&ignored);  // nothing was written to it; a failed close loses nothing
  // The whole image tells the kind where its first bytes hold the marks of
  // both.
  image->kind = diskImageKind(image->bytes).value_or(*kind);
  const bool read = image->kind == DiskImageKind::Scl
                        ? readSclCatalogue(image->bytes, &image->catalogue, &image->imageError)
                        : readTrdCatalogue(image->bytes, &image->catalogue, &image->imageError);
  image->result = read ? ImageResult::Read : ImageResult::Unreadable;
  return image;
}

bool isDiskSnapshot(const DiskEntry& entry) {
  return !entry.deleted && isMagicSnapshotFile(entry.descriptor) &&
         entry.dataArea.size() >= kSpectrumMemorySize;
}

ConversionOutcome convertDiskSnapshot(FileSystem& files, const std::string& imagePath,
                                      const DiskEntry& entry, WrittenNames* written) {
  const std::string outputPath = pathBeside(imagePath, z80NameOf(entry.descriptor.name));
  // Two files of one image may have one name: the later does not replace
  // the file of the earlier, as a second run would.
  const bool taken = std::any_of(written->begin(), written->end(), [&](const std::string& name) {
    return name == outputPath || files.sameFile(name, outputPath);
  });
  if (taken) {
    ConversionOutcome outcome;
    outcome.result = ConversionResult::OutputNotCreated;
    outcome.outputPath = outputPath;
    outcome.error = FileError{EEXIST, FileOp::Create, false};
    outcome.earlierOutput = true;
    return outcome;
  }
  // The file as its Hobeta form holds it: the entry as it stands, then its
  // memory.
  const auto header = encodeHobetaHeader(hobetaHeaderOf(entry.descriptor));
  std::vector<std::uint8_t> snapshot(header.begin(), header.end());
  snapshot.insert(snapshot.end(), entry.dataArea.begin(),
                  entry.dataArea.begin() + kSpectrumMemorySize);
  ConversionOutcome outcome = convertSnapshot(files, snapshot, imagePath, outputPath);
  if (outcome.result == ConversionResult::Done) written->push_back(outputPath);
  return outcome;
}

}  // namespace zx
