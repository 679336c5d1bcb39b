/*
 * Wraps Linux-only calls on files, processor affinity and hardware capabilities in functions that
 * keep no state of their own between calls. The affinity functions pass a cpu_set_t around as raw
 * bytes: thread_affinity fills the mask, and keep_thread_on_processor and set_thread_affinity read
 * it back. All three turn down a mask smaller than a cpu_set_t.
 */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // O_TMPFILE, O_PATH, renameat2, sched_getaffinity
#endif

#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <unistd.h>
#if defined(__s390x__) || defined(__arm__)
#include <sys/auxv.h>
#endif

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/os/posix_extras.h"

namespace korven::platform::posix_extras {

int open_anonymous_file(const char* folder) {
  return open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

bool name_anonymous_file(int descriptor, const char* path) {
  // Root may link the descriptor itself; anyone may link it through /proc.
  if (linkat(descriptor, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return true;
  // A taken name would stop the second way too, so EEXIST goes straight back; any other failure
  // leads on to the /proc link.
  if (errno == EEXIST) return false;
  std::array<char, 32> self{};
  std::snprintf(self.data(), self.size(), "/proc/self/fd/%d", descriptor);
  // The /proc entry is a symbolic link, and without AT_SYMLINK_FOLLOW linkat would try to link
  // that entry instead of the file behind it.
  return linkat(AT_FDCWD, self.data(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
}

int rename_without_replacing(const char* from, const char* to) {
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int exchange_names(const char* first, const char* second) {
  return renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE);
}

int hold_file(const char* path) { return open(path, O_PATH | O_CLOEXEC); }

void start_writing_back(int descriptor) {
  // Offset 0 with length 0 covers the file from its start through to its end.
  static_cast<void>(sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE));
}

unsigned affinity_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 0u;
}

unsigned thread_affinity(std::span<unsigned char> mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (mask.size() < sizeof set || sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  std::memcpy(mask.data(), &set, sizeof set);
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 0u;
}

bool keep_thread_on_processor(std::span<const unsigned char> mask, unsigned index) {
  cpu_set_t set;
  if (mask.size() < sizeof set) return false;
  std::memcpy(&set, mask.data(), sizeof set);
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    // index counts down only on processors that are in the set, since the first test
    // short-circuits. With processors 2, 5 and 7 and index 1, processor 2 is skipped and lowers
    // index to 0, then processor 5 is taken.
    if (!CPU_ISSET(cpu, &set) || index-- > 0) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
  }
  return false;
}

void set_thread_affinity(std::span<const unsigned char> mask) {
  cpu_set_t set;
  if (mask.size() < sizeof set) return;
  std::memcpy(&set, mask.data(), sizeof set);
  sched_setaffinity(0, sizeof set, &set);
}

bool is_own_descriptor_folder(std::string_view folder) {
  std::array<char, 32> own{};
  const int length =
      std::snprintf(own.data(), own.size(), "/proc/%d/fd", static_cast<int>(getpid()));
  // The text must match exactly: for process 42, "/proc/42/fd" is accepted, but "/proc/self/fd" or
  // a trailing slash is not.
  return length > 0 && folder == std::string_view(own.data(), static_cast<std::size_t>(length));
}

bool kernel_tells_vector_unit() {
#if defined(__s390x__)
  constexpr unsigned long kVectorFacility = 1UL << 11;  // HWCAP_S390_VX
  return (getauxval(AT_HWCAP) & kVectorFacility) != 0;
#elif defined(__arm__)
  constexpr unsigned long kNeon = 1UL << 12;  // HWCAP_ARM_NEON
  return (getauxval(AT_HWCAP) & kNeon) != 0;
#else
  return false;
#endif
}

}  // namespace korven::platform::posix_extras
