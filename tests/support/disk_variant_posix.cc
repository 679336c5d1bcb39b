/*
 * Takes a file-system feature away from the calling process with a system-call filter, which lasts
 * until that process ends, so a forked child first tries whether it works.
 */
#include <fcntl.h>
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
#include "tests/support/system_call_filter_posix.h"

namespace korven::testing {

namespace {

// Whether a forked child can make the variant and then sees the call fail as it should.
bool variant_works(DiskVariant variant) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!make_disk_variant(variant)) _exit(1);
    errno = 0;
    // Both names are missing, so an unfiltered exchange would normally fail with ENOENT; EINVAL
    // therefore points to the filter.
    const bool refused =
        variant == DiskVariant::kNoAnonymousFiles
            ? open("/tmp", O_TMPFILE | O_WRONLY, 0600) < 0 && errno == EOPNOTSUPP
            : syscall(__NR_renameat2, AT_FDCWD, "/nonexistent-a", AT_FDCWD, "/nonexistent-b",
                      2u) != 0 && errno == EINVAL;
    // _exit skips the exit handlers and stdio buffers copied from the test program; codes 1 and 2
    // both count as not working.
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
    // On other architectures both reduced variants end in false, which the trial child reports as
    // 1.
    default:
      break;
#endif
  }
  return false;
}

}  // namespace korven::testing
