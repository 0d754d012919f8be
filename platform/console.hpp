// The text console as this port gives it: standard output written as UTF-8
// with every byte shown as its code-page-437 glyph, line input from standard
// input, a text colour on terminals, and Ctrl+Break (SIGINT) noticed at every
// console output or key read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

// Returns the UTF-8 form of `bytes` read as code page 437: each byte becomes
// its glyph (0x00 a blank), except BEL, BS, LF and CR, which pass unchanged.
std::string cp437ToUtf8(std::span<const std::uint8_t> bytes);
inline std::string cp437ToUtf8(std::string_view text) {
  return cp437ToUtf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The most bytes of one input line that readLine reads: more than the
// longest path name of any system built for (files.hpp), so that a caller
// can tell a line too long for a name from one that fits.
inline constexpr std::size_t kConsoleLineCapacity = 65536;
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
  // Sets the foreground colour (0..15) and clears blink, leaving the
  // background as it is: an SGR sequence on a terminal (the console's own
  // attribute on Windows), nothing otherwise. resetColour() gives the
  // foreground back: the terminal's default one (SGR 39), or on Windows the
  // attribute found before the first colour.
  void setTextColour(int colour);
  void resetColour();
  // Sends the buffered output to the system now.
  void flush();
  // Writes ASCII `text` after the buffered output, both sent to the system
  // now, with no translation and no copy of `text` where the output takes
  // the bytes as they are. Unlike write(), it does not act on a pending
  // Ctrl+Break, so that a caller in the middle of a file step is never ended
  // there (see checkForBreak). A failure of standard output ends the program
  // as flush() does. Like write(), it leaves the line unended, so that an
  // end of the run cut short there ends it.
  void writeAsciiNow(std::string_view text);
  // Reads one line from the input, after flushing output. Returns the line
  // without its line end ("\n" or "\r\n"); a last line without a line end
  // counts. Reading stops once a line holds kConsoleLineCapacity bytes: the
  // line is returned as far as it goes, and the rest is left for the next
  // read. Returns nothing at end of input before any byte of a line, or when
  // the input cannot be read. Either way the output then stands at the start
  // of a new line.
  //
  // When both the input and the output are terminals (POSIX), the line is
  // edited there through libedit, with the text written since the last line
  // end as its prompt: arrows, Home/End, the Emacs control keys, Up for the
  // lines read before by this console (and those it was told to remember),
  // and Tab to complete a file name. Otherwise the input is read in
  // blocks; what follows the line is kept for the next line, and an input
  // that is a regular file is left standing just after the line. When the
  // input is not a terminal, the line and a line end are echoed so that a
  // transcript reads as the screen would.
  std::optional<std::string> readLine();
  // Puts `line` among the lines read before, so that Up recalls it at the
  // next line edited on a terminal (POSIX): a name given on the command line
  // is there as if it had been typed.
  void remember(std::string_view line);

  bool outputIsTerminal() const { return outTty_; }
  // True when nothing has been written since the last line end or return
  // to the line start.
  bool atLineStart() const { return atLineStart_; }

 private:
  struct LineEditor;  // the terminal's line editing, made at its first use
  void checkBreak();
  // Keeps atLineStart() true to `text`, just written.
  void noteWritten(std::string_view text);
  // Reads the line through the terminal's line editor into `*line`; false,
  // with nothing read, when no editor can be made.
  bool editLine(std::optional<std::string>* line);
  // Writes `text` to the output; false when it was not all sent. A failure
  // of standard output ends the program; a write that waited for its
  // reader until Ctrl+Break or an end signal came stalls the console (it
  // sends nothing more) and ends the run as the signal does.
  bool send(std::string_view text);
  int outFd_;
  int inFd_;
  bool outTty_;
  bool inTty_;
  bool outMayWait_ = false;  // a write to the output may wait for a reader
  bool stalled_ = false;
  bool coloured_ = false;
  bool atLineStart_ = true;
  std::string buffer_;
  std::string unread_;                   // input read past the last line taken
  std::vector<std::string> remembered_;  // for the history, not yet in it
  std::unique_ptr<LineEditor, void (*)(LineEditor*)> editor_{nullptr, nullptr};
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
