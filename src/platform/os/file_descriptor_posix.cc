/*
 * Wraps the POSIX calls on descriptors so that callers need not deal with short writes or calls
 * cut off by a signal.
 */
#include <errno.h>
#include <unistd.h>

#include "platform/file_descriptor.h"
#include "platform/os/posix_extras.h"

namespace korven::platform {

bool write_to_descriptor(int fd, std::string_view bytes) {
  const char* rest = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t written = ::write(fd, rest, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // A write may take only some bytes: with 4 of 10 taken, the next starts at byte 4 with size 6.
    rest += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::optional<std::size_t> read_from_descriptor(int fd, std::span<char> buffer,
                                                SystemReason* reason) {
  ssize_t got = 0;
  do {
    got = ::read(fd, buffer.data(), buffer.size());
  } while (got < 0 && errno == EINTR);
  if (got >= 0) return static_cast<std::size_t>(got);
  if (reason != nullptr) *reason = {errno};
  return std::nullopt;
}

// EINTR counts as closed: Linux has already released the descriptor, and a retry could close one
// just opened by another thread.
bool close_descriptor(int fd) { return ::close(fd) == 0 || errno == EINTR; }

void start_writing_back(int fd) { posix_extras::start_writing_back(fd); }

}  // namespace korven::platform
