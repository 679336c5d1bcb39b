#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <future>
#include <iterator>
#include <span>
#include <thread>
#include <utility>

#include "tests/support/system_call_filter_posix.h"

namespace korven::testing {

namespace {

#if defined(__x86_64__) || defined(__aarch64__)
// Installs a system-call filter on this process and what it executes: calls of another
// architecture are let through, the rest go through rules (which end in a return of their own).
bool install_filter(std::span<const sock_filter> rules) {
#if defined(__x86_64__)
  constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#else
  constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#endif
  // Made in a forked child: on the stack, no allocation.
  sock_filter program[32] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  constexpr std::size_t kHead = 3;
  if (rules.size() > std::size(program) - kHead) return false;
  std::copy(rules.begin(), rules.end(), program + kHead);
  sock_fprog filter{static_cast<unsigned short>(kHead + rules.size()), program};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Installs a filter that hands every link and linkat to a listener: its descriptor, or -1.
int install_link_listener() {
  constexpr std::uint32_t kArch =
#if defined(__x86_64__)
      AUDIT_ARCH_X86_64;
#else
      AUDIT_ARCH_AARCH64;
#endif
  const sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_link
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 1, 0),
#else
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 1, 0),
#endif
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter{static_cast<unsigned short>(std::size(program)),
                    const_cast<sock_filter*>(program)};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return static_cast<int>(syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER,
                                  SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
}

// The path a link call links from, read in this process's memory (the caller is one of its
// threads).
const char* link_source(const seccomp_data& call) {
#ifdef __NR_link
  if (call.nr == __NR_link) return reinterpret_cast<const char*>(call.args[0]);
#endif
  return reinterpret_cast<const char*>(call.args[1]);  // linkat(folder, path, ...)
}

struct LinkRace {
  std::string from;
  std::function<void()> meanwhile;
};

// Answers the listener's calls: the first link from race.from fails after race.meanwhile, the
// rest go on to the kernel (or fail with ENOSYS where it cannot let them).
void answer_links(const LinkRace& race, int listener) {
  bool lost = false;
  for (;;) {
    seccomp_notif call{};
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) {
      if (errno == EINTR) continue;
      return;
    }
    seccomp_notif_resp answer{};
    answer.id = call.id;
    if (!lost && race.from == link_source(call.data)) {
      lost = true;
      race.meanwhile();
      answer.error = -ENOENT;
    } else {
      answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    }
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer) != 0 && answer.flags != 0) {
      answer.flags = 0;
      answer.error = -ENOSYS;
      ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
    }
  }
}
#endif

}  // namespace

// Makes every later renameat2 with RENAME_EXCHANGE fail with EINVAL, as on a file system that
// cannot exchange two names. False where the machine cannot filter system calls.
bool refuse_exchanges() {
#if defined(__x86_64__) || defined(__aarch64__)
  constexpr std::uint32_t kExchange = 1u << 1;  // RENAME_EXCHANGE
  const sock_filter rules[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kExchange, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return install_filter(rules);
#else
  return false;
#endif
}

// Makes every later open with O_TMPFILE, in this process and what it executes, fail with
// EOPNOTSUPP, as it does on a file system that has no anonymous files. False where the machine
// cannot filter system calls.
bool refuse_anonymous_files() {
#if defined(__x86_64__) || defined(__aarch64__)
  constexpr std::uint32_t kTmpfileBit = O_TMPFILE & ~O_DIRECTORY;
  constexpr std::uint32_t kRefused = SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA);
  // The flags are the third argument of openat and the second of open; openat2 keeps them
  // where a filter cannot look, so it is refused as unknown and the C library falls back.
  const sock_filter rules[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfileBit, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, kRefused),
#ifdef __NR_open
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfileBit, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, kRefused),
#endif
#ifdef __NR_openat2
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
#endif
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return install_filter(rules);
#else
  return false;
#endif
}

// Makes every later call of the system call `number` fail with `error`. False where the
// machine cannot filter system calls.
bool fail_system_call(long number, int error) {
#if defined(__x86_64__) || defined(__aarch64__)
  const sock_filter rules[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K,
               SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return install_filter(rules);
#else
  static_cast<void>(number);
  static_cast<void>(error);
  return false;
#endif
}

bool lose_first_link_race(const std::string& from, std::function<void()> meanwhile) {
#if defined(__x86_64__) || defined(__aarch64__)
  // The thread that answers is started before the filter, so that its own calls are not
  // filtered: it learns the listener afterwards.
  std::promise<int> listener_made;
  std::thread answering([race = LinkRace{from, std::move(meanwhile)},
                         listener = listener_made.get_future()]() mutable {
    const int descriptor = listener.get();
    if (descriptor >= 0) answer_links(race, descriptor);
  });
  answering.detach();
  const int listener = install_link_listener();
  listener_made.set_value(listener);
  return listener >= 0;
#else
  static_cast<void>(from);
  static_cast<void>(meanwhile);
  return false;
#endif
}

std::string why_no_link_race() {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string missing = "/nonexistent-korven-link";
    std::atomic<bool> met{false};
    if (!lose_first_link_race(missing, [&met] { met = true; })) _exit(1);
    // The race, then a call the kernel makes itself.
    const bool lost = link(missing.c_str(), "/nonexistent-korven-b") != 0 && errno == ENOENT;
    const bool made = link(missing.c_str(), "/nonexistent-korven-b") != 0 && errno == ENOENT;
    _exit(lost && met && made ? 0 : 2);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return "this machine cannot hand a system call to a thread of the process (seccomp's user "
         "notification)";
}

}  // namespace korven::testing
