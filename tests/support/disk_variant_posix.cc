#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <span>

#include "tests/support/disk_variant.h"

namespace korven::testing {

namespace {

#if defined(__x86_64__) || defined(__aarch64__)
// A system-call filter on this process: calls of another architecture are let through, the
// rest go through rules (which end in a return of their own).
bool install_filter(std::span<const sock_filter> rules) {
#if defined(__x86_64__)
  constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#else
  constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#endif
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

// open and openat with O_TMPFILE fail with EOPNOTSUPP; openat2, whose flags a filter cannot
// see, is refused as unknown, so that the C library falls back to openat.
bool refuse_anonymous_files() {
  constexpr std::uint32_t kTmpfileBit = O_TMPFILE & ~O_DIRECTORY;
  constexpr std::uint32_t kRefused = SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA);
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
}

// renameat2 with RENAME_EXCHANGE fails with EINVAL.
bool refuse_exchanges() {
  constexpr std::uint32_t kExchange = 1u << 1;
  const sock_filter rules[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kExchange, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return install_filter(rules);
}
#endif

// Whether a forked child can make the variant and then sees the call fail as it should.
bool variant_works(DiskVariant variant) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!make_disk_variant(variant)) _exit(1);
    errno = 0;
    const bool refused =
        variant == DiskVariant::kNoAnonymousFiles
            ? open("/tmp", O_TMPFILE | O_WRONLY, 0600) < 0 && errno == EOPNOTSUPP
            : syscall(__NR_renameat2, AT_FDCWD, "/nonexistent-a", AT_FDCWD, "/nonexistent-b",
                      2u) != 0 && errno == EINVAL;
    _exit(refused ? 0 : 2);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string why_no_variant(DiskVariant variant) {
  if (variant == DiskVariant::kAsItIs || variant_works(variant)) return "";
  return "this machine cannot filter system calls (seccomp) to take that feature away";
}

bool make_disk_variant(DiskVariant variant) {
  switch (variant) {
    case DiskVariant::kAsItIs:
      return true;
#if defined(__x86_64__) || defined(__aarch64__)
    case DiskVariant::kNoAnonymousFiles:
      return refuse_anonymous_files();
    case DiskVariant::kNoExchange:
      return refuse_exchanges();
#else
    default:
      break;
#endif
  }
  return false;
}

}  // namespace korven::testing
