// Writes the seed corpus of every fuzz target: small inputs, built with the
// format library, that reach each target's main paths (whole files, every
// kind of cut, refusals, arranged failures). The committed fuzz/corpus is its
// output.
//
//   make_fuzz_corpus DIR          writes DIR/<target>/<seed> for every seed
//   make_fuzz_corpus --check DIR  exits 1 when DIR differs from what it writes
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "formats/bytes.hpp"
#include "formats/hobeta.hpp"
#include "formats/qtz.hpp"
#include "formats/tap.hpp"
#include "formats/tzx.hpp"
#include "tests/support/tapes.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// target -> seed name -> bytes
using Corpus = std::map<std::string, std::map<std::string, Bytes>>;

void put(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}

Bytes pattern(std::size_t count, std::uint8_t seed) {
  Bytes out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7);
  return out;
}

// Hobeta header target: kind, seven name bytes, length, start1, eighth name
// byte, then the tape data.
Bytes hobetaSeed(std::uint8_t kind, const char* name, std::uint32_t length, std::uint16_t start1,
                 std::uint8_t eighth, std::size_t dataBytes) {
  Bytes out{kind};
  for (int i = 0; i < 7; ++i) out.push_back(static_cast<std::uint8_t>(name[i]));
  zx::appendWord(out, static_cast<std::uint16_t>(length));
  zx::appendWord(out, start1);
  out.push_back(eighth);
  const Bytes data = pattern(dataBytes, 3);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Snapshot target: the length mode and word, then the bytes that fill the
// file from its start (a Hobeta header with the start word, then memory).
Bytes snapshotSeed(std::uint8_t mode, std::uint16_t word, std::uint8_t nameFirst,
                   std::uint16_t start, std::size_t memoryBytes) {
  Bytes out{mode};
  zx::appendWord(out, word);
  zx::HobetaHeader header;
  header.name = {nameFirst, 'n', 'a', 'p', ' ', ' ', ' ', ' '};
  header.type = 'C';
  header.start = start;
  header.length = 49152;
  header.areaSize = 49152;
  const auto bytes = zx::encodeHobetaHeader(header);
  out.insert(out.end(), bytes.begin(), bytes.end());
  const Bytes memory = pattern(memoryBytes, 0x41);
  out.insert(out.end(), memory.begin(), memory.end());
  return out;
}

// Block conversion target: the choice byte (buffer sizes, arranged failure),
// the failure's byte count, then the .qtz source.
Bytes qtzSeed(std::uint8_t choice, std::uint16_t faultAt, const Bytes& source) {
  Bytes out{choice};
  zx::appendWord(out, faultAt);
  out.insert(out.end(), source.begin(), source.end());
  return out;
}

// A tape header block and, when `withData`, its data block.
void tapPair(Bytes& out, std::uint8_t type, const char* name, const Bytes& data, bool withData,
             std::uint16_t start1 = 32768, std::uint16_t start2 = 32768) {
  zx::TapeHeader header;
  header.type = type;
  header.name.fill(' ');
  for (std::size_t i = 0; name[i] != 0 && i < header.name.size(); ++i) {
    header.name[i] = static_cast<std::uint8_t>(name[i]);
  }
  header.length = static_cast<std::uint16_t>(data.size());
  header.start1 = start1;
  header.start2 = start2;
  const auto bytes = zx::encodeTapeHeader(header);
  zx::test::appendTapBlock(zx::test::makeTapBlock(zx::kTapFlagHeader, bytes), out);
  if (withData) zx::test::appendTapBlock(zx::test::makeTapBlock(zx::kTapFlagData, data), out);
}

// Tape walk target: the choice byte (settings, reader buffer), the length of
// the output name parameter, the parameter, then the tape. (With bit 4 of the
// length byte set, a word before the tape says where reading fails.)
Bytes walkSeed(std::uint8_t choice, const std::string& parameter, const Bytes& tape) {
  Bytes out{choice, static_cast<std::uint8_t>(parameter.size())};
  out.insert(out.end(), parameter.begin(), parameter.end());
  out.insert(out.end(), tape.begin(), tape.end());
  return out;
}

// Disk image target: the label and the pair from which the rest are added
// to an image of those before, the type of that image's disk (0 to 3: 0x16
// to 0x19), whether the tape of the pairs added is cut, and the damage to
// the built images (24-bit position and value each), then 10 bytes per tape
// pair.
struct DiskPair {
  std::uint8_t kind;
  std::uint8_t nameSeed;
  std::uint16_t length;
  std::uint16_t start1;
  std::uint8_t eighth;
  std::uint8_t spoil;  // 0xFF one byte short, 0xFE one sector long
  std::uint16_t start2 = 32768;
};

Bytes diskSeed(const std::string& label,
               const std::vector<std::pair<std::uint32_t, std::uint8_t>>& damage,
               const std::vector<DiskPair>& pairs, std::uint8_t split = 15,
               std::uint8_t diskType = 0, bool cutTape = false) {
  Bytes out{static_cast<std::uint8_t>(label.size() | split << 4)};
  out.insert(out.end(), label.begin(), label.end());
  out.push_back(static_cast<std::uint8_t>(damage.size() | diskType << 4 | (cutTape ? 0x40 : 0)));
  for (const auto& [at, value] : damage) {
    zx::appendWord(out, static_cast<std::uint16_t>(at & 0xFFFF));
    out.push_back(static_cast<std::uint8_t>(at >> 16));
    out.push_back(value);
  }
  for (const auto& pair : pairs) {
    out.push_back(pair.kind);
    out.push_back(pair.nameSeed);
    zx::appendWord(out, pair.length);
    zx::appendWord(out, pair.start1);
    zx::appendWord(out, pair.start2);
    out.push_back(pair.eighth);
    out.push_back(pair.spoil);
  }
  return out;
}

// `count` pairs of `length` bytes each.
std::vector<DiskPair> diskPairs(std::size_t count, std::uint16_t length) {
  std::vector<DiskPair> pairs;
  for (std::size_t i = 0; i < count; ++i) {
    pairs.push_back({3, static_cast<std::uint8_t>('a' + i % 26), length, 32768,
                     static_cast<std::uint8_t>('0' + i % 10), 0});
  }
  return pairs;
}

// TZX walk target: the mode byte, then a TZX file (mode 0), the blocks after
// a valid file header (mode 2), or a TAP image to wrap in data blocks (odd
// modes; the bits above bit 0 pick the kinds).
Bytes tzxSeed(std::uint8_t mode, const Bytes& rest) {
  Bytes out{mode};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

Bytes tzxHeader(std::uint8_t major, std::uint8_t minor) {
  Bytes out(zx::kTzxSignature.begin(), zx::kTzxSignature.end());
  out.push_back(major);
  out.push_back(minor);
  return out;
}

// One block of every id of revision 1.20, each with a short rest.
Bytes tzxEveryId() {
  Bytes out;
  const Bytes body = {0xFF, 1, 2, 0xFC};
  put(out, {0x10, 0xE8, 0x03, 4, 0});
  out.insert(out.end(), body.begin(), body.end());
  put(out, {0x11, 0x78, 0x08, 0x9B, 0x02, 0xDF, 0x02, 0x57, 0x03, 0xAE, 0x06, 0x97, 0x0C, 8, 0xE8,
            0x03, 4, 0, 0});
  out.insert(out.end(), body.begin(), body.end());
  put(out, {0x12, 0x78, 0x08, 10, 0});
  put(out, {0x13, 2, 0x9B, 0x02, 0xDF, 0x02});
  put(out, {0x14, 0x57, 0x03, 0xAE, 0x06, 8, 0xE8, 0x03, 4, 0, 0});
  out.insert(out.end(), body.begin(), body.end());
  put(out, {0x15, 79, 0, 0, 0, 8, 3, 0, 0, 0xF0, 0x0F, 0xAA});
  put(out, {0x16, 2, 0, 0, 0, 1, 2});
  put(out, {0x17, 2, 0, 0, 0, 1, 2});
  put(out, {0x18, 12, 0, 0, 0, 0, 0, 0x44, 0xAC, 0, 1, 2, 0, 0, 0, 0x10, 0x10});
  put(out, {0x19, 25, 0, 0, 0, 0,    0,    0,    0,    0, 0,    0,    0,    8,    0,
            0,    0,  2, 2, 0, 0x57, 0x03, 0x57, 0x03, 0, 0xAE, 0x06, 0xAE, 0x06, 0x5A});
  put(out, {0x20, 0xE8, 0x03});
  put(out, {0x21, 3, 'g', 'r', 'p'});
  put(out, {0x22});
  put(out, {0x23, 1, 0});
  put(out, {0x24, 2, 0});
  put(out, {0x25});
  put(out, {0x26, 2, 0, 1, 0, 2, 0});
  put(out, {0x27});
  put(out, {0x28, 6, 0, 1, 1, 0, 2, 'a', 'b'});
  put(out, {0x2A, 0, 0, 0, 0});
  put(out, {0x2B, 1, 0, 0, 0, 1});
  put(out, {0x30, 4, 't', 'e', 'x', 't'});
  put(out, {0x31, 5, 3, 'm', 's', 'g'});
  put(out, {0x32, 8, 0, 1, 0, 5, 't', 'i', 't', 'l', 'e'});
  put(out, {0x33, 1, 0, 1, 0});
  put(out, {0x34, 0, 0, 1, 50, 0, 0, 0, 0});
  put(out, {0x35, 'P', 'O', 'K', 'E', 's', ' ', ' ', ' ', ' ', ' ', ' ',
            ' ',  ' ', ' ', ' ', ' ', 2,   0,   0,   0,   1,   2});
  put(out, {0x40, 0, 2, 0, 0, 1, 2});
  out.push_back(0x5A);
  out.insert(out.end(), zx::kTzxSignature.begin() + 1, zx::kTzxSignature.end());
  put(out, {1, 20});
  return out;
}

// TRD reader target: the mode (disk type, raw id and type), the size in
// units of 16 bytes, the disk information's fields, the label, the entries
// (16 bytes each: name, type, start, length, sectors, first sector, track),
// then the disk from track 1 on.
struct TrdEntry {
  std::uint8_t first;  // the first name byte (1: deleted)
  std::uint8_t sectors;
  std::uint8_t sector;
  std::uint8_t track;
};

struct TrdSeed {
  std::uint8_t mode = 0;
  std::size_t size = 0;  // bytes, a multiple of 16
  std::uint8_t id = 0x10;
  std::uint8_t type = 0x16;
  std::uint8_t firstFreeSector = 0;
  std::uint8_t firstFreeTrack = 1;
  std::uint16_t freeSectors = 2544;
  std::uint8_t deleted = 0;
  std::uint8_t count = 0xFF;  // 0xFF: the number of entries
  std::vector<TrdEntry> entries;
  std::size_t dataSectors = 0;  // of a pattern, from track 1 on
};

Bytes trdSeed(const TrdSeed& seed) {
  Bytes out{seed.mode};
  zx::appendWord(out, static_cast<std::uint16_t>(seed.size / 16));
  out.push_back(seed.id);
  out.push_back(seed.type);
  out.push_back(seed.count == 0xFF ? static_cast<std::uint8_t>(seed.entries.size()) : seed.count);
  out.push_back(seed.firstFreeSector);
  out.push_back(seed.firstFreeTrack);
  zx::appendWord(out, seed.freeSectors);
  out.push_back(seed.deleted);
  for (const char c : std::string("label   ")) out.push_back(static_cast<std::uint8_t>(c));
  for (std::size_t i = 0; i < seed.entries.size(); ++i) {
    const TrdEntry& e = seed.entries[i];
    out.push_back(e.first);
    put(out, {'f', 'i', 'l', 'e', ' ', ' ', static_cast<int>('0' + i % 10), 'C'});
    zx::appendWord(out, 32768);
    zx::appendWord(out, static_cast<std::uint16_t>(e.sectors * 256));
    put(out, {e.sectors, e.sector, e.track});
  }
  const Bytes data = pattern(seed.dataSectors * 256, 0x21);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// SCL reader target: the mode (sum made right, signature given, data sized
// to the entries), the signature when given, the count, the entries (14
// bytes each), the data and the sum when it is not made right.
Bytes sclSeed(std::uint8_t mode, const std::string& signature,
              const std::vector<std::pair<std::uint8_t, std::uint8_t>>& entries,
              std::size_t dataBytes, const Bytes& after = {}, int count = -1) {
  Bytes out{mode};
  out.insert(out.end(), signature.begin(), signature.end());
  out.push_back(static_cast<std::uint8_t>(count < 0 ? entries.size() : count));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& [first, sectors] = entries[i];
    out.push_back(first);
    put(out, {'s', 'c', 'l', ' ', ' ', ' ', static_cast<int>('0' + i % 10), 'C'});
    zx::appendWord(out, 32768);
    zx::appendWord(out, static_cast<std::uint16_t>(sectors * 256));
    out.push_back(sectors);
  }
  const Bytes data = pattern(dataBytes, 0x33);
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

Corpus buildCorpus() {
  Corpus corpus;

  auto& hobeta = corpus["hobeta_header"];
  hobeta["code_screen"] = hobetaSeed(3, "screen ", 6912, 16384, '0', 64);
  hobeta["program_300"] = hobetaSeed(0, "prog   ", 300, 10, '1', 300);
  hobeta["array_whole_sector"] = hobetaSeed(1, "arr    ", 256, 5, ' ', 256);
  hobeta["empty"] = hobetaSeed(3, "nothing", 0, 0, ' ', 0);
  hobeta["longest"] = hobetaSeed(4, "big    ", 65280, 0, 'z', 16);
  hobeta["too_long"] = hobetaSeed(3, "huge   ", 65535, 0, 'z', 16);

  auto& snapshot = corpus["snapshot"];
  snapshot["lowest_block"] = snapshotSeed(2, 0, 'g', 16384, 64);
  snapshot["block_below_memory"] = snapshotSeed(2, 1, 'g', 16383, 64);
  snapshot["highest_block"] = snapshotSeed(2, 7, 'g', 65510, 200);
  snapshot["mode2_name"] = snapshotSeed(2, 0, '$', 30000, 100);
  snapshot["start_too_low"] = snapshotSeed(2, 0, 'g', 16382, 16);
  snapshot["start_too_high"] = snapshotSeed(2, 0, 'g', 65511, 16);
  snapshot["one_byte_short"] = snapshotSeed(0, 31, 'g', 20000, 16);
  snapshot["exact_length"] = snapshotSeed(0, 32, 'g', 20000, 16);
  snapshot["long_file"] = snapshotSeed(1, 0x1000, 'g', 40000, 16);
  snapshot["tiny_file"] = snapshotSeed(1, 5, 'g', 40000, 0);

  auto& paths = corpus["snapshot_path"];
  for (const char* path : {"game.$c", "dir/game.$c", "C:\\GAMES\\ELITE.$c", "my.dir/game",
                           "  game.$c", "a/b\\c.d/e.$c", ".$c", "game.$c.bak"}) {
    const std::string text(path);
    std::string name;
    for (char c : text)
      name += (c == '/' || c == '\\' || c == ' ' || c == '$' || c == ':') ? '_' : c;
    paths["path_" + name] = Bytes(text.begin(), text.end());
  }

  auto& qtz = corpus["qtz_convert"];
  Bytes two;
  zx::appendQtzBlock(0x00, pattern(17, 1), 0x11, two);
  zx::appendQtzBlock(0xFF, pattern(100, 2), 0x22, two);
  Bytes worked;
  put(worked, {0x03, 0x00, 0xFF, 0x01, 0x02, 0x04, 0x7E, 0x00, 0x00, 0x5A, 0x11, 0x02, 0x00, 0x00,
               0x12, 0x34, 0x99});
  qtz["worked_blocks"] = qtzSeed(0x3F, 0, worked);
  qtz["two_blocks"] = qtzSeed(0x00, 0, two);
  qtz["two_blocks_small_buffers"] = qtzSeed(0x09, 0, two);
  qtz["empty_source"] = qtzSeed(0x00, 0, {});
  for (std::size_t keep : {1, 22, 23, 24, 50, 124}) {
    qtz["cut_at_" + std::to_string(keep)] =
        qtzSeed(0x12, 0, Bytes(two.begin(), two.begin() + keep));
  }
  Bytes tooLong = worked;
  put(tooLong, {0xFE, 0xFF, 0xFF, 0x00});
  qtz["too_long_block"] = qtzSeed(0x00, 0, tooLong);
  qtz["read_fails"] = qtzSeed(0x40 | 0x01, 30, two);
  qtz["disk_full"] = qtzSeed(0x80 | 0x08, 40, two);
  qtz["disk_full_at_close"] = qtzSeed(0x80 | 0x38, 100, two);

  auto& walk = corpus["tape_walk"];
  Bytes pairs;
  tapPair(pairs, 3, "screen", pattern(100, 5), true, 16384);
  tapPair(pairs, 0, "my prog", pattern(30, 6), true, 10);
  tapPair(pairs, 1, "numbers", pattern(12, 7), true);
  tapPair(pairs, 2, "chars", {}, true);
  walk["pairs"] = walkSeed(0x00, "", pairs);
  walk["pairs_unnumbered_small_buffer"] = walkSeed(0x05, "", pairs);
  walk["custom_name"] = walkSeed(0x02, "c:\\out\\new.hob", pairs);
  walk["custom_name_odd_bytes"] = walkSeed(0x03, std::string("a/b\x01\x7F%c", 7), pairs);
  Bytes headerless;
  zx::test::appendTapBlock(zx::test::makeTapBlock(0xFF, pattern(40, 8)), headerless);
  tapPair(headerless, 3, "lone", pattern(10, 9), false);
  tapPair(headerless, 3, "after", pattern(10, 9), true);
  put(headerless, {0x00, 0x00, 0x01, 0x00, 0x42});  // blocks of length 0 and 1
  walk["headerless_and_lone_header"] = walkSeed(0x00, "", headerless);
  Bytes mismatched;
  tapPair(mismatched, 3, "short", pattern(20, 1), false);
  zx::test::appendTapBlock(zx::test::makeTapBlock(0xFF, pattern(19, 1)), mismatched);
  walk["mismatched_length"] = walkSeed(0x00, "", mismatched);
  Bytes cutData = pairs;
  cutData.resize(pairs.size() - 5);
  walk["cut_in_data"] = walkSeed(0x00, "", cutData);
  Bytes cutHeader(pairs.begin(), pairs.begin() + 15);
  walk["cut_in_header"] = walkSeed(0x00, "", cutHeader);
  Bytes halfWord(pairs.begin(), pairs.begin() + 22);
  walk["cut_in_data_length_word"] = walkSeed(0x00, "", halfWord);
  Bytes tooLongPair;
  {
    zx::TapeHeader header;
    header.type = 3;
    header.name.fill('x');
    header.length = 65281;
    const auto bytes = zx::encodeTapeHeader(header);
    zx::test::appendTapBlock(zx::test::makeTapBlock(zx::kTapFlagHeader, bytes), tooLongPair);
    zx::appendWord(tooLongPair, 65283);
    put(tooLongPair, {0xFF, 1, 2, 3});
  }
  walk["too_long_pair"] = walkSeed(0x00, "", tooLongPair);
  // Bit 7 of the second byte: what is no regular file stands at the first
  // pair's name, with bit 6 a device, else a socket.
  for (const auto& [name, second] :
       {std::pair{"device_at_first_name", 0xC0}, std::pair{"socket_at_first_name", 0x80}}) {
    Bytes seed{0x00, static_cast<std::uint8_t>(second)};
    seed.insert(seed.end(), pairs.begin(), pairs.end());
    walk[name] = seed;
  }
  // Bit 4 of the second byte: the word before the tape is where reading fails.
  for (std::uint16_t failAt : {0, 60, 200}) {
    Bytes seed{0x04, 0x10};
    zx::appendWord(seed, failAt);
    seed.insert(seed.end(), pairs.begin(), pairs.end());
    walk["read_fails_at_" + std::to_string(failAt)] = seed;
  }

  auto& disk = corpus["disk_image"];
  const std::vector<DiskPair> three = {
      {3, 's', 6912, 16384, '0', 0}, {0, 'p', 300, 10, '1', 0, 200}, {1, 'n', 0, 0x8200, '2', 0}};
  disk["empty"] = diskSeed("", {}, {});
  disk["three_pairs"] = diskSeed("tape", {}, three);
  disk["three_pairs_two_added"] = diskSeed("tape", {}, three, 1);
  disk["three_pairs_two_added_from_a_cut_tape"] = diskSeed("tape", {}, three, 1, 0, true);
  // The TRD image's TR-DOS id and a byte of the SCL image's data spoilt.
  disk["two_added_to_spoilt_images"] = diskSeed("tape", {{2048 + 0xE7, 0}}, three, 1);
  disk["every_kind"] = diskSeed("kinds", {},
                                {{0, 'b', 495, 300, ' ', 0, 360},
                                 {0, 'n', 252, 32768, ' ', 0, 252},
                                 {0, 'o', 253, 1, ' ', 0, 0},
                                 {1, 'd', 35, 0x8200, ' ', 0},
                                 {2, 'c', 55, 0xC1FF, ' ', 0},
                                 {3, 'k', 2000, 30000, ' ', 0},
                                 {7, 'x', 10, 5, ' ', 0},
                                 {0, 'l', 65277, 1, ' ', 0}},
                                3);
  disk["long_label"] = diskSeed("a long label", {}, three);
  disk["file_of_255_sectors"] =
      diskSeed("big", {}, {{3, 'b', 65280, 0, 'b', 0}, {0, 'a', 257, 1, 'a', 0}});
  disk["too_long_pair_left_out"] =
      diskSeed("x", {}, {{3, 'h', 65281, 0, 'h', 0}, {3, 'k', 1, 0, 'k', 0}});
  disk["bad_data_areas"] = diskSeed("x", {},
                                    {{3, 's', 300, 0, 's', 0xFF},
                                     {3, 'l', 300, 0, 'l', 0xFE},
                                     {3, 'e', 0, 0, 'e', 0xFE},
                                     {3, 'g', 10, 0, 'g', 0}});
  std::vector<DiskPair> filling = diskPairs(9, 65280);
  filling.push_back({0, 'r', 249 * 256 - 4, 0, 'r', 0});
  filling.push_back({3, 'o', 1, 0, 'o', 0});
  disk["fills_disk_exactly"] = diskSeed("full", {}, filling);
  disk["fills_disk_exactly_when_added"] = diskSeed("full", {}, filling, 9);
  std::vector<DiskPair> tight = diskPairs(9, 65280);
  tight.push_back({3, 'B', 250 * 256, 0, 'B', 0});
  tight.push_back({3, 's', 1000, 0, 's', 0});
  disk["too_big_then_small"] = diskSeed("tight", {}, tight);
  std::vector<DiskPair> small = {{3, 'f', 100, 0, 'f', 0}};
  for (const DiskPair& pair : diskPairs(2, 65280)) small.push_back(pair);
  small.push_back({0, 'r', 113 * 256 - 4, 10, 'r', 0});  // 1 + 2 x 255 + 113 = 624
  small.push_back({3, 'o', 1, 0, 'o', 0});
  disk["fills_single_sided_40_tracks_when_added"] = diskSeed("small", {}, small, 1, 3);
  disk["files_added_to_a_double_sided_40_track_disk"] = diskSeed("ds40", {}, three, 2, 1);
  disk["trd_catalogue_full"] = diskSeed("many", {}, diskPairs(130, 1));
  disk["trd_catalogue_full_when_added"] = diskSeed("many", {}, diskPairs(130, 1), 14);
  disk["scl_catalogue_full"] = diskSeed("most", {}, diskPairs(257, 0));
  disk["damaged"] = diskSeed("hurt", {{8, 3}, {2048 + 0xE4, 129}, {30, 16}, {14, 0xFF}}, three);
  disk["damaged_checksum"] = diskSeed("hurt", {{100, 0}}, three);
  auto& trd = corpus["trd_read"];
  TrdSeed threeFiles;
  threeFiles.size = 22 * 256;
  threeFiles.firstFreeSector = 6;
  threeFiles.freeSectors = 2538;
  threeFiles.deleted = 1;
  threeFiles.entries = {{'a', 2, 0, 1}, {1, 1, 2, 1}, {'c', 3, 3, 1}};
  threeFiles.dataSectors = 6;
  trd["three_files_one_deleted"] = trdSeed(threeFiles);
  TrdSeed whole = threeFiles;
  whole.size = 655360;
  trd["three_files_whole_disk"] = trdSeed(whole);
  TrdSeed smallDisk = threeFiles;
  smallDisk.mode = 3;
  smallDisk.size = 640 * 256;
  smallDisk.entries.push_back({'d', 255, 6, 1});
  smallDisk.entries.push_back({'e', 255, 5, 17});
  smallDisk.entries.push_back({'f', 108, 4, 33});
  smallDisk.firstFreeSector = 0;
  smallDisk.firstFreeTrack = 40;
  smallDisk.freeSectors = 0;
  trd["single_sided_40_tracks_full"] = trdSeed(smallDisk);
  for (std::uint8_t mode : {1, 2}) {
    TrdSeed other = threeFiles;
    other.mode = mode;
    trd["three_files_disk_type_" + std::to_string(0x16 + mode)] = trdSeed(other);
  }
  TrdSeed onTrack0 = threeFiles;
  onTrack0.entries[2].track = 0;
  trd["entry_on_track_0"] = trdSeed(onTrack0);
  TrdSeed sector16 = threeFiles;
  sector16.entries[0].sector = 16;
  trd["entry_at_sector_16"] = trdSeed(sector16);
  TrdSeed pastDisk = smallDisk;
  pastDisk.entries.back().sectors = 109;
  trd["entry_past_the_disk"] = trdSeed(pastDisk);
  TrdSeed outside = threeFiles;
  outside.size = 21 * 256;
  trd["entry_outside_the_image"] = trdSeed(outside);
  TrdSeed deletedOutside = threeFiles;
  deletedOutside.entries[1].track = 100;
  trd["deleted_entry_outside_the_image"] = trdSeed(deletedOutside);
  TrdSeed huge = threeFiles;
  huge.count = 129;
  trd["count_129"] = trdSeed(huge);
  TrdSeed badId = threeFiles;
  badId.mode = 4;
  badId.id = 0x11;
  trd["no_trdos_id"] = trdSeed(badId);
  TrdSeed badType = threeFiles;
  badType.mode = 4;
  badType.type = 0x1A;
  trd["disk_type_0x1a"] = trdSeed(badType);
  TrdSeed overlap = threeFiles;
  overlap.firstFreeSector = 4;
  trd["free_place_inside_a_file"] = trdSeed(overlap);
  TrdSeed full;
  full.size = 655360;
  full.entries = {{'a', 255, 0, 1}};
  full.firstFreeTrack = 160;
  full.freeSectors = 0;
  trd["free_place_at_the_end"] = trdSeed(full);
  TrdSeed cut = threeFiles;
  cut.size = 2288;
  trd["cut_in_the_information"] = trdSeed(cut);
  TrdSeed many;
  many.size = 4096;
  for (int i = 0; i < 128; ++i) many.entries.push_back({'m', 0, 0, 1});
  trd["catalogue_full"] = trdSeed(many);

  auto& scl = corpus["scl_read"];
  scl["two_files"] = sclSeed(5, "", {{'a', 2}, {'b', 1}}, 300);
  scl["a_deleted_file"] = sclSeed(5, "", {{1, 1}, {'b', 0}}, 256);
  scl["no_files"] = sclSeed(1, "", {}, 0);
  scl["bad_sum"] = sclSeed(4, "", {{'a', 1}}, 256, {1, 2, 3, 4});
  scl["bytes_past_the_sum"] = sclSeed(0, "", {{'a', 1}}, 256, {0x10, 0x04, 0, 0, 9});
  scl["cut_in_the_second_file"] = sclSeed(1, "", {{'a', 1}, {'b', 2}}, 400);
  scl["cut_in_the_entries"] = sclSeed(1, "", {{'a', 1}}, 0, {}, 3);
  scl["largest_count"] =
      sclSeed(5, "", std::vector<std::pair<std::uint8_t, std::uint8_t>>(255, {'z', 255}), 0);
  scl["signature_given_wrong"] = sclSeed(7, "SINCLAIX", {{'a', 1}}, 256);
  scl["signature_given"] = sclSeed(7, "SINCLAIR", {{'a', 1}}, 256);
  scl["signature_cut"] = sclSeed(2, "SINC", {}, 0);

  auto& tzx = corpus["tzx_walk"];
  const Bytes everyId = tzxEveryId();
  tzx["every_id"] = tzxSeed(0x02, everyId);
  Bytes wholeFile = tzxHeader(1, 20);
  wholeFile.insert(wholeFile.end(), everyId.begin(), everyId.end());
  tzx["every_id_whole_file"] = tzxSeed(0x00, wholeFile);
  tzx["every_id_cut"] = tzxSeed(0x02, Bytes(everyId.begin(), everyId.end() - 18));
  tzx["header_1_13"] = tzxSeed(0x00, tzxHeader(1, 13));
  tzx["header_cut"] = tzxSeed(0x00, Bytes(wholeFile.begin(), wholeFile.begin() + 9));
  tzx["version_2"] = tzxSeed(0x00, tzxHeader(2, 0));
  Bytes badSignature = wholeFile;
  badSignature[2] = 't';
  tzx["bad_signature"] = tzxSeed(0x00, badSignature);
  Bytes unknown(everyId.begin(), everyId.begin() + 9);
  put(unknown, {0x00, 1, 2, 3});
  tzx["unknown_id"] = tzxSeed(0x02, unknown);
  tzx["cut_fixed_part"] = tzxSeed(0x02, {0x11, 0x78, 0x08, 0x9B});
  tzx["longest_lengths"] = tzxSeed(0x02, {0x18, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3});
  tzx["tap_pairs_standard"] = tzxSeed(0x01, pairs);
  tzx["tap_pairs_mixed"] = tzxSeed(0x01 | (0x39 << 1), pairs);
  tzx["tap_headerless"] = tzxSeed(0x01 | (0x1B << 1), headerless);
  tzx["tap_cut_in_data"] = tzxSeed(0x01 | (0x06 << 1), cutData);
  tzx["tap_cut_in_length_word"] = tzxSeed(0x01, Bytes(pairs.begin(), pairs.begin() + 22));

  // TZX split target: the mode byte (bits 3 and up: the reader's buffer),
  // then blocks after a valid header (mode 2), a whole file (mode 0), either
  // with a word first giving where reading fails (bit 2), or, in odd modes,
  // the kinds byte and a TAP image to wrap.
  auto& split = corpus["tzx_split"];
  const auto splitSeed = [](std::uint8_t mode, const Bytes& rest) {
    Bytes out{mode};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  };
  split["every_id"] = splitSeed(0x02, everyId);
  split["every_id_small_buffer"] = splitSeed(0x02 | (1 << 3), everyId);
  split["every_id_whole_file"] = splitSeed(0x00, wholeFile);
  split["every_id_cut"] = splitSeed(0x02, Bytes(everyId.begin(), everyId.end() - 18));
  split["unknown_id"] = splitSeed(0x02, unknown);
  split["version_2"] = splitSeed(0x00, tzxHeader(2, 0));
  split["header_cut"] = splitSeed(0x00, Bytes(wholeFile.begin(), wholeFile.begin() + 9));
  split["bad_signature"] = splitSeed(0x00, badSignature);
  {
    // A pair with silent blocks between its blocks, a header with a
    // recording after it, a turbo block cut short where its 24-bit length
    // passes what a TAP block can hold, and an unknown id.
    Bytes blocks;
    Bytes header;
    tapPair(header, 3, "code", pattern(5, 1), false);
    put(blocks, {0x10, 0xE8, 0x03, 19, 0});
    blocks.insert(blocks.end(), header.begin() + 2, header.end());
    put(blocks, {0x20, 0xE8, 0x03, 0x12, 0x78, 0x08, 10, 0});
    put(blocks, {0x14, 0x57, 0x03, 0xAE, 0x06, 8, 0xE8, 0x03, 7, 0, 0, 0xFF, 1, 2, 3, 4, 5, 0xFE});
    put(blocks, {0x10, 0xE8, 0x03, 19, 0});
    blocks.insert(blocks.end(), header.begin() + 2, header.end());
    // Seven samples: the header's length + 2, which no recording matches.
    put(blocks, {0x15, 79, 0, 0, 0, 8, 7, 0, 0, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0});
    put(blocks, {0x11, 0x78, 0x08, 0x9B, 0x02, 0xDF, 0x02, 0x57, 0x03, 0xAE, 0x06, 0x97, 0x0C,
                 8,    0xE8, 0x03, 7,    0,    0,    0xFF, 1,    2,    3,    4,    5,    0xFE});
    put(blocks, {0x11, 0x78, 0x08, 0x9B, 0x02, 0xDF, 0x02, 0x57, 0x03, 0xAE, 0x06, 0x97, 0x0C, 8,
                 0xE8, 0x03, 0x00, 0x00, 0x01});
    Bytes unknownAfter = blocks;
    unknownAfter.resize(unknownAfter.size() - 19);
    put(unknownAfter, {0x4B, 1, 2});
    split["pairs_recording_unknown_id"] = splitSeed(0x02, unknownAfter);
    const Bytes longer = pattern(300, 3);
    blocks.insert(blocks.end(), longer.begin(), longer.end());
    split["pairs_recording_long_block_cut"] = splitSeed(0x02, blocks);
    for (std::uint16_t failAt : {5, 40}) {
      Bytes failing{0x02 | 0x04};
      zx::appendWord(failing, failAt);
      failing.insert(failing.end(), blocks.begin(), blocks.begin() + 80);
      split["read_fails_at_" + std::to_string(failAt)] = failing;
    }
  }
  split["tap_pairs"] = splitSeed(0x01, [&] {
    Bytes out{0x00};
    out.insert(out.end(), pairs.begin(), pairs.end());
    return out;
  }());
  split["tap_pairs_silent_between"] = splitSeed(0x01 | (2 << 3), [&] {
    Bytes out{0xFF};
    out.insert(out.end(), pairs.begin(), pairs.end());
    return out;
  }());
  split["tap_headerless"] = splitSeed(0x01, [&] {
    Bytes out{0x5A};
    out.insert(out.end(), headerless.begin(), headerless.end());
    return out;
  }());
  split["tap_cut_in_data"] = splitSeed(0x01, [&] {
    Bytes out{0x81};
    out.insert(out.end(), cutData.begin(), cutData.end());
    return out;
  }());
  split["tap_cut_in_length_word"] = splitSeed(0x01, [&] {
    Bytes out{0x33};
    out.insert(out.end(), halfWord.begin(), halfWord.end());
    return out;
  }());
  split["tap_too_long_pair"] = splitSeed(0x01, [&] {
    Bytes out{0x07};
    out.insert(out.end(), tooLongPair.begin(), tooLongPair.end());
    return out;
  }());

  return corpus;
}

Bytes readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: %s [--check] DIR\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[argc - 1];
  const Corpus corpus = buildCorpus();
  int status = 0;
  for (const auto& [target, seeds] : corpus) {
    if (check) {
      std::size_t present = 0;
      for (const auto& entry : fs::directory_iterator(dir / target))
        present += entry.is_regular_file();
      if (present != seeds.size()) {
        std::fprintf(stderr, "%s: %zu seeds, %zu expected\n", target.c_str(), present,
                     seeds.size());
        status = 1;
      }
    } else {
      fs::create_directories(dir / target);
    }
    for (const auto& [name, bytes] : seeds) {
      const fs::path path = dir / target / name;
      if (check) {
        if (readAll(path) != bytes) {
          std::fprintf(stderr, "%s differs\n", path.c_str());
          status = 1;
        }
        continue;
      }
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return status;
}
