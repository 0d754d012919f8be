/* The floor of the emulator tape converter: a C program that converts a
 * well-formed .qtz file SOURCE into the TAP image TARGET and writes to
 * standard output the very text `qtztap SOURCE TARGET` writes where the
 * output keeps every byte:
 *
 *   "\nConverting SOURCE to TARGET (N bytes to go)\n", then per block
 *   "\rBytes processed: N", then " ALL DONE\n\n".
 *
 * A .qtz block is a length word, a flag, the data and one byte of no use; a
 * TAP block is a length word (the data's length + 2), the flag, the data and
 * their XOR. Both files go through 64 KiB buffers, the count is kept as
 * decimal digits, and nothing is checked that a well-formed tape does not
 * need. Usage: qtz_floor SOURCE TARGET */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kBuffer = 65536, kLargestBlock = 65535 + 4 };

static unsigned char input[kBuffer + kLargestBlock];
static unsigned char target[kBuffer + kLargestBlock];
static char console[kBuffer];
static size_t targetUsed = 0, consoleUsed = 0;
static int targetFd = -1;

static void fail(const char* what) {
  perror(what);
  exit(1);
}

static void writeAll(int fd, const void* bytes, size_t count, const char* what) {
  const char* at = bytes;
  while (count > 0) {
    const ssize_t n = write(fd, at, count);
    if (n <= 0) fail(what);
    at += n;
    count -= (size_t)n;
  }
}

/* The count of bytes processed, as decimal digits: digits[first..19]. */
static char digits[20];
static int first = 19;

static void addToCount(unsigned value) {
  /* The digits of `value` go in from the last, each with the carry of the
   * one before it folded into what is left of `value`. */
  for (int at = 19; value != 0; --at) {
    if (at < first) {
      first = at;
      digits[at] = '0';
    }
    unsigned digit = (unsigned)(digits[at] - '0') + value % 10;
    value /= 10;
    if (digit >= 10) {
      digit -= 10;
      value += 1;
    }
    digits[at] = (char)('0' + digit);
  }
}

static void showCount(void) {
  static const char label[] = "\rBytes processed: ";
  if (consoleUsed + sizeof label + 20 > sizeof console) {
    writeAll(1, console, consoleUsed, "standard output");
    consoleUsed = 0;
  }
  memcpy(console + consoleUsed, label, sizeof label - 1);
  consoleUsed += sizeof label - 1;
  memcpy(console + consoleUsed, digits + first, (size_t)(20 - first));
  consoleUsed += (size_t)(20 - first);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: qtz_floor SOURCE TARGET\n", stderr);
    return 2;
  }
  const int source = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (source < 0) fail(argv[1]);
  struct stat info;
  if (fstat(source, &info) != 0) fail(argv[1]);
  targetFd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (targetFd < 0) fail(argv[2]);
  const int head = snprintf(console, sizeof console, "\nConverting %s to %s (%lld bytes to go)\n",
                            argv[1], argv[2], (long long)info.st_size);
  writeAll(1, console, (size_t)head, "standard output");
  digits[19] = '0';

  size_t have = 0, at = 0;
  for (;;) {
    /* Whole blocks from the buffer; the rest moves to its start. */
    while (have - at >= 2) {
      const unsigned length = input[at] | (unsigned)input[at + 1] << 8;
      if (have - at < length + 4u) break;
      const unsigned char* block = input + at;
      unsigned char* out = target + targetUsed;
      out[0] = (unsigned char)((length + 2) & 0xFF);
      out[1] = (unsigned char)((length + 2) >> 8);
      unsigned char sum = block[2];
      out[2] = block[2];
      for (unsigned i = 0; i < length; ++i) sum ^= out[3 + i] = block[3 + i];
      out[3 + length] = sum;
      targetUsed += length + 4u;
      if (targetUsed >= kBuffer) {
        writeAll(targetFd, target, targetUsed, argv[2]);
        targetUsed = 0;
      }
      at += length + 4u;
      addToCount(length + 4u);
      showCount();
    }
    memmove(input, input + at, have - at);
    have -= at;
    at = 0;
    const ssize_t n = read(source, input + have, kBuffer);
    if (n < 0) fail(argv[1]);
    if (n == 0) break;
    have += (size_t)n;
  }
  writeAll(targetFd, target, targetUsed, argv[2]);
  if (close(targetFd) != 0) fail(argv[2]);
  static const char done[] = " ALL DONE\n\n";
  if (consoleUsed + sizeof done > sizeof console) {
    writeAll(1, console, consoleUsed, "standard output");
    consoleUsed = 0;
  }
  memcpy(console + consoleUsed, done, sizeof done - 1);
  writeAll(1, console, consoleUsed + sizeof done - 1, "standard output");
  return 0;
}
