// The text console as this port gives it: standard output written as UTF-8
// with every byte shown as its code-page-437 glyph, line input from standard
// input, a text colour on terminals, and Ctrl+Break (SIGINT) noticed at every
// console output or key read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zx {

// Returns the UTF-8 form of `bytes` read as code page 437: each byte becomes
// its glyph (0x00 a blank), except BEL, BS, LF and CR, which pass unchanged.
std::string cp437ToUtf8(std::span<const std::uint8_t> bytes);
inline std::string cp437ToUtf8(std::string_view text) {
  return cp437ToUtf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

inline constexpr std::size_t kConsoleLineCapacity = 126;
inline constexpr int kColourLightGrey = 7;

class Console {
 public:
  // The console on standard output (file descriptor 1) and standard input (0).
  // It is never destroyed; its output is flushed when the program returns
  // from main, and by the failure report and Ctrl+Break. Any other console
  // must be flushed by its owner.
  static Console& standard();

  Console(int outFd, int inFd);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Writes code-page-437 text at the cursor. Output is buffered until
  // flush(), a key read, or the end of the program.
  void write(std::string_view text);
  void write(std::span<const std::uint8_t> bytes);
  // Writes `value` in decimal, no padding.
  void writeNumber(std::uint64_t value);
  // Ends the line ("\n").
  void lineEnd();
  // Puts the cursor back at the saved position, which in this port is always
  // the start of the current line: a carriage return.
  void toLineStart();
  // Sets the foreground colour (0..15) and clears blink: an SGR sequence on a
  // terminal, nothing otherwise. resetColour() returns to the starting colour.
  void setTextColour(int colour);
  void resetColour();
  // Sends the buffered output to the system now.
  void flush();
  // Writes ASCII `text` after the buffered output, both sent to the system
  // now, with no translation and no copy of `text` where the output takes
  // the bytes as they are. Unlike write(), it does not act on a pending
  // Ctrl+Break, so that a caller in the middle of a file step is never ended
  // there (see checkForBreak).
  void writeAsciiNow(std::string_view text);
  // Reads one line from the input, after flushing output: at most 126
  // characters are kept (the rest of a longer line is read and dropped), the
  // line end ("\n" or "\r\n") is dropped, end of input gives an empty line.
  // Input is read byte by byte, so nothing after the line end is taken. When
  // the input is not a terminal, the answer and a line end are echoed so that
  // a transcript reads as the screen would.
  std::string readLine();

  bool outputIsTerminal() const { return outTty_; }

 private:
  void checkBreak();
  int outFd_;
  int inFd_;
  bool outTty_;
  bool inTty_;
  bool coloured_ = false;
  std::string buffer_;
};

// Makes SIGINT the Ctrl+Break of the console: the next console output or key
// read (a read blocked in the system included) writes "^C" and a line end,
// flushes, and ends the program with status 255.
void installBreakHandler();

// Ends the program as Ctrl+Break does when one is pending (see breakExit);
// returns otherwise. For the places where a break may end a run cleanly that
// make no console call of their own.
void checkForBreak();

}  // namespace zx
