// The table of the names a run has written.
#include "reelcut/written_files.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

namespace zx {
namespace {

// A word: the counter byte (bits 0-7), the type letters (bits 8-9: blanks,
// "$B", "$C"), then either the seven name characters from the tape, six bits
// each (bits 10-51, codes 1-63 for "0".."9", "A".."Z", "a".."z", "_"), or
// bit 52 for the run's base name. So no word is 0.
constexpr int kTypeShift = 8;
constexpr int kCharsShift = 10;
constexpr int kCharBits = 6;
constexpr std::uint64_t kBaseName = std::uint64_t{1} << 52;
constexpr std::size_t kCounterPosition = 7;
constexpr std::size_t kTypePosition = 9;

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

std::uint8_t lower(std::uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + ('a' - 'A')) : c;
}

// The word of the name with every letter made lower case: two names are one
// on a file system that ignores case exactly when these are equal. (A
// counter written as "%XX" is no letter, and is never equal to one, which is
// written as itself.)
std::uint64_t folded(std::uint64_t key) {
  std::uint64_t result = (key & ~std::uint64_t{0xFF}) | lower(static_cast<std::uint8_t>(key));
  if ((key & kBaseName) != 0) return result;
  for (int i = 0; i < static_cast<int>(kOutputNameChars); ++i) {
    const int shift = kCharsShift + i * kCharBits;
    const std::uint64_t code = (key >> shift) & 63;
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
    : mask_(slots - 1),
      most_(slots / 100 * 85),
      slots_(static_cast<std::uint64_t*>(std::calloc(slots, sizeof(std::uint64_t)))) {
  if (!slots_) throw std::bad_alloc();
}

std::uint64_t WrittenFiles::keyOf(const PairNames& names) const {
  const auto& built = names.built;
  std::uint64_t key = built[kCounterPosition];
  if (built[kTypePosition] == '$' && built[kTypePosition + 1] == 'B') {
    key |= std::uint64_t{1} << kTypeShift;
  } else if (built[kTypePosition] == '$' && built[kTypePosition + 1] == 'C') {
    key |= std::uint64_t{2} << kTypeShift;
  } else if (built[kTypePosition] != ' ' || built[kTypePosition + 1] != ' ') {
    return 0;
  }
  std::uint64_t chars = 0;
  bool fromTape = true;
  for (std::size_t i = 0; i < kOutputNameChars && fromTape; ++i) {
    const int code = codeOf(built[i]);
    fromTape = code != 0;
    chars |= static_cast<std::uint64_t>(code) << (kCharsShift + i * kCharBits);
  }
  if (fromTape) return key | chars;
  // A base name given by the user: the same seven characters for the run.
  const bool sameBase = haveBase_ && std::equal(base_.begin(), base_.end(), built.begin());
  return sameBase ? key | kBaseName : 0;
}

std::string WrittenFiles::fileNameOf(std::uint64_t key) const {
  std::array<std::uint8_t, kOutputNameSize> built;
  built.fill(' ');
  for (std::size_t i = 0; i < kOutputNameChars; ++i) {
    built[i] =
        (key & kBaseName) != 0 ? base_[i] : charOf((key >> (kCharsShift + i * kCharBits)) & 63);
  }
  built[kCounterPosition] = static_cast<std::uint8_t>(key);
  built[kCounterPosition + 1] = '.';
  const std::uint64_t type = (key >> kTypeShift) & 3;
  if (type != 0) {
    built[kTypePosition] = '$';
    built[kTypePosition + 1] = type == 1 ? 'B' : 'C';
  }
  return cleanFileName(built);
}

std::size_t WrittenFiles::home(std::uint64_t foldedKey) const {
  return static_cast<std::size_t>(mix(foldedKey)) & mask_;
}

void WrittenFiles::learnBase(const PairNames& names) {
  if (haveBase_) return;
  for (std::size_t i = 0; i < kOutputNameChars; ++i) {
    if (codeOf(names.built[i]) == 0) {
      std::copy(names.built.begin(), names.built.begin() + kOutputNameChars, base_.begin());
      haveBase_ = true;
      return;
    }
  }
}

bool WrittenFiles::wouldReplace(FileSystem& files, const PairNames& names,
                                const std::string& path) {
  learnBase(names);
  const std::uint64_t key = keyOf(names);
  // The entry at `path`, looked up only when a name must be compared with
  // it: most pairs meet no earlier name of their folded form.
  FileId entry;
  std::optional<bool> entryFound;
  const auto entryExists = [&] {
    if (!entryFound) entryFound = files.idOf(path, false, &entry);
    return *entryFound;
  };
  if (key != 0) {
    // The words of one folded name share a home and lie in the run of full
    // slots that starts there.
    const std::uint64_t want = folded(key);
    for (std::size_t at = home(want); slots_[at] != 0; at = (at + 1) & mask_) {
      const std::uint64_t earlier = slots_[at];
      if (folded(earlier) != want) continue;
      if (earlier == key) return true;
      // The earlier name stands in the same directory: `path` less its file name.
      const std::string earlierPath =
          path.substr(0, path.size() - names.fileName.size()) + fileNameOf(earlier);
      FileId earlierEntry;
      if (entryExists() && files.idOf(earlierPath, false, &earlierEntry) && earlierEntry == entry) {
        return true;
      }
    }
  }
  // Past a full table, or for a name no word stands for: any entry that
  // holds the name may be one of this run's.
  return (full_ || key == 0) && entryExists();
}

void WrittenFiles::add(const PairNames& names) {
  learnBase(names);
  const std::uint64_t key = keyOf(names);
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
  slots_[at] = key;
  ++count_;
}

}  // namespace zx
