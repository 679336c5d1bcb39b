/*
 * Opens a path read-only and, once it is known not to be a folder, hands the descriptor to the
 * input stream.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text_input.h"

namespace korven::platform {

bool open_input_file(InputStream& in, const char* path, std::span<char> buffer) {
  in = InputStream{};
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    in.open_failure = {errno};
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    // status starts zeroed, so a failed fstat does not look like a folder and reports errno, read
    // before close can change it.
    in.open_failure = {S_ISDIR(status.st_mode) ? EISDIR : errno};
    ::close(fd);
    return false;
  }
  open_input_descriptor(in, fd, buffer);
  return true;
}

}  // namespace korven::platform
