// File failures as values, and their two readings: the DOS error number of the
// run-time failure report, and the system text that the snapshot converter
// prints for a failed open.
#pragma once

#include <string>

namespace zx {

// What a file operation was doing when it failed.
enum class FileOp { Open, Create, Read, Write, Size, Close, Remove };

// DOS error numbers used by the run-time failure report and exit statuses.
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosDiskReadError = 100;   // a read delivered fewer bytes than asked
inline constexpr int kDosDiskWriteError = 101;  // a write stored fewer bytes than asked
inline constexpr int kDosWriteProtected = 150;  // critical error 0
inline constexpr int kDosGeneralFailure = 162;  // critical error 12
inline constexpr int kDosOutOfMemory = 203;

// A failed file operation. `err` is the system's error number, or 0 when the
// operation simply moved fewer bytes than asked (end of file, full disk
// without a reason given).
struct FileError {
  int err = 0;
  FileOp op = FileOp::Open;
  // ENOENT because a directory part of the path does not exist.
  bool directoryMissing = false;
  // The DOS error number the system gave itself for a failure that has no
  // system error number of the same meaning (on Windows, whose error codes
  // are DOS numbers: a drive that is not ready, a CRC error, and the like);
  // 0 otherwise, and always 0 on POSIX.
  int dosNumber = 0;
  // An output's name holds what is no regular file and may not be replaced
  // (a device, a FIFO, a socket); `err` is 0 then.
  bool notRegularFile = false;
  // An output's name is, or leads to, the file its rules guard (the tape a
  // run reads); `err` is 0 then.
  bool guardedFile = false;
};

// Returns the DOS error number for `error`: its `dosNumber` when set, else
// from `err`: ENOENT 2 (3 when creating or when
// a directory part is missing), ENOTDIR 3, EMFILE/ENFILE 4, EACCES/EPERM/EISDIR
// 5, EROFS 150, ENOMEM 203, EIO 162; a short read 100; a short write, ENOSPC
// or EFBIG 101; anything else the nearest of these for the operation. A name
// that is no regular file, or the guarded file, is 5, access denied.
int dosErrorNumber(const FileError& error);

// Returns the system text for a failed open or create: "No such file or
// directory", "Too many open files", "Permission denied" or "Unknown error".
std::string systemText(const FileError& error);

// Returns the system text for any failed file operation, for reports that
// give the reason of a failed write or read: the texts of systemText where
// they apply, and otherwise the error's own description ("No space left on
// device" for a full disk or a write cut short, "File too large",
// "Input/output error", ...), or "Unknown error".
std::string systemReason(const FileError& error);

// Returns the reason that a one-line report on standard error gives for any
// failed file operation: the text of systemReason, except that the causes it
// shares with others are told apart: a directory where a file is meant is
// "Is a directory" and a read-only file system "Read-only file system" (not
// "Permission denied"), and a path through something that is no directory
// "Not a directory" (not "No such file or directory").
std::string reportReason(const FileError& error);

}  // namespace zx
