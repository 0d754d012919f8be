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

TEST(MemoryFiles, ReplaceTakesTheNameWholeOrNotAtAll) {
  MemoryFileSystem fs;
  fs.files["victim"] = Bytes{9};
  fs.symlink("out.z80", "victim");
  FileError error;
  auto out = fs.replace("out.z80", &error);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(fs.pendingReplacements, 1);
  ASSERT_TRUE(out->write(Bytes{1, 2}, &error));
  EXPECT_EQ(fs.files.count("out.z80"), 0u);  // nothing at the name before the close
  ASSERT_TRUE(out->close(&error));
  out.reset();
  EXPECT_EQ(fs.pendingReplacements, 0);
  EXPECT_EQ(fs.files["out.z80"], (Bytes{1, 2}));
  EXPECT_EQ(fs.files["victim"], Bytes{9});  // the link was replaced, not followed
  EXPECT_EQ(fs.aliases.count("out.z80"), 0u);

  // A write that fails leaves the name as it was.
  fs.limitWrites("out.z80", 1, ENOSPC);
  out = fs.replace("out.z80", &error);
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(out->write(Bytes{3, 4}, &error));
  EXPECT_EQ(error.err, ENOSPC);
  EXPECT_FALSE(out->close(&error));
  EXPECT_EQ(fs.files["out.z80"], (Bytes{1, 2}));

  fs.failOpen("no.z80", EACCES);
  EXPECT_EQ(fs.replace("no.z80", &error), nullptr);
  EXPECT_EQ(error.op, FileOp::Create);
}

// Without clobbering, nothing at the name is replaced: neither what stands
// there at the start nor what appears there while the file is written.
TEST(MemoryFiles, NoClobberNeverReplaces) {
  const OutputRules noClobber{.noClobber = true};
  MemoryFileSystem fs;
  fs.files["file"] = Bytes{9};
  fs.symlink("link", "missing");
  FileError error;
  for (const char* name : {"file", "link"}) {
    EXPECT_EQ(fs.replace(name, noClobber, &error), nullptr) << name;
    EXPECT_EQ(error.err, EEXIST);
    EXPECT_FALSE(fs.canReplace(name, noClobber, &error)) << name;
    EXPECT_TRUE(fs.canReplace(name, OutputRules{}, &error)) << name;
  }
  auto out = fs.replace("new", noClobber, &error);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->write(Bytes{1}, &error));
  fs.files["new"] = Bytes{7};  // another program's file, made meanwhile
  EXPECT_FALSE(out->close(&error));
  EXPECT_EQ(error.err, EEXIST);
  EXPECT_EQ(fs.files["new"], Bytes{7});
  EXPECT_EQ(fs.files["file"], Bytes{9});
  ASSERT_TRUE(writeWholeFile(fs, "free", Bytes{4, 5}, noClobber, &error));
  EXPECT_EQ(fs.files["free"], (Bytes{4, 5}));
}

// What is no regular file is never replaced: refused as such, but for a
// device or FIFO that the rules have written as it stands, also at the end
// of a symbolic link, which is otherwise replaced itself.
TEST(MemoryFiles, SpecialFilesAreRefusedOrWrittenInPlace) {
  using Special = MemoryFileSystem::Special;
  const OutputRules inPlace{.devicesInPlace = true};
  const OutputRules inPlaceNoClobber{.noClobber = true, .devicesInPlace = true};
  MemoryFileSystem fs;
  fs.special("fifo", Special::Device);
  fs.special("socket", Special::Other);
  fs.symlink("to-fifo", "fifo");
  fs.symlink("to-socket", "socket");
  FileError error;
  for (const char* name : {"fifo", "socket"}) {
    error = FileError{};
    EXPECT_FALSE(writeWholeFile(fs, name, Bytes{1}, OutputRules{}, &error)) << name;
    EXPECT_TRUE(error.notRegularFile) << name;
    EXPECT_EQ(error.op, FileOp::Create);
    EXPECT_FALSE(fs.canReplace(name, OutputRules{.noClobber = true}, &error)) << name;
    EXPECT_TRUE(error.notRegularFile) << name;
  }
  EXPECT_FALSE(fs.canReplace("socket", inPlace, &error));
  EXPECT_TRUE(error.notRegularFile);
  EXPECT_TRUE(fs.inPlace.empty());

  ASSERT_TRUE(writeWholeFile(fs, "fifo", Bytes{1, 2}, inPlaceNoClobber, &error));
  ASSERT_TRUE(writeWholeFile(fs, "to-fifo", Bytes{3}, inPlace, &error));
  EXPECT_EQ(fs.inPlace["fifo"], (Bytes{1, 2, 3}));
  EXPECT_EQ(fs.files.count("fifo"), 0u);
  EXPECT_EQ(fs.resolve("to-fifo"), "fifo");

  // The link to a socket, and one to a device where devices are not
  // written in place, are replaced as links are.
  ASSERT_TRUE(writeWholeFile(fs, "to-socket", Bytes{4}, inPlace, &error));
  ASSERT_TRUE(writeWholeFile(fs, "to-fifo", Bytes{5}, OutputRules{}, &error));
  EXPECT_EQ(fs.files["to-socket"], Bytes{4});
  EXPECT_EQ(fs.files["to-fifo"], Bytes{5});
  EXPECT_EQ(fs.inPlace["fifo"], (Bytes{1, 2, 3}));
  EXPECT_EQ(fs.specials.size(), 2u);
  EXPECT_EQ(fs.pendingReplacements, 0);
}

// One call writes a whole file; the error is that of the first step that
// failed, and the name keeps its file after any failure.
TEST(MemoryFiles, WriteWholeFileTellsTheFirstFailure) {
  MemoryFileSystem fs;
  fs.files["a"] = Bytes{9};
  FileError error;
  fs.limitWrites("a", 1, ENOSPC);
  fs.failClose("a", EIO);
  EXPECT_FALSE(writeWholeFile(fs, "a", Bytes{1, 2}, OutputRules{}, &error));
  EXPECT_EQ(error.err, ENOSPC);
  EXPECT_EQ(error.op, FileOp::Write);
  fs.writeLimits.clear();
  EXPECT_FALSE(writeWholeFile(fs, "a", Bytes{1, 2}, OutputRules{}, &error));
  EXPECT_EQ(error.err, EIO);
  EXPECT_EQ(error.op, FileOp::Close);
  EXPECT_EQ(fs.files["a"], Bytes{9});
  fs.failOpen("b", EACCES);
  EXPECT_FALSE(writeWholeFile(fs, "b", Bytes{1}, OutputRules{}, &error));
  EXPECT_EQ(error.op, FileOp::Create);
  EXPECT_EQ(fs.pendingReplacements, 0);
}

// Kept as written where the name was free: the bytes stay however the
// output ends; where a file stood, it stays as it was after a failure.
TEST(MemoryFiles, KeepWhatWasWrittenWhereTheNameWasFree) {
  const OutputRules keep{.keepWhatWasWritten = true};
  MemoryFileSystem fs;
  fs.files["old.tap"] = Bytes{9};
  FileError error;
  {
    auto fresh = fs.replace("new.tap", keep, &error);
    auto earlier = fs.replace("old.tap", keep, &error);
    EXPECT_FALSE(fresh->keepsEarlierFile());
    EXPECT_TRUE(earlier->keepsEarlierFile());
    ASSERT_TRUE(fresh->write(Bytes{1, 2}, &error));
    ASSERT_TRUE(earlier->write(Bytes{1, 2}, &error));
  }  // dropped without a close, as at the end of the program
  EXPECT_EQ(fs.files["new.tap"], (Bytes{1, 2}));
  EXPECT_EQ(fs.files["old.tap"], Bytes{9});
  fs.limitWrites("cut.tap", 1, ENOSPC);
  auto cut = fs.replace("cut.tap", keep, &error);
  EXPECT_FALSE(cut->write(Bytes{3, 4}, &error));
  EXPECT_FALSE(cut->close(&error));
  EXPECT_EQ(fs.files["cut.tap"], Bytes{3});
}

// A whole file written from parts is the parts one after another; a part
// that cannot be stored leaves the name as it was.
TEST(MemoryFiles, WriteWholeFileFromParts) {
  MemoryFileSystem fs;
  fs.files["a"] = Bytes{9};
  const Bytes first{1, 2}, second{3, 4}, third{5};
  const std::span<const std::uint8_t> parts[] = {first, {}, second, third};
  FileError error;
  ASSERT_TRUE(writeWholeFile(fs, "a", parts, OutputRules{}, &error));
  EXPECT_EQ(fs.files["a"], (Bytes{1, 2, 3, 4, 5}));
  fs.files["a"] = Bytes{9};
  fs.limitWrites("a", 3, ENOSPC);
  EXPECT_FALSE(writeWholeFile(fs, "a", parts, OutputRules{}, &error));
  EXPECT_EQ(error.err, ENOSPC);
  EXPECT_EQ(error.op, FileOp::Write);
  EXPECT_EQ(fs.files["a"], Bytes{9});
  EXPECT_EQ(fs.pendingReplacements, 0);
}

TEST(MemoryFiles, IdentitiesOfLinksAndReplacedFiles) {
  MemoryFileSystem fs;
  fs.files["a"] = Bytes{1};
  fs.link("hard", "a");
  fs.symlink("soft", "a");
  FileId a, hard, soft, softEntry;
  ASSERT_TRUE(fs.idOf("a", false, &a));
  ASSERT_TRUE(fs.idOf("hard", false, &hard));
  ASSERT_TRUE(fs.idOf("soft", true, &soft));
  ASSERT_TRUE(fs.idOf("soft", false, &softEntry));
  EXPECT_EQ(hard, a);
  EXPECT_EQ(soft, a);
  EXPECT_NE(softEntry, a);
  FileError error;
  auto out = fs.replace("a", &error);
  ASSERT_TRUE(out->close(&error));
  FileId replaced;
  ASSERT_TRUE(fs.idOf("a", false, &replaced));
  EXPECT_NE(replaced, a);  // a new file
  fs.standardOutput = "so.txt";
  EXPECT_FALSE(fs.standardStreamId(StandardStream::Output, &a));
  fs.files["so.txt"] = {};
  ASSERT_TRUE(fs.standardStreamId(StandardStream::Output, &a));
  ASSERT_TRUE(fs.idOf("so.txt", true, &replaced));
  EXPECT_EQ(a, replaced);
  EXPECT_FALSE(fs.standardStreamId(StandardStream::Error, &a));
  fs.standardError = "so.txt";
  FileId errorId;
  ASSERT_TRUE(fs.standardStreamId(StandardStream::Error, &errorId));
  EXPECT_EQ(errorId, replaced);
}

}  // namespace
}  // namespace zx
