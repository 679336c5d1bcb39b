#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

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

}  // namespace korven::testing
