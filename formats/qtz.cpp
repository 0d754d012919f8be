// Building the emulator's .qtz blocks, for the tools and tests that make
// tapes (the tape exporter only reads them).
#include "formats/qtz.hpp"

#include "formats/bytes.hpp"

namespace zx {

void appendQtzBlock(std::uint8_t flag, std::span<const std::uint8_t> data, std::uint8_t trailer,
                    std::vector<std::uint8_t>& out) {
  appendWord(out, static_cast<std::uint16_t>(data.size()));
  out.push_back(flag);
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(trailer);
}

}  // namespace zx
