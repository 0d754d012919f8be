// The run settings of the tape splitter and how its command line fills them.
// Pure code over the arguments as the system delivers them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

inline constexpr std::size_t kCustomNameCapacity = 8;
inline constexpr std::size_t kCommandWordCapacity = 2;
inline constexpr std::size_t kExtensionCapacity = 4;
inline constexpr std::string_view kTapExtension = ".tap";
inline constexpr std::string_view kTzxExtension = ".tzx";
inline constexpr std::string_view kSclExtension = ".scl";
inline constexpr std::string_view kTrdExtension = ".trd";
// The endings of a tape's name, as the reason for a refused name says them
// (a name of another ending is refused only when its content is no disk
// image either).
inline constexpr std::string_view kTapeEndingsText = ".tap or .tzx";
// The endings every input of a run of several passes by, tapes and disk images.
inline constexpr std::string_view kInputEndingsText = ".tap, .tzx, .scl or .trd";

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
  // --add: the files go onto the image that stands at `path` (a new one
  // where none does).
  bool add = false;
  // --label: the TRD label, 1 to 8 bytes; none: the image's own (with add)
  // or the one its name gives.
  std::optional<std::string> label{};

  friend bool operator==(const ImageTarget&, const ImageTarget&) = default;
};

struct SplitSettings {
  std::string tapeName;      // the tape image to split, as given (the first of several)
  bool numbered = true;      // counter character as name byte 8 inside each Hobeta header
  bool customNamed = false;  // output file names from customName instead of the tape
  std::string customName;    // at most 8 characters, no directory part, no extension
  bool listOnly = false;     // list the tape and write no file
  bool noClobber = false;    // replace no file that stands at an output's name
  // A data block outside any pair becomes a code file as well, named from
  // the tape's file name.
  bool headerless = false;
  // Where the files go, as given (an empty name too); none: the current
  // directory.
  std::optional<std::string> directory;
  // The disk image that takes the pairs in place of Hobeta files; none:
  // Hobeta files.
  std::optional<ImageTarget> image;
  // The TAP image that takes the files as header-and-data pairs in place of
  // Hobeta files, its name as given; none: no TAP image.
  std::optional<std::string> tap;
  // The tapes after the first, in the order given: with an image, or when
  // only listing, every parameter names a tape.
  std::vector<std::string> furtherTapes;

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
// last ".", in any letter case (".TAP" too; "game.tap.bak" fails).
bool hasTapExtension(std::string_view path);
// The same for ".tzx".
bool hasTzxExtension(std::string_view path);
// Returns true when `path` names a tape by its extension: ".tap" or ".tzx".
bool hasTapeExtension(std::string_view path);
// The same for ".scl" and ".trd", and for a disk image by either.
bool hasSclExtension(std::string_view path);
bool hasTrdExtension(std::string_view path);
bool hasImageExtension(std::string_view path);

// What the command line asks for.
enum class CommandLineOutcome {
  Split,             // settings filled: split (or only list) the tape
  Usage,             // no parameters: show the usage box
  NotATape,          // the tape name ends in none of ".tap", ".tzx", ".scl" and
                     // ".trd": it is read only if its content is a disk image
  MissingValue,      // an option that takes a value ends the command line
  NoTape,            // options, and no parameter after them
  Conflict,          // two options that do not go together: `option` and `otherOption`
  OutNameWithImage,  // an output name with --scl, --trd or --tap (`option`),
                     // which write no PC files to name
  // With an image, a TAP image or --list (`option`) every parameter is a
  // tape, and `word`, one of several, does not end in ".tap", ".tzx", ".scl"
  // or ".trd".
  NotATapeAmong,
  UnknownOption,  // `option`, a word spelled as an option, names none
  GivenTwice,     // the option `option` is given a second time
  ValueNotTaken,  // `option`, which takes no value, is given one with "="
  NeedsImage,     // `option` (--add, --label) is given without an image to go with
  BadLabel,       // the --label `word` is empty or longer than 8 bytes
  Help,           // --help or -h among the options: show the help
  Version,        // --version among the options: show the version
};

// A parameter that the forms take for something its user may well not have
// meant: a tape name taken as the command word or as OUTNAME, or passed over
// by the form of four or more parameters; or the word "/n" or "-n" taken as
// OUTNAME.
struct DoubtfulWord {
  enum class TakenAs { Command, OutName, Ignored };
  TakenAs takenAs = TakenAs::OutName;
  std::string word;
  // The word is "/n" or "-n"; else it ends in ".tap" or ".tzx", and is
  // doubtful only where a file of that name exists.
  bool unnumberWord = false;

  friend bool operator==(const DoubtfulWord&, const DoubtfulWord&) = default;
};

struct CommandLine {
  CommandLineOutcome outcome = CommandLineOutcome::Usage;
  SplitSettings settings;
  // MissingValue and UnknownOption: the word as given. Conflict: the first
  // of the two, as named in messages (--directory for -d too).
  // OutNameWithImage: the image option. GivenTwice and ValueNotTaken: the
  // option as named in messages.
  std::string option;
  std::string otherOption;  // Conflict: the second of the two
  // NotATapeAmong: the parameter that is no tape; BadLabel: the label given.
  std::string word;
  // The output name parameter as given, and its directory part, which is not
  // used (the files go to the current directory or to --directory); both
  // empty when there is no output name.
  std::string outName;
  std::string outNameDirectory;
  // The parameters the forms took as something else than they may be meant,
  // in command-line order.
  std::vector<DoubtfulWord> doubtful;
};

// Returns what the parameters (the arguments after the program name) ask for.
// Options come first, in any order, each at most once: "--list",
// "--directory DIR" ("--directory=DIR", "-d DIR", "-dDIR"), "--scl DISK" and
// "--trd DISK" (with "=DISK" too), "--add", "--label TEXT", "-n" (names not
// numbered), "--no-clobber", "--headerless", "--help" or "-h", "--version".
// The value of an option is the next parameter whatever it looks like. "--"
// ends them; so does the first parameter that is not spelled as an option:
// one that does not begin with "-", or is "-" and no letter, or begins with
// "-n" and more (the DOS command word). Any other word that begins
// with "--", or with "-" and a letter, is an UnknownOption. Refusals come in
// command-line order, the first one met decides. What follows the options
// takes the forms it always had, by count: none shows the usage box (NoTape
// after options); one names the tape; two are either a command word starting
// "/n" (or "-n", unless "--" ended the options) and the tape (unnumbered), or
// the tape and an output name (numbered, custom-named); three are a command
// that is not examined, the tape and an output name (unnumbered,
// custom-named); four or more name the tape with the first and ignore the
// rest. "-n" makes the names unnumbered in every form. The settings are filled
// for NotATape too, so that the caller may show what was taken, or read the
// input after all where its content is a disk image. "--scl IMAGE"
// and "--trd IMAGE" send the pairs to a disk image: the two together are a
// Conflict as soon as the second is met (the settings then hold the first),
// either with --directory is a Conflict found after the options, as are
// --label with --scl (an SCL image has no label), and --add or --label
// without an image (NeedsImage); a --label of no byte or more than 8 is
// BadLabel as soon as it is met; and an output
// name with either is OutNameWithImage (found after the forms, before the tape
// name test). "--tap TAPE" sends the files to a TAP image: with --scl or
// --trd a Conflict as soon as the second is met, with --directory one found
// after the options, and with an output name OutNameWithImage, as for an
// image. With an image, a TAP image or --list, the forms give way to a list
// of tapes: every parameter, after a first one that is the command word "/n"
// (or "-n") when more follow, is a tape, the first in tapeName and the rest
// in furtherTapes. The tape name test takes a name that ends in ".tap",
// ".tzx", ".scl" or ".trd", in any letter case: a lone one that does not is
// NotATape (its content may still make it a disk image); among several, the
// one the forms would take as OUTNAME is OutNameWithImage with an image or
// a TAP image, and else the first that does not is NotATapeAmong.
CommandLine parseCommandLine(std::span<const std::string> parameters);

// Returns the option that names an image of kind `kind`: "--scl" or "--trd".
std::string_view imageOption(ImageKind kind);
// Returns the option in `settings` of an output that names its own place:
// "--scl", "--trd", "--tap", or "" for none.
std::string_view imageOption(const SplitSettings& settings);

}  // namespace zx
