// DOS error numbers and system texts of file failures.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/errors.hpp"
#include "platform/internal.hpp"

namespace zx {
namespace {

// Runs tables of file failures through the error mappings and compares each row's results with the
// expected ones. A failure is a FileError holding an errno value, the operation that met it and
// whether the directory was missing. From it dosErrorNumber derives the number, while systemText,
// systemReason and reportReason word it in increasing detail. The Windows table starts one step
// earlier, with a system code that windowsFileError first turns into a FileError. The tests share
// no state, and a failed expectation does not stop a loop, so one run shows every mismatch.
struct ErrorCase {
  // Zero means that the system reported no error but the transfer came up short: a read then gives
  // 100, a write 101.
  int err;
  // Decides the number where errno alone cannot: EINVAL gives 100 for a read but 101 for a write.
  FileOp op;
  // Splits ENOENT on an open: 2 when the file is missing, 3 when its directory is. A create gives
  // 3 even with false here, since a missing file is no obstacle to creating it.
  bool directoryMissing;
  int dos;
  // Coarser than the reason: ENOSPC on a write reads "Unknown error" here and "No space left on
  // device" there, so the columns cannot be merged.
  const char* text;    // the text of a failed open
  const char* reason;  // the text of a report that names any failure
};

TEST(Errors, DosNumberAndSystemTexts) {
  // The EDQUOT row exists only where the platform defines that errno, so the loop takes its bounds
  // from the array.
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
      {EEXIST, FileOp::Create, false, 5, "Unknown error", "File exists"},
      {ENXIO, FileOp::Open, false, 2, "Unknown error", "No such device or address"},
      {ENODEV, FileOp::Open, false, 2, "Unknown error", "No such device"},
#ifdef EDQUOT
      {EDQUOT, FileOp::Write, false, 101, "Unknown error", "Disk quota exceeded"},
#endif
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
    // All rows share the same expectation lines, so a failure can be traced to its row only by
    // these values. The operation prints as its enumerator's number.
    SCOPED_TRACE(testing::Message() << "errno " << c.err << " op " << static_cast<int>(c.op)
                                    << " directoryMissing " << c.directoryMissing);
    EXPECT_EQ(dosErrorNumber(error), c.dos);
    // EXPECT_EQ compares two plain const char* by address, so comparing the wording relies on
    // systemText returning a string class.
    EXPECT_EQ(systemText(error), c.text);
    EXPECT_EQ(systemReason(error), c.reason);
  }
}

// Windows' codes are DOS error numbers: each becomes the system error of the
// same meaning, and a drive failure with no such error keeps its own number.
TEST(Errors, WindowsCodesReadAsTheirDosNumbers) {
  const struct {
    unsigned long code;
    FileOp op;
    // Loses detail: codes 20 and 21 both become EIO, yet their numbers are 151 and 152, so the
    // error must carry more than errno.
    int err;
    // Critical errors count from code 19 as zero: code 23 is critical error 4, which gives 150 + 4
    // = 154.
    int dos;
    const char* text;
  } cases[] = {
      {2, FileOp::Open, ENOENT, 2, "No such file or directory"},
      {3, FileOp::Open, ENOENT, 3, "No such file or directory"},
      {15, FileOp::Open, ENOENT, 3, "No such file or directory"},  // no such drive
      {123, FileOp::Open, ENOENT, 2, "No such file or directory"},
      {161, FileOp::Create, ENOENT, 3, "No such file or directory"},
      {206, FileOp::Create, ENAMETOOLONG, 3, "No such file or directory"},
      {267, FileOp::Open, ENOTDIR, 3, "No such file or directory"},
      {4, FileOp::Open, EMFILE, 4, "Too many open files"},
      {5, FileOp::Create, EACCES, 5, "Permission denied"},
      {32, FileOp::Open, EACCES, 5, "Permission denied"},
      {33, FileOp::Read, EACCES, 5, "Permission denied"},
      {80, FileOp::Create, EEXIST, 5, "Unknown error"},  // the name of an exclusive create is taken
      {183, FileOp::Create, EEXIST, 5, "Unknown error"},
      {8, FileOp::Read, ENOMEM, 203, "Unknown error"},
      {14, FileOp::Read, ENOMEM, 203, "Unknown error"},
      {1450, FileOp::Write, ENOMEM, 203, "Unknown error"},
      {1455, FileOp::Write, ENOMEM, 203, "Unknown error"},
      {19, FileOp::Write, EROFS, 150, "Permission denied"},
      // Critical errors 1 to 11 have no system error: 150 + their code.
      {20, FileOp::Read, EIO, 151, "Unknown error"},
      {21, FileOp::Read, EIO, 152, "Unknown error"},  // drive not ready
      {23, FileOp::Read, EIO, 154, "Unknown error"},  // CRC error
      {30, FileOp::Read, EIO, 161, "Unknown error"},  // read fault
      {31, FileOp::Write, EIO, 162, "Unknown error"},
      {1117, FileOp::Read, EIO, 162, "Unknown error"},
      {39, FileOp::Write, ENOSPC, 101, "Unknown error"},
      {112, FileOp::Write, ENOSPC, 101, "Unknown error"},
      {1295, FileOp::Close, ENOSPC, 101, "Unknown error"},
      {223, FileOp::Write, EFBIG, 101, "Unknown error"},
      {109, FileOp::Write, EPIPE, 101, "Unknown error"},
      {232, FileOp::Write, EPIPE, 101, "Unknown error"},
      {995, FileOp::Read, EINTR, 100, "Unknown error"},
      {38, FileOp::Read, 0, 100, "Unknown error"},  // the end of the file: a short read
      // A code with no counterpart: the nearest number for the operation.
      {87, FileOp::Read, EINVAL, 100, "Unknown error"},
      {87, FileOp::Write, EINVAL, 101, "Unknown error"},
      {87, FileOp::Open, EINVAL, 5, "Unknown error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " op " << static_cast<int>(c.op));
    // The code is passed in as a plain number, so these rows need no real Windows failure.
    const FileError error = platform_detail::windowsFileError(c.code, c.op);
    EXPECT_EQ(error.err, c.err);
    // The operation must survive the conversion, because dosErrorNumber falls back on it: code 87
    // ends as 100, 101 or 5 for a read, a write or an open.
    EXPECT_EQ(error.op, c.op);
    EXPECT_EQ(dosErrorNumber(error), c.dos);
    EXPECT_EQ(systemText(error), c.text);
  }
}

// systemReason words EISDIR and EROFS as "Permission denied" and ENOTDIR as a missing file;
// reportReason replaces just such wordings and otherwise agrees with it.
TEST(Errors, ReportReasonTellsDirectoriesApart) {
  const struct {
    int err;
    FileOp op;
    const char* reason;
  } cases[] = {
      {EISDIR, FileOp::Open, "Is a directory"},
      {EISDIR, FileOp::Create, "Is a directory"},
      {EROFS, FileOp::Create, "Read-only file system"},
      {EROFS, FileOp::Close, "Read-only file system"},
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
    // The missing-directory flag stays false because it affects the number, not the wording: both
    // ENOENT opens in the first table read alike.
    EXPECT_EQ(reportReason(FileError{c.err, c.op, false}), c.reason);
  }
}

// A name that holds no regular file, which an output may not replace.
TEST(Errors, NotARegularFile) {
  // With errno zero, the results below can come only from the flag set next, not from a system
  // error.
  FileError error{0, FileOp::Create, false};
  error.notRegularFile = true;
  EXPECT_EQ(dosErrorNumber(error), 5);
  EXPECT_EQ(systemText(error), "Permission denied");
  // Both reasons name the cause here, unlike EISDIR, where only reportReason does.
  EXPECT_EQ(systemReason(error), "Not a regular file");
  EXPECT_EQ(reportReason(error), "Not a regular file");
}

}  // namespace
}  // namespace zx
