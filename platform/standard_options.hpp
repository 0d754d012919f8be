// The two options that every zxconv program answers, --help (also -h) and
// --version, and the writing of their text. Each is recognised only as the
// whole command line, so no other command line changes its meaning: a file
// named "--help" or "-h" stays reachable as "./--help" or "./-h", and with
// further arguments the word is an ordinary parameter. The texts themselves
// stay in each program's main.
#pragma once

#include <cstdio>
#include <cstring>

#include "platform/runtime.hpp"

namespace zx {

enum class StandardOption { None, Help, Version };

// Returns Help or Version when "--help" (or "-h") or "--version" is the one
// and only argument, and None for every other command line.
inline StandardOption standardOption(int argc, const char* const* argv) {
  if (argc != 2 || argv[1] == nullptr) return StandardOption::None;
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    return StandardOption::Help;
  }
  if (std::strcmp(argv[1], "--version") == 0) return StandardOption::Version;
  return StandardOption::None;
}

// Writes `text` to standard output and returns the exit status of the
// answer: 0, or 1 when standard output did not take all of it (a full disk,
// a closed pipe), which a line on standard error then reports.
inline int answerStandardOption(const char* text) {
  std::fputs(text, stdout);
  return closeOutStandardOutput(0);
}

// Answers --help or --version when either is the whole command line: writes
// `help` or `version` and stores the exit status in `*status`. Returns false,
// writing nothing, for every other command line.
inline bool answerStandardOptions(int argc, const char* const* argv, const char* help,
                                  const char* version, int* status) {
  switch (standardOption(argc, argv)) {
    case StandardOption::Help:
      *status = answerStandardOption(help);
      return true;
    case StandardOption::Version:
      *status = answerStandardOption(version);
      return true;
    case StandardOption::None:
      break;
  }
  return false;
}

}  // namespace zx
