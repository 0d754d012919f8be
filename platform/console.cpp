// The parts of the console that are the same on every system: text and
// numbers into the output buffer, line ends, the return to the line start,
// and the end of a run by Ctrl+Break (or SIGTERM, SIGHUP).
#include <string>

#include "platform/console.hpp"
#include "platform/internal.hpp"
#include "platform/runtime.hpp"

namespace zx {
namespace {

// Output held back before it is sent on its own, so that a long listing does
// not pile up in memory.
constexpr std::size_t kFlushThreshold = 8192;

}  // namespace

namespace platform_detail {

void endWithBreak(Console& console) {
  const int status = breakExitStatus();
  // A break met on the way out (by an exit hook) takes that way no further.
  if (ending()) exitNow(status);
  // The break stays pending: the console calls below no longer act on it
  // (the program is ending), and an output that would have to wait for its
  // reader gives up at once rather than keep the run alive.
  runExitFlushes();
  // Only Ctrl+Break shows itself; SIGTERM and SIGHUP come from elsewhere,
  // and only the line they cut short is ended.
  if (status == 255) {
    console.write(std::string_view("^C"));
    console.lineEnd();
  } else if (!console.atLineStart()) {
    console.lineEnd();
  }
  console.flush();
  runExitReports();
  exitNow(status);
}

}  // namespace platform_detail

void breakExit() {
  platform_detail::endWithBreak(Console::standard());
}

void checkForBreak() {
  if (platform_detail::breakPending()) breakExit();
}

void Console::checkBreak() {
  if (platform_detail::breakPending() && !platform_detail::ending()) {
    platform_detail::endWithBreak(*this);
  }
}

void Console::write(std::string_view text) {
  write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void Console::noteWritten(std::string_view text) {
  if (!text.empty()) atLineStart_ = text.back() == '\n' || text.back() == '\r';
}

void Console::write(std::span<const std::uint8_t> bytes) {
  checkBreak();
  buffer_ += cp437ToUtf8(bytes);
  noteWritten(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (buffer_.size() >= kFlushThreshold) flush();
}

void Console::writeNumber(std::uint64_t value) {
  write(std::string_view(std::to_string(value)));
}

void Console::lineEnd() {
  checkBreak();
  buffer_ += '\n';
  atLineStart_ = true;
}

void Console::remember(std::string_view line) {
  remembered_.emplace_back(line);
}

void Console::toLineStart() {
  checkBreak();
  buffer_ += '\r';
  atLineStart_ = true;
}

}  // namespace zx
