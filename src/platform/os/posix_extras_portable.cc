// The stand-ins of a POSIX system without Linux's calls: each answers as a Linux kernel or file
// system without the feature does, and the callers take their portable way.
#include <fcntl.h>

#include <cerrno>
#include <span>

#include "platform/os/posix_extras.h"

namespace korven::platform::posix_extras {

int open_anonymous_file(const char*) {
  errno = EOPNOTSUPP;
  return -1;
}

bool name_anonymous_file(int, const char*) {
  errno = EOPNOTSUPP;  // there is no anonymous file to name
  return false;
}

int rename_without_replacing(const char*, const char*) {
  errno = EINVAL;
  return -1;
}

int exchange_names(const char*, const char*) {
  errno = EINVAL;
  return -1;
}

// Read only, without waiting for a device: a file this user may not read is not held.
int hold_file(const char* path) { return open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }

unsigned affinity_processors() { return 0; }

unsigned thread_affinity(std::span<unsigned char>) { return 0; }

bool keep_thread_on_processor(std::span<const unsigned char>, unsigned) { return false; }

void set_thread_affinity(std::span<const unsigned char>) {}

void start_writing_back(int) {}

bool is_own_descriptor_folder(std::string_view) { return false; }

bool kernel_tells_vector_unit() { return false; }

}  // namespace korven::platform::posix_extras
