// The options and the parameter forms of the tape splitter.
#include "reelcut/split_settings.hpp"

#include <optional>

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

// What the options have set so far.
struct OptionsTaken {
  SplitSettings& settings;
  bool bothImages = false;  // an image of each kind was named
};

void takeImage(OptionsTaken& taken, ImageKind kind, const std::string& path) {
  if (taken.settings.image && taken.settings.image->kind != kind) {
    taken.bothImages = true;
    return;
  }
  taken.settings.image = ImageTarget{kind, path};
}

// An option before the tape: its one spelling, whether the parameter after
// it is its value, and what it sets. A new option is one more row.
struct Option {
  std::string_view spelling;
  bool takesValue;
  void (*apply)(OptionsTaken& taken, const std::string& value);
};

constexpr Option kOptions[] = {
    {"--list", false, [](OptionsTaken& t, const std::string&) { t.settings.listOnly = true; }},
    {"--directory", true, [](OptionsTaken& t, const std::string& v) { t.settings.directory = v; }},
    {"-d", true, [](OptionsTaken& t, const std::string& v) { t.settings.directory = v; }},
    {"--scl", true, [](OptionsTaken& t, const std::string& v) { takeImage(t, ImageKind::Scl, v); }},
    {"--trd", true, [](OptionsTaken& t, const std::string& v) { takeImage(t, ImageKind::Trd, v); }},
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

namespace {

// Applies the options at the start of `parameters` to `line.settings`.
// Returns the index of the first parameter after them, or nothing, with
// `line` filled as MissingValue, when an option lacks its value.
std::optional<std::size_t> takeOptions(std::span<const std::string> parameters, CommandLine& line,
                                       OptionsTaken& taken) {
  std::size_t first = 0;
  while (first < parameters.size()) {
    const std::string& word = parameters[first];
    if (word == kEndOfOptions) return first + 1;
    const Option* option = findOption(word);
    if (option == nullptr) break;
    if (!option->takesValue) {
      option->apply(taken, std::string());
      ++first;
      continue;
    }
    if (first + 1 == parameters.size()) {
      line.outcome = CommandLineOutcome::MissingValue;
      line.option = word;
      return std::nullopt;
    }
    option->apply(taken, parameters[first + 1]);
    first += 2;
  }
  return first;
}

// Returns true, with `line` filled as a Conflict, when the options name more
// than one place for the pairs: two images, or an image and a directory (an
// image names its own place).
bool placesConflict(const OptionsTaken& taken, CommandLine& line) {
  const SplitSettings& settings = taken.settings;
  if (taken.bothImages) {
    line.outcome = CommandLineOutcome::Conflict;
    line.option = "--scl";
    line.otherOption = "--trd";
    return true;
  }
  if (settings.directory && settings.image) {
    line.outcome = CommandLineOutcome::Conflict;
    line.option = "--directory";
    line.otherOption = imageOption(settings);
    return true;
  }
  return false;
}

// Fills the settings from the parameters after the options, `rest` (not
// empty), by the forms they had before there were options.
void takeForms(std::span<const std::string> rest, CommandLine& line) {
  SplitSettings& settings = line.settings;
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
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string> parameters) {
  CommandLine line;
  OptionsTaken taken{line.settings};
  const std::optional<std::size_t> first = takeOptions(parameters, line, taken);
  if (!first || placesConflict(taken, line)) return line;
  const std::span<const std::string> rest = parameters.subspan(*first);
  if (rest.empty()) {
    line.outcome = *first == 0 ? CommandLineOutcome::Usage : CommandLineOutcome::NoTape;
    return line;
  }
  takeForms(rest, line);
  if (line.settings.customNamed && line.settings.image) {
    line.outcome = CommandLineOutcome::OutNameWithImage;
    line.option = imageOption(line.settings);
    return line;
  }
  line.outcome = hasTapeExtension(line.settings.tapeName) ? CommandLineOutcome::Split
                                                          : CommandLineOutcome::NotATape;
  return line;
}

std::string_view imageOption(ImageKind kind) {
  return kind == ImageKind::Scl ? "--scl" : "--trd";
}

std::string_view imageOption(const SplitSettings& settings) {
  return settings.image ? imageOption(settings.image->kind) : std::string_view();
}

}  // namespace zx
