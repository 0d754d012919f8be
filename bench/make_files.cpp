// The floor of the tape splitter: creates, in the current directory, the
// files listed in a manifest ("SIZE NAME" a line, as make_inputs writes it),
// each with one create, one write of SIZE bytes and one close, and nothing
// else. Usage: make_files MANIFEST
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_files MANIFEST\n");
    return 2;
  }
  std::ifstream manifest(argv[1], std::ios::binary);
  if (!manifest) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<char> bytes;
  std::string line;
  while (std::getline(manifest, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::size_t size = std::strtoull(line.c_str(), nullptr, 10);
    const std::string name = line.substr(space + 1);
    if (bytes.size() < size) bytes.resize(size);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      std::perror(name.c_str());
      return 1;
    }
    const bool written = ::write(fd, bytes.data(), size) == static_cast<ssize_t>(size);
    if (::close(fd) != 0 || !written) {
      std::perror(name.c_str());
      return 1;
    }
  }
  return 0;
}
