// TZX tapes built in code for the tests: the file header, then blocks of
// every kind, each laid out field by field with its own length fields. Data
// blocks take a TAP block's body (flag, bytes, checksum), as built by the
// format library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/tap.hpp"
#include "formats/tzx.hpp"

namespace zx::test {

class TzxBuilder {
 public:
  using Bytes = std::vector<std::uint8_t>;

  explicit TzxBuilder(std::uint8_t major = kTzxMajorVersion,
                      std::uint8_t minor = kTzxMinorVersion) {
    out_.assign(kTzxSignature.begin(), kTzxSignature.end());
    out_.push_back(major);
    out_.push_back(minor);
  }

  // Returns the TAP-style body of a block: flag, data, checksum.
  static Bytes tapBody(std::uint8_t flag, const Bytes& data) {
    Bytes body{flag};
    body.insert(body.end(), data.begin(), data.end());
    body.push_back(tapChecksum(flag, data));
    return body;
  }

  // 0x10: pause, 16-bit length, body.
  TzxBuilder& standard(const Bytes& body, std::uint16_t pause = 1000) {
    id(kTzxStandardData).word(pause).word(static_cast<std::uint16_t>(body.size()));
    return put(body);
  }
  TzxBuilder& standard(std::uint8_t flag, const Bytes& data) {
    return standard(tapBody(flag, data));
  }

  // 0x11: the ROM's timings, 8 used bits, pause, 24-bit length, body.
  TzxBuilder& turbo(const Bytes& body, std::uint8_t usedBits = 8) {
    id(kTzxTurboData).word(2168).word(667).word(735).word(855).word(1710).word(3223);
    byte(usedBits).word(1000).tri(static_cast<std::uint32_t>(body.size()));
    return put(body);
  }

  // 0x14: zero and one bit, used bits, pause, 24-bit length, body.
  TzxBuilder& pureData(const Bytes& body, std::uint8_t usedBits = 8) {
    id(kTzxPureData).word(855).word(1710).byte(usedBits).word(1000);
    tri(static_cast<std::uint32_t>(body.size()));
    return put(body);
  }

  // 0x12: pulse length, number of pulses.
  TzxBuilder& pureTone(std::uint16_t pulse = 2168, std::uint16_t count = 100) {
    return id(kTzxPureTone).word(pulse).word(count);
  }

  // 0x13: `count` pulses of 667 T-states.
  TzxBuilder& pulses(std::uint8_t count) {
    id(kTzxPulseSequence).byte(count);
    for (int i = 0; i < count; ++i) word(667);
    return *this;
  }

  // 0x15: 79 T-states a sample, no pause, 8 used bits, the samples.
  TzxBuilder& directRecording(const Bytes& samples) {
    id(kTzxDirectRecording).word(79).word(0).byte(8);
    tri(static_cast<std::uint32_t>(samples.size()));
    return put(samples);
  }

  // 0x18: a run-length coded recording of `pulses` pulses of 16 samples.
  TzxBuilder& cswRecording(std::uint32_t pulses) {
    id(kTzxCswRecording).dword(10 + pulses).word(0).tri(44100).byte(1).dword(pulses);
    return put(Bytes(pulses, 0x10));
  }

  // 0x19: no pilot, `bytes` data bytes of a two-symbol alphabet of two
  // pulses each (the ROM's zero and one).
  TzxBuilder& generalizedData(const Bytes& bytes) {
    const std::uint32_t symbols = 2 * (1 + 2 * 2);
    id(kTzxGeneralizedData).dword(14 + symbols + static_cast<std::uint32_t>(bytes.size()));
    word(0).dword(0).byte(0).byte(0);  // pause, no pilot
    dword(8 * static_cast<std::uint32_t>(bytes.size()))
        .byte(2)
        .byte(2);  // data: 2 pulses, 2 symbols
    byte(0).word(855).word(855).byte(0).word(1710).word(1710);
    return put(bytes);
  }

  // 0x16, 0x17: a C64 block of `rest` bytes after its 32-bit length.
  TzxBuilder& c64(std::uint8_t blockId, const Bytes& rest) {
    id(blockId).dword(static_cast<std::uint32_t>(rest.size()));
    return put(rest);
  }

  TzxBuilder& pause(std::uint16_t ms) { return id(kTzxPause).word(ms); }
  TzxBuilder& groupStart(const std::string& name) { return id(kTzxGroupStart).text(name); }
  TzxBuilder& groupEnd() { return id(kTzxGroupEnd); }
  TzxBuilder& jump(std::uint16_t by) { return id(kTzxJump).word(by); }
  TzxBuilder& loopStart(std::uint16_t times) { return id(kTzxLoopStart).word(times); }
  TzxBuilder& loopEnd() { return id(kTzxLoopEnd); }

  // 0x26: `calls` relative offsets of 1.
  TzxBuilder& callSequence(std::uint16_t calls) {
    id(kTzxCallSequence).word(calls);
    for (int i = 0; i < calls; ++i) word(1);
    return *this;
  }
  TzxBuilder& returnFromSequence() { return id(kTzxReturn); }

  // 0x28: one selection per description, each jumping one block on.
  TzxBuilder& select(const std::vector<std::string>& descriptions) {
    Bytes rest{static_cast<std::uint8_t>(descriptions.size())};
    for (const std::string& d : descriptions) {
      rest.push_back(1);
      rest.push_back(0);
      rest.push_back(static_cast<std::uint8_t>(d.size()));
      rest.insert(rest.end(), d.begin(), d.end());
    }
    id(kTzxSelect).word(static_cast<std::uint16_t>(rest.size()));
    return put(rest);
  }

  TzxBuilder& stop48() { return id(kTzxStop48).dword(0); }
  TzxBuilder& signalLevel(std::uint8_t level) { return id(kTzxSignalLevel).dword(1).byte(level); }
  TzxBuilder& textDescription(const std::string& t) { return id(kTzxText).text(t); }
  TzxBuilder& message(const std::string& t, std::uint8_t seconds = 5) {
    return id(kTzxMessage).byte(seconds).text(t);
  }

  // 0x32: the texts, each with an id of its own (0, 1, ...).
  TzxBuilder& archiveInfo(const std::vector<std::string>& texts) {
    Bytes rest{static_cast<std::uint8_t>(texts.size())};
    for (std::size_t i = 0; i < texts.size(); ++i) {
      rest.push_back(static_cast<std::uint8_t>(i));
      rest.push_back(static_cast<std::uint8_t>(texts[i].size()));
      rest.insert(rest.end(), texts[i].begin(), texts[i].end());
    }
    id(kTzxArchiveInfo).word(static_cast<std::uint16_t>(rest.size()));
    return put(rest);
  }

  // 0x33: `entries` entries: a 48K Spectrum it runs on.
  TzxBuilder& hardwareType(std::uint8_t entries) {
    id(kTzxHardwareType).byte(entries);
    for (int i = 0; i < entries; ++i) byte(0).byte(1).byte(0);
    return *this;
  }

  TzxBuilder& emulationInfo() { return id(kTzxEmulationInfo).word(0).byte(1).word(50).tri(0); }

  // 0x35: a 16-byte identification (blank-padded), a 32-bit length, the info.
  TzxBuilder& customInfo(const std::string& ident, const Bytes& info) {
    id(kTzxCustomInfo);
    for (std::size_t i = 0; i < 16; ++i)
      byte(static_cast<std::uint8_t>(i < ident.size() ? ident[i] : ' '));
    dword(static_cast<std::uint32_t>(info.size()));
    return put(info);
  }

  // 0x40: a snapshot of kind `type` (0 .z80, 1 .sna).
  TzxBuilder& snapshot(const Bytes& snap, std::uint8_t type = 0) {
    id(kTzxSnapshot).byte(type).tri(static_cast<std::uint32_t>(snap.size()));
    return put(snap);
  }

  // 0x5A: the header of a joined file, less its first byte.
  TzxBuilder& glue() {
    id(kTzxGlue);
    out_.insert(out_.end(), kTzxSignature.begin() + 1, kTzxSignature.end());
    return byte(kTzxMajorVersion).byte(kTzxMinorVersion);
  }

  // Any bytes at all, for blocks of unknown ids and broken fields.
  TzxBuilder& raw(const Bytes& bytes) { return put(bytes); }

  // Drops the last `count` bytes, as a tape cut short.
  TzxBuilder& cut(std::size_t count) {
    out_.resize(out_.size() - count);
    return *this;
  }

  // The offset at which the next block starts.
  std::size_t size() const { return out_.size(); }
  const Bytes& bytes() const { return out_; }

 private:
  TzxBuilder& id(std::uint8_t value) { return byte(value); }
  TzxBuilder& byte(std::uint8_t value) {
    out_.push_back(value);
    return *this;
  }
  TzxBuilder& word(std::uint16_t value) {
    return byte(static_cast<std::uint8_t>(value & 0xFF))
        .byte(static_cast<std::uint8_t>(value >> 8));
  }
  TzxBuilder& tri(std::uint32_t value) {
    return word(static_cast<std::uint16_t>(value & 0xFFFF))
        .byte(static_cast<std::uint8_t>((value >> 16) & 0xFF));
  }
  TzxBuilder& dword(std::uint32_t value) {
    return word(static_cast<std::uint16_t>(value & 0xFFFF))
        .word(static_cast<std::uint16_t>(value >> 16));
  }
  TzxBuilder& text(const std::string& t) {
    byte(static_cast<std::uint8_t>(t.size()));
    out_.insert(out_.end(), t.begin(), t.end());
    return *this;
  }
  TzxBuilder& put(const Bytes& bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  Bytes out_;
};

}  // namespace zx::test
