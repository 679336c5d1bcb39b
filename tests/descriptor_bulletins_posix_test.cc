// Bulletins that are descriptors and named pipes, in real runs: a path naming a descriptor the
// run opened itself is refused as one of its own files, one it was given is written through; a
// named pipe that no program reads is refused at once, one that is read is written through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/program_run.h"
#include "tests/support/program_run_posix.h"

namespace korven::testing {
namespace {

// The descriptor a run is given, above any it opens itself.
constexpr int kGiven = 50;

// A run that has not ended by then is a run that hangs: the alarm ends it.
constexpr unsigned kRunSeconds = 20;

// Starts korven in folder with only standard input (the null device), standard output and
// error (one pipe) and, where given is not empty, that file open for writing as kGiven.
Child start_korven(const std::string& folder, const std::vector<std::string>& arguments,
                   const std::string& given) {
  std::vector<char*> argv{const_cast<char*>(KORVEN_BINARY)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::abort();
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    dup2(open("/dev/null", O_RDONLY), 0);
    if (!given.empty() && dup2(open(given.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), kGiven) < 0) {
      _exit(126);
    }
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != kGiven || given.empty()) close(fd);
    }
    alarm(kRunSeconds);  // kept across exec
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  child.output = pipe_fds[0];
  return child;
}

const std::string kLog = kExampleLog;

// The board of every run here: an existing ANSI bulletin and no other.
void make_board(const ScratchFolder& folder) {
  folder.write("KORVEN.CFG", board_settings("CALLERS.LOG", "T.ANS", "NONE", "NONE"));
  folder.write("CALLERS.LOG", kLog);
  folder.write("T.ANS", "old ansi");
}

// What each descriptor of process pid is open on, by number.
std::vector<std::pair<int, std::string>> descriptors_of(pid_t pid) {
  std::vector<std::pair<int, std::string>> found;
  std::error_code ignored;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    found.emplace_back(std::stoi(entry.path().filename().string()),
                       std::filesystem::read_symlink(entry.path(), ignored).string());
  }
  return found;
}

// The numbers of a run's own descriptors, as a run on the board opens them.
struct OwnDescriptors {
  int callers_log = -1;
  int ansi_temporary = -1;
  int ansi_held = -1;  // the existing T.ANS
};

// A run on the board that waits in the middle of its callers log (a named pipe), with its
// bulletin open, shows which descriptor is which.
OwnDescriptors descriptors_of_a_waiting_run() {
  ScratchFolder folder;
  make_board(folder);
  std::filesystem::remove(folder.file("CALLERS.LOG"));
  OwnDescriptors own;
  if (mkfifo(folder.file("CALLERS.LOG").c_str(), 0600) != 0) return own;
  const Child child = start_korven(folder.path(), {}, folder.file("given.html"));
  const int log_writer = open(folder.file("CALLERS.LOG").c_str(), O_WRONLY);
  if (write(log_writer, kExampleHeader.data(), kExampleHeader.size()) > 0) {
    // The bulletin is opened once the header is read.
    for (int tries = 0; tries < 2000 && own.ansi_held < 0; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      for (const auto& [number, file] : descriptors_of(child.pid)) {
        if (file == folder.file("CALLERS.LOG")) {
          own.callers_log = number;
        } else if (file == folder.file("T.ANS")) {
          own.ansi_held = number;
        } else if (file.rfind(folder.path() + "/", 0) == 0 && number != kGiven &&
                   file != folder.file("KORVEN.CFG")) {
          own.ansi_temporary = number;  // anonymous: "#inode (deleted)" on Linux
        }
      }
    }
  }
  close(log_writer);
  const Ended ended = wait_for(child);
  EXPECT_EQ(ended.exit_code, 0) << ended.output;
  return own;
}

struct DescriptorCase {
  const char* name;
  std::string path;
  bool written;  // through the descriptor kGiven; else refused
};

TEST(DescriptorBulletins, OwnDescriptorIsRefusedAndAGivenOneWrittenThrough) {
#ifdef KORVEN_POSIX_FALLBACKS
  GTEST_SKIP() << "built with KORVEN_POSIX_FALLBACKS: korven does not take Linux's "
                  "/proc/<pid>/fd, where these paths lead, for the process's descriptors";
#endif
  const OwnDescriptors own = descriptors_of_a_waiting_run();
  ASSERT_GE(own.callers_log, 3);
  ASSERT_GE(own.ansi_temporary, 3);
  ASSERT_GE(own.ansi_held, 3);
  const auto fd = [](const char* folder, int number) {
    return std::string(folder) + std::to_string(number);
  };
  const DescriptorCase cases[] = {
      {"the ANSI bulletin's temporary", fd("/dev/fd/", own.ansi_temporary), false},
      {"the ANSI bulletin's temporary through /proc", fd("/proc/self/fd/", own.ansi_temporary),
       false},
      {"the existing ANSI bulletin, held", fd("/proc/self/fd/", own.ansi_held), false},
      {"the callers log", fd("/dev/fd/", own.callers_log), false},
      {"a descriptor it was given", fd("/dev/fd/", kGiven), true},
      {"a descriptor it was given, through /proc", fd("/proc/self/fd/", kGiven), true},
  };
  for (const DescriptorCase& c : cases) {
    ScratchFolder folder;
    make_board(folder);
    const Ended ended =
        wait_for(start_korven(folder.path(), {"--html", c.path}, folder.file("given.html")));
    const std::string page = folder.read("given.html");
    if (c.written) {
      EXPECT_EQ(ended.exit_code, 0) << c.name << "\n" << ended.output;
      EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u) << c.name;
      EXPECT_NE(page.find("</html>"), std::string::npos) << c.name;
      EXPECT_NE(folder.read("T.ANS"), "old ansi") << c.name;
    } else {
      EXPECT_EQ(ended.exit_code, 1) << c.name << "\n" << ended.output;
      EXPECT_NE(ended.output.find("Error Opening " + c.path + " file for Output ...... Aborting!"),
                std::string::npos)
          << c.name << "\n" << ended.output;
      EXPECT_EQ(page, "") << c.name;
      EXPECT_EQ(folder.read("T.ANS"), "old ansi") << c.name;
    }
    EXPECT_EQ(folder.read("CALLERS.LOG"), kLog) << c.name;
    EXPECT_EQ(files_in(folder.path()),
              (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG", "T.ANS", "given.html"}))
        << c.name;
  }
}

TEST(PipeBulletins, PipeWithoutAReaderIsRefusedAtOnce) {
  ScratchFolder folder;
  make_board(folder);
  ASSERT_EQ(mkfifo(folder.file("page.fifo").c_str(), 0600), 0);
  const auto started = std::chrono::steady_clock::now();
  const Ended ended = wait_for(start_korven(folder.path(), {"--html", "page.fifo"}, ""));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(kRunSeconds))
      << "the run waited for a reader";
  EXPECT_EQ(ended.exit_code, 1) << ended.output;
  EXPECT_NE(ended.output.find("Error Opening page.fifo file: no program reads the pipe ...... "
                              "Aborting!"),
            std::string::npos)
      << ended.output;
  EXPECT_EQ(folder.read("T.ANS"), "old ansi");
  EXPECT_EQ(files_in(folder.path()),
            (std::vector<std::string>{"CALLERS.LOG", "KORVEN.CFG", "T.ANS", "page.fifo"}));
}

// The reader takes nothing until the pipe is full: the run must wait for it there (a write
// that does not wait fails), then the page goes through whole.
TEST(PipeBulletins, PipeWithAReaderIsWrittenThrough) {
  ScratchFolder folder;
  make_board(folder);
  const Ended reference = wait_for(start_korven(folder.path(), {"--html", "page.html"}, ""));
  ASSERT_EQ(reference.exit_code, 0) << reference.output;
  const std::string page = folder.read("page.html");
  ASSERT_GT(page.size(), 4096u);
  ASSERT_EQ(mkfifo(folder.file("page.fifo").c_str(), 0600), 0);
  const int reader = open(folder.file("page.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
  const Child child = start_korven(folder.path(), {"--html", "page.fifo"}, "");
  int waiting = 0;
  for (int tries = 0; tries < 4000; ++tries) {
    if (ioctl(reader, FIONREAD, &waiting) == 0 && waiting >= 4096) break;
    siginfo_t ended{};
    if (waitid(P_PID, static_cast<id_t>(child.pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        ended.si_pid != 0) {
      break;  // ended already
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(waiting, 4096);
  std::string got;
  char chunk[4096];
  pollfd ready{reader, POLLIN, 0};
  while (poll(&ready, 1, 1000 * static_cast<int>(kRunSeconds)) > 0) {
    const ssize_t part = read(reader, chunk, sizeof chunk);
    if (part < 0 && errno == EAGAIN) continue;
    if (part <= 0) break;
    got.append(chunk, static_cast<std::size_t>(part));
  }
  close(reader);
  const Ended ended = wait_for(child);
  EXPECT_EQ(ended.exit_code, 0) << ended.output;
  EXPECT_EQ(got.size(), page.size());
  EXPECT_TRUE(got == page);
}

}  // namespace
}  // namespace korven::testing
