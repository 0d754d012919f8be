// DOS error numbers and system texts of file failures.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/errors.hpp"

namespace zx {
namespace {

struct ErrorCase {
  int err;
  FileOp op;
  bool directoryMissing;
  int dos;
  const char* text;    // the text of a failed open
  const char* reason;  // the text of a report that names any failure
};

TEST(Errors, DosNumberAndSystemTexts) {
  const ErrorCase cases[] = {
      {ENOENT, FileOp::Open, false, 2, "No such file or directory", "No such file or directory"},
      {ENOENT, FileOp::Open, true, 3, "No such file or directory", "No such file or directory"},
      {ENOENT, FileOp::Create, false, 3, "No such file or directory", "No such file or directory"},
      {ENOTDIR, FileOp::Open, false, 3, "No such file or directory", "No such file or directory"},
      {ENAMETOOLONG, FileOp::Create, false, 3, "No such file or directory",
       "No such file or directory"},
      {ELOOP, FileOp::Open, false, 3, "No such file or directory", "No such file or directory"},
      {EMFILE, FileOp::Open, false, 4, "Too many open files", "Too many open files"},
      {ENFILE, FileOp::Create, false, 4, "Too many open files", "Too many open files"},
      {EACCES, FileOp::Create, false, 5, "Permission denied", "Permission denied"},
      {EPERM, FileOp::Open, false, 5, "Permission denied", "Permission denied"},
      {EISDIR, FileOp::Create, false, 5, "Permission denied", "Permission denied"},
      {EROFS, FileOp::Create, false, 150, "Permission denied", "Permission denied"},
      {0, FileOp::Read, false, 100, "Unknown error", "Unknown error"},
      {0, FileOp::Write, false, 101, "Unknown error", "No space left on device"},
      {ENOSPC, FileOp::Write, false, 101, "Unknown error", "No space left on device"},
      {EFBIG, FileOp::Write, false, 101, "Unknown error", "File too large"},
      {ENOSPC, FileOp::Close, false, 101, "Unknown error", "No space left on device"},
      {ENOMEM, FileOp::Open, false, 203, "Unknown error", "Not enough memory"},
      {EIO, FileOp::Read, false, 162, "Unknown error", "Input/output error"},
      {EIO, FileOp::Write, false, 162, "Unknown error", "Input/output error"},
      // Errors without a DOS number of their own: the nearest for the operation.
      {EINVAL, FileOp::Read, false, 100, "Unknown error", "Unknown error"},
      {ESPIPE, FileOp::Size, false, 100, "Unknown error", "Unknown error"},
      {EINVAL, FileOp::Write, false, 101, "Unknown error", "Unknown error"},
      {EBADF, FileOp::Close, false, 101, "Unknown error", "Unknown error"},
      {ETXTBSY, FileOp::Open, false, 5, "Unknown error", "Unknown error"},
      {EBUSY, FileOp::Remove, false, 5, "Unknown error", "Unknown error"},
  };
  for (const ErrorCase& c : cases) {
    const FileError error{c.err, c.op, c.directoryMissing};
    SCOPED_TRACE(testing::Message() << "errno " << c.err << " op " << static_cast<int>(c.op)
                                    << " directoryMissing " << c.directoryMissing);
    EXPECT_EQ(dosErrorNumber(error), c.dos);
    EXPECT_EQ(systemText(error), c.text);
    EXPECT_EQ(systemReason(error), c.reason);
  }
}

TEST(Errors, ReportReasonTellsDirectoriesApart) {
  const struct {
    int err;
    FileOp op;
    const char* reason;
  } cases[] = {
      {EISDIR, FileOp::Open, "Is a directory"},
      {EISDIR, FileOp::Create, "Is a directory"},
      {ENOTDIR, FileOp::Open, "Not a directory"},
      // Every other failure reads as systemReason gives it.
      {ENOENT, FileOp::Open, "No such file or directory"},
      {EACCES, FileOp::Open, "Permission denied"},
      {EEXIST, FileOp::Create, "File exists"},
      {0, FileOp::Write, "No space left on device"},
      {EFBIG, FileOp::Write, "File too large"},
      {EIO, FileOp::Read, "Input/output error"},
      {EINVAL, FileOp::Read, "Unknown error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "errno " << c.err);
    EXPECT_EQ(reportReason(FileError{c.err, c.op, false}), c.reason);
  }
}

}  // namespace
}  // namespace zx
