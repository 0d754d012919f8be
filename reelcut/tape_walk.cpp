// The pairing of a tape's blocks: a header block and the data block that
// follows it make a pair, when the data block's length matches the header's.
#include "reelcut/tape_walk.hpp"

#include <array>

#include "formats/hobeta.hpp"

namespace zx {

bool TapeWalker::nextFrame(Frame* frame) {
  if (!pending_) return blocks_.next(frame);
  *frame = *pending_;
  pending_.reset();
  return true;
}

bool TapeWalker::otherBlock(const Frame& frame, TapeEntry* entry) {
  if (frame.flagMissing || !blocks_.skipBody()) return false;
  entry->otherLength = frame.blockLength >= 2 ? frame.blockLength - 2 : 0;
  entry->otherFlag = frame.flag;
  entry->end = blocks_.position();
  return true;
}

bool TapeWalker::recording(const Frame& frame, TapeEntry* entry) {
  if (!blocks_.skipBody()) return false;
  entry->kind = TapeEntry::Kind::Recording;
  entry->recordingKind = frame.recording;
  entry->recordingLength = frame.blockLength;
  entry->end = blocks_.position();
  return true;
}

void TapeWalker::pair(const TapeHeader& header, const Frame& data, TapeEntry* entry) {
  entry->kind = TapeEntry::Kind::Pair;
  entry->header = header;
  entry->dataFlag = data.flag;
  // The data bytes and the data block's checksum byte follow the flag.
  const std::size_t rest = std::size_t{header.length} + 1;
  bool whole = !data.flagMissing;
  if (header.length > kHobetaMaxLength) {
    // No sector count fits such a file; its bytes are passed over unread.
    entry->tooLong = true;
    whole = whole && blocks_.skipBody();
  } else {
    // Cleared first, so that a block cut short leaves zeros for what is
    // missing.
    body_.assign(rest, 0);
    whole = whole && blocks_.readBody(body_) == rest;
    entry->data = std::span(body_).first(header.length);
    entry->dataChecksum = body_[header.length];
    hobetaDataArea(entry->data, entry->dataChecksum, &area_);
    entry->dataArea = area_;
  }
  entry->cut = !whole;
  entry->end = blocks_.position();
}

bool TapeWalker::next(TapeEntry* entry) {
  Frame frame;
  if (!nextFrame(&frame)) return false;
  *entry = TapeEntry{};
  entry->offset = frame.offset;
  if (frame.kind == Frame::Kind::Recording) return recording(frame, entry);
  if (frame.blockLength != kTapHeaderBlockLength || frame.flag != kTapFlagHeader ||
      frame.flagMissing) {
    return otherBlock(frame, entry);
  }
  // The 17 header bytes and the header block's checksum.
  std::array<std::uint8_t, kTapHeaderBlockLength - 1> body{};
  if (blocks_.readBody(body) != body.size()) return false;
  const TapeHeader header = decodeTapeHeader(std::span(body).first(kTapeHeaderSize));
  entry->otherLength = kTapeHeaderSize;
  entry->otherFlag = kTapFlagHeader;
  entry->end = blocks_.position();
  // The block that follows belongs to this header only when its length
  // counts exactly the header's data, flag and checksum; counted wide, so
  // that no length wraps round to match, and no longer than a TAP block's
  // length word can say.
  Frame following;
  if (!blocks_.next(&following)) return true;  // a lone header ends the tape
  if (following.kind == Frame::Kind::Block && following.blockLength <= kTapMaxDataLength + 2 &&
      std::uint32_t{header.length} + 2 == following.blockLength) {
    pair(header, following, entry);
  } else {
    pending_ = following;
  }
  return true;
}

}  // namespace zx
