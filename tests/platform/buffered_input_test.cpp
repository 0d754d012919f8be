// The buffered input: bytes handed out in order across refills, the end of
// the input wherever it falls, and a failed read whose bytes come first.
#include "platform/buffered_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "tests/support/memory_files.hpp"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return bytes;
}

// Counts the reads that reach the file.
class CountingFile : public InputFile {
 public:
  explicit CountingFile(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}
  bool read(std::span<std::uint8_t> buffer, std::size_t* got, FileError* error) override {
    ++reads;
    return file_->read(buffer, got, error);
  }
  bool size(std::uint64_t* bytes, FileError* error) override { return file_->size(bytes, error); }
  bool id(FileId* id) override { return file_->id(id); }
  bool close(FileError* error) override { return file_->close(error); }
  int reads = 0;

 private:
  std::unique_ptr<InputFile> file_;
};

TEST(BufferedInput, EndOfInputAtEveryOffset) {
  const Bytes file = pattern(11);
  MemoryFileSystem files;
  files.files["f"] = file;
  // A buffer of 4 puts the end of a refill before, on and after every offset.
  for (std::size_t split = 0; split <= file.size(); ++split) {
    FileError error;
    const std::unique_ptr<InputFile> in = files.openRead("f", &error);
    BufferedInput input(*in, 4);
    Bytes first(split);
    ASSERT_TRUE(input.readExact(first)) << split;
    EXPECT_EQ(first, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(split)));
    EXPECT_EQ(input.position(), split);
    // One more byte than is left: what is there arrives, then the end.
    Bytes rest(file.size() - split + 1, 0xEE);
    std::size_t got = 99;
    EXPECT_FALSE(input.readExact(rest, &got)) << split;
    EXPECT_EQ(got, file.size() - split) << split;
    EXPECT_TRUE(
        std::equal(file.begin() + static_cast<std::ptrdiff_t>(split), file.end(), rest.begin()))
        << split;
    EXPECT_FALSE(input.failed()) << split;
    EXPECT_TRUE(input.peek(10).empty()) << split;
    EXPECT_EQ(input.position(), file.size());

    // Passing over bytes ends in the same place.
    const std::unique_ptr<InputFile> again = files.openRead("f", &error);
    BufferedInput skipping(*again, 4);
    EXPECT_TRUE(skipping.skipExact(split)) << split;
    std::size_t passed = 99;
    EXPECT_FALSE(skipping.skipExact(file.size() - split + 1, &passed)) << split;
    EXPECT_EQ(passed, file.size() - split) << split;
    EXPECT_EQ(skipping.position(), file.size());
  }
}

TEST(BufferedInput, FailureInTheMiddleOfARefill) {
  const Bytes file = pattern(20);
  MemoryFileSystem files;
  files.files["f"] = file;
  // The second refill (bytes 8 to 15) fails after delivering bytes 8 to 10.
  files.failReadsAfter("f", 11, EIO);
  FileError error;
  CountingFile in(files.openRead("f", &error));
  BufferedInput input(in, 8);
  Bytes head(10);
  ASSERT_TRUE(input.readExact(head));
  EXPECT_FALSE(input.failed()) << "the failure lies past the bytes that arrived";
  // The byte that arrived before the failure comes first.
  const auto last = input.peek(5);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0], file[10]);
  input.consume(1);
  EXPECT_TRUE(input.peek(5).empty());
  EXPECT_TRUE(input.failed());
  EXPECT_EQ(input.error().err, EIO);
  EXPECT_EQ(input.error().op, FileOp::Read);
  EXPECT_EQ(input.position(), 11u);
  // Nothing is read after the failure.
  const int reads = in.reads;
  Bytes more(3);
  std::size_t got = 99;
  EXPECT_FALSE(input.readExact(more, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_FALSE(input.skipExact(1));
  EXPECT_EQ(input.error().err, EIO);
  EXPECT_EQ(in.reads, reads);
}

TEST(BufferedInput, FailureAcrossAReadExact) {
  const Bytes file = pattern(20);
  MemoryFileSystem files;
  files.files["f"] = file;
  files.failReadsAfter("f", 6, EIO);
  FileError error;
  const std::unique_ptr<InputFile> in = files.openRead("f", &error);
  BufferedInput input(*in, 4);
  Bytes out(10, 0);
  std::size_t got = 0;
  EXPECT_FALSE(input.readExact(out, &got));
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), Bytes(file.begin(), file.begin() + 6));
  EXPECT_TRUE(input.failed());
  EXPECT_EQ(input.error().err, EIO);
}

}  // namespace
}  // namespace zx
