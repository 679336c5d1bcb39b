/*
 * Sizes, positions and reads the file beneath a stream. The descriptor stands ahead of the reader
 * by the bytes still buffered between start and end, so input_offset subtracts them and input_seek
 * drops them, while read_at disturbs neither buffer nor position.
 */
#include "platform/read_at.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korven::platform {

std::optional<std::uint64_t> regular_file_size(const InputStream& in) {
  if (!in.open || in.fd < 0 || in.exhausted) return std::nullopt;
  struct stat status {};
  if (fstat(in.fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::uint64_t> input_offset(const InputStream& in) {
  if (!in.open || in.fd < 0) return std::nullopt;
  const off_t position = lseek(in.fd, 0, SEEK_CUR);
  if (position < 0) return std::nullopt;
  // With the descriptor at 4096, start at 1000 and end at 4096, 3096 bytes are unread and the
  // reader stands at 1000.
  return static_cast<std::uint64_t>(position) - (in.end - in.start);
}

bool input_seek(InputStream& in, std::uint64_t offset) {
  if (!in.open || in.fd < 0) return false;
  if (lseek(in.fd, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  // The buffer is emptied only once lseek has succeeded; after a failed seek, buffer and position
  // still match.
  in.start = 0;
  in.end = 0;
  return true;
}

std::optional<std::size_t> read_at(const InputStream& in, std::uint64_t offset,
                                   std::span<char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = pread(in.fd, bytes.data() + done, bytes.size() - done,
                              static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    // The end of the file is no error: the caller gets a count smaller than it asked for.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace korven::platform
