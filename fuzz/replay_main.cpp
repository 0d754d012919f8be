// Replays saved inputs through a fuzz target without libFuzzer:
//
//   NAME_replay CORPUS [REGRESSIONS...]
//
// Every file of the seed corpus CORPUS (a directory, or one file) and of each
// regression directory is passed to LLVMFuzzerTestOneInput once. A corpus
// that is missing or holds no input fails the run, so that a moved or emptied
// corpus cannot pass by replaying nothing; a regression directory may be
// missing or empty (a target has none until its first finding). The target
// aborts on a finding, which fails the run too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void replayFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

// Replays the file `path`, or every file under the directory `path`. Returns
// how many were replayed; nothing when `path` is not there.
std::size_t replayPath(const std::filesystem::path& path) {
  std::size_t count = 0;
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
      if (!entry.is_regular_file()) continue;
      replayFile(entry.path());
      ++count;
    }
  } else if (std::filesystem::exists(path, error)) {
    replayFile(path);
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS [REGRESSIONS...]\n", argc > 0 ? argv[0] : "replay");
    return 2;
  }
  const std::size_t seeds = replayPath(argv[1]);
  if (seeds == 0) {
    std::fprintf(stderr, "%s: no inputs in the corpus %s\n", argv[0], argv[1]);
    return 1;
  }
  std::size_t count = seeds;
  for (int i = 2; i < argc; ++i) count += replayPath(argv[i]);
  std::printf("replayed %zu inputs\n", count);
  return 0;
}
