#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/interrupted_child.h"

namespace korven::testing {

namespace {

// A signal of an error in the program itself, which keeps its default action (a core dump).
bool is_program_error(int signal_number) {
  for (int error : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) {
    if (signal_number == error) return true;
  }
  return false;
}

// A signal that does not end a process: ignored or a continuation by default, or a reader gone
// from a pipe and the file-size limit, which make a write fail instead.
bool is_no_interrupt(int signal_number) {
  for (int other : {SIGCHLD, SIGURG, SIGWINCH, SIGCONT, SIGPIPE, SIGXFSZ}) {
    if (signal_number == other) return true;
  }
  return false;
}

// Every signal that can be sent, but SIGKILL (which no process can catch) and the signals that
// stop a process rather than end it. Between 31 and SIGRTMIN lie the C library's own signals.
std::vector<SystemInterrupt> make_interrupts() {
  std::vector<SystemInterrupt> interrupts;
  auto add = [&interrupts](int signal_number, std::string name) {
    SystemInterrupt interrupt{std::move(name), signal_number, InterruptEnd::kExitCode,
                              128 + signal_number};
    if (is_program_error(signal_number)) interrupt.end = InterruptEnd::kDefaultAction;
    if (is_no_interrupt(signal_number)) interrupt.end = InterruptEnd::kNoInterrupt;
    interrupts.push_back(interrupt);
  };
  for (int signal_number = 1; signal_number < 32; ++signal_number) {
    if (signal_number == SIGKILL || signal_number == SIGSTOP || signal_number == SIGTSTP ||
        signal_number == SIGTTIN || signal_number == SIGTTOU) {
      continue;
    }
    add(signal_number, std::string("SIG") + sigabbrev_np(signal_number));
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    add(signal_number, "SIGRTMIN_plus_" + std::to_string(signal_number - SIGRTMIN));
  }
  return interrupts;
}

// qemu-user's own name stays the process's name: the emulator does not rename itself.
bool under_qemu_user() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name.rfind("qemu-", 0) == 0;
}

const SystemInterrupt& interrupt_of(int code) {
  for (const SystemInterrupt& interrupt : system_interrupts()) {
    if (interrupt.code == code) return interrupt;
  }
  throw std::logic_error("no such interrupt");
}

}  // namespace

const std::vector<SystemInterrupt>& system_interrupts() {
  static const std::vector<SystemInterrupt> interrupts = make_interrupts();
  return interrupts;
}

const SystemInterrupt& keyboard_interrupt() { return interrupt_of(SIGINT); }
const SystemInterrupt& termination_request() { return interrupt_of(SIGTERM); }

std::string why_an_ignored_interrupt_hides_the_rest() { return ""; }

void start_child_with_default_interrupts(int ignored) {
  for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP) signal(signal_number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (ignored != kNoneIgnored) signal(ignored, SIG_IGN);
  const struct rlimit no_core {};
  setrlimit(RLIMIT_CORE, &no_core);
  prctl(PR_SET_DUMPABLE, 0);  // also where cores go to a program, which RLIMIT_CORE does not stop
}

bool run_child_part_if_asked(std::string_view, ChildPart) { return false; }

struct InterruptedChild::Handles {
  pid_t pid = -1;
  int channel = -1;  // a socket: orders out, reports in
  bool waited = false;
  ChildEnd end;
};

InterruptedChild::InterruptedChild(std::string_view, ChildPart part, const std::string& argument)
    : handles_(new Handles) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("socketpair");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    close(ends[0]);
    dup2(ends[1], kChildOrders);
    dup2(ends[1], kChildReports);
    if (ends[1] != kChildOrders && ends[1] != kChildReports) close(ends[1]);
    _exit(part(argument));
  }
  close(ends[1]);
  handles_->pid = pid;
  handles_->channel = ends[0];
}

InterruptedChild::~InterruptedChild() {
  if (!handles_->waited) {
    kill(handles_->pid, SIGKILL);
    wait();
  }
  close(handles_->channel);
  delete handles_;
}

void InterruptedChild::order(char order) {
  // Without SIGPIPE: a child that has ended already loses the order.
  while (send(handles_->channel, &order, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

std::string InterruptedChild::reports_until(char last) {
  std::string reports;
  char report = 0;
  while (reports.empty() || reports.back() != last) {
    const ssize_t got = read(handles_->channel, &report, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    reports += report;
  }
  return reports;
}

std::string InterruptedChild::rest_of_reports() { return reports_until('\0'); }

Delivery InterruptedChild::interrupt(int code) {
  if (is_program_error(code) && under_qemu_user()) {
    return {false,
            "under qemu-user one such signal in about twenty, sent from outside, ends "
            "the emulator itself (a SIGSEGV of its own) before the program's handler runs"};
  }
  if (kill(handles_->pid, code) == 0) return {true, ""};
  return {false, std::string("kill() refuses it (") + strerror(errno) +
                     "); qemu-user has no host signal for the guest's highest real-time signals"};
}

ChildEnd InterruptedChild::wait() {
  if (handles_->waited) return handles_->end;
  handles_->waited = true;
  int status = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kEndWithin);
  pid_t ended = 0;
  while ((ended = waitpid(handles_->pid, &status, WNOHANG)) == 0 || (ended < 0 && errno == EINTR)) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(handles_->pid, SIGKILL);
      while (waitpid(handles_->pid, &status, 0) < 0 && errno == EINTR) {
      }
      handles_->end.exit_code = kNotEnded;
      return handles_->end;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) handles_->end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) handles_->end.signal_number = WTERMSIG(status);
  return handles_->end;
}

}  // namespace korven::testing
