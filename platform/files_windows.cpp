// The operating system's files on Windows: CreateFileW, ReadFile, WriteFile
// and CloseHandle, bytes untranslated, with every failure kept as a
// FileError. A name is taken as UTF-8 when it is valid UTF-8, and otherwise
// in the system's ANSI code page, which is how a program's command line
// arrives from an 8-bit Windows; tape names with bytes above 127 therefore
// follow the ANSI code page too.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/files.hpp"
#include "platform/internal.hpp"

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
        // A pipe cannot tell its length.
        *error = platform_detail::windowsFileError(ERROR_INVALID_FUNCTION, FileOp::Size);
        return false;
    }
  }

  bool close(FileError* error) override { return closeHandle(&handle_, error); }

 private:
  HANDLE handle_;
};

class WindowsOutputFile : public OutputFile {
 public:
  explicit WindowsOutputFile(HANDLE handle) : handle_(handle) {}
  ~WindowsOutputFile() override {
    FileError ignored;
    closeHandle(&handle_, &ignored);
  }

  bool write(std::span<const std::uint8_t> bytes, std::size_t* stored, FileError* error) override {
    std::size_t& done = *stored;
    done = 0;
    while (done < bytes.size()) {
      const DWORD want =
          static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, kMaxTransfer));
      DWORD n = 0;
      if (!WriteFile(handle_, bytes.data() + done, want, &n, nullptr)) {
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

class WindowsFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> openRead(const std::string& path, FileError* error) override {
    const HANDLE handle = openHandle(path, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
      // A directory is refused here with "access denied", as on POSIX.
      *error = lastError(FileOp::Open);
      return nullptr;
    }
    return std::make_unique<WindowsInputFile>(handle);
  }

  std::unique_ptr<OutputFile> create(const std::string& path, FileError* error) override {
    // CREATE_ALWAYS empties a file that exists.
    const HANDLE handle = openHandle(path, GENERIC_WRITE, CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) {
      *error = lastError(FileOp::Create);
      return nullptr;
    }
    return std::make_unique<WindowsOutputFile>(handle);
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
};

}  // namespace

FileSystem& realFileSystem() {
  static WindowsFileSystem system;
  return system;
}

}  // namespace zx
