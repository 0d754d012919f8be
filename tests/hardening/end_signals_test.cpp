// Signals sent to the built programs at the moments that matter: while
// standard output waits for a reader that takes nothing, while a long skip
// of a sparse tape goes on, while an output is renamed (strace holds the
// rename back), during the walk of a disk image's tape, and signals that the
// starting shell had ignored. Each run has a directory of its own. The
// moments are found by looking at the process (a full FIFO, the position of
// its tape, the system call it is stopped in), never by sleeping for a
// guessed time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "formats/hobeta.hpp"
#include "tests/magsnap/snapshot_builder.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run.hpp"
#include "tests/support/tapes.hpp"
#include "tests/support/tzx_builder.hpp"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

#define REQUIRE_POSIX()                                                 \
  do {                                                                  \
    if (runningUnderEmulator()) GTEST_SKIP() << "POSIX-only behaviour"; \
  } while (0)

// --- Starting a program and watching it ---------------------------------------

struct Streams {
  int in = -1;  // -1: /dev/null
  int out = -1;
  int err = -1;
};

// Starts `argv` (found on PATH unless it holds a "/") in `cwd` with `streams`,
// every end signal at its default action but those in `ignored`. Returns its
// process id.
pid_t start(const Lines& argv, const fs::path& cwd, const Streams& streams,
            const std::vector<int>& ignored = {}) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(streams.in >= 0 ? streams.in : null, 0);
  ::dup2(streams.out >= 0 ? streams.out : null, 1);
  ::dup2(streams.err >= 0 ? streams.err : null, 2);
  for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int number : {SIGINT, SIGPIPE, SIGXFSZ, SIGTERM, SIGHUP}) std::signal(number, SIG_DFL);
  for (int number : ignored) std::signal(number, SIG_IGN);
  if (::chdir(cwd.c_str()) != 0) ::_exit(126);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// Polls `condition` every millisecond for at most `limit`; true once it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

// Waits for `pid` to end, at most `limit`, and returns its status as the
// shell gives it (128 + N for a signal); kills it and returns -1 after.
int waitForEnd(pid_t pid, std::chrono::milliseconds limit = 20s) {
  int status = 0;
  if (!waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The one-letter state of process `pid` ("S" sleeping, "t" stopped by a
// tracer, ...), or "" once it is gone.
std::string stateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? "" : line.substr(close + 2, 1);
}

// The system call `pid` is in, or -1 when it is running or gone.
long systemCallOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return in >> number ? number : -1;
}

// The process `pid` started first, or -1 while it has none.
pid_t childOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = -1;
  return in >> child ? child : -1;
}

// The file position of `pid`'s descriptor open on `file`, if it has one.
std::optional<std::uint64_t> positionIn(pid_t pid, const fs::path& file) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    std::error_code ignored;
    if (fs::read_symlink(entry.path(), ignored) != file) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" +
                       entry.path().filename().string());
    std::string label;
    std::uint64_t position = 0;
    if (info >> label >> position) return position;
  }
  return std::nullopt;
}

// Bytes waiting in the pipe or FIFO open at `fd`.
int bytesWaiting(int fd) {
  int count = 0;
  return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// Reads all that `fd` gives until its writers are gone.
std::string drain(int fd) {
  std::string text;
  char chunk[65536];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

// A FIFO in `dir` held open at its reading end, so that a program's writes
// to it fill it and then wait; `reader` reads it when a test lets it.
struct HeldFifo {
  explicit HeldFifo(const fs::path& path) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    writer = ::open(path.c_str(), O_WRONLY);
  }
  ~HeldFifo() {
    if (writer >= 0) ::close(writer);
    ::close(reader);
  }
  // The program has the writing end now.
  void handOver() {
    ::close(writer);
    writer = -1;
  }
  // True once the FIFO holds bytes and `pid` waits to write more: its
  // reader has taken nothing.
  bool blocks(pid_t pid) const {
    const long call = systemCallOf(pid);
    return bytesWaiting(reader) > 0 && stateOf(pid) == "S" &&
           (call == SYS_write || call == SYS_ppoll || call == SYS_poll);
  }
  // Reads everything, blocking, until the program is gone.
  std::string readAll() {
    ::fcntl(reader, F_SETFL, 0);
    return drain(reader);
  }
  int reader = -1;
  int writer = -1;
};

// The fresh files of an output being written start with ".zxconv-".
bool holdsTemporaries(const fs::path& dir) {
  for (const std::string& name : listDir(dir)) {
    if (name.starts_with(".zxconv-")) return true;
  }
  return false;
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A tape of `pairs` code files of `size` bytes each, named "n" or, with
// `distinct`, "n0", "n1", ..., so that no two get one file name.
Bytes codeTape(int pairs, std::uint16_t size, bool distinct = false) {
  std::vector<QtzBlock> blocks;
  for (int i = 0; i < pairs; ++i) {
    const std::string name = distinct ? "n" + std::to_string(i) : "n";
    blocks.push_back({0x00, headerData(3, name, size, 32768, 32768)});
    blocks.push_back({0xFF, patternBytes(size, static_cast<std::uint8_t>(i))});
  }
  return tapImage(blocks);
}

// Every Hobeta file in `dir` is whole: a header and `size` data bytes in
// whole sectors. Returns how many there are.
std::size_t expectWholeHobetaFiles(const fs::path& dir, std::uint16_t size) {
  std::size_t files = 0;
  for (const std::string& name : listDir(dir)) {
    if (name.find(".$") == std::string::npos) continue;
    ++files;
    EXPECT_EQ(fs::file_size(dir / name), 17u + hobetaSectors(size) * 256u) << name;
  }
  return files;
}

std::string signalName(int signal) {
  return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// What a run ended by `signal` exits with: 255 for Ctrl+C in the programs
// with a console, 128 + N otherwise.
int endStatus(const std::string& program, int signal) {
  return signal == SIGINT && program != "magsnap" ? 255 : 128 + signal;
}

// --- An end signal while standard output waits for its reader -------------

TEST(EndSignals, EndARunWhoseOutputWaitsForAReaderThatTakesNothing) {
  REQUIRE_POSIX();
  const struct {
    const char* program;
    Lines args;
    int signal;
  } cases[] = {
      {"reelcut", {"many.tap"}, SIGTERM},          {"reelcut", {"many.tap"}, SIGINT},
      {"reelcut", {"many.tap"}, SIGHUP},           {"reelcut", {"--list", "many.tap"}, SIGTERM},
      {"qtztap", {"big.qtz", "big.tap"}, SIGTERM}, {"qtztap", {"big.qtz", "big.tap"}, SIGINT},
  };
  const Bytes tape = codeTape(3000, 10, true);  // listing lines enough to fill a FIFO
  std::vector<QtzBlock> blocks(200000, QtzBlock{0xFF, {1, 2, 3}, 0});
  const Bytes qtz = qtzTape(blocks);  // a count line a block
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args[0] + ", " + signalName(c.signal));
    TempDir dir;
    writeFile(dir / "many.tap", tape);
    writeFile(dir / "big.qtz", qtz);
    HeldFifo out(dir / "out");
    const int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT, 0600);
    Lines argv = {programPath(c.program)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const pid_t pid = start(argv, dir.path(), {.out = out.writer, .err = err});
    ::close(err);
    out.handOver();
    // The FIFO is full: the program waits in a write that its reader never
    // answers.
    ASSERT_TRUE(waitUntil([&] { return out.blocks(pid); }));
    ::kill(pid, c.signal);
    EXPECT_EQ(waitForEnd(pid), endStatus(c.program, c.signal));
    EXPECT_FALSE(holdsTemporaries(dir.path()));
    if (c.program == std::string("reelcut")) expectWholeHobetaFiles(dir.path(), 10);
    EXPECT_EQ(readFile(dir / "err"), Bytes{});
  }
}

// --- Signals the starting shell had ignored ---------------------------------

TEST(EndSignals, ASignalIgnoredAtTheStartStaysIgnored) {
  REQUIRE_POSIX();
  const struct {
    const char* program;
    Lines args;
    int signal;  // ignored, as nohup ignores SIGHUP and a shell a background job's SIGINT
  } cases[] = {
      {"reelcut", {"many.tap"}, SIGHUP},          {"reelcut", {"--list", "many.tap"}, SIGINT},
      {"qtztap", {"big.qtz", "big.tap"}, SIGHUP}, {"qtztap", {"big.qtz", "big.tap"}, SIGINT},
      {"magsnap", {"game.$c"}, SIGHUP},           {"magsnap", {"game.$c"}, SIGINT},
      {"magsnap", {"game.$c"}, SIGTERM},
  };
  const Bytes tape = codeTape(3000, 10, true);
  std::vector<QtzBlock> blocks(200000, QtzBlock{0xFF, {1, 2, 3}, 0});
  const Bytes qtz = qtzTape(blocks);
  const Bytes snapshot = buildSnapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args[0] + ", " + signalName(c.signal));
    const bool magsnap = c.program == std::string("magsnap");
    TempDir dir;
    writeFile(dir / "many.tap", tape);
    writeFile(dir / "big.qtz", qtz);
    // magsnap writes too little to fill a FIFO: it waits in the open of a
    // snapshot that is a FIFO instead.
    if (magsnap) {
      ASSERT_EQ(::mkfifo((dir / "game.$c").c_str(), 0600), 0);
    }
    HeldFifo out(dir / "out");
    Lines argv = {programPath(c.program)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const pid_t pid = start(argv, dir.path(), {.out = out.writer}, {c.signal});
    out.handOver();
    // Past the program's start: it waits in a write, or in the open.
    ASSERT_TRUE(waitUntil([&] {
      return magsnap ? stateOf(pid) == "S" && systemCallOf(pid) == SYS_openat : out.blocks(pid);
    }));
    ::kill(pid, c.signal);
    if (magsnap) {
      const int writer = ::open((dir / "game.$c").c_str(), O_WRONLY);
      ASSERT_GE(writer, 0);
      EXPECT_EQ(::write(writer, snapshot.data(), snapshot.size()),
                static_cast<ssize_t>(snapshot.size()));
      ::close(writer);
    }
    const std::string text = out.readAll();
    EXPECT_EQ(waitForEnd(pid), 0);
    if (magsnap) {
      EXPECT_TRUE(text.ends_with("Ok !!! \n          zxconv magsnap \n ")) << text;
      EXPECT_EQ(fs::file_size(dir / "game.z80"), 49182u);
    } else if (c.program == std::string("reelcut")) {
      EXPECT_EQ(countOf(text, "Code file   : "), 3000u);
    } else {
      EXPECT_TRUE(text.ends_with(" ALL DONE\n\n"));
      EXPECT_EQ(readFile(dir / "big.tap"), tapImage(blocks));
    }
  }
}

// --- A long skip of a sparse tape ------------------------------------------

// Writes to `path` a TZX tape of `pairs` code files followed by `blocks`
// custom-info blocks of 4 GiB - 1 bytes each, held as holes of a sparse file.
void writeSparseTzx(const fs::path& path, int pairs, int blocks) {
  TzxBuilder tzx;
  for (int i = 0; i < pairs; ++i) {
    tzx.standard(0x00, headerData(3, "n", 10, 32768, 32768)).standard(0xFF, patternBytes(10));
  }
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(tzx.bytes().data()),
             static_cast<std::streamsize>(tzx.size()));
  std::uint64_t at = tzx.size();
  for (int i = 0; i < blocks; ++i) {
    const Bytes head = TzxBuilder().customInfo("silence", {}).bytes();
    Bytes block(head.begin() + 10, head.end());  // no file header
    for (int k = 0; k < 4; ++k) block[17 + k] = 0xFF;
    file.seekp(static_cast<std::streamoff>(at));
    file.write(reinterpret_cast<const char*>(block.data()),
               static_cast<std::streamsize>(block.size()));
    at += block.size() + 0xFFFFFFFFu;
  }
  file.close();
  fs::resize_file(path, at);
}

TEST(EndSignals, EndALongSkipOfASparseTapeAtOnce) {
  REQUIRE_POSIX();
  const struct {
    Lines args;
    int signal;
    const char* end;  // how standard output ends
  } cases[] = {
      {{"big.tzx"}, SIGINT, "^C\n"},
      {{"big.tzx"}, SIGTERM, "Start2:  32768\n"},
      {{"--list", "big.tzx"}, SIGHUP, "Start2:  32768\n"},
      {{"--trd", "d.trd", "big.tzx"}, SIGINT, "^C\n"},
  };
  TempDir tapes;
  writeSparseTzx(tapes / "big.tzx", 2, 16);  // 64 GiB, nearly all of it holes
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + ", " + signalName(c.signal));
    TempDir dir;
    fs::create_symlink(tapes / "big.tzx", dir / "big.tzx");
    const fs::path tape = fs::canonical(tapes / "big.tzx");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    Lines argv = {programPath("reelcut")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const pid_t pid = start(argv, dir.path(), {.out = out[1]});
    ::close(out[1]);
    // Well inside the first silent block: 64 MiB of it passed.
    std::uint64_t atSignal = 0;
    ASSERT_TRUE(waitUntil([&] {
      const auto at = positionIn(pid, tape);
      if (at && *at > (64u << 20)) atSignal = *at;
      return atSignal != 0;
    }));
    ::kill(pid, c.signal);
    // The run ends before it has read much further.
    std::uint64_t last = atSignal;
    EXPECT_TRUE(waitUntil([&] {
      if (const auto at = positionIn(pid, tape)) last = *at;
      return last > atSignal + (1u << 30) || stateOf(pid) == "Z" || stateOf(pid).empty();
    }));
    EXPECT_LT(last, atSignal + (1u << 30)) << "the skip went on after the signal";
    EXPECT_EQ(waitForEnd(pid), endStatus("reelcut", c.signal));
    const std::string text = drain(out[0]);
    ::close(out[0]);
    EXPECT_TRUE(text.ends_with(c.end)) << text;
    EXPECT_EQ(countOf(text, "Code file   : "), 2u);
    const std::size_t files = expectWholeHobetaFiles(dir.path(), 10);
    EXPECT_EQ(files, c.args[0] == "big.tzx" ? 2u : 0u);
    EXPECT_FALSE(fs::exists(dir / "d.trd"));
    EXPECT_FALSE(holdsTemporaries(dir.path()));
  }
}

// --- A signal while an output is written or renamed ------------------------

bool isRename(long call) {
  return call == SYS_rename || call == SYS_renameat || call == SYS_renameat2;
}

// A signal that comes while the last output is written or renamed (strace
// holds the call back for 1.5 s) still ends the run with its status. A
// rename the signal came during is made, and its file is whole; an output
// whose write the signal came during is not put in place, and the file of
// an earlier run stays. No fresh file stays either way.
TEST(EndSignals, ASignalDuringTheLastOutputEndsTheRun) {
  REQUIRE_POSIX();
  if (!haveCommand("strace")) GTEST_SKIP() << "strace not installed";
  const struct {
    const char* program;
    Lines args;
    bool rename;  // the call held back: a rename, else a write
    int which;    // the held call is the last of this many
    const char* output;
    std::uintmax_t size;  // of the output after the run
  } cases[] = {
      {"reelcut", {"t.tap"}, true, 3, "n______2.$C", 17 + 256},
      {"reelcut", {"--scl", "d.scl", "t.tap"}, true, 1, "d.scl", 9 + 3 * 14 + 3 * 256 + 4},
      {"reelcut", {"--scl", "d.scl", "t.tap"}, false, 1, "d.scl", 7},
      {"magsnap", {"game.$c"}, true, 1, "game.z80", 49182},
      {"magsnap", {"game.$c"}, false, 1, "game.z80", 7},
  };
  for (const auto& c : cases) {
    for (const int signal : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(std::string(c.program) + " " + c.args[0] +
                   (c.rename ? ", rename, " : ", write, ") + signalName(signal));
      TempDir dir;
      writeFile(dir / "t.tap", codeTape(3, 10));
      writeFile(dir / "game.$c", buildSnapshot());
      // Each output replaces an earlier file, through a fresh file and a rename.
      for (const char* name : {"n______0.$C", "n______1.$C", "n______2.$C", "d.scl", "game.z80"}) {
        writeFile(dir / name, std::string("earlier"));
      }
      const std::string calls = c.rename ? "rename,renameat,renameat2" : "write";
      Lines argv = {"strace",
                    "-f",
                    "-qq",
                    "-o",
                    "/dev/null",
                    "-e",
                    "trace=" + calls,
                    "-e",
                    "inject=" + calls + ":delay_enter=1500000:when=" + std::to_string(c.which),
                    programPath(c.program)};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      const pid_t tracer = start(argv, dir.path(), {});
      pid_t pid = -1;
      ASSERT_TRUE(waitUntil([&] {
        pid = childOf(tracer);
        const long call = pid < 0 ? -1 : systemCallOf(pid);
        if (c.rename ? !isRename(call) : call != SYS_write) return false;
        // The call held back is the last: every earlier output is renamed,
        // and the last one's fresh file is made (strace stops the renames it
        // lets through on their way out too, once they have taken effect).
        return c.which == 1 ||
               (fs::file_size(dir / "n______1.$C") != 7 && holdsTemporaries(dir.path()));
      }));
      ::kill(pid, signal);
      EXPECT_EQ(waitForEnd(tracer), endStatus(c.program, signal));
      EXPECT_FALSE(holdsTemporaries(dir.path()));
      EXPECT_EQ(fs::file_size(dir / c.output), c.size);
    }
  }
}

// --- SIGKILL during a disk image's walk ---------------------------------------

// The image's fresh file is made only when the image is written: a run killed
// during the walk leaves no file behind.
TEST(EndSignals, SigkillDuringTheWalkOfAnImageLeavesNoFile) {
  REQUIRE_POSIX();
  for (const char* option : {"--scl", "--trd"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    writeFile(dir / "many.tap", codeTape(3000, 10, true));
    HeldFifo out(dir / "out");
    const pid_t pid = start({programPath("reelcut"), option, "d.img", "many.tap"}, dir.path(),
                            {.out = out.writer});
    out.handOver();
    // In the middle of the walk: its listing waits for the reader.
    ASSERT_TRUE(waitUntil([&] { return out.blocks(pid); }));
    EXPECT_EQ(listDir(dir.path()), (Lines{"many.tap", "out"}));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(waitForEnd(pid), 128 + SIGKILL);
    EXPECT_EQ(listDir(dir.path()), (Lines{"many.tap", "out"}));
  }
}

// An end signal during the walk leaves an earlier image as it was, and
// standard error says so last.
TEST(EndSignals, AnEndSignalDuringTheWalkKeepsAnEarlierImage) {
  REQUIRE_POSIX();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalName(signal));
    TempDir dir;
    writeFile(dir / "many.tap", codeTape(3000, 10, true));
    writeFile(dir / "d.trd", std::string("earlier image"));
    HeldFifo out(dir / "out");
    const int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT, 0600);
    const pid_t pid = start({programPath("reelcut"), "--trd", "d.trd", "many.tap"}, dir.path(),
                            {.out = out.writer, .err = err});
    ::close(err);
    out.handOver();
    ASSERT_TRUE(waitUntil([&] { return out.blocks(pid); }));
    ::kill(pid, signal);
    EXPECT_EQ(waitForEnd(pid), endStatus("reelcut", signal));
    EXPECT_EQ(readFile(dir / "d.trd"), bytesOf("earlier image"));
    // After the pairs the disk had no room for.
    const Bytes reasons = readFile(dir / "err");
    EXPECT_TRUE(std::string(reasons.begin(), reasons.end())
                    .ends_with("\nreelcut: d.trd: left as it was; the pairs read before the "
                               "failure were not kept\n"));
    EXPECT_EQ(listDir(dir.path()), (Lines{"d.trd", "err", "many.tap", "out"}));
  }
}

}  // namespace
}  // namespace zx::test
