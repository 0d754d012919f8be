// TZX revision 1.20: the block length rules and the file header. (The walk
// over a tape held in memory, for tests, fuzzing and benchmarks: tzx_walk.cpp.)
#include "formats/tzx.hpp"

#include <algorithm>

namespace zx {
namespace {

using Class = TzxBlockClass;

constexpr TzxBlockRule rule(std::uint8_t id, std::uint8_t fixedSize, std::uint8_t countOffset,
                            std::uint8_t countWidth, std::uint8_t countScale, Class kind,
                            std::string_view name, bool deprecated = false) {
  TzxBlockRule r;
  r.id = id;
  r.fixedSize = fixedSize;
  r.countOffset = countOffset;
  r.countWidth = countWidth;
  r.countScale = countScale;
  r.kind = kind;
  r.deprecated = deprecated;
  r.name = name;
  return r;
}

// id, fixed part, where the count of the rest lies (offset, width, scale).
// A width of 0: the block is its fixed part alone.
constexpr std::array kRules = {
    // pause, data length word; the data as a TAP block's body
    rule(kTzxStandardData, 4, 2, 2, 1, Class::Data, "Standard speed data"),
    // pilot, sync 1 and 2, zero and one bit, pilot tone pulses (6 words),
    // used bits, pause, 24-bit data length; the data
    rule(kTzxTurboData, 18, 15, 3, 1, Class::Data, "Turbo speed data"),
    // pulse length, number of pulses
    rule(kTzxPureTone, 4, 0, 0, 1, Class::Silent, "Pure tone"),
    // number of pulses N; N pulse lengths of a word each
    rule(kTzxPulseSequence, 1, 0, 1, 2, Class::Silent, "Pulse sequence"),
    // zero and one bit, used bits, pause, 24-bit data length; the data
    rule(kTzxPureData, 10, 7, 3, 1, Class::Data, "Pure data"),
    // T-states per sample, pause, used bits, 24-bit sample length; samples
    rule(kTzxDirectRecording, 8, 5, 3, 1, Class::Recording, "Direct recording"),
    // 32-bit length of the rest of the block
    rule(kTzxC64RomData, 4, 0, 4, 1, Class::Silent, "C64 ROM type data", true),
    rule(kTzxC64TurboData, 4, 0, 4, 1, Class::Silent, "C64 turbo tape data", true),
    rule(kTzxCswRecording, 4, 0, 4, 1, Class::Recording, "CSW recording"),
    rule(kTzxGeneralizedData, 4, 0, 4, 1, Class::Recording, "Generalized data"),
    // pause in ms (0: stop the tape)
    rule(kTzxPause, 2, 0, 0, 1, Class::Silent, "Pause"),
    // name length; name
    rule(kTzxGroupStart, 1, 0, 1, 1, Class::Silent, "Group start"),
    rule(kTzxGroupEnd, 0, 0, 0, 1, Class::Silent, "Group end"),
    // relative jump
    rule(kTzxJump, 2, 0, 0, 1, Class::Silent, "Jump to block"),
    // repetitions
    rule(kTzxLoopStart, 2, 0, 0, 1, Class::Silent, "Loop start"),
    rule(kTzxLoopEnd, 0, 0, 0, 1, Class::Silent, "Loop end"),
    // number of calls N; N relative offsets of a word each
    rule(kTzxCallSequence, 2, 0, 2, 2, Class::Silent, "Call sequence"),
    rule(kTzxReturn, 0, 0, 0, 1, Class::Silent, "Return from sequence"),
    // 16-bit length of the rest (the number of selections and the selections)
    rule(kTzxSelect, 2, 0, 2, 1, Class::Silent, "Select block"),
    // a 32-bit length that is always 0
    rule(kTzxStop48, 4, 0, 0, 1, Class::Silent, "Stop the tape if in 48K mode"),
    // a 32-bit length that is always 1, the level
    rule(kTzxSignalLevel, 5, 0, 0, 1, Class::Silent, "Set signal level"),
    // text length; text
    rule(kTzxText, 1, 0, 1, 1, Class::Silent, "Text description"),
    // display time, text length; text
    rule(kTzxMessage, 2, 1, 1, 1, Class::Silent, "Message"),
    // 16-bit length of the rest (the number of texts and the texts)
    rule(kTzxArchiveInfo, 2, 0, 2, 1, Class::Silent, "Archive info"),
    // number of entries N; N entries of three bytes
    rule(kTzxHardwareType, 1, 0, 1, 3, Class::Silent, "Hardware type"),
    // flags word, refresh delay, interrupt frequency word, three reserved
    rule(kTzxEmulationInfo, 8, 0, 0, 1, Class::Silent, "Emulation info", true),
    // 16-byte identification, 32-bit length; the information
    rule(kTzxCustomInfo, 20, 16, 4, 1, Class::Silent, "Custom info"),
    // snapshot type, 24-bit length; the snapshot
    rule(kTzxSnapshot, 4, 1, 3, 1, Class::Silent, "Snapshot", true),
    // "XTape!" 0x1A and the two version bytes of a file joined on here
    rule(kTzxGlue, 9, 0, 0, 1, Class::Silent, "Glue"),
};

// For every byte value, the index of its rule in kRules plus 1 (0: none).
constexpr std::array<std::uint8_t, 256> kRuleIndex = [] {
  std::array<std::uint8_t, 256> index{};
  for (std::size_t i = 0; i < kRules.size(); ++i)
    index[kRules[i].id] = static_cast<std::uint8_t>(i + 1);
  return index;
}();

static_assert(kRules.size() == 29);
static_assert(std::ranges::is_sorted(kRules, {}, &TzxBlockRule::id));
static_assert(std::ranges::all_of(kRules, [](const TzxBlockRule& r) {
  return r.fixedSize <= kTzxMaxFixedSize && r.countOffset + r.countWidth <= r.fixedSize &&
         r.countWidth <= 4;
}));

}  // namespace

const TzxBlockRule* tzxBlockRule(std::uint8_t id) {
  const std::uint8_t index = kRuleIndex[id];
  return index == 0 ? nullptr : &kRules[index - 1u];
}

std::span<const TzxBlockRule> tzxBlockRules() {
  return kRules;
}

std::uint64_t tzxRestLength(const TzxBlockRule& r, std::span<const std::uint8_t> fixed) {
  std::uint64_t count = 0;
  for (std::size_t i = r.countWidth; i > 0; --i)
    count = (count << 8) | fixed[r.countOffset + i - 1];
  return count * r.countScale;
}

bool isTzxSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kTzxSignatureSize &&
         std::equal(kTzxSignature.begin(), kTzxSignature.end(), bytes.begin());
}

TzxVersion decodeTzxVersion(std::span<const std::uint8_t> header) {
  return TzxVersion{header[kTzxMajorOffset], header[kTzxMinorOffset]};
}

bool tzxVersionSupported(TzxVersion version) {
  return version.major == kTzxMajorVersion;
}

TzxHeaderCheck checkTzxHeader(std::span<const std::uint8_t> bytes, TzxVersion* version) {
  if (!isTzxSignature(bytes)) return TzxHeaderCheck::BadSignature;
  if (bytes.size() < kTzxHeaderSize) return TzxHeaderCheck::Cut;
  const TzxVersion stored = decodeTzxVersion(bytes);
  if (version != nullptr) *version = stored;
  return tzxVersionSupported(stored) ? TzxHeaderCheck::Accepted : TzxHeaderCheck::UnsupportedMajor;
}

}  // namespace zx
