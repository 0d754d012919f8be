// The pairing of a tape's blocks: a header block and the data block that
// follows it make a pair, when the data block's length matches the header's.
#include "reelcut/tape_walk.hpp"

#include <array>

#include "formats/hobeta.hpp"

namespace zx {

bool TapeWalker::nextFrame(Frame* frame, bool* afterHeader) {
  *afterHeader = pending_.has_value();
  if (!pending_) return blocks_.next(frame);
  *frame = *pending_;
  pending_.reset();
  return true;
}

bool TapeWalker::otherBlock(const Frame& frame, TapeEntry* entry) {
  if (frame.flagMissing) return false;
  entry->otherLength = frame.blockLength >= 2 ? frame.blockLength - 2 : 0;
  entry->otherFlag = frame.flag;
  entry->tooLong = entry->headerless && entry->otherLength > kHobetaMaxLength;
  // Data too long for a Hobeta file are read only for an output that takes
  // them whole, and only as long as a TAP block can be.
  const bool read = entry->headerless &&
                    (!entry->tooLong || (longData_ && entry->otherLength <= kTapMaxDataLength));
  if (!read) {
    if (!blocks_.skipBody()) return false;
  } else if (!readData(entry->otherLength, true, entry)) {
    // A block cut short is no entry, with the option as without it.
    return false;
  }
  entry->end = blocks_.position();
  return true;
}

bool TapeWalker::readData(std::size_t length, bool bodyThere, TapeEntry* entry) {
  // The data bytes and the block's checksum byte follow the flag. Cleared
  // first, so that a block cut short leaves zeros for what is missing.
  body_.assign(length + 1, 0);
  const bool whole = bodyThere && blocks_.readBody(body_) == body_.size();
  entry->data = std::span(body_).first(length);
  entry->dataChecksum = body_[length];
  // Data too long for a sector count (read only for an output that takes
  // it whole) have no Hobeta area.
  if (length <= kHobetaMaxLength) {
    hobetaDataArea(entry->data, entry->dataChecksum, &area_);
    entry->dataArea = area_;
  }
  return whole;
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
  bool whole = !data.flagMissing;
  entry->tooLong = header.length > kHobetaMaxLength;
  if (entry->tooLong && !longData_) {
    // No sector count fits such a file; its bytes are passed over unread.
    whole = whole && blocks_.skipBody();
  } else {
    whole = readData(header.length, whole, entry);
  }
  entry->cut = !whole;
  entry->end = blocks_.position();
}

bool TapeWalker::next(TapeEntry* entry) {
  Frame frame;
  bool afterHeader = false;
  if (!nextFrame(&frame, &afterHeader)) return false;
  *entry = TapeEntry{};
  entry->offset = frame.offset;
  if (frame.kind == Frame::Kind::Recording) return recording(frame, entry);
  if (frame.blockLength != kTapHeaderBlockLength || frame.flag != kTapFlagHeader ||
      frame.flagMissing) {
    entry->headerless = keepHeaderless_ && !afterHeader && !frame.flagMissing &&
                        frame.flag == kTapFlagData && frame.blockLength >= 2;
    return otherBlock(frame, entry);
  }
  // The 17 header bytes and the header block's checksum.
  std::array<std::uint8_t, kTapHeaderBlockLength - 1> body{};
  if (blocks_.readBody(body) != body.size()) return false;
  const TapeHeader header = decodeTapeHeader(std::span(body).first(kTapeHeaderSize));
  entry->headerChecksum = body[kTapeHeaderSize];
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
