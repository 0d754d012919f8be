// Fuzz target: the snapshot converter's naming of its output. The input is
// the path as typed. The properties: the Z80 path lies in the same directory
// as the input (whether only "/" or "/" and "\" end a directory), its last
// component ends in ".z80", and a path taken for a snapshot never names
// itself as its own output.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.hpp"
#include "magsnap/snapshot_path.hpp"

namespace {

std::string_view directoryOf(std::string_view path, const char* separators) {
  const std::size_t last = path.find_last_of(separators);
  return last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  const std::string out = zx::z80PathFor(path);
  FUZZ_CHECK(directoryOf(out, "/") == directoryOf(path, "/"));
  FUZZ_CHECK(directoryOf(out, "/\\") == directoryOf(path, "/\\"));
  FUZZ_CHECK(out.ends_with(".z80"));
  FUZZ_CHECK(out.substr(directoryOf(out, "/\\").size()).size() >= 4);
  if (zx::isSnapshotPath(path)) FUZZ_CHECK(out != path);
  return 0;
}
