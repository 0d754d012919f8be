// The one table from system error numbers to DOS error numbers and to the
// system texts that a failed open is reported with.
#include <cerrno>

#include "platform/errors.hpp"

namespace zx {
namespace {

constexpr const char* kNoSuchFile = "No such file or directory";
constexpr const char* kTooManyFiles = "Too many open files";
constexpr const char* kPermissionDenied = "Permission denied";
constexpr const char* kUnknownError = "Unknown error";

struct ErrorRow {
  int err;
  int dos;
  const char* text;
};

// ENOENT reads 2 here; dosErrorNumber turns it into 3 for a create or a
// missing directory part. Errors DOS has no word for take the nearest number:
// a bad path (too long, too many links) is "path not found", a missing
// device "file not found", a quota "disk full".
constexpr ErrorRow kErrors[] = {
    {ENOENT, kDosFileNotFound, kNoSuchFile},       {ENOTDIR, kDosPathNotFound, kNoSuchFile},
    {ENAMETOOLONG, kDosPathNotFound, kNoSuchFile}, {ELOOP, kDosPathNotFound, kNoSuchFile},
    {ENXIO, kDosFileNotFound, kUnknownError},      {ENODEV, kDosFileNotFound, kUnknownError},
    {EMFILE, kDosTooManyOpenFiles, kTooManyFiles}, {ENFILE, kDosTooManyOpenFiles, kTooManyFiles},
    {EACCES, kDosAccessDenied, kPermissionDenied}, {EPERM, kDosAccessDenied, kPermissionDenied},
    {EISDIR, kDosAccessDenied, kPermissionDenied}, {EROFS, kDosWriteProtected, kPermissionDenied},
    {ENOSPC, kDosDiskWriteError, kUnknownError},   {EFBIG, kDosDiskWriteError, kUnknownError},
    {ENOMEM, kDosOutOfMemory, kUnknownError},      {EIO, kDosGeneralFailure, kUnknownError},
#ifdef EDQUOT  // not every C library has a quota error (MinGW-w64 has none)
    {EDQUOT, kDosDiskWriteError, kUnknownError},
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
  if (error.err == ENOENT && (error.op == FileOp::Create || error.directoryMissing)) {
    return kDosPathNotFound;
  }
  const ErrorRow* row = error.err == 0 ? nullptr : findRow(error.err);
  return row != nullptr ? row->dos : nearestForOperation(error.op);
}

std::string systemText(const FileError& error) {
  const ErrorRow* row = error.err == 0 ? nullptr : findRow(error.err);
  return row != nullptr ? row->text : kUnknownError;
}

}  // namespace zx
