// The two file names of a run, given on the command line or as answers at
// the prompts, and the rules both keep: a name is never cut, and one longer
// than the system's longest path name is refused before any file is opened.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace zx {

// The names that a command line gives: none, the source, or both.
struct GivenNames {
  std::optional<std::string> source;
  std::optional<std::string> target;
};

// Reads the arguments after the program's name (a sole --help or --version
// is answered before this; every argument here is a file name): at most
// two, the source and then the target. Returns false with `*reason` (one
// line's text, without the program's name) for more than two arguments, an
// empty one, one longer than kLongestPathName bytes, or "-".
bool parseGivenNames(std::span<const char* const> args, GivenNames* names, std::string* reason);

// Takes the line read at the prompt for `what` (for example "source file
// name") into `*name`: a line with text replaces it, an empty line keeps it.
// Returns false with `*reason`, leaving `*name` as it was, when no line came
// (end of input), the line is longer than kLongestPathName bytes, holds a
// NUL byte, or is "-".
bool takeAnswer(const std::optional<std::string>& line, const std::string& what, std::string* name,
                std::string* reason);

}  // namespace zx
