// The input of a split: a tape (TAP or TZX) or a TR-DOS disk image (SCL or
// TRD), opened once and its kind told by its first bytes and its name; and a
// disk image's bytes taken in whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/disk_image.hpp"
#include "platform/buffered_input.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace zx {

enum class InputKind : std::uint8_t { Tap, Tzx, Scl, Trd };

// The first bytes of an input that tell its kind: a TRD image's catalogue
// and disk information.
inline constexpr std::size_t kInputKindHead = kTrdInfoOffset + kTrdosSectorSize;  // 2304

// Returns the kind of the input whose first bytes are `head` (the first
// kInputKindHead bytes, or all of a shorter input) and whose name is `name`.
// The content decides first: the TZX signature makes a TZX tape, "SINCLAIR"
// an SCL image, a disk information sector with the TR-DOS id and a disk
// type a TRD image. A TAP image has no signature, and a tape's bytes may
// hold a TRD's two marks by chance: so a name that ends in ".tap" or ".tzx"
// is read as a TRD image only when its catalogue also describes files that
// all lie on its disk, else as the tape the name says. Without such
// content, the name's ending decides: ".tzx", ".scl", ".trd" and ".tap" (any
// case) their kinds. Returns none for any other name.
std::optional<InputKind> inputKindOf(std::span<const std::uint8_t> head, std::string_view name);

// True when `kind` is a disk image.
inline bool isDiskImage(InputKind kind) {
  return kind == InputKind::Scl || kind == InputKind::Trd;
}

// An input opened for a split: the file, the one buffer it is read through,
// and its kind.
class SplitInput {
 public:
  // Opens `path` and reads its first bytes to tell its kind (inputKindOf).
  // Returns null with `*error` filled when it cannot be opened. A read that
  // fails there tells the kind by the name, and fails again for the reader.
  static std::unique_ptr<SplitInput> open(FileSystem& files, const std::string& path,
                                          FileError* error);

  SplitInput(const SplitInput&) = delete;
  SplitInput& operator=(const SplitInput&) = delete;

  // None: neither its name nor its content makes it a tape or an image.
  std::optional<InputKind> kind() const { return kind_; }
  InputFile& file() { return *file_; }
  // The input's bytes in order; nothing of them is taken yet.
  BufferedInput& bytes() { return *input_; }

  // Takes in the whole disk image this input is, up to the largest image of
  // its kind (kSclLargestImageSize and one byte more, so that an SCL image
  // that goes on past it is seen to; kTrdLargestImageSize), into `*image`.
  // Returns false when a read fails (bytes().error() tells why; `*image`
  // holds what arrived).
  bool readImage(std::vector<std::uint8_t>* image);

 private:
  explicit SplitInput(std::unique_ptr<InputFile> file);

  std::unique_ptr<InputFile> file_;
  std::unique_ptr<BufferedInput> input_;
  std::optional<InputKind> kind_;
};

}  // namespace zx
