// The format test of a tape and the header of a TZX image.
#include "reelcut/tape_source.hpp"

#include "reelcut/split_settings.hpp"

namespace zx {

bool TapeSource::open(std::string_view tapeName, TzxHeaderCheck* check, TzxVersion* version) {
  *check = TzxHeaderCheck::Accepted;
  if (!startsWithTzxSignature(input_) && !hasTzxExtension(tapeName)) {
    blocks_ = &tap_;
    return true;
  }
  blocks_ = &tzx_;
  *check = tzx_.readHeader(version);
  return *check == TzxHeaderCheck::Accepted || tzx_.end() == TapeEnd::ReadFailed;
}

}  // namespace zx
