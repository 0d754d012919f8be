// Writes the inputs of the whole-run timings, the same bytes for the same
// seed on every machine:
//   make_inputs qtz BYTES SEED OUT [MOST]
//     an emulator tape of exactly BYTES bytes (at least 4), blocks of mixed
//     sizes up to 65533 data bytes: a quarter of them 17-byte headers, the
//     rest of any length; with MOST, every block holds 0 to MOST data bytes
//     (MOST 0: empty blocks only, for which BYTES must be a multiple of 4;
//     else 6 to 65533);
//   make_inputs tap PAIRS LENGTH SEED OUT [MANIFEST]
//     a TAP image of PAIRS code files of LENGTH data bytes each, every pair
//     named differently in its first seven characters; MANIFEST lists, one a
//     line, the size and the name of every Hobeta file the tape splitter
//     writes for it;
//   make_inputs tzx PAIRS LENGTH SEED OUT [MANIFEST]
//     the same tape, block for block, as a TZX image: the file header, then
//     every TAP block's body in a standard speed data block.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/hobeta.hpp"
#include "formats/qtz.hpp"
#include "formats/tap.hpp"
#include "formats/tzx.hpp"
#include "reelcut/pair_names.hpp"
#include "tests/support/tapes.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kMaxQtzData = zx::kTapMaxDataLength;
constexpr std::size_t kQtzOverhead = zx::kQtzBlockOverhead;

// Random bytes from a fixed-seed engine; the engine's sequence is the same
// in every standard library, and the mapping to bytes is ours.
class ByteStream {
 public:
  explicit ByteStream(std::uint64_t seed) : engine_(seed) {}
  void fill(std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (left_ == 0) {
        word_ = engine_();
        left_ = 8;
      }
      out[i] = static_cast<std::uint8_t>(word_);
      word_ >>= 8;
      --left_;
    }
  }
  std::uint64_t below(std::uint64_t bound) { return engine_() % bound; }

 private:
  std::mt19937_64 engine_;
  std::uint64_t word_ = 0;
  int left_ = 0;
};

bool writeAll(std::FILE* out, const Bytes& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

// Appends a block of `length` random data bytes and a random trailing byte,
// drawn in that order.
void appendRandomQtzBlock(std::uint8_t flag, std::uint32_t length, ByteStream& random, Bytes& data,
                          Bytes& out) {
  data.resize(length);
  random.fill(data.data(), length);
  std::uint8_t trailer = 0;
  random.fill(&trailer, 1);
  zx::appendQtzBlock(flag, data, trailer, out);
}

// The data length of the next block of at most `most` bytes, `left` bytes
// before the end of the tape: never one that leaves 1 to 3 bytes over.
std::uint32_t smallLength(std::uint64_t left, std::uint32_t most, ByteStream& random) {
  if (left <= most + kQtzOverhead) return static_cast<std::uint32_t>(left - kQtzOverhead);
  auto length = static_cast<std::uint32_t>(random.below(std::uint64_t{most} + 1));
  const std::uint64_t after = left - length - kQtzOverhead;
  // Then length >= most - 2 >= 4 - after: a shorter block leaves 4 over.
  if (after < kQtzOverhead) length -= static_cast<std::uint32_t>(kQtzOverhead - after);
  return length;
}

int makeQtz(std::uint64_t total, std::uint64_t seed, const char* path, long most) {
  if (total < kQtzOverhead || (most == 0 && total % kQtzOverhead != 0) || most > kMaxQtzData ||
      (most > 0 && most < 6)) {
    std::fprintf(stderr,
                 "make_inputs: a .qtz needs at least 4 bytes (a multiple of 4 when its blocks are "
                 "empty), and MOST 0, or 6 to 65533\n");
    return 2;
  }
  std::FILE* out = std::fopen(path, "wb");
  if (!out) {
    std::perror(path);
    return 1;
  }
  ByteStream random(seed);
  Bytes block;
  Bytes data;
  std::uint64_t left = total;
  constexpr std::uint64_t kLargest = kMaxQtzData + kQtzOverhead;
  while (left > 0) {
    block.clear();
    std::uint32_t length = 0;
    std::uint8_t flag = 0xFF;
    if (most >= 0) {
      length = smallLength(left, static_cast<std::uint32_t>(most), random);
    } else if (left <= kLargest) {
      length = static_cast<std::uint32_t>(left - kQtzOverhead);  // the last block fits exactly
    } else if (left <= 2 * kLargest) {
      length = static_cast<std::uint32_t>(left / 2 - kQtzOverhead);  // two blocks left
    } else if (random.below(4) == 0) {
      length = 17;
      flag = 0x00;
    } else {
      length = static_cast<std::uint32_t>(random.below(kMaxQtzData + 1));
    }
    appendRandomQtzBlock(flag, length, random, data, block);
    if (!writeAll(out, block)) break;
    left -= block.size();
  }
  const bool good = left == 0 && std::fclose(out) == 0;
  if (!good) std::perror(path);
  return good ? 0 : 1;
}

// Appends the TAP block `block` to `out`: as it stands, or with `tzx` as the
// body of a standard speed data block.
void appendBlock(const zx::TapBlock& block, bool tzx, Bytes& out) {
  if (!tzx) {
    zx::test::appendTapBlock(block, out);
    return;
  }
  Bytes framed;
  zx::test::appendTapBlock(block, framed);
  out.push_back(zx::kTzxStandardData);
  zx::appendWord(out, 1000);                            // the pause in ms
  out.insert(out.end(), framed.begin(), framed.end());  // the length word, then the body
}

int makeTap(std::uint32_t pairs, std::uint32_t length, std::uint64_t seed, const char* path,
            const char* manifestPath, bool tzx) {
  if (length > zx::kHobetaMaxLength) {
    std::fprintf(stderr, "make_inputs: a pair holds at most %u data bytes\n",
                 static_cast<unsigned>(zx::kHobetaMaxLength));
    return 2;
  }
  std::FILE* out = std::fopen(path, "wb");
  if (!out) {
    std::perror(path);
    return 1;
  }
  std::ofstream manifest;
  if (manifestPath) manifest.open(manifestPath, std::ios::binary);
  ByteStream random(seed);
  zx::SplitSettings settings;
  zx::NameCounter counter;
  const std::size_t hobetaSize =
      zx::kHobetaHeaderSize + zx::hobetaSectors(length) * zx::kHobetaSectorSize;
  Bytes pair;
  Bytes data(length);
  bool good = true;
  if (tzx) {
    pair.assign(zx::kTzxSignature.begin(), zx::kTzxSignature.end());
    pair.push_back(zx::kTzxMajorVersion);
    pair.push_back(zx::kTzxMinorVersion);
    good = writeAll(out, pair);
  }
  for (std::uint32_t i = 0; i < pairs && good; ++i) {
    zx::TapeHeader header;
    header.type = 3;  // code
    char name[16];
    std::snprintf(name, sizeof name, "p%06u   ", static_cast<unsigned>(i % 1000000));
    std::copy_n(name, zx::kTapeNameSize, header.name.begin());
    header.length = static_cast<std::uint16_t>(length);
    header.start1 = 32768;
    header.start2 = 32768;
    const auto headerBytes = zx::encodeTapeHeader(header);
    random.fill(data.data(), data.size());
    pair.clear();
    appendBlock(zx::test::makeTapBlock(zx::kTapFlagHeader, headerBytes), tzx, pair);
    appendBlock(zx::test::makeTapBlock(zx::kTapFlagData, data), tzx, pair);
    good = writeAll(out, pair);
    if (manifestPath) {
      manifest << hobetaSize << ' ' << zx::makeNames(header, settings, counter).fileName << '\n';
    }
  }
  good = std::fclose(out) == 0 && good;
  if (manifestPath) {
    manifest.close();
    good = good && !manifest.fail();
  }
  if (!good) std::fprintf(stderr, "make_inputs: cannot write %s\n", path);
  return good ? 0 : 1;
}

std::uint64_t number(const char* text) {
  return std::strtoull(text, nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "qtz" && (argc == 5 || argc == 6)) {
    return makeQtz(number(argv[2]), number(argv[3]), argv[4],
                   argc == 6 ? static_cast<long>(number(argv[5])) : -1);
  }
  if ((what == "tap" || what == "tzx") && (argc == 6 || argc == 7)) {
    return makeTap(static_cast<std::uint32_t>(number(argv[2])),
                   static_cast<std::uint32_t>(number(argv[3])), number(argv[4]), argv[5],
                   argc == 7 ? argv[6] : nullptr, what == "tzx");
  }
  std::fprintf(stderr,
               "usage: make_inputs qtz BYTES SEED OUT [MOST]\n"
               "       make_inputs tap PAIRS LENGTH SEED OUT [MANIFEST]\n"
               "       make_inputs tzx PAIRS LENGTH SEED OUT [MANIFEST]\n");
  return 2;
}
