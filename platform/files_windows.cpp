// The operating system's files on Windows: CreateFileW, ReadFile, WriteFile
// and CloseHandle, bytes untranslated, with every failure kept as a
// FileError. A name is taken as UTF-8 when it is valid UTF-8, and otherwise
// in the system's ANSI code page, which is how a program's command line
// arrives from an 8-bit Windows; tape names with bytes above 127 therefore
// follow the ANSI code page too.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.hpp"
#include "platform/internal.hpp"
#include "platform/native_files.hpp"

namespace zx {
namespace {

// Standard output and error in binary mode from the start, for the programs
// that write through the C library.
[[maybe_unused]] const bool gBinaryStreams = platform_detail::useBinaryStandardStreams();

// Largest count handed to one ReadFile or WriteFile call.
constexpr DWORD kMaxTransfer = 0x40000000;

FileError lastError(FileOp op) {
  return platform_detail::windowsFileError(GetLastError(), op);
}

std::wstring widen(const std::string& path) {
  if (path.empty()) return std::wstring();
  const int size = static_cast<int>(path.size());
  UINT codePage = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int wide = MultiByteToWideChar(codePage, flags, path.data(), size, nullptr, 0);
  if (wide == 0) {
    codePage = CP_ACP;
    flags = 0;
    wide = MultiByteToWideChar(codePage, flags, path.data(), size, nullptr, 0);
  }
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(codePage, flags, path.data(), size, result.data(), wide);
  // The name ends at a NUL byte, as a C string does.
  result.resize(std::min(result.size(), result.find(L'\0')));
  return result;
}

HANDLE openHandle(const std::string& path, DWORD access, DWORD disposition) {
  const std::wstring name = widen(path);
  if (name.empty()) {
    // An empty name is no file (Windows would call it a missing path).
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Shared in every way, as files are on POSIX: another program may read,
  // write or remove the file meanwhile.
  return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

FileId idOfInformation(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileId{info.dwVolumeSerialNumber,
                (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool closeHandle(HANDLE* handle, FileError* error) {
  if (*handle == INVALID_HANDLE_VALUE) return true;
  const BOOL closed = CloseHandle(*handle);
  *handle = INVALID_HANDLE_VALUE;  // released even when the close reports a failure
  if (!closed) {
    *error = lastError(FileOp::Close);
    return false;
  }
  return true;
}

class WindowsInputFile : public InputFile {
 public:
  explicit WindowsInputFile(HANDLE handle) : handle_(handle) {}
  ~WindowsInputFile() override {
    FileError ignored;
    closeHandle(&handle_, &ignored);
  }

  bool read(std::span<std::uint8_t> buffer, std::size_t* got, FileError* error) override {
    *got = 0;
    while (*got < buffer.size()) {
      const DWORD want =
          static_cast<DWORD>(std::min<std::size_t>(buffer.size() - *got, kMaxTransfer));
      DWORD n = 0;
      if (!ReadFile(handle_, buffer.data() + *got, want, &n, nullptr)) {
        const DWORD code = GetLastError();
        // A pipe whose writer has gone has simply ended.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return true;
        *error = platform_detail::windowsFileError(code, FileOp::Read);
        return false;
      }
      if (n == 0) return true;  // end of file
      *got += n;
    }
    return true;
  }

  bool size(std::uint64_t* bytes, FileError* error) override {
    switch (GetFileType(handle_)) {
      case FILE_TYPE_DISK: {
        LARGE_INTEGER length;
        if (!GetFileSizeEx(handle_, &length)) {
          *error = lastError(FileOp::Size);
          return false;
        }
        *bytes = static_cast<std::uint64_t>(length.QuadPart);
        return true;
      }
      case FILE_TYPE_CHAR:
        *bytes = 0;  // a device (NUL) has no length, as /dev/null has none
        return true;
      default:
        // A pipe cannot tell its length: as a seek on one fails on POSIX.
        *error = FileError{ESPIPE, FileOp::Size, false};
        return false;
    }
  }

  bool id(FileId* id) override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_, &info)) return false;
    *id = idOfInformation(info);
    return true;
  }

  bool close(FileError* error) override { return closeHandle(&handle_, error); }

 private:
  HANDLE handle_;
};

// Writes all of `bytes` to `handle`; see OutputFile::write.
bool writeAllToFile(HANDLE handle, std::span<const std::uint8_t> bytes, std::size_t* stored,
                    FileError* error) {
  std::size_t& done = *stored;
  done = 0;
  while (done < bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kMaxTransfer));
    DWORD n = 0;
    if (!WriteFile(handle, bytes.data() + done, want, &n, nullptr)) {
      *error = lastError(FileOp::Write);
      return false;
    }
    if (n == 0) {
      *error = FileError{0, FileOp::Write, false};  // nothing stored, no reason given
      return false;
    }
    done += n;
  }
  return true;
}

class WindowsOutputFile : public OutputFile {
 public:
  explicit WindowsOutputFile(HANDLE handle) : handle_(handle) {}
  ~WindowsOutputFile() override {
    FileError ignored;
    closeHandle(&handle_, &ignored);
  }

  bool write(std::span<const std::uint8_t> bytes, std::size_t* stored, FileError* error) override {
    return writeAllToFile(handle_, bytes, stored, error);
  }

  bool close(FileError* error) override { return closeHandle(&handle_, error); }

 private:
  HANDLE handle_;
};

// The volume and file index of `path` (links followed). Returns false when
// the file cannot be opened or asked.
bool identify(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  const std::wstring name = widen(path);
  if (name.empty()) return false;
  // No access asked, and backup semantics so that a directory opens too.
  const HANDLE handle =
      CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(handle, info) != 0;
  CloseHandle(handle);
  return known;
}

// True when `path` names a directory.
bool namesDirectory(const std::string& path) {
  const std::wstring name = widen(path);
  if (name.empty()) return false;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The failure of opening or creating `path`: a directory, which Windows
// refuses as "access denied", is EISDIR, as on POSIX.
FileError openFailure(const std::string& path, FileOp op) {
  FileError error = lastError(op);
  if (error.err == EACCES && namesDirectory(path)) error.err = EISDIR;
  return error;
}

class WindowsFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> openRead(const std::string& path, FileError* error) override {
    const HANDLE handle = openHandle(path, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
      *error = openFailure(path, FileOp::Open);
      return nullptr;
    }
    return std::make_unique<WindowsInputFile>(handle);
  }

  std::unique_ptr<OutputFile> create(const std::string& path, FileError* error) override {
    // CREATE_ALWAYS empties a file that exists.
    const HANDLE handle = openHandle(path, GENERIC_WRITE, CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) {
      *error = openFailure(path, FileOp::Create);
      return nullptr;
    }
    return std::make_unique<WindowsOutputFile>(handle);
  }

  std::unique_ptr<OutputFile> replace(const std::string& path, const OutputRules& rules,
                                      FileError* error) override {
    return platform_detail::openReplacing(path, rules, error);
  }

  bool canReplace(const std::string& path, const OutputRules& rules, FileError* error) override {
    return platform_detail::checkReplacing(path, rules, error);
  }

  bool idOf(const std::string& path, bool followLinks, FileId* id) override {
    return platform_detail::identityOf(path, followLinks, id);
  }

  bool standardStreamId(StandardStream stream, FileId* id) override {
    const HANDLE out =
        GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr || GetFileType(out) != FILE_TYPE_DISK) {
      return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(out, &info)) return false;
    *id = idOfInformation(info);
    return true;
  }

  bool sameFile(const std::string& a, const std::string& b) override {
    BY_HANDLE_FILE_INFORMATION first, second;
    if (!identify(a, &first) || !identify(b, &second)) return false;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
  }

  bool remove(const std::string& path, FileError* error) override {
    const std::wstring name = widen(path);
    if (name.empty()) SetLastError(ERROR_FILE_NOT_FOUND);
    if (name.empty() || !DeleteFileW(name.c_str())) {
      *error = lastError(FileOp::Remove);
      return false;
    }
    return true;
  }

  bool isDirectory(const std::string& path, FileError* error) override {
    const std::wstring name = widen(path);
    if (name.empty()) SetLastError(ERROR_FILE_NOT_FOUND);
    const DWORD attributes =
        name.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      *error = lastError(FileOp::Open);
      return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      *error = FileError{ENOTDIR, FileOp::Open, false};
      return false;
    }
    return true;
  }
};

}  // namespace

namespace platform_detail {
namespace {

HANDLE handleOf(NativeFile file) {
  return reinterpret_cast<HANDLE>(file);
}

}  // namespace

// True when `name` opens as a device or a pipe (NUL, CON, \\.\pipe\...)
// rather than as a file on a disk.
bool opensAsDevice(const std::wstring& name) {
  const HANDLE handle =
      CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool lookAt(const std::string& path, bool followLinks, Standing* standing, FileError* error) {
  const std::wstring name = widen(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if ((attributes == INVALID_FILE_ATTRIBUTES ||
       (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) &&
      opensAsDevice(name)) {
    *standing = Standing::Device;
    return true;
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *standing = Standing::Nothing;  // a lookup that fails shows again at the create
    return true;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *standing = Standing::Directory;
  } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !followLinks) {
    *standing = Standing::Link;
  } else {
    *standing = Standing::File;
  }
  // A read-only file is refused, as creating it would be.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && *standing == Standing::File) {
    *error = windowsFileError(ERROR_ACCESS_DENIED, FileOp::Create);
    return false;
  }
  return true;
}

bool canCreateBeside(const std::string& path, FileError* error) {
  // Windows cannot be asked whether a directory takes new files short of
  // making one: only a missing directory is told here.
  const std::string::size_type end = path.find_last_of("/\\:");
  if (end == std::string::npos) return true;
  const std::string directory = path.substr(0, end + 1);
  const DWORD attributes = GetFileAttributesW(widen(directory).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return true;
  }
  *error = windowsFileError(ERROR_PATH_NOT_FOUND, FileOp::Create);
  return false;
}

bool identityOf(const std::string& path, bool followLinks, FileId* id) {
  const std::wstring name = widen(path);
  if (name.empty()) return false;
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!followLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE handle =
      CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (known) *id = idOfInformation(info);
  return known;
}

bool openInPlace(const std::string& path, NativeFile* file, bool* gone, FileError* error) {
  *gone = false;
  const HANDLE handle = openHandle(path, GENERIC_WRITE, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = openFailure(path, FileOp::Create);
    return false;
  }
  const DWORD type = GetFileType(handle);
  if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
    CloseHandle(handle);  // replaced since it was looked at
    *gone = true;
    return false;
  }
  *file = reinterpret_cast<NativeFile>(handle);
  return true;
}

bool createNew(const std::string& path, NativeFile* file, FileError* error) {
  const std::wstring name = widen(path);
  const HANDLE handle =
      name.empty() ? INVALID_HANDLE_VALUE
                   : CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = name.empty() ? ERROR_FILE_NOT_FOUND : GetLastError();
    *error = windowsFileError(code, FileOp::Create);
    // Whatever stands at the name (a directory refuses with "access
    // denied") makes the name taken, as an exclusive create says on POSIX.
    if (!name.empty() && GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
      error->err = EEXIST;
      error->dosNumber = 0;
    }
    return false;
  }
  *file = reinterpret_cast<NativeFile>(handle);
  return true;
}

bool writeAll(NativeFile file, std::span<const std::uint8_t> bytes, std::size_t* stored,
              FileError* error) {
  return writeAllToFile(handleOf(file), bytes, stored, error);
}

bool closeFile(NativeFile* file, FileError* error) {
  HANDLE handle = handleOf(*file);
  const bool closed = closeHandle(&handle, error);
  *file = kNoNativeFile;
  return closed;
}

bool renameOver(const std::string& from, const std::string& to, FileError* error) {
  if (MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  *error = lastError(FileOp::Close);
  return false;
}

void removeName(const std::string& path) {
  DeleteFileW(widen(path).c_str());
}

std::string freshNameBeside(const std::string& path) {
  static unsigned counter = 0;
  char name[64];
  ++counter;
  std::snprintf(name, sizeof name, ".zxconv-%lu-%u-%08lx.tmp", GetCurrentProcessId(), counter,
                static_cast<unsigned long>(GetTickCount()) ^ (counter * 2654435761u));
  const std::string::size_type end = path.find_last_of("/\\:");
  return (end == std::string::npos ? std::string() : path.substr(0, end + 1)) + name;
}

}  // namespace platform_detail

std::string pathInDirectory(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  const char last = directory.back();
  if (last == '/' || last == '\\' || last == ':') return directory + name;
  return directory + "/" + name;
}

FileSystem& realFileSystem() {
  static WindowsFileSystem system;
  return system;
}

}  // namespace zx
