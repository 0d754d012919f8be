// The code-page-437 glyphs and the console over pipes: buffering, line input,
// echo, colour, and Ctrl+Break.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/runtime.hpp"

namespace zx {
namespace {

std::string glyph(std::uint8_t byte) {
  return cp437ToUtf8(std::span<const std::uint8_t>(&byte, 1));
}

TEST(Cp437, TellingBytes) {
  EXPECT_EQ(glyph(0x00), " ");
  EXPECT_EQ(glyph(0x01), "☺");
  EXPECT_EQ(glyph(0x07), "\a");
  EXPECT_EQ(glyph(0x08), "\b");
  EXPECT_EQ(glyph(0x0A), "\n");
  EXPECT_EQ(glyph(0x0D), "\r");
  EXPECT_EQ(glyph(0x09), "○");
  EXPECT_EQ(glyph(0x1B), "←");
  EXPECT_EQ(glyph(0x7F), "⌂");
  EXPECT_EQ(glyph(0x80), "Ç");
  EXPECT_EQ(glyph(0xB3), "│");
  EXPECT_EQ(glyph(0xC4), "─");
  EXPECT_EQ(glyph(0xDA), "┌");
  EXPECT_EQ(glyph(0xE1), "ß");
  EXPECT_EQ(glyph(0xFF), "\u00A0");
  EXPECT_EQ(cp437ToUtf8(std::string_view("Bytes processed: 125")), "Bytes processed: 125");
  EXPECT_EQ(cp437ToUtf8(std::string_view("\xDA\xC4\xBF", 3)), "┌─┐");
}

// A pipe whose ends close with the object.
struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    readFd = fds[0];
    writeFd = fds[1];
  }
  ~Pipe() {
    closeWrite();
    if (readFd >= 0) ::close(readFd);
  }
  void closeWrite() {
    if (writeFd >= 0) ::close(writeFd);
    writeFd = -1;
  }
  void put(const std::string& text) {
    ASSERT_EQ(::write(writeFd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Everything that is in the pipe now, without waiting for more.
  std::string takeAvailable() {
    const int flags = ::fcntl(readFd, F_GETFL);
    ::fcntl(readFd, F_SETFL, flags | O_NONBLOCK);
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(readFd, chunk, sizeof chunk)) > 0) text.append(chunk, n);
    ::fcntl(readFd, F_SETFL, flags);
    return text;
  }
  int readFd = -1;
  int writeFd = -1;
};

TEST(Console, OutputWaitsForFlushAndShowsGlyphs) {
  Pipe out, in;
  Console console(out.writeFd, in.readFd);
  EXPECT_FALSE(console.outputIsTerminal());
  console.write(std::string_view("Lenght:  "));
  console.writeNumber(6912);
  console.write(std::string_view("\x00\x01", 2));
  console.toLineStart();
  console.lineEnd();
  EXPECT_EQ(out.takeAvailable(), "");
  console.flush();
  EXPECT_EQ(out.takeAvailable(), "Lenght:  6912 ☺\r\n");
}

// ASCII written "now" follows what the console holds, both sent at once and
// in order, with no glyph translation.
TEST(Console, AsciiNowFollowsTheBufferedOutputAtOnce) {
  Pipe out, in;
  Console console(out.writeFd, in.readFd);
  console.write(std::string_view("A\x01"));
  console.writeAsciiNow("\rBytes processed: 7");
  EXPECT_EQ(out.takeAvailable(), "A☺\rBytes processed: 7");
  console.writeAsciiNow("\rBytes processed: 14");
  EXPECT_EQ(out.takeAvailable(), "\rBytes processed: 14");
}

TEST(Console, NoColourSequenceWhenNotATerminal) {
  Pipe out, in;
  Console console(out.writeFd, in.readFd);
  console.setTextColour(kColourLightGrey);
  console.write(std::string_view("box"));
  console.resetColour();
  console.flush();
  EXPECT_EQ(out.takeAvailable(), "box");
}

// On a terminal a colour is an SGR sequence that sets the foreground and
// clears blink, and the reset gives back the foreground alone: neither ever
// resets the background ("0"). DOS colour numbers (1 blue, 4 red, 6 brown)
// are not the ANSI ones (1 red, 4 blue, 3 yellow).
TEST(Console, ColourSequencesOnATerminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  {
    Console console(terminal, terminal);
    ASSERT_TRUE(console.outputIsTerminal());
    console.resetColour();  // nothing set yet: nothing to reset
    console.setTextColour(kColourLightGrey);
    console.write(std::string_view("a"));
    console.setTextColour(1);
    console.setTextColour(6);
    console.setTextColour(12);
    console.resetColour();
    console.flush();
  }
  const std::string expected = "\x1b[37;25ma\x1b[34;25m\x1b[33;25m\x1b[91;25m\x1b[39m";
  std::string text;
  char chunk[256];
  // Reads until the expected length, or until nothing more comes (a shorter
  // output must fail, not hang).
  pollfd ready = {master, POLLIN, 0};
  while (text.size() < expected.size() && ::poll(&ready, 1, 2000) > 0) {
    const ssize_t n = ::read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, n);
  }
  EXPECT_EQ(text, expected);
  ::close(terminal);
  ::close(master);
}

// Colours 8 to 15 are the bright ones: SGR 90 to 97.
TEST(Console, BrightColoursOnATerminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  const struct {
    int colour;
    const char* sequence;
  } cases[] = {
      {0, "\x1b[30;25m"},  {8, "\x1b[90;25m"},  {9, "\x1b[94;25m"},
      {14, "\x1b[93;25m"}, {15, "\x1b[97;25m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    {
      Console console(terminal, terminal);
      console.setTextColour(c.colour);
      console.flush();
    }
    const std::string expected = c.sequence;
    std::string text;
    char chunk[64];
    pollfd readable = {master, POLLIN, 0};
    while (text.size() < expected.size() && ::poll(&readable, 1, 2000) == 1) {
      const ssize_t n = ::read(master, chunk, sizeof chunk);
      if (n <= 0) break;
      text.append(chunk, n);
    }
    EXPECT_EQ(text, expected);
  }
  ::close(terminal);
  ::close(master);
}

// Reading stops at the capacity: the rest of a longer line is the next
// line, never read on to its end.
TEST(Console, ReadLineFlushesStopsAtItsCapacityAndEchoes) {
  Pipe out, in;
  Console console(out.writeFd, in.readFd);
  const std::string longLine(kConsoleLineCapacity + 74, 'a');
  // More than a pipe holds by default, either way.
  ASSERT_GE(::fcntl(in.writeFd, F_SETPIPE_SZ, 1 << 18), 1 << 18);
  ASSERT_GE(::fcntl(out.writeFd, F_SETPIPE_SZ, 1 << 18), 1 << 18);
  in.put(longLine + "\n" + "tape.qtz\r\n" + "last");
  in.closeWrite();
  console.write(std::string_view("Source file name [.qtz] :"));
  EXPECT_EQ(console.readLine(), std::string(65536, 'a'));
  EXPECT_EQ(console.readLine(), std::string(74, 'a'));
  EXPECT_EQ(console.readLine(), "tape.qtz");
  EXPECT_EQ(console.readLine(), "last");        // a last line without a line end
  EXPECT_EQ(console.readLine(), std::nullopt);  // end of input
  console.flush();
  EXPECT_EQ(out.takeAvailable(), "Source file name [.qtz] :" + std::string(65536, 'a') + "\n" +
                                     std::string(74, 'a') + "\ntape.qtz\nlast\n\n");
}

// Reading stops at the capacity whatever the blocks read: inside a block,
// and at the end of one with no more input yet to come (a writer still
// there), which must not be waited for.
TEST(Console, ReadLineStopsAtItsCapacityWhereverTheBlocksEnd) {
  Pipe out, in;
  ASSERT_GE(::fcntl(in.writeFd, F_SETPIPE_SZ, 1 << 18), 1 << 18);
  ASSERT_GE(::fcntl(out.writeFd, F_SETPIPE_SZ, 1 << 18), 1 << 18);
  Console console(out.writeFd, in.readFd);
  in.put("x\n" + std::string(70000, 'a') + "\n");
  EXPECT_EQ(console.readLine(), "x");
  EXPECT_EQ(console.readLine(), std::string(kConsoleLineCapacity, 'a'));
  EXPECT_EQ(console.readLine(), std::string(70000 - kConsoleLineCapacity, 'a'));
  // The write end stays open: a read past the full line would wait forever,
  // which the alarm turns into a failure.
  in.put(std::string(kConsoleLineCapacity, 'b'));
  ::alarm(20);
  EXPECT_EQ(console.readLine(), std::string(kConsoleLineCapacity, 'b'));
  ::alarm(0);
}

// A CR that fills the line is part of it, as reading stops there; one
// before the line end of a line not full is not.
TEST(Console, ReadLineKeepsACarriageReturnThatFillsTheLine) {
  const struct {
    std::string input;
    std::size_t length;
    char last;
  } cases[] = {
      {std::string(kConsoleLineCapacity - 2, 'a') + "\r\n", kConsoleLineCapacity - 2, 'a'},
      {std::string(kConsoleLineCapacity - 1, 'a') + "\r\n", kConsoleLineCapacity, '\r'},
      {std::string(kConsoleLineCapacity - 3, 'a') + "\r\r\n", kConsoleLineCapacity - 2, '\r'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Pipe out, in;
    ASSERT_GE(::fcntl(in.writeFd, F_SETPIPE_SZ, 1 << 18), 1 << 18);
    ASSERT_GE(::fcntl(out.writeFd, F_SETPIPE_SZ, 1 << 18), 1 << 18);
    Console console(out.writeFd, in.readFd);
    in.put(c.input);
    in.closeWrite();
    const std::optional<std::string> line = console.readLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), c.length);
    EXPECT_EQ(line->back(), c.last);
  }
}

TEST(Console, ReadLineTellsAnEmptyLineFromTheEndOfInput) {
  Pipe out, in;
  Console console(out.writeFd, in.readFd);
  in.put("\n\r\n\r");
  in.closeWrite();
  EXPECT_EQ(console.readLine(), "");
  EXPECT_EQ(console.readLine(), "");
  EXPECT_EQ(console.readLine(), "");  // a lone CR before the end is a line
  EXPECT_EQ(console.readLine(), std::nullopt);
  EXPECT_EQ(console.readLine(), std::nullopt);  // and the end stays the end
  console.flush();
  EXPECT_EQ(out.takeAvailable(), "\n\n\n\n\n");
}

// Only the CR of a line end goes, or the one CR that ends the input.
TEST(Console, ReadLineDropsOneCarriageReturnAtTheEnd) {
  Pipe out, in;
  Console console(out.writeFd, in.readFd);
  in.put("a\r\r\nb\r\r");
  in.closeWrite();
  EXPECT_EQ(console.readLine(), "a\r");
  EXPECT_EQ(console.readLine(), "b\r");
  EXPECT_EQ(console.readLine(), std::nullopt);
}

// The input is read in blocks: what follows a line is the next line's, and
// a regular file is left standing just after the line, for whoever reads
// it next.
TEST(Console, ReadLineLeavesTheRestForTheNextLineAndAFileJustAfterTheLine) {
  {
    Pipe out, in;
    Console console(out.writeFd, in.readFd);
    in.put("one\ntwo\n");
    EXPECT_EQ(console.readLine(), "one");
    EXPECT_EQ(console.readLine(), "two");
  }
  char name[] = "/tmp/zxconv-console-XXXXXX";
  const int file = ::mkstemp(name);
  ASSERT_GE(file, 0);
  ::unlink(name);
  const std::string text = "one\r\ntwo\n" + std::string(10000, 'x');
  ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ASSERT_EQ(::lseek(file, 0, SEEK_SET), 0);
  Pipe out;
  Console console(out.writeFd, file);
  EXPECT_EQ(console.readLine(), "one");
  EXPECT_EQ(::lseek(file, 0, SEEK_CUR), 5);
  EXPECT_EQ(console.readLine(), "two");
  EXPECT_EQ(::lseek(file, 0, SEEK_CUR), 9);
  EXPECT_EQ(console.readLine(), std::string(10000, 'x'));
  EXPECT_EQ(::lseek(file, 0, SEEK_CUR), static_cast<off_t>(text.size()));
  ::close(file);
}

TEST(Console, ReadLineEchoesControlBytesAsGlyphs) {
  Pipe out, in;
  Console console(out.writeFd, in.readFd);
  in.put(std::string("a\x01\rb\n"));
  EXPECT_EQ(console.readLine(), "a\x01\rb");  // a CR inside the line stays
  console.flush();
  EXPECT_EQ(out.takeAvailable(), "a☺\rb\n");
}

// Runs `child` in a forked process whose console writes to a pipe; returns
// its output and stores its exit status.
template <typename Child>
std::string runChild(Child child, int* status, Pipe* input = nullptr) {
  Pipe out;
  const pid_t pid = ::fork();
  if (pid == 0) {
    child(out.writeFd);
    ::_exit(0);
  }
  out.closeWrite();
  std::string text;
  bool broken = false;
  char chunk[256];
  ssize_t n;
  while ((n = ::read(out.readFd, chunk, sizeof chunk)) > 0) {
    text.append(chunk, n);
    // The child waits for a key: that is the moment to press Ctrl+Break.
    if (input != nullptr && !broken && text.find('?') != std::string::npos) {
      ::kill(pid, SIGINT);
      broken = true;
    }
  }
  ::waitpid(pid, status, 0);
  return text;
}

TEST(ConsoleBreak, NextOutputShowsCaretCAndEnds255) {
  int status = 0;
  const std::string text = runChild(
      [](int fd) {
        Pipe in;
        Console console(fd, in.readFd);
        installBreakHandler();
        console.write(std::string_view("Bytes processed: 21"));
        ::raise(SIGINT);
        console.write(std::string_view("never shown"));
      },
      &status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(text, "Bytes processed: 21^C\n");
}

TEST(ConsoleBreak, EndsAKeyReadBlockedInTheSystem) {
  Pipe in;  // its write end stays open and silent: the read blocks
  int status = 0;
  const std::string text = runChild(
      [&in](int fd) {
        Console console(fd, in.readFd);
        installBreakHandler();
        console.write(std::string_view("?"));
        console.readLine();
        console.write(std::string_view("never shown"));
      },
      &status, &in);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(text, "?^C\n");
}

TEST(ConsoleBreak, RunsExitFlushesFirst) {
  int status = 0;
  const std::string text = runChild(
      [](int fd) {
        static int out;
        out = fd;
        addExitFlush([](void*) { (void)!::write(out, "[flushed]", 9); }, nullptr);
        Pipe in;
        Console console(fd, in.readFd);
        installBreakHandler();
        ::raise(SIGINT);
        console.lineEnd();
      },
      &status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(text, "[flushed]^C\n");
}

// A pending Ctrl+Break is shown where the text stands: the return to the line
// start and the line end come after it, so that "^C" never overwrites the
// progress label.
TEST(ConsoleBreak, CaretCComesBeforeTheReturnToTheLineStart) {
  const struct {
    const char* what;
    void (*call)(Console& console);
  } cases[] = {
      {"toLineStart", [](Console& console) { console.toLineStart(); }},
      {"lineEnd", [](Console& console) { console.lineEnd(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    static void (*call)(Console&);
    call = c.call;
    int status = 0;
    const std::string text = runChild(
        [](int fd) {
          Pipe in;
          Console console(fd, in.readFd);
          installBreakHandler();
          console.write(std::string_view("Bytes processed: 21"));
          ::raise(SIGINT);
          call(console);
          console.write(std::string_view("Bytes processed: 42"));
        },
        &status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(text, "Bytes processed: 21^C\n");
  }
}

// SIGTERM shows no "^C"; it ends only the line it cuts short, also when the
// text of that line went out at once (the running count).
TEST(ConsoleBreak, SigtermEndsTheLineItCutsShort) {
  const struct {
    const char* what;
    void (*write)(Console& console);
    const char* shown;
  } cases[] = {
      {"ASCII now", [](Console& console) { console.writeAsciiNow("\rBytes processed: 7"); },
       "\rBytes processed: 7\n"},
      {"ASCII now with its line end", [](Console& console) { console.writeAsciiNow("done\n"); },
       "done\n"},
      {"buffered", [](Console& console) { console.write(std::string_view("Bytes processed: 7")); },
       "Bytes processed: 7\n"},
      {"at a line start", [](Console& console) { console.lineEnd(); }, "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    static void (*write)(Console&);
    write = c.write;
    int status = 0;
    const std::string text = runChild(
        [](int fd) {
          Pipe in;
          Console console(fd, in.readFd);
          installBreakHandler();
          write(console);
          ::raise(SIGTERM);
          console.write(std::string_view("never shown"));
        },
        &status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(text, c.shown);
  }
}

// A signal whose handler does not restart calls interrupts a flush that waits
// for a full pipe: the flush goes on, and no text is lost.
TEST(Console, FlushGoesOnAfterAnInterruptedWrite) {
  Pipe out, ready;
  // Fill the pipe, so that the console's first write waits.
  const int flags = ::fcntl(out.writeFd, F_GETFL);
  ::fcntl(out.writeFd, F_SETFL, flags | O_NONBLOCK);
  std::string filled;
  const std::string block(4096, 'f');
  for (ssize_t n; (n = ::write(out.writeFd, block.data(), block.size())) > 0;) {
    filled.append(block, 0, static_cast<std::size_t>(n));
  }
  ::fcntl(out.writeFd, F_SETFL, flags);
  const std::string text(8000, 'x');  // less than the console holds back before it flushes
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct sigaction action = {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting write fails with EINTR
    sigaction(SIGUSR1, &action, nullptr);
    Pipe in;
    Console console(out.writeFd, in.readFd);
    console.write(text);
    (void)!::write(ready.writeFd, "r", 1);
    console.flush();
    ::_exit(0);
  }
  out.closeWrite();
  ready.closeWrite();
  char byte;
  ASSERT_EQ(::read(ready.readFd, &byte, 1), 1);
  // Interrupt the waiting write several times, then read everything.
  for (int i = 0; i < 20; ++i) {
    ::kill(pid, SIGUSR1);
    ::usleep(10000);
  }
  std::string got;
  char chunk[4096];
  for (ssize_t n; (n = ::read(out.readFd, chunk, sizeof chunk)) > 0;) got.append(chunk, n);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(got.size(), filled.size() + text.size());
  EXPECT_TRUE(got == filled + text);
}

}  // namespace
}  // namespace zx
