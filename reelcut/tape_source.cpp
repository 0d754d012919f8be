// The header of a TZX image, before its blocks.
#include "reelcut/tape_source.hpp"

namespace zx {

bool TapeSource::open(bool tzx, TzxHeaderCheck* check, TzxVersion* version) {
  *check = TzxHeaderCheck::Accepted;
  if (!tzx) {
    blocks_ = &tap_;
    return true;
  }
  blocks_ = &tzx_;
  *check = tzx_.readHeader(version);
  return *check == TzxHeaderCheck::Accepted || tzx_.end() == TapeEnd::ReadFailed;
}

}  // namespace zx
