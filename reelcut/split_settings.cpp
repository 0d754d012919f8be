// The options and the parameter forms of the tape splitter.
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

// An option before the tape: its one spelling, whether the parameter after
// it is its value, and what it sets. A new option is one more row.
struct Option {
  std::string_view spelling;
  bool takesValue;
  void (*apply)(SplitSettings& settings, const std::string& value);
};

constexpr Option kOptions[] = {
    {"--list", false, [](SplitSettings& s, const std::string&) { s.listOnly = true; }},
    {"--directory", true, [](SplitSettings& s, const std::string& v) { s.directory = v; }},
    {"-d", true, [](SplitSettings& s, const std::string& v) { s.directory = v; }},
    {"--scl", true, [](SplitSettings& s, const std::string& v) { s.sclImage = v; }},
    {"--trd", true, [](SplitSettings& s, const std::string& v) { s.trdImage = v; }},
};

// Ends the options; the parameters after it are taken as they stand.
constexpr std::string_view kEndOfOptions = "--";

const Option* findOption(std::string_view word) {
  for (const Option& option : kOptions) {
    if (option.spelling == word) return &option;
  }
  return nullptr;
}

void takeOutName(CommandLine& line, const std::string& parameter) {
  line.settings.customNamed = true;
  line.settings.customName = customNameOf(parameter);
  line.outName = parameter;
  line.outNameDirectory = std::string(splitPath(parameter).directory);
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
  SplitSettings& settings = line.settings;
  std::size_t first = 0;
  while (first < parameters.size()) {
    const std::string& word = parameters[first];
    if (word == kEndOfOptions) {
      ++first;
      break;
    }
    const Option* option = findOption(word);
    if (option == nullptr) break;
    if (!option->takesValue) {
      option->apply(settings, std::string());
      ++first;
      continue;
    }
    if (first + 1 == parameters.size()) {
      line.outcome = CommandLineOutcome::MissingValue;
      line.option = word;
      return line;
    }
    option->apply(settings, parameters[first + 1]);
    first += 2;
  }
  // One place for the pairs: one image, and an image names its own place.
  if (settings.sclImage && settings.trdImage) {
    line.outcome = CommandLineOutcome::Conflict;
    line.option = "--scl";
    line.otherOption = "--trd";
    return line;
  }
  if (settings.directory && !imageOption(settings).empty()) {
    line.outcome = CommandLineOutcome::Conflict;
    line.option = "--directory";
    line.otherOption = imageOption(settings);
    return line;
  }
  // The rest keeps the forms it had before there were options.
  const std::span<const std::string> rest = parameters.subspan(first);
  if (rest.empty()) {
    line.outcome = first == 0 ? CommandLineOutcome::Usage : CommandLineOutcome::NoTape;
    return line;
  }
  settings.tapeName = rest[0];
  settings.numbered = true;
  settings.customNamed = false;
  if (rest.size() == 2) {
    if (isUnnumberCommand(rest[0])) {
      settings.numbered = false;
      settings.tapeName = rest[1];
    } else {
      takeOutName(line, rest[1]);
    }
  } else if (rest.size() == 3) {
    // The first parameter is a command word that is never examined.
    settings.tapeName = rest[1];
    settings.numbered = false;
    takeOutName(line, rest[2]);
  }
  if (settings.customNamed && !imageOption(settings).empty()) {
    line.outcome = CommandLineOutcome::OutNameWithImage;
    line.option = imageOption(settings);
    return line;
  }
  line.outcome = hasTapeExtension(settings.tapeName) ? CommandLineOutcome::Split
                                                     : CommandLineOutcome::NotATape;
  return line;
}

std::string_view imageOption(const SplitSettings& settings) {
  if (settings.sclImage) return "--scl";
  if (settings.trdImage) return "--trd";
  return {};
}

}  // namespace zx
