// The console on Windows: UTF-8 output (WriteConsoleW on a console, the
// bytes themselves into a pipe or file, "\n" untranslated), the text colour
// through the console's attributes, the key-read line, and Ctrl+C and
// Ctrl+Break through the console control handler.
#include <io.h>
#include <windows.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/console.hpp"
#include "platform/internal.hpp"
#include "platform/runtime.hpp"

namespace zx {
namespace {

[[maybe_unused]] const bool gBinaryStreams = platform_detail::useBinaryStandardStreams();

volatile LONG gBreakPending = 0;
bool gBreakHandlerInstalled = false;
// Set by the control handler, so that a wait for a key-read line ends.
HANDLE gBreakEvent = nullptr;
// The thread that ran the control handler first, kept so that the process
// does not end while that thread is still on its way out: under wine a
// process that exits then may be killed instead of ending with its status.
volatile LONG gControlThreadKept = 0;
HANDLE gControlThread = nullptr;
Console* gStandardConsole = nullptr;
UINT gStartOutputCodePage = 0;  // 0: not changed

// The attributes found under the cursor before a console's first colour.
std::map<const Console*, WORD>& startAttributes() {
  static std::map<const Console*, WORD> attributes;
  return attributes;
}

// Runs on a thread of its own, made by the system for each Ctrl+C or
// Ctrl+Break; the program acts on the flag at its next console call.
BOOL WINAPI onControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // close, logoff: default
  if (InterlockedCompareExchange(&gControlThreadKept, 1, 0) == 0) {
    HANDLE self = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                        SYNCHRONIZE, FALSE, 0)) {
      gControlThread = self;
    }
  }
  // A full barrier: the thread's handle is in place before the flag is seen.
  InterlockedExchange(&gBreakPending, 1);
  if (gBreakEvent != nullptr) SetEvent(gBreakEvent);
  return TRUE;
}

HANDLE handleOf(int fd) {
  const intptr_t handle = _get_osfhandle(fd);
  return handle == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

bool isConsole(HANDLE handle) {
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

std::wstring toWide(const std::string& text) {
  const int size = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(), wide);
  return result;
}

std::string toUtf8(const std::wstring& text) {
  const int size = static_cast<int>(text.size());
  const int narrow =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(narrow), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), narrow, nullptr, nullptr);
  return result;
}

// Drops a UTF-8 sequence cut short at the end of `text`.
void dropCutCharacter(std::string& text) {
  std::size_t lead = text.size();
  while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return;
  const auto first = static_cast<unsigned char>(text[lead - 1]);
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  if (text.size() - (lead - 1) < length) text.resize(lead - 1);
}

// The most bytes taken from a pipe or file at once.
constexpr DWORD kInputBlock = 4096;

// One key-read line being read, possibly on a thread of its own.
struct LineRead {
  HANDLE input = INVALID_HANDLE_VALUE;
  bool console = false;
  std::string* unread = nullptr;  // input read past the line before
  platform_detail::LineAssembler line;
  bool aborted = false;  // the console gave up the read (Ctrl+C)
};

// Reads a line typed at the console, with the console's own line editing.
// The typing arrives as UTF-16 and is kept as UTF-8; Ctrl+Z at the start of
// the line is the console's end of input.
void readConsoleLine(LineRead& read) {
  std::wstring typed;
  for (;;) {
    wchar_t chunk[256];
    DWORD n = 0;
    if (!ReadConsoleW(read.input, chunk, 256, &n, nullptr) || n == 0) {
      read.aborted = true;
      break;
    }
    typed.append(chunk, n);
    if (typed.back() == L'\n') break;
  }
  if (!typed.empty() && typed.front() == L'\x1A') return;  // end of input: no line
  const std::string text = toUtf8(typed);
  for (const char byte : text) {
    if (read.line.full() || !read.line.take(byte)) break;
  }
  // The typing past a full line is dropped, and so is a character cut there.
  if (read.line.full()) dropCutCharacter(read.line.line());
}

// Reads a line from a pipe or file in blocks; the bytes read past it are kept
// for the next line, or given back to a disk file, which then stands just
// after the line.
void readBlockLine(LineRead& read) {
  while (!read.line.takeFrom(read.unread)) {
    char block[kInputBlock];
    DWORD n = 0;
    // A failure (the writer gone, an unreadable input) ends like end of input.
    if (!ReadFile(read.input, block, kInputBlock, &n, nullptr)) {
      read.aborted = GetLastError() == ERROR_OPERATION_ABORTED;
      break;
    }
    if (n == 0) break;
    read.unread->assign(block, n);
  }
  LARGE_INTEGER back;
  back.QuadPart = -static_cast<LONGLONG>(read.unread->size());
  if (!read.unread->empty() && GetFileType(read.input) == FILE_TYPE_DISK &&
      SetFilePointerEx(read.input, back, nullptr, FILE_CURRENT)) {
    read.unread->clear();
  }
}

void readLineFrom(LineRead& read) {
  if (read.console) {
    readConsoleLine(read);
  } else {
    readBlockLine(read);
  }
}

DWORD WINAPI lineReader(LPVOID context) {
  readLineFrom(*static_cast<LineRead*>(context));
  return 0;
}

}  // namespace

namespace platform_detail {
bool breakPending() {
  return InterlockedCompareExchange(&gBreakPending, 0, 0) != 0;
}
Console* standardConsoleIfMade() {
  return gStandardConsole;
}
int breakExitStatus() {
  return 255;
}
int pendingSignal() {
  return breakPending() ? SIGINT : 0;
}
void restoreConsoleCodePage() {
  if (gStartOutputCodePage != 0) SetConsoleOutputCP(gStartOutputCodePage);
  gStartOutputCodePage = 0;
}

void awaitControlHandler() {
  const HANDLE thread = gControlThread;
  if (thread == nullptr || GetThreadId(thread) == GetCurrentThreadId()) return;
  // Bounded: a handler thread that never ends must not hold the exit.
  WaitForSingleObject(thread, 2000);
}
}  // namespace platform_detail

void installBreakHandler() {
  if (gBreakEvent == nullptr) gBreakEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Ctrl+C may have been switched off for this process by its parent (as
  // SIGINT may be ignored on POSIX); the handler takes it all the same.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(onControl, TRUE);
  gBreakHandlerInstalled = gBreakEvent != nullptr;
}

Console& Console::standard() {
  if (gStandardConsole == nullptr) {
    // Never destroyed, so that it outlives every static that may still write
    // to it; what it holds is sent when the program returns from main.
    gStandardConsole = new Console(1, 0);
    if (gStandardConsole->outTty_) {
      // UTF-8 for what reaches the console as bytes (the failure report);
      // the console's own code page is given back at the end.
      gStartOutputCodePage = GetConsoleOutputCP();
      SetConsoleOutputCP(CP_UTF8);
    }
    std::atexit([] {
      gStandardConsole->resetColour();
      gStandardConsole->flush();
      platform_detail::restoreConsoleCodePage();
    });
  }
  return *gStandardConsole;
}

Console::Console(int outFd, int inFd)
    : outFd_(outFd),
      inFd_(inFd),
      outTty_(isConsole(handleOf(outFd))),
      inTty_(isConsole(handleOf(inFd))) {}

void Console::setTextColour(int colour) {
  if (!outTty_) return;
  flush();  // the text before keeps its colour
  const HANDLE out = handleOf(outFd_);
  if (!coloured_) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info)) return;
    startAttributes()[this] = info.wAttributes;
  }
  // The console's attribute bits are the DOS ones: foreground in the low
  // four, background above, and the top bit (blink) cleared.
  const WORD background = startAttributes()[this] & 0x70;
  SetConsoleTextAttribute(out, static_cast<WORD>(background | (colour & 15)));
  coloured_ = true;
}

void Console::resetColour() {
  if (!coloured_) return;
  flush();
  SetConsoleTextAttribute(handleOf(outFd_), startAttributes()[this]);
  coloured_ = false;
}

void Console::flush() {
  const HANDLE out = handleOf(outFd_);
  DWORD failure = ERROR_SUCCESS;
  if (outTty_) {
    const std::wstring text = toWide(buffer_);
    std::size_t done = 0;
    while (done < text.size()) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 16384));
      if (!WriteConsoleW(out, text.data() + done, want, &n, nullptr) || n == 0) {
        failure = n == 0 ? ERROR_HANDLE_DISK_FULL : GetLastError();
        if (failure == ERROR_SUCCESS) failure = ERROR_WRITE_FAULT;
        break;
      }
      done += n;
    }
  } else {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer_.size() - done, 1u << 30));
      if (!WriteFile(out, buffer_.data() + done, want, &n, nullptr) || n == 0) {
        failure = n == 0 ? ERROR_HANDLE_DISK_FULL : GetLastError();
        if (failure == ERROR_SUCCESS) failure = ERROR_WRITE_FAULT;
        break;
      }
      done += n;
    }
  }
  buffer_.clear();
  // Standard output that does not take the listing or the messages (closed
  // pipe, full disk) ends the program: it must not look like a success.
  if (failure != ERROR_SUCCESS && this == gStandardConsole) {
    platform_detail::endWithOutputFailure(
        platform_detail::windowsFileError(failure, FileOp::Write).err);
  }
}

void Console::writeAsciiNow(std::string_view text) {
  // ASCII is its own UTF-8: it joins the buffer and goes out with it.
  buffer_.append(text);
  noteWritten(text);
  flush();
}

// The console's own line editing serves here: the line editor of the POSIX
// console is not made on Windows.
std::optional<std::string> Console::readLine() {
  checkBreak();
  flush();
  LineRead read;
  read.input = handleOf(inFd_);
  read.console = inTty_;
  read.unread = &unread_;
  // With the break handler in place the line is read on a thread of its own,
  // and this one waits for it or for Ctrl+C, whichever comes first: a read
  // blocked in the system (a pipe with nothing in it) cannot be woken.
  const HANDLE reader =
      gBreakHandlerInstalled ? CreateThread(nullptr, 0, lineReader, &read, 0, nullptr) : nullptr;
  if (reader == nullptr) {
    readLineFrom(read);
  } else {
    const HANDLE waits[2] = {reader, gBreakEvent};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    checkBreak();  // ends the run with the reader left blocked
    CloseHandle(reader);
  }
  // A console read that Ctrl+C gave up may end before the handler, on its
  // own thread, has set the flag: give it a moment.
  if (read.aborted && gBreakHandlerInstalled) WaitForSingleObject(gBreakEvent, 500);
  checkBreak();
  if (!inTty_) {
    // A console has shown the typing already; a piped answer is shown here.
    write(std::string_view(read.line.line()));
    lineEnd();
    flush();
  }
  // End of input, or a read that failed: no line. A console has shown the
  // line end typed after Ctrl+Z.
  if (!read.line.started()) return std::nullopt;
  return std::move(read.line.line());
}

}  // namespace zx
