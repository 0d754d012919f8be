// The walk over a tape's blocks, and its two byte sources.
#include "reelcut/tape_walk.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/bytes.hpp"
#include "formats/hobeta.hpp"

namespace zx {

std::size_t SpanTapeSource::read(std::span<std::uint8_t> buffer) {
  const std::size_t count = std::min(buffer.size(), tape_.size() - position_);
  std::copy_n(tape_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer.begin());
  position_ += count;
  return count;
}

std::size_t SpanTapeSource::skip(std::size_t count) {
  const std::size_t passed = std::min(count, tape_.size() - position_);
  position_ += passed;
  return passed;
}

FileTapeSource::FileTapeSource(InputFile& file, std::size_t bufferSize)
    : file_(file), buffer_(std::max<std::size_t>(bufferSize, 1)) {}

bool FileTapeSource::refill() {
  if (atEnd_ || failed_) return false;
  std::size_t got = 0;
  FileError error;
  const bool ok = file_.read(buffer_, &got, &error);
  begin_ = 0;
  end_ = got;
  if (!ok) {
    // What did arrive is still handed out; nothing is read after a failure.
    failed_ = true;
    error_ = error;
  } else if (got < buffer_.size()) {
    atEnd_ = true;
  }
  return got > 0;
}

std::size_t FileTapeSource::read(std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    if (begin_ == end_ && !refill()) break;
    const std::size_t count = std::min(end_ - begin_, buffer.size() - done);
    std::memcpy(buffer.data() + done, buffer_.data() + begin_, count);
    begin_ += count;
    done += count;
  }
  return done;
}

std::size_t FileTapeSource::skip(std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    if (begin_ == end_ && !refill()) break;
    const std::size_t passed = std::min(end_ - begin_, count - done);
    begin_ += passed;
    done += passed;
  }
  return done;
}

TapeWalker::TapeWalker(TapeSource& source) : source_(source) {}

void TapeWalker::stop() {
  end_ = source_.failed() ? WalkEnd::ReadFailed : WalkEnd::Cut;
  over_ = true;
}

bool TapeWalker::readWhole(std::span<std::uint8_t> buffer) {
  const std::size_t got = source_.read(buffer);
  position_ += got;
  if (got == buffer.size()) return true;
  stop();
  return false;
}

bool TapeWalker::skipWhole(std::size_t count) {
  const std::size_t passed = source_.skip(count);
  position_ += passed;
  if (passed == count) return true;
  stop();
  return false;
}

bool TapeWalker::takeLengthWord(std::uint16_t* blockLength) {
  if (haveLookAhead_) {
    haveLookAhead_ = false;
    *blockLength = lookAhead_;
    return true;
  }
  std::array<std::uint8_t, kTapLengthWordSize> word{};
  const std::size_t got = source_.read(word);
  position_ += got;
  if (got == word.size()) {
    *blockLength = readWord(word, 0);
    return true;
  }
  // No byte at all on a good source is the end of a whole tape.
  if (got == 0 && !source_.failed()) {
    end_ = WalkEnd::Complete;
    over_ = true;
  } else {
    stop();
  }
  return false;
}

void TapeWalker::readPairData(TapeEntry* entry) {
  const std::uint32_t length = entry->header.length;
  std::uint8_t flag = 0;
  bool whole = source_.read(std::span(&flag, 1)) == 1;
  position_ += whole ? 1 : 0;
  entry->dataFlag = flag;
  // The data bytes and the data block's checksum byte follow the flag.
  const std::size_t rest = std::size_t{length} + 1;
  if (length > kHobetaMaxLength) {
    // No sector count fits such a file; its bytes are passed over unread.
    entry->tooLong = true;
    if (whole) {
      const std::size_t passed = source_.skip(rest);
      position_ += passed;
      whole = passed == rest;
    }
  } else {
    // Cleared first, so that a block cut short leaves zeros for what is
    // missing; the checksum byte lands at index `length`, inside the area
    // unless the data fill whole sectors. At most 65536 bytes.
    area_.assign(hobetaSectors(static_cast<std::uint32_t>(rest)) * kHobetaSectorSize, 0);
    if (whole) {
      const std::size_t got = source_.read(std::span(area_).first(rest));
      position_ += got;
      whole = got == rest;
    }
    entry->dataArea = std::span(area_).first(hobetaSectors(length) * kHobetaSectorSize);
  }
  if (!whole) {
    entry->cut = true;
    stopAtNext_ = true;
    end_ = source_.failed() ? WalkEnd::ReadFailed : WalkEnd::Cut;
  }
}

bool TapeWalker::next(TapeEntry* entry) {
  if (over_) return false;
  if (stopAtNext_) {
    over_ = true;
    return false;
  }
  const std::uint64_t blockStart = haveLookAhead_ ? position_ - kTapLengthWordSize : position_;
  std::uint16_t blockLength = 0;
  if (!takeLengthWord(&blockLength)) return false;
  *entry = TapeEntry{};
  entry->offset = blockStart;
  entry->kind = TapeEntry::Kind::Other;

  if (blockLength == kTapHeaderBlockLength) {
    // Flag, the 17 header bytes and the checksum.
    std::array<std::uint8_t, kTapHeaderBlockLength> block{};
    if (!readWhole(block)) return false;
    entry->end = position_;
    entry->otherLength = kTapeHeaderSize;
    entry->otherFlag = block[0];
    if (block[0] != kTapFlagHeader) return true;

    const TapeHeader header = decodeTapeHeader(std::span(block).subspan(1, kTapeHeaderSize));
    // The block that follows belongs to this header only when its length
    // word counts exactly the header's data, flag and checksum.
    std::array<std::uint8_t, kTapLengthWordSize> word{};
    const std::size_t got = source_.read(word);
    position_ += got;
    if (got == word.size()) {
      const std::uint16_t following = readWord(word, 0);
      if (std::uint32_t{header.length} + 2 == following) {
        entry->kind = TapeEntry::Kind::Pair;
        entry->header = header;
        readPairData(entry);
        entry->end = position_;
        return true;
      }
      haveLookAhead_ = true;
      lookAhead_ = following;
    } else if (got != 0 || source_.failed()) {
      // Half a length word, or a failure: the lone header is still an
      // entry, and the walk ends after it.
      stopAtNext_ = true;
      end_ = source_.failed() ? WalkEnd::ReadFailed : WalkEnd::Cut;
    }
    return true;
  }

  if (blockLength == 0) {
    entry->end = position_;
    return true;
  }
  std::uint8_t flag = 0;
  if (!readWhole(std::span(&flag, 1))) return false;
  if (!skipWhole(std::size_t{blockLength} - 1)) return false;
  entry->otherLength = blockLength >= 2 ? static_cast<std::uint16_t>(blockLength - 2) : 0;
  entry->otherFlag = flag;
  entry->end = position_;
  return true;
}

}  // namespace zx
