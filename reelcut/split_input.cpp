// The kind of a split's input, and a disk image taken in whole.
#include "reelcut/split_input.hpp"

#include <algorithm>

#include "formats/tzx.hpp"
#include "reelcut/split_settings.hpp"

namespace zx {
namespace {

// True when the catalogue and disk information in `head`, the first bytes of
// a TRD image, describe files that all lie on the disk. Whether the image
// holds their sectors is not asked: `head` is read as the start of a whole
// disk whose other sectors are blank.
bool trdCatalogueFits(std::span<const std::uint8_t> head) {
  std::vector<std::uint8_t> disk(kTrdImageSize, 0);
  std::copy(head.begin(),
            head.begin() + static_cast<std::ptrdiff_t>(std::min(head.size(), disk.size())),
            disk.begin());
  DiskCatalogue catalogue;
  DiskReadError error;
  return readTrdCatalogue(disk, &catalogue, &error);
}

}  // namespace

std::optional<InputKind> inputKindOf(std::span<const std::uint8_t> head, std::string_view name) {
  if (isTzxSignature(head)) return InputKind::Tzx;
  const bool tapeName = hasTapeExtension(name);
  if (const std::optional<DiskImageKind> disk = diskImageKind(head)) {
    if (*disk == DiskImageKind::Scl) return InputKind::Scl;
    if (!tapeName || trdCatalogueFits(head)) return InputKind::Trd;
  }
  if (hasTzxExtension(name)) return InputKind::Tzx;
  if (hasSclExtension(name)) return InputKind::Scl;
  if (hasTrdExtension(name)) return InputKind::Trd;
  if (hasTapExtension(name)) return InputKind::Tap;
  return std::nullopt;
}

SplitInput::SplitInput(std::unique_ptr<InputFile> file)
    : file_(std::move(file)), input_(std::make_unique<BufferedInput>(*file_)) {}

std::unique_ptr<SplitInput> SplitInput::open(FileSystem& files, const std::string& path,
                                             FileError* error) {
  std::unique_ptr<InputFile> file = files.openRead(path, error);
  if (!file) return nullptr;
  std::unique_ptr<SplitInput> input(new SplitInput(std::move(file)));
  // The first read fills the buffer, which holds far more than the head,
  // unless the input is shorter.
  input->kind_ = inputKindOf(input->bytes().peek(kInputKindHead), path);
  return input;
}

bool SplitInput::readImage(std::vector<std::uint8_t>* image) {
  const std::size_t most =
      kind_ == InputKind::Scl ? kSclLargestImageSize + 1 : kTrdLargestImageSize;
  image->clear();
  while (image->size() < most) {
    const std::span<const std::uint8_t> bytes = input_->peek(most - image->size());
    if (bytes.empty()) break;
    image->insert(image->end(), bytes.begin(), bytes.end());
    input_->consume(bytes.size());
  }
  return !input_->failed();
}

}  // namespace zx
