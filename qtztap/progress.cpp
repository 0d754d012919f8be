// The progress display.
#include "qtztap/progress.hpp"

#include <bit>
#include <charconv>
#include <chrono>
#include <cstring>

namespace zx {
namespace {

// A carriage return, the label and at most 20 digits, with the slack of the
// digits' fixed-size moves.
constexpr std::size_t kTextStart = 1 + kProgressLabel.size();
constexpr std::size_t kLongestText = kTextStart + 24;

constexpr std::uint64_t kEightDigits = 100000000;

// Returns the eight decimal digits of `value` (below 10^8), leading zeros
// kept, as ASCII bytes in a word, the first digit in its lowest byte: the
// order in which they stand in memory. Each step splits every lane of the
// word in two at once (by multiplying with a reciprocal), four digits, two,
// one.
std::uint64_t eightDigits(std::uint64_t value) {
  const std::uint64_t fours = value / 10000 | (value % 10000) << 32;
  const std::uint64_t hundreds = ((fours * 10486) >> 20) & 0x0000007F0000007Fu;
  const std::uint64_t twos = hundreds | (fours - hundreds * 100) << 16;
  const std::uint64_t tens = ((twos * 103) >> 10) & 0x000F000F000F000Fu;
  const std::uint64_t ones = tens | (twos - tens * 10) << 8;
  return ones + 0x3030303030303030u;
}

// Writes `value` in decimal at `out` and returns the count of its digits.
// Up to 24 bytes from `out` may be written.
std::size_t writeDecimal(char* out, std::uint64_t value) {
  // The digits of a word stand in memory in its byte order; a machine that
  // stores the highest byte first takes the library's conversion.
  if (std::endian::native != std::endian::little || value >= kEightDigits * kEightDigits) {
    return static_cast<std::size_t>(std::to_chars(out, out + 20, value).ptr - out);
  }
  std::size_t length = 0;
  if (value >= kEightDigits) {
    length = writeDecimal(out, value / kEightDigits);
    const std::uint64_t low = eightDigits(value % kEightDigits);
    std::memcpy(out + length, &low, 8);
    return length + 8;
  }
  const std::uint64_t digits = eightDigits(value);
  // The leading zeros are the low bytes that hold no digit but 0.
  const std::uint64_t nonZero = digits & 0x0F0F0F0F0F0F0F0Fu;
  const int zeros = nonZero == 0 ? 7 : std::countr_zero(nonZero) / 8;
  const std::uint64_t shown = digits >> (zeros * 8);
  std::memcpy(out, &shown, 8);
  return static_cast<std::size_t>(8 - zeros);
}

}  // namespace

std::uint64_t steadyMilliseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

ProgressDisplay::ProgressDisplay(ProgressOutput& out, bool everyBlock, MillisecondClock clock)
    : out_(out),
      everyBlock_(everyBlock),
      clock_(clock),
      capacity_(everyBlock ? kProgressBufferSize : kLongestText),
      lastSent_(clock()) {
  text_ = std::make_unique<char[]>(capacity_);
}

void ProgressDisplay::append(std::uint64_t processed) {
  char* at = text_.get() + used_;
  // Fixed sizes, so that the copies are a few moves each; the text buffer
  // has room for their slack (kLongestText).
  static constexpr char kStart[kTextStart + 1] = "\rBytes processed: ";
  static_assert(std::string_view(kStart + 1) == kProgressLabel);
  std::memcpy(at, kStart, kTextStart);
  used_ += kTextStart + writeDecimal(at + kTextStart, processed);
}

void ProgressDisplay::send() {
  if (used_ == 0) return;
  out_.show(std::string_view(text_.get(), used_));
  used_ = 0;
  lastSent_ = clock_();
}

void ProgressDisplay::stored(std::span<const std::uint64_t> ends) {
  if (ends.empty()) return;
  if (everyBlock_) {
    for (const std::uint64_t end : ends) {
      if (capacity_ - used_ < kLongestText) send();
      append(end);
    }
    // Held back no longer than a refresh of the screen would be.
    if (clock_() - lastSent_ >= kProgressRefreshMs) send();
    return;
  }
  latest_ = ends.back();
  latestShown_ = false;
  if (clock_() - lastSent_ >= kProgressRefreshMs) settle();
}

void ProgressDisplay::settle() {
  if (!everyBlock_ && !latestShown_) {
    used_ = 0;
    append(latest_);
    latestShown_ = true;
  }
  send();
}

}  // namespace zx
