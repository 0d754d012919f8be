// Windows' error codes as FileErrors. The codes are the DOS error numbers
// (2 file not found, 3 path not found, 19 write-protected, ...), so each is
// given the system error number of the same meaning, and the one table in
// errors.cpp then reads it exactly as it reads that failure on POSIX. The
// code is written here by number, so that this table builds, and can be
// tested, on every system.
#include <cerrno>

#include "platform/errors.hpp"
#include "platform/internal.hpp"

namespace zx {
namespace {

// Windows error codes (GetLastError) met by file operations.
constexpr unsigned long kFileNotFound = 2;
constexpr unsigned long kPathNotFound = 3;
constexpr unsigned long kTooManyOpenFiles = 4;
constexpr unsigned long kAccessDenied = 5;
constexpr unsigned long kNotEnoughMemory = 8;
constexpr unsigned long kOutOfMemory = 14;
constexpr unsigned long kInvalidDrive = 15;
constexpr unsigned long kWriteProtect = 19;  // the first of DOS's critical errors
constexpr unsigned long kGenFailure = 31;    // the last of them
constexpr unsigned long kSharingViolation = 32;
constexpr unsigned long kLockViolation = 33;
constexpr unsigned long kHandleEof = 38;
constexpr unsigned long kHandleDiskFull = 39;
constexpr unsigned long kFileExists = 80;
constexpr unsigned long kBrokenPipe = 109;
constexpr unsigned long kDiskFull = 112;
constexpr unsigned long kInvalidName = 123;
constexpr unsigned long kBadPathname = 161;
constexpr unsigned long kAlreadyExists = 183;  // what a name holds already, a directory too
constexpr unsigned long kFilenameExcedRange = 206;
constexpr unsigned long kFileTooLarge = 223;
constexpr unsigned long kNoData = 232;  // the pipe is being closed
constexpr unsigned long kDirectory = 267;
constexpr unsigned long kOperationAborted = 995;
constexpr unsigned long kIoDevice = 1117;
constexpr unsigned long kDiskQuotaExceeded = 1295;
constexpr unsigned long kNoSystemResources = 1450;
constexpr unsigned long kCommitmentLimit = 1455;

// Stands for a code with no counterpart: errors.cpp knows no such number and
// answers with the nearest DOS number for the operation, as it does for an
// unknown system error on POSIX.
constexpr int kNoCounterpart = EINVAL;

struct CodeRow {
  unsigned long code;
  int err;
  bool directoryMissing;
};

constexpr CodeRow kCodes[] = {
    {kFileNotFound, ENOENT, false},
    {kPathNotFound, ENOENT, true},
    // DOS's open reports a drive that does not exist as a missing path.
    {kInvalidDrive, ENOENT, true},
    {kTooManyOpenFiles, EMFILE, false},
    {kFileExists, EEXIST, false},
    {kAlreadyExists, EEXIST, false},
    {kAccessDenied, EACCES, false},
    // Another program holding the file is a refused access.
    {kSharingViolation, EACCES, false},
    {kLockViolation, EACCES, false},
    {kNotEnoughMemory, ENOMEM, false},
    {kOutOfMemory, ENOMEM, false},
    {kNoSystemResources, ENOMEM, false},
    {kCommitmentLimit, ENOMEM, false},
    {kWriteProtect, EROFS, false},
    {kGenFailure, EIO, false},
    {kIoDevice, EIO, false},
    {kHandleDiskFull, ENOSPC, false},
    {kDiskFull, ENOSPC, false},
    {kDiskQuotaExceeded, ENOSPC, false},
    {kFileTooLarge, EFBIG, false},
    // A name Windows cannot hold (a wildcard, a colon) names no file.
    {kInvalidName, ENOENT, false},
    {kBadPathname, ENOENT, true},
    {kFilenameExcedRange, ENAMETOOLONG, false},
    // An exclusive create meets a name that is taken.
    {kFileExists, EEXIST, false},
    {kAlreadyExists, EEXIST, false},
    {kDirectory, ENOTDIR, false},
    {kBrokenPipe, EPIPE, false},
    {kNoData, EPIPE, false},
    {kOperationAborted, EINTR, false},
};

}  // namespace

namespace platform_detail {

FileError windowsFileError(unsigned long code, FileOp op) {
  FileError error;
  error.op = op;
  if (code == kHandleEof) return error;  // fewer bytes than asked, no reason
  for (const CodeRow& row : kCodes) {
    if (row.code == code) {
      error.err = row.err;
      error.directoryMissing = row.directoryMissing;
      return error;
    }
  }
  error.err = kNoCounterpart;
  if (code > kWriteProtect && code < kGenFailure) {
    // Drive not ready, CRC error, seek error, sector not found, ...: DOS
    // numbers them 150 + the critical-error code, which no system error
    // number says.
    error.err = EIO;
    error.dosNumber = kDosWriteProtected + static_cast<int>(code - kWriteProtect);
  }
  return error;
}

}  // namespace platform_detail
}  // namespace zx
