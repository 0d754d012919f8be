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

// The count of source bytes processed, kept as the decimal digits of its
// text: a count a little above the one before takes the difference with
// carry, so that no block's count is turned into digits anew.
class DecimalCount {
 public:
  static constexpr std::size_t kWidth = 20;  // the digits of the largest count

  DecimalCount();  // the count 0
  // Makes `value` the count. Inline: it is called once a block.
  void moveTo(std::uint64_t value) {
    if (value >= value_ && value - value_ <= UINT32_MAX) {
      add(static_cast<std::uint32_t>(value - value_));
    } else {
      rewrite(value);
    }
    value_ = value;
  }
  std::uint64_t value() const { return value_; }
  std::size_t length() const { return kWidth - first_; }
  // The digits, followed by at least kWidth - length() bytes that are none
  // of them: kWidth bytes can be copied from here at once.
  const char* digitsWithSlack() const { return digits_ + first_; }

 private:
  // Adds `rest` to the digits: those of `rest` go in from the last, each
  // with the carry of the one before folded into what is left of `rest`;
  // the last of them (the one digit of a block of a few bytes) is added
  // without a division, and its carry runs on through the nines.
  void add(std::uint32_t rest) {
    std::size_t at = kWidth - 1;
    for (; rest >= 10; --at) {
      reach(at);
      auto digit = static_cast<std::uint32_t>(digits_[at] - '0') + rest % 10;
      rest /= 10;
      if (digit >= 10) {
        digit -= 10;
        ++rest;
      }
      digits_[at] = static_cast<char>('0' + digit);
    }
    if (rest == 0) return;
    reach(at);
    const auto digit = static_cast<std::uint32_t>(digits_[at] - '0') + rest;
    if (digit < 10) {
      digits_[at] = static_cast<char>('0' + digit);
      return;
    }
    digits_[at] = static_cast<char>('0' + digit - 10);
    for (--at;; --at) {
      reach(at);
      if (digits_[at] != '9') {
        ++digits_[at];
        return;
      }
      digits_[at] = '0';
    }
  }
  // Makes the digit at `at` one of the count's, a 0 where it had none.
  void reach(std::size_t at) {
    if (at >= first_) return;
    first_ = at;
    digits_[at] = '0';
  }
  // Writes the digits of `value` anew.
  void rewrite(std::uint64_t value);

  char digits_[2 * kWidth] = {};  // the digits end at kWidth, slack after
  std::size_t first_ = kWidth - 1;
  std::uint64_t value_ = 0;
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
  // Appends the text of the count to what is held.
  void appendCount();
  void send();

  ProgressOutput& out_;
  bool everyBlock_;
  MillisecondClock clock_;
  std::unique_ptr<char[]> text_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  std::uint64_t lastSent_;
  DecimalCount count_;
  bool latestShown_ = true;
};

}  // namespace zx
