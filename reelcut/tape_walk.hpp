// The walk over a tape's blocks in header-and-data pairs, and every other
// block, and every recording, on its own. The blocks come one frame at a time
// from a BlockReader; the walk holds at most one of them back, and one data
// area at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "formats/tap.hpp"
#include "reelcut/tape_blocks.hpp"

namespace zx {

// One entry of the walk.
struct TapeEntry {
  enum class Kind {
    Pair,      // a header block (blockLength 19, flag 0) and the data block that matches it
    Other,     // any other block
    Recording  // a recording frame
  };
  Kind kind = Kind::Other;
  std::uint64_t offset = 0;  // where the entry's first block starts on the tape
  std::uint64_t end = 0;     // just past the entry's last byte that is on the tape

  // Pair: the tape header, the data block's flag, and the Hobeta data area:
  // the data, then the data block's checksum byte, then zeros, 256 times
  // hobetaSectors(length) bytes in all. The area stays valid until the next
  // step of the walk. A pair whose length is above 65280 (`tooLong`) has no
  // area.
  TapeHeader header;
  std::uint8_t dataFlag = 0;
  std::span<const std::uint8_t> dataArea;
  // The blocks as the tape holds them: the data block's `header.length`
  // data bytes and its checksum byte, as they came (zeros for what a cut
  // block lacks), valid as long as the area and empty for a pair without
  // one, unless the walk reads long pairs' data; and the header block's
  // checksum byte.
  std::span<const std::uint8_t> data;
  std::uint8_t headerChecksum = 0;
  std::uint8_t dataChecksum = 0;
  bool tooLong = false;
  // The data block runs past the end of the tape (or a read failed inside it):
  // the bytes that did arrive are in the area, zeros stand for the rest, and
  // the walk ends after this entry.
  bool cut = false;

  // Other: its data length (blockLength - 2, or 0 when blockLength is 0 or
  // 1) and its flag (0 when it has none).
  std::uint32_t otherLength = 0;
  std::uint8_t otherFlag = 0;
  // Other, when the walk keeps headerless blocks: a data block (flag 0xFF)
  // that no header block stands right before, whose data, checksum byte and
  // data area are then filled as a pair's (or, above 65280 bytes, `tooLong`
  // with none).
  bool headerless = false;

  // Recording: its kind as a listing names it, and its length in bytes.
  std::string_view recordingKind;
  std::uint32_t recordingLength = 0;
};

class TapeWalker {
 public:
  // With `keepHeaderless`, the data of a headerless block is read as a
  // pair's is (see TapeEntry::headerless); else it is passed over. With
  // `longData`, a pair too long for a Hobeta file has its data read all the
  // same (TapeEntry::data), for an output that takes it whole.
  explicit TapeWalker(BlockReader& blocks, bool keepHeaderless = false, bool longData = false)
      : blocks_(blocks), keepHeaderless_(keepHeaderless), longData_(longData) {}

  // Steps to the next entry and fills `*entry`. Returns false when the walk
  // is over; end() then tells why. A block whose framing is cut short is not
  // an entry, except a pair's data block (see TapeEntry::cut). A block longer
  // than a TAP block can be (blockLength above 65535, which only other
  // formats have) is never a pair's data block.
  bool next(TapeEntry* entry);
  TapeEnd end() const { return blocks_.end(); }

 private:
  // The next frame: the one held back by the last step, or a new one;
  // `*afterHeader` tells the first, which a header block stands before.
  bool nextFrame(Frame* frame, bool* afterHeader);
  // Fills `*entry` as the lone block `frame`, passing over its body.
  bool otherBlock(const Frame& frame, TapeEntry* entry);
  // Fills `*entry` as the recording `frame`, passing over its body.
  bool recording(const Frame& frame, TapeEntry* entry);
  // Fills `*entry` as the pair of `header` and its data block `data`.
  void pair(const TapeHeader& header, const Frame& data, TapeEntry* entry);
  // Reads the body of a data block of `length` data bytes, unless
  // `bodyThere` is false, into the entry's data, checksum and area, as a
  // pair's, zeros standing for what does not arrive. Returns false when it
  // is cut short or not there.
  bool readData(std::size_t length, bool bodyThere, TapeEntry* entry);

  BlockReader& blocks_;
  const bool keepHeaderless_;
  const bool longData_;
  // The block read after a header block that it did not match: it starts the
  // next entry.
  std::optional<Frame> pending_;
  std::vector<std::uint8_t> body_;
  std::vector<std::uint8_t> area_;
};

}  // namespace zx
