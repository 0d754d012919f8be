// Temporary directories and whole-file helpers for tests.
#include "tests/support/files.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace zx::test {

// Gives tests a directory of their own and reads, writes and lists whole files. Trouble with
// making the directory or with reading or writing a file is recorded by ADD_FAILURE, which fails
// the test but lets it run on, so a failed read returns empty bytes.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zxconv-XXXXXX").string();
  // mkdtemp puts the real name in place of the X's, inside the string itself.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary directory";
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, remove_all reports trouble without a filesystem exception leaving the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  writeFile(path, bytesOf(text));
}

std::vector<std::string> listDir(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order; sorted names can be compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

}  // namespace zx::test
