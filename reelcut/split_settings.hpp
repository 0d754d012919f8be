// The run settings of the tape splitter and how its command line fills them.
// Pure code over the arguments as the system delivers them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zx {

inline constexpr std::size_t kCustomNameCapacity = 8;
inline constexpr std::size_t kCommandWordCapacity = 2;
inline constexpr std::size_t kExtensionCapacity = 4;
inline constexpr std::string_view kTapExtension = ".tap";
inline constexpr std::string_view kTzxExtension = ".tzx";
// The endings the tape name test accepts, as a refused name's reason says them.
inline constexpr std::string_view kTapeEndingsText = ".tap or .tzx";

// The layouts of a disk image that takes the pairs in place of Hobeta files.
enum class ImageKind {
  Scl,  // --scl
  Trd,  // --trd
};

// A disk image to write: its layout, chosen by the option and not by the
// name's ending, and its name as given.
struct ImageTarget {
  ImageKind kind = ImageKind::Scl;
  std::string path;

  friend bool operator==(const ImageTarget&, const ImageTarget&) = default;
};

struct SplitSettings {
  std::string tapeName;      // the tape image to split, as given
  bool numbered = true;      // counter character as name byte 8 inside each Hobeta header
  bool customNamed = false;  // output file names from customName instead of the tape
  std::string customName;    // at most 8 characters, no directory part, no extension
  bool listOnly = false;     // list the tape and write no file
  // Where the files go, as given (an empty name too); none: the current
  // directory.
  std::optional<std::string> directory;
  // The disk image that takes the pairs in place of Hobeta files; none:
  // Hobeta files.
  std::optional<ImageTarget> image;

  friend bool operator==(const SplitSettings&, const SplitSettings&) = default;
};

// A path cut into its three parts. The directory part runs up to and including
// the last "/", "\" or ":"; the name part runs from there to the first "." (or
// to the end); the extension is the rest from that "." on.
struct PathParts {
  std::string_view directory;
  std::string_view name;
  std::string_view extension;
};

// Returns the parts of `path`; nothing is cut to a capacity.
PathParts splitPath(std::string_view path);

// Returns true when the last component of `path` ends in ".tap" after its
// last ".", compared byte for byte (so ".TAP" and "game.tap.bak" fail).
bool hasTapExtension(std::string_view path);
// The same for ".tzx".
bool hasTzxExtension(std::string_view path);
// Returns true when `path` names a tape by its extension: ".tap" or ".tzx".
bool hasTapeExtension(std::string_view path);

// What the command line asks for.
enum class CommandLineOutcome {
  Split,             // settings filled: split (or only list) the tape
  Usage,             // no parameters: show the usage box
  NotATape,          // the tape name ends in neither ".tap" nor ".tzx"
  MissingValue,      // an option that takes a value ends the command line
  NoTape,            // options, and no parameter after them
  Conflict,          // two options that do not go together: `option` and `otherOption`
  OutNameWithImage,  // an output name with --scl or --trd (`option`), which
                     // write no PC files to name
};

struct CommandLine {
  CommandLineOutcome outcome = CommandLineOutcome::Usage;
  SplitSettings settings;
  // MissingValue: the option as given. Conflict: the first of the two, as
  // named in messages (--directory for -d too). OutNameWithImage: the image
  // option.
  std::string option;
  std::string otherOption;  // Conflict: the second of the two
  // The output name parameter as given, and its directory part, which is not
  // used (the files go to the current directory or to --directory); both
  // empty when there is no output name.
  std::string outName;
  std::string outNameDirectory;
};

// Returns what the parameters (the arguments after the program name) ask
// for. Options come first: "--list", "--directory DIR" or "-d DIR", each
// only in that spelling, and "--" ends them; the first parameter that is none
// of these ends them too, so an option word after it is an ordinary
// parameter. What follows the options takes the forms it always had, by
// count: none shows the usage box (NoTape after options); one names the tape;
// two are either a command word starting "/n" or "-n" and the tape
// (unnumbered), or the tape and an output name (numbered, custom-named);
// three are a command that is not examined, the tape and an output name
// (unnumbered, custom-named); four or more name the tape with the first and
// ignore the rest. The settings are filled for NotATape too, so that the
// caller may show what was taken. "--scl IMAGE" and "--trd IMAGE" send the
// pairs to a disk image: the two together, or either with --directory, are a
// Conflict (found before the forms are looked at; the settings then hold the
// first image named), and an output name with either is OutNameWithImage
// (found after the forms, before the ".tap" test).
CommandLine parseCommandLine(std::span<const std::string> parameters);

// Returns the option that names an image of kind `kind`: "--scl" or "--trd".
std::string_view imageOption(ImageKind kind);
// Returns the image option in `settings`: "--scl", "--trd", or "" for none.
std::string_view imageOption(const SplitSettings& settings);

}  // namespace zx
