// The file names of a run from the command line and from the answers.
#include "qtztap/given_names.hpp"

#include <cstddef>

#include "platform/console.hpp"
#include "platform/files.hpp"

namespace zx {
namespace {

// The console keeps more of a line than the longest name and one byte, so
// that the length of a line just too long is told exactly.
static_assert(kConsoleLineCapacity > kLongestPathName + 1);

// Returns false with `*reason` when `name`, given for `what`, is too long.
// `mayBeCut`: the name is a console line, which keeps only its first
// kConsoleLineCapacity bytes.
bool fitsAPath(const std::string& name, const std::string& what, bool mayBeCut,
               std::string* reason) {
  if (name.size() <= kLongestPathName) return true;
  const bool cut = mayBeCut && name.size() >= kConsoleLineCapacity;
  *reason = what + " too long: " + (cut ? "at least " : "") + std::to_string(name.size()) +
            " bytes, at most " + std::to_string(kLongestPathName);
  return false;
}

// Returns false with `*reason` when `name` is "-", which tools take for
// standard input or output: here the source must be a file whose size can
// be known, and the target a name the converted tape can replace.
bool namesAFile(const std::string& name, std::string* reason) {
  if (name != "-") return true;
  *reason = "-: the source must be a file and the target a file name (./- is a file named -)";
  return false;
}

}  // namespace

bool parseGivenNames(std::span<const char* const> args, GivenNames* names, std::string* reason) {
  if (args.size() > 2) {
    *reason =
        "too many arguments (" + std::to_string(args.size()) + "); usage: qtztap [SOURCE [TARGET]]";
    return false;
  }
  const char* const what[] = {"source file name", "target file name"};
  std::optional<std::string>* const into[] = {&names->source, &names->target};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string name = args[i] == nullptr ? std::string() : std::string(args[i]);
    // An empty argument (an unset variable in a script) names no file.
    if (name.empty()) {
      *reason = std::string("empty ") + what[i];
      return false;
    }
    if (!fitsAPath(name, what[i], false, reason) || !namesAFile(name, reason)) return false;
    *into[i] = name;
  }
  return true;
}

bool takeAnswer(const std::optional<std::string>& line, const std::string& what, std::string* name,
                std::string* reason) {
  if (!line) {
    *reason = "no " + what + ": end of input";
    return false;
  }
  if (!fitsAPath(*line, what, true, reason)) return false;
  // The system takes a name up to its first NUL byte: another file's name.
  if (line->find('\0') != std::string::npos) {
    *reason = "the " + what + " holds a NUL byte";
    return false;
  }
  if (!namesAFile(*line, reason)) return false;
  if (!line->empty()) *name = *line;
  return true;
}

}  // namespace zx
