// Line input of the console on POSIX: a terminal's line is edited through
// libedit (BSD editline), with a history of the lines read before; any other
// input is read byte by byte and echoed. Kept apart from the rest of the
// console, so that only a program that reads lines links libedit.
#include <histedit.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/console.hpp"
#include "platform/internal.hpp"

namespace zx {
namespace {

// readKey is handed to libedit through a variadic call: the header must
// take it as it is.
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

}  // namespace

struct Console::LineEditor {
  EditLine* el = nullptr;
  History* past = nullptr;  // the lines read before
  FILE* in = nullptr;       // duplicates of the console's descriptors, so that
  FILE* out = nullptr;      // closing them leaves the console's own open
  int inFd = -1;
  std::string prompt;
  // The user's character set (LC_CTYPE from the environment), in which the
  // typed bytes are read as characters; only the editing uses it.
  locale_t userLocale = static_cast<locale_t>(0);
  std::mbstate_t typing{};

  static void drop(LineEditor* editor) {
    if (editor->el != nullptr) el_end(editor->el);
    if (editor->past != nullptr) history_end(editor->past);
    if (editor->in != nullptr) std::fclose(editor->in);
    if (editor->out != nullptr) std::fclose(editor->out);
    if (editor->userLocale != static_cast<locale_t>(0)) freelocale(editor->userLocale);
    delete editor;
  }

  static LineEditor* of(EditLine* el) {
    void* data = nullptr;
    el_get(el, EL_CLIENTDATA, &data);
    return static_cast<LineEditor*>(data);
  }

  static char* promptText(EditLine* el) { return of(el)->prompt.data(); }

  // Reads one typed character into `*c`: returns 1, 0 at end of input, and
  // -1 when the read fails or Ctrl+Break (SIGINT) arrives, which makes
  // el_gets give up at once, the terminal set back as it was.
  static int readKey(EditLine* el, wchar_t* c) {
    LineEditor& editor = *of(el);
    for (;;) {
      if (!platform_detail::waitForInput(editor.inFd)) return -1;
      char byte;
      const ssize_t n = ::read(editor.inFd, &byte, 1);
      if (n == 0) return 0;
      if (n < 0) {
        if (errno == EINTR && !platform_detail::breakPending()) continue;
        return -1;
      }
      wchar_t wide = L'\0';
      const std::size_t used = std::mbrtowc(&wide, &byte, 1, &editor.typing);
      if (used == static_cast<std::size_t>(-2)) continue;  // more bytes of it to come
      if (used == static_cast<std::size_t>(-1)) {
        editor.typing = std::mbstate_t{};  // not a character of the set: dropped
        continue;
      }
      *c = wide;
      return 1;
    }
  }

  // Makes the editor for the terminal on `inFd` and `outFd`; null when the
  // system refuses a part of it.
  static LineEditor* make(int inFd, int outFd) {
    auto* editor = new LineEditor;
    editor->inFd = inFd;
    editor->userLocale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    const int inCopy = ::dup(inFd);
    const int outCopy = ::dup(outFd);
    if (inCopy >= 0) editor->in = ::fdopen(inCopy, "r");
    if (outCopy >= 0) editor->out = ::fdopen(outCopy, "w");
    if (editor->in == nullptr && inCopy >= 0) ::close(inCopy);
    if (editor->out == nullptr && outCopy >= 0) ::close(outCopy);
    editor->past = history_init();
    if (editor->in == nullptr || editor->out == nullptr || editor->past == nullptr) {
      drop(editor);
      return nullptr;
    }
    HistEvent event;
    history(editor->past, &event, H_SETSIZE, kHistoryLines);
    history(editor->past, &event, H_SETUNIQUE, 1);
    // libedit takes the character set in force when it is made.
    const locale_t previous = editor->useUserLocale();
    editor->el = el_init("zxconv", editor->in, editor->out, stderr);
    if (editor->el != nullptr) {
      EditLine* el = editor->el;
      el_set(el, EL_CLIENTDATA, static_cast<void*>(editor));
      el_set(el, EL_EDITOR, "emacs");
      el_set(el, EL_SIGNAL, 0);  // SIGINT stays Ctrl+Break (readKey)
      el_set(el, EL_GETCFN, &LineEditor::readKey);
      el_set(el, EL_PROMPT, &LineEditor::promptText);
      el_set(el, EL_HIST, history, editor->past);
      for (const auto& binding : kKeyBindings) {
        el_set(el, EL_BIND, binding[0], binding[1], static_cast<const char*>(nullptr));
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
};

bool Console::editLine(std::optional<std::string>* line) {
  if (!editor_) {
    LineEditor* made = LineEditor::make(inFd_, outFd_);
    if (made == nullptr) return false;
    editor_ = std::unique_ptr<LineEditor, void (*)(LineEditor*)>(made, &LineEditor::drop);
  }
  LineEditor& editor = *editor_;
  // What was written since the last line end is the prompt, which libedit
  // draws itself and redraws as the line is edited.
  const std::size_t lineStart = buffer_.find_last_of("\r\n");
  const std::size_t promptAt = lineStart == std::string::npos ? 0 : lineStart + 1;
  editor.prompt = buffer_.substr(promptAt);
  buffer_.resize(promptAt);
  flush();

  const locale_t previous = editor.useUserLocale();
  editor.typing = std::mbstate_t{};
  int count = 0;
  const char* text = el_gets(editor.el, &count);
  std::optional<std::string> typed;
  if (text != nullptr) typed = std::string(text);
  uselocale(previous);
  checkBreak();

  if (!typed) {
    // End of input (Ctrl+D on an empty line) or a terminal gone: the line
    // the prompt stands on is ended here.
    lineEnd();
    flush();
    *line = std::nullopt;
    return true;
  }
  if (!typed->empty() && typed->back() == '\n') typed->pop_back();
  if (typed->size() > kConsoleLineCapacity) typed->resize(kConsoleLineCapacity);
  if (!typed->empty()) {
    HistEvent event;
    history(editor.past, &event, H_ENTER, typed->c_str());
  }
  *line = std::move(typed);
  return true;
}

namespace {

enum class ByteRead { Byte, End, Interrupted };

// Reads one byte of `fd` into `*byte`, waiting for it. Returns Interrupted
// when a signal came first (the caller looks for Ctrl+Break and reads on),
// End at the end of the input or when it cannot be read.
ByteRead readByte(int fd, char* byte) {
  if (!platform_detail::waitForInput(fd)) return ByteRead::Interrupted;
  const ssize_t n = ::read(fd, byte, 1);
  if (n > 0) return ByteRead::Byte;
  if (n < 0 && errno == EINTR) return ByteRead::Interrupted;
  return ByteRead::End;  // an input that cannot be read ends like end of input
}

// Reads one line of `fd` into `*line`, one byte at a time, so that nothing
// past the line end is taken from the input: the next read, ours or the
// program's, starts at the next line. A Ctrl+Break ends the program on
// `console`.
void readPlainLine(int fd, Console& console, platform_detail::LineAssembler* line) {
  for (char byte = 0;;) {
    const ByteRead got = readByte(fd, &byte);
    if (got == ByteRead::Interrupted) {
      if (platform_detail::breakPending()) platform_detail::endWithBreak(console);
      continue;
    }
    if (got == ByteRead::End || !line->take(byte)) return;
  }
}

}  // namespace

std::optional<std::string> Console::readLine() {
  checkBreak();
  if (std::optional<std::string> line; inTty_ && outTty_ && editLine(&line)) return line;
  flush();
  platform_detail::LineAssembler line;
  readPlainLine(inFd_, *this, &line);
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
