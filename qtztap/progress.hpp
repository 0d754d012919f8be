// The running count of the tape exporter, "Bytes processed: N" rewritten in
// place, shown only for blocks that the system has stored in the target.
// Where the output keeps every byte (a file, a pipe) every block's text is
// kept and sent in few writes; on a terminal, where a person reads only the
// latest number, the text is refreshed at most every 50 ms, and always for
// the last block. The text is ASCII and is built in a fixed buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "qtztap/target_writer.hpp"

namespace zx {

inline constexpr std::string_view kProgressLabel = "Bytes processed: ";
// The least time between two refreshes of a terminal.
inline constexpr std::uint64_t kProgressRefreshMs = 50;
// What is held back before it is sent, where every text is kept.
inline constexpr std::size_t kProgressBufferSize = 64 * 1024;

// Where the progress texts go; each call is to be written at once.
class ProgressOutput {
 public:
  virtual ~ProgressOutput() = default;
  virtual void show(std::string_view text) = 0;
};

// Returns a monotonic time in milliseconds.
using MillisecondClock = std::uint64_t (*)();
std::uint64_t steadyMilliseconds();

class ProgressDisplay : public StoredBlocks {
 public:
  // With `everyBlock`, every block's text is sent, in order; else only the
  // latest one. Either way each text is a carriage return (the cursor back
  // at the saved position), kProgressLabel and the source bytes processed.
  ProgressDisplay(ProgressOutput& out, bool everyBlock,
                  MillisecondClock clock = steadyMilliseconds);

  // `ends` are the source bytes processed after each block, which is where
  // each block ends in the target.
  void stored(std::span<const std::uint64_t> ends) override;
  void settle() override;

 private:
  void append(std::uint64_t processed);
  void send();

  ProgressOutput& out_;
  bool everyBlock_;
  MillisecondClock clock_;
  std::unique_ptr<char[]> text_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  std::uint64_t lastSent_;
  std::uint64_t latest_ = 0;
  bool latestShown_ = true;
};

}  // namespace zx
