// The code-page-437 glyphs and the console over pipes: buffering, line input,
// echo, colour, and Ctrl+Break.
#include <fcntl.h>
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

TEST(Console, NoColourSequenceWhenNotATerminal) {
  Pipe out, in;
  Console console(out.writeFd, in.readFd);
  console.setTextColour(kColourLightGrey);
  console.write(std::string_view("box"));
  console.resetColour();
  console.flush();
  EXPECT_EQ(out.takeAvailable(), "box");
}

// On a terminal a colour is an SGR sequence: DOS colour numbers (1 blue,
// 4 red, 6 brown) are not the ANSI ones (1 red, 4 blue, 3 yellow).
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
  std::string text;
  char chunk[256];
  while (text.size() < 33) {
    const ssize_t n = ::read(master, chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, n);
  }
  EXPECT_EQ(text, "\x1b[0;37ma\x1b[0;34m\x1b[0;33m\x1b[0;91m\x1b[0m");
  ::close(terminal);
  ::close(master);
}

TEST(Console, ReadLineFlushesKeepsAtMostItsCapacityAndEchoes) {
  Pipe out, in;
  Console console(out.writeFd, in.readFd);
  const std::string longLine(kConsoleLineCapacity + 74, 'a');
  // More than a pipe holds by default, either way.
  ASSERT_GE(::fcntl(in.writeFd, F_SETPIPE_SZ, 1 << 18), 1 << 18);
  ASSERT_GE(::fcntl(out.writeFd, F_SETPIPE_SZ, 1 << 18), 1 << 18);
  in.put(longLine + "\n" + "tape.qtz\r\n" + "last");
  in.closeWrite();
  console.write(std::string_view("Source file name [.qtz] :"));
  EXPECT_EQ(console.readLine(), std::string(kConsoleLineCapacity, 'a'));
  EXPECT_EQ(console.readLine(), "tape.qtz");
  EXPECT_EQ(console.readLine(), "last");        // a last line without a line end
  EXPECT_EQ(console.readLine(), std::nullopt);  // end of input
  console.flush();
  EXPECT_EQ(out.takeAvailable(),
            "Source file name [.qtz] :" + std::string(kConsoleLineCapacity, 'a') +
                "\ntape.qtz\nlast\n\n");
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

TEST(Console, ReadLineTakesNothingPastTheLineEnd) {
  Pipe out, in;
  Console console(out.writeFd, in.readFd);
  in.put("one\ntwo\n");
  EXPECT_EQ(console.readLine(), "one");
  EXPECT_EQ(in.takeAvailable(), "two\n");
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

}  // namespace
}  // namespace zx
