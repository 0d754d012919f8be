/* The floor of a short run of the tape splitter: a C program that creates,
 * in the current directory, the files listed in a manifest ("SIZE NAME" a
 * line, as make_inputs writes it), each with one create, one write of SIZE
 * bytes and one close, and nothing else. Usage: make_files_floor MANIFEST */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char bytes[65536];

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: make_files_floor MANIFEST\n", stderr);
    return 2;
  }
  FILE* manifest = fopen(argv[1], "rb");
  if (!manifest) {
    perror(argv[1]);
    return 1;
  }
  char line[512];
  while (fgets(line, sizeof line, manifest)) {
    char* space = strchr(line, ' ');
    if (!space) continue;
    size_t size = strtoul(line, NULL, 10);
    char* name = space + 1;
    name[strcspn(name, "\n")] = '\0';
    if (size > sizeof bytes) size = sizeof bytes;
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      perror(name);
      return 1;
    }
    int written = write(fd, bytes, size) == (ssize_t)size;
    if (close(fd) != 0 || !written) {
      perror(name);
      return 1;
    }
  }
  return 0;
}
