// The TZX tape image, revision 1.20: the 10-byte file header ("ZXTape!" 0x1A,
// major and minor version), the length rule of every block id and the kind of
// each block (TAP-style data, recording, silent). Pure code over bytes.
//
// Every block is an id byte, a fixed part whose size follows from the id, and
// a rest whose length the fixed part gives. A reader over a stream takes the
// id, looks up its rule (tzxBlockRule), reads rule->fixedSize bytes, and then
// learns from tzxRestLength how many bytes the block still has.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zx {

inline constexpr std::size_t kTzxSignatureSize = 8;
inline constexpr std::size_t kTzxHeaderSize = 10;  // signature, major, minor
inline constexpr std::size_t kTzxMajorOffset = 8;
inline constexpr std::size_t kTzxMinorOffset = 9;
inline constexpr std::array<std::uint8_t, kTzxSignatureSize> kTzxSignature = {'Z', 'X', 'T', 'a',
                                                                              'p', 'e', '!', 0x1A};
// The major version this layout describes; every minor version of it is read.
inline constexpr std::uint8_t kTzxMajorVersion = 1;
inline constexpr std::uint8_t kTzxMinorVersion = 20;

// The largest fixed part of any block (custom info: a 16-byte id and a
// 32-bit length), so that a reader can hold any fixed part in one buffer.
inline constexpr std::size_t kTzxMaxFixedSize = 20;

// Block ids of revision 1.20, the deprecated ones (0x16, 0x17, 0x34, 0x40)
// included.
inline constexpr std::uint8_t kTzxStandardData = 0x10;
inline constexpr std::uint8_t kTzxTurboData = 0x11;
inline constexpr std::uint8_t kTzxPureTone = 0x12;
inline constexpr std::uint8_t kTzxPulseSequence = 0x13;
inline constexpr std::uint8_t kTzxPureData = 0x14;
inline constexpr std::uint8_t kTzxDirectRecording = 0x15;
inline constexpr std::uint8_t kTzxC64RomData = 0x16;
inline constexpr std::uint8_t kTzxC64TurboData = 0x17;
inline constexpr std::uint8_t kTzxCswRecording = 0x18;
inline constexpr std::uint8_t kTzxGeneralizedData = 0x19;
inline constexpr std::uint8_t kTzxPause = 0x20;
inline constexpr std::uint8_t kTzxGroupStart = 0x21;
inline constexpr std::uint8_t kTzxGroupEnd = 0x22;
inline constexpr std::uint8_t kTzxJump = 0x23;
inline constexpr std::uint8_t kTzxLoopStart = 0x24;
inline constexpr std::uint8_t kTzxLoopEnd = 0x25;
inline constexpr std::uint8_t kTzxCallSequence = 0x26;
inline constexpr std::uint8_t kTzxReturn = 0x27;
inline constexpr std::uint8_t kTzxSelect = 0x28;
inline constexpr std::uint8_t kTzxStop48 = 0x2A;
inline constexpr std::uint8_t kTzxSignalLevel = 0x2B;
inline constexpr std::uint8_t kTzxText = 0x30;
inline constexpr std::uint8_t kTzxMessage = 0x31;
inline constexpr std::uint8_t kTzxArchiveInfo = 0x32;
inline constexpr std::uint8_t kTzxHardwareType = 0x33;
inline constexpr std::uint8_t kTzxEmulationInfo = 0x34;
inline constexpr std::uint8_t kTzxCustomInfo = 0x35;
inline constexpr std::uint8_t kTzxSnapshot = 0x40;
inline constexpr std::uint8_t kTzxGlue = 0x5A;

// What a block means to a tape splitter.
enum class TzxBlockClass : std::uint8_t {
  Data,       // 0x10, 0x11, 0x14: the rest is a TAP block's body (flag, bytes, checksum)
  Recording,  // 0x15, 0x18, 0x19: a signal, not bytes; listed by kind and length
  Silent,     // every other id of revision 1.20: stepped over
};

// The layout of one block id. The rest of the block, after the id byte and
// the fixed part, is countScale times the little-endian number of
// countWidth bytes (0 to 4; 0: no rest) at countOffset of the fixed part.
struct TzxBlockRule {
  std::uint8_t id = 0;
  std::uint8_t fixedSize = 0;  // bytes after the id that are always there
  std::uint8_t countOffset = 0;
  std::uint8_t countWidth = 0;
  std::uint8_t countScale = 1;
  TzxBlockClass kind = TzxBlockClass::Silent;
  bool deprecated = false;
  // The block's name; for a recording, the kind that a listing shows
  // ("Direct recording", "CSW recording", "Generalized data").
  std::string_view name;
};

// Returns the rule of `id`, or nullptr when revision 1.20 defines no block
// with that id.
const TzxBlockRule* tzxBlockRule(std::uint8_t id);

// Returns every rule, in the order of the ids.
std::span<const TzxBlockRule> tzxBlockRules();

// Returns the number of bytes of the block after its fixed part, taken from
// `fixed`, which holds at least rule.fixedSize bytes (the bytes after the id).
// For a data block this is the length of its TAP-style body: 16-bit for
// 0x10, 24-bit for 0x11 and 0x14. At most 0xFFFFFFFF.
std::uint64_t tzxRestLength(const TzxBlockRule& rule, std::span<const std::uint8_t> fixed);

struct TzxVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;

  friend bool operator==(const TzxVersion&, const TzxVersion&) = default;
};

// Returns true when `bytes` begins with the 8-byte signature "ZXTape!" 0x1A
// (false when it holds fewer than 8 bytes).
bool isTzxSignature(std::span<const std::uint8_t> bytes);

// Returns the version stored in a file header: bytes 8 and 9 of `header`,
// which holds at least 10 bytes.
TzxVersion decodeTzxVersion(std::span<const std::uint8_t> header);

// Returns true when a file of `version` can be read with this layout: major
// version 1, any minor version.
bool tzxVersionSupported(TzxVersion version);

// How a file header was found.
enum class TzxHeaderCheck : std::uint8_t {
  Accepted,          // signature and a supported version
  BadSignature,      // fewer than 8 bytes, or not the signature
  Cut,               // the signature, then fewer than the two version bytes
  UnsupportedMajor,  // the signature and a major version other than 1
};

// Checks the file header at the start of `bytes`; stores the version in
// `*version` (when not null) whenever both version bytes are there.
TzxHeaderCheck checkTzxHeader(std::span<const std::uint8_t> bytes, TzxVersion* version);

}  // namespace zx
