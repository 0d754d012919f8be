// The options and the parameter forms of the tape splitter.
#include "reelcut/split_settings.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "formats/trd.hpp"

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
// The command word is the first two characters of the parameter; "-n" is
// taken as "/n" for Unix habits, but not after "--".
bool isUnnumberCommand(std::string_view parameter, bool unixToo) {
  const std::string_view word = parameter.substr(0, kCommandWordCapacity);
  return word == "/n" || (unixToo && word == "-n");
}

bool isUnnumberWord(std::string_view parameter) {
  return parameter == "/n" || parameter == "-n";
}

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// The options before the parameters. A new option is one more row here and
// one more case in applyOption().
enum class OptionId {
  List,
  Directory,
  Scl,
  Trd,
  Tap,
  Add,
  Label,
  Unnumbered,
  NoClobber,
  Headerless,
  Help,
  Version,
};

struct Option {
  OptionId id;
  std::string_view longName;   // "--" and the name; empty when there is none
  std::string_view shortName;  // "-" and a letter; empty when there is none
  bool takesValue;
  // As messages name the option: by its long name where it has one.
  std::string_view shown() const { return longName.empty() ? shortName : longName; }
};

// clang-format off
constexpr Option kOptions[] = {
    {OptionId::List,       "--list",      "",   false},
    {OptionId::Directory,  "--directory", "-d", true},
    {OptionId::Scl,        "--scl",       "",   true},
    {OptionId::Trd,        "--trd",       "",   true},
    {OptionId::Tap,        "--tap",       "",   true},
    {OptionId::Add,        "--add",       "",   false},
    {OptionId::Label,      "--label",     "",   true},
    {OptionId::Unnumbered, "",            "-n", false},
    {OptionId::NoClobber,  "--no-clobber", "",  false},
    {OptionId::Headerless, "--headerless", "",  false},
    {OptionId::Help,       "--help",      "-h", false},
    {OptionId::Version,    "--version",   "",   false},
};
// clang-format on
constexpr std::size_t kOptionCount = std::size(kOptions);

// Ends the options; the parameters after it are taken as they stand.
constexpr std::string_view kEndOfOptions = "--";

// What the options have set so far.
struct OptionsTaken {
  SplitSettings& settings;
  std::array<bool, kOptionCount> seen{};
  bool unnumbered = false;  // -n
  // --add and --label, for the image the options name, wherever it stands.
  bool add = false;
  std::optional<std::string> label{};
};

// One option word (with its value, if any) as the scan found it.
struct OptionWord {
  const Option* option = nullptr;
  std::string_view spelled;               // the option as given, without an "=" value
  std::optional<std::string_view> value;  // given in the same word
};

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

// True when the last component of `path` ends in `extension` (lower case)
// after its last ".", in any letter case.
bool lastExtensionIs(std::string_view path, std::string_view extension) {
  const std::string_view last = path.substr(splitPath(path).directory.size());
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ending = last.substr(dot);
  return std::equal(ending.begin(), ending.end(), extension.begin(), extension.end(),
                    [](char a, char b) { return lowerAscii(a) == b; });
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

bool hasSclExtension(std::string_view path) {
  return lastExtensionIs(path, kSclExtension);
}

bool hasTrdExtension(std::string_view path) {
  return lastExtensionIs(path, kTrdExtension);
}

bool hasImageExtension(std::string_view path) {
  return hasSclExtension(path) || hasTrdExtension(path);
}

namespace {

enum class WordKind {
  Option,     // `*found` is filled
  Parameter,  // the options end before this word
  EndOfOptions,
  Unknown,  // spelled as an option, and none
};

const Option* findOption(std::string_view Option::*spelling, std::string_view spelled) {
  for (const Option& option : kOptions) {
    if (!(option.*spelling).empty() && option.*spelling == spelled) return &option;
  }
  return nullptr;
}

// A word that begins with "--": a long option, with "=VALUE" or not.
WordKind classifyLong(std::string_view word, OptionWord* found) {
  const std::size_t equals = word.find('=');
  found->spelled = word.substr(0, equals);
  if (equals != std::string_view::npos) found->value = word.substr(equals + 1);
  found->option = findOption(&Option::longName, found->spelled);
  return found->option != nullptr ? WordKind::Option : WordKind::Unknown;
}

// A word of "-", a letter and maybe more: a short option, the value of one
// that takes a value joined to it ("-dDIR").
WordKind classifyShort(std::string_view word, OptionWord* found) {
  found->spelled = word.substr(0, 2);
  found->option = findOption(&Option::shortName, found->spelled);
  if (found->option == nullptr) return WordKind::Unknown;
  if (word.size() > 2) {
    // Only an option that takes a value may have more letters: its value.
    if (!found->option->takesValue) return WordKind::Unknown;
    found->value = word.substr(2);
  }
  return WordKind::Option;
}

// Tells what `word` is among the options: "--" and a name (with "=VALUE" or
// not), "-" and a letter (the value of "-d" may follow in the same word), or
// a parameter. A word that begins with "-n" but is not "-n" alone is the
// DOS command word, a parameter.
WordKind classify(std::string_view word, OptionWord* found) {
  if (word == kEndOfOptions) return WordKind::EndOfOptions;
  if (word.starts_with("--")) return classifyLong(word, found);
  if (word.size() < 2 || word[0] != '-' || !isAsciiLetter(word[1])) return WordKind::Parameter;
  if (word[1] == 'n' && word.size() > 2) return WordKind::Parameter;
  return classifyShort(word, found);
}

// Refuses the command line as `outcome`, naming `option`.
void refuse(CommandLine& line, CommandLineOutcome outcome, std::string_view option) {
  line.outcome = outcome;
  line.option = std::string(option);
}

// Applies `option` with `value` to `taken`. Returns false, with `line`
// filled, when the command line is refused or answered by it.
bool applyOption(const Option& option, const std::string& value, OptionsTaken& taken,
                 CommandLine& line) {
  const auto index = static_cast<std::size_t>(&option - kOptions);
  const bool image = option.id == OptionId::Scl || option.id == OptionId::Trd;
  if (image && taken.settings.image && !taken.seen[index]) {
    // One image at a time, whichever comes first.
    line.outcome = CommandLineOutcome::Conflict;
    line.option = "--scl";
    line.otherOption = "--trd";
    return false;
  }
  if ((image && taken.settings.tap) || (option.id == OptionId::Tap && taken.settings.image)) {
    // One output of the run's files at a time: an image or a TAP image.
    line.outcome = CommandLineOutcome::Conflict;
    line.option = imageOption(taken.settings);
    line.otherOption = option.longName;
    return false;
  }
  if (taken.seen[index]) {
    refuse(line, CommandLineOutcome::GivenTwice, option.shown());
    return false;
  }
  taken.seen[index] = true;
  SplitSettings& settings = taken.settings;
  switch (option.id) {
    case OptionId::List:
      settings.listOnly = true;
      break;
    case OptionId::Directory:
      settings.directory = value;
      break;
    case OptionId::Scl:
      settings.image = ImageTarget{ImageKind::Scl, value};
      break;
    case OptionId::Trd:
      settings.image = ImageTarget{ImageKind::Trd, value};
      break;
    case OptionId::Tap:
      settings.tap = value;
      break;
    case OptionId::Add:
      taken.add = true;
      break;
    case OptionId::Label:
      if (checkTrdLabel(value) != TrdLabelCheck::Accepted) {
        refuse(line, CommandLineOutcome::BadLabel, option.shown());
        line.word = value;
        return false;
      }
      taken.label = value;
      break;
    case OptionId::Unnumbered:
      taken.unnumbered = true;
      break;
    case OptionId::NoClobber:
      settings.noClobber = true;
      break;
    case OptionId::Headerless:
      settings.headerless = true;
      break;
    case OptionId::Help:
      line.outcome = CommandLineOutcome::Help;
      return false;
    case OptionId::Version:
      line.outcome = CommandLineOutcome::Version;
      return false;
  }
  return true;
}

// Takes the value of `option`, found as `found` in the word before
// `parameters[*at]`: the part of that word after it, or else the next
// parameter, which `*at` then passes. Returns false, with `line` filled,
// when a value is missing or is given to an option that takes none.
bool takeValue(const Option& option, const OptionWord& found,
               std::span<const std::string> parameters, std::size_t* at, std::string* value,
               CommandLine& line) {
  if (!option.takesValue) {
    if (!found.value) return true;
    refuse(line, CommandLineOutcome::ValueNotTaken, option.shown());
    return false;
  }
  if (found.value) {
    *value = std::string(*found.value);
    return true;
  }
  if (*at == parameters.size()) {
    refuse(line, CommandLineOutcome::MissingValue, parameters[*at - 1]);
    return false;
  }
  *value = parameters[(*at)++];
  return true;
}

// Where the options end.
struct OptionsEnd {
  std::size_t first = 0;      // the first parameter after them
  bool endOfOptions = false;  // they were ended by "--"
};

// Applies the options at the start of `parameters` to `taken`. Returns where
// they end, or nothing, with `line` filled, when the command line is refused
// or answered by them.
std::optional<OptionsEnd> takeOptions(std::span<const std::string> parameters, CommandLine& line,
                                      OptionsTaken& taken) {
  std::size_t at = 0;
  while (at < parameters.size()) {
    const std::string& word = parameters[at];
    OptionWord found;
    switch (classify(word, &found)) {
      case WordKind::EndOfOptions:
        return OptionsEnd{at + 1, true};
      case WordKind::Parameter:
        return OptionsEnd{at, false};
      case WordKind::Unknown:
        refuse(line, CommandLineOutcome::UnknownOption, word);
        return std::nullopt;
      case WordKind::Option:
        break;
    }
    const Option& option = *found.option;
    ++at;
    std::string value;
    if (!takeValue(option, found, parameters, &at, &value, line)) return std::nullopt;
    if (!applyOption(option, value, taken, line)) return std::nullopt;
  }
  return OptionsEnd{at, false};
}

// Returns true, with `line` filled as a Conflict, when the options name both
// an image and a directory: an image names its own place.
bool placesConflict(const SplitSettings& settings, CommandLine& line) {
  if (!settings.directory || (!settings.image && !settings.tap)) return false;
  line.outcome = CommandLineOutcome::Conflict;
  line.option = "--directory";
  line.otherOption = imageOption(settings);
  return true;
}

// Hands --add and --label in `taken` to the image they go with. Returns
// true, with `line` filled, when one is given without an image, or --label
// with an SCL image, which has none.
bool imageOptionsRefused(OptionsTaken& taken, CommandLine& line) {
  std::optional<ImageTarget>& image = taken.settings.image;
  const char* without = taken.add ? "--add" : taken.label ? "--label" : nullptr;
  if (!image) {
    if (without == nullptr) return false;
    refuse(line, CommandLineOutcome::NeedsImage, without);
    return true;
  }
  if (taken.label && image->kind == ImageKind::Scl) {
    line.outcome = CommandLineOutcome::Conflict;
    line.option = "--label";
    line.otherOption = "--scl";
    return true;
  }
  image->add = taken.add;
  image->label = taken.label;
  return false;
}

// Notes `word`, taken as `takenAs`, when a user may well have meant it as a
// tape or as "/n".
void noteDoubtful(CommandLine& line, DoubtfulWord::TakenAs takenAs, const std::string& word) {
  const bool unnumber = takenAs == DoubtfulWord::TakenAs::OutName && isUnnumberWord(word);
  if (unnumber || hasTapeExtension(word)) line.doubtful.push_back({takenAs, word, unnumber});
}

// Fills the settings from the parameters after the options, `rest` (not
// empty), by the forms they had before there were options; "-n" counts as
// "/n" unless the options were ended by "--".
void takeForms(std::span<const std::string> rest, bool unixUnnumber, CommandLine& line) {
  using TakenAs = DoubtfulWord::TakenAs;
  SplitSettings& settings = line.settings;
  settings.tapeName = rest[0];
  settings.numbered = true;
  settings.customNamed = false;
  if (rest.size() == 2) {
    if (isUnnumberCommand(rest[0], unixUnnumber)) {
      settings.numbered = false;
      settings.tapeName = rest[1];
    } else {
      takeOutName(line, rest[1]);
      noteDoubtful(line, TakenAs::OutName, rest[1]);
    }
  } else if (rest.size() == 3) {
    // The first parameter is a command word that is never examined.
    settings.tapeName = rest[1];
    settings.numbered = false;
    takeOutName(line, rest[2]);
    noteDoubtful(line, TakenAs::Command, rest[0]);
    noteDoubtful(line, TakenAs::OutName, rest[2]);
  } else {
    for (const std::string& word : rest.subspan(1)) {
      if (hasTapeExtension(word)) line.doubtful.push_back({TakenAs::Ignored, word, false});
    }
  }
}

// True when the name of `path` passes the tape name test: a tape's ending
// or a disk image's.
bool namesAnInput(std::string_view path) {
  return hasTapeExtension(path) || hasImageExtension(path);
}

// Fills the settings from the parameters after the options, `rest` (not
// empty), as a list of tapes: an image takes the files of several, and a
// listing lists several. A first parameter that is the command word, with
// more after it, leaves the names unnumbered as in the forms.
void takeTapes(std::span<const std::string> rest, bool unixUnnumber, CommandLine& line) {
  SplitSettings& settings = line.settings;
  std::span<const std::string> tapes = rest;
  settings.numbered = true;
  if (rest.size() > 1 && isUnnumberCommand(rest[0], unixUnnumber)) {
    settings.numbered = false;
    tapes = rest.subspan(1);
  }
  settings.tapeName = tapes[0];
  settings.furtherTapes.assign(tapes.begin() + 1, tapes.end());
  const auto notATape = std::find_if(tapes.begin(), tapes.end(),
                                     [](const std::string& tape) { return !namesAnInput(tape); });
  if (notATape == tapes.end()) {
    line.outcome = CommandLineOutcome::Split;
    return;
  }
  if (tapes.size() == 1) {
    line.outcome = CommandLineOutcome::NotATape;
    return;
  }
  const bool ownPlace = settings.image || settings.tap;
  const std::string option = ownPlace ? std::string(imageOption(settings)) : std::string("--list");
  if (ownPlace) {
    // The word the forms take as OUTNAME is refused as it always was, with
    // the settings the forms give.
    CommandLine forms;
    forms.settings = settings;
    takeForms(rest, unixUnnumber, forms);
    if (forms.settings.customNamed && !namesAnInput(forms.outName)) {
      forms.outcome = CommandLineOutcome::OutNameWithImage;
      forms.option = option;
      forms.doubtful.clear();
      forms.settings.furtherTapes.clear();
      line = std::move(forms);
      return;
    }
  }
  line.outcome = CommandLineOutcome::NotATapeAmong;
  line.option = option;
  line.word = *notATape;
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string> parameters) {
  CommandLine line;
  OptionsTaken taken{line.settings};
  const std::optional<OptionsEnd> options = takeOptions(parameters, line, taken);
  if (!options || placesConflict(line.settings, line) || imageOptionsRefused(taken, line)) {
    return line;
  }
  const std::span<const std::string> rest = parameters.subspan(options->first);
  if (rest.empty()) {
    line.outcome = options->first == 0 ? CommandLineOutcome::Usage : CommandLineOutcome::NoTape;
    return line;
  }
  if (line.settings.image || line.settings.tap || line.settings.listOnly) {
    takeTapes(rest, !options->endOfOptions, line);
    if (taken.unnumbered) line.settings.numbered = false;
    return line;
  }
  takeForms(rest, !options->endOfOptions, line);
  if (taken.unnumbered) line.settings.numbered = false;
  line.outcome = namesAnInput(line.settings.tapeName) ? CommandLineOutcome::Split
                                                      : CommandLineOutcome::NotATape;
  return line;
}

std::string_view imageOption(ImageKind kind) {
  return kind == ImageKind::Scl ? "--scl" : "--trd";
}

std::string_view imageOption(const SplitSettings& settings) {
  if (settings.tap) return "--tap";
  return settings.image ? imageOption(settings.image->kind) : std::string_view();
}

}  // namespace zx
