// The walk over a TAP tape image by its block framing: header-and-data pairs,
// and every other block on its own. The walk pulls bytes from a small source,
// either a span in memory or a file read in large pieces, and holds one block
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/tap.hpp"
#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace zx {

// The bytes of a tape, in order.
class TapeSource {
 public:
  virtual ~TapeSource() = default;
  // Copies the next bytes into `buffer`, as many as the tape still holds up
  // to its size, and returns how many. Fewer than asked means the tape ended
  // there, or a read failed (failed() then tells).
  virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;
  // Passes over up to `count` bytes and returns how many were there.
  virtual std::size_t skip(std::size_t count) = 0;

  bool failed() const { return failed_; }
  const FileError& error() const { return error_; }

 protected:
  bool failed_ = false;
  FileError error_;
};

// A tape held in memory.
class SpanTapeSource : public TapeSource {
 public:
  explicit SpanTapeSource(std::span<const std::uint8_t> tape) : tape_(tape) {}
  std::size_t read(std::span<std::uint8_t> buffer) override;
  std::size_t skip(std::size_t count) override;

 private:
  std::span<const std::uint8_t> tape_;
  std::size_t position_ = 0;
};

// A tape read from a file in pieces of `bufferSize` bytes.
class FileTapeSource : public TapeSource {
 public:
  static constexpr std::size_t kDefaultBufferSize = 64 * 1024;
  explicit FileTapeSource(InputFile& file, std::size_t bufferSize = kDefaultBufferSize);
  std::size_t read(std::span<std::uint8_t> buffer) override;
  std::size_t skip(std::size_t count) override;

 private:
  // Refills the buffer; returns false at the end of the file or on a failure.
  bool refill();
  InputFile& file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
};

// One entry of the walk.
struct TapeEntry {
  enum class Kind {
    Pair,  // a header block (blockLength 19, flag 0) and the data block that matches it
    Other  // any other block
  };
  Kind kind = Kind::Other;
  std::uint64_t offset = 0;  // where the entry's first block starts on the tape
  std::uint64_t end = 0;     // just past the entry's last byte that is on the tape

  // Pair: the tape header, the data block's flag, and the Hobeta data area:
  // the data, then the data block's checksum byte, then zeros, 256 times
  // hobetaSectors(length) bytes in all. The area stays valid until the next
  // step of the walk. A pair whose length is above 65280 has no area.
  TapeHeader header;
  std::uint8_t dataFlag = 0;
  std::span<const std::uint8_t> dataArea;
  bool tooLong = false;
  // The data block runs past the end of the tape (or a read failed inside it):
  // the bytes that did arrive are in the area, zeros stand for the rest, and
  // the walk ends after this entry.
  bool cut = false;

  // Other: its data length (blockLength - 2, or 0 when blockLength is 0 or
  // 1) and its flag (0 when it has none).
  std::uint16_t otherLength = 0;
  std::uint8_t otherFlag = 0;
};

// Why the walk ended.
enum class WalkEnd {
  Complete,    // the tape ended on a block boundary
  Cut,         // a block runs past the end of the tape
  ReadFailed,  // the source reported a failure (its error() tells which)
};

class TapeWalker {
 public:
  explicit TapeWalker(TapeSource& source);

  // Steps to the next entry and fills `*entry`. Returns false when the walk
  // is over; end() then tells why. A block whose framing is cut short is not
  // an entry, except a pair's data block (see TapeEntry::cut).
  bool next(TapeEntry* entry);
  WalkEnd end() const { return end_; }

 private:
  // Reads the length word of the next block, from the look-ahead of the last
  // step when there is one. Returns false when the walk ends here.
  bool takeLengthWord(std::uint16_t* blockLength);
  // Reads exactly buffer.size() bytes; on a shortfall ends the walk as cut
  // (or failed) and returns false.
  bool readWhole(std::span<std::uint8_t> buffer);
  bool skipWhole(std::size_t count);
  void stop();
  void readPairData(TapeEntry* entry);

  TapeSource& source_;
  std::uint64_t position_ = 0;
  bool over_ = false;
  WalkEnd end_ = WalkEnd::Complete;
  // The length word read after a header block that turned out to have no
  // matching data block: it starts the next block.
  bool haveLookAhead_ = false;
  std::uint16_t lookAhead_ = 0;
  // The look-ahead itself came up short: the walk ends at the next step.
  bool stopAtNext_ = false;
  std::vector<std::uint8_t> area_;
};

}  // namespace zx
