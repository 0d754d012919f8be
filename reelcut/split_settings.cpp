// The parameter forms of the tape splitter.
#include "reelcut/split_settings.hpp"

namespace zx {
namespace {

bool endsDirectory(char c) {
  return c == '/' || c == '\\' || c == ':';
}

// The output name as stored: the name part of the parameter, cut to 8.
std::string customNameOf(std::string_view parameter) {
  return std::string(splitPath(parameter).name.substr(0, kCustomNameCapacity));
}

// The command word is the first two characters of the parameter; "-n" is
// taken as "/n" for Unix habits.
bool isUnnumberCommand(std::string_view parameter) {
  const std::string_view word = parameter.substr(0, kCommandWordCapacity);
  return word == "/n" || word == "-n";
}

}  // namespace

PathParts splitPath(std::string_view path) {
  std::size_t nameStart = 0;
  for (std::size_t i = path.size(); i > 0; --i) {
    if (endsDirectory(path[i - 1])) {
      nameStart = i;
      break;
    }
  }
  PathParts parts;
  parts.directory = path.substr(0, nameStart);
  const std::string_view rest = path.substr(nameStart);
  const std::size_t dot = rest.find('.');
  parts.name = rest.substr(0, dot);
  parts.extension = dot == std::string_view::npos ? std::string_view() : rest.substr(dot);
  return parts;
}

namespace {

// True when the last component of `path` ends in `extension` after its last
// ".", byte for byte.
bool lastExtensionIs(std::string_view path, std::string_view extension) {
  const std::string_view last = path.substr(splitPath(path).directory.size());
  const std::size_t dot = last.rfind('.');
  return dot != std::string_view::npos && last.substr(dot) == extension;
}

}  // namespace

bool hasTapExtension(std::string_view path) {
  return lastExtensionIs(path, kTapExtension);
}

bool hasTzxExtension(std::string_view path) {
  return lastExtensionIs(path, kTzxExtension);
}

bool hasTapeExtension(std::string_view path) {
  return hasTapExtension(path) || hasTzxExtension(path);
}

CommandLine parseCommandLine(std::span<const std::string> parameters) {
  CommandLine line;
  if (parameters.empty()) {
    line.outcome = CommandLineOutcome::Usage;
    return line;
  }
  SplitSettings& settings = line.settings;
  settings.tapeName = parameters[0];
  settings.numbered = true;
  settings.customNamed = false;
  if (parameters.size() == 2) {
    if (isUnnumberCommand(parameters[0])) {
      settings.numbered = false;
      settings.tapeName = parameters[1];
    } else {
      settings.customNamed = true;
      settings.customName = customNameOf(parameters[1]);
    }
  } else if (parameters.size() == 3) {
    // The first parameter is a command word that is never examined.
    settings.tapeName = parameters[1];
    settings.numbered = false;
    settings.customNamed = true;
    settings.customName = customNameOf(parameters[2]);
  }
  line.outcome = hasTapeExtension(settings.tapeName) ? CommandLineOutcome::Split
                                                     : CommandLineOutcome::NotATape;
  return line;
}

}  // namespace zx
