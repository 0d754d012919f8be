// Reading a disk image file whole.
#include "reelcut/image_file.hpp"

#include <cerrno>
#include <memory>
#include <span>

#include "formats/scl.hpp"
#include "formats/trdos.hpp"
#include "platform/buffered_input.hpp"

namespace zx {

static_assert(kLargestDiskImage == kSclEntriesOffset +
                                       kSclMaxFiles * (kTrdosDescriptorSize + kHobetaMaxLength) +
                                       kSclChecksumSize);

ImageFileRead readImageFile(FileSystem& files, const std::string& path,
                            std::vector<std::uint8_t>* bytes, FileError* error) {
  std::unique_ptr<InputFile> file = files.openRead(path, error);
  if (!file) return error->err == ENOENT ? ImageFileRead::Missing : ImageFileRead::Failed;
  BufferedInput input(*file);
  bytes->clear();
  ImageFileRead result = ImageFileRead::Read;
  // One byte past the largest image tells a file that is larger.
  for (std::size_t got = kInputBufferSize; got == kInputBufferSize;) {
    if (bytes->size() > kLargestDiskImage) {
      result = ImageFileRead::TooLarge;
      break;
    }
    const std::size_t at = bytes->size();
    bytes->resize(at + kInputBufferSize);
    got = 0;
    input.readExact(std::span(*bytes).subspan(at), &got);
    bytes->resize(at + got);
  }
  if (result == ImageFileRead::Read && input.failed()) {
    *error = input.error();
    result = ImageFileRead::Failed;
  }
  if (result == ImageFileRead::Read && bytes->size() > kLargestDiskImage) {
    result = ImageFileRead::TooLarge;
  }
  FileError closeError;
  file->close(&closeError);  // nothing was written to it
  return result;
}

}  // namespace zx
