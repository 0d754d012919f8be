// The progress display.
#include "qtztap/progress.hpp"

#include <charconv>
#include <chrono>
#include <cstring>

namespace zx {
namespace {

// A carriage return, the label and at most 20 digits.
constexpr std::size_t kLongestText = 1 + kProgressLabel.size() + 20;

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
  *at++ = '\r';
  std::memcpy(at, kProgressLabel.data(), kProgressLabel.size());
  at += kProgressLabel.size();
  at = std::to_chars(at, text_.get() + capacity_, processed).ptr;
  used_ = static_cast<std::size_t>(at - text_.get());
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
