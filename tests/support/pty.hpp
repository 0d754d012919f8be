// Running a built program on a pseudo-terminal, as a user at a terminal
// would: keys typed once the screen shows a text, and what the screen got.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zx::test {

class TempDir;

// One step of a session: once the screen shows `waitFor` (after what the
// steps before waited for), and, with `edited`, once the program has put the
// terminal out of its canonical mode (a line editor reads key by key), type
// `keys`. Keys typed before that would be taken and echoed by the terminal.
struct PtyStep {
  std::string waitFor;
  std::string keys;
  bool edited = true;
  // Then send this signal to the program (0: none). A step that sends
  // SIGSTOP ends once the program has stopped, so that the signals of the
  // steps after it wait for its SIGCONT.
  int signal = 0;
  // Then close the terminal's own end, as when the window of a terminal is
  // closed: the program's terminal is hung up, and the screen shows nothing
  // more.
  bool hangUp = false;
};

// How the program meets the terminal.
struct PtyOptions {
  // Standard output goes to this file in the run's directory instead.
  std::string outputFile;
  std::chrono::milliseconds timeout{20000};
  // The terminal is the program's controlling terminal; else it is only the
  // file of its standard streams (as for a program given a terminal it did
  // not start on), and hanging it up sends no SIGHUP.
  bool controllingTerminal = true;
  // Standard error is closed when the program starts.
  bool closeError = false;
  // The program is started by sh, as a command typed at a shell's prompt
  // (one process group for both), which then echoes "program ended: STATUS"
  // to the terminal; `status` is the shell's, and the signals of the steps
  // go to the program alone.
  bool throughShell = false;
};

struct PtyResult {
  int status = -1;  // exit status, or 128 + signal number
  // Everything the terminal received, standard output and error both, with
  // the terminal's "\r\n" for each line end.
  std::string screen;
  bool timedOut = false;
  std::size_t stepsDone = 0;  // steps whose text showed and whose keys went
  // The terminal's modes after the run were those it had before.
  bool terminalRestored = false;
};

// Keys as a terminal in its usual mode sends them.
inline constexpr const char* kKeyLeft = "\x1b[D";
inline constexpr const char* kKeyRight = "\x1b[C";
inline constexpr const char* kKeyUp = "\x1b[A";
inline constexpr const char* kKeyHome = "\x1b[H";
inline constexpr const char* kKeyEnd = "\x1b[F";
inline constexpr const char* kKeyBackspace = "\x7f";
inline constexpr const char* kKeyEnter = "\r";

// Returns the lines a terminal shows after receiving `screen`: text written
// over what stood there, CR, LF and BS, and the few control sequences that
// a line editor draws with (ESC [ n G, C, D, K, @ and P); other sequences
// are passed over. Trailing blanks are dropped.
std::vector<std::string> shownLines(const std::string& screen);

// Runs program `name` with `args` in `dir` on a new pseudo-terminal (its
// standard input, output and error, and its controlling terminal; TERM is
// xterm), takes the `steps`, and waits for its end. With `outputFile`, the
// standard output goes to that file in `dir` instead. A run that outlasts
// `timeout` is killed. POSIX only: callers skip under an emulator.
PtyResult runInPty(const TempDir& dir, const std::string& name,
                   const std::vector<std::string>& args, const std::vector<PtyStep>& steps,
                   const std::string& outputFile = "",
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
// As above, with the terminal and the program's start as `options` say.
PtyResult runInPty(const TempDir& dir, const std::string& name,
                   const std::vector<std::string>& args, const std::vector<PtyStep>& steps,
                   const PtyOptions& options);

}  // namespace zx::test
