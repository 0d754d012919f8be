// The few native file calls that the outputs of FileSystem::replace() are
// built on, one set for each system (files_posix.cpp, files_windows.cpp). The
// steps taken over them, from looking at the name to the rename or removal of
// the fresh file, are the same everywhere and live in output_files.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/errors.hpp"
#include "platform/files.hpp"

namespace zx::platform_detail {

// An open file of the system: a descriptor on POSIX, a HANDLE on Windows.
using NativeFile = std::intptr_t;
inline constexpr NativeFile kNoNativeFile = -1;

// What stands at an output's name, looked at without opening it.
enum class Standing {
  Nothing,    // no entry: the name is free
  File,       // a regular file that may be written over
  Link,       // a symbolic link
  Directory,  // a directory
  Device,     // a character device or a FIFO, which may be written as it stands
  Special,    // any other file that is no regular one: a block device, a socket
};

// Looks at what stands at `path` without opening it: the entry itself, or
// with `followLinks` the file its links lead to. Returns false with `*error`
// filled (op Create) when the name may not be replaced: a regular file that
// may not be written (EACCES, EROFS).
bool lookAt(const std::string& path, bool followLinks, Standing* standing, FileError* error);

// Stores the identity of what stands at `path` (with `followLinks`, of the
// file its links lead to) in `*id`. Returns false when there is none.
bool identityOf(const std::string& path, bool followLinks, FileId* id);

// Opens the character device or FIFO `path` leads to for writing, as it
// stands (a FIFO's open waits for its reader). Returns false with `*error`
// filled (op Create) on failure; with `*gone` set, and nothing open, when
// what it opened is no device or FIFO any more.
bool openInPlace(const std::string& path, NativeFile* file, bool* gone, FileError* error);

// Returns false with `*error` filled (op Create) when no file can be made in
// the directory of `path` (missing, no directory, not writable).
bool canCreateBeside(const std::string& path, FileError* error);

// Creates `path` for writing, exclusively: fails with EEXIST when anything
// stands at the name, a link included, which is never followed. The file
// gets 0666 less the umask. Returns false with `*error` filled (op Create)
// on failure; an EEXIST costs nothing more than the attempt, since the
// caller looks at what stands there only then.
bool createNew(const std::string& path, NativeFile* file, FileError* error);

// Writes all of `bytes` to `file`; see OutputFile::write.
bool writeAll(NativeFile file, std::span<const std::uint8_t> bytes, std::size_t* stored,
              FileError* error);

// Closes `*file` and sets it to kNoNativeFile, even when the system reports a
// failure. Returns false with `*error` filled (op Close) on failure.
bool closeFile(NativeFile* file, FileError* error);

// Renames `from` over `to`, replacing whatever entry stands there. Returns
// false with `*error` filled (op Close) on failure.
bool renameOver(const std::string& from, const std::string& to, FileError* error);

// Removes the entry `path`, whatever the outcome.
void removeName(const std::string& path);

// Returns a name for a fresh file in the directory of `path`, unlikely to be
// taken (createNew tells whether it is): ".zxconv-PROCESS-COUNT-SALT.tmp".
std::string freshNameBeside(const std::string& path);

// FileSystem::replace() and canReplace(), built on the calls above.
std::unique_ptr<OutputFile> openReplacing(const std::string& path, const OutputRules& rules,
                                          FileError* error);
bool checkReplacing(const std::string& path, const OutputRules& rules, FileError* error);

}  // namespace zx::platform_detail
