// The program on a hostile machine: signals, limits, descriptors, other users, files that may
// not be replaced. Whatever happens, the bulletins are replaced all together or not at all, and
// nothing is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <span>
#include <vector>

#include "platform/thread.h"
#include "tests/support/board.h"
#include "tests/support/screens.h"
#include "tests/support/program_run.h"
#include "tests/support/program_run_posix.h"
#include "tests/support/system_call_filter_posix.h"
#include "tests/support/terminal_screen.h"

namespace korven::testing {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr gid_t kUsers = 100;

const std::string kRecords = dos(
    "CALLER # 1041\n"
    "Jane Roe called at 14:05:33 on 03/14/94 using Node 1\n");
const std::string kLog = kExampleHeader + kRecords;

// How the child is started, besides running korven in the folder.
struct Start {
  std::vector<int> ignored_signals;
  rlim_t file_size_limit = RLIM_INFINITY;
  bool as_nobody = false;
  std::vector<gid_t> groups;           // supplementary groups of nobody
  std::string output_file;             // standard output and error appended to it; "" a pipe
  std::vector<std::string> open_files;  // opened for appending as descriptors 5, 6, ...
  bool without_anonymous_files = false;  // open(O_TMPFILE) fails as on a file system without it
  bool without_exchange = false;  // renameat2(RENAME_EXCHANGE) fails as where it is not supported
  rlim_t process_limit = RLIM_INFINITY;  // RLIMIT_NPROC, set before the user is changed
  long failing_call = -1;  // a system call that fails with failing_error every time
  int failing_error = 0;
  std::optional<mode_t> file_mode_mask;  // the umask, where not the one of the tests
};

// Whether a child can be made to see the C library's call fail with error through the filter.
bool can_fail_system_call(long number, int error, int (*call)()) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!fail_system_call(number, error)) _exit(1);
    errno = 0;
    _exit(call() != 0 && errno == error ? 0 : 2);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether a child can be made to see folder as a file system without anonymous files.
bool can_hide_anonymous_files(const std::string& folder) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!refuse_anonymous_files()) _exit(1);
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    _exit(fd < 0 && errno == EOPNOTSUPP ? 0 : 2);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Child start_korven(const std::string& folder, const Start& how) {
  const std::string binary = how.as_nobody ? korven_binary_for_other_users() : KORVEN_BINARY;
  int pipe_fds[2];
  // Not inherited by a child started later, which would keep this one's output open.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) std::abort();
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    int out = pipe_fds[1];
    if (!how.output_file.empty()) out = open(how.output_file.c_str(), O_WRONLY | O_APPEND);
    dup2(out, 1);
    dup2(out, 2);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    int next = 5;
    for (const std::string& path : how.open_files) {
      dup2(open(path.c_str(), O_WRONLY | O_APPEND), next++);
    }
    for (int signal_number : how.ignored_signals) signal(signal_number, SIG_IGN);
    struct rlimit limit {how.file_size_limit, how.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
    if (how.without_anonymous_files && !refuse_anonymous_files()) _exit(124);
    if (how.without_exchange && !refuse_exchanges()) _exit(124);
    if (how.failing_call >= 0 && !fail_system_call(how.failing_call, how.failing_error)) {
      _exit(124);
    }
    if (how.file_mode_mask) umask(*how.file_mode_mask);
    struct rlimit processes {how.process_limit, how.process_limit};
    setrlimit(RLIMIT_NPROC, &processes);
    if (how.as_nobody) {
      if (setgroups(how.groups.size(), how.groups.data()) != 0 || setgid(kNoGroup) != 0 ||
          setuid(kNobody) != 0) {
        _exit(125);
      }
    }
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  child.output = pipe_fds[0];
  return child;
}

Ended run_with(const std::string& folder, const Start& how) {
  Child child = start_korven(folder, how);
  return wait_for(child);
}

// The files in folder that process pid has open for writing: its bulletins' temporaries (the
// run also holds the existing bulletins, but only to look at them, and writes its journal).
int bulletins_open(pid_t pid, const std::string& folder) {
  int count = 0;
  std::error_code ignored;
  const std::string process = "/proc/" + std::to_string(pid);
  for (const auto& entry : std::filesystem::directory_iterator(process + "/fd", ignored)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
    if (target.rfind(folder + "/", 0) != 0) continue;
    if (target.rfind(folder + "/.korven-journal-", 0) == 0) continue;
    std::ifstream info(process + "/fdinfo/" + entry.path().filename().string());
    std::string field;
    unsigned long flags = 0;
    while (info >> field && field != "flags:") {
    }
    if (info >> std::oct >> flags && (flags & O_ACCMODE) != O_RDONLY) ++count;
  }
  return count;
}

// A run that waits in the middle of the callers log (a named pipe) with all three bulletins
// open. Its writing end is returned in log_writer.
Child start_waiting_run(const ScratchFolder& folder, const Start& how, int& log_writer) {
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP"));
  folder.write("T.ANS", "old ansi");
  if (mkfifo(folder.file("CALLERS.LOG").c_str(), 0600) != 0) std::abort();
  Child child = start_korven(folder.path(), how);
  log_writer = open(folder.file("CALLERS.LOG").c_str(), O_WRONLY);
  const std::string header = dos(">>> This callers log was started at 09:00:00 on 03/01/94\n");
  if (write(log_writer, header.data(), header.size()) < 0) std::abort();
  while (bulletins_open(child.pid, folder.path()) < 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return child;
}

bool has_anonymous_files(const std::string& folder) {
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Ends a waiting run with signal_number: it exits with 128 + the number, leaving the old
// bulletin and nothing beside it. named_temporaries: the three it made are seen while it waits,
// with the journal that lists them.
void expect_signal_cleans_up(int signal_number, const Start& how, bool named_temporaries) {
  ScratchFolder folder;
  int log_writer = -1;
  Child child = start_waiting_run(folder, how, log_writer);
  if (named_temporaries) {
    EXPECT_EQ(files_in(folder.path()).size(), 7u) << strsignal(signal_number);
  }
  kill(child.pid, signal_number);
  Ended ended = wait_for(child);
  close(log_writer);
  EXPECT_EQ(ended.exit_code, 128 + signal_number) << strsignal(signal_number) << ended.output;
  EXPECT_EQ(files_in(folder.path()),
            (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG", "T.ANS"}))
      << strsignal(signal_number);
  EXPECT_EQ(folder.read("T.ANS"), "old ansi");
}

TEST(Signals, EveryEndingSignalCleansUpAndExitsWith128PlusItsNumber) {
  for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                            SIGVTALRM, SIGPROF, SIGXCPU, SIGRTMIN}) {
    expect_signal_cleans_up(signal_number, Start{}, false);
  }
}

TEST(Signals, KillLeavesNothingWhereTheFileSystemHasAnonymousFiles) {
#ifdef KORVEN_POSIX_FALLBACKS
  GTEST_SKIP() << "built with KORVEN_POSIX_FALLBACKS: korven makes no anonymous files";
#endif
  ScratchFolder folder;
  if (!has_anonymous_files(folder.path())) {
    GTEST_SKIP() << "the file system of " << folder.path() << " has no O_TMPFILE";
  }
  int log_writer = -1;
  Child child = start_waiting_run(folder, {}, log_writer);
  kill(child.pid, SIGKILL);
  Ended ended = wait_for(child);
  close(log_writer);
  EXPECT_EQ(ended.signal_number, SIGKILL);
  EXPECT_EQ(files_in(folder.path()),
            (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG", "T.ANS"}));
  EXPECT_EQ(folder.read("T.ANS"), "old ansi");
}

// Where the file system has no anonymous files the temporaries have names beside their targets:
// every signal that ends the run removes them, and a normal end leaves none.
TEST(Signals, NamedTemporariesAreRemovedWhereTheFileSystemHasNoAnonymousFiles) {
  ScratchFolder probe;
  if (!can_hide_anonymous_files(probe.path())) {
    GTEST_SKIP() << "this machine cannot filter system calls (seccomp) to take O_TMPFILE away";
  }
  Start how;
  how.without_anonymous_files = true;
  for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGALRM, SIGRTMIN}) {
    expect_signal_cleans_up(signal_number, how, true);
  }
}

TEST(Signals, SignalIgnoredAtStartStaysIgnored) {
  ScratchFolder folder;
  int log_writer = -1;
  Start how;
  how.ignored_signals = {SIGHUP, SIGINT};
  Child child = start_waiting_run(folder, how, log_writer);
  kill(child.pid, SIGHUP);
  kill(child.pid, SIGINT);
  ASSERT_GT(write(log_writer, kRecords.data(), kRecords.size()), 0);
  close(log_writer);
  Ended ended = wait_for(child);
  EXPECT_EQ(ended.exit_code, 0) << ended.output;
  EXPECT_NE(folder.read("T.TXT").find("1 Total Callers"), std::string::npos);
}

// Two runs on a fresh board (no bulletin there yet), both with their bulletins open before
// either ends: the second finds files at its new bulletins' names by then, and replaces them as
// old ones (the last run wins), so both succeed and nothing is left beside the bulletins.
TEST(Concurrent, TwoRunsOnAFreshBoardBothReplaceItsBulletins) {
  const ScratchFolder board;
  std::array<ScratchFolder, 2> runs;
  std::array<Child, 2> children;
  std::array<int, 2> log_writers{};
  for (std::size_t index = 0; index < runs.size(); ++index) {
    const ScratchFolder& run = runs[index];
    // Each run its own board name, to tell whose bulletins are there.
    run.write("KORVEN.CFG",
              board_settings("CALLERS.LOG", board.file("T.ANS"), board.file("T.TXT"),
                             board.file("T.RIP"), "N", "Run " + std::to_string(index + 1)));
    ASSERT_EQ(mkfifo(run.file("CALLERS.LOG").c_str(), 0600), 0);
    children[index] = start_korven(run.path(), {});
    log_writers[index] = open(run.file("CALLERS.LOG").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(log_writers[index], 0);
    ASSERT_GT(write(log_writers[index], kExampleHeader.data(), kExampleHeader.size()), 0);
    while (bulletins_open(children[index].pid, board.path()) < 3) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  for (std::size_t index = 0; index < runs.size(); ++index) {
    ASSERT_GT(write(log_writers[index], kRecords.data(), kRecords.size()), 0);
    close(log_writers[index]);
    Ended ended = wait_for(children[index]);
    EXPECT_EQ(ended.exit_code, 0) << "run " << index + 1 << ": " << ended.output;
    EXPECT_NE(board.read("T.TXT").find("Run " + std::to_string(index + 1)), std::string::npos)
        << "run " << index + 1;
  }
  EXPECT_EQ(files_in(board.path()), (std::vector<std::string>{"T.ANS", "T.RIP", "T.TXT"}));
}

// A board that has written the log's first line and nothing more yet: the scan waits for the
// rest, and the sysop must already see the progress label on the terminal.
TEST(Terminal, ProgressLabelShowsWhileTheLogHasNothingMoreToRead) {
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "NONE"));
  ASSERT_EQ(mkfifo(folder.file("CALLERS.LOG").c_str(), 0600), 0);
  // Read and write, so that neither this open nor korven's waits for the other end.
  const int log_writer = open(folder.file("CALLERS.LOG").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(log_writer, 0);
  const std::string header = dos(">>> This callers log was started at 09:00:00 on 03/01/94\n");
  ASSERT_EQ(write(log_writer, header.data(), header.size()),
            static_cast<ssize_t>(header.size()));
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    if (chdir(folder.path().c_str()) != 0) _exit(126);
    execl(KORVEN_BINARY, KORVEN_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  TerminalScreen screen(25, 80, false);
  std::array<char, 4096> bytes{};
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (screen.row_text(13) != "    Processing Caller" &&
         std::chrono::steady_clock::now() < give_up) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    const ssize_t got = read(terminal, bytes.data(), bytes.size());
    if (got <= 0) break;
    screen.feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
  }
  const std::string shown_while_waiting = screen.row_text(13);
  ASSERT_GT(write(log_writer, kRecords.data(), kRecords.size()), 0);
  close(log_writer);  // the end of the log
  for (ssize_t got; (got = read(terminal, bytes.data(), bytes.size())) > 0;) {
  }
  close(terminal);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_EQ(shown_while_waiting, "    Processing Caller");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(folder.read("T.TXT").find("1 Total Callers To Example Board"), std::string::npos);
}

TEST(Limits, WriteOverTheFileSizeLimitIsAWriteErrorAndLeavesNothing) {
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "NONE"));
  folder.write("CALLERS.LOG", kLog);
  folder.write("T.ANS", "old ansi");
  Start how;
  how.file_size_limit = 1000;  // the ANSI bulletin is larger, the text bulletin smaller
  Ended ended = run_with(folder.path(), how);
  EXPECT_EQ(ended.exit_code, 1);
  EXPECT_NE(ended.output.find("Error Writing T.ANS file for Output ...... Aborting!"),
            std::string::npos);
  EXPECT_EQ(folder.read("T.ANS"), "old ansi");
  EXPECT_EQ(files_in(folder.path()),
            (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG", "T.ANS"}));
}

// Whether a process of nobody's under a limit of one process is refused a thread of its own.
bool threads_refused_to_nobody() {
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit processes {1, 1};
    if (setrlimit(RLIMIT_NPROC, &processes) != 0 || setgid(kNoGroup) != 0 ||
        setuid(kNobody) != 0) {
      _exit(1);
    }
    pthread_t thread{};
    const int failed = pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; },
                                      nullptr);
    _exit(failed != 0 ? 0 : 2);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A log large enough to be scanned in ranges, on a machine that cannot start a thread for them
// (ulimit -u as another user): it is scanned in one thread, to the bulletins and the screen of
// a run that could start them.
TEST(Limits, LargeLogWhereNoThreadCanStartIsScannedInOneThread) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own threads are refused under the process limit too";
#endif
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run korven as another user";
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload != nullptr && std::string(preload).find("vgpreload") != std::string::npos) {
    GTEST_SKIP() << "under valgrind, whose own threads the process limit refuses too";
  }
  if (platform::usable_cores() < 2) GTEST_SKIP() << "one core: a log is scanned in one thread";
  if (!threads_refused_to_nobody()) {
    GTEST_SKIP() << "this machine starts a thread beyond a limit of one process";
  }
  ScratchFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP"));
  std::string log = kExampleHeader;
  for (int i = 0; log.size() < (std::size_t{40} << 20); ++i) {
    log += dos("CALLER # " + std::to_string(i) + "\nJane Roe called at " +
               std::to_string(10 + i % 14) + ":05:33 on 03/" + std::to_string(10 + i % 19) +
               "/94 using Node 1\n");
  }
  folder.write("CALLERS.LOG", log);
  Start how;
  how.as_nobody = true;
  const Ended threaded = run_with(folder.path(), how);
  ASSERT_EQ(threaded.exit_code, 0) << threaded.output;
  const std::array<const char*, 3> names = {"T.ANS", "T.TXT", "T.RIP"};
  std::array<std::string, 3> bulletins;
  for (std::size_t i = 0; i < names.size(); ++i) bulletins[i] = folder.read(names[i]);
  how.process_limit = 1;
  const Ended limited = run_with(folder.path(), how);
  EXPECT_EQ(limited.exit_code, 0) << limited.output;
  EXPECT_EQ(limited.output, threaded.output);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(folder.read(names[i]), bulletins[i]) << names[i];
  }
  EXPECT_EQ(files_in(folder.path()),
            (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG", "T.ANS", "T.RIP", "T.TXT"}));
}

TEST(Descriptors, PathOfAnOpenDescriptorIsWrittenThroughIt) {
#ifdef KORVEN_POSIX_FALLBACKS
  GTEST_SKIP() << "built with KORVEN_POSIX_FALLBACKS: korven does not take Linux's "
                  "/proc/<pid>/fd, where these paths lead, for the process's descriptors";
#endif
  for (const char* path : {"/dev/stdout", "/dev/stderr", "/dev/fd/5", "/proc/self/fd/6"}) {
    ScratchFolder folder;
    folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "NONE", path, "NONE"));
    folder.write("CALLERS.LOG", kLog);
    for (const char* name : {"run.log", "five.log", "six.log"}) folder.write(name, "before\n");
    Start how;
    how.output_file = folder.file("run.log");  // as with >>run.log
    how.open_files = {folder.file("five.log"), folder.file("six.log")};
    Ended ended = run_with(folder.path(), how);
    EXPECT_EQ(ended.exit_code, 0) << path;
    const std::string written = std::string(path).find('5') != std::string::npos ? "five.log"
                                : std::string(path).find('6') != std::string::npos
                                    ? "six.log"
                                    : "run.log";
    const std::string log = folder.read(written);
    EXPECT_EQ(log.rfind("before\n", 0), 0u) << path;
    EXPECT_NE(log.find("1 Total Callers To Example Board"), std::string::npos) << path;
    EXPECT_EQ(files_in(folder.path()).size(), 5u) << path;
  }
}

// Runs as root unless the case says otherwise; each makes the RIP bulletin's replacement fail
// after the ANSI bulletin (existing) and the text bulletin (new) could have been replaced.
struct Unreplaceable {
  const char* name;
  bool (*arrange)(const ScratchFolder& folder);  // false: the machine cannot do it
  void (*undo)(const ScratchFolder& folder);
  bool as_nobody;
};

bool append_only(const ScratchFolder& folder) {
  return std::system(("chattr +a " + folder.file("pub/T.RIP") + " 2>/dev/null").c_str()) == 0;
}
void undo_append_only(const ScratchFolder& folder) {
  static_cast<void>(std::system(("chattr -a " + folder.file("pub/T.RIP")).c_str()));
}
bool bind_mounted(const ScratchFolder& folder) {
  folder.write("other", "other");
  return mount(folder.file("other").c_str(), folder.file("pub/T.RIP").c_str(), "none", MS_BIND,
               nullptr) == 0;
}
void undo_bind_mount(const ScratchFolder& folder) {
  umount(folder.file("pub/T.RIP").c_str());
}
// A sticky folder where the bulletin belongs to root and korven runs as nobody.
bool sticky_of_another_user(const ScratchFolder& folder) {
  return chmod(folder.file("pub").c_str(), 01777) == 0 &&
         chmod(folder.file("pub/T.RIP").c_str(), 0666) == 0;
}
void undo_nothing(const ScratchFolder&) {}

// Whether a child can be made to see a file system that cannot exchange two names.
bool can_hide_exchanges(const std::string& folder) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!refuse_exchanges()) _exit(1);
    const std::string a = folder + "/a";
    const std::string b = folder + "/b";
    close(open(a.c_str(), O_WRONLY | O_CREAT, 0600));
    close(open(b.c_str(), O_WRONLY | O_CREAT, 0600));
    const bool refused = syscall(__NR_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(),
                                 1u << 1) != 0 && errno == EINVAL;
    unlink(a.c_str());
    unlink(b.c_str());
    _exit(refused ? 0 : 2);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// How the bulletins' temporaries are made and put in place: the system's anonymous files, or
// where the file system has none, named ones beside their targets; where it cannot exchange
// two names, the old file keeps a second name until all are in place.
struct Temporaries {
  const char* name;
  bool without_anonymous_files;
  bool without_exchange;
};
const Temporaries kTemporaries[] = {
    {"Anonymous", false, false}, {"Named", true, false}, {"WithoutExchange", false, true}};

// The start of a run whose temporaries are made that way; false, with the reason, where this
// machine cannot take the system's way away.
bool start_with(const Temporaries& temporaries, Start& how, std::string& why_not) {
  ScratchFolder probe;
  how.without_anonymous_files = temporaries.without_anonymous_files;
  how.without_exchange = temporaries.without_exchange;
  if (how.without_anonymous_files && !can_hide_anonymous_files(probe.path())) {
    why_not = "this machine cannot filter system calls (seccomp) to take O_TMPFILE away";
    return false;
  }
  if (how.without_exchange && !can_hide_exchanges(probe.path())) {
    why_not = "this machine cannot filter system calls (seccomp) to take RENAME_EXCHANGE away";
    return false;
  }
  return true;
}

// Every case of Unreplaceable with every kind of temporaries; each skips on its own.
const Unreplaceable kAppendOnly{"AppendOnlyFile", append_only, undo_append_only, false};
const Unreplaceable kBindMounted{"BindMountOnTheFile", bind_mounted, undo_bind_mount, false};
const Unreplaceable kStickyOfAnotherUser{"StickyFolderOfAnotherUser", sticky_of_another_user,
                                         undo_nothing, true};

// Test names of the cases, for the lists of the test runners.
void PrintTo(const Temporaries& temporaries, std::ostream* out) { *out << temporaries.name; }
void PrintTo(const Unreplaceable& unreplaceable, std::ostream* out) { *out << unreplaceable.name; }

class AllOrNothing : public ::testing::TestWithParam<std::tuple<Temporaries, Unreplaceable>> {};

TEST_P(AllOrNothing, AFailedReplacementPutsEveryBulletinBack) {
  const auto& [temporaries, c] = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root (chattr, mount, another user)";
  Start how;
  std::string why_not;
  if (!start_with(temporaries, how, why_not)) GTEST_SKIP() << why_not;
  ScratchFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
  std::filesystem::create_directory(folder.file("pub"));
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "pub/T.RIP"));
  folder.write("CALLERS.LOG", kLog);
  folder.write("T.ANS", "old ansi");
  folder.write("pub/T.RIP", "old rip");
  ASSERT_EQ(chown(folder.file("T.ANS").c_str(), kNobody, kNoGroup), 0);
  if (!c.arrange(folder)) {
    c.undo(folder);
    GTEST_SKIP() << "this machine cannot make it (file system or privileges)";
  }
  const std::vector<std::string> before = files_in(folder.path());
  how.as_nobody = c.as_nobody;
  Ended ended = run_with(folder.path(), how);
  EXPECT_EQ(ended.exit_code, 1);
  EXPECT_NE(ended.output.find("Error Writing pub/T.RIP file for Output ...... Aborting!"),
            std::string::npos)
      << ended.output;
  EXPECT_EQ(folder.read("T.ANS"), "old ansi");
  EXPECT_FALSE(folder.exists("T.TXT"));
  EXPECT_EQ(folder.read("pub/T.RIP"), c.undo == undo_bind_mount ? "other" : "old rip");
  EXPECT_EQ(files_in(folder.path()), before);
  EXPECT_EQ(files_in(folder.file("pub")), std::vector<std::string>{"T.RIP"});
  c.undo(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Every, AllOrNothing,
    ::testing::Combine(::testing::ValuesIn(kTemporaries),
                       ::testing::Values(kAppendOnly, kBindMounted, kStickyOfAnotherUser)),
    [](const ::testing::TestParamInfo<std::tuple<Temporaries, Unreplaceable>>& param) {
      return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
    });

// A run where the usual way is taken away, which must still replace every bulletin, old or new,
// and leave nothing beside them.
struct HandicappedRun {
  const char* name;
  Temporaries temporaries;
  bool as_nobody;  // in a folder only root may write to, its bulletins nobody's: written in place
  std::string text_name;
  enum class AnsiFile { kUnchecked, kNew, kSame } ansi_file;
  std::vector<std::string> files_after;
};

const std::string kLongName(250, 'L');  // a temporary's name beside it must be shortened to fit

const HandicappedRun kHandicappedRuns[] = {
    {"NamedTemporariesOfALongName", kTemporaries[1], false, kLongName,
     HandicappedRun::AnsiFile::kUnchecked,
     {"CALLERS.LOG", "KORVEN.CFG", kLongName, "T.ANS", "T.RIP"}},
    {"NamesThatCannotBeExchanged", kTemporaries[2], false, "T.TXT",
     HandicappedRun::AnsiFile::kNew, {"CALLERS.LOG", "KORVEN.CFG", "T.ANS", "T.RIP", "T.TXT"}},
    {"FolderWithoutRoomForATemporary", kTemporaries[0], true, "T.TXT",
     HandicappedRun::AnsiFile::kSame, {"CALLERS.LOG", "KORVEN.CFG", "T.ANS", "T.TXT"}},
};

void PrintTo(const HandicappedRun& run, std::ostream* out) { *out << run.name; }

class Handicapped : public ::testing::TestWithParam<HandicappedRun> {};

TEST_P(Handicapped, RunReplacesEveryBulletinAndLeavesNothingBeside) {
  const HandicappedRun& c = GetParam();
  if (c.as_nobody && geteuid() != 0) GTEST_SKIP() << "needs root to run korven as another user";
  Start how;
  std::string why_not;
  if (!start_with(c.temporaries, how, why_not)) GTEST_SKIP() << why_not;
  ScratchFolder folder;
  const std::string rip = c.as_nobody ? "NONE" : "T.RIP";
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", c.text_name, rip));
  folder.write("CALLERS.LOG", kLog);
  folder.write("T.ANS", "old ansi");
  folder.write(c.text_name, "old text");
  if (c.as_nobody) {
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);  // nobody may not write here
    ASSERT_EQ(chown(folder.file("T.ANS").c_str(), kNobody, kNoGroup), 0);
    ASSERT_EQ(chown(folder.file(c.text_name).c_str(), kNobody, kNoGroup), 0);
    how.as_nobody = true;
  }
  struct stat before {};
  ASSERT_EQ(stat(folder.file("T.ANS").c_str(), &before), 0);
  Ended ended = run_with(folder.path(), how);
  EXPECT_EQ(ended.exit_code, 0) << ended.output;
  EXPECT_NE(folder.read("T.ANS").find("\x1B["), std::string::npos);
  EXPECT_NE(folder.read(c.text_name).find("1 Total Callers To Example Board"), std::string::npos);
  struct stat after {};
  ASSERT_EQ(stat(folder.file("T.ANS").c_str(), &after), 0);
  if (c.ansi_file == HandicappedRun::AnsiFile::kNew) {
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file in place, not the old one rewritten
  } else if (c.ansi_file == HandicappedRun::AnsiFile::kSame) {
    EXPECT_EQ(after.st_ino, before.st_ino);  // the old file rewritten
  }
  EXPECT_EQ(files_in(folder.path()), c.files_after);
  // The final screen says which bulletins were written over their old files.
  EXPECT_EQ(ended.output.find("Written in place: T.ANS, T.TXT") != std::string::npos, c.as_nobody)
      << ended.output;
}

INSTANTIATE_TEST_SUITE_P(Every, Handicapped, ::testing::ValuesIn(kHandicappedRuns),
                         [](const ::testing::TestParamInfo<HandicappedRun>& param) {
                           return std::string(param.param.name);
                         });

// A temporary's mode or owner that the system will not change. An owner this user may not give
// (not permitted) stays the user's, as for any file the user writes; any other failure, and a
// mode that stays the temporary's, refuse the bulletin: it would not be the file it replaces.
struct PermissionFailure {
  const char* name;
  long call;
  int error;
  int (*probe)();  // the C library's call, failing with error through the filter
  bool refused;    // T.TXT is refused when it is opened; else the run replaces it
};

int change_mode() { return fchmod(-1, 0644); }
int change_owner() { return fchown(-1, 0, 0); }

const PermissionFailure kPermissionFailures[] = {
    {"ModeNotPermitted", __NR_fchmod, EPERM, change_mode, true},
    {"ModeDiskError", __NR_fchmod, EIO, change_mode, true},
    {"OwnerDiskError", __NR_fchown, EIO, change_owner, true},
    {"OwnerNotPermitted", __NR_fchown, EPERM, change_owner, false},
};

void PrintTo(const PermissionFailure& failure, std::ostream* out) { *out << failure.name; }

class Permissions
    : public ::testing::TestWithParam<std::tuple<Temporaries, PermissionFailure>> {};

// T.ANS is new; T.TXT replaces a file at mode 0644 (nobody's where the tests run as root). With
// a mask of 077 a new bulletin is meant to keep the temporary's own mode 0600, so the first
// change that matters is T.TXT's, and T.ANS, opened before it, must go again.
TEST_P(Permissions, ATemporaryWhoseModeOrOwnerCannotBeKeptIsRefused) {
  const auto& [temporaries, c] = GetParam();
  Start how;
  std::string why_not;
  if (!start_with(temporaries, how, why_not)) GTEST_SKIP() << why_not;
  if (!can_fail_system_call(c.call, c.error, c.probe)) {
    GTEST_SKIP() << "this machine cannot filter system calls (seccomp) to make " << c.name;
  }
  how.failing_call = c.call;
  how.failing_error = c.error;
  how.file_mode_mask = 077;
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "NONE"));
  folder.write("CALLERS.LOG", kLog);
  folder.write("T.TXT", "old text");
  ASSERT_EQ(chmod(folder.file("T.TXT").c_str(), 0644), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(folder.file("T.TXT").c_str(), kNobody, kNoGroup), 0);
  }
  const std::vector<std::string> before = files_in(folder.path());
  Ended ended = run_with(folder.path(), how);
  struct stat status {};
  ASSERT_EQ(stat(folder.file("T.TXT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  if (c.refused) {
    EXPECT_EQ(ended.exit_code, 1) << ended.output;
    EXPECT_NE(ended.output.find("Error Opening T.TXT file for Output ...... Aborting!"),
              std::string::npos)
        << ended.output;
    EXPECT_EQ(folder.read("T.TXT"), "old text");
    EXPECT_EQ(files_in(folder.path()), before);
  } else {
    EXPECT_EQ(ended.exit_code, 0) << ended.output;
    EXPECT_NE(folder.read("T.TXT").find("1 Total Callers"), std::string::npos);
    EXPECT_EQ(files_in(folder.path()),
              (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG", "T.ANS", "T.TXT"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Every, Permissions,
    ::testing::Combine(::testing::Values(kTemporaries[0], kTemporaries[1]),
                       ::testing::ValuesIn(kPermissionFailures)),
    [](const ::testing::TestParamInfo<std::tuple<Temporaries, PermissionFailure>>& param) {
      return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
    });

int flush_to_disk() { return fsync(-1); }

class WriteBack : public ::testing::TestWithParam<Temporaries> {};

// A disk that reports that written data did not reach it (EIO from fsync): bulletins put in
// place then could be empty after a power cut, so none is, and the run says so.
TEST_P(WriteBack, ADiskThatCannotFlushReplacesNoBulletin) {
  Start how;
  std::string why_not;
  if (!start_with(GetParam(), how, why_not)) GTEST_SKIP() << why_not;
  if (!can_fail_system_call(__NR_fsync, EIO, flush_to_disk)) {
    GTEST_SKIP() << "this machine cannot filter system calls (seccomp) to make fsync fail";
  }
  how.failing_call = __NR_fsync;
  how.failing_error = EIO;
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "T.RIP"));
  folder.write("CALLERS.LOG", kLog);
  folder.write("T.ANS", "old ansi");
  folder.write("T.RIP", "old rip");
  const std::vector<std::string> before = files_in(folder.path());
  Ended ended = run_with(folder.path(), how);
  EXPECT_EQ(ended.exit_code, 1) << ended.output;
  EXPECT_NE(ended.output.find("Error Writing T.ANS file for Output ...... Aborting!"),
            std::string::npos)
      << ended.output;
  EXPECT_EQ(folder.read("T.ANS"), "old ansi");
  EXPECT_EQ(folder.read("T.RIP"), "old rip");
  EXPECT_EQ(files_in(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Every, WriteBack, ::testing::ValuesIn(kTemporaries),
                         [](const ::testing::TestParamInfo<Temporaries>& param) {
                           return std::string(param.param.name);
                         });

// Promise 5: a bulletin written in place that the disk reports did not reach it (EIO from
// fsync) is a write error, not taken as written; its old content is written back, which the disk
// cannot promise either, so the screen says that it was not put back.
TEST(OtherUser, InPlaceWriteThatCannotReachTheDiskIsAWriteError) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run korven as another user";
  if (!can_fail_system_call(__NR_fsync, EIO, flush_to_disk)) {
    GTEST_SKIP() << "this machine cannot filter system calls (seccomp) to make fsync fail";
  }
  ScratchFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);  // nobody may not write here
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "NONE", "T.TXT", "T.RIP"));
  folder.write("CALLERS.LOG", kLog);
  folder.write("T.TXT", "old text");
  folder.write("T.RIP", "old rip");
  for (const char* name : {"T.TXT", "T.RIP"}) {
    ASSERT_EQ(chown(folder.file(name).c_str(), kNobody, kNoGroup), 0);
  }
  Start how;
  how.as_nobody = true;
  how.failing_call = __NR_fsync;
  how.failing_error = EIO;
  Ended ended = run_with(folder.path(), how);
  EXPECT_EQ(ended.exit_code, 1) << ended.output;
  EXPECT_NE(ended.output.find("Error Writing T.TXT file for Output ...... Aborting!"),
            std::string::npos)
      << ended.output;
  EXPECT_NE(ended.output.find("Not put back: T.TXT"), std::string::npos) << ended.output;
  EXPECT_EQ(ended.output.find("Written in place"), std::string::npos) << ended.output;
  EXPECT_EQ(folder.read("T.TXT"), "old text");
  EXPECT_EQ(folder.read("T.RIP"), "old rip");
}

#ifdef __NR_rename
int rename_nothing() { return rename("/nonexistent-korven-a", "/nonexistent-korven-b"); }
#endif

// Where the file system cannot exchange two names, the old file keeps a second name while the
// new one is renamed over it; when that rename fails, the second name goes again, and nothing is
// left beside the bulletins.
TEST(WithoutExchange, TheOldFilesSecondNameGoesWhenTheNewOneCannotBeRenamedOverIt) {
#ifdef __NR_rename
  ScratchFolder probe;
  if (!can_hide_exchanges(probe.path()) ||
      !can_fail_system_call(__NR_rename, EIO, rename_nothing)) {
    GTEST_SKIP() << "this machine cannot filter system calls (seccomp) to take RENAME_EXCHANGE "
                    "away and make rename fail";
  }
  ScratchFolder folder;
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "NONE"));
  folder.write("CALLERS.LOG", kLog);
  folder.write("T.ANS", "old ansi");
  folder.write("T.TXT", "old text");
  const std::vector<std::string> before = files_in(folder.path());
  Start how;
  how.without_exchange = true;
  how.failing_call = __NR_rename;
  how.failing_error = EIO;
  Ended ended = run_with(folder.path(), how);
  EXPECT_EQ(ended.exit_code, 1) << ended.output;
  EXPECT_NE(ended.output.find("Error Writing T.ANS file for Output ...... Aborting!"),
            std::string::npos)
      << ended.output;
  EXPECT_EQ(folder.read("T.ANS"), "old ansi");
  EXPECT_EQ(folder.read("T.TXT"), "old text");
  EXPECT_EQ(files_in(folder.path()), before);
#else
  GTEST_SKIP() << "this system has no rename system call of its own to make fail";
#endif
}

int current_folder() {
  std::array<char, 64> path{};
  return getcwd(path.data(), path.size()) == nullptr ? -1 : 0;
}

// The colour file is guarded by its path also while it is not there. Where the place that path
// leads to cannot be found (the current folder's path cannot be had), a bulletin may be the
// colour file: it is refused rather than made the colour file of the next run.
TEST(Guarded, BulletinThatMayBeTheMissingColourFileIsRefused) {
  if (!can_fail_system_call(__NR_getcwd, ENOMEM, current_folder)) {
    GTEST_SKIP() << "this machine cannot filter system calls (seccomp) to make getcwd fail";
  }
  ScratchFolder folder;
  const std::string colours = folder.file("KORVEN.COL");
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", colours, "NONE", "NONE"));
  folder.write("CALLERS.LOG", kLog);
  Start how;
  how.failing_call = __NR_getcwd;
  how.failing_error = ENOMEM;
  Ended ended = run_with(folder.path(), how);
  EXPECT_EQ(ended.exit_code, 1) << ended.output;
  // The line is longer than the screen is wide: the path has row 8 to itself.
  EXPECT_NE(ended.output.find("Error Opening\n" + centred(colours) + "\n"), std::string::npos)
      << ended.output;
  EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG"}));
}

TEST(OtherUser, ReadOnlyBulletinInAFolderWithoutRoomForATemporaryIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run korven as another user";
  ScratchFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);  // nobody may not write here
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "NONE"));
  folder.write("CALLERS.LOG", kLog);
  folder.write("T.ANS", "old ansi");
  folder.write("T.TXT", "old text");
  ASSERT_EQ(chown(folder.file("T.ANS").c_str(), kNobody, kNoGroup), 0);
  ASSERT_EQ(chown(folder.file("T.TXT").c_str(), kNobody, kNoGroup), 0);
  ASSERT_EQ(chmod(folder.file("T.TXT").c_str(), 0444), 0);
  Start how;
  how.as_nobody = true;
  Ended ended = run_with(folder.path(), how);
  EXPECT_EQ(ended.exit_code, 1);
  EXPECT_NE(ended.output.find("Error Opening T.TXT file for Output"), std::string::npos);
  EXPECT_EQ(folder.read("T.ANS"), "old ansi");
  EXPECT_EQ(folder.read("T.TXT"), "old text");
}

// A bulletin of a group the user is a member of (not its primary group) keeps its group and
// mode when replaced: nobody's own file, and root's, writable by its group, whose owner nobody
// may not keep.
TEST(OtherUser, ReplacedBulletinKeepsItsGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run korven as another user";
  struct Case {
    const char* what;
    uid_t owner;
    mode_t mode;
  };
  for (const Case& c : {Case{"nobody's", kNobody, 0644}, Case{"root's", 0, 0664}}) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
    folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "NONE", "NONE"));
    folder.write("CALLERS.LOG", kLog);
    folder.write("T.ANS", "old ansi");
    ASSERT_EQ(chown(folder.file("T.ANS").c_str(), c.owner, kUsers), 0);
    ASSERT_EQ(chmod(folder.file("T.ANS").c_str(), c.mode), 0);
    Start how;
    how.as_nobody = true;
    how.groups = {kUsers};
    Ended ended = run_with(folder.path(), how);
    ASSERT_EQ(ended.exit_code, 0) << ended.output;
    struct stat status {};
    ASSERT_EQ(stat(folder.file("T.ANS").c_str(), &status), 0);
    EXPECT_NE(folder.read("T.ANS"), "old ansi");
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(status.st_gid, kUsers);
    EXPECT_EQ(status.st_mode & 07777, c.mode);
  }
}

TEST(OtherUser, FailedWriteInPlaceGivesBackTheOldContentOfEveryBulletin) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run korven as another user";
  ScratchFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);  // nobody may not write here
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "NONE", "T.TXT", "T.RIP"));
  folder.write("CALLERS.LOG", kLog);
  folder.write("T.TXT", "old text");
  folder.write("T.RIP", "old rip");
  for (const char* name : {"T.TXT", "T.RIP"}) {
    ASSERT_EQ(chown(folder.file(name).c_str(), kNobody, kNoGroup), 0);
  }
  struct stat before {};
  ASSERT_EQ(stat(folder.file("T.RIP").c_str(), &before), 0);
  Start how;
  how.as_nobody = true;
  // The text bulletin is written whole first; the RIP bulletin, larger, is cut off by the limit.
  how.file_size_limit = 2000;
  Ended ended = run_with(folder.path(), how);
  EXPECT_EQ(ended.exit_code, 1) << ended.output;
  EXPECT_NE(ended.output.find("Error Writing T.RIP file for Output ...... Aborting!"),
            std::string::npos)
      << ended.output;
  EXPECT_EQ(folder.read("T.TXT"), "old text");
  EXPECT_EQ(folder.read("T.RIP"), "old rip");
  struct stat after {};
  ASSERT_EQ(stat(folder.file("T.RIP").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(files_in(folder.path()),
            (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG", "T.RIP", "T.TXT"}));
}

TEST(OtherUser, FileThisUserMayNotWriteIsRefusedThoughItsFolderIsWritable) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run korven as another user";
  ScratchFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "T.TXT", "NONE"));
  folder.write("CALLERS.LOG", kLog);
  folder.write("T.ANS", "old ansi");
  folder.write("T.TXT", "root's text");
  ASSERT_EQ(chown(folder.file("T.ANS").c_str(), kNobody, kNoGroup), 0);
  ASSERT_EQ(chmod(folder.file("T.TXT").c_str(), 0644), 0);  // root's, written by root only
  Start how;
  how.as_nobody = true;
  Ended ended = run_with(folder.path(), how);
  EXPECT_EQ(ended.exit_code, 1) << ended.output;
  EXPECT_NE(ended.output.find("Error Opening T.TXT file for Output ...... Aborting!"),
            std::string::npos)
      << ended.output;
  EXPECT_EQ(folder.read("T.TXT"), "root's text");
  EXPECT_EQ(folder.read("T.ANS"), "old ansi");
  EXPECT_EQ(files_in(folder.path()),
            (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG", "T.ANS", "T.TXT"}));
}

TEST(SharedFolder, PlantedLinkOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  ScratchFolder folder;
  std::filesystem::create_directory(folder.file("pub"));
  ASSERT_EQ(chmod(folder.file("pub").c_str(), 01777), 0);
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "pub/T.TXT", "NONE"));
  folder.write("CALLERS.LOG", kLog);
  folder.write("T.ANS", "old ansi");
  folder.write("victim", "precious");
  ASSERT_EQ(symlink(folder.file("victim").c_str(), folder.file("pub/T.TXT").c_str()), 0);
  ASSERT_EQ(lchown(folder.file("pub/T.TXT").c_str(), kNobody, kNoGroup), 0);
  Ended ended = run_with(folder.path(), {});
  EXPECT_EQ(ended.exit_code, 1);
  EXPECT_NE(ended.output.find("Error Opening pub/T.TXT file for Output ...... Aborting!"),
            std::string::npos);
  EXPECT_EQ(folder.read("victim"), "precious");
  EXPECT_EQ(folder.read("T.ANS"), "old ansi");
}

}  // namespace
}  // namespace korven::testing
