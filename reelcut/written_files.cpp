// The table of the names a run has written.
#include "reelcut/written_files.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace zx {
namespace {

// A word: the counter byte (bits 0-7), the type letter (bits 8-15, 0 for
// none), then either the seven name characters, six bits each (bits 16-57,
// codes 1-63 for "0".."9", "A".."Z", "a".."z", "_"), or bit 58 for the run's
// base name; bit 59 for a type letter written as "%XX", which may be 0 too. So no
// word is 0.
constexpr int kTypeShift = 8;
constexpr int kCharsShift = 16;
constexpr int kCharBits = 6;
constexpr std::uint64_t kCharMask = (std::uint64_t{1} << kCharBits) - 1;
constexpr std::uint64_t kBaseName = std::uint64_t{1} << 58;
constexpr std::uint64_t kTypeEscaped = std::uint64_t{1} << 59;

int codeOf(std::uint8_t c) {
  if (c >= '0' && c <= '9') return 1 + (c - '0');
  if (c >= 'A' && c <= 'Z') return 11 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 37 + (c - 'a');
  if (c == '_') return 63;
  return 0;
}

std::uint8_t charOf(std::uint64_t code) {
  if (code <= 10) return static_cast<std::uint8_t>('0' + code - 1);
  if (code <= 36) return static_cast<std::uint8_t>('A' + code - 11);
  if (code <= 62) return static_cast<std::uint8_t>('a' + code - 37);
  return '_';
}

// True when every name character has a code, as the tape's names always do.
bool allCoded(const NameParts& parts) {
  return std::all_of(parts.chars.begin(), parts.chars.end(),
                     [](std::uint8_t c) { return codeOf(c) != 0; });
}

std::uint8_t lower(std::uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + ('a' - 'A')) : c;
}

std::uint8_t byteAt(std::uint64_t key, int shift) {
  return static_cast<std::uint8_t>(key >> shift);
}

// The word of the name with every letter made lower case: two names are one
// on a file system that ignores case exactly when these are equal. (A
// counter written as "%XX" is no letter, and is never equal to one, which is
// written as itself.)
std::uint64_t folded(std::uint64_t key) {
  std::uint64_t result = (key & ~std::uint64_t{0xFFFF}) | lower(byteAt(key, 0)) |
                         std::uint64_t{lower(byteAt(key, kTypeShift))} << kTypeShift;
  if ((key & kBaseName) != 0) return result;
  for (int i = 0; i < static_cast<int>(kOutputNameChars); ++i) {
    const int shift = kCharsShift + i * kCharBits;
    const std::uint64_t code = (key >> shift) & kCharMask;
    if (code >= 11 && code <= 36) result += std::uint64_t{26} << shift;
  }
  return result;
}

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

}  // namespace

WrittenFiles::WrittenFiles(std::size_t slots)
    : slotsAtMost_(slots), mask_(0), grownAt_(0), most_(slots / 100 * 85) {
  growTo(std::min(slots, kWrittenFilesFirstSlots));
}

void WrittenFiles::growTo(std::size_t slots) {
  std::unique_ptr<std::uint64_t[], FreeSlots> grown(
      static_cast<std::uint64_t*>(std::calloc(slots, sizeof(std::uint64_t))));
  if (!grown) throw std::bad_alloc();
  const std::size_t old = slots_ ? mask_ + 1 : 0;
  mask_ = slots - 1;
  grownAt_ = slots == slotsAtMost_ ? most_ : slots / 100 * 85;
  for (std::size_t i = 0; i < old; ++i) {
    const std::uint64_t key = slots_[i];
    if (key == 0) continue;
    std::size_t at = home(folded(key));
    while (grown[at] != 0) at = (at + 1) & mask_;
    grown[at] = key;
  }
  slots_ = std::move(grown);
}

std::uint64_t WrittenFiles::keyOf(const NameParts& parts) const {
  const std::uint64_t key = parts.counter | std::uint64_t{parts.typeLetter} << kTypeShift |
                            (parts.typeEscaped ? kTypeEscaped : 0);
  if (allCoded(parts)) {
    std::uint64_t chars = 0;
    for (std::size_t i = 0; i < kOutputNameChars; ++i) {
      chars |= static_cast<std::uint64_t>(codeOf(parts.chars[i])) << (kCharsShift + i * kCharBits);
    }
    return key | chars;
  }
  // A base name given by the user: the same seven characters for the run.
  return haveBase_ && base_ == parts.chars ? key | kBaseName : 0;
}

NameParts WrittenFiles::partsOf(std::uint64_t key) const {
  NameParts parts;
  parts.counter = byteAt(key, 0);
  parts.typeLetter = byteAt(key, kTypeShift);
  parts.typeEscaped = (key & kTypeEscaped) != 0;
  if ((key & kBaseName) != 0) {
    parts.chars = base_;
    return parts;
  }
  for (std::size_t i = 0; i < kOutputNameChars; ++i) {
    parts.chars[i] = charOf((key >> (kCharsShift + i * kCharBits)) & kCharMask);
  }
  return parts;
}

std::size_t WrittenFiles::home(std::uint64_t foldedKey) const {
  return static_cast<std::size_t>(mix(foldedKey)) & mask_;
}

void WrittenFiles::learnBase(const NameParts& parts) {
  if (haveBase_ || allCoded(parts)) return;
  base_ = parts.chars;
  haveBase_ = true;
}

bool WrittenFiles::heldOrLinked(std::uint64_t key, std::string_view directory,
                                SameEntry& sameEntry) const {
  // The words of one folded name share a home and lie in the run of full
  // slots that starts there.
  const std::uint64_t want = folded(key);
  for (std::size_t at = home(want); slots_[at] != 0; at = (at + 1) & mask_) {
    const std::uint64_t earlier = slots_[at];
    if (folded(earlier) != want) continue;
    if (earlier == key || sameEntry(std::string(directory) + fileNameOf(partsOf(earlier)))) {
      return true;
    }
  }
  return false;
}

bool WrittenFiles::wouldReplace(FileSystem& files, const PairNames& names,
                                const std::string& path) {
  learnBase(names.parts);
  const std::uint64_t key = keyOf(names.parts);
  SameEntry sameEntry(files, path);
  // An earlier name stands in the same directory: `path` less its file name.
  const std::string_view directory =
      std::string_view(path).substr(0, path.size() - names.fileName.size());
  if (key != 0 && heldOrLinked(key, directory, sameEntry)) return true;
  // Past a full table, or for a name no word stands for: the file at the
  // name is one of this run's only if it is one it wrote.
  FileId at;
  return beyondTable(key) && !beyond_.empty() && files.idOf(path, false, &at) &&
         beyond_.count({at.device, at.number}) != 0;
}

bool WrittenFiles::SameEntry::exists() {
  if (!found_) found_ = files_.idOf(path_, false, &entry_);
  return *found_;
}

bool WrittenFiles::SameEntry::operator()(const std::string& other) {
  FileId otherEntry;
  return exists() && files_.idOf(other, false, &otherEntry) && otherEntry == entry_;
}

void WrittenFiles::add(FileSystem& files, const PairNames& names, const std::string& path) {
  learnBase(names.parts);
  if (!beyondTable(keyOf(names.parts))) add(names);
  // The table may have filled with this very name.
  if (FileId written; beyondTable(keyOf(names.parts)) && files.idOf(path, false, &written)) {
    beyond_.insert({written.device, written.number});
  }
}

void WrittenFiles::add(const PairNames& names) {
  learnBase(names.parts);
  const std::uint64_t key = keyOf(names.parts);
  if (key == 0 || full_) return;
  std::size_t at = home(folded(key));
  while (slots_[at] != 0) {
    if (slots_[at] == key) return;  // written again after it was removed: one word is enough
    at = (at + 1) & mask_;
  }
  if (count_ == most_) {
    full_ = true;
    return;
  }
  if (count_ == grownAt_) {
    growTo(slotsAtMost_);
    add(names);
    return;
  }
  slots_[at] = key;
  ++count_;
}

}  // namespace zx
