// Writes an emulator tape (.qtz) made by our own code.
//
//   make_qtz_sample OUT              the bundled sample: a BASIC program that
//                                    prints HELLO, loads a code block and calls
//                                    it, followed by that code block
//   make_qtz_sample OUT SEED COUNT [MAXLEN]
//                                    COUNT data blocks of pseudo-random sizes
//                                    0..MAXLEN (65533 when not given) and bytes,
//                                    the same for the same SEED
//
// Every block's trailing byte, of no use to a reader, is written as 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "formats/qtz.hpp"
#include "formats/tap.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kTrailer = 0x00;

void appendPair(std::uint8_t type, const char* name, std::uint16_t start1, std::uint16_t start2,
                std::span<const std::uint8_t> data, Bytes& out) {
  zx::TapeHeader header;
  header.type = type;
  header.name.fill(' ');
  for (std::size_t i = 0; i < header.name.size() && name[i] != '\0'; ++i) {
    header.name[i] = static_cast<std::uint8_t>(name[i]);
  }
  header.length = static_cast<std::uint16_t>(data.size());
  header.start1 = start1;
  header.start2 = start2;
  zx::appendQtzBlock(zx::kTapFlagHeader, zx::encodeTapeHeader(header), kTrailer, out);
  zx::appendQtzBlock(zx::kTapFlagData, data, kTrailer, out);
}

// The bundled sample tape.
Bytes helloTape() {
  // Tokenised BASIC, each line: its number (high byte first), the length of
  // the rest (low byte first), the tokens, ENTER (0x0D). A number in a line
  // is its digits followed by 0x0E and its five-byte form (small integer:
  // 00 sign low high 00).
  const Bytes program = {// 10 PRINT "HELLO"                 PRINT = F5
                         0x00, 0x0A, 0x09, 0x00, 0xF5, 0x22, 'H', 'E', 'L', 'L', 'O', 0x22, 0x0D,
                         // 20 LOAD ""CODE                   LOAD = EF, CODE = AF
                         0x00, 0x14, 0x05, 0x00, 0xEF, 0x22, 0x22, 0xAF, 0x0D,
                         // 30 RANDOMIZE USR 32768           RANDOMIZE = F9, USR = C0
                         0x00, 0x1E, 0x0E, 0x00, 0xF9, 0xC0, '3', '2', '7', '6', '8', 0x0E, 0x00,
                         0x00, 0x00, 0x80, 0x00, 0x0D};
  // At 32768: LD A,2; OUT (254),A; RET (a red border).
  const Bytes code = {0x3E, 0x02, 0xD3, 0xFE, 0xC9};
  constexpr std::uint16_t kAutoStartLine = 10;
  constexpr std::uint16_t kCodeAddress = 32768;
  constexpr std::uint8_t kTypeProgram = 0;
  constexpr std::uint8_t kTypeCode = 3;

  Bytes tape;
  // A program's start1 is its auto-start line, start2 the length of the
  // program without variables.
  appendPair(kTypeProgram, "hello", kAutoStartLine, static_cast<std::uint16_t>(program.size()),
             program, tape);
  appendPair(kTypeCode, "border", kCodeAddress, kCodeAddress, code, tape);
  return tape;
}

// Writes a tape of `count` data blocks, its sizes and bytes drawn from
// `seed`, one block at a time, so that a large tape needs little memory.
// Returns false when a write fails.
bool writeGeneratedTape(std::FILE* out, std::uint64_t seed, std::uint64_t count,
                        std::uint32_t maxLength) {
  std::uint64_t state = seed;
  auto next = [&state] {  // 64-bit linear congruential generator, high bits used
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 32);
  };
  Bytes data;
  Bytes block;
  for (std::uint64_t i = 0; i < count; ++i) {
    data.resize(next() % (maxLength + 1));
    for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(next() >> 24);
    block.clear();
    zx::appendQtzBlock(zx::kTapFlagData, data, kTrailer, block);
    if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) return false;
  }
  return true;
}

bool parseNumber(const char* text, std::uint64_t max, std::uint64_t* value) {
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || text[0] == '-' || parsed > max) return false;
  *value = parsed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t seed = 0, count = 0, maxLength = zx::kTapMaxDataLength;
  if (argc != 2 && argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: make_qtz_sample OUT [SEED COUNT [MAXLEN]]\n");
    return 2;
  }
  if (argc >= 4 &&
      (!parseNumber(argv[2], UINT64_MAX, &seed) || !parseNumber(argv[3], UINT64_MAX, &count) ||
       (argc == 5 && !parseNumber(argv[4], zx::kTapMaxDataLength, &maxLength)))) {
    std::fprintf(stderr, "make_qtz_sample: SEED, COUNT and MAXLEN (at most %u) are numbers\n",
                 static_cast<unsigned>(zx::kTapMaxDataLength));
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  bool written = false;
  if (argc == 2) {
    const Bytes tape = helloTape();
    written = std::fwrite(tape.data(), 1, tape.size(), out) == tape.size();
  } else {
    written = writeGeneratedTape(out, seed, count, static_cast<std::uint32_t>(maxLength));
  }
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
