// The progress display.
#include "qtztap/progress.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>

namespace zx {
namespace {

// A carriage return and the label, then the count's digits, copied with
// their slack in one fixed-size move.
constexpr std::size_t kTextStart = 1 + kProgressLabel.size();
constexpr std::size_t kLongestText = kTextStart + DecimalCount::kWidth;

}  // namespace

DecimalCount::DecimalCount() {
  digits_[kWidth - 1] = '0';
}

void DecimalCount::rewrite(std::uint64_t value) {
  char text[kWidth];
  const auto written = std::to_chars(text, text + kWidth, value);
  const auto length = static_cast<std::size_t>(written.ptr - text);
  first_ = kWidth - length;
  std::memcpy(digits_ + first_, text, length);
}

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

void ProgressDisplay::appendCount() {
  char* at = text_.get() + used_;
  // Fixed sizes, so that the copies are a few moves each; the text buffer
  // has room for their slack (kLongestText).
  static constexpr char kStart[kTextStart + 1] = "\rBytes processed: ";
  static_assert(std::string_view(kStart + 1) == kProgressLabel);
  std::memcpy(at, kStart, kTextStart);
  std::memcpy(at + kTextStart, count_.digitsWithSlack(), DecimalCount::kWidth);
  used_ += kTextStart + count_.length();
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
    // As many texts as the buffer surely holds at a time, then a send.
    while (!ends.empty()) {
      if (capacity_ - used_ < kLongestText) send();
      const std::size_t fit = std::min(ends.size(), (capacity_ - used_) / kLongestText);
      for (const std::uint64_t end : ends.first(fit)) {
        count_.moveTo(end);
        appendCount();
      }
      ends = ends.subspan(fit);
    }
    // Held back no longer than a refresh of the screen would be.
    if (clock_() - lastSent_ >= kProgressRefreshMs) send();
    return;
  }
  count_.moveTo(ends.back());
  latestShown_ = false;
  if (clock_() - lastSent_ >= kProgressRefreshMs) settle();
}

void ProgressDisplay::settle() {
  if (!everyBlock_ && !latestShown_) {
    used_ = 0;
    appendCount();
    latestShown_ = true;
  }
  send();
}

}  // namespace zx
