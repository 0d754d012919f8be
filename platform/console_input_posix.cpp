// Line input of the console on POSIX: a terminal's line is edited through
// libedit (BSD editline), with a history of the lines read before; any other
// input is read in blocks and echoed. libedit is loaded when a line is first
// edited at a terminal, so that a run that never edits one (its names given
// as arguments, its answers from a pipe) starts without it and the libraries
// it needs; where it cannot be loaded, lines are read without editing.
#include <dirent.h>
#include <dlfcn.h>
#include <histedit.h>
#include <locale.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/console.hpp"
#include "platform/internal.hpp"

namespace zx {
namespace {

// readKey is handed to libedit through a variadic call: the header must
// take it as it is. (completeName takes the form EL_ADDFN documents.)
static_assert(std::is_same_v<el_rfunc_t, int (*)(EditLine*, wchar_t*)>);

// Lines kept for Up and Down.
constexpr int kHistoryLines = 100;

// Home, End and Delete as the common terminals send them, bound whatever the
// terminal database says; the arrows libedit binds itself.
constexpr const char* kKeyBindings[][2] = {
    {"\033[H", "ed-move-to-beg"},       {"\033OH", "ed-move-to-beg"},
    {"\033[1~", "ed-move-to-beg"},      {"\033[7~", "ed-move-to-beg"},
    {"\033[F", "ed-move-to-end"},       {"\033OF", "ed-move-to-end"},
    {"\033[4~", "ed-move-to-end"},      {"\033[8~", "ed-move-to-end"},
    {"\033[3~", "ed-delete-next-char"},
};

enum class KeyRead { Byte, End, Failed };

// Reads one typed byte of `fd` into `*byte`. Returns End at the end of the
// input, Failed when the read fails or Ctrl+Break (SIGINT) arrives.
KeyRead readTypedByte(int fd, char* byte) {
  for (;;) {
    if (!platform_detail::waitForInput(fd)) return KeyRead::Failed;
    const ssize_t n = ::read(fd, byte, 1);
    if (n > 0) return KeyRead::Byte;
    if (n == 0) return KeyRead::End;
    if (errno != EINTR || platform_detail::breakPending()) return KeyRead::Failed;
  }
}

// Returns the bytes of `wide` in the character set in force, or nothing
// when the set has none for it.
std::optional<std::string> bytesOf(wchar_t wide) {
  char out[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t n = std::wcrtomb(out, wide, &state);
  if (n == static_cast<std::size_t>(-1)) return std::nullopt;
  return std::string(out, n);
}

// Returns the bytes of the characters from `from` to `to`, all typed (so all
// with bytes), in the character set in force.
std::string bytesOf(const wchar_t* from, const wchar_t* to) {
  std::string bytes;
  for (const wchar_t* c = from; c < to; ++c) bytes += bytesOf(*c).value_or("");
  return bytes;
}

// True when the line editor keeps every byte of `text` in the character set
// in force: each character of it read back as exactly its bytes, and no NUL
// byte, which would end the text handed to it.
bool keepsEvery(std::string_view text) {
  std::mbstate_t state{};
  for (std::size_t at = 0; at < text.size();) {
    wchar_t wide = L'\0';
    const std::size_t n = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    if (n == 0 || n > text.size() - at) return false;  // NUL, not a character, or cut
    if (bytesOf(wide) != text.substr(at, n)) return false;
    at += n;
  }
  return true;
}

// The file names that complete `typed` as a shell completes a word: the
// entries of its directory part (the current directory when it has none)
// that begin with the rest, those that begin with "." only when the rest
// does. `added` is what all of them share past `typed`, with a "/" after a
// lone directory; nothing when none matches.
struct Completion {
  std::vector<std::string> matches;  // the names of the entries, sorted
  std::string added;
};

// Returns the names in `directory` (the current one when empty) that begin
// with `start`, sorted; a hidden one only where `start` begins with a dot.
std::vector<std::string> namesStartingWith(const std::string& directory, const std::string& start) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    const bool hidden = name.starts_with('.') && !start.starts_with('.');
    if (!hidden && name != "." && name != ".." && name.starts_with(start)) names.emplace_back(name);
  }
  ::closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

// Returns the start that all of `names` (at least one) share.
std::string sharedStart(const std::vector<std::string>& names) {
  std::string shared = names.front();
  for (const std::string& name : names) {
    const auto differ = std::mismatch(shared.begin(), shared.end(), name.begin(), name.end());
    shared.erase(differ.first, shared.end());
  }
  return shared;
}

Completion completeFileName(const std::string& typed) {
  const std::size_t slash = typed.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : typed.substr(0, slash + 1);
  const std::string start = typed.substr(directory.size());
  Completion completion;
  completion.matches = namesStartingWith(directory, start);
  if (completion.matches.empty()) return completion;
  const std::string shared = sharedStart(completion.matches);
  completion.added = shared.substr(start.size());
  struct stat info;
  if (completion.matches.size() == 1 && ::stat((directory + shared).c_str(), &info) == 0 &&
      S_ISDIR(info.st_mode)) {
    completion.added += '/';
  }
  return completion;
}

// The most bytes taken from the input at once.
constexpr std::size_t kInputBlock = 4096;

enum class InputRead { Bytes, End, Interrupted };

// Reads what the input `fd` has, up to kInputBlock bytes, into `*bytes`,
// waiting for it. Returns Interrupted when a signal came first (the caller
// looks for Ctrl+Break and reads on), End at the end of the input or when it
// cannot be read.
InputRead readInput(int fd, std::string* bytes) {
  if (!platform_detail::waitForInput(fd)) return InputRead::Interrupted;
  char block[kInputBlock];
  const ssize_t n = ::read(fd, block, sizeof block);
  if (n > 0) {
    bytes->assign(block, static_cast<std::size_t>(n));
    return InputRead::Bytes;
  }
  if (n < 0 && errno == EINTR) return InputRead::Interrupted;
  return InputRead::End;  // an input that cannot be read ends like end of input
}

// Gives the bytes read past the line back to `fd` when it is a regular file,
// so that the file stands just after the line for whoever reads it next;
// from any other input they stay for the next line.
void giveBack(int fd, std::string* unread) {
  struct stat info;
  if (unread->empty() || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (::lseek(fd, -static_cast<off_t>(unread->size()), SEEK_CUR) >= 0) unread->clear();
}

// Reads one line of `fd` into `*line`, in blocks, the bytes read past it
// kept in `*unread`. A Ctrl+Break ends the program on `console`.
void readPlainLine(int fd, std::string* unread, Console& console,
                   platform_detail::LineAssembler* line) {
  while (!line->takeFrom(unread)) {
    const InputRead got = readInput(fd, unread);
    if (got == InputRead::End) break;
    if (got == InputRead::Interrupted && platform_detail::breakPending()) {
      platform_detail::endWithBreak(console);
    }
  }
  giveBack(fd, unread);
}

// The erase key of the terminal on `fd`, and whether the terminal says it
// is UTF-8 (so that an erase takes a whole character back).
struct TerminalErase {
  char key = '\x7F';
  bool utf8 = false;
};

TerminalErase terminalErase(int fd) {
  struct termios modes {};
  if (::tcgetattr(fd, &modes) != 0) return {};
  return {static_cast<char>(modes.c_cc[VERASE]), (modes.c_iflag & IUTF8) != 0};
}

// A line read on byte by byte without the editor, as the terminal's own
// line mode reads it: each byte shown as it comes, Enter ends the line, the
// erase key takes back the last character.
struct RestOfLine {
  std::string line;   // the line so far
  std::string shown;  // what the terminal is yet to show
  TerminalErase erase;

  // Takes the typed bytes of `typed`. Returns true once the line has ended.
  bool take(std::string_view typed) {
    for (const char byte : typed) {
      if (byte == '\r' || byte == '\n') {
        shown += "\r\n";
        return true;
      }
      // (A key of 0 is one the terminal has switched off.)
      if ((byte == erase.key && byte != '\0') || byte == '\b' || byte == '\x7F') {
        if (eraseLast()) shown += "\b \b";
      } else if (line.size() < kConsoleLineCapacity) {
        line += byte;
        shown += byte;
      }
    }
    return false;
  }

  // Takes the last character off the line: its last byte, and on a UTF-8
  // terminal the continuation bytes before it. False when the line is empty.
  bool eraseLast() {
    if (line.empty()) return false;
    while (erase.utf8 && line.size() > 1 &&
           (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) {
      line.pop_back();
    }
    line.pop_back();
    return true;
  }
};

// The parts of libedit that the line editor calls.
struct Libedit {
  decltype(&::el_init) init;
  decltype(&::el_end) end;
  decltype(&::el_set) set;
  decltype(&::el_get) get;
  decltype(&::el_gets) gets;
  decltype(&::el_wline) wline;
  decltype(&::el_insertstr) insertstr;
  decltype(&::history_init) historyInit;
  decltype(&::history_end) historyEnd;
  decltype(&::history) history;
};

// Stores the function `name` of `library` in `*to`; false when it has none.
template <typename Function>
bool bind(void* library, const char* name, Function* to) {
  void* found = ::dlsym(library, name);
  if (found == nullptr) return false;
  static_assert(sizeof found == sizeof *to);
  std::memcpy(to, &found, sizeof found);  // a function's address, as dlsym gives it
  return true;
}

// Loads libedit. Returns its functions, or null when it or one of them
// cannot be had (libedit not installed): lines are then read without it.
const Libedit* loadLibedit() {
  void* library = ::dlopen(ZXCONV_LIBEDIT_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static Libedit edit;
  if (!bind(library, "el_init", &edit.init) || !bind(library, "el_end", &edit.end) ||
      !bind(library, "el_set", &edit.set) || !bind(library, "el_get", &edit.get) ||
      !bind(library, "el_gets", &edit.gets) || !bind(library, "el_wline", &edit.wline) ||
      !bind(library, "el_insertstr", &edit.insertstr) ||
      !bind(library, "history_init", &edit.historyInit) ||
      !bind(library, "history_end", &edit.historyEnd) || !bind(library, "history", &edit.history)) {
    ::dlclose(library);
    return nullptr;
  }
  return &edit;
}

// libedit's functions, loaded at the first call; null when it cannot be
// loaded. Once loaded it stays for the rest of the run.
const Libedit* libedit() {
  static const Libedit* const loaded = loadLibedit();
  return loaded;
}

}  // namespace

struct Console::LineEditor {
  EditLine* el = nullptr;
  History* past = nullptr;  // the lines read before
  FILE* in = nullptr;       // duplicates of the console's descriptors, so that
  FILE* out = nullptr;      // closing them leaves the console's own open
  int inFd = -1;
  int outFd = -1;
  std::string prompt;
  // The user's character set (LC_CTYPE from the environment), in which the
  // typed bytes are read as characters; only the editing uses it.
  locale_t userLocale = static_cast<locale_t>(0);
  std::mbstate_t typing{};
  std::string sequence;  // the bytes of the character being typed

  // The line read without the editor after a byte that it cannot keep (one
  // that is no character of the user's set, or a character that the set
  // writes with other bytes): so that the name is exactly the bytes typed.
  std::optional<std::string> unkeptLine;

  static void drop(LineEditor* editor) {
    if (editor->el != nullptr) libedit()->end(editor->el);
    if (editor->past != nullptr) libedit()->historyEnd(editor->past);
    if (editor->in != nullptr) std::fclose(editor->in);
    if (editor->out != nullptr) std::fclose(editor->out);
    if (editor->userLocale != static_cast<locale_t>(0)) freelocale(editor->userLocale);
    delete editor;
  }

  static LineEditor* of(EditLine* el) {
    void* data = nullptr;
    libedit()->get(el, EL_CLIENTDATA, &data);
    return static_cast<LineEditor*>(data);
  }

  static char* promptText(EditLine* el) { return of(el)->prompt.data(); }

  // Reads one typed character into `*c`: returns 1, 0 at end of input, and
  // -1 when the read fails, Ctrl+Break (SIGINT) arrives or a byte cannot be
  // kept (the line is then read to its end without the editor, into
  // `unkeptLine`), which makes el_gets give up at once, the terminal set back
  // as it was.
  static int readKey(EditLine* el, wchar_t* c) {
    LineEditor& editor = *of(el);
    for (;;) {
      char byte = 0;
      const KeyRead got = readTypedByte(editor.inFd, &byte);
      if (got != KeyRead::Byte) return got == KeyRead::End ? 0 : -1;
      editor.sequence += byte;
      wchar_t wide = L'\0';
      const std::size_t used = std::mbrtowc(&wide, &byte, 1, &editor.typing);
      if (used == static_cast<std::size_t>(-2)) continue;  // more bytes of it to come
      // A character is kept only where the editor gives back its very bytes.
      if (used == static_cast<std::size_t>(-1) || bytesOf(wide) != editor.sequence) {
        editor.unkeptLine = editor.readRestUnedited();
        return -1;
      }
      editor.sequence.clear();
      *c = wide;
      return 1;
    }
  }

  // Reads the rest of the line being edited byte by byte, from the bytes of
  // `sequence` on, with the terminal still as the editor set it: each byte
  // is shown as it comes, Enter ends the line and the erase key takes back
  // the last character (with its UTF-8 continuation bytes where the terminal
  // says it is UTF-8), as the terminal's own line mode does. Returns the
  // line: as edited so far, then the rest.
  std::string readRestUnedited() {
    const LineInfoW* info = libedit()->wline(el);
    RestOfLine rest{bytesOf(info->buffer, info->lastchar),
                    // The cursor goes to the end of what was edited.
                    bytesOf(info->cursor, info->lastchar), terminalErase(inFd)};
    std::string typed = std::move(sequence);
    sequence.clear();
    typing = std::mbstate_t{};
    for (;;) {
      const bool ended = rest.take(typed);
      show(rest.shown);
      rest.shown.clear();
      if (ended) return rest.line;
      typed.assign(1, '\0');
      if (readTypedByte(inFd, typed.data()) != KeyRead::Byte) return rest.line;
    }
  }
  // Writes `text` to the terminal as it stands.
  void show(const std::string& text) const {
    int ignored = 0;  // a terminal gone shows at the next output
    if (!text.empty()) platform_detail::writeAllToFd(outFd, text, &ignored);
  }

  // Tab: completes the file name before the cursor as a shell does, but
  // without the blank a shell adds after a unique match, so that Enter then
  // opens it; where the names that match share nothing more, lists them.
  static unsigned char completeName(EditLine* el, int) {
    const LineEditor& editor = *of(el);
    const LineInfoW* info = libedit()->wline(el);
    const Completion completion = completeFileName(bytesOf(info->buffer, info->cursor));
    if (completion.matches.empty()) return CC_ERROR;
    if (!completion.added.empty()) {
      // Only what the editor keeps can go into the line.
      if (!keepsEvery(completion.added)) return CC_ERROR;
      libedit()->insertstr(el, completion.added.c_str());
      return CC_REFRESH;
    }
    if (completion.matches.size() == 1) return CC_NORM;
    std::string list = "\r\n";
    for (const std::string& match : completion.matches) list += match + "  ";
    list.resize(list.size() - 2);
    editor.show(list + "\r\n");
    return CC_REDISPLAY;
  }

  // Makes the editor for the terminal on `inFd` and `outFd`; null when
  // libedit cannot be loaded or the system refuses a part of the editor.
  static LineEditor* make(int inFd, int outFd) {
    if (libedit() == nullptr) return nullptr;
    auto* editor = new LineEditor;
    editor->inFd = inFd;
    editor->outFd = outFd;
    editor->userLocale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    const int inCopy = ::dup(inFd);
    const int outCopy = ::dup(outFd);
    if (inCopy >= 0) editor->in = ::fdopen(inCopy, "r");
    if (outCopy >= 0) editor->out = ::fdopen(outCopy, "w");
    if (editor->in == nullptr && inCopy >= 0) ::close(inCopy);
    if (editor->out == nullptr && outCopy >= 0) ::close(outCopy);
    const Libedit& edit = *libedit();
    editor->past = edit.historyInit();
    if (editor->in == nullptr || editor->out == nullptr || editor->past == nullptr) {
      drop(editor);
      return nullptr;
    }
    HistEvent event;
    edit.history(editor->past, &event, H_SETSIZE, kHistoryLines);
    edit.history(editor->past, &event, H_SETUNIQUE, 1);
    // libedit takes the character set in force when it is made.
    const locale_t previous = editor->useUserLocale();
    editor->el = edit.init("zxconv", editor->in, editor->out, stderr);
    if (editor->el != nullptr) {
      EditLine* el = editor->el;
      edit.set(el, EL_CLIENTDATA, static_cast<void*>(editor));
      edit.set(el, EL_EDITOR, "emacs");
      edit.set(el, EL_SIGNAL, 0);  // SIGINT stays Ctrl+Break (readKey)
      edit.set(el, EL_GETCFN, &LineEditor::readKey);
      edit.set(el, EL_PROMPT, &LineEditor::promptText);
      edit.set(el, EL_HIST, edit.history, editor->past);
      edit.set(el, EL_ADDFN, "zxconv-complete", "complete a file name", &LineEditor::completeName);
      edit.set(el, EL_BIND, "^I", "zxconv-complete", static_cast<const char*>(nullptr));
      for (const auto& binding : kKeyBindings) {
        edit.set(el, EL_BIND, binding[0], binding[1], static_cast<const char*>(nullptr));
      }
    }
    uselocale(previous);
    if (editor->el == nullptr) {
      drop(editor);
      return nullptr;
    }
    return editor;
  }

  // Puts the user's character set in force for this thread; returns the one
  // to give back.
  locale_t useUserLocale() const {
    if (userLocale == static_cast<locale_t>(0)) return uselocale(static_cast<locale_t>(0));
    return uselocale(userLocale);
  }

  // Edits one line. Returns it without its line end; nothing at the end of
  // the input, when the terminal is gone, on Ctrl+Break, or when a byte could
  // not be kept (`unkeptLine`).
  std::optional<std::string> edit() {
    const locale_t previous = useUserLocale();
    typing = std::mbstate_t{};
    sequence.clear();
    unkeptLine.reset();
    int count = 0;
    const char* text = libedit()->gets(el, &count);
    std::optional<std::string> typed;
    if (text != nullptr) typed = std::string(text);
    uselocale(previous);
    if (typed && !typed->empty() && typed->back() == '\n') typed->pop_back();
    return typed;
  }

  // Puts `line` in the history, for Up, where the editor keeps its every
  // byte: a line it would give back changed would name another file.
  void remember(const std::string& line) {
    const locale_t previous = useUserLocale();
    if (!line.empty() && keepsEvery(line)) {
      HistEvent event;
      libedit()->history(past, &event, H_ENTER, line.c_str());
    }
    uselocale(previous);
  }
};

bool Console::editLine(std::optional<std::string>* line) {
  if (!editor_) {
    LineEditor* made = LineEditor::make(inFd_, outFd_);
    if (made == nullptr) return false;
    editor_ = std::unique_ptr<LineEditor, void (*)(LineEditor*)>(made, &LineEditor::drop);
  }
  LineEditor& editor = *editor_;
  for (const std::string& remembered : remembered_) editor.remember(remembered);
  remembered_.clear();
  // What was written since the last line end is the prompt, which libedit
  // draws itself and redraws as the line is edited.
  const std::size_t lineStart = buffer_.find_last_of("\r\n");
  const std::size_t promptAt = lineStart == std::string::npos ? 0 : lineStart + 1;
  editor.prompt = buffer_.substr(promptAt);
  buffer_.resize(promptAt);
  flush();

  std::optional<std::string> typed = editor.edit();
  checkBreak();
  if (editor.unkeptLine) {
    *line = std::move(editor.unkeptLine);
  } else if (typed) {
    if (typed->size() > kConsoleLineCapacity) typed->resize(kConsoleLineCapacity);
    editor.remember(*typed);
    *line = std::move(typed);
  } else {
    // End of input (Ctrl+D on an empty line) or a terminal gone: the line
    // the prompt stands on is ended here.
    lineEnd();
    flush();
    *line = std::nullopt;
  }
  atLineStart_ = true;
  return true;
}

std::optional<std::string> Console::readLine() {
  checkBreak();
  // Lines typed ahead of an edited one are read as they stand.
  if (std::optional<std::string> line; unread_.empty() && inTty_ && outTty_ && editLine(&line)) {
    return line;
  }
  flush();
  platform_detail::LineAssembler line;
  readPlainLine(inFd_, &unread_, *this, &line);
  if (!inTty_ || !line.started()) {
    // A terminal has shown the typing already; a piped answer is shown here,
    // and the end of input ends the line the prompt stands on.
    write(std::string_view(line.line()));
    lineEnd();
    flush();
  }
  if (!line.started()) return std::nullopt;
  return std::move(line.line());
}

}  // namespace zx
