// The one table from system error numbers to DOS error numbers and to the
// system texts that failures are reported with.
#include <cerrno>

#include "platform/errors.hpp"

namespace zx {
namespace {

constexpr const char* kNoSuchFile = "No such file or directory";
constexpr const char* kTooManyFiles = "Too many open files";
constexpr const char* kPermissionDenied = "Permission denied";
constexpr const char* kUnknownError = "Unknown error";
constexpr const char* kDiskFull = "No space left on device";

struct ErrorRow {
  int err;
  int dos;
  const char* text;    // as a failed open reports it
  const char* reason;  // as a report that names any failure gives it
};

// ENOENT reads 2 here; dosErrorNumber turns it into 3 for a create or a
// missing directory part. Errors DOS has no word for take the nearest number:
// a bad path (too long, too many links) is "path not found", a missing
// device "file not found", a quota "disk full".
constexpr ErrorRow kErrors[] = {
    {ENOENT, kDosFileNotFound, kNoSuchFile, kNoSuchFile},
    {ENOTDIR, kDosPathNotFound, kNoSuchFile, kNoSuchFile},
    {ENAMETOOLONG, kDosPathNotFound, kNoSuchFile, kNoSuchFile},
    {ELOOP, kDosPathNotFound, kNoSuchFile, kNoSuchFile},
    {ENXIO, kDosFileNotFound, kUnknownError, "No such device or address"},
    {ENODEV, kDosFileNotFound, kUnknownError, "No such device"},
    {EMFILE, kDosTooManyOpenFiles, kTooManyFiles, kTooManyFiles},
    {ENFILE, kDosTooManyOpenFiles, kTooManyFiles, kTooManyFiles},
    {EACCES, kDosAccessDenied, kPermissionDenied, kPermissionDenied},
    {EPERM, kDosAccessDenied, kPermissionDenied, kPermissionDenied},
    {EISDIR, kDosAccessDenied, kPermissionDenied, kPermissionDenied},
    {EROFS, kDosWriteProtected, kPermissionDenied, kPermissionDenied},
    {EEXIST, kDosAccessDenied, kUnknownError, "File exists"},
    {ENOSPC, kDosDiskWriteError, kUnknownError, kDiskFull},
    {EFBIG, kDosDiskWriteError, kUnknownError, "File too large"},
    {ENOMEM, kDosOutOfMemory, kUnknownError, "Not enough memory"},
    {EIO, kDosGeneralFailure, kUnknownError, "Input/output error"},
#ifdef EDQUOT  // not every C library has a quota error (MinGW-w64 has none)
    {EDQUOT, kDosDiskWriteError, kUnknownError, "Disk quota exceeded"},
#endif
};

const ErrorRow* findRow(int err) {
  for (const ErrorRow& row : kErrors) {
    if (row.err == err) return &row;
  }
  return nullptr;
}

// The number for an error the table does not know, and for err 0 (fewer
// bytes moved than asked): a refused open, create or remove is "access
// denied"; reading or sizing a file is a read error; writing or closing one
// (where a full disk shows) is a write error.
int nearestForOperation(FileOp op) {
  switch (op) {
    case FileOp::Read:
    case FileOp::Size:
      return kDosDiskReadError;
    case FileOp::Write:
    case FileOp::Close:
      return kDosDiskWriteError;
    case FileOp::Open:
    case FileOp::Create:
    case FileOp::Remove:
      break;
  }
  return kDosAccessDenied;
}

}  // namespace

int dosErrorNumber(const FileError& error) {
  if (error.dosNumber != 0) return error.dosNumber;
  if (error.notRegularFile || error.guardedFile) return kDosAccessDenied;
  if (error.err == ENOENT && (error.op == FileOp::Create || error.directoryMissing)) {
    return kDosPathNotFound;
  }
  const ErrorRow* row = error.err == 0 ? nullptr : findRow(error.err);
  return row != nullptr ? row->dos : nearestForOperation(error.op);
}

std::string systemText(const FileError& error) {
  if (error.notRegularFile || error.guardedFile) return kPermissionDenied;
  const ErrorRow* row = error.err == 0 ? nullptr : findRow(error.err);
  return row != nullptr ? row->text : kUnknownError;
}

std::string systemReason(const FileError& error) {
  if (error.notRegularFile) return "Not a regular file";
  if (error.guardedFile) return "It is the file being read";
  if (error.err == 0) {
    // Fewer bytes stored than asked, with no reason given: a full disk.
    const bool writing = error.op == FileOp::Write || error.op == FileOp::Close;
    return writing ? kDiskFull : kUnknownError;
  }
  const ErrorRow* row = findRow(error.err);
  return row != nullptr ? row->reason : kUnknownError;
}

std::string reportReason(const FileError& error) {
  if (error.err == EISDIR) return "Is a directory";
  if (error.err == EROFS) return "Read-only file system";
  if (error.err == ENOTDIR) return "Not a directory";
  return systemReason(error);
}

}  // namespace zx
