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
  const char* text;
};

TEST(Errors, DosNumberAndSystemText) {
  const ErrorCase cases[] = {
      {ENOENT, FileOp::Open, false, 2, "No such file or directory"},
      {ENOENT, FileOp::Open, true, 3, "No such file or directory"},
      {ENOENT, FileOp::Create, false, 3, "No such file or directory"},
      {ENOTDIR, FileOp::Open, false, 3, "No such file or directory"},
      {ENAMETOOLONG, FileOp::Create, false, 3, "No such file or directory"},
      {ELOOP, FileOp::Open, false, 3, "No such file or directory"},
      {EMFILE, FileOp::Open, false, 4, "Too many open files"},
      {ENFILE, FileOp::Create, false, 4, "Too many open files"},
      {EACCES, FileOp::Create, false, 5, "Permission denied"},
      {EPERM, FileOp::Open, false, 5, "Permission denied"},
      {EISDIR, FileOp::Create, false, 5, "Permission denied"},
      {EROFS, FileOp::Create, false, 150, "Permission denied"},
      {0, FileOp::Read, false, 100, "Unknown error"},
      {0, FileOp::Write, false, 101, "Unknown error"},
      {ENOSPC, FileOp::Write, false, 101, "Unknown error"},
      {EFBIG, FileOp::Write, false, 101, "Unknown error"},
      {ENOSPC, FileOp::Close, false, 101, "Unknown error"},
      {ENOMEM, FileOp::Open, false, 203, "Unknown error"},
      {EIO, FileOp::Read, false, 162, "Unknown error"},
      {EIO, FileOp::Write, false, 162, "Unknown error"},
      // Errors without a DOS number of their own: the nearest for the operation.
      {EINVAL, FileOp::Read, false, 100, "Unknown error"},
      {ESPIPE, FileOp::Size, false, 100, "Unknown error"},
      {EINVAL, FileOp::Write, false, 101, "Unknown error"},
      {EBADF, FileOp::Close, false, 101, "Unknown error"},
      {ETXTBSY, FileOp::Open, false, 5, "Unknown error"},
      {EBUSY, FileOp::Remove, false, 5, "Unknown error"},
  };
  for (const ErrorCase& c : cases) {
    const FileError error{c.err, c.op, c.directoryMissing};
    SCOPED_TRACE(testing::Message() << "errno " << c.err << " op " << static_cast<int>(c.op)
                                    << " directoryMissing " << c.directoryMissing);
    EXPECT_EQ(dosErrorNumber(error), c.dos);
    EXPECT_EQ(systemText(error), c.text);
  }
}

}  // namespace
}  // namespace zx
