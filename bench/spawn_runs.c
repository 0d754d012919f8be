/* Times whole runs of a program started directly, with no shell in front of
 * it, so that a program and its floor pay the same small cost of a start:
 *
 *   spawn_runs COUNT [-C DIR] [-i INPUT] -- PROGRAM [ARG...]
 *
 * runs PROGRAM (looked up on PATH when it has no "/") COUNT times in a row,
 * each with standard input from INPUT (else /dev/null) and standard output
 * to /dev/null; with -C, run N (from 0) works in the directory DIR/N, which
 * must exist. Prints the wall time of one run in microseconds: the time of
 * all of them divided by COUNT. A run that cannot start or ends with another
 * status than 0 ends this program with status 1. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static long long nowMicroseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

static int usage(void) {
  fputs("usage: spawn_runs COUNT [-C DIR] [-i INPUT] -- PROGRAM [ARG...]\n", stderr);
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const long count = strtol(argv[1], NULL, 10);
  if (count < 1) return usage();
  const char* dir = NULL;
  const char* input = "/dev/null";
  int at = 2;
  while (at < argc && strcmp(argv[at], "--") != 0) {
    if (at + 1 >= argc) return usage();
    if (strcmp(argv[at], "-C") == 0) {
      dir = argv[at + 1];
    } else if (strcmp(argv[at], "-i") == 0) {
      input = argv[at + 1];
    } else {
      return usage();
    }
    at += 2;
  }
  if (at + 1 >= argc) return usage();
  char** command = argv + at + 1;

  char where[4096];
  const long long start = nowMicroseconds();
  for (long run = 0; run < count; ++run) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (dir != NULL) {
      snprintf(where, sizeof where, "%s/%ld", dir, run);
      posix_spawn_file_actions_addchdir_np(&actions, where);
    }
    pid_t pid;
    const int failed = posix_spawnp(&pid, command[0], &actions, NULL, command, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      fprintf(stderr, "spawn_runs: %s: %s\n", command[0], strerror(failed));
      return 1;
    }
    int status;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        perror("spawn_runs: waitpid");
        return 1;
      }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "spawn_runs: %s failed (run %ld, wait status %d)\n", command[0], run, status);
      return 1;
    }
  }
  printf("%lld\n", (nowMicroseconds() - start) / count);
  return 0;
}
