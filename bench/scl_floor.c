/* The floor of the tape splitter writing an SCL disk image: a C program that
 * reads the TAP image TAPE once, in 64 KiB pieces, and writes the SCL image
 * that `reelcut --scl IMAGE TAPE` writes, with one system call. The image is
 * "SINCLAIR", the count of files, a 14-byte entry a file (name 8, type 1,
 * start and length words, sectors 1), the files' data areas (the data, the
 * tape's checksum byte where the last sector has room, zeros), and the sum
 * of all those bytes as a 32-bit little-endian word.
 *
 * MANIFEST ("SIZE NAME" a line, as make_inputs writes it for the split)
 * gives what the naming rules add to a file's tape header: each Hobeta
 * file's size, so that the data areas are sized once, and the eighth
 * character of its name (the counter, "%XX" for a byte written in hex). The
 * tape must be well formed: pairs of a header block and its data block.
 * Usage: scl_floor TAPE MANIFEST IMAGE */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

enum { kPiece = 65536, kLargestBlock = 65535 + 2, kMaxFiles = 255, kEntry = 14 };

static unsigned char input[kPiece + kLargestBlock];
static size_t have = 0, at = 0;
static int tape = -1;

static void fail(const char* what) {
  perror(what);
  exit(1);
}

/* Makes `count` bytes of the tape stand in the buffer from `at`; false at
 * the end of the tape. */
static int take(size_t count, const char* name) {
  while (have - at < count) {
    memmove(input, input + at, have - at);
    have -= at;
    at = 0;
    const ssize_t n = read(tape, input + have, kPiece);
    if (n < 0) fail(name);
    if (n == 0) return 0;
    have += (size_t)n;
  }
  return 1;
}

static unsigned word(const unsigned char* bytes) {
  return bytes[0] | (unsigned)bytes[1] << 8;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fputs("usage: scl_floor TAPE MANIFEST IMAGE\n", stderr);
    return 2;
  }
  FILE* manifest = fopen(argv[2], "rb");
  if (!manifest) fail(argv[2]);
  unsigned char eighth[kMaxFiles];
  size_t files = 0, areas = 0;
  char line[512];
  while (files < kMaxFiles && fgets(line, sizeof line, manifest)) {
    char* name = strchr(line, ' ');
    if (!name || strlen(name + 1) < 9) continue;
    areas += strtoul(line, NULL, 10) - 17;
    ++name;
    eighth[files++] = name[7] == '%'
                          ? (unsigned char)strtoul((char[]){name[8], name[9], 0}, NULL, 16)
                          : (unsigned char)name[7];
  }
  fclose(manifest);

  static unsigned char head[9 + kEntry * kMaxFiles];
  unsigned char* data = calloc(areas > 0 ? areas : 1, 1);
  if (!data) fail("memory");
  memcpy(head, "SINCLAIR", 8);
  head[8] = (unsigned char)files;

  tape = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (tape < 0) fail(argv[1]);
  size_t placed = 0, filled = 0;
  while (placed < files && take(2, argv[1])) {
    /* A header block: length 19, flag 0, the 17 header bytes, checksum. */
    if (!take(2 + 19, argv[1])) break;
    const unsigned char* header = input + at + 3;
    const unsigned type = header[0], length = word(header + 11), start1 = word(header + 13);
    unsigned char* entry = head + 9 + kEntry * placed;
    memcpy(entry, header + 1, 7);
    entry[7] = eighth[placed];
    entry[8] = type == 0 ? 'B' : type == 3 ? 'C' : ' ';
    const unsigned start = type == 0 ? length : start1;
    entry[9] = (unsigned char)start;
    entry[10] = (unsigned char)(start >> 8);
    entry[11] = (unsigned char)length;
    entry[12] = (unsigned char)(length >> 8);
    const unsigned sectors = (length + 255) / 256;
    entry[13] = (unsigned char)sectors;
    at += 2 + 19;
    /* Its data block: the flag, the data, the checksum byte. */
    if (!take(2 + length + 2, argv[1])) break;
    unsigned char* area = data + filled;
    memcpy(area, input + at + 3, length);
    if (length % 256 != 0) area[length] = input[at + 3 + length];
    at += 2 + length + 2;
    filled += sectors * 256;
    ++placed;
  }
  close(tape);

  const size_t headSize = 9 + kEntry * files;
  uint32_t sum = 0;
  for (size_t i = 0; i < headSize; ++i) sum += head[i];
  for (size_t i = 0; i < filled; ++i) sum += data[i];
  unsigned char checksum[4] = {(unsigned char)sum, (unsigned char)(sum >> 8),
                               (unsigned char)(sum >> 16), (unsigned char)(sum >> 24)};
  struct iovec parts[3] = {{head, headSize}, {data, filled}, {checksum, 4}};
  const int image = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (image < 0) fail(argv[3]);
  const ssize_t total = (ssize_t)(headSize + filled + 4);
  if (writev(image, parts, 3) != total) fail(argv[3]);
  if (close(image) != 0) fail(argv[3]);
  free(data);
  return 0;
}
