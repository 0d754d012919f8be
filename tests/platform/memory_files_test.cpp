// The in-memory files and the failures a test can arrange with them.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/files.hpp"
#include "tests/support/memory_files.hpp"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MemoryFiles, RoundTripAndMissingFile) {
  MemoryFileSystem fs;
  FileError error;
  auto out = fs.create("a.tap", &error);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->write(Bytes{1, 2, 3}, &error));
  ASSERT_TRUE(out->write(Bytes{4}, &error));
  EXPECT_EQ(fs.files["a.tap"], Bytes({1, 2, 3, 4}));

  auto in = fs.openRead("a.tap", &error);
  ASSERT_NE(in, nullptr);
  std::uint64_t size = 0;
  ASSERT_TRUE(in->size(&size, &error));
  EXPECT_EQ(size, 4u);
  Bytes buffer(3);
  std::size_t got = 0;
  ASSERT_TRUE(in->read(buffer, &got, &error));
  EXPECT_EQ(got, 3u);
  ASSERT_TRUE(in->read(buffer, &got, &error));
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(buffer[0], 4);

  EXPECT_EQ(fs.openRead("none.qtz", &error), nullptr);
  EXPECT_EQ(error.err, ENOENT);
  EXPECT_EQ(error.op, FileOp::Open);

  fs.files["old.tap"] = Bytes(10, 9);
  ASSERT_NE(fs.create("old.tap", &error), nullptr);
  EXPECT_TRUE(fs.files["old.tap"].empty());  // created files start empty
}

TEST(MemoryFiles, ArrangedOpenFailure) {
  MemoryFileSystem fs;
  fs.files["a.qtz"] = Bytes{1};
  fs.failOpen("a.qtz", EACCES);
  fs.failOpen("b.tap", EMFILE);
  FileError error;
  EXPECT_EQ(fs.openRead("a.qtz", &error), nullptr);
  EXPECT_EQ(error.err, EACCES);
  EXPECT_EQ(error.op, FileOp::Open);
  EXPECT_EQ(fs.create("b.tap", &error), nullptr);
  EXPECT_EQ(error.err, EMFILE);
  EXPECT_EQ(error.op, FileOp::Create);
  EXPECT_EQ(fs.files.count("b.tap"), 0u);
}

TEST(MemoryFiles, WriteLimitStoresWhatFitsThenFails) {
  for (int err : {0, ENOSPC}) {
    SCOPED_TRACE(err);
    MemoryFileSystem fs;
    fs.limitWrites("a.tap", 5, err);
    FileError error;
    auto out = fs.create("a.tap", &error);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->write(Bytes{1, 2, 3}, &error));
    EXPECT_FALSE(out->write(Bytes{4, 5, 6}, &error));
    EXPECT_EQ(error.err, err);
    EXPECT_EQ(error.op, FileOp::Write);
    EXPECT_FALSE(out->write(Bytes{7}, &error));
    EXPECT_EQ(fs.files["a.tap"], Bytes({1, 2, 3, 4, 5}));
  }
}

TEST(MemoryFiles, ReadFailureAfterLimit) {
  MemoryFileSystem fs;
  fs.files["a.qtz"] = Bytes{1, 2, 3, 4, 5, 6};
  fs.failReadsAfter("a.qtz", 4, EIO);
  FileError error;
  auto in = fs.openRead("a.qtz", &error);
  ASSERT_NE(in, nullptr);
  Bytes buffer(3);
  std::size_t got = 0;
  ASSERT_TRUE(in->read(buffer, &got, &error));
  EXPECT_EQ(got, 3u);
  EXPECT_FALSE(in->read(buffer, &got, &error));
  EXPECT_EQ(got, 1u);  // what arrived before the failure
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(error.err, EIO);
  EXPECT_EQ(error.op, FileOp::Read);
}

TEST(MemoryFiles, AliasesAreOneFile) {
  MemoryFileSystem fs;
  fs.files["tape.qtz"] = Bytes{1, 2};
  fs.link("link.tap", "tape.qtz");
  EXPECT_TRUE(fs.sameFile("link.tap", "tape.qtz"));
  EXPECT_TRUE(fs.sameFile("tape.qtz", "tape.qtz"));
  EXPECT_FALSE(fs.sameFile("tape.qtz", "other.tap"));
  EXPECT_FALSE(fs.sameFile("missing", "missing"));

  FileError error;
  ASSERT_NE(fs.create("link.tap", &error), nullptr);
  EXPECT_TRUE(fs.files["tape.qtz"].empty());  // creating the alias empties its file

  EXPECT_TRUE(fs.remove("link.tap", &error));  // the name goes, the file stays
  EXPECT_EQ(fs.files.count("tape.qtz"), 1u);
  EXPECT_TRUE(fs.remove("tape.qtz", &error));
  EXPECT_FALSE(fs.remove("tape.qtz", &error));
  EXPECT_EQ(error.err, ENOENT);
  EXPECT_EQ(error.op, FileOp::Remove);
}

}  // namespace
}  // namespace zx
